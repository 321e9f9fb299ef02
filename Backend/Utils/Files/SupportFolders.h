// The user's folder tree "Ordalith" ($XDG_DATA_HOME/Ordalith, the cache under
// $XDG_CACHE_HOME/Ordalith) and the program's own files in its Resources folder.
//
// Resources: "Resources" beside the executable (the installed layout), else in the
// executable folder's parent; a build tree without either uses the source tree's
// Resources folder, whose path the build records.
#pragma once

#include <string>

#include "Backend/Utils/Files/FileServices.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// Support-folder kinds with their subfolder names ("undefined SU string" for an
/// unknown kind); kinds 1 and 2 are the Ordalith folder itself.
std::string getSupportSubfolderName(int kind);
/// The folder (created with its parents), symbolic links resolved; empty on failure,
/// with the reason in *error when given. Kind 22 (the cache) lies under
/// $XDG_CACHE_HOME/Ordalith.
std::string getSupportFolderURL(int kind, std::string* error = nullptr);
std::string getProfilesFolderURL();
/// The folder name under $XDG_STATE_HOME/Ordalith (~/.local/state), created with its
/// parents; empty when there is no absolute state folder or it cannot be made.
std::string getStateSubfolderPath(const std::string& name);
/// The user's folder of the key ("XDG_PICTURES_DIR", "XDG_DOWNLOAD_DIR" ...) as the
/// user-dirs file names it ($HOME expanded), else the home folder's fallbackName; empty
/// without a home folder. Not created.
std::string xdgUserDirectory(const char* key, const char* fallbackName);

OSErr getCurrentApplicationFSRef(FSRef* ref);
/// The folder of the helper programs: "Helpers" beside the executable, else in the
/// executable folder's parent; the first of the two when neither exists.
std::string getHelpersFolderPath();
/// A helper program: the one in the Helpers folder when it is there, else the
/// system's program of that name in /usr/bin when that is there, else the path it
/// would have in the Helpers folder.
std::string getHelperToolPath(const std::string& name);
/// The raw camera decoder "dcraw" and the BPG encoder "bpgenc" (getHelperToolPath).
std::string getDcrawHelperPath();
std::string getBpgencHelperPath();
OSErr getResourcesFolderFSRef(FSRef* ref);

/// Reads a file of the Resources folder (aliases and links resolved) into a new
/// Handle; fnfErr when the name is missing or cannot be read as text.
OSErr readResourcesFileIntoHandle(const unsigned char* pascalName, Handle* handle);
/// The same into a new SizedBlock, without resolving links.
OSErr readResourcesFileIntoBlock(const char* name, void** block, UInt32* length);
/// Installs "<base>_<number>.<ext>" of the Resources folder into the folder under
/// the new name; an existing file stays untouched. False when the bundled file
/// cannot be read or the new file not written.
bool installBundledResourceFile(ODBContextManager* context, const std::string& base, long number,
                                const std::string& extension, const std::string& newName, const FSRef* folder,
                                OSType type, OSType creator);
bool copyResourcesFileToNewFile(ODBContextManager* context, const std::string& newName, const FSRef* folder,
                                const unsigned char* pascalResourceName, FSRef* out, OSType type, OSType creator);

}  // namespace od
