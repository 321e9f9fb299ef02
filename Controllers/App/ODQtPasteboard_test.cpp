#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"

namespace od {
namespace {

using ClipboardTest = apptest::AppFixture;

// A picture copied through the program's pasteboard lands on the system clipboard under
// our own type names and the MIME types other programs read, and a new image pasted
// from the clipboard has the picture's pixels.
TEST_F(ClipboardTest, CopyThenPasteThroughTheSystemClipboardKeepsThePixels) {
  const std::string png = folder.file("copied.png");
  apptest::makePicture(png, 23, 17);
  installQtInterface();
  user.install();
  auto document = open(png);
  ASSERT_TRUE(document);
  ODImageDocumentDataBridge* data = document->documentData().get();

  ODImageDocumentDataBridge::PasteboardData tiff, region, rect, icc, pngData, position;
  ASSERT_TRUE(data->getTIFFDataFromSelectionAndPNG(&tiff, &region, &rect, &icc, &pngData, false, &position));
  ASSERT_TRUE(tiff && pngData && rect);
  generalPasteboard()->writeItems(
      {{kODPasteboardTypeTIFF, *tiff}, {kODPasteboardTypePNG, *pngData}, {kODRectPasteboardType, *rect}});

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  for (const char* format : {"image/tiff", "image/png", "public.png", "OD rect pasteboard type"})
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(format))) << format;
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
  EXPECT_EQ(offered, std::vector<std::string>{"ODClipboardImportDialog PNGData,TIFFData"});
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->imageWidth(), 23);
  EXPECT_EQ(apptest::documentPixels(pasted.get()), apptest::pillowPixels(png));

  // Text from another program: a GPS position.
  QGuiApplication::clipboard()->setText(QStringLiteral("48.1,11.5"));
  double latitude = 0, longitude = 0;
  EXPECT_TRUE(getGPSFromPasteboard(*generalPasteboard(), &latitude, &longitude));
  EXPECT_DOUBLE_EQ(latitude, 48.1);
  EXPECT_FALSE(hasImageInPasteboard(*generalPasteboard()));
  installGeneralPasteboard(nullptr);
}

}  // namespace
}  // namespace od
