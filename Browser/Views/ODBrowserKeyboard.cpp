/*
 * Decides what a key press does by trying handlers in a fixed order, where the first one to answer
 * true ends the dispatch. What none of them takes is turned into a text action by
 * interpretKeyEvent and carried out by runTextAction. Printable characters feed the type-select
 * search, whose state is the typed string, the item last found and the pending delayed clear. That
 * state also reaches back into the dispatch: while the search string holds text, Space is a
 * character and not a command.
 */
#include "Browser/Views/ODBrowserKeyboard.h"

#include <chrono>

#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace K = ODBrowserKeys;

namespace {

UserDefaults& keyboardDefaults() { return UserDefaults::standardUserDefaults(); }

QChar firstCharacter(const QString& s) { return s.isEmpty() ? QChar() : s.front(); }

constexpr std::chrono::milliseconds kTypeSelectClearDelay{1000};

}  // namespace

// Depends on the event alone. Named keys are matched before command and control are tested, so
// those tests further down decide about letters and other text.
ODBrowserTextAction interpretKeyEvent(const ODBrowserKeyEvent& event) {
  using A = ODBrowserTextAction;
  const QChar c = firstCharacter(event.characters);
  if (c.isNull()) return A::none;
  const char16_t u = c.unicode();
  const bool shift = event.shift;
  switch (u) {
    case K::kUpArrow:
      return shift ? A::moveUpAndModifySelection : A::moveUp;
    case K::kDownArrow:
      return shift ? A::moveDownAndModifySelection : A::moveDown;
    case K::kLeftArrow:
      return shift ? A::moveLeftAndModifySelection : A::moveLeft;
    case K::kRightArrow:
      return shift ? A::moveRightAndModifySelection : A::moveRight;
    case K::kPageUp:
      return A::scrollPageUp;
    case K::kPageDown:
      return A::scrollPageDown;
    case K::kHome:
      return A::scrollToBeginningOfDocument;
    case K::kEnd:
      return A::scrollToEndOfDocument;
    case K::kReturn:
    case K::kEnter:
      return A::insertNewline;
    case K::kBackspace:
    case K::kDelete:
      return event.command ? A::deleteToBeginningOfLine : A::deleteBackward;
    case K::kForwardDelete:
      return A::deleteForward;
    default:
      break;
  }
  // Select all has to be tested before the next line, which refuses any key with command. The
  // letter comes from the unmodified characters because Ctrl can turn the typed one into a control
  // code.
  if (event.command && firstCharacter(event.charactersIgnoringModifiers).toUpper() == QChar('A')) return A::selectAll;
  if (event.command || event.control || (u >= 0xF700 && u <= 0xF8FF) || !c.isPrint()) return A::none;
  return A::insertText;
}

ODBrowserKeyboard::ODBrowserKeyboard(ODBrowserViewCore& view, ODBrowserKeyboardHost& host)
    : view_(view), host_(host) {}

// The delayed clear captures this, so it must not outlive the keyboard.
ODBrowserKeyboard::~ODBrowserKeyboard() {
  if (clearCall_) cancelDelayedCall(clearCall_);
}

bool ODBrowserKeyboard::keyDown(const ODBrowserKeyEvent& event) {
  const QString chars = event.characters.toUpper();
  const QString plain = event.charactersIgnoringModifiers.toUpper();
  if (chars.isEmpty()) return false;
  const QChar c = chars.front();
  const QChar k = firstCharacter(plain);

  // The first match wins, and none of these ends the dispatch. Shift, command and N run newFolder;
  // handleCommandShiftKey is reached when no combination above it fits.
  if (event.option && k == QChar('M'))
    host_.moveMainAreaToIfSelected();
  else if (event.option && k == QChar('C'))
    host_.copyMainAreaToIfSelected();
  else if (event.shift && event.command && k == QChar('N'))
    host_.newFolder();
  else if (event.option && event.command && k == QChar('N'))
    host_.newFolderWithFiles();
  else if (event.shift && event.command)
    handleCommandShiftKey(c);

  // Tried ahead of handleKey, which would take Alt+1 to Alt+3 as plain digits.
  if (event.option && !event.command && !event.control && handleViewModeKey(k)) return true;
  if (event.option && event.command && handleCommandOptionKey(k)) return true;
  if (event.command && handleCommandKey(c)) return true;
  if (event.shift && host_.handleShiftKey(c)) return true;
  if (handleMoveFolderShortcut(event)) return true;
  // Ctrl with a digit belongs to the move folders alone, also when its slot holds no
  // folder (the alert said so): it never falls through to the rating digits.
  if (event.command && k >= QChar('0') && k <= QChar('9')) return true;
  if (handleKey(c, event)) return true;
  if (c.unicode() == K::kTab) return false;
  if (!event.command && !event.shift && handleCursorKeys(c)) return true;
  if (handleEscapeKeyDown(c)) return true;
  return runTextAction(interpretKeyEvent(event), event);
}

