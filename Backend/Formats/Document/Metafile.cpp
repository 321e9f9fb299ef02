/*
 * Reads Windows metafiles, both WMF and EMF, into a 32-bit bitmap in two passes over the records.
 * The headers give the framing and the start of the records; scanMetafileBounds then walks them
 * without drawing to find the extent, the colours and the mapping. From these readWMFImage settles
 * scale, resolution and page size, and has renderMetafileRecords draw. One MetafileState carries
 * everything between the steps, so headers, scan and drawing must run in that order. Object
 * handles are rebuilt for the second pass, since their meaning depends on the records before them.
 */
#include "Backend/Formats/Document/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Document/MetafileRecords.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/LittleEndianFields.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace metafile {

// Steps through the records and tells why it stopped. EMF framing is a 32-bit type and a size in
// bytes; WMF framing is a 32-bit size in 16-bit words and a 16-bit number. A WMF record at 100
// with size 5 has its parameters at 106 and ends at 110. A visitor that returns false ends the
// walk as if an end record had been met.
WalkEnd walkMetafileRecords(const MetafileState& state, const UInt8* bytes, SInt64 length,
                            const std::function<bool(const Record&)>& visit) {
  const LittleEndianFields b{bytes, length};
  SInt64 at = state.recordsStart;
  // The whole framing must fit, 8 bytes for EMF and 6 for WMF. Running out here without an end
  // record gives fileEnd.
  while (at >= 0 && at + (state.emf ? 8 : 6) <= length) {
    Record r;
    r.start = at;
    if (state.emf) {
      // Types past 16 bits are none this reader knows: they read as 0xFFFF (skipped).
      r.number = UInt16(std::min<UInt32>(b.u32(at), 0xFFFF));
      r.size = SInt32(b.u32(at + 4));
      r.params = at + 8;
      // An end record the data cuts short ends a file that was cut.
      if (r.number == 14) return SInt64(r.size) > length - at ? WalkEnd::pastFile : WalkEnd::endRecord;
      // A record shorter than its own framing would never move the walk on.
      if (r.size < 8) return WalkEnd::badSize;
    } else {
      // Held in 64 bits so that doubling the count cannot overflow.
      const SInt64 words = SInt32(b.u32(at));
      r.number = UInt16(b.u16(at + 4));
      r.params = at + 6;
      if (r.number == 0) return WalkEnd::endRecord;
      if (words <= 0) return WalkEnd::badSize;
      r.size = words * 2;
      // One or two words are positive sizes but still less than the record's own 6 bytes of
      // framing.
      if (r.size < 6) return WalkEnd::badSize;
    }
    // A size larger than the entire file is taken as nonsense and the record is not visited,
    // unlike one that merely runs over the end.
    if (r.size > length) return WalkEnd::pastFile;
    r.end = at + r.size;
    // A record cut by the end of the file is still visited, with its end pulled back to the data,
    // so that the part present can be drawn. The walk stops after it.
    if (r.end > length) {
      r.pastFile = true;
      r.end = length;
    }
    if (!visit(r)) return WalkEnd::endRecord;
    if (r.pastFile) return WalkEnd::pastFile;
    at = r.start + r.size;
  }
  return WalkEnd::fileEnd;
}

// The low byte is red: 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF. A top byte of 0 or 2
// marks real colour values; with any other the colour stays as the caller set it, so it must hold
// a sensible value beforehand.
void readMetafileColour(UInt32 value, RGBColor* colour) {
  const UInt32 top = value >> 24;
  if (top != 0 && top != 2) return;
  assignRGBColor8(colour, UInt8(value), UInt8(value >> 8), UInt8(value >> 16));
}

bool metafileFontInstalled(MetafileState& s, const std::string& face) {
  // Asked once a face: a file of many texts does not list the system's fonts each time.
  const auto known = s.installedFonts.find(face);
  if (known != s.installedFonts.end()) return known->second;
  const bool installed = isFontFamilyInstalled(face);
  // The cap keeps a file with endless face names from growing the table. Faces past the 256th are
  // still answered, only by asking the system again.
  if (s.installedFonts.size() < 256) s.installedFonts.emplace(face, installed);
  return installed;
}

// Picks the family to draw with: the named face if installed, else the family of the font number,
// else Geneva.
std::string metafileFontFamily(MetafileState& s) {
  if (!s.fontName.empty() && metafileFontInstalled(s, s.fontName)) return s.fontName;
  // The looked-up name is kept with the number it belongs to and fetched again only when the
  // number changes.
  if (s.numberedFamilyOf != s.fontFamily) {
    s.numberedFamily = fontFamilyNameForNumber(std::uint32_t(std::max<SInt32>(s.fontFamily, 0)));
    s.numberedFamilyOf = s.fontFamily;
  }
  return s.numberedFamily.empty() ? "Geneva" : s.numberedFamily;
}

// Handles the records that create, select or delete objects and answers true for them, so a caller
// can try this first and interpret only what is left. EMF records name their handle; WMF creation
// passes -1, which means the first free slot.
bool handleMetafileObjectRecord(MetafileState& s, const Record& r, const UInt8* bytes) {
  Params p{bytes, r.params, r.end};
  const UInt16 n = r.number;
  if (s.emf) {
    switch (n) {
      case 38:
      case 39: {
        const SInt32 index = SInt32(p.u32());
        createMetafileObject(s, n, bytes, p.at, r.end, index);
        return true;
      }
      case 37: selectMetafileObject(s, p.u32()); return true;
      case 40: deleteMetafileObject(s, p.u32()); return true;
      default: return false;
    }
  }
  switch (n) {
    case 762:
    case 763:
    case 764:
    case 247:
    case 322:
    case 505:
    case 1791:
      createMetafileObject(s, n, bytes, p.at, r.end, -1);
      return true;
    case 300:
    case 301:
    case 564:
      selectMetafileObject(s, p.u16());
      return true;
    case 496:
      deleteMetafileObject(s, p.u16());
      return true;
    default:
      return false;
  }
}

