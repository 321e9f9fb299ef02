#include <gtest/gtest.h>

#include <cmath>

#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::FakeImageViewHost;
using testsupport::ImageViewFixture;

// The window's field editor: a frame and a string. Sized to fit, it is 8 points per
// character plus its inset wide (40 when empty) and 20 high.
struct FakeFieldEditor : ODImageViewFieldEditor {
  CGRect frame_{};
  AttributedString storage;
  bool autoFit = false, shown = false;
  ODImageView* delegate = nullptr;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  CGPoint insertion{-1, -1};
  CGSize container{};

  CGRect frame() const override { return frame_; }
  void setFrame(CGRect f) override { frame_ = f; }
  void setResizable(bool, bool) override {}
  void setTextContainerInset(CGSize) override {}
  void setTextContainerSize(CGSize s) override { container = s; }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& d) override { data = d; }
  void setDelegate(ODImageView* v) override { delegate = v; }
  AttributedString textStorage() const override { return storage; }
  void setTextStorage(const AttributedString& t) override { storage = t; }
  bool isAutoFit() const override { return autoFit; }
  void setAutoFit(bool f) override { autoFit = f; }
  void sizeToFit(bool centre) override {
    const double w = storage.string.empty() ? 40 : 8.0 * double(storage.string.size()) + 4;
    frame_ = CGRectMake(frame_.origin.x, centre ? frame_.origin.y - 10 : frame_.origin.y, w, 20);
  }
  void setInsertionPointAtPoint(CGPoint p) override { insertion = p; }
  void addToView() override { shown = true; }
  void removeFromView() override { shown = false; }

  /// Typing: the text changes and the view hears of it.
  void type(const std::string& text) {
    storage = AttributedString(text);
    sizeToFit(false);
    if (delegate) delegate->textDidChange();
  }
};

struct TextHost : FakeImageViewHost {
  FakeFieldEditor editor;
  bool editorIsFirstResponder = false;
  bool escape = false;
  std::vector<int> changeCounts;
  std::vector<std::string> readouts;
  bool readoutShown = false;

  ODImageViewFieldEditor* fieldEditor(bool) override { return &editor; }
  void makeFirstResponder(ODImageViewFieldEditor* e) override {
    if (!e && editorIsFirstResponder) {
      editorIsFirstResponder = false;
      if (editor.delegate) editor.delegate->textDidEndEditing();
    }
    if (e) editorIsFirstResponder = true;
  }
  bool currentEventIsEscapeKey() const override { return escape; }
  void updateChangeCount(int change) override { changeCounts.push_back(change); }
  void showAngleReadout(const std::string& text, CGPoint) override {
    readouts.push_back(text);
    readoutShown = true;
  }
  void hideAngleReadout() override { readoutShown = false; }
};

struct SelectionDelegate : testsupport::RecordingImageViewDelegate {
  std::vector<ODText*> selected;
  int removedAll = 0, began = 0, ended = 0;
  void selectText(ODText* t, ODImageView*) override { selected.push_back(t); }
  void removeAllTextsInImageView(ODImageView*) override { ++removedAll; }
  void beginTextEditingInImageView(ODImageView*) override { ++began; }
  void endTextEditingTextInImageView(ODImageView*) override { ++ended; }
};

// A 200 x 200 picture at 100 % with the text tool.
class ImageViewTexts : public ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    defaults->setBool(false, "ODGradientFrame");
    host = textHost = std::make_shared<TextHost>();
    view = std::make_unique<ODImageView>(host);
    delegate = std::make_shared<SelectionDelegate>();
    delegate->abilities = {ODImageViewAbility::selectText, ODImageViewAbility::removeAllTexts,
                           ODImageViewAbility::beginTextEditing, ODImageViewAbility::endTextEditing};
    view->setDelegate(delegate);
    data = picture(200, 200);
    data->setCurrentTool(20);
    view->setImageData(data);
    ODText::setProportionalConstraintQuery(nullptr);
  }
  void TearDown() override {
    ODText::setProportionalConstraintQuery(nullptr);
    ImageViewFixture::TearDown();
  }
  static std::shared_ptr<ODText> makeText(CGRect r, const std::string& s = "Hi") {
    auto t = ODText::text();
    t->setRect(r);
    t->setAttributedString(std::make_shared<AttributedString>(s));
    return t;
  }
  ODTextList& texts() { return *view->textArray(); }
  std::shared_ptr<TextHost> textHost;
  std::shared_ptr<SelectionDelegate> delegate;
  std::shared_ptr<ODImageDocumentDataBridge> data;
};

