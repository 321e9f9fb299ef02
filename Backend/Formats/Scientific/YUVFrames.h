// Frames of uncompressed digital video: SWS files (a 512-byte header, then 10-bit
// 4:2:2 samples three to a 32-bit word), and headerless frames (extensions YUV, YUVS, 2VUY, NV12,
// YUV10): 4:2:2 pixel pairs in one of three byte orders, or NV12's luminance plane
// followed by interleaved 4:2:0 chroma. A handful of file lengths name their frame size
// (some with 10-bit samples); otherwise the user is asked for the width and the height
// follows from the data's length. The writer stores a standard-definition frame of
// 4:2:2 pairs in two fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The byte layouts: 0 Cb Y0 Cr Y1 in two fields (even rows first) below 720 rows,
/// 1 Y0 Cb Y1 Cr, 2 Cb Y0 Cr Y1, 3 NV12.
enum YUVKind : int { kYUVFields = 0, kYUVYUYV = 1, kYUVUYVY = 2, kYUVNV12 = 3 };

/// The kind an extension (any case) names; nullopt for other extensions.
std::optional<int> yuvKindForExtension(const std::string& fileName);

struct YUVFrameSize {
  SInt64 width = 0, height = 0;
  bool tenBit = false;
  /// Bytes before the first sample.
  SInt64 offset = 0;
};
/// The frame size a file length names; nullopt for lengths outside the table.
std::optional<YUVFrameSize> yuvFrameSizeForLength(SInt64 length);

/// The bytes a frame of the size and kind reads (from its offset on, through the last
/// sample it touches); 0 when the size is empty or overflows.
SInt64 yuvFrameBytes(const YUVFrameSize& size, int kind);

/// One pixel's red, green and blue from studio-range Y, Cb, Cr (BT.601, or BT.709 when
/// bt709), rounded and clamped.
void yuvPixelToRGB(int y, int cb, int cr, bool bt709, UInt8* rgb);

/// The size the frame reads with when neither the table nor the user gives one for a
/// later file of the same run: {set, width, height}.
struct YUVRememberedSize {
  SInt32* set = nullptr;
  SInt32* width = nullptr;
  SInt32* height = nullptr;
};

/// Reads a frame into the document (32-bit colour). The size comes from the length
/// table unless the "always ask" preference is on or the length is unknown; then, in
/// the interactive modes 0 and 5, the remembered size of the run or the user's answer
/// (the question proposes the width of "ODAskYUVWidth", with the kind and the length). A cancelled
/// question sets args.cancelOut. A frame the data does not hold is refused with a
/// message (packed rows: the rows present are read, with a message).
bool readYUVImage(const CodecReadArgs& args, YUVRememberedSize remembered = {});

/// An SWS file (extension SWS, at least 1,024 bytes, byte 439 = 16, width and height at
/// 400 and 404): its header texts go to the comment; rows of groups of six pixels.
bool readSWSImage(const CodecReadArgs& args);

/// The Cb, Y0, Cr, Y1 bytes of one row of 32-bit (X, R, G, B) pixels (BT.601 studio
/// range, 16.16 fixed point with each sum's fraction carried along the row and the
/// colour differences filtered over three pixels); width even, out 2 × width bytes.
void packYUVRow(const UInt8* xrgb, SInt64 width, UInt8* out);

/// Writes the image as a 720 × 576 frame (720 × 486 when "ODSaveOptionYUVFormat" is 1),
/// fitted without enlarging and centred on white, even rows first, then odd rows.
bool writeYUVImage(const CodecWriteArgs& args);

}  // namespace od
