/*
 * Moves an image together with its sidecars, finds the day it was taken and copies resource forks,
 * relying on the backend's file, EXIF, IPTC and XMP helpers. The date lookup tries its sources in
 * a fixed order and stops at the first one with enough text or a nonzero file date. Its EXIF step
 * takes the text from readEXIFCaptureDateText, and numberAt cuts the fields out of both kinds of
 * metadata text. The functions share no state.
 */
#include "Backend/Formats/MetadataFiles/FileMoving.h"

#include <cstdlib>
#include <cstring>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// The offset must not exceed the text's size, or substr throws, so the callers check the length
// first. A field without digits gives 0.
SInt64 numberAt(const std::string& text, std::size_t at, std::size_t digits) {
  return std::strtoll(text.substr(at, digits).c_str(), nullptr, 10);
}

}  // namespace

OSErr moveFileWithSidecars(ODBContextManager* context, FSRef* file, FSRef destinationFolder) {
  FSRef sidecar{};
  FSRef moved{};
  // Sidecar moves report nothing: the result is that of the file itself. A same-named
  // item in the destination is never replaced: a move that would silently drop another
  // file fails instead and leaves both.
  if (findThumbnailSidecarFile(context, file, &sidecar, true, 0, 0))
    moveObjectIntoFolder(&sidecar, &destinationFolder, &moved, false);
  if (findXMPSidecarFile(file, &sidecar, true) == 1) moveObjectIntoFolder(&sidecar, &destinationFolder, &moved, false);
  // The file goes last because both sidecar searches start from *file, which must still name the
  // original place. Each move may overwrite moved, so it stands for the file itself only after
  // this call.
  const OSErr err = moveObjectIntoFolder(file, &destinationFolder, &moved, false);
  if (!err) *file = moved;
  return err;
}

std::string readEXIFCaptureDateText(const EXIFStructRec* exif) {
  static constexpr struct {
    UInt16 section;
    UInt16 tag;
  } kDates[] = {{kEXIFSectionExif, 36867}, {kEXIFSectionExif, 36868}, {kEXIFSectionMain, 306}};
  // The table order is the preference: an entry that is absent, empty or starts with a NUL falls
  // through to the next.
  for (const auto& d : kDates) {
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(exif, d.section, d.tag, &length, &data, &type);
    if (!data || length == 0) continue;
    std::string text(reinterpret_cast<const char*>(data), std::size_t(length));
    text = text.substr(0, text.find('\0'));
    if (!text.empty()) return text;
  }
  return {};
}

bool getCaptureYearMonthDay(ODBContextManager* context, const FSRef* file, SInt64* year, SInt64* month,
                            SInt64* day) {
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  const std::string date = readEXIFCaptureDateText(exif);
  freeEXIFStruct(&exif);
  // "2019:07:04 10:00:00" gives 2019 at offset 0, 7 at offset 5 and 4 at offset 8, so at least ten
  // characters are needed.
  if (date.size() > 9) {
    *year = numberAt(date, 0, 4);
    *month = numberAt(date, 5, 2);
    *day = numberAt(date, 8, 2);
    return true;
  }
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  const std::string created = iptc ? stringFromIPTCValue(iptc->dateCreated) : std::string();
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  // This form has no separators: "20180102" gives 2018, 1 and 2 at offsets 0, 4 and 6, which takes
  // eight characters.
  if (created.size() > 7) {
    *year = numberAt(created, 0, 4);
    *month = numberAt(created, 4, 2);
    *day = numberAt(created, 6, 2);
    return true;
  }
  UInt32 creation = 0;
  UInt32 modification = 0;
  getFSRefDatesInSeconds(file, &creation, &modification);
  const UInt32 seconds = creation ? creation : modification;
  if (!seconds) return false;
  DateTimeRec rec{};
  ODQConvertSecondsToDateRec(seconds, &rec);
  *year = rec.year;
  *month = rec.month;
  *day = rec.day;
  return true;
}

void copyResourceFork(SInt64, SInt64, SInt64, SInt64, FSRef source, FSRef destination) {
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeResourceFork(&source, &block, &length) != noErr) return;
  // Only a destination that had no resource fork receives one.
  void* existing = nullptr;
  UInt32 existingLength = 0;
  // An empty resource fork, or one that cannot be read, counts as none.
  const bool hasFork = readWholeResourceFork(&destination, &existing, &existingLength) == noErr && existingLength;
  freeSizedBlock(&existing);
  if (length && !hasFork && createResourceFork(&destination) == noErr) {
    FSIORefNum fork = 0;
    if (openResourceForkRaw(&destination, 2, &fork) == noErr) {
      UInt32 count = length;
      writeToForkAtMark(fork, &count, block);
      closeFork(fork);
    }
  }
  freeSizedBlock(&block);
}

}  // namespace od
