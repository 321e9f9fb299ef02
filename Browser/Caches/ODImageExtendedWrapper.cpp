/*
 * Builds the wrappers that carry an image's texts, metadata, GPS position and histograms, either
 * around one loaded document or for a list of paths. For a list, a single collector listens to the
 * loader on behalf of all the paths, marks entries as their results come, and hands over the list
 * once none is missing. For one document, the values are read through the data bridge, but a
 * resolution found in the file's own header takes precedence over the document's text. Histograms
 * are left until the first request and then computed under a lock.
 */
#include "Browser/Caches/ODImageExtendedWrapper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

// Cuts at the last dot, so "sRGB.icc" gives "sRGB". A name that begins with its only dot comes
// back whole, and so does "dir.x/name", whose last dot belongs to an earlier component.
std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

// Trailing slashes are dropped first, so "/a/b.icc/" gives "b.icc" and not an empty string. The
// size test keeps a lone "/" from being emptied in the loop; its result is then empty.
std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The caller must have checked that both bytes exist. The casts keep bytes above 127 from being
// sign-extended where char is signed; 0x01 0x2C reads as 300.
unsigned bigEndian16(const std::string& s, std::size_t at) {
  return unsigned(static_cast<unsigned char>(s[at])) << 8 | unsigned(static_cast<unsigned char>(s[at + 1]));
}

std::uint32_t bigEndian32(const std::string& s, std::size_t at) {
  return std::uint32_t(bigEndian16(s, at)) << 16 | bigEndian16(s, at + 2);
}

std::string pairText(std::uint64_t x, std::uint64_t y, const char* unit) {
  return std::to_string(x) + " \u00d7 " + std::to_string(y) + unit;
}

// The bytes of a file's head the resolution is looked for in: JFIF follows the start of
// the image, a PNG's pHYs comes before its pixels, both well within this.
constexpr std::size_t kResolutionHeadBytes = 64 * 1024;

std::string fileHead(const std::string& path) {
  return readUserFileHead(path, kResolutionHeadBytes);
}

}  // namespace

std::optional<std::string> declaredResolutionText(const std::string& head) {
  if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8) {
    // The markers before the first scan, each with its length.
    for (std::size_t at = 2; at + 4 <= head.size();) {
      if (static_cast<unsigned char>(head[at]) != 0xFF) return std::nullopt;
      const unsigned marker = static_cast<unsigned char>(head[at + 1]);
      // A marker may be preceded by extra FF bytes, so the walk moves on by one byte only and
      // looks again.
      if (marker == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      // Compressed data follows DA and nothing follows D9, so there are no more segments to step
      // through.
      if (marker == 0xDA || marker == 0xD9) return std::nullopt;
      // The stored length counts its own two bytes but not the marker's two. A value below 2 is
      // therefore malformed.
      const std::size_t length = bigEndian16(head, at + 2);
      if (length < 2) return std::nullopt;
      const std::size_t body = at + 4;
      // The 12 body bytes are the identifier with its zero (5), the version (2), the unit (1) and
      // two densities (2 each). Both the declared length and the bytes at hand must cover them
      // before any is read.
      if (marker == 0xE0 && length >= 2 + 12 && body + 12 <= head.size() && std::memcmp(&head[body], "JFIF\0", 5) == 0) {
        const unsigned unit = static_cast<unsigned char>(head[body + 7]);
        const unsigned x = bigEndian16(head, body + 8), y = bigEndian16(head, body + 10);
        if (unit == 0) return pairText(x, y, ", no unit");
        if (unit == 1) return pairText(x, y, " ppi");
        if (unit == 2) return pairText(x, y, " pixels/cm");
        return std::nullopt;
      }
      // A 16-byte segment at offset 2 puts the next marker at 20. A segment that reaches past the
      // head moves the offset beyond its end, and the loop stops there.
      at += 2 + length;
    }
    return std::nullopt;
  }
  static const char kPNG[] = "\x89PNG\r\n\x1a\n";
  if (head.size() >= 8 && std::memcmp(head.data(), kPNG, 8) == 0) {
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, which is
    // skipped unverified. After the signature, an IHDR of 13 bytes at offset 8 puts the next chunk
    // at 8 + 8 + 13 + 4 = 33.
    for (std::size_t at = 8; at + 8 <= head.size();) {
      const std::uint64_t length = bigEndian32(head, at);
      const std::string type = head.substr(at + 4, 4);
      if (type == "IDAT" || type == "IEND") return std::nullopt;
      if (type == "pHYs") {
        // The data are two 4-byte densities and the unit byte, hence exactly 9 bytes, with the
        // unit at 8 + 8 = 16 from the chunk's start.
        if (length != 9 || at + 8 + 9 > head.size()) return std::nullopt;
        const unsigned unit = static_cast<unsigned char>(head[at + 16]);
        if (unit == 0) return pairText(bigEndian32(head, at + 8), bigEndian32(head, at + 12), ", no unit");
        return std::nullopt;
      }
      // Subtracting on the right avoids an overflowing sum, and it cannot go below zero because
      // the loop condition guarantees at + 8 <= head.size().
      if (length > head.size() - at - 8) return std::nullopt;
      at += 8 + std::size_t(length) + 4;
    }
  }
  return std::nullopt;
}

