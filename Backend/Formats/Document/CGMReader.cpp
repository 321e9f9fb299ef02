/*
 * Decodes a binary CGM metafile in two passes over the same bytes. readCGMImage checks the opening
 * element, scanCGMExtent walks the stream for precisions, colours and the extent of the drawing,
 * and renderCGMElements then draws into a white bitmap of the size found. Both passes share one
 * CGMDecoderState, so the scan must come first. For each element the header is read first,
 * parameters are taken through the byte reader, and skipCGMElement moves on from the element's
 * start, however much was read.
 */
#include "Backend/Formats/Document/CGMReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

/// Pixels a CGM picture may have; a larger one fails with -41 before its bitmap.
constexpr SInt64 kCGMMaxPixels = SInt64(1) << 28;

// Big-endian word, or 0 when it does not lie wholly inside the data. Callers rely on that 0
// instead of checking the end themselves.
UInt16 be16(const UInt8* b, SInt64 length, SInt64 at) {
  return at >= 0 && at + 2 <= length ? UInt16(b[at] << 8 | b[at + 1]) : 0;
}

// The readers work in whole bytes, so only these widths are accepted; anything else ends the scan
// as invalid.
bool validIntegerPrecision(UInt16 bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
// Type 0 is floating point of 32 bits (9 + 23) or 64 bits (12 + 52), type 1 fixed point of 16 + 16
// or 32 + 32 bits. readCGMReal relies on these sums to choose its format.
bool validRealPrecision(const CGMRealPrecision& p) {
  if (p.type == 0) return (p.whole == 9 && p.fraction == 23) || (p.whole == 12 && p.fraction == 52);
  if (p.type == 1) return (p.whole == 16 && p.fraction == 16) || (p.whole == 32 && p.fraction == 32);
  return false;
}

std::string cgmFileExtension(const std::string& fileName) {
  char out[8] = {};
  getUppercaseExtension(fileName.c_str(), out, sizeof out);
  return out;
}

}  // namespace

// ---- The element decoder --------------------------------------------------------------

void readCGMElementHeader(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s) {
  UInt16 word = be16(bytes, length, *position);
  *position += 2;
  if (word == 0) {  // one zero word may stand before a header
    word = be16(bytes, length, *position);
    *position += 2;
  }
  // Four bits of class, seven of id and five of length: 0x4028 is class 4, id 1 with 8 parameter
  // bytes.
  s.elementClass = UInt16(word >> 12);
  s.elementId = UInt16((word >> 5) & 0x7F);
  const UInt16 shortLength = UInt16(word & 31);
  // skipCGMElement starts from here, and the byte reader measures padding from here. In the long
  // form it points at the first partition word, not at the data.
  s.parameterStart = *position;
  if (shortLength == 31) {
    s.shortLength = 31;
    // The whole list: every partition's length rounded up to even, up to the one
    // without a continuation bit (or the end of the data).
    s.totalLength = 0;
    // Only looks ahead; the position stays put, and the first partition word is read again below
    // to open it. Partitions of 5 and 4 bytes give a total of 6 + 4 = 10, pad byte included.
    for (SInt64 at = *position; at + 2 <= length;) {
      const UInt16 p = be16(bytes, length, at);
      const SInt64 len = p & 0x7FFF;
      s.totalLength += (len + 1) / 2 * 2;
      at += 2 + (len + 1) / 2 * 2;
      if (!(p & 0x8000)) break;
    }
    const UInt16 first = be16(bytes, length, *position);
    *position += 2;
    s.partitionLeft = first & 0x7FFF;
    s.continues = (first & 0x8000) != 0;
  } else {
    // An odd length is followed by a pad byte: 3 parameter bytes occupy 4. The rounded length
    // serves skipping, while partitionLeft keeps the true 3 so that the pad is not read as data.
    s.shortLength = UInt16((shortLength + 1) / 2 * 2);
    s.totalLength = s.shortLength;
    s.partitionLeft = shortLength;
    s.continues = false;
  }
}

