// Property-list bytes of any kind (XML, binary, neither) through the nesting check and
// libplist: every outcome is fine except a crash, a stack overflow, a leak or a read
// outside the data. A list that reads never nests deeper than the bound, a binary list
// the check refuses never reads, and a list that does not read has its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/NestingScan.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The deepest level of a value, walked without recursion.
int depthOf(const od::PropertyValue& root) {
  std::vector<std::pair<const od::PropertyValue*, int>> pending{{&root, 1}};
  int deepest = 0;
  while (!pending.empty()) {
    const auto [value, level] = pending.back();
    pending.pop_back();
    if (const od::PropertyValue::Array* items = value->asArray()) {
      deepest = std::max(deepest, level);
      for (const od::PropertyValue& item : *items) pending.emplace_back(&item, level + 1);
    } else if (const od::ODOrderedDictionary* dict = value->asDictionary()) {
      deepest = std::max(deepest, level);
      for (const od::PropertyValue& item : dict->allValues()) pending.emplace_back(&item, level + 1);
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  std::string problem;
  const std::optional<od::PropertyValue> value = od::propertyListFromData(data, size, &problem);
  const bool binary = size >= 8 && std::string(reinterpret_cast<const char*>(data), 8) == "bplist00";
  if (value && binary &&
      od::scanBinaryPropertyListNesting(data, size, od::kPropertyListNestingBounds) != od::NestingVerdict::fits)
    std::abort();
  if (value && depthOf(*value) > od::kPropertyListNestingBounds.depth) std::abort();
  if (!value && problem.empty()) std::abort();
  return 0;
}
