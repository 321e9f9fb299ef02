// The EXIF formatter and block writer over records parsed from arbitrary bytes: every
// outcome is fine except a crash, a leak or a read outside a value's data. The first
// byte chooses the road: the bytes as an EXIF block, or as a Nikon maker note behind a
// small main directory. The second byte sets the writer's flags. A written block must
// parse again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  using namespace od;
  if (size < 2) return 0;
  const std::uint8_t road = data[0], flags = data[1];
  EXIFStructRec* record = nullptr;
  if (road & 1) {
    createEXIFStructIfNeeded(&record);
    if (!record) return 0;
    record->isIntel = road >> 7;
    appendEXIFString(record, kEXIFSectionMain, 271, "NIKON CORPORATION");
    appendEXIFEntry(record, kEXIFSectionExif, 37500, kEXIFTypeUndefined, 0, size - 2 + 7);
    std::vector<std::uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2};
    note.insert(note.end(), data + 2, data + size);
    setEXIFEntryDataAt(record->entryCount - 1, note.data(), UInt64(note.size()), 0, record);
  } else {
    const std::vector<std::uint8_t> block(data + 2, data + size);
    parseEXIFBlock(block.data(), SInt64(block.size()), 0, 0, 0, &record);
  }
  if (!record) return 0;
  formatEXIFTextRecords(record);

  static const std::uint8_t kThumbnail[] = {0xFF, 0xD8, 0xFF, 0xD9};
  SInt64 length = 0;
  UInt8* block = buildEXIFBlock(record, &length, (flags & 1) ? kThumbnail : nullptr, sizeof kThumbnail, 16, 12,
                                (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0);
  if (block) {
    if (length < 14 || length > kEXIFBlockMaxLength || SInt64(getSizedBlockSize(block)) != length) __builtin_trap();
    EXIFStructRec* again = nullptr;
    parseEXIFBlock(block + 6, length - 6, 0, 0, 0, &again);
    if (!again) __builtin_trap();
    formatEXIFTextRecords(again);
    freeEXIFStruct(&again);
    freeSizedBlock(&block);
  }
  freeEXIFStruct(&record);
  return 0;
}
