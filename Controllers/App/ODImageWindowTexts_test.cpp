#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/Dialogs/ODTextEditor.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace {

// Texts on the canvas of the real window, at 100 %, over a 120 x 60 picture by Pillow.
class ImageWindowTexts : public apptest::ImageWindowFixture {
 protected:
  ODImageDocumentWindowController* launchWithPicture() {
    const std::string png = folder.file("texts.png");
    apptest::makePicture(png, 120, 60);
    ODImageDocumentWindowController* window = launchAtActualSize(png);
    QApplication::processEvents();
    return window;
  }

  // Saves the document as a PNG file at `saved`: the number of samples in which the file
  // differs from `plain` (the picture without its texts).
  std::size_t samplesChangedBySave(const std::string& saved, const std::vector<std::uint8_t>& plain) {
    ODError error;
    EXPECT_TRUE(document->saveToURL(saved, "png", kODSaveOperation, &error)) << error.localizedDescription;
    const std::vector<std::uint8_t> file = apptest::pillowPixels(saved);
    EXPECT_EQ(file.size(), plain.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.size() && i < file.size(); ++i) changed += plain[i] != file[i];
    return changed;
  }
};

// A click of the text tool opens the window's field editor over the canvas; the typed
// characters become a text object at the front when Escape ends the edit, which keeps it
// selected, with Undo back on.
TEST_F(ImageWindowTexts, TypingWithTheTextToolMakesATextObject) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  data->setCurrentTool(20);
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  ASSERT_EQ(area.size(), QSize(120, 60));
  click(port, QPointF(area.topLeft()) + QPointF(20.5, 30.5));
  auto* editor = dynamic_cast<ODTextEditor*>(scroll->fieldEditor(false));
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  ASSERT_TRUE(window->imageView()->hasEditedText());
  QTest::keyClicks(editor, QStringLiteral("Hi"));
  EXPECT_EQ(editor->textStorage().string, "Hi");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_FALSE(window->imageView()->hasEditedText());
  const auto texts = data->textObjects();
  ASSERT_EQ(texts->size(), 1u);
  EXPECT_EQ(texts->front()->attributedString()->string, "Hi");
  EXPECT_EQ(window->imageView()->selectedTextIndex(), 0);
  EXPECT_TRUE(texts->front()->isAutoFit());
  // The text's rectangle begins where the click was, in image pixels.
  EXPECT_EQ(texts->front()->rect().origin.x, 20);
}

// A canvas text shows as the composed image has it: the window's grab of the picture is
// within 2 levels on average of the picture composed with its texts.
TEST_F(ImageWindowTexts, ACanvasTextShowsAsTheComposedImageHasIt) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  auto text = ODText::text();
  text->setRect(CGRectMake(6, 8, 108, 44));
  ODTextAttributes a;
  a.font = ODFontDescription{"DejaVu Sans", 28, kODFontBoldTrait};
  a.foregroundColor = ODRGBAColor{0.9, 0.1, 0.6, 1};
  text->setAttributedString(std::make_shared<AttributedString>("Ab 9", std::make_shared<ODTextAttributes>(a)));
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  ASSERT_EQ(area.size(), QSize(120, 60));
  const std::vector<std::uint8_t> plain = apptest::rgbRows(port->grab().toImage().copy(area), 120, 60);
  ASSERT_TRUE(window->imageView()->insertTextAtIndex(text, 0));
  QApplication::processEvents();
  const std::vector<std::uint8_t> shown = apptest::rgbRows(port->grab().toImage().copy(area), 120, 60);

  ODDocumentData* d = data->docData().get();
  CGPtr<CGContext> composed(composeLayersIntoNewContext(ODImageDocumentDataBridge::sharedContext(), d, *getLayerList(d),
                                                        false, nullptr, true));
  ASSERT_TRUE(composed);
  CGPtr<CGImage> image(CGBitmapContextCreateImage(composed.get()));
  const std::vector<std::uint8_t> want = apptest::rgbRows(imageWithCGImage(image.get()), 120, 60);
  ASSERT_EQ(want.size(), shown.size());
  double sum = 0, changed = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    sum += std::abs(int(shown[i]) - int(want[i]));
    changed += shown[i] != plain[i];
  }
  EXPECT_GT(changed, 300);  // the text is there
  EXPECT_LE(sum / double(want.size()), 2.0);
}

