// The image window's slice files, capture-date stamp, selection offsets, new image from
// the selection and folder icon as a user reaches them: the real window's menus, its
// dialogs with the user's part scripted, the program's pasteboard, and the results read
// back by the program's readers, Pillow and gio.
#include <gtest/gtest.h>

#include <QMenu>
#include <QToolBar>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowContextMenu.h"
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSliceCommands.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class ImageWindowSliceAndStampTest : public apptest::ScriptedImageWindowFixture {
 protected:
  static std::vector<std::vector<double>> rects(ODImageView* view) {
    std::vector<std::vector<double>> out;
    for (const auto& s : view->sliceArray())
      out.push_back({s->rect().origin.x, s->rect().origin.y, s->rect().size.width, s->rect().size.height});
    return out;
  }
};

// Cover with Slices cuts 240 x 120 into 100 x 50 slices (the last column and row cut to
// the picture); the HTML map has an area for each; a saved slice file opens back into
// the same slices, and a file that is none leaves them as they are.
TEST_F(ImageWindowSliceAndStampTest, SlicesCoverCopySaveAndOpen) {
  ODImageDocumentWindowController* window = launchWithPicture(240, 120);
  ASSERT_NE(window, nullptr);
  ODImageView* view = window->imageView();
  ASSERT_NE(view, nullptr);
  runner->script = [](QDialog& d) {
    apptest::type(d, "Slice width:", "100");
    apptest::type(d, "Slice height:", "50");
  };
  trigger(window, "createFullSlicedImage:");
  runner->script = nullptr;
  ASSERT_EQ(view->sliceArray().size(), 9u);
  const auto covered = rects(view);
  EXPECT_EQ(covered.back(), (std::vector<double>{200, 100, 40, 20}));

  trigger(window, "copySlicesAsHTML:");
  const std::string map = generalPasteboard()->stringForType(kODPasteboardTypeString).value_or("");
  std::size_t areas = 0;
  for (std::size_t at = map.find("<AREA"); at != std::string::npos; at = map.find("<AREA", at + 1)) ++areas;
  EXPECT_EQ(areas, 9u) << map;
  EXPECT_NE(map.find("COORDS=\"0,70,100,120\""), std::string::npos) << "the first slice, top-down: " << map;

  const std::string file = folder.file("picture.slices");
  ASSERT_TRUE(saveImageWindowSlices(*window, file));
  view->removeAllSlice();
  ASSERT_EQ(view->sliceArray().size(), 0u);
  EXPECT_EQ(openImageWindowSlices(*window, file), 9);
  EXPECT_EQ(rects(view), covered);

  EXPECT_EQ(openImageWindowSlices(*window, folder.file("picture.png")), 0);
  EXPECT_EQ(rects(view), covered) << "a file that holds no slices replaces nothing";
  EXPECT_FALSE(saveImageWindowSlices(*window, folder.file("missing/picture.slices")));
}

