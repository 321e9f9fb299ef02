/*
 * Tries decodeSoundFile on real files made in a scratch folder. Uncompressed WAV files with a
 * computable ramp are compared sample by sample, compressed ones by rate and length only, since
 * lossy coding changes the values. Damaged, empty and missing files must give either nothing or
 * the part that can still be read.
 */
#include "Platform/AVFoundation/SoundFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/AVFoundation/TestSound.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(SoundFile, DecodesAWAVSampleForSample) {
  test::ScratchFolder dir;
  ASSERT_TRUE(test::writeTestWAV(dir.file("a.wav"), 0.5, 8000, 2));
  const std::optional<DecodedSound> sound = decodeSoundFile(dir.file("a.wav"));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->sampleRate, 8000);
  EXPECT_EQ(sound->channels, 2);
  // 0.5 s at 8000 Hz is 4000 frames, which in stereo makes 8000 samples.
  ASSERT_EQ(sound->samples.size(), 8000u);
  EXPECT_DOUBLE_EQ(sound->duration(), 0.5);
  // The first two frames, one in the middle and the last, in both channels: swapped channels or a
  // shifted position would show.
  for (int i : {0, 1, 1999, 3999}) {
    EXPECT_EQ(sound->samples[std::size_t(i) * 2], test::testWAVSample(i, 0)) << i;
    EXPECT_EQ(sound->samples[std::size_t(i) * 2 + 1], test::testWAVSample(i, 1)) << i;
  }
  // The budget keeps the start of a longer sound.
  const std::optional<DecodedSound> cut = decodeSoundFile(dir.file("a.wav"), 1000);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->samples.size(), 1000u);
  // 1000 stereo samples are 500 frames, so index 998 is the left channel of the last one, frame
  // 499.
  EXPECT_EQ(cut->samples[998], test::testWAVSample(499, 0));
}

TEST(SoundFile, CompressedSoundsHaveTheirLength) {
  if (!test::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  test::ScratchFolder dir;
  for (const char* name : {"s.mp3", "s.m4a"}) {
    ASSERT_TRUE(test::runCommand("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 -ar 44100 " +
                                 test::shellQuoted(dir.file(name))))
        << name;
    const std::optional<DecodedSound> sound = decodeSoundFile(dir.file(name));
    ASSERT_TRUE(sound) << name;
    EXPECT_EQ(sound->sampleRate, 44100) << name;
    // Encoders pad a frame or two at either end.
    EXPECT_NEAR(sound->duration(), 2.0, 0.1) << name;
  }
  // A movie's own sound track, beside its pictures.
  ASSERT_TRUE(test::runCommand("ffmpeg -v error -f lavfi -i testsrc=duration=2:size=32x16:rate=10 -f lavfi -i "
                               "sine=frequency=440:duration=2 -ar 44100 -shortest " +
                               test::shellQuoted(dir.file("m.mp4"))));
  // The file also has a video stream, so the decoder must pick out the audio and pass over the
  // other packets.
  const std::optional<DecodedSound> track = decodeSoundFile(dir.file("m.mp4"));
  ASSERT_TRUE(track);
  EXPECT_NEAR(track->duration(), 2.0, 0.1);
}

TEST(SoundFile, BrokenFilesGiveNoSoundOrWhatCameBeforeTheDamage) {
  test::ScratchFolder dir;
  // The unnamed streams are closed at the end of each statement, so the files are complete before
  // they are decoded.
  std::ofstream(dir.file("text.wav")) << "not a sound at all";
  std::ofstream(dir.file("empty.wav"));
  EXPECT_FALSE(decodeSoundFile(dir.file("text.wav")));
  EXPECT_FALSE(decodeSoundFile(dir.file("empty.wav")));
  EXPECT_FALSE(decodeSoundFile(dir.file("missing.wav")));
  EXPECT_FALSE(decodeSoundFile(""));
  // A data chunk claiming 4 GB holds a quarter second: that quarter second is the sound.
  ASSERT_TRUE(test::writeTestWAV(dir.file("claims.wav"), 0.25, 8000, 1, 0xFFFFFFF0u));
  const std::optional<DecodedSound> claims = decodeSoundFile(dir.file("claims.wav"));
  ASSERT_TRUE(claims);
  // 0.25 s at 8000 Hz in mono is 2000 samples, however large the claimed size.
  EXPECT_EQ(claims->samples.size(), 2000u);
  // A file cut inside its header.
  std::vector<std::uint8_t> bytes = test::readFileBytes(dir.file("claims.wav"));
  // The first 30 bytes end inside the format chunk, before the data chunk that starts at byte 36.
  bytes.resize(30);
  ASSERT_TRUE(test::writeFileBytes(dir.file("cut.wav"), bytes));
  EXPECT_FALSE(decodeSoundFile(dir.file("cut.wav")));
}

}  // namespace
}  // namespace od
