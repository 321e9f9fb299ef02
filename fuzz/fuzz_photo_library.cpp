// A photo application's library data file from outside: the bytes become the
// AlbumData.xml of an iPhoto library and the ApertureData.xml of an Aperture library in
// a folder of the fuzzer's own, and both libraries are opened with all their albums.
// Every outcome is fine except a crash, a leak, a hang or a read outside the data; and
// no picture the libraries show may lie outside its library folder.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

std::string gPhotoLibraryFolder;

void removePhotoLibraryFolder() {
  std::error_code ec;
  if (!gPhotoLibraryFolder.empty()) fs::remove_all(gPhotoLibraryFolder, ec);
}

/// A folder of the fuzzer's own holding both libraries (the alternative libraries the
/// browser is told to use), a picture inside each and one beside them.
const std::string& photoLibraryFolder() {
  static const std::string made = [] {
    std::string pattern = (fs::temp_directory_path() / "od-fuzz-library-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    gPhotoLibraryFolder = pattern;
    std::atexit(removePhotoLibraryFolder);
    for (const char* library : {"/iPhoto Library/Masters", "/Aperture Library.aplibrary/Masters"}) {
      fs::create_directories(pattern + library);
      std::ofstream(pattern + library + "/a.jpg") << "a";
    }
    std::ofstream(pattern + "/outside.jpg") << "b";
    od::ODGeneralPhotoAppLibrayItem::setAlternativePathProvider([pattern](const std::string& name) {
      return pattern + (name == "alternativeIPhotoLibraryPath" ? "/iPhoto Library" : "/Aperture Library.aplibrary");
    });
    od::UserDefaults& defaults = od::UserDefaults::standardUserDefaults();
    defaults.setBool(true, "ODBrowserUsesAlternativeIPhotoLibrary");
    defaults.setBool(true, "ODBrowserUsesAlternativeApertureLibrary");
    return pattern;
  }();
  return made;
}

template <class Library>
void openPhotoLibrary(const std::string& folder, const std::uint8_t* data, std::size_t size) {
  std::ofstream(folder + "/" + Library::libraryTraits().dataFileName, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  const auto library = Library::libraryItem();
  if (!library) std::abort();  // the data file exists: so does the library
  library->reloadContents();
  const std::string inside = fs::canonical(folder).string();
  for (const od::ODItem::Ptr& category : library->foldersOnlyVisible(false))
    for (const od::ODItem::Ptr& album :
         std::static_pointer_cast<od::ODFolderItem>(category)->foldersOnlyVisible(false)) {
      const auto albumFolder = std::static_pointer_cast<od::ODFolderItem>(album);
      albumFolder->reloadContents();
      for (const od::ODItem::Ptr& file : albumFolder->filesOnlyVisible(false))
        if (!od::isPathInsideFolder(fs::weakly_canonical(file->path()).string(), inside)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::string& folder = photoLibraryFolder();
  openPhotoLibrary<od::ODIPhotoLibraryItem>(folder + "/iPhoto Library", data, size);
  openPhotoLibrary<od::ODApertureLibraryItem>(folder + "/Aperture Library.aplibrary", data, size);
  return 0;
}