// The stamp sets the capture date in the picture's bottom-left corner (the registered
// corner and offsets) and nowhere else; undo takes it back.
TEST_F(ImageWindowSliceAndStampTest, TheDateStampDrawsTheCaptureDateInItsCorner) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and libimage-exiftool-perl");
  const std::string photo = folder.file("photo.jpg");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (400, 300), (255, 255, 255)).save(sys.argv[1], quality=100)\n",
                              "'" + photo + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-DateTimeOriginal=2021:03:04 05:06:07' '" + photo + "'"));
  ODImageDocumentWindowController* window = launchWith(photo);
  ASSERT_NE(window, nullptr);
  QMenu* menu = contextMenuForImageView(*window);
  ASSERT_NE(menu, nullptr);
  std::set<long long> shown;
  for (QAction* item : menu->actions())
    if (item->isVisible()) shown.insert(item->property("tag").toLongLong());
  EXPECT_TRUE(shown.count(127) && shown.count(128)) << "the stamp's items show for a picture with a capture date";

  const std::vector<std::uint8_t> before = apptest::documentPixels(document->documentData().get());
  trigger(window, "insertDateTime:");
  const std::vector<std::uint8_t> after = apptest::documentPixels(document->documentData().get());
  ASSERT_EQ(after.size(), before.size());
  int x0 = 400, y0 = 300, x1 = -1, y1 = -1;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      for (int c = 0; c < 3; ++c)
        if (after[std::size_t((y * 400 + x) * 3 + c)] != before[std::size_t((y * 400 + x) * 3 + c)]) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
  ASSERT_GE(x1, 0) << "nothing was drawn";
  // Rows counted from the top: the text lies left of the middle, in the bottom half,
  // 20 pixels or more from the left and bottom edges.
  EXPECT_GE(x0, 19);
  EXPECT_LT(x1, 200);
  EXPECT_GT(y0, 150);
  EXPECT_LE(y1, 300 - 20);
  document->undoManager()->undo();
  EXPECT_EQ(apptest::documentPixels(document->documentData().get()), before);
}

// A picture without a capture date gets no stamp and hides the stamp's items.
TEST_F(ImageWindowSliceAndStampTest, NoCaptureDateNoStamp) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  const std::vector<std::uint8_t> before = apptest::documentPixels(document->documentData().get());
  EXPECT_FALSE(insertCaptureDateTime(*window));
  EXPECT_EQ(apptest::documentPixels(document->documentData().get()), before);
  for (QAction* item : contextMenuForImageView(*window)->actions()) {
    if (item->property("tag").toLongLong() == 127) {
      EXPECT_FALSE(item->isVisible());
    }
  }
}

// The selection grows by the typed offsets on each side, then becomes a new image of
// its size through the clipboard.
TEST_F(ImageWindowSliceAndStampTest, ExpandTheSelectionThenMakeANewImageOfIt) {
  ODImageDocumentWindowController* window = launchWithPicture(60, 40);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  data->setCurrentTool(3);
  data->makeSelectionWithRect(CGRectMake(10, 10, 20, 10), 0, false);
  runner->script = [](QDialog& d) {
    apptest::type(d, "Horizontal (pixels):", "5");
    apptest::type(d, "Vertical (pixels):", "3");
  };
  trigger(window, "expandContractSelection:");
  const CGRect grown = data->selectedBounds();
  EXPECT_EQ((std::vector<double>{grown.origin.x, grown.origin.y, grown.size.width, grown.size.height}),
            (std::vector<double>{5, 7, 30, 16}));

  trigger(window, "newImageWithSelection:");
  ASSERT_EQ(controller->documents().size(), 2u);
  auto made = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().back());
  ASSERT_TRUE(made && made->documentData());
  EXPECT_EQ(made->documentData()->imageWidth(), 30);
  EXPECT_EQ(made->documentData()->imageHeight(), 16);
  EXPECT_TRUE(made->isDocumentEdited());
}

// Send by E-mail asks for the mail settings first; Cancel prepares and sends nothing.
TEST_F(ImageWindowSliceAndStampTest, CancellingTheMailSettingsSendsNothing) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  runner->cancels = true;
  const std::string temporary = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  const auto entries = [&temporary] {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(temporary, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
  };
  const std::size_t before = entries();
  // Through the toolbar's Share menu.
  QMenu* share = nullptr;
  for (QToolBar* bar : window->window()->findChildren<QToolBar*>())
    for (QAction* item : bar->actions())
      if (item->data().toString() == QLatin1String("ODShareToolbarItem")) share = item->menu();
  ASSERT_NE(share, nullptr);
  emit share->aboutToShow();
  QAction* send = nullptr;
  for (QAction* item : share->actions())
    if (item->text() == QLatin1String("Send by E-mail")) send = item;
  ASSERT_TRUE(send && send->isEnabled());
  send->trigger();
  drainMainQueue();
  EXPECT_EQ(runner->runs, 1) << "the mail settings were not asked";
  EXPECT_TRUE(user.startedPrograms.empty());
  EXPECT_EQ(entries(), before) << "a copy was prepared";
}

