/*
 * Checks that a plain text file gets the desktop theme's icon through the preview loader when
 * several threads ask at once, comparing its size with one measured by an outside tool.
 */
#include "Controllers/App/ODFileIcons.h"

#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Browser/Caches/ODPreviewLoader.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using FileIconTest = apptest::AppFixture;

// A text file's icon way gives the theme's text icon, read on worker threads, without its
// transparent rows above and below: the theme file's width and ImageMagick's trimmed height.
TEST_F(FileIconTest, TheIconWayShowsTheThemesIconOfTheMimeType) {
  std::string themeFile;
  for (const QString& root : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory)) {
    const std::string candidate = root.toStdString() + "/Adwaita/48x48/mimetypes/text-x-generic.png";
    if (std::filesystem::exists(candidate)) themeFile = candidate;
  }
  OD_REQUIRE_INSTALLED(!themeFile.empty() && test::haveTool("convert"), "Debian's adwaita-icon-theme and ImageMagick");
  installQtInterface();
  const std::string text = folder.file("notes.txt");
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // worker reads it.
  std::ofstream(text) << "plain words\n";
  bool ok = false;
  // After the trim %W is still the full canvas width while %h is the trimmed height: a 48 by 48
  // icon with 4 empty rows in all gives "48 44".
  const std::string trimmed = test::captureCommand("convert " + themeFile + " -trim -format '%W %h' info:", &ok);
  ASSERT_TRUE(ok);
  // Each worker writes only its own slot and the vector never grows, so no lock is needed; the
  // slots are read after the joins. A worker without an icon leaves its slot empty, which fails
  // the comparison.
  std::vector<std::string> sizes(4);
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    workers.emplace_back([&, i] {
      std::uint32_t mask = 64;
      CGPtr<CGImage> icon(ODPreviewLoader::newPreviewImageFromPath(text, {48, 48}, false, &mask, nullptr, false));
      if (icon && mask == 64)
        sizes[i] = std::to_string(CGImageGetWidth(icon.get())) + " " + std::to_string(CGImageGetHeight(icon.get()));
    });
  for (auto& w : workers) w.join();
  for (const std::string& s : sizes) EXPECT_EQ(s, trimmed);
  // The provider is shared by the whole process, so it is cleared for the tests that follow.
  ODPreviewLoader::setFileIconProvider(nullptr);
}

}  // namespace
}  // namespace od
