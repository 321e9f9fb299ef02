// The browser window as users see it: the real program on a virtual X server, its screen
// grabbed by ImageMagick and its windows listed by xwininfo.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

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

// What a grab of the screen lacks, or empty when it shows what the test waits for.
using ScreenCheck = std::function<std::string(const QImage&)>;

// Starts the program with the arguments on a 1440 x 900 virtual screen with the user
// folders in the test's folder, waits for its window, then grabs the screen until `ready`
// finds nothing lacking in the grab (for up to a minute; a loaded machine paints late),
// keeps the last grab in `shot` and the window list in `windows`, and ends the program
// with SIGTERM. The script and the test take turns: the script writes grab N and its
// number, the test answers "yes" or "no" in answer.N.
bool runOnVirtualScreen(const test::TestFolder& folder, const std::string& arguments, const std::string& title,
                        const std::string& shot, const std::string& windows, const ScreenCheck& ready) {
  const std::string script = folder.at("run.sh"), grabbed = folder.at("grabbed"), answers = folder.at("answer");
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
                        << "start=$(date +%s)\n"
                        << "for n in $(seq 1 1000); do\n"
                        << "  import -window root '" << shot << ".new.png' && mv -f '" << shot << ".new.png' '"
                        << shot << "'\n"
                        << "  echo $n > '" << grabbed << ".new' && mv -f '" << grabbed << ".new' '" << grabbed
                        << "'\n"
                        << "  while [ ! -e '" << answers << ".'$n ]; do sleep 0.05; done\n"
                        << "  if grep -q yes '" << answers << ".'$n; then break; fi\n"
                        << "  if [ $(( $(date +%s) - start )) -ge 60 ]; then break; fi\n"
                        << "  sleep 0.25\n"
                        << "done\n"
                        << "xwininfo -root -tree > '" << windows << "'\n"
                        << "kill -TERM $pid\n"
                        << "wait $pid\n"
                        << "exit 0\n";
  // A run before this one left its turns.
  std::filesystem::remove(grabbed);
  for (int n = 1; std::filesystem::remove(answers + "." + std::to_string(n)); ++n) {
  }
  std::atomic<bool> ended = false;
  bool ran = false;
  std::thread runner([&] {
    ran = test::runCommand("timeout 180 xvfb-run -a -s '-screen 0 1440x900x24' sh '" + script + "'",
                           folder.at("xvfb.log"));
    ended = true;
  });
  int answered = 0;
  while (!ended) {
    std::ifstream in(grabbed);
    int n = 0;
    if (in >> n && n > answered) {
      const bool yes = ready(QImage(QString::fromStdString(shot))).empty();
      std::ofstream(answers + "." + std::to_string(n)) << (yes ? "yes\n" : "no\n");
      answered = n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  runner.join();
  return ran;
}

// The panes along a row of the grab, as (start x, grey) of each run wider than two pixels
// (runs of a pixel or two are the dividers' lines), and where the items' pane ends (its
// grey, 31, before the preview pane's side tabs, a lighter run inside its grey).
struct Panes {
  std::vector<std::pair<int, int>> runs;
  int itemsEnd = 0;
};
Panes panesAlong(const QImage& shot, int y) {
  std::vector<std::pair<int, int>> runs;  // (start x, grey)
  for (int x = 0; x < shot.width(); ++x) {
    const int grey = greyAt(shot, x, y);
    if (runs.empty() || std::abs(runs.back().second - grey) > 2) runs.emplace_back(x, grey);
  }
  Panes panes;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const int end = i + 1 < runs.size() ? runs[i + 1].first : shot.width();
    if (end - runs[i].first > 2) panes.runs.push_back(runs[i]);
    if (panes.runs.size() == 2 && !panes.itemsEnd && runs[i].second == 31 && end - runs[i].first > 2)
      panes.itemsEnd = end;
  }
  return panes;
}

// The tree's, the items' and the preview's greys along a row below the tree's entries.
std::string panesProblem(const QImage& shot) {
  if (shot.size() != QSize(1440, 900)) return "no 1440 x 900 grab";
  const Panes panes = panesAlong(shot, 850);
  if (panes.runs.size() < 3) return "fewer than three panes along y = 850";
  if (panes.runs[0].second != 61 || panes.runs[1].second != 31 || panes.runs.back().second != 61)
    return "the panes' greys along y = 850 are not 61, 31 … 61";
  return {};
}

// The divider positions the program stored, or none yet.
std::vector<double> storedDividers(const std::string& preferencesFile) {
  std::vector<double> positions;
  const std::optional<PropertyValue> stored = readPropertyList(preferencesFile);
  if (!stored || !stored->asDictionary()) return positions;
  const PropertyValue* dividers = stored->asDictionary()->objectForKey("ODBrowserSplitView Divider Positions");
  if (!dividers || !dividers->asArray()) return positions;
  for (const PropertyValue& p : *dividers->asArray())
    if (p.asReal()) positions.push_back(*p.asReal());
  return positions;
}

// Twelve Pillow pictures of the colours the Python expression gives for i, in the
// folder home/Pictures/<name>; the browser started on it at the tab, its frame larger
// than the screen; the screen grabbed into shot.png once `ready` finds nothing lacking.
// Answers the preferences file.
std::string showTwelvePicturesOnTab(const test::TestFolder& folder, const std::string& name, int tab,
                                    const std::string& colour, const ScreenCheck& ready) {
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
                                 folder.at("windows.txt"), ready))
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
                                 folder.at("windows.txt"), panesProblem))
      << folder.read("xvfb.log");
  const std::string windows = folder.read("windows.txt");
  EXPECT_NE(windows.find("\"Holiday Trip\": (\"ordalith\" \"Ordalith\")  1440x900+0+0"), std::string::npos)
      << windows;

  // The panes' greys change where the split view's dividers were stored.
  const std::vector<double> dividers = storedDividers(preferencesFile);
  ASSERT_EQ(dividers.size(), 2u);
  EXPECT_EQ(dividers[0], 200);
  EXPECT_EQ(dividers[1], 1440 - 250);
  const QImage shot(QString::fromStdString(folder.at("shot.png")));
  ASSERT_EQ(panesProblem(shot), "");
  const Panes panes = panesAlong(shot, 850);
  EXPECT_LE(std::abs(panes.runs[1].first - dividers[0]), 1.5);
  EXPECT_LE(std::abs(panes.itemsEnd - dividers[1]), 1.5);

  // A start without arguments shows the folder again.
  ASSERT_TRUE(runOnVirtualScreen(folder, "", "Holiday Trip", folder.at("shot2.png"), folder.at("windows2.txt"),
                                 [](const QImage&) { return std::string(); }));
  EXPECT_NE(folder.read("windows2.txt").find("\"Holiday Trip\""), std::string::npos) << folder.read("windows2.txt");
}

