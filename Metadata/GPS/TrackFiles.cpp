#include "Metadata/GPS/TrackFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Metadata/GPS/MapServices.h"
#include "Platform/Foundation/XMLDocument.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// Text logs are read whole and GPX files stream from the disk; beyond this size either
// is refused as unreadable.
constexpr std::size_t kMaxTrackFileBytes = std::size_t(512) << 20;

std::string trackSupportAddress() {
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (store) {
    const PropertyValue v = store->objectForKey("ODSupportMailAddress");
    if (const std::string* text = v.asString(); text && !text->empty()) return *text;
  }
  return "the author";
}

void showTrackAlert(const std::string& message) {
  HostAlert a;
  a.message = message;
  a.buttons = {getLocalizedString("OK")};
  if (hostServices().alert) hostServices().alert(a);
}

std::string_view trimmed(std::string_view s) {
  auto isPad = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!s.empty() && isPad(s.front())) s.remove_prefix(1);
  while (!s.empty() && isPad(s.back())) s.remove_suffix(1);
  return s;
}

/// The finite number at the start of the text (leading blanks skipped), as a number
/// field of a log is read; empty when it does not start with one.
std::optional<double> leadingNumber(std::string_view s) {
  s = trimmed(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Numbers of more digits than any coordinate or height needs are no field of a log.
  if (s.size() > 40) s = s.substr(0, 40);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr == s.data() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool isOnGlobe(double latitude, double longitude) {
  return std::fabs(latitude) <= 90 && std::fabs(longitude) <= 180;
}

/// n digits at the position as a number; -1 when any is no digit.
int digitsAt(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

std::vector<std::string_view> splitAt(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

const DateFormatter& trackTimeFormatter() {
  static const DateFormatter f = [] {
    DateFormatter d;
    d.setTimeStyle(DateFormatter::Style::mediumStyle);
    d.setDateStyle(DateFormatter::Style::none);
    return d;
  }();
  return f;
}

const DateFormatter& trackDateFormatter() {
  static const DateFormatter f = [] {
    DateFormatter d;
    d.setDateStyle(DateFormatter::Style::mediumStyle);
    d.setTimeStyle(DateFormatter::Style::none);
    return d;
  }();
  return f;
}

std::string coordinateText(double value, const char* positive, const char* negative) {
  const DMSHundredths dms = degreesToDMSHundredths(std::fabs(value));
  char text[128];
  std::snprintf(text, sizeof text, "%lld%s %lld' %.2f\" %s", static_cast<long long>(dms.degrees),
                degreeSign().c_str(), static_cast<long long>(dms.minutes), dms.seconds(),
                getLocalizedString(value < 0 ? negative : positive).c_str());
  return text;
}

std::vector<UInt8> readWholeFile(const std::string& path, bool* ok) {
  std::vector<UInt8> data;
  *ok = false;
  UserFileInput in(path, std::ios::binary);
  if (!in) return data;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || std::uint64_t(size) > kMaxTrackFileBytes) return data;
  in.seekg(0);
  data.resize(std::size_t(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) return {};
  *ok = true;
  return data;
}

std::string lowerCased(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string extensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

/// The points of a GPX document as it streams by: the trkpt elements that are children
/// of a trkseg child of a trk (at any depth), the first kMaxTrackPoints of them, or in a
/// document without any such, every wpt. A point takes its lat and lon attributes and
/// the own text of its last time, ele and desc children, as a tree of the document
/// gives them; a point without a time or a position on the globe is left out.
class GPXPointSink final : public XMLStreamSink {
 public:
  void startElement(std::string_view name, const XMLAttributes& attributes) override {
    const Kind kind = kindOf(name);
    const std::size_t depth = names_.size();
    if (!open_.empty() && open_.back().depth + 1 == depth && (kind == Kind::time || kind == Kind::ele || kind == Kind::desc)) {
      // The last child of a name is the one that counts: a new one starts afresh.
      Open& point = open_.back();
      std::string& field = kind == Kind::time ? point.time : kind == Kind::ele ? point.ele : point.desc;
      field.clear();
      (kind == Kind::time ? point.hasTime : kind == Kind::ele ? point.hasEle : point.hasDesc) = true;
      captures_.push_back({depth, open_.size() - 1, kind});
    }
    const bool trackPoint = kind == Kind::trkpt && depth >= 2 && names_[depth - 1] == Kind::trkseg &&
                            names_[depth - 2] == Kind::trk;
    if (trackPoint && trackPointsSeen_ < kMaxTrackPoints) {
      if (trackPointsSeen_++ == 0) dropWaypoints();
      beginPoint(depth, attributes, true);
    } else if (kind == Kind::wpt && trackPointsSeen_ == 0 && waypointsSeen_ < kMaxTrackPoints) {
      ++waypointsSeen_;
      beginPoint(depth, attributes, false);
    }
    names_.push_back(kind);
  }

  void endElement() override {
    if (names_.empty()) return;
    names_.pop_back();
    const std::size_t depth = names_.size();
    if (!captures_.empty() && captures_.back().depth == depth) captures_.pop_back();
    if (!open_.empty() && open_.back().depth == depth) {
      endPoint(open_.back());
      open_.pop_back();
    }
  }

  void text(std::string_view piece) override {
    if (captures_.empty() || captures_.back().depth + 1 != names_.size()) return;
    const Capture& c = captures_.back();
    Open& point = open_[c.point];
    (c.kind == Kind::time ? point.time : c.kind == Kind::ele ? point.ele : point.desc).append(piece);
  }

  /// The points in document order (of their start tags).
  std::vector<TrackPoint> takePoints() {
    std::vector<TrackPoint>& kept = trackPointsSeen_ ? track_ : waypoints_;
    std::vector<std::uint64_t>& order = trackPointsSeen_ ? trackOrder_ : waypointOrder_;
    if (!std::is_sorted(order.begin(), order.end())) {
      // Points inside points end before the points around them.
      std::vector<std::size_t> index(kept.size());
      for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
      std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return order[a] < order[b]; });
      std::vector<TrackPoint> sorted;
      sorted.reserve(kept.size());
      for (std::size_t i : index) sorted.push_back(std::move(kept[i]));
      kept.swap(sorted);
    }
    return std::move(kept);
  }

 private:
  enum class Kind : std::uint8_t { other, trk, trkseg, trkpt, wpt, time, ele, desc };
  struct Open {
    std::size_t depth = 0;
    bool track = false;
    std::uint64_t order = 0;
    std::string lat, lon, time, ele, desc;
    bool hasTime = false, hasEle = false, hasDesc = false;
  };
  struct Capture {
    std::size_t depth;  // of the field element
    std::size_t point;  // its point in open_
    Kind kind;
  };

  static Kind kindOf(std::string_view n) {
    if (n == "trkpt") return Kind::trkpt;
    if (n == "time") return Kind::time;
    if (n == "ele") return Kind::ele;
    if (n == "desc") return Kind::desc;
    if (n == "trkseg") return Kind::trkseg;
    if (n == "trk") return Kind::trk;
    if (n == "wpt") return Kind::wpt;
    return Kind::other;
  }

  void beginPoint(std::size_t depth, const XMLAttributes& attributes, bool track) {
    Open point;
    point.depth = depth;
    point.track = track;
    point.order = started_++;
    point.lat = attributes.value("lat");
    point.lon = attributes.value("lon");
    open_.push_back(std::move(point));
  }

  void dropWaypoints() {
    waypoints_.clear();
    waypoints_.shrink_to_fit();
    waypointOrder_.clear();
    std::erase_if(open_, [](const Open& o) { return !o.track; });
    // A waypoint still open holds no capture any more: captures are only made for the
    // innermost point, and a track point now opens inside it.
    captures_.clear();
  }

  void endPoint(const Open& o) {
    if (!o.track && trackPointsSeen_) return;
    const auto when = parseGPXTime(o.hasTime ? o.time : std::string());
    if (!when) return;
    const auto lat = leadingNumber(o.lat);
    const auto lon = leadingNumber(o.lon);
    if (!lat || !lon || !isOnGlobe(*lat, *lon)) return;
    TrackPoint p;
    p.dateTime = *when;
    if (o.hasEle) p.altitude = leadingNumber(o.ele).value_or(0);
    if (o.hasDesc) p.description = o.desc;
    p.latitude = *lat;
    p.longitude = *lon;
    // The display texts are made when the table shows the point (trackPointValue): a
    // track of millions of points formats only the rows looked at.
    (o.track ? track_ : waypoints_).push_back(std::move(p));
    (o.track ? trackOrder_ : waypointOrder_).push_back(o.order);
  }

  std::vector<Kind> names_;  // the open elements, outermost first
  std::vector<Open> open_;
  std::vector<Capture> captures_;
  std::vector<TrackPoint> track_, waypoints_;
  std::vector<std::uint64_t> trackOrder_, waypointOrder_;
  std::size_t trackPointsSeen_ = 0, waypointsSeen_ = 0;
  std::uint64_t started_ = 0;
};

/// The read of one GPX source: nullopt when the document is not well-formed (or cannot
/// be read); *cancelled when progress asked to stop.
template <class Feed>
std::optional<std::vector<TrackPoint>> streamGPX(Feed&& feed) {
  GPXPointSink sink;
  XMLStream stream(sink);
  if (!feed(stream) || !stream.finish()) return std::nullopt;
  return sink.takePoints();
}

constexpr const char* kXMLUnparsable =
    "The XML encoded GPS data file can't be parsed. Please check the file or contact our support at ";
constexpr const char* kNoTrackPoints =
    "Ordalith found no trackpoints in the XML file. Please check the file or e-mail it to ";
constexpr const char* kUnparsable = "The GPS data file can't be parsed. Please check the file or contact our support at ";

/// The alert of a message key: its text, then where to write.
void showTrackAlertFor(const std::string& key) { showTrackAlert(getLocalizedString(key) + trackSupportAddress() + "."); }

std::optional<std::vector<TrackPoint>> gpxPointsFromStream(std::optional<std::vector<TrackPoint>> points,
                                                           std::vector<std::string>* alerts) {
  if (!points) {
    alerts->push_back(kXMLUnparsable);
    return std::nullopt;
  }
  if (points->empty()) alerts->push_back(kNoTrackPoints);
  return points;
}

std::optional<std::vector<TrackPoint>> gpxPointsFromData(const std::vector<UInt8>& data,
                                                         std::vector<std::string>* alerts) {
  return gpxPointsFromStream(streamGPX([&](XMLStream& stream) { return !data.empty() && stream.feed(data.data(), data.size()); }),
                             alerts);
}

/// The format dispatch by type (any case): the unsorted points, the alerts' keys added.
std::optional<std::vector<TrackPoint>> trackPointsFromData(const std::vector<UInt8>* data, const std::string& type,
                                                           std::vector<std::string>* alerts) {
  if (!data) return std::nullopt;
  const std::string kind = lowerCased(type);
  std::optional<std::vector<TrackPoint>> points;
  if (kind == "gpx") {
    points = gpxPointsFromData(*data, alerts);
    if (!points) return std::nullopt;  // the XML alert is said
  } else {
    const std::string text(data->begin(), data->end());
    // Text that is not UTF-8 gives no text, hence no points.
    const std::string usable = isValidUTF8(text) ? text : std::string();
    points = kind == "csv" ? ODGPXWindowController::parseGPXDataFromCSVString(usable)
                           : ODGPXWindowController::parseGPXDataFromNMEAString(usable);
  }
  if (!points || points->empty()) alerts->push_back(kUnparsable);
  return points;
}

/// One file by its extension, unsorted. A GPX file streams from the disk in pieces (its
/// points are all it costs); bytes(n) hears the bytes read so far and stops the read
/// (*cancelled) when it answers false.
std::optional<std::vector<TrackPoint>> readTrackFile(const std::string& path, std::vector<std::string>* alerts,
                                                     const std::function<bool(std::uint64_t)>& bytes,
                                                     bool* cancelled) {
  const std::string kind = lowerCased(extensionOf(path));
  if (kind != "gpx") {
    bool ok = false;
    std::vector<UInt8> data = readWholeFile(path, &ok);
    return trackPointsFromData(ok ? &data : nullptr, kind, alerts);
  }
  // A file of the disk is held to the size every track is; a pipe streams as it comes.
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > kMaxTrackFileBytes)
    return std::nullopt;
  // A track still arriving through a named pipe streams as it comes (the progress's
  // Escape ends the reading without waiting for it): its open does not wait for a writer.
  // Every other kind but a regular file is refused by the one open.
  std::FILE* pipe = nullptr;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISFIFO(opened.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || !(pipe = ::fdopen(fd, "rb"))) {
      ::close(fd);
      return std::nullopt;
    }
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipeStream(pipe, &std::fclose);
  UserFileInput in(pipe ? std::string() : path, std::ios::binary);
  if (!pipe && !in) return std::nullopt;
  bool stopped = false;
  bool failed = false;
  auto points = streamGPX([&](XMLStream& stream) {
    std::vector<char> piece(std::size_t(1) << 20);
    std::uint64_t done = 0;
    while (pipe || in) {
      std::streamsize n = 0;
      if (pipe) {
        n = std::streamsize(std::fread(piece.data(), 1, piece.size(), pipe));
        if (n == 0 && std::ferror(pipe)) failed = true;
      } else {
        in.read(piece.data(), std::streamsize(piece.size()));
        n = in.gcount();
      }
      if (n <= 0) break;
      done += std::uint64_t(n);
      if (!stream.feed(reinterpret_cast<const std::uint8_t*>(piece.data()), std::size_t(n))) return false;
      if (bytes && !bytes(done)) {
        stopped = true;
        return false;
      }
    }
    return done > 0 && !failed && (pipe || !in.bad());
  });
  if (stopped) {
    if (cancelled) *cancelled = true;
    return std::nullopt;
  }
  auto answer = gpxPointsFromStream(std::move(points), alerts);
  if (answer && answer->empty()) alerts->push_back(kUnparsable);
  return answer;
}

}  // namespace

// ---- Points -------------------------------------------------------------------------------

std::optional<Date> utcDateFromFields(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 60)
    return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  // Days from the civil date (proleptic Gregorian).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = double(era) * 146097 + doe - 719468;
  return dateFromSecondsSince1970(days * 86400 + hour * 3600 + minute * 60 + second);
}

