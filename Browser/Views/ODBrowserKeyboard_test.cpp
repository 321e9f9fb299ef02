/*
 * Drives the keyboard with made-up key events against a view that is core and host in one, then
 * checks what was recorded. The fixture fills a folder with four small files and shows it through
 * a real data source. Settings that a test switches on are removed again in TearDown. Type-select
 * timing runs on a stepped clock, so the test moves time itself instead of waiting. The last test
 * calls interpretKeyEvent directly, without a view.
 */
#include "Browser/Views/ODBrowserKeyboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
namespace K = ODBrowserKeys;
using A = ODBrowserTextAction;

// A view that records what the keys asked of it.
struct RecordingKeyView : ODBrowserViewCore, ODBrowserKeyboardHost {
  std::vector<std::int64_t> ratings, labels, tabs;
  std::vector<A> actions;
  std::vector<std::vector<ODItem::Ptr>> opened;
  int quickLookToggles = 0, moveFolderKeys = 0, scrolledToBegin = 0, selectionNotices = 0;
  bool quickLookOpen = false;
  std::optional<std::string> moveFolder1;

  void setRatingForSelectedItems(std::int64_t r) override { ratings.push_back(r); }
  void setLabelForSelectedItems(std::int64_t l) override { labels.push_back(l); }
  void setCurrentTab(int t) override { tabs.push_back(t); }
  void openFiles(const std::vector<ODItem::Ptr>& items) override { opened.push_back(items); }
  void toggleQuickLook() override { ++quickLookToggles, quickLookOpen = !quickLookOpen; }
  bool quickLookIsActive() override { return quickLookOpen; }
  void scrollToBegin() override { ++scrolledToBegin; }
  std::optional<std::string> moveFolderPathAtIndex(int i) override { return i == 1 ? moveFolder1 : std::nullopt; }
  bool handleMoveFolderShortcutEvent(const ODBrowserKeyEvent& e) override {
    // Claims only the character 2 with command, and only while a folder is set. Other digits with
    // Ctrl are refused, so keyDown's own rule for them is what gets tested.
    const bool mine = e.command && moveFolder1 && e.characters == "2";
    moveFolderKeys += mine;
    return mine;
  }
  // Takes whatever action comes, so a true from keyDown says little by itself; the recorded list
  // shows which action ran.
  bool performTextAction(A a) override {
    actions.push_back(a);
    return true;
  }
  bool selectItemAtIndex(std::int64_t index, bool, bool) override {
    const auto item = itemAtIndex(index);
    // Follows the host's contract: false when the item is already the sole selection. No notice is
    // sent from here, since the keyboard sends it.
    if (!item || (item->isSelected() && selectedItemsInOrder().size() == 1)) return false;
    for (const auto& other : allItems()) other->setSelected(false);
    item->setSelected(true);
    return true;
  }
  void deselectAll() override {
    for (const auto& item : allItems()) item->setSelected(false);
  }
  void notifySelectionDidChange() override { ++selectionNotices; }
};

// Both character strings are the same, with no control codes for Ctrl. Option stays false; a test
// that needs it sets it by hand.
ODBrowserKeyEvent key(QString chars, bool command = false, bool control = false, bool shift = false) {
  ODBrowserKeyEvent e;
  e.characters = e.charactersIgnoringModifiers = chars;
  e.command = command, e.control = control, e.shift = shift;
  return e;
}
ODBrowserKeyEvent key(char16_t c, bool command = false, bool control = false, bool shift = false) {
  return key(QString(QChar(c)), command, control, shift);
}

class BrowserKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    // Work left on the shared queue must not run in the middle of this test.
    drainMainQueue();
    defaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    dir = users.home() + "/Keys";
    fs::create_directories(dir);
    for (const char* name : {"apple.jpg", "apricot.jpg", "banana.jpg", "my pic.jpg"})
      std::ofstream(dir + "/" + name) << "x";
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view.setDataSource(source);
    ASSERT_EQ(view.numberOfItems(), 4);
  }
  void TearDown() override {
    // The defaults are shared by the whole process, so a key left set would change the tests that
    // follow. Removing is enough, as the tests count on unset keys.
    for (const char* k : {"ODBrowserAutomaticVolumesDiscovery", "ODKeyboardBehaviour", "ODBrowserCursorStop",
                          "ODBrowserKeyboardSpaceBehaviour"})
      defaults().removeObjectForKey(k);
    drainMainQueue();
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  // Sets the flags on the items directly, past the host, so no notice is counted. The indexes must
  // exist.
  void select(std::initializer_list<std::int64_t> indexes) {
    for (const auto& item : view.allItems()) item->setSelected(false);
    for (std::int64_t i : indexes) view.itemAtIndex(i)->setSelected(true);
  }
  std::string selectedName() const {
    const auto first = view.firstItem();
    return first ? first->displayName() : "";
  }
  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  RecordingKeyView view;
  // Declared after the view it refers to twice, and so destroyed before it.
  ODBrowserKeyboard keyboard{view, view};
};

