#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>
#include <set>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/Dialogs/ODTextEditor.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Views/Palettes/ODRedEyePalette.h"
#include "Views/Palettes/ODSlicePalette.h"
#include "Views/Palettes/ODTextPalette.h"
#include "Views/Palettes/ODToolSettingsRules.h"

namespace od {
namespace {

// The text palette and the red-eye palette of the real window over a 120 x 60 picture.
class TextPaletteWindow : public apptest::ImageWindowFixture {
 protected:
  ODImageDocumentWindowController* launchWithPicture() {
    const std::string png = folder.file("texts.png");
    apptest::makePicture(png, 120, 60);
    ODImageDocumentWindowController* window = launchAtActualSize(png);
    QApplication::processEvents();
    return window;
  }
  /// Chooses the text tool (after another tool, so that choosing it is a change) and
  /// gives the palette it brings.
  ODTextPalette* chooseTextTool() {
    auto data = document->documentData();
    data->setCurrentTool(2);
    data->setCurrentTool(20);
    return ODTextPalette::sharedInstanceIfExists();
  }
  static std::shared_ptr<const ODTextAttributes> firstAttributes(const ODText& text) {
    return text.attributedString() ? text.attributedString()->attributesAtIndex(0) : nullptr;
  }
};

// The text tool brings the palette; what is typed after a change takes it; a change with
// the text object selected restyles its whole text as one undoable step; the palette
// takes the attributes of a text selected.
TEST_F(TextPaletteWindow, ChangesReachTheEditedOrSelectedText) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODTextPalette* palette = chooseTextTool();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  // Families by their plain names, each once.
  const std::vector<std::string> families = palette->state().fontFamilies();
  for (const std::string& f : families) EXPECT_EQ(f.find(" ["), std::string::npos) << f;
  EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());
  palette->state().setBold(false);
  palette->state().setFontSize(12);

  ODCentralScrollView* scroll = window->scrollView();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  click(scroll->viewport(), QPointF(area.topLeft()) + QPointF(20.5, 30.5));
  auto* editor = dynamic_cast<ODTextEditor*>(scroll->fieldEditor(false));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(palette->textEditor(), editor);
  QTest::keyClicks(editor, QStringLiteral("a"));
  palette->state().setFontSize(20);  // typed from here on in 20 pixels
  QTest::keyClicks(editor, QStringLiteral("b"));
  const AttributedString typed = editor->textStorage();
  ASSERT_EQ(typed.string, "ab");
  EXPECT_EQ(typed.attributesAtIndex(0)->font->pointSize, 12);
  EXPECT_EQ(typed.attributesAtIndex(1)->font->pointSize, 20);
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(palette->textEditor(), nullptr);

  const auto texts = data->textObjects();
  ASSERT_EQ(texts->size(), 1u);
  const std::shared_ptr<ODText> text = texts->front();
  const CGRect before = text->rect();
  palette->state().setBold(true);
  QApplication::processEvents();
  palette->state().setFontSize(30);
  QApplication::processEvents();
  for (std::size_t i : {0u, 1u}) {
    auto a = text->attributedString()->attributesAtIndex(i);
    ASSERT_TRUE(a && a->font);
    EXPECT_EQ(a->font->pointSize, 30);
    EXPECT_TRUE(a->font->traits & kODFontBoldTrait);
  }
  EXPECT_GT(text->rect().size.height, before.size.height);  // an auto-fit text re-fitted
  ASSERT_TRUE(document->undoManager());
  document->undoManager()->undo();  // the size
  QApplication::processEvents();
  EXPECT_TRUE(firstAttributes(*text)->font->traits & kODFontBoldTrait);
  document->undoManager()->undo();  // the bold
  QApplication::processEvents();
  EXPECT_FALSE(firstAttributes(*text)->font->traits & kODFontBoldTrait);
  EXPECT_EQ(firstAttributes(*text)->font->pointSize, 12);

  // Selecting the text again shows its first character's attributes.
  window->imageView()->setSelectedText(nullptr);
  palette->state().setFontSize(50);
  window->imageView()->setSelectedText(text);
  EXPECT_EQ(palette->state().fontSize(), 12);
  EXPECT_FALSE(palette->state().isBold());
}

// Right-aligned text grows to the left: the editor keeps its right edge, and the text
// committed keeps the alignment.
TEST_F(TextPaletteWindow, RightAlignedTypingKeepsTheRightEdge) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODTextPalette* palette = chooseTextTool();
  ASSERT_NE(palette, nullptr);
  ODCentralScrollView* scroll = window->scrollView();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  click(scroll->viewport(), QPointF(area.topLeft()) + QPointF(80.5, 30.5));
  auto* editor = dynamic_cast<ODTextEditor*>(scroll->fieldEditor(false));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("a"));
  palette->state().setAlignment(ODTextAlignment::right);
  const CGRect before = editor->frame();
  QTest::keyClicks(editor, QStringLiteral("bbbb"));
  const CGRect after = editor->frame();
  EXPECT_GT(after.size.width, before.size.width);
  EXPECT_DOUBLE_EQ(after.origin.x + after.size.width, before.origin.x + before.size.width);
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_EQ(data->textObjects()->size(), 1u);
  auto a = firstAttributes(*data->textObjects()->front());
  ASSERT_TRUE(a && a->paragraphStyle);
  EXPECT_EQ(a->paragraphStyle->alignment, ODTextAlignment::right);
  palette->state().setAlignment(ODTextAlignment::natural);
}

