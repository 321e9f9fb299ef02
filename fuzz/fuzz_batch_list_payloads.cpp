// The batch list's two drop payloads over arbitrary bytes, as a drag from another program
// hands them over: an index payload must name exactly one position of a short list, an
// entry payload one plain function. Every outcome is fine except a crash or a read
// outside the data; what decodes is archived again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Batch/Editor/ODBatchListLayout.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  if (auto position = od::positionFromBatchIndexPayload(bytes, 8)) (void)od::batchIndexPayload(*position);
  if (auto entry = od::entryFromBatchEntryPayload(bytes)) {
    (void)entry->name();
    (void)entry->controller();
    (void)od::batchEntryPayload(*entry);
  }
  return 0;
}
