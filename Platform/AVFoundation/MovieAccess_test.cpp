#include "Platform/AVFoundation/MovieAccess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "Platform/AVFoundation/MovieCreationTime.h"
#include "Platform/AVFoundation/SoundFile.h"
#include "Platform/AVFoundation/TestMovie.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(MovieAccess, OpensAndStepsATinyMovie) {
  std::string path = std::filesystem::temp_directory_path().string() + "/od-movie-test-" +
                     std::to_string(::getpid()) + ".avi";
  ASSERT_TRUE(test::writeTestMovie(path, 5, 5));  // 5 frames, 0.2 s each: 600 units = 1 s
  OSErr error = 1;
  auto movie = Movie::open(path, &error);
  ASSERT_TRUE(movie);
  EXPECT_EQ(error, noErr);
  EXPECT_EQ(movie->videoSampleCount(), 5);
  EXPECT_EQ(movie->width(), 32);
  EXPECT_EQ(movie->duration(), (MovieTime{600, kMovieTimeScale, 0}));
  std::vector<SInt64> times;
  for (int i = 0; i < 7; ++i) {
    times.push_back(movie->currentTime().timeValue);
    movie->stepForward();
  }
  EXPECT_EQ(times, (std::vector<SInt64>{0, 120, 240, 360, 480, 600, 600}));
  movie->setCurrentTime(MovieTime{1, 5, 0});  // another scale: 1/5 s
  EXPECT_EQ(movie->currentTime().timeValue, 120);
  std::filesystem::remove(path);

  std::string text = path + ".txt";
  std::ofstream(text) << "no movie";
  EXPECT_FALSE(Movie::open(text, &error));
  EXPECT_NE(error, noErr);
  std::filesystem::remove(text);

  const auto& types = movieFileTypes();
  for (const char* t : {"mov", "avi", "mp4", "'MooV'"}) EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  for (const char* t : {"png", "jpg", "gif", "tif"}) EXPECT_EQ(std::find(types.begin(), types.end(), t), types.end()) << t;
}

// A sound file opens as a movie without frames, as long as ffmpeg's sine lasts; a WAV
// header without samples and a truncated MP3 named .wav do not open.
TEST(MovieAccess, SoundOnlyMovies) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  test::ScratchFolder folder;
  const std::string wav = folder.file("tone.wav"), aiff = folder.file("tone.aiff");
  for (const std::string& out : {wav, aiff})
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 " + out).c_str()), 0);
  for (const std::string& path : {wav, aiff}) {
    SCOPED_TRACE(path);
    OSErr error = 1;
    auto movie = Movie::open(path, &error);
    ASSERT_TRUE(movie);
    EXPECT_EQ(error, noErr);
    EXPECT_FALSE(movie->hasVideo());
    EXPECT_TRUE(movie->hasSound());
    EXPECT_EQ(movie->width(), 0);
    EXPECT_EQ(movie->videoSampleCount(), 0);
    EXPECT_NEAR(double(movie->duration().timeValue), 1200.0, 2.0);
    EXPECT_EQ(movie->copyFrameImageAtTime(MovieTime{0, kMovieTimeScale, 0}), nullptr);
    movie->stepForward();
    EXPECT_EQ(movie->currentTime(), movie->duration());
  }
  // 44 bytes of header only; half of an MP3's first frame header.
  std::vector<char> head(44);
  std::ifstream(wav, std::ios::binary).read(head.data(), 44);
  std::ofstream(folder.file("empty.wav"), std::ios::binary).write(head.data(), 44);
  std::ofstream(folder.file("cut.wav"), std::ios::binary) << "\xFF\xFB";
  for (const char* name : {"empty.wav", "cut.wav"}) {
    OSErr error = noErr;
    EXPECT_FALSE(Movie::open(folder.file(name), &error)) << name;
    EXPECT_NE(error, noErr) << name;
  }
  const auto& types = movieFileTypes();
  for (const char* t : {"wav", "aiff", "m4a"}) EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  EXPECT_EQ(std::find(types.begin(), types.end(), "mp3"), types.end());
}

// A named pipe named as a movie or a sound (a download in progress, a tool's pipe) is
// refused at once by every reader of the layer, never waited on for a writer.
TEST(MovieAccess, EveryReaderRefusesANamedPipeAtOnce) {
  test::ScratchFolder folder;
  const std::string fifo = folder.file("clip.mov");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<const char*, std::function<bool()>> readers[] = {
      {"Movie::open", [&] { return Movie::open(fifo) != nullptr; }},
      {"decodeSoundFile", [&] { return decodeSoundFile(fifo).has_value(); }},
      {"movieCreationTime", [&] { return movieCreationTime(fifo).has_value(); }},
  };
  for (const auto& [name, read] : readers) {
    auto answer = std::async(std::launch::async, read);
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // A writer that comes and goes lets the waiting open return, and its reads end.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      answer.wait();
      ADD_FAILURE() << name << " waited on the pipe";
      continue;
    }
    EXPECT_FALSE(answer.get()) << name;
  }
}

}  // namespace
}  // namespace od
