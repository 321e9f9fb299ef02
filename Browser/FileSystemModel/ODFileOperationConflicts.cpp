// The per-object step of the path operations: where an item goes, what happens when
// something of that name is in the way, free names for duplicates, and the refusal to
// put a folder into itself.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Uses lstat, so a symbolic link counts as an item even when its target is gone: its name is taken
// all the same. An empty path never exists.
bool itemExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// Splits "/x//y/" into "/", "x" and "y": repeated and trailing slashes drop out, and the leading
// "/" is a part of its own, so an absolute path never matches a relative one. "." and ".." are
// kept as they stand.
std::vector<std::string> pathComponents(const std::string& path) {
  std::vector<std::string> parts;
  if (!path.empty() && path.front() == '/') parts.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    if (slash > i) parts.push_back(path.substr(i, slash - i));
    i = slash + 1;
  }
  return parts;
}

}  // namespace

// Each path through here ends in processOldPath or processNextObject; a branch that called neither
// would leave the run standing at this object.
void ODFileOperation::processObject(const std::string& path) {
  if (!itemExists(path)) {
    processNextObject();
    return;
  }
  if (!needsDestinationPath()) {
    // Without a destination nothing can be in the way: no question is asked.
    processOldPath(path, std::string(), false);
    return;
  }
  std::optional<std::string> checked =
      checkOldPath(path, appendPathComponent(destinationPath_, destinationNameForObject(path)));
  if (!checked) {
    processNextObject();
    return;
  }
  const std::string destination = *checked;
  // An earlier answer covers this item, so nothing is asked. With neither overwrite nor rename
  // set, an item whose name is taken is skipped and the others go through.
  if (applyToAll_) {
    if (shouldOverwrite_)
      processOldPath(path, destination, true);
    else if (shouldRename_)
      processOldPath(path, duplicatePathForPath(destination), false);
    else if (itemExists(destination))
      processNextObject();
    else
      processOldPath(path, destination, false);
    return;
  }
  if (!itemExists(destination)) {
    processOldPath(path, destination, false);
  } else if (shouldRename_) {
    processOldPath(path, duplicatePathForPath(destination), false);
  } else {
    // The answer comes back in the conflict fields, read just below. A cancel or a plain "keep"
    // sets none of the three and ends in the last branch.
    askIfShouldOverwriteFile(destination, path, !leavesSources());
    if (shouldOverwrite_) {
      processOldPath(path, destination, true);
    } else if (deleteNew_) {
      FSRef ref;
      std::string trashed;
      // Recorded only once the item is in the Trash, with its place there as source and its old
      // path as destination, so that undo can move it back.
      if (FSRefFromPOSIXPath(path, &ref) == noErr && moveFSRefToTrash(&ref, &trashed) == noErr)
        addRevertItem({2, trashed, path, std::nullopt});
      processNextObject();
    } else if (renameFile_) {
      processOldPath(path, appendPathComponent(parentPath(destination), renameFileToName_), false);
    } else {
      processNextObject();
    }
  }
}

std::string ODFileOperation::destinationNameForObject(const std::string& object) { return lastPathComponent(object); }

std::optional<std::string> ODFileOperation::checkOldPath(const std::string& oldPath, const std::string& newPath) {
  if (newPath == oldPath) {
    if (shouldDuplicate()) return duplicatePathForPath(newPath);
    return std::nullopt;
  }
  // Components, not characters: /x/y lies inside /x/y but not inside /x/yz.
  const std::vector<std::string> source = pathComponents(oldPath), destination = pathComponents(newPath);
  // A destination is inside the source when the source's parts are a true prefix of it: /x/y
  // against /x/y/z/y is refused. Equal paths were dealt with above.
  if (source.size() < destination.size() && std::equal(source.begin(), source.end(), destination.begin())) {
    showRecursionMessage(lastPathComponent(oldPath));
    return std::nullopt;
  }
  return newPath;
}

void ODFileOperation::showRecursionMessage(const std::string& displayName) {
  HostAlert alert;
  alert.message = localizedFormat("Cannot %@ \"%@\" in this location.", {operationString(false), displayName});
  alert.informative =
      localizedFormat("You cannot %@ an item into itself or one of its subfolders.", {operationString(false)});
  alert.buttons = {localized("OK")};
  hostServices().alert(alert);
}

