// What the TIFF directory parser and the Photoshop resource parser hand to the metadata
// engine (EXIF, IPTC). The engine sits beside the format codecs and installs its
// operations here at start; until it does, every member is empty and the metadata met in
// a file is passed over: nothing is stored, nothing fails.
#pragma once

#include <functional>
#include <string>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"

namespace od {

class ODBContextManager;

struct TIFFMetadataHooks {
  /// Reads TIFF-structured EXIF data into *record (created when null). With a directory
  /// offset of 0 the block starts with its own TIFF header (byte order and first
  /// directory from there); otherwise the directory at that offset is walked as the
  /// given section (34665 Exif, 34853 GPS) in the given byte order.
  std::function<void(const UInt8* block, SInt64 length, SInt32 section, bool isIntel, SInt64 directoryOffset,
                     EXIFStructRec** record)>
      parseEXIFBlock;
  /// Creates a zeroed record when *record is null.
  std::function<void(EXIFStructRec** record)> createEXIFStructIfNeeded;
  /// Sets (or inserts in section and tag order) an entry's type, inline value and count.
  std::function<void(EXIFStructRec* record, SInt32 section, UInt16 tag, SInt16 type, UInt32 inlineValue,
                     SInt32 count)>
      setEXIFEntry;
  /// Stores count bytes as the entry's value (inline up to 4 bytes, else in a block).
  std::function<void(EXIFStructRec* record, SInt32 section, UInt16 tag, SInt16 type, const UInt8* bytes,
                     SInt32 count)>
      setEXIFEntryBytes;
  /// Builds the record's formatted text lines.
  std::function<void(EXIFStructRec* record)> formatEXIFTextRecords;

  /// Parses IPTC-IIM datasets into *record (created when null).
  std::function<void(ODBContextManager* context, const UInt8* bytes, SInt64 length, T_IPTCRecS** record,
                     SInt16 reportMode, const std::string& fileName, SInt32 overwrite, SInt32 flag,
                     SInt32 overwriteKind)>
      parseIPTCDatasetsIntoRecord;
  /// The reduced form: report mode 0, no file name, flags 0.
  std::function<void(ODBContextManager* context, const UInt8* bytes, SInt64 length, T_IPTCRecS** record)>
      parseIPTCData;
  /// An image description offered as caption: creates the record when missing; the text
  /// becomes the caption when that is empty, else only when the caption is all blanks
  /// and the text is not.
  std::function<void(ODBContextManager* context, T_IPTCRecS** record, const UInt8* bytes, SInt64 length)>
      offerIPTCCaption;
  /// Creates the record when missing and stores the bytes as its URL text.
  std::function<void(ODBContextManager* context, T_IPTCRecS** record, const UInt8* bytes, SInt64 length)>
      setIPTCURL;
  /// Creates the record when missing and keeps one image resource in it for a rewrite
  /// to carry back (name a Pascal string).
  std::function<void(ODBContextManager* context, SInt16 id, const unsigned char* name, const void* data,
                     SInt64 length, T_IPTCRecS** record)>
      addCarriedImageResource;
};

/// Installs the operations (once at start, before other threads run).
void installTIFFMetadataHooks(TIFFMetadataHooks hooks);
const TIFFMetadataHooks& tiffMetadataHooks();

}  // namespace od
