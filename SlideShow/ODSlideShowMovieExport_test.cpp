#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/NoticeSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The first line ffprobe prints for the arguments; empty without ffprobe.
std::string probe(const std::string& arguments, const std::string& path) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) return {};
  const std::string command = "ffprobe -v error " + arguments + " -of csv=p=0 '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[256] = {};
  if (!std::fgets(line, sizeof line, pipe)) line[0] = 0;
  pclose(pipe);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ',')) text.pop_back();
  return text;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SlideShowMovieSchedule, TransitionFramesHoldsAndQuality) {
  struct Case {
    double length;
    std::size_t frames;
  };
  for (const Case c : {Case{0, 1}, Case{1, 25}, Case{2, 50}, Case{3, 75}}) {
    SCOPED_TRACE(c.length);
    const std::vector<double> times = ODSlideShowController::exportTransitionFrameTimes(c.length);
    ASSERT_EQ(times.size(), c.frames);
    EXPECT_EQ(times.front(), 0);
    EXPECT_LE(times.back(), c.length);
  }
  EXPECT_EQ(ODSlideShowController::exportTransitionFrameTimes(-1).size(), 1u);
  // Holds in 1/600 s, rounded to 1/60 s: 2.51 s is 151/60 s.
  EXPECT_EQ(ODSlideShowController::exportHoldDuration(2.51), 1510);
  EXPECT_EQ(ODSlideShowController::exportHoldDuration(3), 1800);
  EXPECT_EQ(ODSlideShowController::exportHoldDuration(0), 0);
  const int quantisers[] = {1, 2, 31, 10, 5, 3, 5};
  for (long index = 0; index < 7; ++index)
    EXPECT_EQ(ODSlideShowController::exportQuantiserForQualityIndex(index), quantisers[index]) << index;
}

class SlideShowMovieExport : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir, out;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    defaults.setDouble(3, "ODSlideShowSlideDuration");      // first and last transitions of 3 s
    defaults.setDouble(3.5, "ODSlideShowTransitionSpeed");  // transitions of 2 s between slides
  }
  void TearDown() override {
    for (const char* key : {"ODSlideShowSlideDuration", "ODSlideShowTransitionSpeed",
                            "ODSlideShowExportEndTransitionToBlackFrame", "ODSlideShowExportMovieSizeWidth"})
      defaults.removeObjectForKey(key);
    testsupport::CoreFixture::TearDown();
  }
};

TEST_F(SlideShowMovieExport, TwoSlidesPlayAsTheShowWouldWithProgressAndEnd) {
  test::writeSlideJPEG(dir.file("a.jpg"), 120, 90, 0.9, 0.1, 0.1);
  test::writeSlideJPEG(dir.file("b.jpg"), 90, 120, 0.1, 0.1, 0.9);
  std::ofstream(dir.file("notes.txt")) << "never loaded";
  std::vector<std::pair<int, std::string>> reports;
  const std::string movie = out.file("show.mov");
  std::string error;
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths(
      {dir.path()}, movie, false,
      [&](int code, const std::string* text, bool*) { reports.emplace_back(code, text ? *text : std::string()); },
      &error))
      << error;
  const std::vector<std::pair<int, std::string>> expected{
      {-1, "Processing file: a.jpg"}, {50, ""}, {-1, "Processing file: b.jpg"}, {100, ""}, {255, ""}};
  EXPECT_EQ(reports, expected);
  const std::string streams = probe("-count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames", movie);
  OD_REQUIRE_INSTALLED(!streams.empty(), "ffprobe (ffmpeg)");
  // 75 frames in, a hold, 50 frames between, a hold, 75 frames out.
  EXPECT_EQ(streams, "mjpeg,640,480,202");
  EXPECT_NEAR(std::stod(probe("-show_entries format=duration", movie)), 14.0, 0.02);

  // Without the end transition the movie ends on the hold of the last picture.
  defaults.setBool(false, "ODSlideShowExportEndTransitionToBlackFrame");
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, movie, false, nullptr));
  EXPECT_NEAR(std::stod(probe("-show_entries format=duration", movie)), 11.0, 0.02);
}