// Brings three text records with different field orders to one form. Counts are bounded by the
// bytes left in the record, so a false count yields shorter text and no read past the end. For any
// other record number the output is untouched and the answer is false.
bool readMetafileTextRecord(const Record& r, const UInt8* bytes, MetafileTextRecord* out) {
  Params p{bytes, r.params, r.end};
  switch (r.number) {
    case 1313: {  // TEXTOUT: count, text, y, x
      const SInt64 count = p.bounded(p.u16(), 1);
      out->text = readMetafileText(bytes, p.at, count, p.end);
      // Text is padded to a whole word: 5 characters occupy 6 bytes, and the position follows
      // after them.
      p.skip(count + (count & 1));
      out->y = p.s16(), out->x = p.s16();
      return true;
    }
    case 2610: {  // EXTTEXTOUT: y, x, count, options (a rectangle follows some), text
      out->y = p.s16(), out->x = p.s16();
      const SInt64 count = p.u16();
      const UInt32 options = p.u16();
      // Either option bit, opaque or clipped, puts a rectangle of four 16-bit values ahead of the
      // text.
      if (options & 6) p.skip(8);
      out->text = readMetafileText(bytes, p.at, p.bounded(count, 1), p.end);
      return true;
    }
    case 1583: {  // skipped, count, x, y, x, y, text
      p.skip(2);
      const SInt64 count = p.u16();
      out->x = p.s16(), out->y = p.s16();
      p.skip(4);
      out->text = readMetafileText(bytes, p.at, p.bounded(count, 1), p.end);
      return true;
    }
    default:
      return false;
  }
}

// Leaves the cursor at the bitmap header that follows the fields, which boundsOfBitmapRecord
// relies on when it collects colours. Heights come before widths and y before x, so the order of
// these reads matters.
BitmapRecordFields readBitmapRecordFields(Params& p, UInt16 number) {
  BitmapRecordFields f;
  if (number == 3907) {
    p.skip(4);
    f.colourUsage = int(p.u16());
  }
  if (number == 2368) {
    p.skip(6);
  } else if (number == 3379) {
    f.colourUsage = int(p.u16());
    p.skip(8);
  } else {
    if (number != 3907) p.skip(4);  // the raster operation (3907 read it before its colour usage)
    f.sourceHeight = p.s16(), f.sourceWidth = p.s16();
    p.skip(4);
  }
  f.height = p.s16(), f.width = p.s16(), f.y = p.s16(), f.x = p.s16();
  return f;
}

// Builds the conversion from file units to pixels out of the scan's results. A placeable box whose
// right is less than its left mirrors x, and the origin is then the larger bound instead of the
// smaller: with bounds 0 to 500 it is 500. The same holds for y. Bounds are compared by value
// since their order may be swapped.
Mapping metafileMapping(const MetafileState& s) {
  Mapping m;
  m.scale = s.scale;
  m.mirrorX = s.placeable && s.boxRight < s.boxLeft;
  m.mirrorY = s.placeable && s.boxBottom < s.boxTop;
  m.originX = m.mirrorX ? std::max(s.boundsLeft, s.boundsRight) : std::min(s.boundsLeft, s.boundsRight);
  m.originY = m.mirrorY ? std::max(s.boundsTop, s.boundsBottom) : std::min(s.boundsTop, s.boundsBottom);
  m.flip = s.flipY;
  m.imageHeight = double(s.imageHeight);
  return m;
}

void metafileExtent(const MetafileState& s, double* width, double* height) {
  // Bounds still at the start values of scanMetafileBounds were widened by nothing and count as 0
  // by 0. Otherwise the difference is taken in doubles, where two extreme 32-bit bounds cannot
  // overflow, and its sign is dropped.
  const bool untouched = s.boundsLeft == 32000 && s.boundsTop == 32000 && s.boundsRight == -32000 &&
                         s.boundsBottom == -32000;
  *width = untouched ? 0 : std::abs(double(s.boundsRight) - s.boundsLeft);
  *height = untouched ? 0 : std::abs(double(s.boundsBottom) - s.boundsTop);
}

}  // namespace metafile

using namespace metafile;

namespace {

std::string upperExtension(const std::string& fileName) {
  char out[8] = {};
  getUppercaseExtension(fileName.c_str(), out, sizeof out);
  return out;
}

// Widens the bounds to take in a point. Arguments are 64-bit so callers can add a width to a
// position without overflow; the clamp brings the result back to 32 bits.
void extend(MetafileState& s, SInt64 x, SInt64 y) {
  const auto clamp32 = [](SInt64 v) { return SInt32(std::clamp<SInt64>(v, -0x7FFFFFFF, 0x7FFFFFFF)); };
  s.boundsLeft = std::min(s.boundsLeft, clamp32(x));
  s.boundsRight = std::max(s.boundsRight, clamp32(x));
  s.boundsTop = std::min(s.boundsTop, clamp32(y));
  s.boundsBottom = std::max(s.boundsBottom, clamp32(y));
}

void appendComment(MetafileState& s, const std::string& line) {
  // Lines are parted by a carriage return, with none before the first.
  if (!s.comment.empty()) s.comment += '\r';
  s.comment += line;
}

/// The destination and source fields of the stretched-bitmap records.
void boundsOfBitmapRecord(MetafileState& s, Params& p, UInt16 number, SInt64 length, const UInt8* bytes) {
  const BitmapRecordFields f = readBitmapRecordFields(p, number);
  extend(s, f.x, f.y);
  // The opposite corner may lie left of or above the first when a size is negative; taking minimum
  // and maximum for both corners covers that.
  extend(s, SInt64(f.x) + f.width, SInt64(f.y) + f.height);
  collectMetafileBitmapColours(s, bytes, p.at, std::min(p.end, length), f.colourUsage);
  if (number == 2851 || number == 2881 || number == 3907) {
    // Position and source size of the first stretched bitmap are kept because a file holding just
    // one, and no text, is shown at the bitmap's own size.
    if (s.bitmapRecords == 0) {
      s.firstBitmapX = f.x, s.firstBitmapY = f.y;
      s.firstBitmapWidth = std::abs(f.sourceWidth), s.firstBitmapHeight = std::abs(f.sourceHeight);
    }
    ++s.bitmapRecords;
  }
}

}  // namespace

