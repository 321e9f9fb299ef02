// Tracks recorded by GPS loggers (GPX, NMEA and CSV logs) read into one time-sorted list
// of track points, held by the process's track window state (`ODGPXWindowController`,
// toolkit-free: the window's widget shows it), the camera clock's time zone of the
// track application (`ODTimeZoneDialog`'s value) and the finder of the items that carry
// a position (`ODGPSRetriever`).
//
// Track times are UTC instants: GPX times carry their "Z" or offset (a time without one
// is UTC, as the format says), NMEA and logger times are UTC by definition. A fraction
// of a second is dropped.
//
// Track files are hostile input: the XML is read without entities, DTDs or network, the
// texts are split line by line with every field index checked, numbers must be finite
// and positions on the globe, and a file yields at most kMaxTrackPoints points.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// One point of a track; the dictionary keys of the table columns are its member names.
/// The display texts may be empty (a GPX track leaves them so): trackPointValue makes
/// them from the numbers when asked.
struct TrackPoint {
  Date dateTime;
  std::string time;  // dateTime in the time formatter (time style medium)
  std::string date;  // dateTime in the date formatter (date style medium)
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;  // metres, 0 when the file has none
  std::string latitudeString;
  std::string longitudeString;
  std::string altitudeString;
  std::optional<std::string> description;  // GPX only
};

inline constexpr std::size_t kMaxTrackPoints = 2'000'000;

/// The text of a point for a table column ("dateTime" as seconds since 1970, "time",
/// "date", "latitude", "longitude", "altitude", the three display texts (made from the
/// point's numbers when it holds none), "description"); empty for an unknown key.
std::string trackPointValue(const TrackPoint& point, const std::string& key);
/// Completes a point's display texts from its date and numbers.
void fillTrackPointTexts(TrackPoint* point);
/// Sorts by dateTime ascending (points of equal time keep their order).
void sortTrackPoints(std::vector<TrackPoint>* points);

/// An ISO 8601 time of a GPX file ("YYYY-MM-DDThh:mm:ss", an optional fraction that is
/// dropped, "Z", an offset "+hh:mm" or nothing for UTC) as its instant; empty when the
/// text is not such a time.
std::optional<Date> parseGPXTime(const std::string& text);
/// Wall-clock fields taken as UTC; empty for fields outside their ranges.
std::optional<Date> utcDateFromFields(int year, int month, int day, int hour, int minute, int second);

/// What reading track files came to, on any thread: the points of every file joined and
/// sorted, and the keys of the alerts to show (each said with the support address).
struct TrackReading {
  std::vector<TrackPoint> points;
  std::vector<std::string> alerts;
  bool cancelled = false;  // the progress asked to stop; no points then
};
/// The bytes read so far of all the files; false stops the read.
using TrackProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
/// Reads every file by its extension, without alerts or the track window: a GPX file
/// streams from the disk (its points are what it costs, never a tree of the document),
/// CSV and NMEA logs are read whole as text. Made for a worker thread.
TrackReading readTrackFiles(const std::vector<std::string>& paths, const TrackProgress& progress = {});

class ODGPXWindowController {
 public:
  /// The one instance, made on first call; sharedInstanceIfExists never makes it.
  static std::shared_ptr<ODGPXWindowController> sharedInstance();
  static std::shared_ptr<ODGPXWindowController> sharedInstanceIfExists();
  static std::string windowNibName() { return "ODGPXDialog"; }

  bool hasGPXData() const { return gpxData_.has_value(); }
  const std::vector<TrackPoint>& GPXData() const;
  /// Replaces the points; the table reloads (the reload callback) when they changed.
  void setGPXData(std::optional<std::vector<TrackPoint>> points);
  static std::vector<std::string> supportedFileTypes() { return {"gpx", "csv", "log", "txt", "nmea"}; }