// With no mail program and full-size attachments, the picture lands unchanged in a new
// folder on the desktop, as the TIFF its name says.
TEST_F(ImageWindowSliceAndStampTest, WithoutAMailProgramThePictureStaysOnTheDesktop) {
  OD_REQUIRE_INSTALLED(test::haveTool("file"), "file");
  const char* config = getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(config && *config);
  const std::string desk = folder.file("desk"), dirs = std::string(config) + "/user-dirs.dirs";
  fs::create_directories(desk);
  std::ofstream(dirs) << "XDG_DESKTOP_DIR=\"" << desk << "\"\n";
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setInteger(12, "browser email software");
  defaults.setInteger(5, "browser email size");
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  performImageWindowAction(*window, "eMailImage:");
  drainMainQueue();
  defaults.removeObjectForKey("browser email software");
  defaults.removeObjectForKey("browser email size");
  fs::remove(dirs);
  const std::string sent = desk + "/Pictures for E-Mail/picture.tiff";
  ASSERT_TRUE(fs::exists(sent)) << "nothing in the desktop folder";
  bool ok = false;
  EXPECT_NE(test::captureCommand("file -b '" + sent + "'", &ok).find("TIFF image data"), std::string::npos);
}

// The picture becomes the folder's custom icon, named through the desktop's metadata
// service (a session bus of the test's own), as gio reads it.
TEST_F(ImageWindowSliceAndStampTest, ThePictureBecomesAFoldersIcon) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio") && test::haveTool("dbus-daemon") && test::havePillow(),
                       "gio (libglib2.0-bin), dbus, gvfs and python3-pil");
  bool ok = false;
  const std::string bus = test::captureCommand("dbus-daemon --session --fork --print-address=1 --print-pid=1", &ok);
  const std::size_t newline = bus.find('\n');
  ASSERT_TRUE(ok && newline != std::string::npos) << bus;
  const int daemon = std::atoi(bus.c_str() + newline + 1);
  ASSERT_GT(daemon, 0);
  // The bus the process had (the test run's own, or none) comes back after: left unset,
  // a later suite of this process would reach the desktop session's bus.
  const char* had = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> kept = had ? std::optional<std::string>(had) : std::nullopt;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, newline).c_str(), 1);
  ODImageDocumentWindowController* window = launchWithPicture(64, 32);
  const std::string album = folder.file("Album");
  fs::create_directories(album);
  const bool set = window && setImageWindowFolderIcon(*window, album);
  const std::string info = test::captureCommand("gio info -a metadata::custom-icon '" + album + "'", &ok);
  // The bus outlives this process: GLib's shared connection to it (the folder's metadata
  // went through it) ends the process with SIGTERM once the bus closes, which would stop
  // whichever suite runs next in this process. A watcher ends the bus after the process.
  if (const pid_t watcher = fork(); watcher == 0) {
    setsid();
    const std::string wait = "while kill -0 " + std::to_string(getppid()) + " 2>/dev/null; do sleep 1; done; kill " +
                             std::to_string(daemon);
    execl("/bin/sh", "sh", "-c", wait.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (kept)
    setenv("DBUS_SESSION_BUS_ADDRESS", kept->c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_TRUE(set);
  const std::size_t at = info.find("metadata::custom-icon: file://");
  ASSERT_NE(at, std::string::npos) << info;
  const std::string icon = info.substr(at + 30, info.find('\n', at) - at - 30);
  const std::string size = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); print(im.size)\" '" + icon + "'",
      &ok);
  EXPECT_EQ(size, "(1024, 1024)\n") << icon;
}

}  // namespace
}  // namespace od