// Inserting and removing are each other's "Text" undo; the selection follows its
// object, not its index; every text in the list points back to the view and the
// document and repaints where it changes.
TEST_F(ImageViewTexts, InsertAndRemoveUndoEachOtherAndTheSelectionFollowsItsText) {
  auto a = makeText(CGRectMake(10, 10, 50, 20)), b = makeText(CGRectMake(100, 100, 50, 20));
  ASSERT_TRUE(view->insertTextAtIndex(a, 0));
  view->setSelectedText(a);
  ASSERT_TRUE(view->insertTextAtIndex(b, 0));
  EXPECT_EQ(view->selectedTextIndex(), 1);
  EXPECT_EQ(view->selectedText(), a);
  EXPECT_EQ(undo->undoActionName(), "Text");
  EXPECT_FALSE(a->imageView().expired());
  EXPECT_EQ(a->undoManagerInterface().lock(), data);

  // A change of an observed text repaints its old and its new place.
  host->redrawnRects.clear();
  a->setRect(CGRectMake(20, 10, 50, 20));
  EXPECT_GE(host->redrawnRects.size(), 2u);

  const std::size_t steps = undo->undoCount();
  ASSERT_TRUE(view->removeTextAtIndex(0));
  EXPECT_EQ(view->selectedTextIndex(), 0);
  EXPECT_TRUE(b->imageView().expired());
  EXPECT_TRUE(b->undoManagerInterface().expired());
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(undo->undoCount(), steps);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], b);
  EXPECT_EQ(view->selectedText(), a);

  // Indexes outside the list are refused.
  EXPECT_FALSE(view->removeTextAtIndex(2));
  EXPECT_FALSE(view->insertTextAtIndex(makeText(CGRectMake(0, 0, 5, 5)), 3));
  EXPECT_FALSE(view->insertTextAtIndex(a, 0));  // already there
}

// Removing all of n texts registers n steps whose undoing restores the order; the
// clean-up registers none and empties the list; the undo steps made before it then
// name indexes that are gone and are refused without harm.
TEST_F(ImageViewTexts, RemoveAllIsOneStepPerTextAndUndoAfterACleanUpIsRefused) {
  std::vector<std::shared_ptr<ODText>> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(makeText(CGRectMake(10 + 40 * i, 10, 30, 20)));
    view->insertTextAtIndex(made.back(), std::int64_t(i));
  }
  const std::size_t before = undo->undoCount();
  view->removeAllTexts();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(undo->undoCount(), before + 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(undo->undo());
  EXPECT_EQ(texts(), (ODTextList{made[0], made[1], made[2]}));

  view->setSelectedText(made[1]);
  const std::size_t kept = undo->undoCount();
  const int told = delegate->removedAll;
  view->cleanupTexts();
  EXPECT_EQ(undo->undoCount(), kept);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(view->selectedTextIndex(), -1);
  EXPECT_EQ(delegate->removedAll, told + 1);
  EXPECT_TRUE(made[0]->imageView().expired());
  // The steps left remove the texts at 2, 1 and 0 of the old list, none of which is
  // in the list now.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(texts().empty());
  }
}

// The front-most visible text wins; an invisible one is never hit; the hit rectangle
// has its bottom raised by one and its right edge moved in by one, grown by 4 view
// points (4 pixels at 100 %); a turned text is hit in its own space.
TEST_F(ImageViewTexts, HitTestTakesTheFrontMostVisibleText) {
  auto back = makeText(CGRectMake(20, 20, 100, 50)), front = makeText(CGRectMake(60, 40, 100, 50));
  view->insertTextAtIndex(back, 0);
  view->insertTextAtIndex(front, 0);
  struct Case {
    CGPoint p;
    std::int64_t index;
  };
  for (const Case& c : {Case{{70, 50}, 0}, Case{{30, 30}, 1}, Case{{16, 30}, 1}, Case{{15.9, 30}, -1},
                        Case{{30, 17}, 1}, Case{{30, 16.9}, -1}, Case{{162.9, 60}, 0}, Case{{163, 60}, -1},
                        Case{{100, 93.9}, 0}, Case{{100, 94}, -1}}) {
    SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y);
    EXPECT_EQ(view->textHitTestAtPoint(c.p), c.index);
  }
  front->setVisible(false);
  EXPECT_EQ(view->textHitTestAtPoint(CGPointMake(70, 50)), 1);
  front->setVisible(true);
  front->setAngle(M_PI / 2);  // 50 wide and 100 high about its centre (110, 65)
  EXPECT_EQ(view->textHitTestAtPoint(CGPointMake(110, 110)), 0);
  EXPECT_EQ(view->textHitTestAtPoint(CGPointMake(150, 65)), -1);
}