// Continues an existing numbering instead of stacking suffixes. With the suffix " copy", "Photo
// copy 3.jpg" is cut to "Photo", 3 is read and "Photo copy 4.jpg" is tried first.
std::string ODFileOperation::duplicatePathForPath(const std::string& path) const {
  const std::string extension = pathExtension(path);
  std::string base = deletingPathExtension(path);
  const std::string suffix = suffixForCopying();
  long number = 1;
  std::string candidate;
  // The suffix is looked for in the item's own name, never in the names of its folders.
  const std::size_t nameStart = base.rfind('/') == std::string::npos ? 0 : base.rfind('/') + 1;
  // An empty suffix would match at the very end of any name, so it is treated as not found.
  const std::size_t match = suffix.empty() ? std::string::npos : base.rfind(suffix);
  if (match != std::string::npos && match >= nameStart) {
    std::size_t after = match + suffix.size();
    std::size_t scan = after;
    while (scan < base.size() && (base[scan] == ' ' || base[scan] == '\t')) ++scan;
    std::size_t digitsEnd = scan;
    if (digitsEnd < base.size() && (base[digitsEnd] == '-' || base[digitsEnd] == '+')) ++digitsEnd;
    const std::size_t firstDigit = digitsEnd;
    while (digitsEnd < base.size() && std::isdigit(static_cast<unsigned char>(base[digitsEnd]))) ++digitsEnd;
    if (digitsEnd > firstDigit) {
      const long found = std::strtol(base.substr(scan, digitsEnd - scan).c_str(), nullptr, 10);
      // A zero or negative number counts as 1, the unnumbered copy.
      number = found < 1 ? 1 : found;
      after = digitsEnd;
    }
    // The suffix is cut only when it ends the name: "Photo copy of X" stays whole and becomes
    // "Photo copy of X copy".
    if (after == base.size()) base.erase(match);
    // For "Photo copy.jpg" this rebuilds the same name; if that is taken, the loop below moves on
    // to "Photo copy 2.jpg".
    if (number == 1) {
      candidate = base + suffix;
    } else {
      ++number;
      candidate = base + fillFormat(localized("%@ %ld"), {suffix, (long long)number});
    }
  } else {
    candidate = base + suffix;
  }
  auto withExtension = [&](const std::string& name) { return extension.empty() ? name : name + "." + extension; };
  candidate = withExtension(candidate);
  while (itemExists(candidate)) {
    ++number;
    candidate = withExtension(base + fillFormat(localized("%@ %ld"), {suffix, (long long)number}));
  }
  return candidate;
}

// Answers a bare name, not a path; the caller joins it to the folder. Unlike duplicatePathForPath
// it does not look for an earlier suffix: "Photo copy.jpg" gives "Photo copy copy.jpg".
std::string ODFileOperation::autoRenameName(const std::string& existingPath) {
  const std::string folder = parentPath(existingPath);
  const std::string name = lastPathComponent(existingPath);
  const std::string base = deletingPathExtension(name), extension = pathExtension(name);
  for (long n = 1;; ++n) {
    const std::string candidate = n == 1 ? localizedFormat("%@ copy.%@", {base, extension})
                                         : localizedFormat("%@ copy %ld.%@", {base, (long long)n, extension});
    if (!itemExists(appendPathComponent(folder, candidate))) return candidate;
  }
}

void ODFileOperation::askIfShouldOverwriteFile(const std::string& existingPath, const std::string& incomingPath,
                                               bool allowDeleteNew) {
  if (UserDefaults::standardUserDefaults().boolForKey("ODBrowserDuplicateFilenameAutoRename")) {
    // The same state as answer 7: this item takes the name made here, and later ones are renamed
    // in processObject without coming back.
    renameFile_ = shouldRename_ = applyToAll_ = true;
    renameFileToName_ = autoRenameName(existingPath);
    return;
  }
  std::string typedName;
  const int code = hostServices().fileOperationExistsDialog(existingPath, incomingPath, allowDeleteNew, &typedName);
  // Clears the previous answer, or an overwrite meant for one item would carry over to the next
  // conflict. shouldRename_ needs no clearing, as processObject asks only while it is false.
  applyToAll_ = shouldOverwrite_ = deleteNew_ = renameFile_ = false;
  canceled_ = false;
  switch (code) {
    case 2: canceled_ = true; break;
    case 3: shouldOverwrite_ = true; break;
    case 4: shouldOverwrite_ = applyToAll_ = true; break;
    case 5: applyToAll_ = true; break;
    // When the Trash is not on offer, 6 and 12 merely skip the item, and 12 does not apply to the
    // rest, so the next conflict asks again.
    case 6: deleteNew_ = allowDeleteNew; break;
    case 12:
      deleteNew_ = allowDeleteNew;
      applyToAll_ = allowDeleteNew;
      break;
    case 7:
      renameFile_ = shouldRename_ = applyToAll_ = true;
      renameFileToName_ = autoRenameName(existingPath);
      break;
    case 10:
    case 11:
      // A typed name that reaches outside the folder is refused: the item stays as with
      // "keep".
      // A typed name must name an item of the destination folder itself.
      if (!isPlainFileName(typedName)) {
        // Leaving here with the fields still clear skips the item, and after 11 the next conflict
        // is asked about again.
        hostServices().log("refused the name \"" + typedName + "\" for " + lastPathComponent(incomingPath));
        break;
      }
      renameFile_ = true;
      renameFileToName_ = typedName;
      // The typed name serves this item alone; later ones get duplicate names. With "c.txt" typed
      // for a.txt, b.txt becomes "b copy.txt".
      if (code == 11) shouldRename_ = applyToAll_ = true;
      break;
    default: break;
  }
}

}  // namespace od