// ---- Headers --------------------------------------------------------------------------

bool readMetafileHeaders(MetafileState& s, const UInt8* bytes, SInt64 length, const std::string& fileName) {
  const LittleEndianFields b{bytes, length};
  // A plain WMF header has 9 words, 18 bytes.
  if (length < 18) return false;
  s.firstWord = b.u32(0);
  SInt64 at = 0;
  if (s.firstWord == kPlaceableMetafileKey) {
    s.placeable = true;
    s.boxLeft = SInt16(b.u16(6)), s.boxTop = SInt16(b.u16(8));
    s.boxRight = SInt16(b.u16(10)), s.boxBottom = SInt16(b.u16(12));
    s.unitsPerInch = UInt16(b.u16(14));
    // The placeable header takes 22 bytes, and the ordinary WMF header starts behind it.
    at = 22;
  }
  // Read as words, the EMF type 1 is 1 then 0. A WMF header also begins with 1, but its second
  // word is the header size and so not 0.
  if (!s.placeable && b.u16(0) == 1 && b.u16(2) == 0) {
    // The first record of an enhanced metafile (type 1) where a WMF header would start.
    s.emf = true;
    s.type = 1;
    const SInt64 headerSize = b.u32(4);
    for (int i = 0; i < 4; ++i) s.emfBounds[i] = SInt32(b.u32(8 + 4 * i));
    for (int i = 0; i < 4; ++i) s.emfFrame[i] = SInt32(b.u32(24 + 4 * i));
    s.emfSignature = b.u32(40);
    s.version = UInt16(b.u32(44));
    s.emfFileSize = b.u32(48);
    s.emfRecordCount = b.u32(52);
    s.emfHandleCount = UInt16(b.u16(56));
    for (int i = 0; i < 7; ++i) s.emfFurther[i] = b.u32(60 + 4 * i);
    s.headerSize = UInt16(std::min<SInt64>(headerSize, 0xFFFF));
    s.recordsStart = headerSize;
    // At least 100 slots are provided, even where the header states fewer handles.
    s.objectCount = std::max<SInt32>(s.emfHandleCount, 100);
  } else {
    s.type = UInt16(b.u16(at));
    s.headerSize = UInt16(b.u16(at + 2));
    s.version = UInt16(b.u16(at + 4));
    s.fileSize = b.u32(at + 6);
    s.objectCount = SInt16(b.u16(at + 10));
    s.largestRecord = b.u32(at + 12);
    // The header size is in words and at least 9 are assumed. A placeable file with size 9 has its
    // first record at 22 + 18 = 40.
    s.recordsStart = at + 2 * std::max<SInt64>(s.headerSize, 9);
  }
  // Without the placeable key the first bytes are weak evidence, so the file name's extension must
  // confirm the format.
  if (!s.placeable) {
    const std::string extension = upperExtension(fileName);
    if (extension != "WMF" && extension != "EMF") return false;
  }
  // Later code walks from this position and must find it inside the data.
  if (s.recordsStart < 0 || s.recordsStart >= length) return false;
  if (s.objectCount < 0) return false;
  return true;
}

// ---- Objects --------------------------------------------------------------------------

void resetMetafilePalette(MetafileState& s) {
  // White and black are there from the start, so a file that names no other colour counts two.
  s.palette = {};
  assignRGBColor8(&s.palette[0], 255, 255, 255);
  assignRGBColor8(&s.palette[1], 0, 0, 0);
  s.paletteCount = 2;
}

void addMetafilePaletteColour(MetafileState& s, RGBColor c) {
  // The count doubles as a flag: 257 means too many colours for a palette, and from then on
  // nothing is searched or added.
  if (s.paletteCount > 256) return;
  for (SInt32 i = 0; i < s.paletteCount; ++i)
    if (s.palette[std::size_t(i)].red == c.red && s.palette[std::size_t(i)].green == c.green &&
        s.palette[std::size_t(i)].blue == c.blue)
      return;
  // A 257th distinct colour is not stored. Duplicates have already returned, so exactly 256
  // different colours still fit.
  if (s.paletteCount == 256) {
    s.paletteCount = 257;  // full: more than an 8-bit image holds
    return;
  }
  s.palette[std::size_t(s.paletteCount++)] = c;
}