// Down the rows' left margin, left of every thumbnail: the runs of one colour, as (start y,
// colour); and the longest stretch of runs that start 127 pixels apart (its length and end).
struct Rows {
  std::vector<std::pair<int, QRgb>> runs;
  std::size_t best = 0, bestEnd = 0;
};
Rows rowsDown(const QImage& shot, int x) {
  Rows rows;
  for (int y = 0; y < shot.height(); ++y) {
    const QRgb c = shot.pixel(x, y);
    if (rows.runs.empty() || rows.runs.back().second != c) rows.runs.emplace_back(y, c);
  }
  for (std::size_t i = 1, length = 0; i < rows.runs.size(); ++i) {
    length = rows.runs[i].first - rows.runs[i - 1].first == 127 ? length + 1 : 0;
    if (length > rows.best) rows.best = length, rows.bestEnd = i;
  }
  return rows;
}

// Started on the list tab, the browser shows its items as full-width rows 127 points
// apart, filled alternately with two colours.
TEST(BrowserWindowProgram, TheListTabShowsAlternatingRows) {
  OD_REQUIRE_INSTALLED(test::haveTool("xvfb-run") && test::haveTool("xwininfo") && test::haveTool("xauth"),
                       "xvfb, x11-utils and xauth");
  OD_REQUIRE_INSTALLED(test::haveTool("import"), "ImageMagick");
  ASSERT_FALSE(test::ordalithProgram().empty());
  test::TestFolder folder;
  const std::string preferencesFile = folder.at("config/Ordalith/" + std::string(UserDefaults::kApplicationDomain) +
                                                ".plist");
  // The rows are looked for left of the thumbnails, just inside the items' pane.
  const auto rowsProblem = [&](const QImage& shot) -> std::string {
    const std::vector<double> dividers = storedDividers(preferencesFile);
    if (dividers.empty()) return "no divider positions stored";
    if (shot.size() != QSize(1440, 900)) return "no 1440 x 900 grab";
    if (rowsDown(shot, int(dividers[0]) + 4).best < 4) return "no rows 127 pixels apart";
    return {};
  };
  showTwelvePicturesOnTab(folder, "Rows", 1, "(20 * i, 100, 200 - 10 * i)", rowsProblem);
  if (HasFailure()) return;
  const QImage shot(QString::fromStdString(folder.at("shot.png")));
  ASSERT_EQ(rowsProblem(shot), "");
  const Rows rows = rowsDown(shot, int(storedDividers(preferencesFile)[0]) + 4);
  // Along the longest stretch the two fills take turns.
  const QRgb a = rows.runs[rows.bestEnd].second, b = rows.runs[rows.bestEnd - 1].second;
  EXPECT_NE(a, b);
  for (std::size_t k = 0; k <= rows.best; ++k) EXPECT_EQ(rows.runs[rows.bestEnd - k].second, k % 2 ? b : a) << k;
}

