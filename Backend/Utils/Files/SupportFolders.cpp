/*
 * Finds and creates the user's folders from the XDG variables, and locates the program's bundled
 * files starting from the running executable. On the user side a base folder is chosen, the
 * subfolder appended and the whole path created. On the program side /proc/self/exe leads to the
 * Helpers and Resources folders, and the functions that read or install bundled files build on
 * that lookup. No result is cached, so each call sees the current environment and disk. Failure
 * shows as an empty string, false or an OSErr.
 */
#include "Backend/Utils/Files/SupportFolders.h"

#include <filesystem>
#include <limits.h>
#include <cstdio>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// A relative value in the variable is ignored, as the XDG rules ask. With XDG_CACHE_HOME set to
// "cache" and HOME to "/home/u", the result is "/home/u/.cache". Without a usable HOME it is
// empty.
std::string xdgFolder(const char* variable, const char* fallback) {
  const char* x = std::getenv(variable);
  if (x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/" + fallback : std::string();
}

bool makeDirs(const std::string& path) {
  // Creates one level per round. For "/a/b" the parts are "/a" and then, when no further slash is
  // found, the whole path, which also ends the loop. The search starts behind the leading slash,
  // so the root itself is not tried.
  for (std::size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    // An existing name is accepted here even if it is a plain file. In the middle of the path that
    // makes the next mkdir fail; at the end the directory check after the loop catches it.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string getSupportSubfolderName(int kind) {
  static const char* const names[] = {"Ordalith", "Application Support", "Library", "Plug-ins", "Scripts", "Rename",
                                      "Helpers", "Actions", "Profiles", "Contextual Menu Items", "Documentation",
                                      "Automator", "HTML", "Environment", "Edges and Frames", "ColorPickers",
                                      "Temp Items", "IPTC", "Services", "Documents", "Matrices", "Cache",
                                      "CustomImages"};
  // Kinds count from 1 and the table from 0: kind 9 gives names[8], "Profiles", and kind 22 gives
  // names[21], "Cache". The upper bound must grow with the table.
  if (kind >= 1 && kind <= 23) return names[kind - 1];
  return "undefined SU string";
}

std::string getStateSubfolderPath(const std::string& name) {
  const std::string state = xdgFolder("XDG_STATE_HOME", ".local/state");
  // xdgFolder checks the variable for a leading slash but not HOME, so a relative HOME is caught
  // here.
  if (state.empty() || state[0] != '/') return std::string();
  // The name has to be relative, because the path operator lets an absolute right-hand side
  // replace everything before it.
  const std::filesystem::path path = std::filesystem::path(state) / "Ordalith" / name;
  std::error_code ec;
  // The error code keeps this call from throwing. Success is judged by whether the folder is there
  // afterwards, so one that already existed counts too.
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec) ? path.string() : std::string();
}

std::string getSupportFolderURL(int kindIn, std::string* error) {
  // The kind is cut to 16 bits before any comparison, so 65558 is treated as 22.
  SInt16 kind = SInt16(kindIn);
  std::string base = kind == 22 ? xdgFolder("XDG_CACHE_HOME", ".cache") : xdgFolder("XDG_DATA_HOME", ".local/share");
  std::string path;
  if (!base.empty()) {
    path = base + "/Ordalith";
    // Kinds up to 2 and the cache stop at the program's own folder; kind 9, for example, goes on
    // to its "Profiles" subfolder.
    if (kind > 2 && kind != 22) {
      path += '/';
      path += getSupportSubfolderName(kind);
    }
  }
  char resolved[PATH_MAX];
  // realpath needs an existing path, so the folders are made first. An empty path skips both
  // calls, and the message then leaves out the system error, as none belongs to it.
  if (path.empty() || !makeDirs(path) || !realpath(path.c_str(), resolved)) {
    std::string message = "Cannot create the folder " + (path.empty() ? std::string("(no home folder)") : path) +
                          (path.empty() ? "" : std::string(": ") + std::strerror(errno));
    hostServices().log(message);
    if (error) *error = message;
    return {};
  }
  return resolved;
}

std::string getProfilesFolderURL() { return getSupportFolderURL(9); }

std::string xdgUserDirectory(const char* key, const char* fallbackName) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::string();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string dirs = std::string(config && *config == '/' ? config : std::string(home) + "/.config") + "/user-dirs.dirs";
  // The prefix takes in the equals sign and the opening quote and must stand at the start of the
  // line, so commented lines and longer keys do not match.
  const std::string prefix = std::string(key) + "=\"";
  std::string found;
  if (std::FILE* file = std::fopen(dirs.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
      const std::string text(line);
      if (text.compare(0, prefix.size(), prefix) != 0) continue;
      const std::size_t end = text.find('"', prefix.size());
      if (end == std::string::npos) continue;
      std::string value = text.substr(prefix.size(), end - prefix.size());
      // "$HOME" is five characters, so with HOME "/home/u" the value "$HOME/Pictures" becomes
      // "/home/u/Pictures".
      if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
      // The search goes on after a match, so the last valid line for the key wins, as it would if
      // a shell read the file. Relative values are passed over.
      if (!value.empty() && value.front() == '/') found = value;
    }
    std::fclose(file);
  }
  return found.empty() ? std::string(home) + "/" + fallbackName : found;
}