bool ODBrowserKeyboard::runTextAction(ODBrowserTextAction action, const ODBrowserKeyEvent& event) {
  using A = ODBrowserTextAction;
  switch (action) {
    case A::none:
      return false;
    case A::insertText:
      insertText(event.characters);
      return true;
    case A::insertNewline:
      insertNewline();
      return true;
    case A::deleteBackward:
      deleteBackward();
      return true;
    case A::deleteForward:
      deleteForward();
      return true;
    case A::deleteToBeginningOfLine:
      deleteToBeginningOfLine();
      return true;
    default:
      return host_.performTextAction(action);
  }
}

bool ODBrowserKeyboard::handleCommandOptionKey(QChar c) {
  if (c != QChar('A')) return false;
  host_.addItemsToDropArea(view_.selectedItemsInOrder());
  return true;
}

bool ODBrowserKeyboard::handleCommandKey(QChar c) {
  const char16_t u = c.unicode();
  if (u == K::kUpArrow) {
    host_.moveToEnclosingFolder();
    return true;
  }
  if (u == K::kDownArrow) {
    const auto selected = view_.selectedItemsInOrder();
    // One plain folder becomes the root. A package, a file or several items go to openFiles, and
    // so does an empty selection.
    if (selected.size() == 1 && selected.front()->isFolder() && !selected.front()->isPackage())
      host_.setRootItem(selected.front());
    else
      host_.openFiles(selected);
    return true;
  }
  return false;
}

// Alt+1 to Alt+3 show the icons, the list and the flow view. Ctrl with the digits
// belongs to the move folders, with Meta and Alt too; Alt alone is free of them.
bool ODBrowserKeyboard::handleViewModeKey(QChar c) {
  const char16_t u = c.unicode();
  if (u < '1' || u > '3') return false;
  host_.setCurrentTab(int(u - '1'));
  return true;
}

bool ODBrowserKeyboard::handleCommandShiftKey(QChar c) {
  if (c == QChar('O')) {
    host_.openWithOpenWithApp();
    return true;
  }
  if (c == QChar('N')) {
    host_.makeNewFolder();
    return true;
  }
  return false;
}

bool ODBrowserKeyboard::handleMoveFolderShortcut(const ODBrowserKeyEvent& event) {
  // Read before the host acts, because handling the key may change the selection. With last at 2,
  // the item then found at index 3 is selected without extending; if there is none, nothing more
  // is selected.
  const std::int64_t last = view_.lastSelectedItem();
  const bool handled = host_.handleMoveFolderShortcutEvent(event);
  if (handled && last != kODBrowserNotFound)
    if (const auto follower = view_.itemAtIndex(last + 1)) host_.selectItem(follower, false);
  return handled;
}

bool ODBrowserKeyboard::exactlyOneSelected() const {
  const std::int64_t f = view_.firstSelectedItem();
  return f != kODBrowserNotFound && f == view_.lastSelectedItem();
}

bool ODBrowserKeyboard::handleKey(QChar c, const ODBrowserKeyEvent& event) {
  const char16_t u = c.unicode();
  switch (u) {
    case K::kBackspace:
    case K::kDelete:
    case K::kForwardDelete:
      // The key is consumed even when trashing is not possible. Otherwise Backspace would go on to
      // deleteBackward, which leaves the folder.
      if (view_.canTrashFiles()) host_.executeTrashSelectedItems();
      return true;
    case K::kReturn:
    case K::kEnter:
      // With several items selected, Return passes on to insertNewline, which can open them.
      if (!exactlyOneSelected()) return false;
      host_.editNameOfItemAtIndex(view_.firstSelectedItem());
      return true;
    case K::kSpace: {
      // A running search takes the space as part of the name, as in "my pic".
      if (search_ && !search_->isEmpty()) return false;
      if (keyboardDefaults().integerForKey("ODBrowserKeyboardSpaceBehaviour") == 0) {
        host_.toggleQuickLook();
        return true;
      }
      const auto first = view_.firstItem();
      if (!first) return false;
      // One item decides for the whole selection: label 7 there clears the labels, another label
      // sets 7.
      host_.setLabelForSelectedItems(first->labelColor() == 7 ? 0 : 7);
      return true;
    }
    case K::kF5:
      host_.refreshList();
      return true;
    case K::kHome:
      // Answering false after the scroll lets the key go on to its text action.
      host_.scrollToBegin();
      return false;
    case K::kEnd:
      host_.scrollToEnd();
      return false;
    default:
      break;
  }
  if (u >= '0' && u <= '9') return handleDigit(c, event.control);
  return false;
}