std::optional<Date> parseGPXTime(const std::string& input) {
  const std::string_view s = trimmed(input);
  // "YYYY-MM-DDThh:mm:ss" and what may follow.
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' ||
      s[16] != ':')
    return std::nullopt;
  const int year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2);
  const int hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  std::size_t at = 19;
  if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
    ++at;
    const std::size_t digitsStart = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == digitsStart) return std::nullopt;
  }
  long offset = 0;
  if (at < s.size()) {
    if (s[at] == 'Z' || s[at] == 'z') {
      ++at;
    } else if (s[at] == '+' || s[at] == '-') {
      const int sign = s[at] == '-' ? -1 : 1;
      const int oh = digitsAt(s, at + 1, 2);
      std::size_t next = at + 3;
      int om = 0;
      if (next < s.size() && s[next] == ':') ++next;
      if (next < s.size()) {
        om = digitsAt(s, next, 2);
        next += 2;
      }
      if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
      offset = sign * (oh * 3600L + om * 60L);
      at = next;
    }
  }
  if (at != s.size()) return std::nullopt;
  const auto d = utcDateFromFields(year, month, day, hour, minute, second);
  if (!d) return std::nullopt;
  return dateFromSecondsSince1970(secondsSince1970(*d) - double(offset));
}

void fillTrackPointTexts(TrackPoint* p) {
  p->time = trackTimeFormatter().stringFromDate(p->dateTime);
  p->date = trackDateFormatter().stringFromDate(p->dateTime);
  p->latitudeString = ODGPXWindowController::stringForLatitude(p->latitude);
  p->longitudeString = ODGPXWindowController::stringForLongitude(p->longitude);
  p->altitudeString = ODGPXWindowController::stringForAltitude(p->altitude);
}