OSErr getCurrentApplicationFSRef(FSRef* ref) {
  if (!ref) return paramErr;
  char exe[PATH_MAX];
  // readlink adds no closing zero, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return fnfErr;
  exe[n] = 0;
  return FSRefFromPOSIXPath(exe, ref);
}

std::string getHelpersFolderPath() {
  FSRef app;
  if (getCurrentApplicationFSRef(&app) != noErr) return {};
  std::string folder = POSIXPathOfFSRef(&app);
  folder.resize(folder.rfind('/'));
  const std::string beside = folder + "/Helpers";
  if (isDirectory(beside)) return beside;
  const std::size_t slash = folder.rfind('/');
  // For "/opt/app/bin/prog" the two places are "/opt/app/bin/Helpers" and "/opt/app/Helpers". When
  // the executable's folder lies directly under the root, the parent part is empty and the second
  // place is "/Helpers".
  const std::string inParent = (slash == 0 || slash == std::string::npos ? std::string() : folder.substr(0, slash)) + "/Helpers";
  return isDirectory(inParent) ? inParent : beside;
}

std::string getHelperToolPath(const std::string& name) {
  const std::string bundled = getHelpersFolderPath() + "/" + name;
  // Execute permission is asked for, not mere presence: a bundled file that may not be run gives
  // way to the one in /usr/bin. The path returned at the end may not be runnable, so callers have
  // to handle a failed start.
  if (access(bundled.c_str(), X_OK) == 0) return bundled;
  const std::string system = "/usr/bin/" + name;
  if (access(system.c_str(), X_OK) == 0) return system;
  return bundled;
}

std::string getDcrawHelperPath() { return getHelperToolPath("dcraw"); }

std::string getBpgencHelperPath() { return getHelperToolPath("bpgenc"); }

OSErr getResourcesFolderFSRef(FSRef* ref) {
  if (!ref) return paramErr;
  FSRef app, folder, parent;
  if (OSErr e = getCurrentApplicationFSRef(&app)) return e;
  if (OSErr e = getParentFSRef(&app, &folder)) return e;
  // The lookups fill a local reference, so *ref is written only once a real folder has been found.
  // A plain file named "Resources" is passed over.
  FSRef found;
  if (makeFSRefForNamedChild(&folder, "Resources", &found) == noErr && isFSRefFolder(&found)) {
    *ref = found;
    return noErr;
  }
  if (getParentFSRef(&folder, &parent) == noErr && makeFSRefForNamedChild(&parent, "Resources", &found) == noErr &&
      isFSRefFolder(&found)) {
    *ref = found;
    return noErr;
  }
#ifdef OD_SOURCE_RESOURCES_DIR
  if (isDirectory(OD_SOURCE_RESOURCES_DIR)) return FSRefFromPOSIXPath(OD_SOURCE_RESOURCES_DIR, ref);
#endif
  return fnfErr;
}

