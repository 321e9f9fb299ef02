#include "Backend/Shared/Core/StartCore.h"

#include <optional>
#include <string>

#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/WorkerPool.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {

void startCore() {
  buildCRC32Table();
  // Large image drawings share the process's worker pool.
  setQuartzTaskRunner({[] { return unsigned(rowBandThreads()); }, &runPoolTasks});

  ODUserDefaults::registerDefaults();
  setIntegerUserDefaultLookup(
      [](std::string_view key) { return long(UserDefaults::standardUserDefaults().integerForKey(std::string(key))); });
  // The save preferences' extension of a format, as the preferences dialog keeps it.
  setSaveFileTypeExtensionLookup([](int format) -> std::optional<std::string> {
    return UserDefaults::standardUserDefaults().stringForKey("ODSaveFormatExtension_" + std::to_string(format));
  });

  // Embedded profiles are kept in the profiles folder under their description; the
  // folder is made when the first profile needs it.
  ProfileLocations locations;
  locations.profilesFolder = [] { return getProfilesFolderURL(); };
  installProfileLocations(std::move(locations));

  registerBuiltInReaders();
  registerBuiltSaveWriters();

  installEXIFServices();
  installIPTCXMPServices();
  // Copies into folders ask the batch engine what to do about an existing target.
  installBatchFileServices();
}

}  // namespace od
