/*
 * Writes palettes and raw byte files into a temporary folder and loads them back, checking the
 * count and the colours. It then loads a missing path, a folder and a named pipe, which must leave
 * the count alone. The pipe load runs on a second thread, so that a load that blocks is reported
 * as a failure instead of hanging the test.
 */
#include "Backend/Utils/ColorTableFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(ColorTableFilesTest, SavesAndLoadsTriples) {
  char tmpl[] = "/tmp/od_ct_XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::string dir = tmpl;
  RGBColor pal[16];
  // Only high bytes are stored, so low bytes are lost: entry 15 has red 0xF0FF, saved as 0xF0 and
  // loaded as 0xF0F0.
  for (int i = 0; i < 16; ++i) pal[i] = RGBColor{UInt16(i * 4096 + 0xFF), UInt16(0x1234), UInt16(65535 - i)};
  ASSERT_TRUE(writeColorTableDataFile(dir + "/p.act", pal, 16));
  EXPECT_EQ(fs::file_size(dir + "/p.act"), 48u);

  struct Case {
    std::size_t fileBytes;
    // 900 bytes hold 300 triples, capped at 256; 10 bytes hold 3, and the odd byte is ignored.
    SInt32 count;
  } cases[] = {{900, 256}, {10, 3}, {48, 16}, {0, 0}};
  for (const Case& c : cases) {
    const std::string path = dir + "/t" + std::to_string(c.fileBytes);
    std::string data(c.fileBytes, '\0');
    // Bytes run from 1 to 251 and are never 0, so a loaded entry cannot pass for a black one. The
    // red of entry i is byte 3 x i.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251 + 1);
    std::ofstream(path, std::ios::binary) << data;
    RGBColor loaded[256];
    SInt32 count = -1;
    ASSERT_TRUE(loadColorTableFile(loaded, &count, path.c_str()));
    EXPECT_EQ(count, c.count);
    for (int i = 0; i < 256; ++i) {
      const UInt16 red = i < c.count ? UInt16((3 * i % 251 + 1) * 257) : 0;
      EXPECT_EQ(loaded[i].red, red) << c.fileBytes << " entry " << i;
    }
  }
  RGBColor loaded[256];
  SInt32 count = -1;
  ASSERT_TRUE(loadColorTableFile(loaded, &count, (dir + "/p.act").c_str()));
  EXPECT_EQ(count, 16);
  EXPECT_EQ(loaded[15], (RGBColor{0xF0F0, 0x1212, 0xFFFF}));
  // No item: false, count untouched; a folder: true, count untouched, palette black.
  count = 7;
  EXPECT_FALSE(loadColorTableFile(loaded, &count, (dir + "/none").c_str()));
  EXPECT_TRUE(loadColorTableFile(loaded, &count, dir.c_str()));
  EXPECT_EQ(count, 7);
  EXPECT_EQ(loaded[0], (RGBColor{0, 0, 0}));
  // A named pipe is no file to read: answered at once like a folder, not waiting for a
  // writer (one is opened here only to free a load that waits).
  const std::string pipe = dir + "/pipe.act";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The thread writes to loaded and count by reference, so neither may be touched before
  // load.get() returns.
  std::future<bool> load =
      std::async(std::launch::async, [&] { return loadColorTableFile(loaded, &count, pipe.c_str()); });
  const bool prompt = load.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  EXPECT_TRUE(prompt) << "the load waits on the pipe";
  // Opening the write end releases a reader stuck in open; otherwise load.get() would wait
  // forever.
  if (!prompt) ::close(::open(pipe.c_str(), O_WRONLY));
  EXPECT_TRUE(load.get());
  EXPECT_EQ(count, 7);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace od
