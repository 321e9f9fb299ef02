#include "Platform/AVFoundation/MovieAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Platform/AVFoundation/TestMovie.h"
#include "Platform/CarbonCore/MacErrors.h"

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

}  // namespace
}  // namespace od
