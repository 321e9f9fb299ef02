#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QWindow>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"

namespace od {
namespace {

class ClipboardTest : public apptest::AppFixture {
 protected:
  /// Opens a w x h picture made by Pillow in the program with its Qt answers installed.
  ODImageDocumentPtr openPicture(const std::string& name, int w, int h) {
    picture = folder.file(name);
    apptest::makePicture(picture, w, h);
    installQtInterface();
    user.install();
    return open(picture);
  }
  std::string picture;
};

// A picture copied through the program's pasteboard lands on the system clipboard under
// our own type names and the MIME types other programs read, and a new image pasted
// from the clipboard has the picture's pixels.
TEST_F(ClipboardTest, CopyThenPasteThroughTheSystemClipboardKeepsThePixels) {
  auto document = openPicture("copied.png", 23, 17);
  ASSERT_TRUE(document);
  ODImageDocumentDataBridge* data = document->documentData().get();

  ODImageDocumentDataBridge::PasteboardData tiff, region, rect, icc, pngData, position;
  ASSERT_TRUE(data->getTIFFDataFromSelectionAndPNG(&tiff, &region, &rect, &icc, &pngData, false, &position));
  ASSERT_TRUE(tiff && pngData && rect);
  generalPasteboard()->writeItems(
      {{kODPasteboardTypeTIFF, *tiff}, {kODPasteboardTypePNG, *pngData}, {kODRectPasteboardType, *rect}});

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  for (const char* format : {"image/tiff", "image/png", "OD rect pasteboard type"})
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(format))) << format;
  // The system's kinds are offered under their MIME types only, never under Mac names.
  for (const QString& format : mime->formats()) EXPECT_FALSE(format.startsWith("public.")) << format.toStdString();
  EXPECT_TRUE(hasImageInPasteboard(*generalPasteboard()));
  EXPECT_TRUE(hasRectDataInPasteboard(*generalPasteboard()));

  // Offered two pictures, the user picks the last kind chosen (TIFF) in the import dialog.
  HostServices host = hostServices();
  std::vector<std::string> offered;
  host.dialogRequest = [&](const std::string& dialog, const std::string& kinds) {
    offered.push_back(dialog + " " + kinds);
    return 1;
  };
  installHostServices(host);
  auto pasted = ODLoaderBridge::documentDataFromClipboard();
  EXPECT_EQ(offered, std::vector<std::string>{"ODClipboardImportDialog PNGData=" + std::to_string(pngData->size()) +
                                              ",TIFFData=" + std::to_string(tiff->size())});
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->imageWidth(), 23);
  EXPECT_EQ(apptest::documentPixels(pasted.get()), apptest::pillowPixels(picture));

  // Text from another program: a GPS position.
  QGuiApplication::clipboard()->setText(QStringLiteral("48.1,11.5"));
  double latitude = 0, longitude = 0;
  EXPECT_TRUE(getGPSFromPasteboard(*generalPasteboard(), &latitude, &longitude));
  EXPECT_DOUBLE_EQ(latitude, 48.1);
  EXPECT_FALSE(hasImageInPasteboard(*generalPasteboard()));
  installGeneralPasteboard(nullptr);
}

// Ctrl held on the keyboard is the Mac's Command key to the core: the eyedropper picks
// the background colour while it is down and the foreground colour otherwise.
TEST_F(ClipboardTest, CtrlMakesTheEyedropperPickTheBackgroundColour) {
  auto document = openPicture("picked.png", 12, 9);
  ASSERT_TRUE(document);
  ODImageDocumentDataBridge* data = document->documentData().get();
  // 1 of 65535 is no 8-bit colour: any picked colour differs from it.
  const RGBColor unpicked{1, 1, 1};
  const auto same = [](RGBColor a, RGBColor b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; };
  QWindow window;
  window.show();
  for (bool ctrl : {true, false}) {
    SCOPED_TRACE(ctrl);
    if (ctrl) QTest::keyPress(&window, Qt::Key_Control, Qt::ControlModifier);
    else QTest::keyRelease(&window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ((hostServices().modifierFlags() >> 8) & 1, ctrl ? 1u : 0u);
    data->setToolForeColor(unpicked);
    data->setToolBackColor(unpicked);
    data->pickColorForPoint(CGPoint{5, 4});
    EXPECT_EQ(same(data->toolBackColor(), unpicked), !ctrl);
    EXPECT_EQ(same(data->toolForeColor(), unpicked), ctrl);
  }
  installGeneralPasteboard(nullptr);
}

}  // namespace
}  // namespace od