// Decodes a creation record into a slot. In the scan pen and brush colours also go to the palette;
// while drawing, sizes are scaled to pixels instead.
void createMetafileObject(MetafileState& s, UInt16 record, const UInt8* bytes, SInt64 at, SInt64 end,
                          SInt32 emfIndex) {
  if (s.objects.empty()) return;
  std::size_t slot = s.objects.size();
  if (emfIndex >= 0) {
    // EMF names the handle it fills.
    if (SInt64(emfIndex) < SInt64(s.objects.size())) slot = std::size_t(emfIndex);
  } else {
    // WMF records do not name a handle: an object gets the lowest free slot, and later records
    // refer to it by that number. With slots 0 and 2 taken, the next object is number 1.
    for (std::size_t i = 0; i < s.objects.size(); ++i)
      if (!s.objects[i]) {
        slot = i;
        break;
      }
  }
  if (slot >= s.objects.size()) return;
  MetafileObject o;
  o.recordNumber = record;
  Params p{bytes, at, end};
  const auto penWidth = [&](SInt64 width) {
    // Rounded and held to at least 1, so a pen of width 0 or one scaled down to nothing still
    // draws a line.
    const double scaled = s.drawing ? double(width) * s.scale : double(width);
    return UInt16(std::clamp<double>(std::round(scaled), 1, 0xFFFF));
  };
  switch (record) {
    case 38: {  // EMF pen: style, width (x, y), colour
      o.style = UInt16(p.u32());
      const SInt32 width = p.s32();
      p.skip(4);
      o.penWidth = penWidth(width);
      readMetafileColour(p.u32(), &o.colour);
      if (!s.drawing) addMetafilePaletteColour(s, o.colour);
      break;
    }
    case 39: {  // EMF brush: style, colour, hatch
      o.style = UInt16(p.u32());
      readMetafileColour(p.u32(), &o.colour);
      o.hatch = UInt16(p.u32());
      if (!s.drawing) addMetafilePaletteColour(s, o.colour);
      break;
    }
    case 762: {
      o.style = UInt16(p.u16());
      const SInt32 width = p.s16();
      p.skip(2);
      o.penWidth = penWidth(width);
      readMetafileColour(p.u32(), &o.colour);
      if (!s.drawing) addMetafilePaletteColour(s, o.colour);
      break;
    }
    case 764:
      o.style = UInt16(p.u16());
      readMetafileColour(p.u32(), &o.colour);
      o.hatch = UInt16(p.u16());
      if (!s.drawing) addMetafilePaletteColour(s, o.colour);
      break;
    case 763: {
      const SInt32 height = p.s16();
      double size = std::abs(double(height));
      if (s.drawing) {
        size *= s.scale;
        // A height of -16 at scale 1 becomes 16 / 0.8 = 20, while +16 stays 16.
        if (height < 0) size /= 0.8;  // a character height: the cell is a fifth larger
      }
      o.fontHeight = SInt32(std::clamp<double>(std::round(size), 0, 0x7FFFFFFF));
      o.width = p.s16(), o.escapement = p.s16(), o.orientation = p.s16(), o.weight = p.s16();
      const UInt32 italic = p.u8(), underline = p.u8();
      p.u8();  // strike-out
      // Bit 1 is bold, from weight 700 on, 2 is italic and 4 is underline. measureMetafileText
      // reads the same bits.
      o.styleBits = UInt8((italic ? 2 : 0) | (underline ? 4 : 0) | (o.weight >= 700 ? 1 : 0));
      o.charSet = SInt32(p.u8()), o.outputPrecision = SInt32(p.u8());
      o.clipPrecision = SInt32(p.u8()), o.quality = SInt32(p.u8());
      const UInt32 pitchAndFamily = p.u8();
      o.pitch = UInt8(pitchAndFamily & 3), o.family = UInt8(pitchAndFamily >> 4);
      // The face name ends at a zero byte, after 32 bytes or with the record, whichever comes
      // first.
      for (int i = 0; i < 32 && p.remaining() > 0; ++i) {
        const char c = char(p.u8());
        if (c == 0) break;
        o.faceName += c;
      }
      // Each absent face is noted once, up to a fixed number, however many font records name it.
      if (!o.faceName.empty() && !metafileFontInstalled(s, o.faceName) &&
          std::find(s.missingFonts.begin(), s.missingFonts.end(), o.faceName) == s.missingFonts.end() &&
          int(s.missingFonts.size()) < kMetafileMaxMissingFonts)
        s.missingFonts.push_back(o.faceName);
      break;
    }
    case 322:
      if (s.drawing) p.skip(4);
      break;
    default:
      break;
  }
  // The slot is filled even for kinds whose contents are not decoded. Leaving it free would shift
  // the numbers of later WMF objects and make selections pick the wrong one.
  s.objects[slot] = std::move(o);
}

// Copies the object's values into the current state, so deleting the object afterwards does not
// change what is in use. Kinds without a case here leave the state alone.
void applyMetafileObject(MetafileState& s, const MetafileObject& o) {
  switch (o.recordNumber) {
    case 762:
    case 38:
      s.penColour = o.colour;
      s.penWidth = o.penWidth;
      s.nullPen = (o.style & 15) == 5;  // the null pen draws no outline
      break;
    case 763:
      s.fontSize = double(o.fontHeight) * s.fontScale;
      s.fontStyle = o.styleBits;
      s.textAngle = o.orientation;
      s.fontFamily = o.fontFamilyNumber;
      s.fontName = o.faceName;
      break;
    case 764:
    case 39:
      s.brushColour = o.colour;
      s.brushStyle = o.style;
      s.brushHatch = o.hatch;
      break;
    default:
      break;
  }
}

void selectMetafileObject(MetafileState& s, SInt64 index) {
  // Stock objects of EMF have the top bit set, which puts their index beyond any slot; they are
  // ignored like other unknown handles.
  if (index < 0 || index >= SInt64(s.objects.size())) return;
  if (const auto& o = s.objects[std::size_t(index)]) applyMetafileObject(s, *o);
}

void deleteMetafileObject(MetafileState& s, SInt64 index) {
  if (index < 0 || (index & 0x80000000) || index >= SInt64(s.objects.size())) return;
  // The emptied slot becomes available to the next WMF object.
  s.objects[std::size_t(index)].reset();
}

