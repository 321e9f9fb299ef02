/*
 * Fills a reader's argument record from a detection request, gives the reader its pixel world and
 * ends a writer's file. The reader functions share one piece of state, the record's
 * BildODGWorldPtr: creating, growing, cutting and cancelling all act on it. A reader of coded rows
 * calls codecCreateWorldForArrivingRows, then codecWorldHoldRow before each row, then
 * codecEndWorldAtRow. A writer with its bytes in memory goes through codecWriteFile, which ends in
 * codecFinishFile; one that streams calls codecFinishFile itself.
 */
#include "Backend/Formats/Codec/CodecFrame.h"

#include <algorithm>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

CodecReadArgs codecReadArgsFrom(const DetectionRequest& r) {
  CodecReadArgs a;
  a.context = r.context;
  a.document = r.document;
  // Pointer and length are taken together or not at all, so a reader sees either bytes with a
  // positive length or null with 0. The bytes are borrowed and must outlive the record.
  if (r.data && *r.data && r.length && *r.length > 0) {
    a.bytes = *r.data;
    a.length = *r.length;
  }
  a.fileName = r.name;
  a.alertKind = r.reportMode;
  a.progress = r.progress;
  a.cancelOut = r.stopFlag;
  a.file = r.file;
  a.fileType = r.fileType;
  a.subImageState = static_cast<SubImageState*>(r.subImageState);
  a.firstOnly = r.preview;
  return a;
}

SInt64 codecOptionInteger(const CodecWriteArgs& args, const std::string& key, SInt64 fallback) {
  if (!args.options || args.options->objectForKey(key).isNull()) return fallback;
  return args.options->integerForKey(key);
}

std::string codecOptionString(const CodecWriteArgs& args, const std::string& key, const std::string& fallback) {
  if (!args.options) return fallback;
  // The value stays in a local because text points into it until the string is copied; a value
  // that is no string gives the fallback.
  const PropertyValue v = args.options->objectForKey(key);
  const std::string* text = v.asString();
  return text ? *text : fallback;
}

bool codecCreateWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bitsPerPixel) {
  T_BildRecS* rec = args.document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  // A size the data cannot fill is refused by name and size, not as a system error.
  if (!layerFitsDataBudget(width, height, bitsPerPixel == 0 ? 32 : bitsPerPixel, args.length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  const int created = createODGWorld(&rec->BildODGWorldPtr, width, height, bitsPerPixel);
  if (created == 0) return true;
  reportFileError(args.context, OSErr(created), args.fileName, args.alertKind);
  return false;
}

namespace {

/// What a world may grow to at first: rows of 16 MiB, fewer when the picture is smaller.
constexpr SInt64 kFirstArrivingBytes = SInt64(16) << 20;

}  // namespace

bool codecCreateWorldForArrivingRows(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bitsPerPixel) {
  // Without this exit std::clamp below could get an upper bound under its lower bound of 1, which
  // is undefined.
  if (height < 1) return codecCreateWorld(args, width, height, bitsPerPixel);
  const SInt64 rowBytes = computeODGWorldRowBytes(width, layerBitsForWorld(bitsPerPixel == 0 ? 32 : bitsPerPixel));
  // With rowBytes 16384 the first world has 16777216 / 16384 = 1024 rows, or height rows if that
  // is fewer. A row above 16 MiB divides to 0 and is raised to 1.
  const SInt64 first = rowBytes > 0 ? std::clamp<SInt64>(kFirstArrivingBytes / rowBytes, 1, height) : height;
  // Rows beyond the data: the size the file claims is the one refused.
  if (!layerFitsDataBudget(width, first, bitsPerPixel == 0 ? 32 : bitsPerPixel, args.length)) {
    disposeODGWorld(&args.document->bildPtr()->BildODGWorldPtr);
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  return codecCreateWorld(args, width, first, bitsPerPixel);
}

bool codecWorldHoldRow(const CodecReadArgs& args, SInt64 row, SInt64 height) {
  ODGWorld* world = args.document->bildPtr()->BildODGWorldPtr;
  if (!world) return false;
  if (row < world->height) return true;
  // The rows that arrived must be rows the data can buy; the doubling stops at them.
  const SInt64 layerRowBytes = computeODGWorldRowBytes(world->width, layerBitsForWorld(world->bitsPerPixel));
  const SInt64 budgetRows = layerRowBytes > 0 ? decodeBudgetForData(args.length) / layerRowBytes : 0;
  // A world of 1024 rows asked for row 1024, with height 5000 and 3000 budget rows, grows to 2048.
  // At row 2048 the doubled 4096 is cut to 3000, and row 3000 is then refused because it is not
  // below allowed.
  const SInt64 allowed = std::min({height, budgetRows, std::max(row + 1, 2 * world->height)});
  if (row < allowed && resizeODGWorldHeight(world, allowed) == 0) return true;
  const SInt64 width = world->width;
  disposeODGWorld(&args.document->bildPtr()->BildODGWorldPtr);
  reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
  return false;
}

void codecEndWorldAtRow(const CodecReadArgs& args, SInt64 rows) {
  ODGWorld* world = args.document->bildPtr()->BildODGWorldPtr;
  if (!world) return;
  // The inner max keeps the bounds in order for a world of height 0. A count of 0 becomes 1; one
  // above the world's height becomes that height.
  rows = std::clamp<SInt64>(rows, 1, std::max<SInt64>(world->height, 1));
  // Shrinking never fails to keep the rows; a refused shrink leaves spare rows only.
  if (rows != world->height && resizeODGWorldHeight(world, rows) != 0) world->height = rows;
  setImageDimensions(args.document, world->width, world->height);
}

bool codecRowCancelled(const CodecReadArgs& args, SInt64 row, SInt64 height) {
  if (!args.progress || height <= 0) return false;
  UInt8 cancel = 0;
  // Row 50 of 200 reports 25; the product is taken in 64 bits and narrowed only after the
  // division.
  reportProgressStoreCancelByte(args.progress, SInt32(row * 100 / height), &cancel);
  if (!cancel) return false;
  if (args.document) disposeODGWorld(&args.document->bildPtr()->BildODGWorldPtr);
  if (args.cancelOut) *args.cancelOut = 1;
  return true;
}

void codecSetFormat(ODDocumentData* document, std::string_view name, OSType type) {
  T_BildRecS* rec = document->bildPtr();
  getStr255(name, rec->Verfahren);
  rec->Format = type;
}

bool codecWriteFile(const CodecWriteArgs& args, OSType type, const void* bytes, SInt64 count) {
  // The count is narrowed to UInt32 for the write, so a larger one is refused before a file is
  // created.
  if (count < 0 || count > SInt64(0xFFFFFFFFu)) return false;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, type, &fork, false, &args.folder,
                             args.alertKind, args.written))
    return false;
  // A count of 0 skips the write and counts as written, so an empty file is closed normally.
  return codecFinishFile(args, fork,
                         count <= 0 || writeForkBytesReportingError(args.context, fork, UInt32(count), bytes, args.alertKind));
}

bool codecFinishFile(const CodecWriteArgs& args, FSIORefNum fork, bool written) {
  // This branch gives no message; a caller that passes false reports the cause itself where one is
  // due.
  if (!written) {
    FSAbandonFork(fork);
    return false;
  }
  const OSErr closed = FSCloseFork(fork);
  if (closed != noErr) {
    reportFileError(args.context, closed, args.fileName, args.alertKind);
    return false;
  }
  return true;
}

}  // namespace od