// View > Texts > Flatten Text draws the selected text into the picture and takes it
// away; one Undo brings both back. Delete Text takes it away without drawing.
TEST_F(ImageWindowTexts, FlattenTextDrawsTheSelectedTextAndUndoTakesItBack) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  auto text = ODText::text();
  text->setRect(CGRectMake(6, 8, 108, 44));
  ODTextAttributes a;
  a.font = ODFontDescription{"DejaVu Sans", 28, kODFontBoldTrait};
  a.foregroundColor = ODRGBAColor{0.9, 0.1, 0.6, 1};
  text->setAttributedString(std::make_shared<AttributedString>("Ab 9", std::make_shared<ODTextAttributes>(a)));
  ASSERT_TRUE(window->imageView()->insertTextAtIndex(text, 0));
  window->imageView()->setSelectedText(text);
  ASSERT_TRUE(window->imageView()->hasSelectedText());
  const auto pixels = [&] {
    ODDocumentData* d = data->docData().get();
    CGPtr<CGContext> composed(composeLayersIntoNewContext(ODImageDocumentDataBridge::sharedContext(), d,
                                                          *getLayerList(d), false, nullptr, false));
    CGPtr<CGImage> image(CGBitmapContextCreateImage(composed.get()));
    return apptest::rgbRows(imageWithCGImage(image.get()), 120, 60);
  };
  const std::vector<std::uint8_t> plain = pixels();
  performImageWindowAction(*window, "flattenText:");
  EXPECT_TRUE(data->textObjects()->empty());
  const std::vector<std::uint8_t> flat = pixels();
  std::size_t changed = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) changed += plain[i] != flat[i];
  EXPECT_GT(changed, 300u);
  document->undoManager()->undo();
  QApplication::processEvents();
  ASSERT_EQ(data->textObjects()->size(), 1u);
  EXPECT_EQ(pixels(), plain);

  window->imageView()->setSelectedText(data->textObjects()->front());
  performImageWindowAction(*window, "deleteText:");
  EXPECT_TRUE(data->textObjects()->empty());
  EXPECT_EQ(pixels(), plain);
}

// A save into a format that keeps no text objects writes the texts in the file's pixels
// (for a one-layer and a layered picture) and leaves the window as it was: the text still
// an object, the layers and their pixels untouched, the document clean.
TEST_F(ImageWindowTexts, SaveWritesTheTextsIntoTheFileAndKeepsThemEditable) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  ODDocumentData* d = data->docData().get();
  for (bool layered : {false, true}) {
    SCOPED_TRACE(layered ? "two layers" : "one layer");
    window->state().removeAllTexts();
    if (layered) {
      // A transparent layer on top: the picture shown stays the same.
      getDocLayers(d)->push_back(createNewBitmapLayer(d));
      setDocCurrentLayerIndex(d, 1);
    }
    const std::size_t layers = getDocLayers(d)->size();
    const std::vector<std::uint8_t> plain = apptest::documentPixels(data.get());
    auto text = ODText::text();
    text->setRect(CGRectMake(6, 8, 108, 44));
    ODTextAttributes a;
    a.font = ODFontDescription{"DejaVu Sans", 28, kODFontBoldTrait};
    a.foregroundColor = ODRGBAColor{0.9, 0.1, 0.6, 1};
    text->setAttributedString(std::make_shared<AttributedString>("Ab 9", std::make_shared<ODTextAttributes>(a)));
    ASSERT_TRUE(window->imageView()->insertTextAtIndex(text, 0));
    document->updateChangeCount(kODChangeDone);

    // Save over the picture's own file (the document's file as it last read or wrote it:
    // no other program changed it in between).
    const std::string saved = folder.file("texts.png");
    EXPECT_GT(samplesChangedBySave(saved, plain), 300u) << "the text is not in the saved pixels";

    EXPECT_EQ(data->textObjects()->size(), 1u);
    EXPECT_EQ(getDocLayers(d)->size(), layers);
    EXPECT_EQ(apptest::documentPixels(data.get()), plain) << "the text was left in the window's pixels";
    EXPECT_FALSE(document->isDocumentEdited());
  }
}

// A text still being typed when the save starts is written too: the edit ends as a text
// object, which the file holds in its pixels.
TEST_F(ImageWindowTexts, SaveWhileTypingWritesTheTypedText) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  const std::vector<std::uint8_t> plain = apptest::documentPixels(data.get());
  data->setCurrentTool(20);
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  click(port, QPointF(area.topLeft()) + QPointF(20.5, 30.5));
  auto* editor = dynamic_cast<ODTextEditor*>(scroll->fieldEditor(false));
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, QStringLiteral("HHH"));
  ASSERT_TRUE(window->imageView()->hasEditedText());
  const std::string saved = folder.file("texts.png");
  EXPECT_GT(samplesChangedBySave(saved, plain), 20u) << "the text being typed is not in the saved pixels";
  ASSERT_EQ(data->textObjects()->size(), 1u);
  EXPECT_EQ(data->textObjects()->front()->attributedString()->string, "HHH");
}

}  // namespace
}  // namespace od
