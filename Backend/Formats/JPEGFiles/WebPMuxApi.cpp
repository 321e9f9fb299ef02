/*
 * Loads libwebpmux at the first api() call and never deletes the table, so it stays valid during
 * process exit.
 */
#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"

namespace od::webpmuxapi {

const Api& api() {
  static const auto* once = new OnDemandTable<Api>(
      {"libwebpmux.so.3"}, [](OnDemandLibraries& libraries, Api& table) { OD_WEBPMUX_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "WebP chunks cannot be read or written: libwebpmux could not be loaded");
  return once->table;
}

}  // namespace od::webpmuxapi
