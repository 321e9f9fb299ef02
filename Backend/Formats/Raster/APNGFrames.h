// Animated PNG: the frame table the PNG reader fills from acTL, fcTL and fdAT chunks,
// the decoding of one frame and the composition of the frames into the image record's
// film (dispose and blend operations as the APNG format defines them).
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODDocumentData;

/// The most frames a film holds; fcTL chunks beyond it are ignored.
inline constexpr SInt32 kAPNGMaxFrames = 4097;

/// The most bytes the frame contexts of one film take together, whatever the file's
/// length; frames beyond it are not made (a small file can announce thousands of frames
/// on a large canvas). Below it the film is held to the reader budget of the file's
/// length; frames that change nothing cost nothing.
inline constexpr std::uint64_t kAPNGMaxFilmBytes = std::uint64_t(2) << 30;

/// APNG dispose and blend operations.
enum : UInt8 { kAPNGDisposeNone = 0, kAPNGDisposeBackground = 1, kAPNGDisposePrevious = 2 };
enum : UInt8 { kAPNGBlendSource = 0, kAPNGBlendOver = 1 };

/// One frame as its fcTL announced it, with where its compressed data lies in the file:
/// the fdAT payloads after their sequence numbers, or, for a frame whose fcTL came
/// before the image data, the IDAT data (the default image is that frame).
struct APNGFrameEntry {
  SInt64 sequence = 0;
  SInt64 width = 0;
  SInt64 height = 0;
  SInt64 x = 0;
  SInt64 y = 0;
  SInt32 delayNumerator = 0;
  SInt32 delayDenominator = 100;
  UInt8 dispose = 0;
  UInt8 blend = 0;
  bool isDefaultImage = false;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> lengths;
};

/// What the frames share: the file, the header and the transparency of the image.
struct APNGImageInfo {
  const UInt8* file = nullptr;
  SInt64 width = 0;
  SInt64 height = 0;
  int colourType = 0;
  int bitDepth = 8;
  int interlace = 0;
  const RGBColor* palette = nullptr;  // 256 entries, indexed images
  const UInt8* alphaTable = nullptr;  // 256 entries, indexed images with tRNS
  bool hasColourKey = false;          // grey or RGB tRNS
  UInt16 colourKey[3] = {0, 0, 0};    // grey in [0]; samples at the image's depth
  SInt32 plays = 0;
  std::uint64_t fileLength = 0;  // of the whole file: what the film may spend grows with it
};

/// Whether the frames carry alpha: an alpha channel or a tRNS chunk.
bool apngFramesHaveAlpha(const APNGImageInfo& image);

/// Decodes one frame into straight R, G, B, A bytes of width × height pixels (16-bit
/// samples keep their high bytes). False when the frame is larger than the canvas,
/// empty, or memory is short. zlib damage leaves the rows delivered so far; the rest
/// stays transparent; *whole (when given) says whether every row arrived, *damaged
/// whether the data does not inflate, as for a frame of the film.
bool decodeAPNGFrame(const APNGImageInfo& image, const APNGFrameEntry& frame, std::vector<UInt8>* rgba,
                     bool* whole = nullptr, bool* damaged = nullptr);

/// Builds the film of the document from the frame table, after the default image has
/// become the current image: frame records with their delays, loop settings, and a
/// context per frame holding the composed canvas. A frame that changes nothing shares
/// the context of the frame before. The film ends before the frame whose new canvas (or
/// whose clearing its data does not pay for) would take it beyond the budget of the
/// file's length. A frame drawn over the canvas with the size and data of an earlier
/// frame that proved wholly transparent is not decoded again. False when a frame's data
/// did not arrive whole (none at all, or it ended early): the film is cut; damaged when a
/// frame's data does not inflate (wrong codes, a wrong checksum, a stream that does not end
/// after its rows). The frames before stay either way.
enum class APNGFilmData { whole, cut, damaged };
APNGFilmData buildAPNGFilm(ODDocumentData* document, const APNGImageInfo& image, const std::vector<APNGFrameEntry>& frames);
/// For a job that takes only the first picture: whether the frames' data hold them, as
/// buildAPNGFilm would find, without composing a film: false when a frame has no size
/// the canvas takes, too little data to fill its rows even at deflate's greatest
/// expansion (none at all included), or data that does not inflate to its rows (damaged).
APNGFilmData apngFramesCouldBeWhole(const APNGImageInfo& image, const std::vector<APNGFrameEntry>& frames);

}  // namespace od