void sortTrackPoints(std::vector<TrackPoint>* points) {
  std::stable_sort(points->begin(), points->end(),
                   [](const TrackPoint& a, const TrackPoint& b) { return a.dateTime < b.dateTime; });
}

std::string trackPointValue(const TrackPoint& p, const std::string& key) {
  char number[64];
  auto num = [&](double v) {
    std::snprintf(number, sizeof number, "%.6f", v);
    return std::string(number);
  };
  if (key == "dateTime") return num(secondsSince1970(p.dateTime));
  if (key == "time") return p.time.empty() ? trackTimeFormatter().stringFromDate(p.dateTime) : p.time;
  if (key == "date") return p.date.empty() ? trackDateFormatter().stringFromDate(p.dateTime) : p.date;
  if (key == "latitude") return num(p.latitude);
  if (key == "longitude") return num(p.longitude);
  if (key == "altitude") return num(p.altitude);
  if (key == "latitudeString")
    return p.latitudeString.empty() ? ODGPXWindowController::stringForLatitude(p.latitude) : p.latitudeString;
  if (key == "longitudeString")
    return p.longitudeString.empty() ? ODGPXWindowController::stringForLongitude(p.longitude) : p.longitudeString;
  if (key == "altitudeString")
    return p.altitudeString.empty() ? ODGPXWindowController::stringForAltitude(p.altitude) : p.altitudeString;
  if (key == "description") return p.description.value_or(std::string());
  return {};
}

