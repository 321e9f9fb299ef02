/*
 * Holds the table behind the redirected liq_ calls in a static that is never deleted, keeping
 * references valid during exit.
 */
#include "Backend/Shared/Editing/ImageQuantApi.h"

namespace od::imagequantapi {

const Api& api() {
  static const auto* once = new OnDemandTable<Api>(
      {"libimagequant.so.0"},
      [](OnDemandLibraries& libraries, Api& table) { OD_IMAGEQUANT_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Colours cannot be reduced: libimagequant could not be loaded");
  return once->table;
}

}  // namespace od::imagequantapi