TEST_F(BrowserKeyboard, DigitsSetRatingsAndLabelsByEitherTable) {
  select({0});
  // 0 gives rating 0 and label 0, 1 a rating, 7 label 5 and 8 label 2.
  for (char16_t d : std::u16string_view(u"0178")) EXPECT_TRUE(keyboard.keyDown(key(d)));
  EXPECT_EQ(view.ratings, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(view.labels, (std::vector<std::int64_t>{0, 5, 2}));

  view.ratings.clear(), view.labels.clear();
  defaults().setBool(true, "ODKeyboardBehaviour");
  // Under the other setting Meta+3 rates 3, while plain 3 and 2 are looked up as labels 5 and 7.
  EXPECT_TRUE(keyboard.keyDown(key(u'3', false, /*control*/ true)));
  EXPECT_TRUE(keyboard.keyDown(key(u'3')));
  EXPECT_TRUE(keyboard.keyDown(key(u'8')));  // consumed, does nothing
  EXPECT_TRUE(keyboard.keyDown(key(u'2')));
  EXPECT_EQ(view.ratings, (std::vector<std::int64_t>{3}));
  EXPECT_EQ(view.labels, (std::vector<std::int64_t>{5, 7}));
  EXPECT_TRUE(view.actions.empty());
}

TEST_F(BrowserKeyboard, ReturnWithTwoSelectedOpensThem) {
  select({1, 2});
  // Renaming needs exactly one selected item, so the key goes on to insertNewline.
  EXPECT_TRUE(keyboard.keyDown(key(K::kReturn)));
  ASSERT_EQ(view.opened.size(), 1u);
  EXPECT_EQ(view.opened[0].size(), 2u);
}

// Ctrl with a digit is a move-folder key whether or not its slot holds a folder, and
// never a rating; Alt with 1 to 3 switches the item view.
TEST_F(BrowserKeyboard, CommandDigitsMoveAltDigitsSwitchTabs) {
  // No folder is set yet: the host refuses both keys and keyDown consumes them all the same.
  EXPECT_TRUE(keyboard.keyDown(key(u'1', true)));
  EXPECT_TRUE(keyboard.keyDown(key(u'5', true, /*control*/ true)));
  view.moveFolder1 = "/elsewhere";
  EXPECT_TRUE(keyboard.keyDown(key(u'2', true)));
  EXPECT_EQ(view.moveFolderKeys, 1);
  EXPECT_TRUE(view.tabs.empty());
  EXPECT_TRUE(view.ratings.empty());
  EXPECT_TRUE(view.labels.empty());
  ODBrowserKeyEvent alt = key(u'3');
  alt.option = true;
  EXPECT_TRUE(keyboard.keyDown(alt));
  // Tabs count from 0, so the key 3 gives 2.
  EXPECT_EQ(view.tabs, (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(view.ratings.empty());
}

TEST_F(BrowserKeyboard, CursorStopSwallowsLeftAtTheFirstItemUnlessShift) {
  defaults().setBool(true, "ODBrowserCursorStop");
  select({0});
  EXPECT_TRUE(keyboard.keyDown(key(K::kLeftArrow)));
  EXPECT_TRUE(view.actions.empty());
  // Shift skips the stop, and so does an item that is not at the edge.
  EXPECT_TRUE(keyboard.keyDown(key(K::kLeftArrow, false, false, true)));
  EXPECT_EQ(view.actions, (std::vector<A>{A::moveLeftAndModifySelection}));
  select({1});
  EXPECT_TRUE(keyboard.keyDown(key(K::kLeftArrow)));
  EXPECT_EQ(view.actions.back(), A::moveLeft);
}

TEST_F(BrowserKeyboard, EscapeTabHomeAndSpace) {
  view.quickLookOpen = true;
  EXPECT_TRUE(keyboard.keyDown(key(K::kEscape)));  // nothing selected: quick look closes
  EXPECT_FALSE(view.quickLookOpen);
  EXPECT_FALSE(keyboard.keyDown(key(K::kEscape)));  // nothing left to do
  EXPECT_FALSE(keyboard.keyDown(key(K::kTab)));     // goes on to the focus chain
  EXPECT_TRUE(keyboard.keyDown(key(K::kHome)));     // scrolls, then still interpreted
  EXPECT_EQ(view.scrolledToBegin, 1);
  EXPECT_EQ(view.actions, (std::vector<A>{A::scrollToBeginningOfDocument}));
  EXPECT_TRUE(keyboard.keyDown(key(K::kSpace)));
  // Once for the Escape that closed it, once for Space; the second Escape added none.
  EXPECT_EQ(view.quickLookToggles, 2);
  EXPECT_FALSE(keyboard.keyDown(ODBrowserKeyEvent{}));
}

TEST_F(BrowserKeyboard, TypeSelectJoinsSpacesAndClearsOneSecondAfterTheLastKey) {
  test::SteppedMainQueueClock clock;
  // The third key is a space. It joins the string because "MY" is already there; with no search
  // running it would toggle quick look.
  for (char16_t c : std::u16string_view(u"MY ")) EXPECT_TRUE(keyboard.keyDown(key(c)));
  EXPECT_EQ(keyboard.searchString(), QString("MY "));
  EXPECT_EQ(selectedName(), "my pic.jpg");
  EXPECT_EQ(view.selectionNotices, 1);  // one change announced, though three keys matched
  EXPECT_EQ(view.quickLookToggles, 0);
  // One millisecond past the delay of 1000.
  clock.step(std::chrono::milliseconds(1001));
  EXPECT_EQ(keyboard.searchString(), std::nullopt);

  // A first character that matches nothing clears at once.
  keyboard.keyDown(key(u'z'));
  EXPECT_EQ(keyboard.searchString(), std::nullopt);

  // The first of two characters matches: both stay until the clock passes one second,
  // and the item the first selected stays selected.
  keyboard.keyDown(key(u'b'));
  clock.step(std::chrono::milliseconds(600));
  // At 600 into the delay x restarts it. The next step ends 1599 after b but 999 after x, so the
  // string is still there; 2 more pass the limit.
  keyboard.keyDown(key(u'x'));
  EXPECT_EQ(keyboard.searchString(), QString("bx"));
  EXPECT_EQ(selectedName(), "banana.jpg");
  // The failed match for "bx" sent none; the second notice came from b.
  EXPECT_EQ(view.selectionNotices, 2);
  clock.step(std::chrono::milliseconds(999));
  EXPECT_EQ(keyboard.searchString(), QString("bx"));
  clock.step(std::chrono::milliseconds(2));
  EXPECT_EQ(keyboard.searchString(), std::nullopt);
  EXPECT_EQ(selectedName(), "banana.jpg");

  // Longer than every name: no match and no failure.
  keyboard.appendToSearchString("banana.jpgs");
  // Called without insertText, so no delayed clear is scheduled.
  EXPECT_FALSE(keyboard.highlightItemBySearchString());
}

TEST(BrowserKeyInterpretation, StandardBindings) {
  // Ctrl changes Delete from deleteBackward to deleteToBeginningOfLine, Meta turns q from text
  // into none, and F5 is none because it lies in the function-key range.
  struct Case {
    ODBrowserKeyEvent event;
    A action;
  } cases[] = {
      {key(K::kUpArrow), A::moveUp},
      {key(K::kDownArrow, false, false, true), A::moveDownAndModifySelection},
      {key(K::kPageDown), A::scrollPageDown},
      {key(K::kDelete), A::deleteBackward},
      {key(K::kDelete, true), A::deleteToBeginningOfLine},
      {key(K::kForwardDelete), A::deleteForward},
      {key(u'a', true), A::selectAll},
      {key(u'q'), A::insertText},
      {key(u'q', false, true), A::none},
      {key(K::kF5), A::none},
  };
  for (const auto& c : cases) EXPECT_EQ(interpretKeyEvent(c.event), c.action) << c.event.characters.toStdString();
}

}  // namespace
}  // namespace od