// ---- The track window's state ------------------------------------------------------------

namespace {
std::mutex gTrackWindowMutex;
std::shared_ptr<ODGPXWindowController> gTrackWindow;
}  // namespace

std::shared_ptr<ODGPXWindowController> ODGPXWindowController::sharedInstance() {
  std::lock_guard<std::mutex> lock(gTrackWindowMutex);
  if (!gTrackWindow) gTrackWindow = std::make_shared<ODGPXWindowController>();
  return gTrackWindow;
}

std::shared_ptr<ODGPXWindowController> ODGPXWindowController::sharedInstanceIfExists() {
  std::lock_guard<std::mutex> lock(gTrackWindowMutex);
  return gTrackWindow;
}

const std::vector<TrackPoint>& ODGPXWindowController::GPXData() const {
  static const std::vector<TrackPoint> kNone;
  return gpxData_ ? *gpxData_ : kNone;
}

void ODGPXWindowController::setGPXData(std::optional<std::vector<TrackPoint>> points) {
  auto same = [](const std::optional<std::vector<TrackPoint>>& a, const std::optional<std::vector<TrackPoint>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
      const TrackPoint &x = (*a)[i], &y = (*b)[i];
      if (x.dateTime != y.dateTime || x.latitude != y.latitude || x.longitude != y.longitude ||
          x.altitude != y.altitude || x.description != y.description)
        return false;
    }
    return true;
  };
  const bool changed = !same(gpxData_, points);
  gpxData_ = std::move(points);
  if (changed && reloadTable) reloadTable();
}

