// The browser window as users see it: the real program on a virtual X server, its screen
// grabbed by ImageMagick and its windows listed by xwininfo.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

std::optional<PropertyValue> readPropertyList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return propertyListFromData(bytes);
}

// The grey of the pixel (the three channels agree in these colours).
int greyAt(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

// Starts the program with the arguments on a 1440 x 900 virtual screen with the user
// folders in the test's folder, waits for its window, grabs the screen and the window
// list, and ends the program with SIGTERM.
bool runOnVirtualScreen(const test::TestFolder& folder, const std::string& arguments, const std::string& title,
                        const std::string& shot, const std::string& windows) {
  const std::string script = folder.at("run.sh");
  std::ofstream(script) << "unset QT_QPA_PLATFORM\n"
                        << "export HOME='" << folder.at("home") << "' XDG_CONFIG_HOME='" << folder.at("config")
                        << "' XDG_STATE_HOME='" << folder.at("state") << "' XDG_DATA_HOME='" << folder.at("data")
                        << "' XDG_CACHE_HOME='" << folder.at("cache") << "'\n"
                        << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                        << "'" << test::ordalithProgram() << "' " << arguments << " &\n"
                        << "pid=$!\n"
                        << "for i in $(seq 1 120); do\n"
                        << "  if xwininfo -root -tree | grep -q '\"" << title << "\".*1440x900'; then break; fi\n"
                        << "  sleep 0.5\n"
                        << "done\n"
                        << "sleep 2\n"
                        << "import -window root '" << shot << "'\n"
                        << "xwininfo -root -tree > '" << windows << "'\n"
                        << "kill -TERM $pid\n"
                        << "wait $pid\n"
                        << "exit 0\n";
  return test::runCommand("timeout 180 xvfb-run -a -s '-screen 0 1440x900x24' sh '" + script + "'",
                          folder.at("xvfb.log"));
}

// Twelve Pillow pictures of the colours the Python expression gives for i, in the
// folder home/Pictures/<name>; the browser started on it at the tab, its frame larger
// than the screen; the screen grabbed into shot.png. Answers the preferences file.
std::string showTwelvePicturesOnTab(const test::TestFolder& folder, const std::string& name, int tab,
                                    const std::string& colour) {
  for (const std::string& sub : {"home/Pictures/" + name, std::string("config/Ordalith"), std::string("state"),
                                std::string("data"), std::string("cache")})
    std::filesystem::create_directories(folder.at(sub));
  const std::string pictures = folder.at("home/Pictures/" + name);
  EXPECT_TRUE(test::runPython(folder.path,
                              "import sys\nfrom PIL import Image\n"
                              "for i in range(12):\n"
                              "    Image.new('RGB', (160, 120), " + colour + ").save("
                              "'%s/p%02d.jpg' % (sys.argv[1], i), quality=95)\n",
                              "'" + pictures + "'"))
      << folder.read("python.log");
  auto preferences = ODOrderedDictionary::dictionary();
  preferences->setObject(std::string("{{0, 0}, {3000, 2000}}"), "ODBrowserFrame");
  preferences->setObject(std::int64_t(tab), "ODBrowserCurrentTab");
  preferences->setObject(false, "ODShowBrowserPhotoServiceNote");
  const std::string preferencesFile =
      folder.at("config/Ordalith/" + std::string(UserDefaults::kApplicationDomain) + ".plist");
  EXPECT_TRUE(test::writeFileBytes(preferencesFile,
                                   dataFromPropertyList(PropertyValue(preferences), PropertyListFormat::xml)));
  EXPECT_TRUE(runOnVirtualScreen(folder, "-browser '" + pictures + "'", name, folder.at("shot.png"),
                                 folder.at("windows.txt")))
      << folder.read("xvfb.log");
  return preferencesFile;
}

TEST(BrowserWindowProgram, FillsTheScreenShowsItsPanesAndComesBack) {
  OD_REQUIRE_INSTALLED(test::haveTool("xvfb-run") && test::haveTool("xwininfo") && test::haveTool("xauth"),
                       "xvfb, x11-utils and xauth");
  OD_REQUIRE_INSTALLED(test::haveTool("import"), "ImageMagick");
  ASSERT_FALSE(test::ordalithProgram().empty());
  test::TestFolder folder;
  for (const char* sub : {"home/Pictures/Holiday Trip/Day 1", "home/Pictures/Holiday Trip/Day 2", "config/Ordalith",
                          "state", "data", "cache"})
    std::filesystem::create_directories(folder.at(sub));
  // A frame larger than the screen, the dark mode, the preview pane inside the window.
  auto preferences = ODOrderedDictionary::dictionary();
  preferences->setObject(std::string("{{0, 0}, {3000, 2000}}"), "ODBrowserFrame");
  preferences->setObject(std::int64_t(1), "ODBrowserDisplayMode");
  preferences->setObject(std::int64_t(1), "ODBrowserPreviewType");
  const std::string preferencesFile =
      folder.at("config/Ordalith/" + std::string(UserDefaults::kApplicationDomain) + ".plist");
  ASSERT_TRUE(test::writeFileBytes(preferencesFile,
                                   dataFromPropertyList(PropertyValue(preferences), PropertyListFormat::xml)));

  const std::string trip = folder.at("home/Pictures/Holiday Trip");
  ASSERT_TRUE(runOnVirtualScreen(folder, "-browser '" + trip + "'", "Holiday Trip", folder.at("shot.png"),
                                 folder.at("windows.txt")))
      << folder.read("xvfb.log");
  const std::string windows = folder.read("windows.txt");
  EXPECT_NE(windows.find("\"Holiday Trip\": (\"ordalith\" \"Ordalith\")  1440x900+0+0"), std::string::npos)
      << windows;

  // Along a row below the tree's entries: the tree's, the items' and the preview's greys,
  // changing where the split view's dividers were stored.
  const std::optional<PropertyValue> stored = readPropertyList(preferencesFile);
  ASSERT_TRUE(stored && stored->asDictionary());
  const PropertyValue* dividers = stored->asDictionary()->objectForKey("ODBrowserSplitView Divider Positions");
  ASSERT_TRUE(dividers && dividers->asArray() && dividers->asArray()->size() == 2);
  const double first = *(*dividers->asArray())[0].asReal(), second = *(*dividers->asArray())[1].asReal();
  EXPECT_EQ(first, 200);
  EXPECT_EQ(second, 1440 - 250);
  const QImage shot(QString::fromStdString(folder.at("shot.png")));
  ASSERT_EQ(shot.size(), QSize(1440, 900));
  const int y = 850;
  std::vector<std::pair<int, int>> runs;  // (start x, grey)
  for (int x = 0; x < shot.width(); ++x) {
    const int grey = greyAt(shot, x, y);
    if (runs.empty() || std::abs(runs.back().second - grey) > 2) runs.emplace_back(x, grey);
  }
  // Runs of a pixel or two are the dividers' lines; the preview pane's side tabs are a
  // lighter run inside its grey.
  std::vector<std::pair<int, int>> panes;
  int itemsEnd = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int end = i + 1 < runs.size() ? runs[i + 1].first : shot.width();
    if (end - runs[i].first > 2) panes.push_back(runs[i]);
    if (panes.size() == 2 && !itemsEnd && runs[i].second == 31 && end - runs[i].first > 2) itemsEnd = end;
  }
  ASSERT_GE(panes.size(), 3u);
  EXPECT_EQ(panes[0].second, 61);
  EXPECT_EQ(panes[1].second, 31);
  EXPECT_EQ(panes.back().second, 61);
  EXPECT_LE(std::abs(panes[1].first - first), 1.5);
  EXPECT_LE(std::abs(itemsEnd - second), 1.5);

  // A start without arguments shows the folder again.
  ASSERT_TRUE(runOnVirtualScreen(folder, "", "Holiday Trip", folder.at("shot2.png"), folder.at("windows2.txt")));
  EXPECT_NE(folder.read("windows2.txt").find("\"Holiday Trip\""), std::string::npos) << folder.read("windows2.txt");
}

