// The browser windows' kept states over an arbitrary file: the store read as the next
// launch reads it, each window's state decoded, re-encoded and kept again (the file
// rewritten), then a new identifier made beside the kept ones. Every outcome is fine
// except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "Backend/Utils/Files/SaveFiles.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Platform/Foundation/UserDefaults.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static const std::string path = od::makeTemporaryFolderPath() + "/Windows.plist";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  od::ODBrowserWindowsStore store(path);
  const auto windows = store.load();
  const od::UserDefaults& defaults = od::UserDefaults::standardUserDefaults();
  for (const auto& [identifier, value] : windows) {
    const od::ODBrowserRestorableState state = od::decodeBrowserRestorableState(value);
    const od::PropertyValue again = od::encodeBrowserRestorableState(state, defaults);
    (void)(od::decodeBrowserRestorableState(again) == state);
    store.saveWindow(identifier, again);
  }
  store.makeIdentifier();
  return 0;
}