bool ODGPXWindowController::readFromPath(const std::string& path) {
  std::vector<std::string> alerts;
  auto points = readTrackFile(path, &alerts, {}, nullptr);
  for (const std::string& alert : alerts) showTrackAlertFor(alert);
  if (points) sortTrackPoints(&*points);
  const bool answered = points.has_value();
  setGPXData(std::move(points));
  return answered;
}

bool ODGPXWindowController::readFromURL(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return readFromPath(url);
  std::string path;
  for (std::size_t i = 7; i < url.size(); ++i) {
    const int hi = i + 2 < url.size() ? std::isxdigit(static_cast<unsigned char>(url[i + 1])) : 0;
    const int lo = i + 2 < url.size() ? std::isxdigit(static_cast<unsigned char>(url[i + 2])) : 0;
    if (url[i] == '%' && hi && lo) {
      path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += url[i];
    }
  }
  return readFromPath(path);
}

TrackReading readTrackFiles(const std::vector<std::string>& paths, const TrackProgress& progress) {
  TrackReading reading;
  std::uint64_t total = 0;
  std::vector<std::uint64_t> sizes;
  for (const std::string& path : paths) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    sizes.push_back(error ? 0 : std::uint64_t(size));
    total += sizes.back();
  }
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < paths.size() && !reading.cancelled; ++i) {
    const auto bytes = [&](std::uint64_t done) { return !progress || progress(before + std::min(done, sizes[i]), total); };
    auto points = readTrackFile(paths[i], &reading.alerts, bytes, &reading.cancelled);
    before += sizes[i];
    if (progress && !reading.cancelled && !progress(before, total)) reading.cancelled = true;
    if (!points) continue;
    const std::size_t room = kMaxTrackPoints > reading.points.size() ? kMaxTrackPoints - reading.points.size() : 0;
    if (reading.points.empty() && points->size() <= room) {
      reading.points = std::move(*points);
      continue;
    }
    reading.points.insert(reading.points.end(), std::make_move_iterator(points->begin()),
                          std::make_move_iterator(points->begin() + std::ptrdiff_t(std::min(room, points->size()))));
  }
  if (reading.cancelled) {
    reading.points.clear();
    return reading;
  }
  sortTrackPoints(&reading.points);
  return reading;
}