// ---- Text -----------------------------------------------------------------------------

std::string readMetafileText(const UInt8* bytes, SInt64 at, SInt64 count, SInt64 end) {
  // The count is held to the bytes that are really there; a negative one becomes 0.
  count = std::clamp<SInt64>(count, 0, std::max<SInt64>(end - at, 0));
  std::string kept;
  for (SInt64 i = 0; i < count && kept.size() < 255; ++i)
    if (bytes[at + i] >= 32) kept += char(bytes[at + i]);
  // A text such as "%%u12" loses its two percent signs and becomes "u12".
  if (kept.rfind("%%u", 0) == 0) kept.erase(0, 2);
  // Two steps: Windows Latin to Mac Roman in place, one byte for one, and from there to UTF-8.
  mapWindowsLatinToMacRoman(reinterpret_cast<unsigned char*>(kept.data()), long(kept.size()));
  return macRomanToUTF8(kept);
}

namespace {

}  // namespace

// Widens the bounds by the text's box. The reference point is turned into a left and top edge by
// the alignment bits, then the four corners are rotated about that point.
void measureMetafileText(MetafileState& s, const std::string& text, SInt32 x, SInt32 y) {
  if (text.empty()) return;
  CTFontSymbolicTraits traits = 0;
  if (s.fontStyle & 2) traits |= kCTFontItalicTrait;
  if (s.fontStyle & 1) traits |= kCTFontBoldTrait;
  if (s.fontStyle & 32) traits |= kCTFontCondensedTrait;
  const double size = std::clamp(s.fontSize, 1.0, 32767.0);
  CGPtr<CTFont> font(CTFontCreateWithFamily(metafileFontFamily(s), size, traits));
  CGPtr<CTLine> line(CTLineCreateWithText(text, font.get(), {}));
  CGFloat ascent = 0, descent = 0;
  const double width = CTLineGetTypographicBounds(line.get(), &ascent, &descent, nullptr);
  double left = 0;
  // Bits 2 and 4 set the horizontal sense: 0 starts at x, 2 ends there, 6 is centred on it.
  switch (s.textAlignment & 6) {
    case 0: left = x; break;
    case 2: left = x - width; break;
    case 6: left = x - width / 2; break;
    default: left = 0; break;
  }
  double top = y;
  // The vertical sense: 0 puts the top at y, 8 the bottom, 24 the baseline.
  switch (s.textAlignment & 24) {
    case 0: top = y; break;
    case 8: top = y - ascent - descent; break;
    case 24: top = y - ascent; break;
    default: top = 0; break;
  }
  // The angle is in tenths of a degree, counterclockwise, while y grows downwards, hence the
  // minus. At 900 a corner 10 units right of the point moves to 10 units above it.
  const double angle = -double(s.textAngle) / 10.0 * M_PI / 180.0;
  const double corners[4][2] = {{left, top}, {left + width, top}, {left, top + ascent + descent},
                                {left + width, top + ascent + descent}};
  for (const auto& c : corners) {
    const double dx = c[0] - x, dy = c[1] - y;
    const double rx = x + dx * std::cos(angle) - dy * std::sin(angle);
    const double ry = y + dx * std::sin(angle) + dy * std::cos(angle);
    // Rounding outwards both ways keeps the bounds from cutting off a fraction of the text.
    extend(s, SInt64(std::floor(rx)), SInt64(std::floor(ry)));
    extend(s, SInt64(std::ceil(rx)), SInt64(std::ceil(ry)));
  }
}

// Adds the colour table of an embedded bitmap to the palette. Depths above 8 bits, and a header
// stating 0 colours used, mark the palette as overflowing, which leads to a full-colour depth.
void collectMetafileBitmapColours(MetafileState& s, const UInt8* bytes, SInt64 at, SInt64 end, int colourUsage) {
  Params p{bytes, at, end};
  const SInt64 headerSize = p.u32();
  p.skip(10);
  const UInt32 bitCount = p.u16();
  p.skip(16);
  const UInt32 coloursUsed = p.u32();
  if (bitCount > 8 || coloursUsed == 0) {
    s.paletteCount = 257;
    return;
  }
  // More colours than the depth can index, such as 20 at 4 bits, means a false header. With usage
  // 1 the table holds palette indices, which are no colours to collect.
  if ((SInt64(1) << bitCount) < SInt64(coloursUsed) || colourUsage == 1) return;
  // The table starts after the header by the header's own size, clamped to the record. Its entries
  // are blue, green, red and a spare byte.
  Params table{bytes, at + std::clamp<SInt64>(headerSize, 0, end - at), end};
  for (UInt32 i = 0; i < coloursUsed && table.remaining() >= 4; ++i) {
    const UInt8 blue = UInt8(table.u8()), green = UInt8(table.u8()), red = UInt8(table.u8());
    table.u8();
    RGBColor c;
    assignRGBColor8(&c, red, green, blue);
    addMetafilePaletteColour(s, c);
  }
}

// Dividing by width and height first makes the angle independent of the box's shape: in a box of
// 100 by 50 the top right corner is at 45 degrees. The tiny minimum keeps a flat box from dividing
// by zero.
double PtToAngle(double left, double top, double right, double bottom, double x, double y) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double w = std::max(std::abs(right - left), 1e-9), h = std::max(std::abs(bottom - top), 1e-9);
  // The ellipse as a circle: degrees clockwise from 12 o'clock (y grows downwards).
  double angle = std::atan2((x - cx) / w, -(y - cy) / h) * 180.0 / M_PI;
  if (angle < 0) angle += 360;
  return angle;
}

// ---- Bounds pass ----------------------------------------------------------------------

