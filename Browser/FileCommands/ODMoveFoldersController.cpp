/*
 * Turns a key press into an index from 0 to 29, the index into a folder through the lookup, and
 * the folder into one call on the delegate. handleShortcut does the first two steps and passes on
 * to moveToFolderWithPath, which checks the folder and picks the call by a stored preference.
 * Preferences are read on each call, so a changed setting applies to the next key press. The name
 * rules are free functions without state of their own; those that ask whether a name is taken look
 * at the disk at that moment.
 */
#include "Browser/FileCommands/ODMoveFoldersController.h"

#include <unistd.h>

#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"

namespace od {
namespace {

// In the order of the keyboard row, so position 9 is "0" and the digit for an index is one more
// than its last decimal place, except there.
constexpr const char* kDigits[10] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

bool folderIsWritable(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// Looks at the entry itself and does not follow a link, so a link whose target is gone still
// counts as a taken name.
bool itemExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::string childPath(const std::string& parent, const std::string& name) {
  if (parent.empty() || parent.back() == '/') return parent + name;
  return parent + "/" + name;
}

/// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

const std::array<std::string, ODMoveFoldersController::kShortcutCount>& ODMoveFoldersController::shortcuts() {
  static const std::array<std::string, kShortcutCount> table = [] {
    std::array<std::string, kShortcutCount> t;
    for (int i = 0; i < 10; ++i) {
      t[std::size_t(i)] = std::string("⌘") + kDigits[i];
      t[std::size_t(10 + i)] = std::string("⌃⌘") + kDigits[i];
      t[std::size_t(20 + i)] = std::string("⌥⌘") + kDigits[i];
    }
    return t;
  }();
  return table;
}

int ODMoveFoldersController::shortcutIndex(const std::string& keyText) {
  const auto& table = shortcuts();
  for (int i = 0; i < kShortcutCount; ++i)
    if (table[std::size_t(i)] == keyText) return i;
  return -1;
}

// The tens of the index pick the modifiers and the units pick the digit, matching the blocks of
// shortcuts(): 22 gives kModifiers[2] and kDigits[2], "Ctrl+Alt+3".
std::string ODMoveFoldersController::shortcutKeyText(int index) {
  if (index < 0 || index >= kShortcutCount) return std::string();
  static constexpr const char* kModifiers[3] = {"Ctrl+", "Meta+Ctrl+", "Ctrl+Alt+"};
  return std::string(kModifiers[index / 10]) + kDigits[index % 10];
}

ODMoveFoldersController::ODMoveFoldersController(FolderLookup lookup) : lookup_(std::move(lookup)) {}

// Option is remembered from the original event before it is taken off the copy. With type 3, ⌥⌘3
// is therefore looked up as ⌘3 (index 2) and copies; with the other types it stays ⌥⌘3 and reaches
// index 22.
bool ODMoveFoldersController::handleShortcut(const KeyEvent& event) {
  const bool option = (event.modifierFlags & kEventModifierFlagOption) != 0;
  KeyEvent key = event;
  if (commands::preferenceInteger("browserShortcutOperationType") == 3 && option)
    key.modifierFlags &= ~unsigned(kEventModifierFlagOption);
  const int index = shortcutIndex(stringFromEvent(key));
  if (index < 0) return false;
  std::optional<std::string> folder = lookup_ ? lookup_(index) : std::nullopt;
  // An index without a stored folder goes on as an empty path, so the user gets the same alert as
  // for a folder that is gone.
  return moveToFolderWithPath(folder.value_or(std::string()), option);
}

// The folder is checked before the delegate and the operation type, so a bad folder is reported
// whatever those are. forceCopying counts only with type 3; the other types ignore it.
bool ODMoveFoldersController::moveToFolderWithPath(const std::string& folder, bool forceCopying) {
  const bool rename = commands::preferenceInteger("browserShortcutUseAutoRename") != 0;
  if (folder.empty() || !folderIsWritable(folder)) {
    HostAlert alert;
    alert.message = localized("The requested move folder target is undefined or invalid");
    alert.informative = localized("To define move folders, go to Preferences > Browser > Move Folders.");
    alert.buttons = {localized("OK")};
    if (hostServices().alert) hostServices().alert(alert);
    return false;
  }
  if (!delegate_) return false;
  switch (commands::preferenceInteger("browserShortcutOperationType")) {
    case 0:
      delegate_->moveSelectedItemsToPath(folder, rename);
      return true;
    case 1:
      delegate_->copySelectedItemsToPath(folder, rename);
      return true;
    case 2:
      delegate_->makeAliasesToSelectedItemAtPath(folder, rename);
      return true;
    case 3:
      if (forceCopying)
        delegate_->copySelectedItemsToPath(folder, rename);
      else
        delegate_->moveSelectedItemsToPath(folder, rename);
      return true;
    default:
      return false;
  }
}

bool isUsableItemName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool folderNameDialogOKEnabled(const std::string& basePath, const std::string& name) {
  if (!isUsableItemName(name)) return false;
  return basePath.empty() || !itemExists(childPath(basePath, name));
}

// The length only shrinks from name to name: "IMG_1001.jpg", "IMG_1002.jpg" and "IMG_1100.jpg"
// give 12, 7, then 5 bytes, "IMG_1". The comparison is by bytes, so it may end inside a character.
std::string commonNameStart(const std::vector<std::string>& names) {
  if (names.empty()) return std::string();
  std::size_t length = names.front().size();
  for (const std::string& name : names) {
    std::size_t same = 0;
    while (same < length && same < name.size() && name[same] == names.front()[same]) ++same;
    length = same;
  }
  // Cut back to the last whole character.
  const std::string& first = names.front();
  std::size_t whole = 0;
  while (whole < length) {
    const std::size_t next = whole + sequenceLength((unsigned char)first[whole]);
    // With "café" and "cafè" four bytes agree, but the last character needs bytes 3 and 4, so next
    // is 5 and the cut stays at 3.
    if (next > length) break;
    whole = next;
  }
  return first.substr(0, whole);
}

std::string nameWithoutExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName;
  return fileName.substr(0, dot);
}

std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = sequenceLength((unsigned char)text[i]);
    // A four-byte sequence lies beyond the 16-bit range and takes a surrogate pair in UTF-16;
    // shorter ones take one unit.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

namespace fileexists {

int resultCode(int buttonTag, bool applyToAll) {
  if (applyToAll && buttonTag == kSkip) return kSkipAll;
  if (applyToAll && buttonTag == kReplace) return kReplaceAll;
  return buttonTag;
}

bool renameEnabled(const std::string& parentPath, const std::string& typedName) {
  return isUsableItemName(typedName) && !itemExists(childPath(parentPath, typedName));
}

}  // namespace fileexists

}  // namespace od
