/*
 * The tests export small generated animations and still images, then open the results again to
 * count frames, sizes, durations and resources. Movies are read through the Movie class and
 * through ffprobe, PICS files through a resource fork reader. Several cases first put a file in
 * place and check that a cancelled or failed export leaves it as it was. The PICS test builds on
 * one file from step to step, so its parts depend on their order.
 */
#include "Backend/Formats/Save/MovieExport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Backend/Formats/Save/SaveTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using test::TestFolder;

constexpr SInt64 kW = 40, kH = 30;

/// An RGB GIF animation of `frames` frames of 40 x 30, frame i grey 40 i; a plain
/// image for 0 frames.
std::shared_ptr<ODDocumentData> makeAnimation(int frames, SInt32 delay) {
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  r->Breite = kW;
  r->Hoehe = kH;
  r->BitsProPixel = 32;
  r->Xdpi = r->Ydpi = 72;
  ContextPtr image(ODQCreateXRGBBitmapContext(kW, kH));
  setCurrentImageContext(doc.get(), image.get());
  // A plain image returns before the film table is allocated, so FilmPtr is not set here and the
  // exports take their single-image path.
  if (frames == 0) return doc;
  r->FilmPtr = allocateFilmTable();
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  for (int i = 0; i < frames; ++i) {
    ContextPtr frame(ODQCreateXRGBBitmapContext(kW, kH));
    // All four bytes of a pixel get the same value, which makes the frame grey. The value fits
    // into a byte up to frame 6, at 240.
    std::memset(CGBitmapContextGetData(frame.get()), 40 * i, ODQGetBitmapContextDataSize(frame.get()));
    setFilmFrameContext(doc.get(), i, frame.get());
    r->FilmPtr->BildArr[i].FrameRect = LongRectangleS{0, 0, kW, kH};
    r->FilmPtr->BildArr[i].DelayZeit = delay;
  }
  r->FilmBilderAnz = frames;
  // Selecting the first frame makes it the document's current image in place of the one set above.
  selectFilmFrame(doc.get(), 0);
  return doc;
}

/// ffprobe's "frames,width,height" of the first video stream; empty without ffprobe.
std::string probeMovie(const std::string& path) {
  // An empty result here lets the caller report the missing tool separately from a wrong movie.
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) return {};
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames,width,height -of csv=p=0 '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[256] = {};
  std::fgets(line, sizeof line, pipe);
  pclose(pipe);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(MovieExport, DelaysAndNames) {
  struct Case {
    SInt32 milliseconds;
    SInt64 duration;
  } cases[] = {{0, 1}, {1, 1}, {100, 60}, {10, 6}};
  for (const Case& c : cases) EXPECT_EQ(movieDurationForDelay(c.milliseconds), c.duration) << c.milliseconds;
  EXPECT_NE(temporaryFramePath(7).find("/od0007.TIFF"), std::string::npos);
  EXPECT_NE(temporaryFramePath(12345).find("/od12345.TIFF"), std::string::npos);
  EXPECT_EQ(codecQualityForIndex(2), 0);
  EXPECT_EQ(codecQualityForIndex(5), 768);
  EXPECT_EQ(codecQualityForIndex(9), 512);
}

TEST(MovieExport, AnimationBecomesAMovieOfItsFrames) {
  TestFolder dir;
  const FSRef folder = dir.ref();
  auto doc = makeAnimation(3, 100);
  T_FrameRecS& first = doc->bildPtr()->FilmPtr->BildArr[0];
  first.FrameTransparentAktiv = 1;
  // The middle frame is chosen because the export loop ends on frame 2: if the selection were not
  // restored, FilmAktBild would be 2 and not 1.
  selectFilmFrame(doc.get(), 1);
  FSRef out{};
  ASSERT_TRUE(saveDocumentAsMovie(nullptr, doc.get(), &folder, "a.mov", 1, nullptr, &out, nullptr));
  EXPECT_EQ(doc->bildPtr()->FilmAktBild, 1);      // the shown frame is shown again
  EXPECT_EQ(first.FrameTransparentAktiv, 0);      // transparency painted in, for good

  std::shared_ptr<Movie> movie = Movie::open(dir.at("a.mov"));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->videoSampleCount(), 3);
  EXPECT_EQ(movie->width(), kW);
  EXPECT_EQ(movie->height(), kH);
  // The duration is converted to 600ths of a second first, so the check does not depend on the
  // time scale the movie uses.
  EXPECT_EQ(movie->duration().timeValue * 600 / movie->duration().timeScale, 180);  // 3 × 60/600 s

  const std::string probe = probeMovie(dir.at("a.mov"));
  OD_REQUIRE_INSTALLED(!probe.empty(), "ffprobe (ffmpeg)");
  // The line gives the width, the height and then the number of frames read.
  EXPECT_EQ(probe, "40,30,3");
}