namespace {

}  // namespace

// The first pass: gathers bounds, colours, missing fonts and mapping without drawing, then adjusts
// the bounds to what the mapping asks for. Alignment and selected fonts are followed on the way,
// since they decide the size and place of text.
bool scanMetafileBounds(ODBContextManager*, MetafileState& s, ODDocumentData*, const UInt8* bytes,
                        SInt64 position, SInt64 length) {
  // Inverted start values: the first point inside this range sets both sides. metafileExtent tests
  // for the same numbers, so change them together.
  s.boundsLeft = 32000, s.boundsTop = 32000, s.boundsRight = -32000, s.boundsBottom = -32000;
  s.textAlignment = 0;
  s.missingFonts.clear();
  s.viewportOriginSet = false;
  s.flipY = false;
  s.drawing = false;
  s.recordsStart = position;
  if (s.emf) s.objectCount = std::max<SInt32>(s.emfHandleCount, 100);
  // The slot count comes from the file and is limited before memory is taken for it.
  if (s.objectCount > kMetafileMaxObjects) return false;
  s.objects.assign(std::size_t(std::max<SInt32>(s.objectCount, 0)), std::nullopt);
  resetMetafilePalette(s);

  bool drew = false, setUp = false;
  const WalkEnd ended = walkMetafileRecords(s, bytes, length, [&](const Record& r) {
    if (handleMetafileObjectRecord(s, r, bytes)) return true;
    Params p{bytes, r.params, r.end};
    const UInt16 n = r.number;
    if (s.emf) {
      switch (n) {
        case 2:
        case 27: {
          const SInt32 a = p.s32(), b = p.s32();
          if (n == 2) extend(s, b, a);
          else extend(s, a, b);
          drew = true;
          break;
        }
        case 3:
        case 4:
        case 86:
        case 87: {
          // That rectangle is passed over because the points are measured themselves.
          p.skip(16);  // the bounds rectangle in front of the count
          const bool wide = n == 3 || n == 4;
          // Points are two 32-bit values in records 3 and 4 and two 16-bit values in 86 and 87, so
          // the count is limited by 8 or 4 bytes a point.
          const SInt64 count = p.bounded(p.u32(), wide ? 8 : 4);
          for (SInt64 i = 0; i < count; ++i) {
            const SInt32 x = wide ? p.s32() : p.s16();
            const SInt32 y = wide ? p.s32() : p.s16();
            extend(s, x, y);
          }
          drew = drew || count > 0;
          break;
        }
        case 54: {
          const SInt32 x = p.s32(), y = p.s32();
          extend(s, x, y);
          drew = true;
          break;
        }
        case 42:
        case 43: {
          const SInt32 left = p.s32(), top = p.s32(), right = p.s32(), bottom = p.s32();
          extend(s, left, top);
          extend(s, right, bottom);
          drew = true;
          break;
        }
        default:
          break;
      }
      return true;
    }
    switch (n) {
      case 804:
      case 805: {
        const SInt64 count = p.bounded(p.s16(), 4);
        for (SInt64 i = 0; i < count; ++i) {
          const SInt32 x = p.s16(), y = p.s16();
          extend(s, x, y);
        }
        drew = drew || count > 0;
        break;
      }
      case 531:
      case 532: {
        const SInt32 y = p.s16(), x = p.s16();
        extend(s, x, y);
        drew = true;
        break;
      }
      case 2071:
        p.skip(8);
        [[fallthrough]];
      case 1048:
      case 1051:
      case 2074:
      case 1564: {
        // Record 1564 has two words for the size of its rounded corners ahead of the rectangle.
        if (n == 1564) p.skip(4);
        const SInt32 bottom = p.s16(), right = p.s16(), top = p.s16(), left = p.s16();
        extend(s, right, bottom);
        extend(s, left, top);
        drew = true;
        break;
      }
      case 1313:
      case 2610:
      case 1583: {
        MetafileTextRecord t;
        readMetafileTextRecord(r, bytes, &t);
        if (n == 1583) extend(s, t.x, t.y);
        measureMetafileText(s, t.text, t.x, t.y);
        s.sawText = true;
        drew = true;
        break;
      }
      case 1336: {
        const SInt64 polygons = p.u16();
        if (polygons > 32766) break;
        std::vector<SInt64> counts;
        // The counts of all polygons stand before the first point, so every one must be read to
        // reach the points. Only the first 100 are kept and measured; their points come first, so
        // they still line up.
        for (SInt64 i = 0; i < polygons && p.remaining() >= 2; ++i) {
          const SInt64 c = p.u16();
          if (i < 100) counts.push_back(c);
        }
        for (SInt64 c : counts) {
          const SInt64 points = p.bounded(c, 4);
          for (SInt64 i = 0; i < points; ++i) {
            const SInt32 x = p.s16(), y = p.s16();
            extend(s, x, y);
          }
        }
        drew = true;
        break;
      }
      case 3379:
      case 2368:
      case 3907:
      case 2851:
      case 2881:
        boundsOfBitmapRecord(s, p, n, length, bytes);
        drew = true;
        break;
      case 302:
        s.textAlignment = SInt32(p.u16());
        break;
      case 513:
      case 521: {
        // Background and text colours are palette candidates too; a value that is no plain colour
        // counts as black.
        RGBColor c{};
        readMetafileColour(p.u32(), &c);
        addMetafilePaletteColour(s, c);
        break;
      }
      case 259:
        s.mapMode = p.s16();
        appendComment(s, "MapMode: " + std::to_string(s.mapMode));
        // Mapping records alone make the scan succeed, even if nothing was drawn or the walk ended
        // badly.
        setUp = true;
        break;
      case 523:
        s.windowOriginY = p.s16(), s.windowOriginX = p.s16();
        s.sawWindowOrigin = true;
        appendComment(s, "WindowOrg: " + std::to_string(s.windowOriginX) + " + " + std::to_string(s.windowOriginY));
        setUp = true;
        break;
      case 524:
        s.windowExtentY = p.s16(), s.windowExtentX = p.s16();
        s.sawWindowExtent = true;
        appendComment(s, "WindowExt: " + std::to_string(s.windowExtentX) + " + " + std::to_string(s.windowExtentY));
        setUp = true;
        break;
      case 525:
        s.viewportOriginY = p.s16(), s.viewportOriginX = p.s16();
        s.viewportOriginSet = true;
        break;
      default:
        break;
    }
    return true;
  });
  // Written before the adjustments below, so the comment shows the bounds as measured.
  appendComment(s, "Content: " + std::to_string(s.boundsLeft) + " + " + std::to_string(s.boundsTop) + " + " +
                       std::to_string(s.boundsRight) + " + " + std::to_string(s.boundsBottom));

  if (s.mapMode == 0 || s.mapMode > 6) {
    if (s.sawWindowOrigin && s.sawWindowExtent && s.useWindowOrigin) {
      s.boundsLeft = s.windowOriginX, s.boundsTop = s.windowOriginY;
      s.boundsRight = s.windowOriginX + s.windowExtentX, s.boundsBottom = s.windowOriginY + s.windowExtentY;
    } else if (s.sawWindowOrigin) {
      // A window origin nearer the bottom than the top means y grows upwards. With origin 1000 and
      // bounds from 0 to 990 the distances are 10 and 1000, so the picture is flipped.
      s.flipY = std::abs(double(s.windowOriginY) - s.boundsBottom) < std::abs(double(s.windowOriginY) - s.boundsTop);
    }
  } else if (s.mapMode == 1) {
    std::swap(s.boundsTop, s.boundsBottom);
  }
  // A lone bitmap without text is shown pixel for pixel: 64 by 48 source pixels placed at 10, 20
  // give bounds of 10 to 74 and 20 to 68, whatever size it was stretched to.
  if (!s.sawText && s.bitmapRecords == 1) {
    s.scale = 1;
    s.boundsLeft = s.firstBitmapX, s.boundsTop = s.firstBitmapY;
    s.boundsRight = s.firstBitmapX + s.firstBitmapWidth, s.boundsBottom = s.firstBitmapY + s.firstBitmapHeight;
  }
  // For EMF the header's bounds replace those measured.
  if (s.emf) {
    s.boundsLeft = s.emfBounds[0], s.boundsTop = s.emfBounds[1];
    s.boundsRight = s.emfBounds[2], s.boundsBottom = s.emfBounds[3];
  }
  s.objects.clear();
  s.dataEndedEarly = ended == WalkEnd::pastFile || ended == WalkEnd::fileEnd;
  // A drawing counts if it ended with an end record or was cut within a record. A bad size, or
  // data that stops between records, fails unless mapping records were seen.
  return (drew && (ended == WalkEnd::endRecord || ended == WalkEnd::pastFile)) || setUp;
}