// Typing a new text inserts it at the front as one "Text" step; the edit keeps Undo
// off until the commit; Escape keeps the text selected, any other end drops the
// selection; typing nothing leaves nothing; emptying a text removes it as one step
// that undo puts back at its index.
TEST_F(ImageViewTexts, EditingInPlaceCommitsTheTypedText) {
  FakeFieldEditor& editor = textHost->editor;
  struct Case {
    const char* typed;
    bool escape;
    std::size_t count;
    std::int64_t selected;
    CGPoint click;
  };
  for (const Case& c : {Case{"", false, 0, -1, {150, 150}}, Case{"Hello", false, 1, -1, {20, 150}},
                        Case{"World", true, 2, 0, {20, 60}}}) {
    SCOPED_TRACE(c.typed);
    view->mouseDown(at(c.click));
    view->mouseUp(at(c.click));
    ASSERT_TRUE(view->hasEditedText());
    EXPECT_TRUE(editor.shown);
    EXPECT_EQ(editor.delegate, view.get());
    EXPECT_EQ(view->editedTextIndex(), -1);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(view->hasSelectedText());
    if (*c.typed) {
      editor.type(c.typed);
      ASSERT_TRUE(view->editedText());
      EXPECT_EQ(view->editedText()->attributedString()->string, c.typed);
    } else {
      EXPECT_FALSE(view->editedText());
    }
    // A press while typing belongs to the editor.
    view->mouseDown(at(CGPointMake(10, 10)));
    view->mouseUp(at(CGPointMake(10, 10)));
    EXPECT_TRUE(view->hasEditedText());
    textHost->escape = c.escape;
    textHost->makeFirstResponder(nullptr);  // the editor resigns: Escape, or a click elsewhere
    textHost->escape = false;
    EXPECT_FALSE(view->hasEditedText());
    EXPECT_FALSE(editor.shown);
    EXPECT_EQ(texts().size(), c.count);
    EXPECT_EQ(view->selectedTextIndex(), c.selected);
    if (c.count) {
      EXPECT_EQ(texts()[0]->attributedString()->string, c.typed);
      EXPECT_EQ(undo->undoActionName(), "Text");
      EXPECT_TRUE(texts()[0]->isAutoFit());
    }
    EXPECT_TRUE(editor.storage.string.empty());
  }
  EXPECT_EQ(textHost->changeCounts.front(), 256);
  EXPECT_EQ(textHost->changeCounts.back(), 257);

  // A double click on "World" edits it; deleting every character removes it.
  const std::shared_ptr<ODText> world = texts()[0];
  const CGPoint inside = CGPointMake(world->rect().origin.x + 5, world->rect().origin.y + 5);
  view->mouseDown(at(inside, false, 2));
  view->mouseUp(at(inside, false, 2));
  ASSERT_TRUE(view->hasEditedText());
  EXPECT_EQ(view->editedTextIndex(), 0);
  EXPECT_EQ(editor.storage.string, "World");
  editor.type("");
  view->setSelectedText(nullptr);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0]->attributedString()->string, "Hello");
  ASSERT_TRUE(undo->undo());
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], world);
}

