// GEM metafiles: the little-endian record stream of GEM VDI calls. A first pass builds
// the colour table from the colour records, a second draws every record into a white
// 32-bit bitmap of the header's extent (scaled to the metafile size limits, with a margin
// of 2 pixels). The three built-in pattern lists (GEM fill patterns, hatches and the
// Calamus patterns) live here too: the Calamus reader fills from them.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// Pixels a rendered metafile drawing (GEM or Calamus) may have; a larger one fails with
/// -41 before its bitmap is made.
inline constexpr SInt64 kGEMMaxPixels = SInt64(1) << 28;
/// Points and integer parameters of one record that are kept; the rest is read and dropped.
inline constexpr int kGEMMaxRecordValues = 256;

/// Reads the metafile into the document; only files named .GEM whose first word is -1.
bool readGEMMetafile(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const std::string& fileName, int reportMode, ProgressReporter* progress);

/// The pattern's 8 x 8 one-bit image (index 1 the foreground, 0 the background) of the
/// built-in list 129 (fill patterns), 130 (hatches) or 131; null for another list or a
/// pattern number outside 1 to the list's count. The caller releases the image.
CGImageRef ODQCreateImageFromPatternList(int listNumber, int patternNumber, CGColorSpaceRef baseColorSpace,
                                         RGBColor foreColor, RGBColor backColor);
/// The eight rows of the pattern (most significant bit leftmost); false as above.
bool getGEMPatternBits(int listNumber, int patternNumber, UInt8 rows[8]);

/// The text of a text record's character codes (each taken modulo 256) as UTF-8: the
/// Atari ST letters 129, 132, 142, 148, 153, 154 and 158 become ü, ä, Ä, ö, Ö, Ü and ß,
/// other codes above 127 are read as Latin-1.
std::string convertGEMUmlauts(const SInt16* codes, std::size_t count);

bool readGEMMetafileRequest(DetectionRequest& request);

}  // namespace od