  /// Reads one file by its extension, sorted; true when a result came back (also an
  /// empty one), which then becomes the points.
  bool readFromPath(const std::string& path);
  /// The same for a file URL ("file://" and a percent-encoded path) or a plain path.
  bool readFromURL(const std::string& url);
  /// Reads every file, joins and sorts their points and sets them; true when at least
  /// one point was read.
  bool readFromURLs(const std::vector<std::string>& paths);
  /// A reading made by readTrackFiles, on the main thread: its alerts are shown and,
  /// unless it was cancelled, its points set; true when it has any point.
  bool applyTrackReading(TrackReading reading);
  /// The format dispatch by type (any case): the unsorted points, or empty after the
  /// alerts.
  std::optional<std::vector<TrackPoint>> readFromData(const std::vector<UInt8>* data, const std::string& type);

  std::optional<std::vector<TrackPoint>> parseGPXDataFromXML(const std::vector<UInt8>& data);
  static std::vector<TrackPoint> parseGPXDataFromCSVString(const std::string& text);
  static std::vector<TrackPoint> parseGPXDataFromNMEAString(const std::string& text);

  static std::string stringForAltitude(double altitude);
  static std::string stringForLatitude(double latitude);
  static std::string stringForLongitude(double longitude);

  // Table data source.
  std::size_t numberOfRows() const { return gpxData_ ? gpxData_->size() : 0; }
  std::string valueForRow(std::size_t row, const std::string& columnIdentifier) const;
  /// A double click on a row: the point's position in Google Maps.
  void showGPXRecordInGoogleEarth(std::size_t row) const;

  /// Called when the points changed (the window's widget reloads its table).
  std::function<void()> reloadTable;

 private:
  std::optional<std::vector<TrackPoint>> gpxData_;
};

/// The camera clock's offset from GMT in hundredths of an hour (100 is one hour east).
class ODTimeZoneDialog {
 public:
  static std::unique_ptr<ODTimeZoneDialog> timeZoneDialog() { return std::make_unique<ODTimeZoneDialog>(); }
  static std::string windowNibName() { return "ODTimeZoneDialog"; }
  SInt32 timeZone = 0;
  /// -(timeZone / 100 * 3600) to the nearest second: what turns a camera clock time
  /// into GMT.
  SInt64 timeIntervalFromGMT() const;
};

/// Finds, on one worker thread, which items carry a GPS position; a new search cancels
/// the running one. The result goes to GPSItemsDidFound on the main thread (posted
/// through the host), where the browser posts "ODBrowserGPSItemsDidFound" with the user
/// info "ODGPSItems".
class ODGPSRetriever {
 public:
  using Item = std::shared_ptr<void>;
  /// Asked of each item on the worker (until browser items answer it themselves).
  explicit ODGPSRetriever(std::function<bool(const Item&)> hasGPS);
  ~ODGPSRetriever();
  ODGPSRetriever(const ODGPSRetriever&) = delete;
  ODGPSRetriever& operator=(const ODGPSRetriever&) = delete;

  void retrieveGPSItems(std::vector<Item> items);
  void finishProcessing();
  /// Called on the main thread with the items found ("ODGPSItems").
  std::function<void(const std::vector<Item>& items)> GPSItemsDidFound;
  /// Waits until no search is queued or running (for tests and shutdown).
  void waitUntilIdle();

 private:
  struct Operation {
    std::vector<Item> items;
    std::function<void(const std::vector<Item>& items)> callback;
    std::atomic<bool> cancelled{false};
  };
  // What the worker uses lives apart from the retriever and is held by the worker too:
  // where a delivery runs on the worker (a host without a main queue) and lets go of the
  // last owner, the retriever ends on its own thread, and the worker leaves on its own.
  struct Shared {
    std::function<bool(const Item&)> hasGPS;
    std::atomic<bool> alive{true};
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<Operation>> queue;
    std::shared_ptr<Operation> running;
    bool stop = false;
    bool ended = false;  // the worker has left its loop
  };
  static void run(const std::shared_ptr<Shared>& shared);
  static void findGPSItems(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Operation>& operation);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace od