TEST(MovieExport, SingleImageIsOneFrame) {
  TestFolder dir;
  const FSRef folder = dir.ref();
  auto doc = makeAnimation(0, 0);
  // The reporter, the result reference and the save settings are all null here, which the export
  // has to accept.
  ASSERT_TRUE(saveDocumentAsMovie(nullptr, doc.get(), &folder, "one.mov", 1, nullptr, nullptr, nullptr));
  std::shared_ptr<Movie> movie = Movie::open(dir.at("one.mov"));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->videoSampleCount(), 1);
}

TEST(MovieExport, FailedMovieKeepsTheOldFile) {
  TestFolder dir;
  dir.write("a.mov", "old movie");
  {
    std::unique_ptr<MovieWriter> writer = MovieWriter::create(dir.at("a.mov"), 8, 8);
    ASSERT_NE(writer, nullptr);
    std::vector<UInt8> pixels(8 * 8 * 4, 0x80);
    // One row is 8 pixels of 4 bytes, hence 32 bytes.
    ASSERT_TRUE(writer->addFrame(pixels.data(), 32, 60, 768));
    // Abandoned before it was finished, as when a frame fails or the user cancels.
  }
  EXPECT_EQ(dir.read("a.mov"), "old movie");
  // A cancel through the reporter ends the export with the cancel code, unreported.
  auto doc = makeAnimation(2, 100);
  int calls = 0;
  // The reporter counts its calls and asks to stop at once, so with two frames a second call would
  // mean that the cancel was ignored.
  ProgressReporter progress{[](SInt16, void* count, const std::string*, UInt8* cancel) {
                              ++*static_cast<int*>(count);
                              *cancel = 1;
                            },
                            &calls};
  const FSRef folder = dir.ref();
  EXPECT_FALSE(saveDocumentAsMovie(nullptr, doc.get(), &folder, "a.mov", 1, &progress, nullptr, nullptr));
  EXPECT_EQ(calls, 1);  // stopped after the first frame
  EXPECT_EQ(dir.read("a.mov"), "old movie");
}

TEST(MovieExport, PicsFramesAreResources) {
  TestFolder dir;
  const FSRef folder = dir.ref();
  auto doc = makeAnimation(3, 100);
  // The document's delay differs from the 100 ms of its frames, so the check below shows which of
  // the two is stored.
  doc->bildPtr()->DelayZeit = 250;
  FSRef out{};
  ASSERT_TRUE(saveDocumentAsPICS(nullptr, doc.get(), &folder, "a.pics", false, 0, 1, nullptr, &out));
  test::ForkReader fork;
  ASSERT_EQ(fork.open(&out), noErr);
  EXPECT_EQ(fork.count(FOUR_CHAR_CODE("PICT")), 3);
  for (SInt16 id : {128, 129, 130}) EXPECT_NE(fork.find(FOUR_CHAR_CODE("PICT"), id), nullptr) << id;
  const ResourceToWrite* time = fork.find(FOUR_CHAR_CODE("time"), 128);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->name, "Delay between PICTs");
  SInt32 delay = 0;
  // The delay is written in host byte order, so it is copied back without swapping.
  std::memcpy(&delay, time->data.data(), 4);
  EXPECT_EQ(delay, 250);

  // Appending behind the last frame leaves the delay alone.
  auto still = makeAnimation(0, 0);
  // A delay of 999 would show up in the file if appending rewrote the 'time' resource.
  still->bildPtr()->DelayZeit = 999;
  ASSERT_TRUE(saveDocumentAsPICS(nullptr, still.get(), &folder, "a.pics", true, kAppendPICSFrame, 1, nullptr, &out));
  ASSERT_EQ(fork.open(&out), noErr);
  // Three frames occupy 128 to 130, so the appended one must be 131.
  EXPECT_NE(fork.find(FOUR_CHAR_CODE("PICT"), 131), nullptr);
  std::memcpy(&delay, fork.find(FOUR_CHAR_CODE("time"), 128)->data.data(), 4);
  EXPECT_EQ(delay, 250);

  // A picture that cannot be made (too wide for PICT) leaves the old file whole.
  auto wide = ODDocumentData::create(nullptr);
  ContextPtr image(ODQCreateXRGBBitmapContext(5000, 1));
  setCurrentImageContext(wide.get(), image.get());
  // The failed save is expected to report an error, so the error output is captured and dropped.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(saveDocumentAsPICS(nullptr, wide.get(), &folder, "a.pics", false, 0, 1, nullptr, &out));
  testing::internal::GetCapturedStderr();
  const FSRef kept = dir.ref("a.pics");
  ASSERT_EQ(fork.open(&kept), noErr);
  // Four pictures are the three frames and the appended one: the old file was not deleted, because
  // the new picture failed before that step.
  EXPECT_EQ(fork.count(FOUR_CHAR_CODE("PICT")), 4);
}

}  // namespace
}  // namespace od
