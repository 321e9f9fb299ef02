/*
 * Checks the pixmap facts in two ways: fields filled by hand and turned into strings, then a small
 * three-coloured document read through the dialog. The second test needs the test application as
 * well as the core, because it creates a dialog.
 */
#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODPixmapInformationDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

TEST(PixmapInformation, SizeStringsInEachUnit) {
  test::startCoreAsInstalled();
  // The two resolutions differ so that a mix-up of the axes would show. The height is 2000 / 72 =
  // 27.78 inches, shown as 27.8, and 70.56 cm, shown as 70.6. Unit 7 stands for any unknown unit
  // and gives a single blank.
  ODPixmapInformation info;
  info.pixelWidth = 3000;
  info.pixelHeight = 2000;
  info.horizontalResolution = 300;
  info.verticalResolution = 72;
  struct {
    int unit;
    const char* width;
    const char* height;
  } cases[] = {{1, "3000 pixels", "2000 pixels"},
               {2, "10.0 inch", "27.8 inch"},
               {3, "25.4 cm", "70.6 cm"},
               {7, " ", " "}};
  for (const auto& c : cases) {
    EXPECT_EQ(info.widthString(c.unit), c.width) << c.unit;
    EXPECT_EQ(info.heightString(c.unit), c.height) << c.unit;
  }
  EXPECT_EQ(info.horizontalResolutionString(), "300.0 ppi");
  info.depth = 32;
  info.memoryUsed = 12345;
  EXPECT_EQ(info.depthString(), "32 Bits");
  EXPECT_EQ(info.memoryUsedString(), "12345 Bytes");
}

TEST(PixmapInformation, ThreeColoursThenBlackAndTheBitmapsMemory) {
  ensureTestApplication();
  test::startCoreAsInstalled();
  auto doc = ODImageDocumentDataBridge::create();
  ODDocumentData* d = doc->docData().get();
  // Three vertical bands, each 10 pixels wide, so exactly three colours occur.
  auto picture = testsupport::rgbContext(30, 20, [](std::size_t x, std::size_t) {
    return x < 10 ? std::array<std::uint8_t, 3>{200, 10, 10}
                  : x < 20 ? std::array<std::uint8_t, 3>{10, 200, 10} : std::array<std::uint8_t, 3>{10, 10, 200};
  });
  setImageDimensions(d, 30, 20);
  d->bildPtr()->BitsProPixel = 32;
  d->bildPtr()->FarbModus = 4;
  d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = 150;
  getLayerList(d)->front()->setImageContext(picture.get());

  auto dialog = ODPixmapInformationDialog::pixmapInformationDialogWithDocData(doc);
  // Set before showing to prove that prepareToShow goes back to pixels.
  dialog->setSizeUnit(3);
  dialog->prepareToShow();
  EXPECT_EQ(dialog->sizeUnit(), 1);
  const ODPixmapInformation& info = dialog->information();
  EXPECT_EQ(info.pixelWidth, 30);
  EXPECT_EQ(info.pixelHeight, 20);
  EXPECT_EQ(info.colorUsed, 3);
  // The row length is taken from the context because rows may be padded beyond 30 × 4 = 120 bytes.
  EXPECT_EQ(info.memoryUsed, std::int64_t(CGBitmapContextGetBytesPerRow(picture.get())) * 20);
  EXPECT_EQ(info.depth, 32);
  EXPECT_EQ(dialog->widthString(), "30 pixels");
  int coloured = 0;
  // An entry counts once if any channel is not zero, so the order of the three colours is left
  // open.
  for (std::size_t i = 0; i < 3; ++i) coloured += info.palette[i].red || info.palette[i].green || info.palette[i].blue;
  EXPECT_EQ(coloured, 3);
  for (std::size_t i = 3; i < 256; ++i) {
    const RGBColor c = info.palette[i];
    // The combined bits are zero only when all three channels are.
    EXPECT_EQ(c.red | c.green | c.blue, 0) << i;
  }
}

}  // namespace
}  // namespace od