// Each picture's thumbnail in a grab: the pixels within 3 levels of its colour, as a
// filled box, and the mean difference from the colour inside the box.
struct Found {
  QRect box;
  double mean = 0;
};
QColor gridColour(int i) { return QColor(30 + 60 * (i % 4), 40 + 70 * (i / 4), 230 - 15 * i); }
std::vector<Found> thumbnailsIn(const QImage& grab) {
  const QImage shot = grab.convertToFormat(QImage::Format_RGB32);
  std::vector<Found> found;
  for (int i = 0; i < 12; ++i) {
    const QColor c = gridColour(i);
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
      for (int x = 0; x < shot.width(); ++x)
        if (std::abs(qRed(row[x]) - c.red()) <= 3 && std::abs(qGreen(row[x]) - c.green()) <= 3 &&
            std::abs(qBlue(row[x]) - c.blue()) <= 3)
          box = box.united(QRect(x, y, 1, 1));
    }
    double sum = 0;
    for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
      for (int x = box.left() + 2; x <= box.right() - 2; ++x) {
        const QRgb p = shot.pixel(x, y);
        sum += (std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue())) / 3.0;
      }
    const int inside = (box.width() - 4) * (box.height() - 4);
    found.push_back({box, inside > 0 ? sum / double(inside) : 1e9});
  }
  return found;
}
std::string thumbnailsProblem(const QImage& shot) {
  if (shot.size() != QSize(1440, 900)) return "no 1440 x 900 grab";
  const std::vector<Found> found = thumbnailsIn(shot);
  for (int i = 0; i < 12; ++i)
    if (found[std::size_t(i)].box.width() < 64 || found[std::size_t(i)].box.height() < 48)
      return "thumbnail " + std::to_string(i) + " not on the screen";
  return {};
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
  showTwelvePicturesOnTab(folder, "Grid", 0, "(30 + 60 * (i % 4), 40 + 70 * (i // 4), 230 - 15 * i)",
                          thumbnailsProblem);
  if (HasFailure()) return;
  const QImage shot(QString::fromStdString(folder.at("shot.png")));
  ASSERT_EQ(thumbnailsProblem(shot), "");
  const std::vector<Found> found = thumbnailsIn(shot);
  for (int i = 0; i < 12; ++i) EXPECT_LE(found[std::size_t(i)].mean, 3.0) << i;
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