// What is typed carries the palette's draw method, stroke colour, shadow and line
// height through the editor into the text object; a change of the draw method with the
// object selected restyles it as one undoable step, and the shadow switched off takes
// the shadow away.
TEST_F(TextPaletteWindow, OutlineShadowAndLineHeightReachTheText) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODTextPalette* palette = chooseTextTool();
  ASSERT_NE(palette, nullptr);
  ODTextPaletteState& s = palette->state();
  s.setFontSize(12);
  s.setDrawMethod(2);
  s.setStrokeWidth(4);
  s.setStrokeColor(ODRGBAColor{1, 0, 0, 1});
  s.setShadowed(true);
  s.setShadowOffset(3, -2);
  s.setLineHeightMultiple(2);

  ODCentralScrollView* scroll = window->scrollView();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  click(scroll->viewport(), QPointF(area.topLeft()) + QPointF(20.5, 30.5));
  auto* editor = dynamic_cast<ODTextEditor*>(scroll->fieldEditor(false));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("ab"));
  QTest::keyClick(editor, Qt::Key_Escape);
  ASSERT_EQ(data->textObjects()->size(), 1u);
  const std::shared_ptr<ODText> text = data->textObjects()->front();
  auto a = firstAttributes(*text);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->strokeWidth, -4.0);
  EXPECT_EQ(a->strokeColor, (ODRGBAColor{1, 0, 0, 1}));
  ASSERT_TRUE(a->shadow);
  EXPECT_EQ(a->shadow->offsetX, 3);
  EXPECT_EQ(a->shadow->offsetY, -2);
  ASSERT_TRUE(a->paragraphStyle);
  EXPECT_EQ(a->paragraphStyle->lineHeightMultiple, 2);

  window->imageView()->setSelectedText(text);
  s.setDrawMethod(1);  // outline only, the same width
  QApplication::processEvents();
  EXPECT_EQ(firstAttributes(*text)->strokeWidth, 4.0);
  EXPECT_EQ(text->attributedString()->attributesAtIndex(1)->strokeWidth, 4.0);
  s.setShadowed(false);
  QApplication::processEvents();
  EXPECT_FALSE(firstAttributes(*text)->shadow);
  document->undoManager()->undo();  // the shadow
  QApplication::processEvents();
  EXPECT_TRUE(firstAttributes(*text)->shadow);
  document->undoManager()->undo();  // the draw method
  QApplication::processEvents();
  EXPECT_EQ(firstAttributes(*text)->strokeWidth, -4.0);
  s.setDrawMethod(0);
  s.setLineHeightMultiple(1);
}

// Each tool brings its palette and takes it away again; the slice tool's double click
// shows the slice palette for the window.
TEST_F(TextPaletteWindow, PalettesFollowTheTool) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  data->setCurrentTool(26);
  ODRedEyePalette* redEye = ODRedEyePalette::sharedInstanceIfExists();
  ASSERT_NE(redEye, nullptr);
  EXPECT_TRUE(redEye->isVisible());
  EXPECT_EQ(ODRedEyePalette::sharedInstance(), redEye);
  // Its fields are the tool's preferences, held to their ranges.
  auto* size = redEye->findChild<QSpinBox*>();
  ASSERT_NE(size, nullptr);
  size->setValue(55);
  EXPECT_EQ(redEye->userDefaults()->integerForKey("redEyeSize"), 55);
  size->setValue(5000);
  EXPECT_EQ(redEye->userDefaults()->integerForKey("redEyeSize"), 1000);
  data->setCurrentTool(20);
  EXPECT_FALSE(redEye->isVisible());
  ASSERT_NE(ODTextPalette::sharedInstanceIfExists(), nullptr);
  EXPECT_TRUE(ODTextPalette::sharedInstanceIfExists()->isVisible());
  data->setCurrentTool(2);
  EXPECT_FALSE(ODTextPalette::sharedInstanceIfExists()->isVisible());

  EXPECT_EQ(toolSettingsForTool(25).kind, ODToolSettingsKind::slicePalette);
  showSlicePaletteForImage(data);
  ASSERT_NE(ODSlicePalette::sharedInstanceIfExists(), nullptr);
  EXPECT_TRUE(ODSlicePalette::sharedInstanceIfExists()->isVisible());
  setInspectorPaletteShown(*window, ODInspectorPalette::slices, false);
}

}  // namespace
}  // namespace od