// The digit must be 0 to 9, as it indexes a ten-entry table. Every digit is consumed, with or
// without an effect, so none goes on to type-select.
bool ODBrowserKeyboard::handleDigit(QChar c, bool control) {
  const int digit = c.unicode() - '0';
  if (!keyboardDefaults().boolForKey("ODKeyboardBehaviour")) {
    static constexpr int kLabels[10] = {0, -1, -1, -1, -1, -1, 6, 5, 2, 4};
    if (digit >= 0 && digit <= 5) host_.setRatingForSelectedItems(digit);
    // An entry of -1 sets no label. 0 sets rating 0 and label 0, 3 only a rating, 7 only label 5.
    if (kLabels[digit] >= 0) host_.setLabelForSelectedItems(kLabels[digit]);
    return true;
  }
  if (control) {
    if (digit <= 5) host_.setRatingForSelectedItems(digit);
    return true;
  }
  // The labels in the order of the Finder's menu; 8 and 9 name none.
  static constexpr int kMenuLabels[8] = {0, 6, 7, 5, 2, 4, 3, 1};
  if (digit <= 7) host_.setLabelForSelectedItems(kMenuLabels[digit]);
  return true;
}

bool ODBrowserKeyboard::handleCursorKeys(QChar c) {
  if (!keyboardDefaults().boolForKey("ODBrowserCursorStop") || !exactlyOneSelected()) return false;
  const std::int64_t index = view_.firstSelectedItem();
  const char16_t u = c.unicode();
  return (u == K::kRightArrow && index == view_.numberOfItems() - 1) || (u == K::kLeftArrow && index == 0);
}

// One press does both: it clears the selection and closes quick look. With neither to do, the key
// is passed on.
bool ODBrowserKeyboard::handleEscapeKeyDown(QChar c) {
  if (c.unicode() != K::kEscape) return false;
  bool did = false;
  if (view_.hasSelectedItems()) {
    host_.deselectAll();
    did = true;
  }
  if (host_.quickLookIsActive()) {
    host_.toggleQuickLook();
    did = true;
  }
  return did;
}

void ODBrowserKeyboard::enterOrOpen(const ODItem::Ptr& item) {
  if (item->isFolder() && !item->isPackage() && item->isSelected())
    host_.setRootItem(item);
  else if (item->isSelected())
    host_.openFiles(view_.selectedItemsInOrder());
}

void ODBrowserKeyboard::insertNewline() {
  if (const auto item = view_.itemAtIndex(view_.firstSelectedItem())) enterOrOpen(item);
}

void ODBrowserKeyboard::deleteBackward() { host_.moveToEnclosingFolder(); }
void ODBrowserKeyboard::deleteForward() { host_.trashSelectedItems(); }
void ODBrowserKeyboard::deleteToBeginningOfLine() { host_.trashSelectedItems(); }

void ODBrowserKeyboard::insertText(const QString& text) {
  appendToSearchString(text);
  const bool matched = highlightItemBySearchString();
  // A lone character without a match is dropped at once, so the next key starts anew. A longer
  // string stays until the delay ends: x typed after a matching b leaves "bx", even if no name
  // begins with it.
  if (!matched && search_->size() <= 1) {
    clearSearch();
    return;
  }
  // Restarted so that the delay counts from the last key.
  if (clearCall_) cancelDelayedCall(clearCall_);
  clearCall_ = performOnMainThreadAfterDelay(kTypeSelectClearDelay, [this] {
    // Zeroed because this call has run and must not be cancelled later.
    clearCall_ = 0;
    clearSearch();
  });
}

std::optional<QString> ODBrowserKeyboard::searchString() const { return search_; }

void ODBrowserKeyboard::appendToSearchString(const QString& text) {
  if (!search_) search_.emplace();
  search_->append(text);
}

bool ODBrowserKeyboard::highlightItemBySearchString() {
  if (!search_) return false;
  const std::int64_t count = view_.numberOfItems();
  for (std::int64_t i = 0; i < count; ++i) {
    const auto item = view_.itemAtIndex(i);
    if (!item) continue;
    const QString name = QString::fromStdString(item->displayName());
    if (name.size() < search_->size() || !name.startsWith(*search_, Qt::CaseInsensitive)) continue;
    // The answer means that a name matched, not that the selection changed. Typing further letters
    // of the same name stops here, without a second selection or notice.
    if (item == foundItem_) return true;
    if (host_.selectItemAtIndex(i, false, false)) {
      foundItem_ = item;
      host_.scrollToItemAtIndex(i);
      view_.notifySelectionDidChange();  // the host's click selection leaves the notice to its caller
    }
    return true;
  }
  return false;
}

// The found item goes too; otherwise a new search that leads to it would return early without
// selecting it.
void ODBrowserKeyboard::clearSearch() {
  search_.reset();
  foundItem_.reset();
}

}  // namespace od
