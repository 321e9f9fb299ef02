// The move-folder shortcuts: a key press becomes a move, copy or alias of the selected
// items into one of the thirty folders the user defined, and the rules of the small
// dialogs around the browser's file commands (new folder with the selection, rename
// folder, the question about a name taken at a destination), all without a toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/ODStringExtension.h"

namespace od {

/// What the shortcuts do with the selection; each answers whether it was carried out.
class ODMoveFoldersControllerDelegate {
 public:
  virtual ~ODMoveFoldersControllerDelegate() = default;
  virtual bool moveSelectedItemsToPath(const std::string& folder, bool renameIfExists) = 0;
  virtual bool copySelectedItemsToPath(const std::string& folder, bool renameIfExists) = 0;
  virtual bool makeAliasesToSelectedItemAtPath(const std::string& folder, bool renameIfExists) = 0;
};

class ODMoveFoldersController {
 public:
  static constexpr int kShortcutCount = 30;

  /// The thirty stored key texts: "⌘1" … "⌘0", "⌃⌘1" … "⌃⌘0", "⌥⌘1" … "⌥⌘0".
  static const std::array<std::string, kShortcutCount>& shortcuts();
  /// The index of the key text in the table, or -1.
  static int shortcutIndex(const std::string& keyText);
  /// How the shortcut of that index is written on this system: Ctrl stands for ⌘, Meta
  /// for ⌃ and Alt for ⌥ ("Ctrl+3", "Meta+Ctrl+3", "Ctrl+Alt+3"); empty out of range.
  static std::string shortcutKeyText(int index);

  /// The folder stored for an index (none when it was never defined).
  using FolderLookup = std::function<std::optional<std::string>(int index)>;
  explicit ODMoveFoldersController(FolderLookup lookup);

  void setDelegate(ODMoveFoldersControllerDelegate* delegate) { delegate_ = delegate; }
  ODMoveFoldersControllerDelegate* delegate() const { return delegate_; }

  /// True when the key is one of the table's shortcuts and its operation was handed to
  /// the delegate. With the operation type 3 Option is taken off the key first and turns
  /// the move into a copy.
  bool handleShortcut(const KeyEvent& event);
  /// Hands the operation of the stored type to the delegate; an empty folder, or one
  /// this user cannot write to, shows the alert and answers false.
  bool moveToFolderWithPath(const std::string& folder, bool forceCopying);

 private:
  FolderLookup lookup_;
  ODMoveFoldersControllerDelegate* delegate_ = nullptr;
};

/// A name a user typed may become one path component: not empty, not "." or "..", and
/// without a "/" or a NUL character.
bool isUsableItemName(const std::string& name);

/// The OK rule of the new-folder and rename-folder dialogs: a usable name, and (with a
/// base path) no item of that name in it yet.
bool folderNameDialogOKEnabled(const std::string& basePath, const std::string& name);

/// The common beginning of the names (whole characters), empty for none.
std::string commonNameStart(const std::vector<std::string>& names);

/// The part of a file name that a rename field selects at first: the name without its
/// last extension ("holiday.photo" of "holiday.photo.jpg"; a name starting with its only
/// dot is kept whole). The length counts UTF-16 units, as the text fields do.
std::string nameWithoutExtension(const std::string& fileName);
std::size_t utf16Length(const std::string& text);

/// The answers of the question about a name taken at a destination.
namespace fileexists {
constexpr int kSkip = 1, kStop = 2, kReplace = 3, kReplaceAll = 4, kSkipAll = 5, kRenameTyped = 10,
              kRenameAll = 11;
/// A confirming button's code: with "apply to all" skip becomes 5 and replace 4; the
/// others stay as they are.
int resultCode(int buttonTag, bool applyToAll);
/// The rename button: a usable name that no item of the parent folder carries.
bool renameEnabled(const std::string& parentPath, const std::string& typedName);
}  // namespace fileexists

}  // namespace od
