// The keyboard of every browser item view, free of widgets: one dispatch that offers a
// key press to a fixed chain of handlers (commands by modifier, the move-folder
// shortcut, the plain key map with ratings and labels by digit, cursor stops, Escape)
// and hands what is left to the text system's actions (movement, new line, deletion,
// type-select). Type-select selects the first item whose name begins with what was
// typed; the search ends one second after the last character, on the main queue's clock.
//
// Modifiers as in the image view: command is Ctrl, option is Alt, control is Meta.
// Function keys arrive as the private-use characters below.
#pragma once

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Views/ODBrowserViewCore.h"

namespace od {

namespace ODBrowserKeys {
inline constexpr char16_t kTab = 9, kEnter = 10, kReturn = 13, kEscape = 27, kSpace = 32, kBackspace = 8,
                          kDelete = 127;
inline constexpr char16_t kUpArrow = 0xF700, kDownArrow = 0xF701, kLeftArrow = 0xF702, kRightArrow = 0xF703,
                          kF5 = 0xF708, kForwardDelete = 0xF728, kHome = 0xF729, kEnd = 0xF72B,
                          kPageUp = 0xF72C, kPageDown = 0xF72D;
}  // namespace ODBrowserKeys

/// One key press as the dispatch reads it.
struct ODBrowserKeyEvent {
  QString characters;
  QString charactersIgnoringModifiers;
  bool command = false, option = false, control = false, shift = false;
};

/// The text system's actions a key press may end in.
enum class ODBrowserTextAction {
  none,
  moveUp,
  moveDown,
  moveLeft,
  moveRight,
  moveUpAndModifySelection,
  moveDownAndModifySelection,
  moveLeftAndModifySelection,
  moveRightAndModifySelection,
  scrollPageUp,
  scrollPageDown,
  scrollToBeginningOfDocument,
  scrollToEndOfDocument,
  insertNewline,
  deleteBackward,
  deleteForward,
  deleteToBeginningOfLine,
  selectAll,
  insertText,
};
/// The standard key bindings: which action a key press asks for.
ODBrowserTextAction interpretKeyEvent(const ODBrowserKeyEvent& event);

/// The commands a key may reach; each does nothing unless the view supplies it.
class ODBrowserKeyboardHost {
 public:
  virtual ~ODBrowserKeyboardHost() = default;
  virtual void moveMainAreaToIfSelected() {}
  virtual void copyMainAreaToIfSelected() {}
  virtual void newFolder() {}
  virtual void newFolderWithFiles() {}
  virtual void openWithOpenWithApp() {}
  virtual void makeNewFolder() {}
  virtual void addItemsToDropArea(const std::vector<ODItem::Ptr>&) {}
  virtual std::optional<std::string> moveFolderPathAtIndex(int) { return std::nullopt; }
  virtual void setCurrentTab(int) {}
  virtual void moveToEnclosingFolder() {}
  virtual void setRootItem(const ODItem::Ptr&) {}
  virtual void openFiles(const std::vector<ODItem::Ptr>&) {}
  virtual void executeTrashSelectedItems() {}
  virtual void trashSelectedItems() {}
  virtual void editNameOfItemAtIndex(std::int64_t) {}
  virtual void toggleQuickLook() {}
  virtual bool quickLookIsActive() { return false; }
  virtual void setLabelForSelectedItems(std::int64_t) {}
  virtual void setRatingForSelectedItems(std::int64_t) {}
  virtual void refreshList() {}
  virtual void scrollToBegin() {}
  virtual void scrollToEnd() {}
  virtual void deselectAll() {}
  /// The move-folders controller's answer to the key (move, copy or alias shortcuts).
  virtual bool handleMoveFolderShortcutEvent(const ODBrowserKeyEvent&) { return false; }
  virtual bool handleShiftKey(QChar) { return false; }
  /// Click semantics; answers whether the selection changed.
  virtual bool selectItemAtIndex(std::int64_t, bool /*command*/, bool /*shift*/) { return false; }
  virtual void selectItem(const ODItem::Ptr&, bool /*extend*/) {}
  virtual void scrollToItemAtIndex(std::int64_t) {}
  /// A movement or scrolling action of the concrete view; false when it has none.
  virtual bool performTextAction(ODBrowserTextAction) { return false; }
};

class ODBrowserKeyboard {
 public:
  ODBrowserKeyboard(ODBrowserViewCore& view, ODBrowserKeyboardHost& host);
  ~ODBrowserKeyboard();
  ODBrowserKeyboard(const ODBrowserKeyboard&) = delete;
  ODBrowserKeyboard& operator=(const ODBrowserKeyboard&) = delete;

  /// The dispatch; false when the key goes on to the widget's own handling (no
  /// characters, Tab, or a key no handler nor action takes).
  bool keyDown(const ODBrowserKeyEvent& event);

  bool handleCommandOptionKey(QChar c);
  bool handleCommandKey(QChar c);
  bool handleViewModeKey(QChar c);
  bool handleCommandShiftKey(QChar c);
  bool handleMoveFolderShortcut(const ODBrowserKeyEvent& event);
  bool handleKey(QChar c, const ODBrowserKeyEvent& event);
  bool handleCursorKeys(QChar c);
  bool handleEscapeKeyDown(QChar c);

  // Text-system actions.
  void insertText(const QString& text);
  void insertNewline();
  void deleteBackward();
  void deleteForward();
  void deleteToBeginningOfLine();

  // Type-select.
  std::optional<QString> searchString() const;
  void appendToSearchString(const QString& text);
  bool highlightItemBySearchString();
  void clearSearch();
  ODItem::Ptr foundItem() const { return foundItem_; }

 private:
  bool handleDigit(QChar c, bool control);
  bool exactlyOneSelected() const;
  void enterOrOpen(const ODItem::Ptr& item);
  bool runTextAction(ODBrowserTextAction action, const ODBrowserKeyEvent& event);

  ODBrowserViewCore& view_;
  ODBrowserKeyboardHost& host_;
  std::optional<QString> search_;
  ODItem::Ptr foundItem_;
  DelayedCallId clearCall_ = 0;
};

}  // namespace od
