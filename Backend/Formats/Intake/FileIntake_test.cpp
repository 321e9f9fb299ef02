#include "Backend/Formats/Intake/FileIntake.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/AVFoundation/TestMovie.h"

namespace od {
namespace {

// True when the folder keeps Finder information (extended attributes).
bool keepsFileType(const test::TestFolder& folder) {
  folder.write("probe", "x");
  FSRef ref = folder.ref("probe");
  FileInfo info{};
  info.fileType = FOUR_CHAR_CODE("TEST");
  setFSRefFinderInfo(&ref, &info);
  FileInfo back{};
  getFSRefFinderInfo(&ref, &back);
  return back.fileType == FOUR_CHAR_CODE("TEST");
}

TEST(FileIntake, RefusesReadsAndStartsOverOnDecodedFiles) {
  struct Case {
    const char* name;
    std::string content;
    OSType type;
    bool result;
    SInt64 length;       // the data read
    const char* message; // kept in the context
  };
  const std::string text(3000, 'q');
  const Case cases[] = {
      {"empty.png", "", 0, false, 0, "The file \"empty.png\" is empty (zero length). So, it can’t be opened."},
      {"house.dwg", "AC1015", 0, false, 0, "The format of the file \"house.dwg\" is not supported."},
      {"plan.DXF", "0", 0, false, 0,
       "Ordalith can’t open the file \"plan.DXF\". Please use a CAD program to open and edit this file type."},
      {"stuff", "data", FOUR_CHAR_CODE("SITD"), false, 0,
       "Sorry, the file \"stuff\" is a compressed archive. Ordalith can’t open it. Please decompress first."},
      {"a.zip", "PK", FOUR_CHAR_CODE("ZIP "), false, 0, ""},
      {"clip.mov", "not even a movie", 0, true, 0, ""},  // movies are not read here
      {"map.sid", text, 0, true, 1024, ""},
      {"plain.png", text, 0, true, 3000, ""},
      {"slides.pics", "abc", FOUR_CHAR_CODE("PICS"), false, 0, ""},  // no PICT resources
  };
  test::TestFolder folder;
  const bool types = keepsFileType(folder);
  auto context = test::makeCoreContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type && !types) continue;
    folder.write(c.name, c.content);
    OpenFileHolder holder;
    holder.ref = folder.ref(c.name);
    if (c.type) {
      FileInfo info{};
      info.fileType = c.type;
      setFSRefFinderInfo(&holder.ref, &info);
    }
    context->messageStr.clear();
    void* data = nullptr;
    SInt64 length = -1;
    FileInfo finder{};
    bool rsrc = true;
    EXPECT_EQ(prepareFileForOpen(context.get(), 1, &data, &length, &holder, &finder, 0, &rsrc), c.result);
    EXPECT_EQ(context->messageStr, c.message);
    EXPECT_FALSE(rsrc);
    if (c.result && c.length) {
      ASSERT_TRUE(data);
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(getSizedBlockSize(data), std::uint64_t(c.length) + kOpenDataPadding);
      EXPECT_EQ(static_cast<UInt8*>(data)[c.length], 0);
    } else {
      EXPECT_EQ(data, nullptr);
    }
    freeSizedBlock(&data);
  }

  // A uuencoded file is unpacked and the intake starts over on the decoded file.
  folder.write("mail.uue", "begin 644 tiny.txt\n%:&5L;&\\`\n`\nend\n");
  std::filesystem::create_symlink(folder.at("mail.uue"), folder.at("link.uue"));
  OpenFileHolder holder;
  holder.ref = folder.ref("link.uue");  // through a symbolic link
  void* data = nullptr;
  SInt64 length = 0;
  ASSERT_TRUE(prepareFileForOpen(context.get(), 1, &data, &length, &holder, nullptr, 0, nullptr));
  EXPECT_EQ(getNameStringOfFSRef(&holder.ref), "tiny.txt");
  EXPECT_EQ(POSIXPathOfFSRef(&holder.ref), makeTemporaryFolderPath() + "/tiny.txt");
  ASSERT_EQ(length, 5);
  EXPECT_EQ(std::string(static_cast<char*>(data), 5), "hello");
  EXPECT_TRUE(hasStationeryFlag(&holder.ref));
  freeSizedBlock(&data);
  FSDeleteObject(&holder.ref);
}