// Every parameter read passes through here, so values may run across partitions without their
// readers knowing. Once the element is used up it returns 0 and leaves the position alone.
UInt8 readCGMParameterByte(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s) {
  // Partition words and padded data are even in length, so an odd distance from parameterStart
  // means a pad byte is due. With the start at 100 and 5 data bytes at 102 to 106, the position
  // 107 moves to 108 before the next word is read.
  if (s.partitionLeft <= 0) {
    if (!s.continues) return 0;
    // The last partition's pad byte, then the next partition word.
    if ((*position - s.parameterStart) & 1) ++*position;
    const UInt16 word = be16(bytes, length, *position);
    *position += 2;
    s.partitionLeft = word & 0x7FFF;
    s.continues = (word & 0x8000) != 0;
    // An empty partition yields one 0 byte; if it has a continuation bit, the next call opens the
    // partition after it.
    if (s.partitionLeft <= 0) return 0;
  }
  --s.partitionLeft;
  const SInt64 at = (*position)++;
  // Beyond the end of the file the position still advances, so the partition counter and the
  // position stay in step while zeros are returned.
  return at >= 0 && at < length ? bytes[at] : 0;
}

// Big-endian, in whole bytes: 1 to 8 bits take one byte, and more than 64 bits are held to eight
// bytes.
UInt64 readCGMUnsigned(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s, int bits) {
  const int count = std::clamp((bits + 7) / 8, 0, 8);
  UInt64 v = 0;
  for (int i = 0; i < count; ++i) v = v << 8 | readCGMParameterByte(bytes, length, position, s);
  return v;
}

SInt64 readCGMSignedInteger(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s, int bits) {
  bits = std::clamp(bits, 0, 64);
  const UInt64 v = readCGMUnsigned(bytes, length, position, s, bits);
  const int width = (bits + 7) / 8 * 8;
  // Width 0 would make the shift below negative; at 64 bits the cast alone already gives the
  // signed value.
  if (width == 0 || width >= 64) return SInt64(v);
  const UInt64 sign = UInt64(1) << (width - 1);
  // Extends the sign without a branch: at 16 bits 0xFFFE ^ 0x8000 is 0x7FFE, and taking away
  // 0x8000 leaves -2.
  return SInt64((v ^ sign) - sign);
}

double readCGMReal(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s,
                   const CGMRealPrecision& p) {
  if (p.type == 1) {
    // The whole part is signed and the fraction is always added: -1.5 in 16 + 16 bits is whole -2
    // plus 0x8000 / 65536.
    const double whole = double(readCGMSignedInteger(bytes, length, position, s, p.whole));
    const double fraction = double(readCGMUnsigned(bytes, length, position, s, p.fraction));
    return whole + fraction / std::ldexp(1.0, std::clamp<int>(p.fraction, 0, 64));
  }
  if (p.whole + p.fraction == 32) {
    const float f = std::bit_cast<float>(UInt32(readCGMUnsigned(bytes, length, position, s, 32)));
    // Infinities and NaN become 0, here and for 64 bits, so that one bad coordinate cannot spoil
    // the extent's minimum and maximum.
    return std::isfinite(f) ? double(f) : 0;
  }
  const double d = std::bit_cast<double>(readCGMUnsigned(bytes, length, position, s, 64));
  return std::isfinite(d) ? d : 0;
}

// The width of one coordinate, from which both passes work out how many points an element holds.
// It is 0 for integer coordinates until a precision is known, so callers test it before dividing.
int cgmVDCBits(const CGMDecoderState& s) {
  return s.vdcType == 1 ? s.vdcRealPrecision.whole + s.vdcRealPrecision.fraction : s.vdcIntegerPrecision;
}

double readCGMVDCValue(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s) {
  if (s.vdcType == 1) return readCGMReal(bytes, length, position, s, s.vdcRealPrecision);
  return double(readCGMSignedInteger(bytes, length, position, s, s.vdcIntegerPrecision));
}

void readCGMPoint(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s, double* x, double* y) {
  *x = readCGMVDCValue(bytes, length, position, s);
  *y = readCGMVDCValue(bytes, length, position, s);
}