// Beside the two slides a JPEG cut to 30 %, a PNG cut to 55 % and a text named .jpg: the
// movie holds the frames of the two slides alone, as ffprobe counts them, and one notice
// names the three.
TEST_F(SlideShowMovieExport, DamagedFilesGetNoSlideAndAreNamedOnce) {
  test::writeSlideJPEG(dir.file("a.jpg"), 120, 90, 0.9, 0.1, 0.1);
  test::writeSlideJPEG(dir.file("b.jpg"), 90, 120, 0.1, 0.1, 0.9);
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(test::runPython(out.path(),
                              "import sys, os\nfrom PIL import Image\n"
                              "im = Image.frombytes('RGB', (320, 240), bytes(i * 7919 % 251 for i in range(230400)))\n"
                              "for name, fmt, part in (('a_cut.jpg', 'JPEG', 0.30), ('a_cut.png', 'PNG', 0.55)):\n"
                              "    p = os.path.join(sys.argv[1], name)\n"
                              "    im.save(p, fmt)\n"
                              "    d = open(p, 'rb').read()\n"
                              "    open(p, 'wb').write(d[:int(len(d) * part)])\n",
                              test::shellQuoted(dir.path())));
  std::ofstream(dir.file("b_letter.jpg")) << std::string(2000, 'x');
  fs::create_symlink(dir.file("gone.jpg"), dir.file("c_dangling.jpg"));
  const std::string movie = out.file("show.mov");
  std::string error, skipped;
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, movie, false, nullptr, &error, {},
                                                             &skipped))
      << error;
  const std::string frames = probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", movie);
  OD_REQUIRE_INSTALLED(!frames.empty(), "ffprobe (ffmpeg)");
  EXPECT_EQ(frames, "202");
  EXPECT_NEAR(std::stod(probe("-show_entries format=duration", movie)), 14.0, 0.02);
  EXPECT_EQ(test::namingProblems(skipped,
                                 {"a_cut.jpg", "a_cut.png", "b_letter.jpg", "c_dangling.jpg is a link whose target is missing"},
                                 {"a.jpg", "b.jpg"}),
            "");

  // The selection as the browser hands it on, entry by entry, with a link that leads
  // nowhere and a pipe among them: each of those is named by its kind too.
  // A link to one photo and a hard link of the other are the same two slides, said so.
  ASSERT_TRUE(test::runCommand("mkfifo " + test::shellQuoted(dir.file("c_pipe.jpg"))));
  fs::create_symlink(dir.file("a.jpg"), dir.file("d_link.jpg"));
  fs::create_hard_link(dir.file("b.jpg"), dir.file("d_hard.jpg"));
  std::vector<std::string> entries;
  for (const char* name : {"a.jpg", "a_cut.jpg", "a_cut.png", "b.jpg", "b_letter.jpg", "c_dangling.jpg", "c_pipe.jpg",
                           "d_link.jpg", "d_hard.jpg"})
    entries.push_back(dir.file(name));
  skipped.clear();
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths(entries, movie, true, nullptr, &error, {}, &skipped))
      << error;
  EXPECT_EQ(probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", movie), "202");
  EXPECT_EQ(test::namingProblems(skipped,
                                 {"a_cut.jpg", "a_cut.png", "b_letter.jpg", "c_dangling.jpg is a link whose target is missing",
                                  "c_pipe.jpg is not a regular file (a pipe)",
                                  "d_link.jpg is the same file as a.jpg; it was taken once.",
                                  "d_hard.jpg is the same file as b.jpg; it was taken once."}),
            "");
}

/// A WAV file of the seconds: a rising tone, 16 bits, mono, 48 kHz.
void writeToneWAV(const std::string& path, int seconds) {
  const std::uint32_t rate = 48000, samples = rate * std::uint32_t(seconds);
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + samples * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out << "data";
  u32(samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = double(i) / rate;
    u16(std::uint16_t(std::int16_t(12000 * std::sin(2 * 3.14159265 * (200 + 40 * t) * t))));
  }
}