std::shared_ptr<ODImageExtendedWrapper> ODImageExtendedWrapper::wrapperForData(ODImageDocumentDataBridge* data,
                                                                              CGImageRef picture,
                                                                              const std::string& path) {
  if (!data) return nullptr;
  auto w = std::make_shared<ODImageExtendedWrapper>(picture);
  w->path = path;
  w->size = data->infoForKey(1);
  // The document keeps a usable resolution (a bare aspect ratio becomes 72 ppi); the
  // pane says what the file itself declares.
  const std::optional<std::string> declared = path.empty() ? std::nullopt : declaredResolutionText(fileHead(path));
  w->resolution = declared ? *declared : data->infoForKey(2);
  w->colors = data->infoForKey(3);
  w->frames = data->infoForKey(4);
  w->fileFormat = data->infoForKey(6);
  w->fileLength = data->infoForKey(7);
  w->compression = data->infoForKey(8);
  w->spotlightComment = data->infoForKey(10);
  // Either source goes through the same trimming: a valid profile is named by the last component
  // of its URL, any other by the name the bridge reports as used.
  w->profile = withoutExtension(data->isProfileValid() ? lastPathComponent(data->profileURL()) : data->usedProfile());
  w->xmp = data->XMP().value_or("");
  w->comment = data->comment().value_or("");
  ODDocumentData* doc = data->docData().get();
  w->exifInfo = ODExifHelper::exifInfoFromData(doc);
  w->toolExifInfo = ODExifHelper::exifToolInfoFromData(doc);
  w->iptcInfo = ODExifHelper::iptcInfoFromData(doc);
  w->summaryInfo = ODExifHelper::summaryInfoFromData(doc);
  if (data->isGPSAvailable()) {
    GPS g;
    // The bridge writes the directions through 32-bit pointers while GPS holds them as long, so
    // they pass through locals. If the call fails, gps stays unset rather than showing 0, 0.
    std::int32_t d1 = 1, d2 = 1;
    if (data->getGPSLatitude(&g.latitude, &g.longitude, &d1, &d2)) {
      g.direction1 = d1;
      g.direction2 = d2;
      w->gps = g;
    }
  }
  return w;
}

// The channel must be 0, 1 or 2, as it indexes the array unchecked. The lock is held through the
// computation, so a second thread waits for the finished counts instead of starting over.
ODImageExtendedWrapper::Histogram ODImageExtendedWrapper::histogram(int channel) const {
  std::lock_guard hold(histogramLock_);
  if (!histogramsMade_ && CGImage()) {
    // Set before the attempt, so a picture that cannot be read is tried once and yields null from
    // then on.
    histogramsMade_ = true;
    std::vector<std::uint32_t> red, green, blue;
    // The qualification is needed because the member histogramRed hides the free function of the
    // same name.
    if (::od::histogramRed(&red, &green, &blue, CGImage())) {
      histograms_[0] = std::make_shared<const std::vector<std::uint32_t>>(std::move(red));
      histograms_[1] = std::make_shared<const std::vector<std::uint32_t>>(std::move(green));
      histograms_[2] = std::make_shared<const std::vector<std::uint32_t>>(std::move(blue));
    }
  }
  return histograms_[std::size_t(channel)];
}

