// The record walk both metafile passes share: record framing, parameters read from a
// cursor that never leaves its record, colours and the coordinate mapping.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "Backend/Formats/Document/Metafile.h"

namespace od::metafile {

/// Parameters of one record, read in order; every read past the record's end gives 0
/// and marks the cursor short.
struct Params {
  const UInt8* b = nullptr;
  SInt64 at = 0, end = 0;
  bool shortRead = false;

  SInt64 remaining() const { return end > at ? end - at : 0; }
  UInt32 u8() {
    if (at + 1 > end) return shortRead = true, at = end, 0;
    return b[at++];
  }
  UInt32 u16() {
    if (at + 2 > end) return shortRead = true, at = end, 0;
    const UInt32 v = UInt32(b[at] | b[at + 1] << 8);
    at += 2;
    return v;
  }
  SInt32 s16() { return SInt16(UInt16(u16())); }
  UInt32 u32() {
    if (at + 4 > end) return shortRead = true, at = end, 0;
    const UInt32 v = UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24;
    at += 4;
    return v;
  }
  SInt32 s32() { return SInt32(u32()); }
  void skip(SInt64 n) { at = n > remaining() ? (shortRead = true, end) : at + n; }
  /// A count from the file, held to what the rest of the record can carry at
  /// itemBytes each.
  SInt64 bounded(SInt64 count, SInt64 itemBytes) const {
    return std::clamp<SInt64>(count, 0, remaining() / std::max<SInt64>(itemBytes, 1));
  }
};

/// One record as the walk finds it.
struct Record {
  SInt64 start = 0;
  SInt64 size = 0;  // bytes
  UInt16 number = 0;  // WMF function, or EMF type (EMF types are below 65536)
  SInt64 params = 0;
  SInt64 end = 0;     // start + size, limited to the file
  bool pastFile = false;
};

enum class WalkEnd { endRecord, pastFile, fileEnd, badSize };

/// Walks the records from the state's records start; visit answers false to stop.
WalkEnd walkMetafileRecords(const MetafileState& state, const UInt8* bytes, SInt64 length,
                            const std::function<bool(const Record&)>& visit);

/// Whether the system has the face (asked once a face and file).
bool metafileFontInstalled(MetafileState& state, const std::string& face);
/// The family texts are drawn and measured in: the font's face when installed, else the
/// family of the font's family number, else Geneva.
std::string metafileFontFamily(MetafileState& state);

/// The object records (create, select, delete) both passes handle alike; false for
/// any other record.
bool handleMetafileObjectRecord(MetafileState& state, const Record& record, const UInt8* bytes);

/// The text records (1313, 2610, 1583): the text and its reference point.
struct MetafileTextRecord {
  std::string text;
  SInt32 x = 0, y = 0;
};
bool readMetafileTextRecord(const Record& record, const UInt8* bytes, MetafileTextRecord* out);

/// The fields of the bitmap records (2368, 3379, 2851, 2881, 3907) up to the bitmap,
/// which the cursor is left at.
struct BitmapRecordFields {
  int colourUsage = 0;
  SInt32 sourceWidth = 0, sourceHeight = 0;
  SInt32 width = 0, height = 0, x = 0, y = 0;
};
BitmapRecordFields readBitmapRecordFields(Params& p, UInt16 number);

/// A 32-bit COLORREF; a value whose top byte is neither 0 nor 2 leaves the colour.
void readMetafileColour(UInt32 value, RGBColor* colour);

/// The coordinate mapping of the drawing pass: metafile units to top-down pixels.
struct Mapping {
  double originX = 0, originY = 0, scale = 1;
  bool mirrorX = false, mirrorY = false, flip = false;
  double imageHeight = 0;
  double x(double v) const { return std::round((mirrorX ? originX - v : v - originX) * scale); }
  double y(double v) const {
    const double t = std::round((mirrorY ? originY - v : v - originY) * scale);
    return flip ? imageHeight - t : t;
  }
};
Mapping metafileMapping(const MetafileState& state);
/// The drawing's width and height after the bounds pass in metafile units; 0 by 0 when no
/// record widened the bounds (their start values span no drawing).
void metafileExtent(const MetafileState& state, double* width, double* height);

}  // namespace od::metafile
