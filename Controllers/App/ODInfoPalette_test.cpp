// The information palette as a user reaches it: Window › Information of the real image
// window shows the palette offscreen with the open picture's facts, and hides it again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include "Controllers/App/ImageWindowTestSupport.h"
#include "Views/Palettes/ODInfoPalette.h"

namespace od {
namespace {

// Looks through the direct items of each top-level menu for the one whose data equals the action
// name; submenus are not entered, and the first match wins. Each menu is told it is about to show
// before its items are read, so whatever its handlers add or update then is in place. Returns null
// when nothing matches.
QAction* windowMenuItem(QMenuBar* bar, const char* action) {
  for (QAction* top : bar->actions())
    if (QMenu* menu = top->menu()) {
      emit menu->aboutToShow();
      for (QAction* item : menu->actions())
        if (item->data().toString() == QLatin1String(action)) return item;
    }
  return nullptr;
}

class InfoPaletteTest : public apptest::ImageWindowFixture {};

// A grey JPEG by Pillow, given a position by ExifTool: Window › Information shows its
// colours, its latitude as ExifTool reads it, and its typed comment goes to the image.
TEST_F(InfoPaletteTest, WindowMenuShowsTheOpenPicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  const std::string jpeg = folder.file("grey.jpg");
  test::ScratchFolder work;
  // Mode L holds one 8-bit sample per pixel, hence 2^8 = 256 greys in the colours label checked
  // below.
  ASSERT_TRUE(test::runPython(work.path(), "import sys\nfrom PIL import Image\n"
                                           "Image.new('L', (80, 60), 120).save(sys.argv[1], quality=92)\n",
                              "'" + jpeg + "'"));
  // EXIF keeps a coordinate unsigned and its hemisphere in a separate Ref tag, so both are given.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=51.4778 -GPSLatitudeRef=N "
                               "-GPSLongitude=0.0014 -GPSLongitudeRef=W '" + jpeg + "'"));
  bool ok = false;
  // -n prints a signed decimal instead of degrees and minutes, and -s3 drops the tag name, leaving
  // text that stod can parse. The value is read back because EXIF stores rationals, which may
  // round 51.4778.
  const double latitude = std::stod(test::captureCommand("exiftool -n -s3 -GPSLatitude '" + jpeg + "'", &ok));
  ASSERT_TRUE(ok);

  ODImageDocumentWindowController* window = launchWith(jpeg);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  QAction* info = windowMenuItem(window->window()->menuBar(), "toggleInfoPalette:");
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->isChecked());
  info->trigger();
  QApplication::processEvents();
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  const auto label = [&](const char* name) {
    auto* l = palette->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text().toStdString() : std::string("<none>");
  };
  EXPECT_EQ(label("colors"), "256 Grays (8 Bit)");
  // rfind from position 0 can match only at the start, so this is a prefix test and whatever
  // follows the dimensions is left open.
  EXPECT_EQ(label("size").rfind("80x60", 0), 0u) << label("size");
  const std::string shown = label("latitude");
  // stod stops at the first character that is no part of the number, so the hemisphere letter
  // needs its own check.
  EXPECT_NEAR(std::stod(shown), latitude, 1e-6) << shown;
  EXPECT_NE(shown.find('N'), std::string::npos);

  auto* comment = palette->findChild<QPlainTextEdit*>(QStringLiteral("commentView"));
  ASSERT_NE(comment, nullptr);
  comment->setPlainText(QStringLiteral("harbour at dusk"));
  EXPECT_EQ(window->state().imageDocumentData()->comment().value_or(""), "harbour at dusk");
  EXPECT_EQ(palette->state().selectedTag(), ODInfoPaletteState::kImage) << "typing keeps the page";
  EXPECT_EQ(palette->tabView()->currentWidget()->objectName(), "image");

  // Looking the item up again repeats aboutToShow, so the check mark is read after the menu has
  // had its chance to update.
  info = windowMenuItem(window->window()->menuBar(), "toggleInfoPalette:");
  EXPECT_TRUE(info->isChecked());
  info->trigger();
  EXPECT_FALSE(palette->isVisible());
  // Hiding must also let go of the document data, not just close the view.
  EXPECT_FALSE(palette->state().documentData());
}

}  // namespace
}  // namespace od