// Started on the list tab, the browser shows its items as full-width rows 127 points
// apart, filled alternately with two colours.
TEST(BrowserWindowProgram, TheListTabShowsAlternatingRows) {
  OD_REQUIRE_INSTALLED(test::haveTool("xvfb-run") && test::haveTool("xwininfo") && test::haveTool("xauth"),
                       "xvfb, x11-utils and xauth");
  OD_REQUIRE_INSTALLED(test::haveTool("import"), "ImageMagick");
  ASSERT_FALSE(test::ordalithProgram().empty());
  test::TestFolder folder;
  const std::string preferencesFile = showTwelvePicturesOnTab(folder, "Rows", 1, "(20 * i, 100, 200 - 10 * i)");
  if (HasFailure()) return;
  const std::optional<PropertyValue> stored = readPropertyList(preferencesFile);
  ASSERT_TRUE(stored && stored->asDictionary());
  const PropertyValue* dividers = stored->asDictionary()->objectForKey("ODBrowserSplitView Divider Positions");
  ASSERT_TRUE(dividers && dividers->asArray() && !dividers->asArray()->empty());
  const int paneLeft = int(*(*dividers->asArray())[0].asReal());
  const QImage shot(QString::fromStdString(folder.at("shot.png")));
  ASSERT_EQ(shot.size(), QSize(1440, 900));

  // Down the rows' left margin, left of every thumbnail: where the colour changes.
  const int x = paneLeft + 4;
  std::vector<std::pair<int, QRgb>> runs;  // (start y, colour)
  for (int y = 0; y < shot.height(); ++y) {
    const QRgb c = shot.pixel(x, y);
    if (runs.empty() || runs.back().second != c) runs.emplace_back(y, c);
  }
  // The longest stretch of runs that start 127 pixels apart.
  std::size_t best = 0, bestEnd = 0;
  for (std::size_t i = 1, length = 0; i < runs.size(); ++i) {
    length = runs[i].first - runs[i - 1].first == 127 ? length + 1 : 0;
    if (length > best) best = length, bestEnd = i;
  }
  ASSERT_GE(best, 4u) << "no rows 127 pixels apart at x = " << x;
  // Along it the two fills take turns.
  const QRgb a = runs[bestEnd].second, b = runs[bestEnd - 1].second;
  EXPECT_NE(a, b);
  for (std::size_t k = 0; k <= best; ++k) EXPECT_EQ(runs[bestEnd - k].second, k % 2 ? b : a) << k;
}

