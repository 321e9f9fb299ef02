// What a picture file holds, read from its header alone: the colour model, the bits of
// a sample, the samples of a pixel, the layers and the pages. A save that writes a
// picture back over its own file compares the file it is about to replace with the
// one its writer made, so that no writer quietly drops a plate, a bit, an alpha
// channel or a layer of the user's file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

class ODDocumentData;

struct FileHoldings {
  std::string kind;         // "TIFF", "PSD"
  std::string colourModel;  // "grey", "RGB", "CMYK", ...
  int bitsPerSample = 0;
  int samplesPerPixel = 0;  // with any alpha or extra channel
  int layers = 0;           // layers of a layered document, 0 for a flat one
  int pages = 1;
  /// The pages after the first, each as "CMYK 16x5" (colour model, bits a sample,
  /// samples a pixel): a rewrite carries them as they are.
  std::vector<std::string> laterPages;
  /// How a TIFF's samples read (its SampleFormat): 1 unsigned, 2 signed, 3 floating
  /// point; 1 for every other kind.
  int sampleFormat = 1;
  /// The frames of an animated PNG (its animation control chunk's count); 1 otherwise.
  int frames = 1;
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
/// The pages after the first are compared whatever the depth asked: the change is made
/// to the first page only.
std::string holdingsLost(const FileHoldings& held, const FileHoldings& written, int askedBitsPerPixel = 0);

/// Why a picture opened from `source` and held as `document` would not keep the file's
/// CMYK plates when written in the format `format` (a four-character code) with no
/// colour space asked: the file's plates are CMYK but its reader gave the document only
/// their RGB rendering, and the format is one whose writer would
/// make new plates from that rendering (JPEG, PSD) or write the rendering in their
/// place (TIFF). Empty when the plates are kept or the format holds no CMYK.
std::string cmykPlatesNotHeld(const std::string& source, ODDocumentData* document, std::uint32_t format);

/// While one lives on a thread, a save on that thread over `path` is put in its place
/// only when the written file keeps what the old one held; otherwise the old file is
/// left byte for byte and `refusal` says why. A TIFF or PSD whose holdings cannot be
/// read is refused too.
class KeepWhatFileHolds {
 public:
  explicit KeepWhatFileHolds(std::string path, int askedBitsPerPixel = 0);
  /// A conversion of `source` written as `destination` (new or replaced): the written
  /// file takes its place only when, being of a kind that holds CMYK (TIFF, PSD), it
  /// keeps the source's plates at their depth, and, of the source's own kind, the
  /// source's later pages as they are; with a PNG, JPEG 2000, SGI or netpbm file on
  /// either side, when it keeps the source's deeper samples. `coloursAsked` (a colour space or a depth the
  /// user named) lets the colour model and the depth differ; the pages never.
  struct Conversion {
    std::string source;
    bool coloursAsked = false;
  };
  KeepWhatFileHolds(std::string destination, Conversion conversion);
  ~KeepWhatFileHolds();
  KeepWhatFileHolds(const KeepWhatFileHolds&) = delete;
  KeepWhatFileHolds& operator=(const KeepWhatFileHolds&) = delete;

  /// The guard of this thread, if any.
  static KeepWhatFileHolds* current();
  /// Checks a written temporary against the file it is to replace; false (with the
  /// refusal recorded) when it would lose something.
  bool accepts(const std::string& targetPath, const std::string& writtenPath);

  const std::string& refusal() const { return refusal_; }
  bool converts() const { return conversion_.has_value(); }
  /// The file a conversion is made from; for a file written over itself, that file.
  const std::string& source() const { return conversion_ ? conversion_->source : path_; }
  /// The pages a conversion's source holds by its header (a TIFF's directories), 1 for
  /// one of a single page, of a kind whose pages are not read, or no conversion.
  int sourcePages() const;
  /// Whether this guard stands for a conversion written at `targetPath` in which the
  /// user named no colour space or depth.
  bool convertsUnaskedTo(const std::string& targetPath) const;
  /// Whether this guard stands for the file at `targetPath` (the same file, by any name).
  bool standsFor(const std::string& targetPath) const;
  /// The user agreed to write the picture at `bitsPerPixel` (a save's own question).
  void allowDepth(int bitsPerPixel) { askedBitsPerPixel_ = bitsPerPixel; }
  /// The user agreed to write the picture as one over the file's layers.
  void allowFlattening() { flatteningAllowed_ = true; }
  /// A conversion written one file a page: the next file written, whatever its name,
  /// holds page `page` (0 for the first) and is compared with that page of the source.
  void setPage(int page) { page_ = page; }
  /// Refuses the save before anything is written, for `reason` ("its 16 bits a sample").
  void refuse(std::string reason) { refusal_ = std::move(reason); }
  /// The files the save put in place while this guard stood, in the order written (a
  /// multi-page picture written one file a page names each page's file).
  void noteWritten(std::string path) { written_.push_back(std::move(path)); }
  const std::vector<std::string>& written() const { return written_; }

 private:
  std::string path_;
  int askedBitsPerPixel_;
  std::optional<Conversion> conversion_;
  std::string refusal_;
  std::vector<std::string> written_;
  std::optional<int> page_;
  bool flatteningAllowed_ = false;
  KeepWhatFileHolds* previous_;
};

/// While one lives on a thread, a save there that is refused because writing the picture
/// over its own file would lose what the file holds gives its reason here, and the
/// caller words its own message; without one the save reports the refusal itself, in its
/// report mode.
class HoldingsRefusalNote {
 public:
  HoldingsRefusalNote();
  ~HoldingsRefusalNote();
  HoldingsRefusalNote(const HoldingsRefusalNote&) = delete;
  HoldingsRefusalNote& operator=(const HoldingsRefusalNote&) = delete;

  /// The note of this thread, if any.
  static HoldingsRefusalNote* current();
  /// What the file would have lost ("its 16 bits a sample"), or why its picture may not
  /// be written over it at all; empty while no save was refused.
  const std::string& reason() const { return reason_; }
  void note(std::string reason) { reason_ = std::move(reason); }
  /// The user agreed that the picture is written as one over the file's layers.
  void allowFlattening() { flatteningAllowed_ = true; }
  bool flatteningAllowed() const { return flatteningAllowed_; }
  /// The document stays with the user after the save (a window's): a file it wrote
  /// itself, unchanged since, is its own to write over as the user changed the picture.
  void trustOwnWrites() { ownWritesTrusted_ = true; }
  bool ownWritesTrusted() const { return ownWritesTrusted_; }

 private:
  std::string reason_;
  bool flatteningAllowed_ = false;
  bool ownWritesTrusted_ = false;
  HoldingsRefusalNote* previous_;
};

}  // namespace od