TEST_F(SlideShowMovieExport, ASoundPlaysUnderThePicturesRepeatedAndCut) {
  test::writeSlideJPEG(dir.file("a.jpg"), 40, 30);
  test::writeSlideJPEG(dir.file("b.jpg"), 40, 30);
  writeToneWAV(dir.file("tone.wav"), 10);
  const std::string movie = out.file("sound.mov");
  std::string error;
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, movie, false, nullptr, &error,
                                                             dir.file("tone.wav")))
      << error;
  const std::string audio = probe("-select_streams a:0 -show_entries stream=codec_name,duration", movie);
  OD_REQUIRE_INSTALLED(!audio.empty(), "ffprobe (ffmpeg)");
  ASSERT_EQ(audio.substr(0, 4), "aac,");
  EXPECT_NEAR(std::stod(audio.substr(4)), 14.0, 0.05);
  EXPECT_EQ(probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", movie), "202");
  // The sound starts again at 10 s: a tenth of a second from 11 s sounds as the one from 1 s.
  std::vector<std::int16_t> samples(48000 * 14);
  if (std::FILE* pipe = popen(("ffmpeg -v error -i '" + movie + "' -f s16le -ac 1 -ar 48000 -").c_str(), "r")) {
    samples.resize(std::fread(samples.data(), 2, samples.size(), pipe));
    pclose(pipe);
  }
  ASSERT_GE(samples.size(), 48000u * 12);
  double difference = 0, level = 0;
  for (std::size_t i = 0; i < 4800; ++i) {
    const double a = samples[48000 + i], b = samples[48000 * 11 + i];
    difference += (a - b) * (a - b);
    level += a * a;
  }
  EXPECT_LT(difference, level * 0.05);
  // A truncated sound file: the movie is written without sound.
  std::ofstream(dir.file("broken.mp3"), std::ios::binary) << "ID3\x03\x00\x00\x00\x00\x00\x10" << std::string(40, '\xff');
  fs::remove(dir.file("tone.wav"));
  ASSERT_TRUE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, movie, false, nullptr, &error,
                                                             dir.file("broken.mp3")));
  EXPECT_EQ(probe("-select_streams a:0 -show_entries stream=codec_name", movie), "");
  EXPECT_EQ(probe("-count_frames -select_streams v:0 -show_entries stream=nb_read_frames", movie), "202");
}

TEST_F(SlideShowMovieExport, CancelAndFailuresLeaveTheOldMovie) {
  test::writeSlideJPEG(dir.file("a.jpg"), 40, 30);
  test::writeSlideJPEG(dir.file("b.jpg"), 40, 30);
  const std::string movie = out.file("old.mov");
  std::ofstream(movie, std::ios::binary) << "the movie made before";
  const std::string before = fileBytes(movie);
  std::vector<int> codes;
  std::string error;
  EXPECT_FALSE(ODSlideShowController::exportSlideShowForPaths(
      {dir.path()}, movie, false,
      [&](int code, const std::string*, bool* cancel) {
        codes.push_back(code);
        *cancel = true;
      },
      &error));
  // The file in work is finished, the rest skipped; the end is still reported.
  EXPECT_EQ(codes, (std::vector<int>{-1, 50, 255}));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(fileBytes(movie), before);

  // No picture among the files: nothing is written, no error text (the alert tells).
  test::ScratchFolder empty;
  std::ofstream(empty.file("a.jpg")) << "not a picture";
  error = "unset";
  EXPECT_FALSE(ODSlideShowController::exportSlideShowForPaths({empty.path()}, movie, false, nullptr, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(fileBytes(movie), before);
  drainMainQueue();

  // An unusable size or a folder that cannot take the movie: a reason, and the old file stays.
  defaults.setInteger(100000, "ODSlideShowExportMovieSizeWidth");
  EXPECT_FALSE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, movie, false, nullptr, &error));
  EXPECT_FALSE(error.empty());
  defaults.removeObjectForKey("ODSlideShowExportMovieSizeWidth");
  EXPECT_FALSE(ODSlideShowController::exportSlideShowForPaths({dir.path()}, out.file("missing/x.mov"), false, nullptr,
                                                              &error));
  EXPECT_EQ(fileBytes(movie), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace od