// Started on the icon tab, the browser shows each picture's thumbnail in the grid: in
// reading order, one column pitch or one row pitch from its neighbours.
TEST(BrowserWindowProgram, TheIconTabShowsTheThumbnailsOnTheGrid) {
  OD_REQUIRE_INSTALLED(test::haveTool("xvfb-run") && test::haveTool("xwininfo") && test::haveTool("xauth"),
                       "xvfb, x11-utils and xauth");
  OD_REQUIRE_INSTALLED(test::haveTool("import") && test::havePillow(), "ImageMagick and python3-pil");
  ASSERT_FALSE(test::ordalithProgram().empty());
  test::TestFolder folder;
  // Plain colours far apart, so that each thumbnail is found by its colour alone.
  showTwelvePicturesOnTab(folder, "Grid", 0, "(30 + 60 * (i % 4), 40 + 70 * (i // 4), 230 - 15 * i)");
  if (HasFailure()) return;
  const QImage shot = QImage(QString::fromStdString(folder.at("shot.png"))).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(1440, 900));

  // Each picture's thumbnail: the pixels within 3 levels of its colour, as a filled box.
  struct Found {
    QRect box;
    double mean = 0;
  };
  std::vector<Found> found;
  for (int i = 0; i < 12; ++i) {
    const QColor c(30 + 60 * (i % 4), 40 + 70 * (i / 4), 230 - 15 * i);
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
      for (int x = 0; x < shot.width(); ++x)
        if (std::abs(qRed(row[x]) - c.red()) <= 3 && std::abs(qGreen(row[x]) - c.green()) <= 3 &&
            std::abs(qBlue(row[x]) - c.blue()) <= 3)
          box = box.united(QRect(x, y, 1, 1));
    }
    ASSERT_GE(box.width(), 64) << "thumbnail " << i << " not on the screen";
    ASSERT_GE(box.height(), 48) << i;
    double sum = 0;
    for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
      for (int x = box.left() + 2; x <= box.right() - 2; ++x) {
        const QRgb p = shot.pixel(x, y);
        sum += (std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue())) / 3.0;
      }
    found.push_back({box, sum / double((box.width() - 4) * (box.height() - 4))});
    EXPECT_LE(found.back().mean, 3.0) << i;
  }
  // The columns: the thumbnails of the first row; the rest follow in reading order.
  int columns = 1;
  while (columns < 12 && std::abs(found[std::size_t(columns)].box.center().y() - found[0].box.center().y()) <= 1)
    ++columns;
  ASSERT_GE(columns, 2);
  ASSERT_LT(columns, 12);
  const int columnPitch = found[1].box.center().x() - found[0].box.center().x();
  const int rowPitch = found[std::size_t(columns)].box.center().y() - found[0].box.center().y();
  EXPECT_GE(columnPitch, 128);
  EXPECT_GE(rowPitch, 96);
  for (int i = 0; i < 12; ++i) {
    const QPoint expected = found[0].box.center() + QPoint(columnPitch * (i % columns), rowPitch * (i / columns));
    EXPECT_LE(std::abs(found[std::size_t(i)].box.center().x() - expected.x()), 1) << i;
    EXPECT_LE(std::abs(found[std::size_t(i)].box.center().y() - expected.y()), 1) << i;
  }
}

}  // namespace
}  // namespace od