OSErr readResourcesFileIntoHandle(const unsigned char* pascalName, Handle* handle) {
  if (!handle) return paramErr;
  *handle = nullptr;
  // The handle has been cleared by now, so the caller finds null in it on this and every later
  // error return.
  if (!pascalName) return fnfErr;
  std::string name = stringWithPascalString(pascalName);
  if (name.empty()) return fnfErr;
  FSRef folder, file;
  if (OSErr e = getResourcesFolderFSRef(&folder)) return e;
  if (OSErr e = makeFSRefForNamedChild(&folder, name, &file)) return e;
  void* block = nullptr;
  UInt32 length = 0;
  if (OSErr e = readWholeDataForkResolvingLinks(&file, &block, &length)) return e;
  Handle h = NewHandle(Size(length));
  if (!h) {
    freeSizedBlock(&block);
    return memFullErr;
  }
  // A Handle's memory may be moved, so it is locked while its address is in use for the copy.
  HLock(h);
  if (length) std::memcpy(*h, block, length);
  HUnlock(h);
  freeSizedBlock(&block);
  *handle = h;
  return noErr;
}

OSErr readResourcesFileIntoBlock(const char* name, void** block, UInt32* length) {
  if (!block || !length) return paramErr;
  *block = nullptr;
  *length = 0;
  if (!name) return fnfErr;
  FSRef folder, file;
  if (OSErr e = getResourcesFolderFSRef(&folder)) return e;
  if (OSErr e = makeFSRefForNamedChild(&folder, name, &file)) return e;
  // On success the block belongs to the caller, who releases it with freeSizedBlock.
  return readWholeDataFork(&file, block, length);
}

bool installBundledResourceFile(ODBContextManager* context, const std::string& base, long number,
                                const std::string& extension, const std::string& newName, const FSRef* folder,
                                OSType type, OSType creator) {
  // Installed once: a file already there is the user's and stays as it is.
  FSRef existing;
  if (makeFSRefForNamedChild(folder, newName, &existing) == noErr) return true;
  FSRef resources, file;
  if (getResourcesFolderFSRef(&resources) != noErr) return false;
  // Base "map", number 3 and extension "dat" give "map_3.dat".
  std::string name = base + "_" + std::to_string(number) + "." + extension;
  if (makeFSRefForNamedChild(&resources, name, &file) != noErr) return false;
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeDataForkResolvingLinks(&file, &block, &length) != noErr) return false;
  // If a file of that name has appeared since the check at the top, the write is refused and the
  // result is false.
  bool ok = writeDataToNewFile(context, newName, block, length, folder, type, creator);
  freeSizedBlock(&block);
  return ok;
}

bool copyResourcesFileToNewFile(ODBContextManager* context, const std::string& newName, const FSRef* folder,
                                const unsigned char* pascalResourceName, FSRef* out, OSType type, OSType creator) {
  FSIORefNum fork;
  // The target is opened before the resource is read, so a missing resource is noticed only when
  // the new file already exists.
  if (!createAndOpenSaveFile(context, newName, creator, type, &fork, true, folder, 0, out)) return false;
  Handle h = nullptr;
  if (readResourcesFileIntoHandle(pascalResourceName, &h) != noErr) {
    FSCloseFork(fork);  // the new, empty file stays
    return false;
  }
  UInt32 done = 0;
  Size size = GetHandleSize(h);
  HLock(h);
  OSErr e = FSWriteFork(fork, fsAtMark, 0, UInt32(size), *h, &done);
  HUnlock(h);
  DisposeHandle(h);
  // The fork is closed even after a failed write, so it does not stay open. The close can fail by
  // itself, so success needs a good write, a good close and the full byte count.
  OSErr c = FSCloseFork(fork);
  return e == noErr && c == noErr && done == UInt32(size);
}

}  // namespace od
