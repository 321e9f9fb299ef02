// The three batch-function decoders over arbitrary bytes, as a drag from another program
// hands them over: a function, a catalogue category (with nested children) and a list
// of functions with action records. Every outcome is fine except a crash or a read
// outside the data; what decodes is described and archived again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "fuzz/FuzzSupport.h"

namespace {

void exercise(const std::shared_ptr<od::ODBatchComponent>& component, int depth) {
  if (!component || depth > 64) return;
  (void)component->name();
  if (auto batch = std::dynamic_pointer_cast<od::ODBatch>(component)) {
    (void)batch->action();
    (void)batch->active();
    (void)batch->controller();
    (void)batch->batchDescription();
    (void)od::KeyedArchiver::archivedDataWithRootObject(*batch);
  }
  for (const auto& child : component->children()) exercise(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  static const std::vector<std::string> allowed = {
      "NSArray",      "NSMutableArray", "ODBatch",          "ODBatchCategory",     "ODOldFashionedBatch",
      "NSDictionary", "NSMutableDictionary", "NSString",    "NSMutableString",     "NSData",
      "NSMutableData", "NSAttributedString", "NSMutableAttributedString"};
  exercise(std::dynamic_pointer_cast<od::ODBatchComponent>(od::unarchiveObjectOfClasses(bytes, allowed)), 0);
  if (std::optional<od::BatchList> list = od::unarchiveBatchArray(bytes)) {
    (void)od::archiveBatchList(*list);
    for (const auto& batch : *list) exercise(batch, 0);
  }
  return 0;
}