void readCGMDirectColour(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s, UInt8 rgb[3]) {
  const double range = s.colourMaximum - s.colourMinimum;
  // All three components are read even when the range is 0, which keeps the cursor in step. The
  // fraction is cut off: 32768 in a range of 0 to 65535 gives 127.
  for (int i = 0; i < 3; ++i) {
    const double v = double(readCGMUnsigned(bytes, length, position, s, s.colourPrecision));
    // An extent whose minimum is its maximum gives no scale: its components are 0.
    rgb[i] = range > 0 ? UInt8(std::clamp((v - s.colourMinimum) * 255.0 / range, 0.0, 255.0)) : 0;
  }
}

// Starts again from parameterStart, so it works whether the parameters were read fully, partly or
// not at all. The long form is walked from partition word to partition word.
void skipCGMElement(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& s) {
  *position = s.parameterStart;
  if (s.shortLength == 31) {
    while (*position + 2 <= length) {
      const UInt16 word = be16(bytes, length, *position);
      *position += 2 + ((word & 0x7FFF) + 1) / 2 * 2;
      if (!(word & 0x8000)) break;
    }
    // With no room left for another header the position goes to the end at least. A position
    // already beyond the end is kept, since the scan recognises a cut-off file by it.
    if (*position + 2 > length) *position = std::max(*position, length);
  } else {
    *position += s.shortLength;
  }
}

// ---- The extent pass ------------------------------------------------------------------

namespace {

// Holds a pointer to the caller's position, not a copy, so its reads and the direct calls in
// scanCGMExtent move the same cursor.
struct PassReader {
  const UInt8* b;
  SInt64 n;
  SInt64* at;
  CGMDecoderState& s;
  UInt16 u16() { return UInt16(readCGMUnsigned(b, n, at, s, 16)); }
  void point(double* x, double* y) { readCGMPoint(b, n, at, s, x, y); }
};

// A precision of 0 means none was given, and the general one takes its place. This happens at the
// first drawing element; later changes of the general precision no longer affect coordinates.
void fillVDCPrecisions(CGMDecoderState& s) {
  if (s.vdcIntegerPrecision == 0) s.vdcIntegerPrecision = s.integerPrecision;
  if (s.vdcRealPrecision.whole == 0 && s.vdcRealPrecision.fraction == 0) s.vdcRealPrecision = s.realPrecision;
}

void extendCGM(CGMDecoderState& s, double x, double y) {
  s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
  s.minY = std::min(s.minY, y), s.maxY = std::max(s.maxY, y);
}

/// Palette of the image record: white first, then the colours in order of first
/// appearance, black last; past 256 only the count grows.
void collectCGMColour(T_BildRecS* rec, SInt64* count, const UInt8 rgb[3]) {
  if (*count >= 256) {
    ++*count;
    return;
  }
  RGBColor c;
  assignRGBColor8(&c, rgb[0], rgb[1], rgb[2]);
  for (SInt64 i = 0; i < *count; ++i)
    if (rec->Palette[i].red == c.red && rec->Palette[i].green == c.green && rec->Palette[i].blue == c.blue) return;
  // Black moves up one place and the new colour takes its slot: white, black plus red becomes
  // white, red, black. This needs a count of at least 2 on entry, and below 256 the write stays
  // inside the palette.
  rec->Palette[*count] = rec->Palette[*count - 1];
  rec->Palette[*count - 1] = c;
  ++*count;
}

}  // namespace

