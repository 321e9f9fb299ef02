// What a picture file holds, read from its header alone: the colour model, the bits of
// a sample, the samples of a pixel, the layers and the pages. A save that writes a
// picture back over its own file compares the file it is about to replace with the
// one its writer made, so that no writer quietly drops a plate, a bit, an alpha
// channel or a layer of the user's file.
#pragma once

#include <optional>
#include <string>

namespace od {

struct FileHoldings {
  std::string kind;         // "TIFF", "PSD"
  std::string colourModel;  // "grey", "RGB", "CMYK", ...
  int bitsPerSample = 0;
  int samplesPerPixel = 0;  // with any alpha or extra channel
  int layers = 0;           // layers of a layered document, 0 for a flat one
  int pages = 1;
};

/// The holdings of a TIFF (classic or BigTIFF) or Photoshop file; none for another
/// kind, or a header that cannot be read (every offset is checked against the file's
/// length).
std::optional<FileHoldings> readFileHoldings(const std::string& path);
/// Whether the file's first bytes name a kind whose holdings are read (TIFF or PSD),
/// whether or not the rest of its header can be.
bool promisesHoldings(const std::string& path);

/// What `written` lost of `held`, in words ("its 16 bits a sample"), or empty when it
/// kept everything. A change the action asked for to the depth lets the bits and the
/// samples differ (and, to 8 bits a pixel or fewer, the colour model).
std::string holdingsLost(const FileHoldings& held, const FileHoldings& written, int askedBitsPerPixel = 0);

/// While one lives on a thread, a save on that thread over `path` is put in its place
/// only when the written file keeps what the old one held; otherwise the old file is
/// left byte for byte and `refusal` says why. A TIFF or PSD whose holdings cannot be
/// read is refused too.
class KeepWhatFileHolds {
 public:
  explicit KeepWhatFileHolds(std::string path, int askedBitsPerPixel = 0);
  ~KeepWhatFileHolds();
  KeepWhatFileHolds(const KeepWhatFileHolds&) = delete;
  KeepWhatFileHolds& operator=(const KeepWhatFileHolds&) = delete;

  /// The guard of this thread, if any.
  static KeepWhatFileHolds* current();
  /// Checks a written temporary against the file it is to replace; false (with the
  /// refusal recorded) when it would lose something.
  bool accepts(const std::string& targetPath, const std::string& writtenPath);

  const std::string& refusal() const { return refusal_; }

 private:
  std::string path_;
  int askedBitsPerPixel_;
  std::string refusal_;
  KeepWhatFileHolds* previous_;
};

}  // namespace od