TEST(MovieFiles, RecognisesMoviesByNameAndType) {
  test::TestFolder folder;
  const bool types = keepsFileType(folder);
  struct Case {
    const char* name;
    std::string content;
    OSType type;
    bool movie;
  };
  std::string electric = std::string("\0\x05\0\0\0\x10", 6) + std::string(200, 'x');
  const Case cases[] = {
      {"clip.mov", "", 0, true},   {"CLIP.AVI", "", 0, true},  {"a.mp4", "", FOUR_CHAR_CODE("????"), true},
      {"a.gif", "", 0, false},     {"a.png", "", 0, false},    {"winmail.dat", "", FOUR_CHAR_CODE("MooV"), false},
      {"song.mp3", "", 0, false},  {"a.cel", "", FOUR_CHAR_CODE("MooV"), false},
      {"pic.img", electric, FOUR_CHAR_CODE("MooV"), false},  // an ElectricImage picture
      {"noext", "", FOUR_CHAR_CODE("MooV"), true},           {"noext2", "", FOUR_CHAR_CODE("VfW "), true},
  };
  for (const Case& c : cases) {
    if (c.type && !types) continue;
    folder.write(c.name, c.content);
    FSRef ref = folder.ref(c.name);
    EXPECT_EQ(isMovieFile(nullptr, c.type, &ref), c.movie) << c.name;
  }

  // With the creator preference on, a movie's type and creator are corrected; a file
  // of type '????' is left alone.
  if (!types) return;
  auto context = test::makeCoreContext();
  context->stdUserDefaults()->setBool(true, "ODShouldChangeMovieFileCreatorWhileOpening");
  for (auto [name, type, expected] : {std::tuple{"a.mpg", FOUR_CHAR_CODE("BINA"), FOUR_CHAR_CODE("MPEG")},
                                      std::tuple{"b.mov", FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("????")}}) {
    folder.write(name, "");
    FSRef ref = folder.ref(name);
    FileInfo info{};
    info.fileType = type;
    setFSRefFinderInfo(&ref, &info);
    EXPECT_TRUE(isMovieFile(context.get(), type, &ref));
    getFSRefFinderInfo(&ref, &info);
    EXPECT_EQ(info.fileType, expected) << name;
  }
  context->stdUserDefaults()->setBool(false, "ODShouldChangeMovieFileCreatorWhileOpening");
}

TEST(MovieFiles, StepsFrameByFrameToTheDuration) {
  test::TestFolder folder;
  ASSERT_TRUE(test::writeTestMovie(folder.at("m.avi"), 4, 10));  // 4 frames of 60 units
  auto movie = Movie::open(folder.at("m.avi"));
  ASSERT_TRUE(movie);
  struct Case {
    MovieTime from;
    SInt64 expected;
  };
  const Case cases[] = {
      {{0, 600, 0}, 60},  {{60, 600, 0}, 120}, {{150, 600, 0}, 180},
      {{180, 600, 0}, 240}, {{240, 600, 0}, 240},  // the last step and any after it give the duration
      {{1, 10, 0}, 120},                            // 1/10 s in another scale
  };
  for (const Case& c : cases) {
    MovieTime next = nextMovieFrameTime(movie.get(), c.from);
    EXPECT_EQ(next.timeValue, c.expected) << c.from.timeValue;
    EXPECT_EQ(next.timeScale, kMovieTimeScale);
  }
  EXPECT_EQ(movie->currentTime().timeValue, 0);  // the movie itself did not move
  EXPECT_EQ(nextMovieFrameTime(nullptr, MovieTime{5, 600, 0}), MovieTime{});
}

TEST(FileIntake, AnEmptyFinderCommentIsNotSet) {
  // Saving hands on the record's comment, often none: that must not clear the file's own.
  std::vector<std::string> written;
  FileServices services;
  services.writeFinderComment = [&](const FSRef*, const std::string& comment) { written.push_back(comment); };
  installFileServices(services);
  const FSRef file{};
  EXPECT_EQ(writeFinderComment(&file, "", 0), noErr);
  EXPECT_EQ(writeFinderComment(&file, "Beach", 0), noErr);
  EXPECT_EQ(writeFinderComment(&file, "Beach\0x", 5), noErr);
  resetFileServices();
  EXPECT_EQ(written, std::vector<std::string>{"Beach"});
}

}  // namespace
}  // namespace od