bool ODGPXWindowController::readFromURLs(const std::vector<std::string>& paths) {
  return applyTrackReading(readTrackFiles(paths));
}

bool ODGPXWindowController::applyTrackReading(TrackReading reading) {
  for (const std::string& alert : reading.alerts) showTrackAlertFor(alert);
  if (reading.cancelled) return false;
  const bool any = !reading.points.empty();
  setGPXData(std::move(reading.points));
  return any;
}


std::optional<std::vector<TrackPoint>> ODGPXWindowController::readFromData(const std::vector<UInt8>* data,
                                                                           const std::string& type) {
  std::vector<std::string> alerts;
  auto points = trackPointsFromData(data, type, &alerts);
  for (const std::string& alert : alerts) showTrackAlertFor(alert);
  return points;
}

std::optional<std::vector<TrackPoint>> ODGPXWindowController::parseGPXDataFromXML(const std::vector<UInt8>& data) {
  std::vector<std::string> alerts;
  auto points = gpxPointsFromData(data, &alerts);
  for (const std::string& alert : alerts) showTrackAlertFor(alert);
  return points;
}

std::vector<TrackPoint> ODGPXWindowController::parseGPXDataFromCSVString(const std::string& text) {
  // One row per line (a last line without a line feed included), whatever the number of
  // columns: index, tag, date (yyMMdd), time (HHmmss, UTC), latitude, longitude, height
  // and the rest, as the basic and the advanced logger formats both begin.
  std::vector<TrackPoint> points;
  for (std::string_view line : splitAt(text, '\n')) {
    if (points.size() >= kMaxTrackPoints) break;
    const std::vector<std::string_view> f = splitAt(line, ',');
    if (f.size() < 7) continue;
    const std::string_view date = trimmed(f[2]), time = trimmed(f[3]);
    if (date.size() != 6 || time.size() != 6) continue;  // the header line, for one
    const int yy = digitsAt(date, 0, 2), mo = digitsAt(date, 2, 2), dd = digitsAt(date, 4, 2);
    const int hh = digitsAt(time, 0, 2), mi = digitsAt(time, 2, 2), ss = digitsAt(time, 4, 2);
    if (yy < 0 || mo < 0 || dd < 0 || hh < 0 || mi < 0 || ss < 0) continue;
    const auto when = utcDateFromFields(2000 + yy, mo, dd, hh, mi, ss);
    auto lat = leadingNumber(f[4]);
    auto lon = leadingNumber(f[5]);
    if (!when || !lat || !lon) continue;
    const std::string_view latField = trimmed(f[4]), lonField = trimmed(f[5]);
    if (!latField.empty() && latField.back() == 'S') *lat = -*lat;
    if (!lonField.empty() && lonField.back() == 'W') *lon = -*lon;
    if (!isOnGlobe(*lat, *lon)) continue;
    TrackPoint p;
    p.dateTime = *when;
    p.latitude = *lat;
    p.longitude = *lon;
    p.altitude = leadingNumber(f[6]).value_or(0);
    fillTrackPointTexts(&p);
    points.push_back(std::move(p));
  }
  return points;
}

