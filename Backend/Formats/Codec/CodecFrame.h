// The frame every minor format reader and writer is written to: one argument record
// for readers and one for writers, the acceptance rule (nothing in the record changes
// before the data is known to be the reader's), world allocation bounded by the data
// that arrived, row progress with cancel, and the writer's file through the replacing
// save file.
#pragma once

#include <string>
#include <string_view>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct DetectionRequest;
struct ODGWorld;
struct ProgressReporter;
struct SubImageState;

/// What a reader is handed. The bytes are the whole data fork, read only; a reader
/// reads them through a bounded cursor and never past length.
struct CodecReadArgs {
  ODBContextManager* context = nullptr;
  ODDocumentData* document = nullptr;
  const UInt8* bytes = nullptr;
  SInt64 length = 0;
  /// The file's catalog name (extension tests, messages); empty without a file.
  std::string fileName;
  int alertKind = 0;
  ProgressReporter* progress = nullptr;
  /// Set to 1 by a reader whose progress callback asked to stop; may be null.
  UInt8* cancelOut = nullptr;
  // Further inputs of single readers.
  const FSRef* file = nullptr;
  OSType fileType = 0;
  SubImageState* subImageState = nullptr;
  /// The open pipeline asks for the first sub-image only.
  bool firstOnly = false;
};

/// The record of a detection or dispatch request (empty bytes when it holds none).
CodecReadArgs codecReadArgsFrom(const DetectionRequest& request);

/// What a writer is handed: the flattened image and where the new file goes.
struct CodecWriteArgs {
  ODBContextManager* context = nullptr;
  ODDocumentData* document = nullptr;
  CGContextRef image = nullptr;
  /// The document's alpha as the save road hands it over (8 or 16 bits, inverted:
  /// 255 transparent); null without one. Writers of alpha read it, never the image's
  /// first byte.
  CGContextRef alpha = nullptr;
  SInt64 width = 0;
  SInt64 height = 0;
  std::string fileName;
  /// The name the file takes once written, where fileName is the temporary the save
  /// fills beside it; empty when the file is written under its own name.
  std::string targetName;
  FSRef folder{};
  const ODUserDefaultsStore* options = nullptr;
  int alertKind = 0;
  ProgressReporter* progress = nullptr;
  /// Receives the new file; may be null.
  FSRef* written = nullptr;
};

/// A save option's integer, or fallback when the options do not hold the key.
SInt64 codecOptionInteger(const CodecWriteArgs& args, const std::string& key, SInt64 fallback);
std::string codecOptionString(const CodecWriteArgs& args, const std::string& key, const std::string& fallback);

/// Creates the record's world (any old one is freed first). A size the data cannot
/// fill is reported once with the picture-size message, an allocation failure with
/// reportFileError (the file's name, the alert kind); then false and no world.
bool codecCreateWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bitsPerPixel);

/// For a reader whose data decides how many of its height rows arrive (run-length and
/// other coded rows): creates the record's world with the first rows only, as
/// codecCreateWorld refuses a row the data cannot buy. The reader makes room with
/// codecWorldHoldRow before it writes a row, and ends with codecEndWorldAtRow, so that
/// a picture whose data ends early is made only as large as the rows that arrived.
bool codecCreateWorldForArrivingRows(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bitsPerPixel);
/// Makes room for row (counted from 0) of height: false, with the size message (height
/// rows) and the world freed, when the data's budget or the memory cannot hold it.
bool codecWorldHoldRow(const CodecReadArgs& args, SInt64 row, SInt64 height);
/// Cuts the world to rows (at least one) and sets the document's size to its width and
/// those rows.
void codecEndWorldAtRow(const CodecReadArgs& args, SInt64 rows);

/// Reports row × 100 / height and answers whether the caller asked to stop; then the
/// record's world is freed and the cancel byte set, so the reader only returns false.
bool codecRowCancelled(const CodecReadArgs& args, SInt64 row, SInt64 height);

/// Writes the format name (Verfahren) and the four-character type (Format).
void codecSetFormat(ODDocumentData* document, std::string_view name, OSType type);

/// Creates the writer's file (creator 'ODLT' or the user's choice, the given type),
/// writes the bytes and closes it. The old file of that name is replaced only when
/// everything was written. Errors are reported; false then.
bool codecWriteFile(const CodecWriteArgs& args, OSType type, const void* bytes, SInt64 count);

/// Ends a file a writer streamed into the fork of createAndOpenSaveFile: with written
/// false (a failed write, a cancel) the new bytes are dropped and the old file of the
/// name stays; else the fork is closed (an error reported). True when the file stands.
bool codecFinishFile(const CodecWriteArgs& args, FSIORefNum fork, bool written);

}  // namespace od