// ---- The reader -----------------------------------------------------------------------

namespace {

// Accepts the preference as a real or an integer number. A missing, zero or negative value gives
// 0.8.
double fontScaleOption(ODBContextManager* context) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge) return 0.8;
  const PropertyValue v = bridge->valueForKey("fontScaleMetafileGEM");
  if (const double* d = v.asReal()) return *d > 0 ? *d : 0.8;
  if (const std::int64_t* i = v.asInteger()) return *i > 0 ? double(*i) : 0.8;
  return 0.8;
}

void readMetafileOptions(ODBContextManager* context, MetafileState& s) {
  ODUserDefaultsStore* store = context ? context->stdUserDefaults() : nullptr;
  s.useWindowOrigin = store && store->boolForKey("ODWMFUseWindowOrg");
  s.ignoreBlackWhite = !store || store->boolForKey("ODWMFIgnoreBlackWhite");
  s.resolution = store ? store->doubleForKey("ODWMFResolution") : 150;
  // Written as a negated comparison so that a value that is not a number also falls back to 150.
  if (!(s.resolution > 0) || s.resolution > 10000) s.resolution = 150;
  s.fontScale = fontScaleOption(context);
}

}  // namespace

void readMetafileSettings(ODBContextManager* context, MetafileState& s) { readMetafileOptions(context, s); }

