// The frame of the Palm OS databases that hold pictures: the 78-byte big-endian header
// (name, type and creator codes, record count), then a record list (8 bytes a record:
// offset, attributes and unique ID) or, in resource databases, a resource list (10 bytes:
// type, id, offset). Each record runs to the next record's offset, the last to the end of
// the file. Palm 16-bit colour is big-endian 5-6-5; our 16-bit worlds hold x-5-5-5.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct ODGWorld;

inline constexpr SInt64 kPalmHeaderBytes = 78;
/// Record databases hold 1 to this many records; other counts are not ours.
inline constexpr SInt32 kPalmMaxRecords = 1023;
/// Resource databases hold up to this many resources.
inline constexpr SInt32 kPalmMaxResources = 4096;
/// The header of every piece of an image viewer picture in pieces.
inline constexpr SInt64 kPalmPieceHeaderBytes = 70;

struct PalmRecordEntry {
  SInt64 offset = 0;  // 0 where the list in the file ends before the entry
  UInt8 attributes = 0;  // record databases: the high byte of the second word
  SInt16 id = 0;      // resource databases
  OSType type = 0;    // resource databases
};

struct PalmDatabase {
  std::string name;  // up to 32 bytes, the zero padding cut off
  OSType type = 0, creator = 0;
  SInt32 count = 0;
  bool resources = false;
  std::vector<PalmRecordEntry> entries;  // count entries
  SInt64 fileLength = 0;

  /// Whether record i's offset lies inside the file.
  bool inside(SInt32 i) const;
  /// Bytes of record i: up to the next record's offset (the end of the file for the
  /// last), never past the end of the file; 0 for a record that lies outside it or
  /// whose next record starts before it.
  SInt64 recordLength(SInt32 i) const;
};

/// Reads the header and the list of a database of 1 to maxCount records (resources with
/// resourceList). False for data shorter than the header or another count. List entries
/// beyond the data read as offset 0.
bool readPalmDatabase(const UInt8* bytes, SInt64 length, bool resourceList, SInt32 maxCount, PalmDatabase* out);

/// The picture of count that a file of several is read at: the page chooser's answer
/// (nextSubImageIndex with the alert kind and the caller's state, kept within the count),
/// with the count and the choice kept in the record's Seiten and AktSeite from two
/// pictures on (always with alwaysCount). 0 for fewer than two.
SInt32 chooseSubImage(const CodecReadArgs& args, SInt32 count, bool alwaysCount = false);

/// One big-endian pixel in place: 5-6-5 to x-5-5-5 (the lowest green bit dropped), and
/// back (the five green bits on top of the six, a 0 below).
void convertRGB565ToRGB555(UInt8* pixel);
void convertRGB555ToRGB565(UInt8* pixel);

/// The handheld's default 256-colour palette (the resource "palm", the one table the
/// paint databases' reader loads too).
void loadPalmColorTable(RGBColor* palette);
/// A bundle colour table into the first 256 entries: 130 "acorn_256.clut", 131
/// "palm.clut" (the handheld's 8-bit system palette, the table "palm"), 132
/// "acorn_16.clut", 133 "acorn_4.clut" (RISC OS's default palettes of 8, 4 and 2 bits).
/// Other codes, or a table that cannot be read, leave the palette as it was.
void loadBundleColorTable(SInt32 code, RGBColor* palette);

/// Creates *world (width × height at depth 1, 2, 4, 8, 16 or 32) and fills it from
/// packed rows whose pixels sit least significant first: each source row is the packed
/// row of the width at the depth rounded up to an even length (to a multiple of 4 for
/// 1-bit rows of a non-zero colour kind). 1 to 4-bit bytes have their pixels reversed,
/// 8-bit rows are copied, 16-bit units byte-swapped; 32-bit pixels become (0, R, G, B)
/// from the source's first three bytes (colour kinds 6 and 8) or from C, M, Y, K (kind
/// 7). Source bytes beyond rowsLength read as 0. False, with reportFileError (no file
/// name), when the world cannot be had; the caller holds the size to its budget first.
bool createODGWorldFromPackedRows(ODBContextManager* context, ODGWorld** world, SInt64 width, SInt64 height,
                                  SInt64 depth, const UInt8* rows, SInt64 rowsLength, SInt32 colourKind,
                                  int alertKind);
/// The length of one source row of createODGWorldFromPackedRows.
SInt64 packedSourceRowBytes(SInt64 width, SInt64 depth, SInt32 colourKind);

}  // namespace od
