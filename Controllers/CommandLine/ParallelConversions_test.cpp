// Conversions side by side into one folder, as `xargs -P` or a build system starts
// them: each process's save claims a temporary beside its output, and each sweeps the
// folder for stale temporaries at its first one. No process may take another's
// temporary, whenever either started, and no two may share a name, so every output is
// there and holds its own source's picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/SanitizerBuild.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Each process takes about a tenth of a second under the sanitizers.
constexpr int kConversions = OD_TESTS_UNDER_SANITIZER ? 260 : 2000;
constexpr int kSide = 8;

/// A small picture unlike every other of the run: its number in the first pixels, a
/// pattern after them.
std::vector<std::uint8_t> pictureNumbered(int n) {
  std::vector<std::uint8_t> pixels(kSide * kSide * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 37 + std::size_t(n) * 11) & 0xFF);
  pixels[0] = std::uint8_t(n >> 8);
  pixels[1] = std::uint8_t(n);
  return pixels;
}

TEST(ParallelConversions, EveryOutputOfThirteenProcessesInOneFolderIsThereAndItsSources) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("xargs"), "findutils' xargs");
  const std::string program = test::ordalithProgram();
  ASSERT_FALSE(program.empty());
  test::ScratchFolder folder;
  fs::create_directory(folder.file("in"));
  fs::create_directory(folder.file("out"));
  for (int n = 0; n < kConversions; ++n) {
    std::ofstream ppm(folder.file("in/" + std::to_string(n) + ".ppm"), std::ios::binary);
    ppm << "P6\n" << kSide << " " << kSide << "\n255\n";
    const std::vector<std::uint8_t> pixels = pictureNumbered(n);
    ppm.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
  }
  // The second round writes over the first's outputs, each from another source, so an
  // output the second round lost would still hold the first round's picture.
  for (const int round : {0, 1}) {
    SCOPED_TRACE(round);
    const std::string list = folder.file("list" + std::to_string(round));
    {
      std::ofstream pairs(list);
      for (int n = 0; n < kConversions; ++n)
        pairs << folder.file("in/" + std::to_string((n + round) % kConversions) + ".ppm") << ' '
              << folder.file("out/" + std::to_string(n) + ".png") << '\n';
    }
    const std::string failures = folder.file("failures" + std::to_string(round));
    // Each conversion that fails says so in the failures' file, with its output.
    ASSERT_TRUE(test::runCommand("xargs -P 13 -n 2 sh -c '\"$0\" -convert \"$1\" -to \"$2\" -format PNG "
                                 ">/dev/null 2>&1 || echo \"$2\" >>" + test::shellQuoted(failures) + "' " +
                                 test::shellQuoted(program) + " <" + test::shellQuoted(list),
                                 folder.file("xargs.log")));
    EXPECT_FALSE(fs::exists(failures)) << test::captureCommand("head -5 " + test::shellQuoted(failures));
    std::vector<std::string> strays;
    for (const auto& entry : fs::directory_iterator(folder.file("out")))
      if (entry.path().extension() != ".png") strays.push_back(entry.path().filename().string());
    EXPECT_TRUE(strays.empty()) << strays.size() << " files beside the outputs, the first " << strays.front();
    // Pillow reads each source and its output: every output there, with its source's pixels.
    const std::string report = test::captureCommand(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
        "folder, count, shift = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\nwrong = []\n"
        "for n in range(count):\n"
        "    try:\n"
        "        out = Image.open('%s/out/%d.png' % (folder, n)).convert('RGB').tobytes()\n"
        "    except OSError as error:\n"
        "        wrong.append('%d: %s' % (n, error)); continue\n"
        "    if out != Image.open('%s/in/%d.ppm' % (folder, (n + shift) % count)).tobytes():\n"
        "        wrong.append('%d: other pixels' % n)\n"
        "print(len(wrong), ' '.join(wrong[:5]))\" " +
        test::shellQuoted(folder.path()) + " " + std::to_string(kConversions) + " " + std::to_string(round));
    EXPECT_EQ(report.substr(0, 2), "0 ") << "outputs missing or wrong: " << report;
  }
}

}  // namespace
}  // namespace od