// Selecting a text that is not in the list deselects and reports nil; restyling
// replaces the attributes over the whole string, drops the shadow and turns the text
// by an angle in degrees.
TEST_F(ImageViewTexts, SelectingAndRestyling) {
  auto t = makeText(CGRectMake(10, 10, 80, 30), "abc");
  ODTextAttributes shadowed;
  shadowed.shadow = ODTextShadow{1, -1, 0, ODRGBAColor::black()};
  t->attributedString()->runs.front().attributes = std::make_shared<ODTextAttributes>(shadowed);
  view->insertTextAtIndex(t, 0);
  view->setSelectedText(t);
  ASSERT_EQ(delegate->selected.back(), t.get());
  view->setSelectedText(makeText(CGRectMake(0, 0, 5, 5)));
  EXPECT_EQ(view->selectedTextIndex(), -1);
  EXPECT_EQ(delegate->selected.back(), nullptr);

  view->setSelectedText(t);
  ODTextAttributes red;
  red.foregroundColor = ODRGBAColor{1, 0, 0, 1};
  view->setSelectedTextAttributes(red, 90.0f);
  const auto& after = *t->attributedString();
  ASSERT_EQ(after.runs.size(), 1u);
  EXPECT_FALSE(after.runs[0].attributes->shadow);
  EXPECT_EQ(after.runs[0].attributes->foregroundColor, red.foregroundColor);
  EXPECT_DOUBLE_EQ(t->angle(), M_PI / 2);
  // Undo turns it back, then brings the old string back.
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(t->angle(), 0);
  ASSERT_TRUE(undo->undo());
  EXPECT_TRUE(t->attributedString()->runs[0].attributes->shadow);

  // Nudging moves the selected text by one pixel; y grows upwards.
  const CGRect r = t->rect();
  view->moveTextForDirection(3);
  view->moveTextForDirection(0);
  EXPECT_EQ(t->rect().origin.x, r.origin.x - 1);
  EXPECT_EQ(t->rect().origin.y, r.origin.y + 1);
  view->correctTextElementsPositionWithXY(10, -5);
  EXPECT_EQ(t->rect().origin.x, r.origin.x + 9);
  EXPECT_EQ(t->rect().origin.y, r.origin.y - 4);
  view->removeSelectedText();
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(undo->undoActionName(), "Text");
}

// The press on a text: a click selects it and changes nothing; a drag on its body
// moves it (with Command too, the read-out hidden) and ends its auto-fit; Command on a
// corner knob turns it in tenths of a degree with the read-out.
TEST_F(ImageViewTexts, TheTextToolMovesAndTurnsTheTextUnderThePointer) {
  auto t = makeText(CGRectMake(50, 50, 60, 30));
  t->setAutoFit(true);
  view->insertTextAtIndex(t, 0);
  drag({{60, 60}});
  EXPECT_EQ(view->selectedText(), t);
  EXPECT_EQ(t->rect(), CGRectMake(50, 50, 60, 30));
  EXPECT_TRUE(t->isAutoFit());
  EXPECT_FALSE(view->hasEditedText());

  drag({{60, 60}, {65, 62}, {70, 64}}, true);
  EXPECT_EQ(t->rect(), CGRectMake(60, 54, 60, 30));
  EXPECT_FALSE(t->isAutoFit());
  EXPECT_TRUE(textHost->readouts.empty());

  // The top-right corner (120, 84) turned a quarter about the centre (90, 69).
  drag({{120, 84}, {100, 99}, {75, 99}}, true);
  const double degrees = t->angle() * 180 / M_PI;
  EXPECT_NEAR(degrees, 90.0, 0.05 + 1e-9);
  EXPECT_NEAR(degrees * 10, std::round(degrees * 10), 1e-6);  // whole tenths
  ASSERT_FALSE(textHost->readouts.empty());
  EXPECT_FALSE(textHost->readoutShown);
  EXPECT_EQ(ODImageView::angleReadoutTextForDegrees(-30), "330.0 \u00b0");
}

// With the proportions locked a corner drag of a 100 x 50 text keeps 2:1; without,
// width and height change apart.
TEST_F(ImageViewTexts, ResizingKeepsTheProportionWhenLocked) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    ODText::setProportionalConstraintQuery([locked] { return locked; });
    auto t = makeText(CGRectMake(0, 0, 100, 50));
    view->insertTextAtIndex(t, 0);
    drag({{100, 50}, {130, 55}});
    const CGSize s = t->rect().size;
    EXPECT_EQ(s.width, 130);
    if (locked)
      EXPECT_DOUBLE_EQ(s.width / s.height, 2.0);
    else
      EXPECT_EQ(s.height, 55);
    view->removeAllTexts();
  }
}

// The arrow tool: a double click on empty canvas does nothing, not even an edit.
TEST_F(ImageViewTexts, ArrowDoubleClickOnEmptyCanvasDoesNothing) {
  data->setCurrentTool(0);
  view->mouseDown(at(CGPointMake(100, 100), false, 2));
  view->mouseUp(at(CGPointMake(100, 100), false, 2));
  EXPECT_FALSE(view->hasEditedText());
  EXPECT_EQ(delegate->began, 0);
  EXPECT_FALSE(view->isMovingCurrentLayer());
}

}  // namespace
}  // namespace od
