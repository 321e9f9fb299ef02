// IPTC-IIM bytes of any kind through the dataset reader in each of its modes, then the
// record written back as a block and read again: every outcome is fine except a crash,
// a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  // The first byte picks the mode; the rest is the block.
  const std::uint8_t mode = data[0];
  od::T_IPTCRecS* rec = nullptr;
  od::parseIPTCDatasetsIntoRecord(nullptr, data + 1, od::SInt64(size - 1), &rec, nullptr, mode & 1, (mode >> 1) & 1,
                                  (mode >> 2) % 3);
  od::parseIPTCData(nullptr, data + 1, od::SInt64(size - 1), &rec);
  void* block = od::buildIPTCDataFromRecord(nullptr, rec);
  od::T_IPTCRecS* back = nullptr;
  if (block)
    od::parseIPTCDataOverwriting(nullptr, static_cast<const od::UInt8*>(block),
                                 od::SInt64(od::getSizedBlockSize(block)), &back);
  od::freeSizedBlock(&block);
  od::freeIPTCRecord(&back);
  od::freeIPTCRecord(&rec);
  return 0;
}
