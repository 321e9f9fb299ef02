// What the metadata pane shows of one file: the texts of its image data, its four
// metadata dictionaries, its XMP packet and comment and its GPS position. Made off the
// main thread, read on it; never changed once made.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODImageDocumentDataBridge;

struct ODImageExtendedWrapper {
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

  /// Collects everything of a loaded image.
  static std::shared_ptr<ODImageExtendedWrapper> wrapperForData(ODImageDocumentDataBridge& data,
                                                                const std::string& path);
  /// Loads the file quietly and collects; a wrapper marked loadFailed when it cannot.
  static std::shared_ptr<ODImageExtendedWrapper> wrapperForPath(const std::string& path);
};

using ODWrapperPtr = std::shared_ptr<const ODImageExtendedWrapper>;

/// Makes the wrappers of the paths on a background thread (the files in parallel on the
/// process's pool) and hands them, in the paths' order, to done on the main thread.
void makeImageExtendedWrappers(std::vector<std::string> paths, std::function<void(std::vector<ODWrapperPtr>)> done);

}  // namespace od
