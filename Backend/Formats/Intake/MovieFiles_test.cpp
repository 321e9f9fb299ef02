/*
 * Tests the movie check by name on small scratch files, and the video frame count on clips that
 * ffmpeg generates and ffprobe counts independently.
 */
#include "Backend/Formats/Intake/MovieFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

FSRef movieRefOf(const std::string& path) {
  FSRef ref{};
  FSRefFromPOSIXPath(path, &ref);
  return ref;
}

TEST(MovieFiles, MoviesByTheirNames) {
  test::ScratchFolder folder;
  const struct {
    const char* name;
    bool movie;
  } cases[] = {{"clip.MOV", true},  {"clip.mp4", true},     {"anim.gif", false}, {"page.pdf", false},
               {"winmail.dat", false}, {"sprite.cel", false}, {"disk.img", false}, {"noextension", false}};
  for (const auto& c : cases) {
    const std::string path = folder.file(c.name);
    // The content is a single letter, so the expected answers can come from the name alone.
    std::ofstream(path) << "x";
    EXPECT_EQ(isQuickTimeFile(movieRefOf(path)), c.movie) << c.name;
  }
}

TEST(MovieFiles, VideoFramesBesideASoundTrackEqualFFprobe) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg") && test::haveTool("ffprobe"), "Debian's ffmpeg");
  test::ScratchFolder folder;
  for (const char* name : {"talk.mp4", "talk.mov"}) {
    SCOPED_TRACE(name);
    const std::string path = folder.file(name);
    // 30 frames a second for 4 seconds gives the 120 frames expected below; the sine tone adds a
    // sound track whose samples must not be counted.
    ASSERT_TRUE(test::runCommand("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=30 -f lavfi -i sine=frequency=440 "
                                 "-frames:v 120 -t 4 -c:v mpeg4 -c:a aac " + path));
    const std::string counted = test::captureCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " + path);
    // Checking ffprobe's count first makes a badly generated clip fail here and not as a miscount
    // by the code under test.
    ASSERT_EQ(std::stol(counted), 120);
    std::shared_ptr<Movie> movie = Movie::open(path);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->hasSound());
    const QTMovie holder(movie);
    EXPECT_EQ(countMovieVideoSamples(&holder), 120);
  }
  EXPECT_EQ(countMovieVideoSamples(nullptr), 0);
}

}  // namespace
}  // namespace od
