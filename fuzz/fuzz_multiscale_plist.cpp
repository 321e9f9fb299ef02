// A multiscale batch file over arbitrary bytes: every outcome is fine except a crash or a
// read outside the data; at most twenty items become active, and every file name made
// from an item stays inside the destination folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  auto* context = od::ODBContextManager::sharedInstance();
  if (!od::loadMultiscaleItemsFromPropertyList(context, data, size)) return 0;
  for (int i = 0; i < od::kMultiscaleItemCount; ++i) {
    const od::PropertyValue item = od::convertAndModifyMultiscaleDictionaryWithIndex(context, i);
    const od::ODOrderedDictionary* d = item.asDictionary();
    const od::PropertyValue* add = d ? d->objectForKey("addToName") : nullptr;
    const std::string* suffix = add ? add->asString() : nullptr;
    std::string folder, name;
    if (suffix && od::multiscaleFileName("photo", *suffix, 1, '-', ".jpg", "", "", &folder, &name) &&
        (name.find('/') != std::string::npos || folder.find('/') != std::string::npos || folder == ".." ||
         name == ".."))
      std::abort();
  }
  return 0;
}
