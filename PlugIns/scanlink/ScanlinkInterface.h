// The scanlink plug-in's conversation with scanners, kept in the shape of a TWAIN data
// source session over SANE: the device manager is sane_init/sane_exit, the sources are
// the devices sane_get_devices lists, opening a source is sane_open, enabling it shows
// its settings window (our own, from the device's options), and the transfer reads
// each page's parameters and its rows in blocks of whole rows.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlugIns/scanlink/ScanlinkProtocol.h"

namespace od::scanlink {

/// A TWAIN string: a length byte, then up to 31 characters (34 bytes in all).
using TWStr32 = std::array<std::uint8_t, 34>;

/// True when the length bytes are equal and that many characters compare equal.
bool twstrequals(const std::uint8_t* a, const std::uint8_t* b);
/// Stores min(strlen(cString), 31) in out[0] and that many characters after it; no
/// terminator is written.
void twcstrtopstr32(const char* cString, std::uint8_t* out);

// Message and return codes, with their TWAIN values.
inline constexpr std::uint16_t kMsgXferReady = 0x0101;
inline constexpr std::uint16_t kMsgCloseDSReq = 0x0102;
inline constexpr std::uint16_t kMsgCloseDSOK = 0x0103;
inline constexpr std::uint16_t kRCSuccess = 0;
inline constexpr std::uint16_t kRCFailure = 1;
inline constexpr std::uint16_t kRCXferDone = 6;

/// One identity record: the application's own or a device's.
struct ScanlinkIdentityRecord {
  std::uint32_t id = 0;
  std::uint16_t majorNum = 0, minorNum = 0, language = 0, country = 0;
  TWStr32 info{};
  std::uint16_t protocolMajor = 0, protocolMinor = 0;
  std::uint32_t supportedGroups = 0;
  TWStr32 manufacturer{}, productFamily{}, productName{};
};

class ScanlinkIdentity {
 public:
  ScanlinkIdentity() = default;
  /// A copy of the record; deviceName is the SANE name the device opens by.
  explicit ScanlinkIdentity(const ScanlinkIdentityRecord& record, std::string deviceName = {});

  ScanlinkIdentityRecord* pIdentity() { return &record_; }
  const ScanlinkIdentityRecord& record() const { return record_; }
  std::string manufacturer() const;
  std::string productFamily() const;
  std::string productName() const;
  std::string description() const { return productName(); }
  const std::string& deviceName() const { return deviceName_; }
  /// Id, protocol, groups and the three names (length byte and characters) equal.
  bool operator==(const ScanlinkIdentity& other) const;
  std::size_t hash() const { return record_.id; }

 private:
  ScanlinkIdentityRecord record_;
  std::string deviceName_;
};

/// How long the read that follows a page's last row first waits for the backend's reader
/// thread to be gone (50 ms unless set; see receiveNextDataBlock).
void setScanlinkPageSettleTime(std::chrono::milliseconds time);

/// The application's identity (Quenbright Software GmbH, Scan-Bridge, Ordalith 8.0).
ScanlinkIdentityRecord applicationIdentityRecord();

class ScanlinkScanWindow;
struct ScanlinkDevice;

class ScanlinkInterface final : public ScanlinkProtocol {
 public:
  /// The host must outlive the interface.
  explicit ScanlinkInterface(const ScanlinkHost& host);
  ~ScanlinkInterface() override;
  ScanlinkInterface(const ScanlinkInterface&) = delete;
  ScanlinkInterface& operator=(const ScanlinkInterface&) = delete;

  bool twainSelectDataSource() override;
  bool twainAcquire(const std::string& sourceName, bool withCallbacks) override;
  bool twainEndSession() override;
  bool twainFindsAScanner(const std::string& sourceName) override;

  const ScanlinkIdentity& appIdentity();
  const ScanlinkIdentity* sourceIdentity() const { return source_ ? &*source_ : nullptr; }
  bool isDSMOpened() const { return dsmOpened_; }
  bool isDSOpened() const { return dsOpened_; }
  bool isDSEnabled() const { return dsEnabled_; }
  bool callbacksAvailable() const { return callbacksAvailable_; }

  // One step each, guarded by the state flags: opening an open manager answers true,
  // opening or enabling an open or enabled source false.
  bool openDataSourceManager();
  bool closeDataSourceManager();
  bool registerCallback();
  bool openDataSource();
  bool closeDataSource();
  bool enableDataSource();
  bool disableDataSource();

  /// "ScanlinkInterfaceLastDataSource": the device name last confirmed in the chooser.
  std::string lastSelectedSourceName() const;
  void setLastSelectedSourceName(const std::string* name);

  /// Every device the manager lists, in its order.
  std::vector<ScanlinkIdentity> listSources();
  /// Lets the user choose in the chooser window.
  bool userSelectDataSource();
  /// The first device whose device name, else whose product name, is the name.
  bool selectDataSource(const std::string& name);

  // The transfer, one page after another, as the settings window asks for it.
  bool startTransfer();
  bool beginPageTransfer();
  std::uint16_t receiveNextDataBlock();
  /// How a page's read ended: every row in, stopped by the user, or the device failing.
  enum class PageEnd { whole, cancelled, failed };
  /// Reads the page's blocks on a reader thread while this thread goes on with its
  /// events (the window answers, its Cancel stops the read).
  PageEnd receivePage();
  /// Stops the page being read (SANE's sane_cancel, which a blocked read answers at
  /// once); with closing, no further page is asked for either.
  void cancelPage(bool closing);
  bool pageCancelled() const { return cancelRequested_; }
  /// 1 when another page follows, else 0. A cancelled or failed page is announced as
  /// such and not counted; a failed one stops the feeder.
  int endPageTransfer(PageEnd end = PageEnd::whole);
  /// Why the last page failed, in words: the scanner's own reason when it gave one.
  std::string pageFailureReason() const;
  void endTransfer();
  void transferData();
  void processMessage(std::uint16_t message);
  void finish();

  /// The settings window while the source is enabled (null otherwise).
  ScanlinkScanWindow* scanWindow() const { return window_.get(); }
  /// The open device's handle, for the settings window.
  ScanlinkDevice* device() const { return device_.get(); }
  /// Pending pages after the last page: the count the end-of-page step decided (-1 a
  /// page follows, 0 none).
  int lastPendingCount() const { return lastPending_; }

 private:
  struct Page;
  void post(const std::string& name, Info info = {});
  bool readParameters();
  void noteResolution();
  /// Waits in the settings window for the next Scan (true) or Done (false).
  bool waitForNextPage();

  const ScanlinkHost& host_;
  std::optional<ScanlinkIdentity> appIdentity_;
  std::optional<ScanlinkIdentity> source_;
  bool dsmOpened_ = false, dsOpened_ = false, dsEnabled_ = false, callbacksAvailable_ = false;
  std::vector<std::uint8_t> buffer_;
  // The scanner's status of the read that ended the page early (0: none), set on the
  // reading thread.
  std::atomic<int> readFailure_{0};
  std::unique_ptr<ScanlinkDevice> device_;
  std::unique_ptr<ScanlinkScanWindow> window_;
  std::unique_ptr<Page> page_;
  bool frameStarted_ = false;
  bool transferring_ = false;
  std::atomic<bool> reading_{false}, cancelRequested_{false};
  bool closing_ = false;
  int lastPending_ = 0;
  int pagesScanned_ = 0;
  std::int64_t xResolution_ = 0, yResolution_ = 0;
};

}  // namespace od::scanlink
