#include "Views/Palettes/ODTextObjectsPalette.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/AttributedString.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

struct Texts {
  Texts() {
    for (const char* s : {"zero", "one", "two", "three", "four"}) {
      auto t = ODText::text();
      t->setAttributedString(std::make_shared<AttributedString>(s));
      list->push_back(t);
    }
    palette.setTextArray(list, undo);
    palette.setSendAction([this](const std::string& action) { sent.push_back(action); });
    palette.updateTexts();
  }
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    for (const auto& t : *list) names.push_back(t->attributedString()->string);
    return names;
  }
  // The application and the core before the palette.
  bool started = (ensureTestApplication(), test::startCoreAsInstalled(), true);
  std::shared_ptr<ODTextList> list = std::make_shared<ODTextList>();
  std::shared_ptr<ODUndoManager> undo = std::make_shared<ODUndoManager>();
  std::vector<std::string> sent;
  ODTextObjectsPalette palette;
};

// Row 3 dropped above row 1 lands at index 1 as one undo step; undone it is back at 3.
// Drops above its own row or the next one change nothing and record nothing.
TEST(TextObjectsPalette, DraggingARowMovesItsTextWithUndo) {
  Texts f;
  f.palette.dragTextAtRow(3, 3);
  f.palette.dragTextAtRow(3, 4);
  EXPECT_EQ(f.undo->undoCount(), 0u);
  f.palette.dragTextAtRow(3, 1);
  EXPECT_EQ(f.order(), (std::vector<std::string>{"zero", "three", "one", "two", "four"}));
  EXPECT_EQ(f.palette.selectedRow(), 1);
  ASSERT_EQ(f.undo->undoCount(), 1u);
  ASSERT_TRUE(f.undo->undo());
  EXPECT_EQ(f.order(), (std::vector<std::string>{"zero", "one", "two", "three", "four"}));
  ASSERT_TRUE(f.undo->redo());
  EXPECT_EQ(f.order(), (std::vector<std::string>{"zero", "three", "one", "two", "four"}));
  EXPECT_EQ(f.palette.tableView()->model()->data(f.palette.tableView()->model()->index(1, 1)).toString(), "three");
}

// The image window's selection is shown without being sent back; the user's is sent.
// Flatten needs a visible selected text, delete a selected one, flatten all a text.
TEST(TextObjectsPalette, SelectionAndButtons) {
  Texts f;
  f.palette.setDeletingTextEnabled(true);
  f.palette.setFlatteningTextEnabled(true);
  EXPECT_FALSE(f.palette.deleteButton()->isEnabled());
  EXPECT_FALSE(f.palette.flattenButton()->isEnabled());
  EXPECT_TRUE(f.palette.flattenAllButton()->isEnabled());
  f.palette.setSelectedText((*f.list)[2]);
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.palette.selectedText(), (*f.list)[2]);
  EXPECT_TRUE(f.palette.deleteButton()->isEnabled());
  EXPECT_TRUE(f.palette.flattenButton()->isEnabled());
  f.palette.setTextVisible(2, false);
  EXPECT_FALSE((*f.list)[2]->isVisible());
  EXPECT_FALSE(f.palette.flattenButton()->isEnabled());
  f.palette.setTextVisible(2, true);
  EXPECT_TRUE(f.palette.flattenButton()->isEnabled());
  f.palette.tableView()->selectRow(4);
  EXPECT_EQ(f.sent, (std::vector<std::string>{"changeSelectedText:"}));
  f.palette.flattenButton()->click();
  EXPECT_EQ(f.sent.back(), "flattenText:");
  // While a text is typed nothing is deleted or flattened from here.
  f.palette.setDeletingTextEnabled(false);
  f.palette.setFlatteningTextEnabled(false);
  EXPECT_FALSE(f.palette.deleteButton()->isEnabled());
  EXPECT_FALSE(f.palette.flattenAllButton()->isEnabled());
  f.palette.setTextArray(nullptr, nullptr);
  f.palette.updateTexts();
  EXPECT_EQ(f.palette.tableView()->model()->rowCount(), 0);
}

}  // namespace
}  // namespace od