namespace {

// Collects the wrappers of a set of paths as their loads come in.
class WrapperCollector : public ODImageDataListener, public std::enable_shared_from_this<WrapperCollector> {
 public:
  // The sizes are taken from paths_, since the parameter has been moved from by then. This relies
  // on paths_ being declared before the two vectors.
  WrapperCollector(std::vector<std::string> paths, std::function<void(std::vector<ODWrapperPtr>)> done,
                   std::function<bool()> stillWanted)
      : paths_(std::move(paths)),
        wrappers_(paths_.size()),
        arrived_(paths_.size()),
        done_(std::move(done)),
        stillWanted_(std::move(stillWanted)) {}

  bool shouldCancelLoadImageAtPath(const std::string&, CGSize) override {
    if (!stillWanted_ || stillWanted_()) return false;
    // Given up: the collector lets go of itself on the main thread (never inside a call
    // of its own).
    if (!abandoned_.exchange(true))
      performOnMainThread([keep = shared_from_this()] { keep->self_.reset(); });
    return true;
  }
  void imageDataDidLoad(const ODImageDataResult& result) override {
    // The whole list is searched because a path may occur twice: for a, b, a the first result for
    // a fills entries 0 and 2. A later result for a path that has already arrived changes nothing.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (arrived_[i] || paths_[i] != result.request->path()) continue;
      arrived_[i] = true;
      if (result.wrapper) {
        wrappers_[i] = result.wrapper;
      } else {
        auto failed = std::make_shared<ODImageExtendedWrapper>();
        failed->path = paths_[i];
        failed->loadFailed = true;
        wrappers_[i] = failed;
      }
    }
    finishWhenComplete();
  }
  // Paths that cannot be asked for (empty, or the loader has stopped) count as failed.
  void markUnasked(std::size_t i) {
    // Only records the failure. Completion is left to the block posted at the end of
    // makeImageExtendedWrappers, so done cannot run while requests are still being made.
    arrived_[i] = true;
    auto failed = std::make_shared<ODImageExtendedWrapper>();
    failed->path = paths_[i];
    failed->loadFailed = true;
    wrappers_[i] = failed;
  }
  void finishWhenComplete() {
    // An empty done_ means the list has already been delivered, which keeps this to one delivery
    // however often it is called. With no paths at all nothing is missing, and done receives an
    // empty list.
    if (!done_ || std::find(arrived_.begin(), arrived_.end(), false) != arrived_.end()) return;
    auto done = std::move(done_);
    // A moved-from std::function is not guaranteed to be empty, and the check above depends on it
    // being so.
    done_ = nullptr;
    // The caller must hold a reference of its own, because wrappers_ is still read after this one
    // is let go.
    self_.reset();
    done(std::move(wrappers_));
  }
  // While set, the collector owns itself. Delivery and giving up are the two places that break
  // this cycle.
  std::shared_ptr<WrapperCollector> self_;

 private:
  std::vector<std::string> paths_;
  std::vector<ODWrapperPtr> wrappers_;
  std::vector<bool> arrived_;
  std::function<void(std::vector<ODWrapperPtr>)> done_;
  const std::function<bool()> stillWanted_;
  std::atomic<bool> abandoned_{false};
};

// The metadata needs the document, not a large picture: a modest preview suffices.
constexpr CGSize kMetadataPictureSize{512, 512};

}  // namespace

void makeImageExtendedWrappers(std::vector<std::string> paths, std::function<void(std::vector<ODWrapperPtr>)> done,
                               std::function<bool()> stillWanted) {
  // The paths are copied, not moved, because the loop below still reads them.
  auto collector = std::make_shared<WrapperCollector>(paths, std::move(done), std::move(stillWanted));
  collector->self_ = collector;  // kept until every load has come
  ODImageDataLoader& loader = ODImageDataLoader::defaultLoader();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].empty() || !loader.isWorking()) {
      collector->markUnasked(i);
      continue;
    }
    loader.requestImageData(paths[i], kMetadataPictureSize, collector);
  }
  // Everything unasked finishes on the main thread too, never inside this call.
  performOnMainThread([collector] { collector->finishWhenComplete(); });
}

}  // namespace od