// Reads a whole metafile into the document. The order is fixed: options, headers, scan, page size,
// bitmap, drawing. False means that no picture was set; for an empty extent emptyImage is raised
// as well, so the caller can tell that case apart.
bool readWMFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, bool fit,
                  SInt32 maxWidth, SInt32 maxHeight, UInt8* emptyImage) {
  if (!document || !bytes || length <= 0) return false;
  T_BildRecS* rec = document->bildPtr();
  MetafileState s;
  readMetafileOptions(context, s);
  rec->Xdpi = rec->Ydpi = 72;
  if (!readMetafileHeaders(s, bytes, length, fileName)) return false;
  // A placeable file states its units per inch, believed only from 11 to 1999; otherwise one unit
  // is 1/72 inch.
  if (s.placeable && s.unitsPerInch >= 11 && s.unitsPerInch <= 1999) rec->Xdpi = rec->Ydpi = s.unitsPerInch;
  if (!scanMetafileBounds(context, s, document, bytes, s.recordsStart, length)) return false;

  // Bounds no record widened are an empty extent, not the span of their start values.
  double width = 0, height = 0;
  metafileExtent(s, &width, &height);
  setImageDimensions(document, SInt64(width), SInt64(height));
  if (width < 1 || height < 1) {
    if (context)
      reportNumberedMessage(*context, kMetafileEmptyImageMessage, fileName, "", SInt16(reportMode));
    if (emptyImage) *emptyImage = 1;
    return false;
  }
  const bool singleBitmap = !s.sawText && s.bitmapRecords == 1;
  double pixelsWide = width, pixelsHigh = height;
  if (fit && maxWidth > 0 && maxHeight > 0) {
    // Fitting only shrinks. For 4000 by 1000 into 1000 by 200 the width gives 0.25 and 1000 by
    // 250, then the height a further 0.8: scale 0.2 and 800 by 200.
    s.scale = 1;
    if (pixelsWide > maxWidth) {
      s.scale = double(maxWidth) / pixelsWide;
      pixelsWide = maxWidth;
      pixelsHigh = std::round(height * s.scale);
    }
    if (pixelsHigh > maxHeight) {
      const double f = double(maxHeight) / pixelsHigh;
      s.scale *= f;
      pixelsHigh = maxHeight;
      pixelsWide = std::round(pixelsWide * f);
    }
  } else if (!singleBitmap) {
    // At 1440 units an inch and 150 pixels an inch, 2880 units become 300 pixels. A lone bitmap
    // skips this and keeps the scale of 1 from the scan.
    s.scale = s.resolution / rec->Xdpi;
    pixelsWide = std::round(width * s.scale);
    pixelsHigh = std::round(height * s.scale);
    rec->Xdpi = rec->Ydpi = s.resolution;
  }
  pixelsWide = std::max(pixelsWide, 1.0), pixelsHigh = std::max(pixelsHigh, 1.0);
  // The page is held to what a picture of the file's data may take, like any picture: a
  // metafile of a few records whose extent claims the largest page (32,767 units at one
  // unit an inch) is drawn smaller, at a resolution lowered to match, not at 300 MB.
  const double pageBytes = 4.0 * pixelsWide * pixelsHigh, budget = double(decodeBudgetForData(length));
  if (pageBytes > budget) {
    // Both sides shrink by the factor, so the area shrinks by its square: four times the budget
    // halves each side.
    double k = std::sqrt(budget / pageBytes);
    // A side that would shrink below one pixel stays at one, and the other side takes the
    // whole reduction: a 2-unit-high strip claiming 350 million units kept 55 million
    // pixels (222 MB for 63 bytes).
    if (pixelsHigh * k < 1)
      k = budget / (4.0 * pixelsWide);
    else if (pixelsWide * k < 1)
      k = budget / (4.0 * pixelsHigh);
    // Scale and resolution are lowered with the page, so the drawing still fills it and its
    // printed size stays the same.
    s.scale *= k;
    pixelsWide = std::max(1.0, std::floor(pixelsWide * k)), pixelsHigh = std::max(1.0, std::floor(pixelsHigh * k));
    rec->Xdpi *= k, rec->Ydpi *= k;
  }
  if (pixelsWide * pixelsHigh > double(kMetafileMaxPixels)) {
    reportFileError(context, -41, fileName, reportMode);
    return false;
  }
  // Replaces the size in file units set earlier with the final one in pixels. The flip in
  // metafileMapping needs the same height.
  setImageDimensions(document, SInt64(pixelsWide), SInt64(pixelsHigh));
  s.imageHeight = SInt64(pixelsHigh);
  // The scan cleared the slots. The drawing pass starts again with the same number of empty ones,
  // so handles fall as they did in the scan.
  s.objects.assign(std::size_t(s.objectCount), std::nullopt);

  const SInt32 depth = depthForColorCount(s.paletteCount);
  rec->BitsProPixel = SInt16(depth);
  // The palette is copied for the depth the counted colours need, for instance 16 entries at 4
  // bits. The bitmap itself is 32-bit in any case, as set on the next line.
  if (depth <= 8) std::copy(s.palette.begin(), s.palette.begin() + (std::size_t(1) << depth), rec->Palette);
  rec->BitsProPixel = 32;
  startLoadTiming(document);
  CGContextRef bitmap = createContextLikeDocument(document, std::size_t(pixelsWide), std::size_t(pixelsHigh), false);
  if (!bitmap) {
    stopLoadTiming(document);
    reportFileError(context, -41, fileName, reportMode);
    return false;
  }
  getStr255("WMF", rec->Verfahren);
  // Records need not paint the whole page, so it must be white before they run.
  clearContextToWhite(bitmap);
  renderMetafileRecords(context, s, document, bytes, s.recordsStart, length, reportMode, progress, bitmap);
  // A file cut short shows what its records drew, and says it is damaged.
  if (s.dataEndedEarly) reportIncompleteImageData(fileName);
  if (!s.comment.empty()) appendStringToComment(s.comment, true, &rec->KommentarPtr, false);
  setCurrentContextsFromBitmap(document, bitmap, true, true);
  CGContextRelease(bitmap);
  rec->Format = FOUR_CHAR_CODE("WMF ");
  stopLoadTiming(document);
  return true;
}

// Unpacks a detection request for readWMFImage. The name falls back to that of the file, because a
// file without the placeable key is accepted only by its extension. A preview request turns on
// fitting to the preview's size.
bool readWMFImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  std::string name = r.name;
  if (name.empty() && r.file) name = getNameStringOfFSRef(r.file);
  UInt8 empty = 0;
  const bool read = readWMFImage(r.context, r.document, *r.data, *r.length, name, r.reportMode, r.progress,
                                 r.preview, r.previewWidth, r.previewHeight, &empty);
  // An empty metafile raises the request's stop flag, which sets it apart from data that is simply
  // no metafile.
  if (empty && r.stopFlag) *r.stopFlag = 1;
  return read;
}

}  // namespace od
