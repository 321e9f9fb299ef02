// One image as the preview pane, quick look and the metadata pane show it: the picture
// fitted to the size asked (none for a movie), the texts of its image data, its four
// metadata dictionaries, its XMP packet and comment and its GPS position. Made off the
// main thread, read on it; never changed once made, except that the histograms are
// computed on first use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/ODImageWrapper.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODImageDocumentDataBridge;

/// The resolution a file's header declares, as it declares it: a JPEG's JFIF density
/// ("1 × 1, no unit" for a bare aspect ratio, "300 × 300 ppi", "118 × 118 pixels/cm") or
/// a PNG's pHYs without a unit. None where the header says nothing of its own (no JFIF
/// segment, a PNG in pixels per metre, another format): the document's text stands then.
/// `head` is the file's first bytes; every length is checked against what is there.
std::optional<std::string> declaredResolutionText(const std::string& head);

struct ODImageExtendedWrapper : ODImageWrapper {
  explicit ODImageExtendedWrapper(CGImageRef picture = nullptr) : ODImageWrapper(picture) {}

  std::string path;
  /// The file could not be loaded: the pane shows the load error view.
  bool loadFailed = false;
  std::string size, resolution, colors, profile, frames, fileFormat, fileLength, compression, spotlightComment;
  std::string xmp, comment;
  std::shared_ptr<ODOrderedDictionary> exifInfo, toolExifInfo, iptcInfo, summaryInfo;
  /// The GPS dictionary: absolute degrees and the hemisphere codes (1 north or east).
  struct GPS {
    double latitude = 0, longitude = 0;
    long direction1 = 1, direction2 = 1;
  };
  std::optional<GPS> gps;

  /// A wrapper without a picture stands for a movie (or a file that did not load).
  bool isMovie() const { return CGImage() == nullptr && !loadFailed; }

  /// 256 counts of the channel's values, computed for all three channels at once by the
  /// first call on any thread; null without a picture (or for a picture the histogram
  /// cannot read).
  using Histogram = std::shared_ptr<const std::vector<std::uint32_t>>;
  Histogram histogramRed() const { return histogram(0); }
  Histogram histogramGreen() const { return histogram(1); }
  Histogram histogramBlue() const { return histogram(2); }

  /// Collects everything of a loaded image around its (already fitted) picture; null for
  /// no data. The profile name is kept without its extension.
  static std::shared_ptr<ODImageExtendedWrapper> wrapperForData(ODImageDocumentDataBridge* data, CGImageRef picture,
                                                                const std::string& path);

 private:
  Histogram histogram(int channel) const;
  mutable std::mutex histogramLock_;
  mutable bool histogramsMade_ = false;
  mutable std::array<Histogram, 3> histograms_;
};

using ODWrapperPtr = std::shared_ptr<const ODImageExtendedWrapper>;

/// The wrappers of the paths (through the default image data loader, at the metadata's
/// size), handed in the paths' order to done on the main thread once all have come.
/// stillWanted, asked from any thread, may give them up: a false answer drops the loads
/// not yet made and done is never called.
void makeImageExtendedWrappers(std::vector<std::string> paths, std::function<void(std::vector<ODWrapperPtr>)> done,
                               std::function<bool()> stillWanted = {});

}  // namespace od
