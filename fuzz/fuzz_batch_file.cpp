// A batch file over arbitrary bytes, as a keyed archive or as a legacy resource fork:
// every outcome is fine except a crash or a read outside the data. Each function that
// loads has its properties completed from its record and every key of its action read,
// as the editor and the executor do.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  auto* context = od::ODBContextManager::sharedInstance();
  const std::optional<od::BatchList> batches = od::loadBatchActionsFromBytes(context, data, size, "fuzz");
  if (!batches) return 0;
  for (const auto& batch : *batches) {
    for (const std::string& key : od::actionRecordKeys(batch->action()))
      (void)od::actionRecordValue(batch->actionData(), batch->action(), key);
    od::syncActionProperties(*batch);
  }
  return 0;
}
