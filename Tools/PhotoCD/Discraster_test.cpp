// The discraster program itself: its command line, statuses and output file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace {

using od::test::ScratchFolder;
using od::test::shellQuoted;

struct ToolRun {
  int status = -1;
  std::string output;
};

// A pipe that cannot be opened, or a shell that does not exit normally, leaves the status at -1,
// which no case expects.
ToolRun runDiscraster(const std::string& arguments) {
  ToolRun run;
  // Standard error is dropped, so the expected texts are compared with standard output alone.
  const std::string command = shellQuoted(OD_DISCRASTER_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // The pipe has been read to its end by now, so closing it cannot cut the program off while it is
  // still writing.
  const int wait = pclose(pipe);
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return run;
}

TEST(Discraster, CommandLine) {
  OD_REQUIRE_INSTALLED(od::test::haveTool("convert"), "ImageMagick");
  ScratchFolder folder;
  const std::string pack = folder.file("photo.pcd"), png = folder.file("photo.png");
  ASSERT_TRUE(od::test::runCommand("convert -size 768x512 xc:'#506070' " + shellQuoted(png)));
  ASSERT_TRUE(od::test::runCommand("convert " + shellQuoted(png) + " " + shellQuoted(pack)));
  const std::string renamed = folder.file("renamed.pcd");
  // PNG bytes under a .pcd name show that the content decides, not the extension.
  std::filesystem::copy_file(png, renamed);
  const std::string out = folder.file("out.raw");
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    std::string output;
    bool writes;
  };
  // The one case that writes has to stay last: each round begins by removing the output, and the
  // checks after the loop read the file this case leaves.
  const Case cases[] = {
      {"no arguments", "", 1, "discraster source path dest path", false},
      {"one argument", shellQuoted(pack), 1, "discraster source path dest path", false},
      {"a missing source", shellQuoted(folder.file("none.pcd")) + " " + shellQuoted(out), 1,
       "discraster failed with error -43", false},
      {"a PNG named .pcd", shellQuoted(renamed) + " " + shellQuoted(out), 1, "discraster failed with error -50", false},
      {"a destination folder that does not exist", shellQuoted(pack) + " " + shellQuoted(folder.file("no/out.raw")), 1,
       "discraster failed with error -36", false},
      {"a pack, a further argument ignored", shellQuoted(pack) + " " + shellQuoted(out) + " extra", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a file left by an earlier case could pass for this one's output.
    std::filesystem::remove(out);
    const ToolRun run = runDiscraster(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(std::filesystem::exists(out), c.writes);
  }
  // Base is the highest resolution ImageMagick's pack holds: 768 x 512, little-endian
  // (the decoder's suite checks the pixels against ImageMagick's).
  const std::vector<std::uint8_t> raw = od::test::readFileBytes(out);
  // Two 4-byte numbers, width and height, come before the samples: 8 + 1179648 = 1179656 bytes.
  ASSERT_EQ(raw.size(), 8u + 768u * 512u * 3u);
  // Low byte first, 00 03 00 00 is 0x300 = 768 and 00 02 00 00 is 0x200 = 512.
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + 8),
            (std::vector<std::uint8_t>{0x00, 0x03, 0, 0, 0x00, 0x02, 0, 0}));
  // No temporary is left beside the output.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  // The four are photo.pcd, photo.png, renamed.pcd and out.raw.
  EXPECT_EQ(entries, 4u);
}

}  // namespace