// Finds the size of the picture without drawing. It resets the position and the decoding defaults
// itself. False means an invalid precision or type, no element with an extent, or no usable size;
// a file that merely stops early is marked truncated and still succeeds.
bool scanCGMExtent(ODBContextManager* context, const UInt8* bytes, SInt64* position, CGMDecoderState& s,
                   ODDocumentData* document, const std::string& fileName, int reportMode, SInt64 length) {
  T_BildRecS* rec = document->bildPtr();
  s.integerPrecision = 16;
  s.realPrecision = {0, 9, 23};
  s.indexPrecision = 16, s.colourPrecision = 8, s.colourIndexPrecision = 8;
  s.colourMinimum = 0, s.colourMaximum = 255;
  s.characterHeight = 12;
  // The zeros mark the coordinate precisions as not given, which fillVDCPrecisions and the extent
  // element test.
  s.vdcType = 0, s.vdcIntegerPrecision = 0, s.vdcRealPrecision = {0, 0, 0};
  // The limits start crossed over, so the first point replaces them; if all four are unchanged
  // after the loop, no element had an extent.
  s.minX = s.minY = 32000, s.maxX = s.maxY = -32000;
  *position = 0;
  std::fill(std::begin(rec->Palette), std::end(rec->Palette), RGBColor{0, 0, 0});
  assignRGBColor8(&rec->Palette[0], 255, 255, 255);
  assignRGBColor8(&rec->Palette[1], 0, 0, 0);
  SInt64 colours = 2;
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  // With this preference at 1, a real precision met before any coordinate type makes the
  // coordinates real. A type element further on still overrides it.
  const bool realsWithoutTag = bridge && bridge->integerForKey("numberFormatCGMGEM") == 1;

  PassReader r{bytes, length, position, s};
  bool sawEnd = false;
  while (*position + 2 <= length && !s.invalid) {
    readCGMElementHeader(bytes, length, position, s);
    const UInt16 c = s.elementClass, id = s.elementId;
    bool end = false;
    if (c == 0 && id == 2) {
      end = sawEnd = true;
    } else if (c == 1) {
      switch (id) {
        case 1: s.version = r.u16(); break;
        case 3:
          s.vdcType = r.u16();
          s.sawVDCType = true;
          if (s.vdcType > 1) s.invalid = true;
          break;
        case 4:
          s.integerPrecision = r.u16();
          if (!validIntegerPrecision(s.integerPrecision)) s.invalid = true;
          break;
        case 5:
          // The comma operator fixes the order of the three reads: type, whole, fraction.
          s.realPrecision.type = r.u16(), s.realPrecision.whole = r.u16(), s.realPrecision.fraction = r.u16();
          if (!validRealPrecision(s.realPrecision)) s.invalid = true;
          if (!s.sawVDCType && realsWithoutTag) s.vdcType = 1;
          break;
        case 6:
          s.indexPrecision = r.u16();
          if (!validIntegerPrecision(s.indexPrecision)) s.invalid = true;
          break;
        case 7:
          s.colourPrecision = r.u16();
          if (!validIntegerPrecision(s.colourPrecision)) s.invalid = true;
          break;
        case 8:
          s.colourIndexPrecision = r.u16();
          if (!validIntegerPrecision(s.colourIndexPrecision)) s.invalid = true;
          break;
        case 9: s.maximumColourIndex = r.u16(); break;
        case 10: {
          double v[6];
          for (double& x : v) x = double(readCGMUnsigned(bytes, length, position, s, s.colourPrecision));
          // Six values are read, three minima and then three maxima. The last of each three serves
          // as the range for all components.
          s.colourMinimum = v[2], s.colourMaximum = v[5];
          break;
        }
        default: break;
      }
    } else if (c == 2) {
      switch (id) {
        case 1: s.scalingMode = r.u16(); break;
        case 2: s.colourSelectionMode = r.u16(); break;
        case 3: s.lineWidthMode = r.u16(); break;
        case 4: s.markerSizeMode = r.u16(); break;
        case 6:
          if (s.vdcType == 0 && s.vdcIntegerPrecision == 0) {
            // Without a stated precision it is derived from this element, which holds four
            // coordinates: bytes * 8 / 4 is bytes * 2. So 8 bytes mean 16 bits and 16 bytes mean
            // 32; the result is rounded down to whole bytes.
            s.vdcIntegerPrecision = UInt16(std::min<SInt64>(s.totalLength * 2 / 8 * 8, 0xFFFF));
            if (!validIntegerPrecision(s.vdcIntegerPrecision)) s.invalid = true;
          }
          break;
        default: break;
      }
    } else if (c == 3) {
      if (id == 1) {
        s.vdcIntegerPrecision = r.u16();
        if (!validIntegerPrecision(s.vdcIntegerPrecision)) s.invalid = true;
      } else if (id == 2) {
        s.vdcRealPrecision.type = r.u16(), s.vdcRealPrecision.whole = r.u16(), s.vdcRealPrecision.fraction = r.u16();
        if (!validRealPrecision(s.vdcRealPrecision)) s.invalid = true;
      }
    } else if (c == 4) {
      fillVDCPrecisions(s);
      const int vdcBits = cgmVDCBits(s);
      // Only the kinds listed here widen the extent; text, for instance, does not.
      switch (id) {
        case 1:
        case 7: {
          // Avoids a division by 0 below. The scan stops without having seen the end element, so
          // the file counts as truncated.
          if (vdcBits < 8) {
            end = true;
            break;
          }
          const SInt64 points = s.totalLength / (vdcBits / 8) / 2;
          for (SInt64 i = 0; i < points && *position < length; ++i) {
            double x, y;
            r.point(&x, &y);
            extendCGM(s, x, y);
          }
          break;
        }
        case 9:
          for (int i = 0; i < 3; ++i) {
            double x, y;
            r.point(&x, &y);
            extendCGM(s, x, y);
          }
          break;
        case 11:
          for (int i = 0; i < 2; ++i) {
            double x, y;
            r.point(&x, &y);
            extendCGM(s, x, y);
          }
          break;
        case 12: {
          double x, y;
          r.point(&x, &y);
          const double radius = std::abs(readCGMVDCValue(bytes, length, position, s));
          // Two opposite corners of the surrounding square are enough: centre (50, 40) with radius
          // 10 extends the limits to (40, 30) and (60, 50).
          extendCGM(s, x - radius, y - radius);
          extendCGM(s, x + radius, y + radius);
          break;
        }
        default: break;
      }
    } else if (c == 5) {
      // Only direct colours reach the palette here. With fewer bytes left the element holds an
      // index, which adds no new colour.
      if ((id == 4 || id == 8 || id == 14 || id == 23 || id == 29) && s.colourPrecision != 0 &&
          s.partitionLeft >= 3 * (s.colourPrecision / 8)) {
        UInt8 rgb[3];
        readCGMDirectColour(bytes, length, position, s, rgb);
        collectCGMColour(rec, &colours, rgb);
      } else if (id == 18) {
        s.textAlignment[0] = r.u16(), s.textAlignment[1] = r.u16();
      } else if (id == 34 && s.colourPrecision >= 8) {
        // The start index is of no use to the palette, but must be read to reach the first colour.
        readCGMUnsigned(bytes, length, position, s, s.colourIndexPrecision);
        const SInt64 each = 3 * (s.colourPrecision / 8);
        // The count the element's length gives, held to the bytes the file still has.
        SInt64 count = (s.totalLength - s.colourIndexPrecision / 8) / each;
        count = std::clamp<SInt64>(count, 0, std::max<SInt64>(length - *position, 0) / each);
        for (SInt64 i = 0; i < count; ++i) {
          UInt8 rgb[3];
          readCGMDirectColour(bytes, length, position, s, rgb);
          collectCGMColour(rec, &colours, rgb);
        }
      }
    }
    skipCGMElement(bytes, length, position, s);
    if (end) break;
    // The element claimed more bytes than the file has.
    if (*position > length) s.truncated = true;
  }
  if (s.invalid) return false;
  if (!sawEnd) s.truncated = true;
  (void)colours;

  if (s.minX == 32000 && s.minY == 32000 && s.maxX == -32000 && s.maxY == -32000) {
    if (context) reportNumberedMessage(*context, kCGMNoElementsMessage, fileName, "", SInt16(reportMode));
    return false;
  }
  // Normally the origin belongs to the picture: with a smallest x of 50 the left 50 units stay
  // blank. A preference other than 0 crops to the drawing instead.
  if (!bridge || bridge->integerForKey("minSizeMetaFileGEM") == 0) {
    if (s.minX > 0) s.minX = 0;
    if (s.minY > 0) s.minY = 0;
  }
  s.offsetX = -s.minX, s.offsetY = -s.minY;
  double w = s.maxX - s.minX, h = s.maxY - s.minY;
  s.scale = 1;
  const double mx = bridge ? double(std::max<std::int64_t>(bridge->integerForKey("maxXMetafileGEM"), 1)) : 2048;
  const double my = bridge ? double(std::max<std::int64_t>(bridge->integerForKey("maxYMetafileGEM"), 1)) : 2048;
  // Only real coordinates are enlarged. A drawing of 10 x 5 with limits of 2048 first becomes 2048
  // x 1024, then 4096 x 2048 to fill the height, and the reduction below brings it back to 2048 x
  // 1024 at scale 204.8.
  if (s.vdcType == 1) {
    if (w > 0 && mx > w) {
      s.scale = mx / w;
      w *= s.scale, h *= s.scale;
    }
    if (h > 0 && my > h) {
      const double f = my / h;
      w *= f, h *= f, s.scale *= f;
    }
  }
  // Both reductions apply one factor to width, height and scale, which keeps the proportions.
  // Neither can undo the other, since both only shrink.
  if (w > mx) {
    const double f = mx / w;
    w = mx, h *= f, s.scale *= f;
  }
  if (h > my) {
    const double f = my / h;
    h = my, w *= f, s.scale *= f;
  }
  // Two pixels are added each way, so a drawing 100 wide gives 102, and one without any width
  // still gives 2.
  s.imageWidth = SInt64(std::llround(w + 2));
  s.imageHeight = SInt64(std::llround(h + 2));
  if (s.imageWidth < 1 || s.imageHeight < 1) return false;
  setImageDimensions(document, s.imageWidth, s.imageHeight);
  if (!s.sawVDCType && context) showNumberedNote(*context, kCGMNoVDCTypeNote, fileName, SInt16(reportMode));
  return true;
}