namespace {
/// ddmm.mmmm (or dddmm.mmmm) as decimal degrees.
std::optional<double> nmeaDegrees(std::string_view field, std::string_view hemisphere, char negative) {
  const auto x = leadingNumber(field);
  if (!x || trimmed(field).empty()) return std::nullopt;
  const double degrees = std::floor(std::fabs(*x) / 100);
  double v = degrees + (std::fabs(*x) - degrees * 100) / 60;
  if (*x < 0) v = -v;
  const std::string_view h = trimmed(hemisphere);
  if (!h.empty() && h.back() == negative) v = -v;
  return v;
}

std::vector<std::string_view> sentenceFields(std::string_view sentence) {
  // The checksum and the line end are no part of the last field.
  const std::size_t star = sentence.find('*');
  if (star != std::string_view::npos) sentence = sentence.substr(0, star);
  return splitAt(trimmed(sentence), ',');
}
}  // namespace

std::vector<TrackPoint> ODGPXWindowController::parseGPXDataFromNMEAString(const std::string& text) {
  std::vector<TrackPoint> points;
  // The nearest GGA sentence before each RMC sentence gives its altitude.
  std::optional<double> ggaAltitude;
  bool seenGGA = false;
  for (std::string_view sentence : splitAt(text, '$')) {
    if (points.size() >= kMaxTrackPoints) break;
    if (sentence.substr(0, 5) == "GPGGA") {
      const auto f = sentenceFields(sentence);
      seenGGA = true;
      ggaAltitude.reset();
      if (f.size() > 10) {
        if (auto alt = leadingNumber(f[9])) {
          const std::string_view unit = trimmed(f[10]);
          ggaAltitude = (unit == "F" || unit == "f") ? *alt * 0.3048 : *alt;
        }
      }
      continue;
    }
    if (sentence.substr(0, 5) != "GPRMC") continue;
    const auto f = sentenceFields(sentence);
    if (f.size() < 10) continue;
    // A void fix ("V") is no position: it is left out.
    if (trimmed(f[2]) != "A") continue;
    std::string_view time = trimmed(f[1]);
    if (time.size() > 6) time = time.substr(0, 6);
    const std::string_view date = trimmed(f[9]);
    if (time.size() != 6 || date.size() != 6) continue;
    const int dd = digitsAt(date, 0, 2), mo = digitsAt(date, 2, 2), yy = digitsAt(date, 4, 2);
    const int hh = digitsAt(time, 0, 2), mi = digitsAt(time, 2, 2), ss = digitsAt(time, 4, 2);
    if (dd < 0 || mo < 0 || yy < 0 || hh < 0 || mi < 0 || ss < 0) continue;
    // Two-digit years: 80-99 are the 1900s, as the NMEA receivers of that time wrote them.
    const auto when = utcDateFromFields(yy >= 80 ? 1900 + yy : 2000 + yy, mo, dd, hh, mi, ss);
    const auto lat = nmeaDegrees(f[3], f[4], 'S');
    const auto lon = nmeaDegrees(f[5], f[6], 'W');
    if (!when || !lat || !lon || !isOnGlobe(*lat, *lon)) continue;
    TrackPoint p;
    p.dateTime = *when;
    p.latitude = *lat;
    p.longitude = *lon;
    p.altitude = seenGGA && ggaAltitude ? *ggaAltitude : 0;
    fillTrackPointTexts(&p);
    points.push_back(std::move(p));
  }
  return points;
}

std::string ODGPXWindowController::stringForAltitude(double altitude) {
  char text[64];
  std::snprintf(text, sizeof text, getLocalizedString("%.1fm").c_str(), altitude);
  return text;
}

std::string ODGPXWindowController::stringForLatitude(double latitude) { return coordinateText(latitude, "N", "S"); }

std::string ODGPXWindowController::stringForLongitude(double longitude) {
  return coordinateText(longitude, "E", "W");
}