// ---- The reader -----------------------------------------------------------------------

bool readCGMImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, bool probeOnly, int reportMode, ProgressReporter* progress) {
  if (!document || !bytes || length < 2) return false;
  // When probing, the name must end in CGM before the data is looked at. Past this check a probe
  // runs the whole reader, so a successful one has also loaded the picture.
  if (probeOnly && cgmFileExtension(fileName) != "CGM") return false;
  CGMDecoderState s;
  SInt64 position = 0;
  readCGMElementHeader(bytes, length, &position, s);
  if (s.elementClass != 0 || s.elementId != 1) return false;
  if (!scanCGMExtent(context, bytes, &position, s, document, fileName, reportMode, length)) return false;
  T_BildRecS* rec = document->bildPtr();
  // Multiplied as doubles, so the product cannot overflow, and tested before the bitmap is
  // allocated.
  if (double(s.imageWidth) * double(s.imageHeight) > double(kCGMMaxPixels)) {
    reportFileError(context, -41, fileName, reportMode);
    return false;
  }
  // From here on every way out must stop the timing, the failed allocation included.
  startLoadTiming(document);
  rec->BitsProPixel = 32;
  CGContextRef bitmap = ODQCreateXRGBBitmapContext(std::size_t(s.imageWidth), std::size_t(s.imageHeight));
  if (!bitmap) {
    stopLoadTiming(document);
    reportFileError(context, -41, fileName, reportMode);
    return false;
  }
  clearContextToWhite(bitmap);
  renderCGMElements(bytes, length, s, progress, bitmap, document);
  // An incomplete file is reported but still loads with what could be drawn.
  if (s.truncated) reportIncompleteImageData(fileName);
  setCurrentImageContext(document, bitmap);
  if (!s.comment.empty()) appendStringToComment(s.comment, true, &rec->KommentarPtr, false);
  getStr255("CGM", rec->Verfahren);
  rec->Format = FOUR_CHAR_CODE("CGMm");
  // Gives up the reference from the create call, after the bitmap has been set as the document's
  // image.
  CGContextRelease(bitmap);
  stopLoadTiming(document);
  return true;
}

namespace {

// Data and length arrive as pointers, and any of them missing counts as not recognised. An empty
// name is replaced by the file's own, because probing depends on the extension.
bool readCGMRequest(DetectionRequest& r, bool probing) {
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  return readCGMImage(r.context, r.document, *r.data, *r.length, name, probing, r.reportMode, r.progress);
}

}  // namespace

bool probeCGMImageRequest(DetectionRequest& r) { return readCGMRequest(r, true); }
bool readCGMImageRequest(DetectionRequest& r) { return readCGMRequest(r, false); }

}  // namespace od