std::string ODGPXWindowController::valueForRow(std::size_t row, const std::string& columnIdentifier) const {
  if (!gpxData_ || row >= gpxData_->size()) return {};
  return trackPointValue((*gpxData_)[row], columnIdentifier);
}

void ODGPXWindowController::showGPXRecordInGoogleEarth(std::size_t row) const {
  if (!gpxData_ || row >= gpxData_->size()) return;
  const TrackPoint& p = (*gpxData_)[row];
  openMapAtPosition(kMapGoogleMaps, "", p.latitude, p.longitude, 0, 0, 0, 0);
}

// ---- Time zone -----------------------------------------------------------------------------

SInt64 ODTimeZoneDialog::timeIntervalFromGMT() const {
  return SInt64(std::llround(-(double(timeZone) / 100.0 * 3600.0)));
}

// ---- GPS item finder -----------------------------------------------------------------------

ODGPSRetriever::ODGPSRetriever(std::function<bool(const Item&)> hasGPS) : shared_(std::make_shared<Shared>()) {
  shared_->hasGPS = std::move(hasGPS);
  worker_ = std::thread([shared = shared_] {
    run(shared);
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->ended = true;
    }
    shared->wake.notify_all();
  });
}

ODGPSRetriever::~ODGPSRetriever() {
  Shared& s = *shared_;
  s.alive = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stop = true;
    for (auto& op : s.queue) op->cancelled = true;
    s.queue.clear();
    if (s.running) s.running->cancelled = true;
  }
  s.wake.notify_all();
  if (!worker_.joinable()) return;
  if (worker_.get_id() == std::this_thread::get_id()) {
    worker_.detach();  // ended from its own delivery: it returns to a loop that now stops
  } else {
    // Bounded: a worker held in a file's read (a read that does not return) is left
    // behind, holding only its own share of the state; the window (and Quit) goes on.
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.wake.wait_for(lock, std::chrono::seconds(3), [&] { return s.ended; })) {
      lock.unlock();
      worker_.join();
    } else {
      lock.unlock();
      std::fprintf(stderr, "[OD] the GPS reader did not stop in time and is left behind\n");
      worker_.detach();
    }
  }
}

void ODGPSRetriever::retrieveGPSItems(std::vector<Item> items) {
  auto op = std::make_shared<Operation>();
  op->items = std::move(items);
  op->callback = GPSItemsDidFound;
  Shared& s = *shared_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& queued : s.queue) queued->cancelled = true;
    s.queue.clear();
    if (s.running) s.running->cancelled = true;
    s.queue.push_back(op);
  }
  s.wake.notify_all();
}

void ODGPSRetriever::finishProcessing() {
  Shared& s = *shared_;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& queued : s.queue) queued->cancelled = true;
  s.queue.clear();
  if (s.running) s.running->cancelled = true;
}

void ODGPSRetriever::waitUntilIdle() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.wake.wait(lock, [&s] { return s.queue.empty() && !s.running; });
}

void ODGPSRetriever::run(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  while (true) {
    std::shared_ptr<Operation> op;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.wake.wait(lock, [&s] { return s.stop || !s.queue.empty(); });
      if (s.stop) return;
      op = s.queue.front();
      s.queue.erase(s.queue.begin());
      s.running = op;
    }
    findGPSItems(shared, op);
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.running.reset();
    }
    s.wake.notify_all();
  }
}

void ODGPSRetriever::findGPSItems(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Operation>& op) {
  std::vector<Item> found;
  for (const Item& item : op->items) {
    if (op->cancelled) return;
    if (shared->hasGPS && shared->hasGPS(item)) found.push_back(item);
  }
  if (op->cancelled) return;
  // Posted rather than waited for: a retriever ended on the main thread must never wait
  // for a worker that waits for the main thread. A search superseded or a retriever gone
  // meanwhile posts nothing.
  auto deliver = [shared, op, found = std::move(found)] {
    if (shared->alive && !op->cancelled && op->callback) op->callback(found);
  };
  if (hostServices().postToMain) {
    hostServices().postToMain(std::move(deliver));
  } else {
    deliver();
  }
}

}  // namespace od
