/*
 * Drives the tool runner and its wrappers with real child processes, mostly small shell or Perl
 * scripts that the tests write into a fresh temporary folder and that stand for the decoder,
 * ExifTool or a converter. Such a script reveals what the runner passed by printing its arguments,
 * or makes a chosen result file, exit code or signal for the wrapper to interpret. Tests that need
 * the installed ExifTool or optimisers ask for them first. The tool paths and the preferred
 * localisations are state of the whole process, so a test sets them before it calls a wrapper. The
 * last group covers runTask, which feeds input and collects the two output streams apart.
 */
#include "Backend/Utils/Services/ToolRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// A file name that a command shell would split, expand and run pieces of.
const std::string kHostileName = "a \"b\" $HOME; `touch pwned` c.txt";

// Gives each test a folder of its own and clears the ExifTool path and the localisations
// afterwards. The discraster and vectorprint paths are not cleared, so a test that runs a
// converter must set its path itself.
class ToolRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and not a
    // literal.
    std::string pattern = (fs::temp_directory_path() / "toolrunner-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the teardown.
    fs::remove_all(folder_, ec);
    // A script path left behind would name a file in the folder just removed;
    // MissingToolReportsFailure also relies on starting with no path set.
    setExifToolScriptPath(nullptr);
    setPreferredLocalizations({});
  }
  std::string path(const std::string& name) const { return (fs::path(folder_) / name).string(); }
  // Writes over an existing file of that name, which lets a loop replace its script for every
  // case. The stream is a temporary that closes at the end of its statement, so the content is
  // complete before the file is made executable and run; Linux refuses to execute a file that is
  // still open for writing.
  std::string writeFile(const std::string& name, const std::string& text, bool executable = false) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    if (executable) chmod(p.c_str(), 0755);
    return p;
  }
  static std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// A tool that prints each argument on its own line in brackets.
  std::string argumentPrinter() const {
    // The brackets show where each argument begins and ends: a name split at its blanks would come
    // out as several bracketed lines.
    return writeFile("printargs", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n", true);
  }

  std::string folder_;
};

TEST_F(ToolRunnerTest, HostileFileNameReachesTheToolAsOneArgument) {
  std::string tool = argumentPrinter();
  std::string file = writeFile(kHostileName, "x");
  char text[2048];
  SInt32 length = -1;
  int status = runShellCommandCaptureOutput(tool.c_str(), {"-x", file}, text, &length);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The echo joins the arguments with plain blanks and no quoting, so the hostile name stands in
  // it as it is. The carriage return separates the echo from the output, whose lines keep their
  // line feeds.
  std::string expected = tool + " -x " + file + "\r[-x]\n[" + file + "]\n";
  EXPECT_EQ(std::string(text), expected);
  EXPECT_EQ(length, static_cast<SInt32>(expected.size()));
  // Had a shell expanded the backquotes, touch would have made the file in the working directory
  // of the child, so both the test folder and the current directory are checked.
  EXPECT_FALSE(fs::exists(path("pwned")));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ToolRunnerTest, SmallCaptureCutsAtTheLimitAndReportsTheStatus) {
  struct Case {
    const char* name;
    ToolArguments arguments;
    std::string expectedOutput;  // after the echo and CR; "*" for "cut at the limit"
    int exitCode;
  };
  // "/bin/sh -c true " is 16 bytes, so the argument gets 1014 and the echo comes to 1030, 6 over
  // the limit. The cut then falls inside the echo, before the carriage return.
  std::string longArgument(1030 - std::strlen("/bin/sh -c true "), 'x');
  const Case cases[] = {
      {"plain", {"-c", "printf 'out\\n'; printf 'err\\n' >&2; exit 3"}, "out\nerr\n", 3},
      {"output over the limit", {"-c", "head -c 5000 /dev/zero | tr '\\0' y"}, "*", 0},
      {"echo over the limit", {"-c", "true", longArgument}, "*", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char text[2048];
    // The filler makes a missing terminator visible: without the runner's own NUL, text[1024]
    // would still be 'z'.
    std::memset(text, 'z', sizeof text);
    SInt32 length = 0;
    int status = runShellCommandCaptureOutput("/bin/sh", c.arguments, text, &length);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    std::string echo = "/bin/sh";
    for (const auto& a : c.arguments) echo += " " + a;
    if (c.expectedOutput == "*") {
      EXPECT_EQ(length, 1024);
      EXPECT_EQ(text[1024], '\0');
      // When the output is what overflows, the whole echo must survive: that echo is 45 bytes, the
      // carriage return makes 46, and 978 bytes of output fill the rest up to 1024. When the echo
      // overflows, only its first 1024 bytes can be compared.
      EXPECT_EQ(std::string(text, std::min<std::size_t>(echo.size(), 1024)), echo.substr(0, 1024));
    } else {
      EXPECT_EQ(std::string(text), echo + "\r" + c.expectedOutput);
      EXPECT_EQ(length, static_cast<SInt32>(echo.size() + 1 + c.expectedOutput.size()));
    }
  }
}

TEST_F(ToolRunnerTest, ChattyChildOnBothStreamsNeverBlocks) {
  // Megabytes on both streams: every form must read the pipe to its end.
  ToolArguments chatty{"-c", "head -c 4000000 /dev/zero; head -c 4000000 /dev/zero >&2; exit 0"};
  // A runner that stopped reading at its capture limit would leave the child blocked on a full
  // pipe, and waiting for it would never end. A normal exit with code 0 therefore shows that the
  // surplus was drained.
  char text[2048];
  SInt32 length = 0;
  int status = runShellCommandCaptureOutput("/bin/sh", chatty, text, &length);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(length, 1024);
  // Without a buffer nothing is kept, yet the pipe still has to be emptied.
  status = runShellCommandCaptureOutput("/bin/sh", chatty);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<char> large(kToolLargeCaptureLimit);
  SInt32 count = 0;
  runShellCommandLargeOutput("/bin/sh", chatty, large.data(), &count);
  // The count equals the whole buffer because it includes the position of the NUL, here index
  // 102399.
  EXPECT_EQ(count, 102400);
  EXPECT_EQ(large[102399], '\0');
}

TEST_F(ToolRunnerTest, LargeCaptureEndsWithTheLastByteReplaced) {
  // The NUL takes the place of the last byte read and is not added after it: "abc" becomes "ab"
  // and a NUL with count 3, while "one\ntwo\n" loses only its final line feed and counts 8. An
  // empty output has no byte to replace, so the NUL stands at index 0 and the count is 0. The
  // expected strings are built with explicit lengths because they hold that NUL.
  struct Case {
    const char* script;
    std::string expected;
    SInt32 count;
  };
  const Case cases[] = {
      {"printf 'one\\ntwo\\n'", std::string("one\ntwo\0", 8), 8},
      {"printf 'abc'", std::string("ab\0", 3), 3},
      {"true", std::string("\0", 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<char> buffer(kToolLargeCaptureLimit, 'z');
    SInt32 count = -1;
    runShellCommandLargeOutput("/bin/sh", {"-c", c.script}, buffer.data(), &count);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected);
  }
}

// A child that never ends is stopped after its processor seconds; the scope's end lifts
// the limit again.
TEST_F(ToolRunnerTest, ProcessorTimeLimitStopsAnEndlessChild) {
  {
    // The limit works through the scope's lifetime, so the object needs a name; an unnamed
    // temporary would be gone before the child starts.
    const ScopedChildCpuTime limit(1);
    const int status = runShellCommandCaptureOutput("/bin/sh", {"-c", "while :; do :; done"});
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The system sends SIGXCPU at the soft limit and SIGKILL at the hard one, so either signal may
    // be what ends the loop.
    EXPECT_TRUE(WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL) << WTERMSIG(status);
  }
  EXPECT_EQ(runShellCommandCaptureOutput("/bin/sh", {"-c", "ulimit -t"}, nullptr), 0);
  char text[kToolCaptureLimit + 1];
  SInt32 length = 0;
  runShellCommandCaptureOutput("/bin/sh", {"-c", "ulimit -t"}, text, &length);
  // The echo in the same text reads "ulimit -t", which does not contain "unlimited", so the match
  // can come only from the shell's answer. It also presumes that the test process itself runs
  // without a processor limit.
  EXPECT_NE(std::string(text, std::size_t(length)).find("unlimited"), std::string::npos) << text;
}

TEST_F(ToolRunnerTest, MissingToolReportsFailure) {
  std::string missing = path("no-such-tool");
  char text[2048];
  std::memset(text, 'z', sizeof text);
  // The odd starting values here and below (7, 'z', "unchanged", 5, 9) prove that a failing call
  // writes its results and does not merely leave a zero that was there before.
  SInt32 length = 7;
  EXPECT_EQ(runShellCommandCaptureOutput(missing.c_str(), {"a"}, text, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(runShellCommandCaptureOutput(nullptr, {}), -1);

  std::vector<char> large(kToolLargeCaptureLimit, 'z');
  SInt32 count = 7;
  runShellCommandLargeOutput(missing.c_str(), {}, large.data(), &count);
  EXPECT_EQ(count, 0);
  // Unlike the small capture, which empties the text, the large one leaves the buffer untouched
  // when the program cannot be started; a caller has to look at the count.
  EXPECT_EQ(large[0], 'z');

  // The wrappers find out through the missing result or text.
  std::string raw = writeFile("IMG_1.CR2", "raw");
  std::string result = "unchanged";
  EXPECT_EQ(runRawDecoderDevelop(missing, raw, &result, false, false, 3, 1.0, false, false, false, 0, false), fnfErr);
  EXPECT_TRUE(result.empty());
  EXPECT_FALSE(isRawFileDecodable(missing, raw));
  // A Pascal string: byte 0 is the length, so this one begins as 5 characters long and must come
  // back as 0.
  unsigned char date[256] = {5};
  readDateTimeOriginalWithExifTool(raw, date);  // no ExifTool script set
  EXPECT_EQ(date[0], 0);
  void* listing = nullptr;
  SInt32 listingCount = 9;
  runExifToolListing(raw, &listing, &listingCount, {}, {});
  EXPECT_EQ(listingCount, 0);
  // Even without a listing the caller receives a block and has to free it.
  EXPECT_EQ(getSizedBlockSize(listing), 0u);
  freeSizedBlock(&listing);
}

TEST_F(ToolRunnerTest, ExifToolLanguageOptionTravelsAsTwoArguments) {
  struct Case {
    const char* language;
    ToolArguments expected;
  };
  const Case cases[] = {
      {"de", {"-lang", "de"}},
      {"zh_TW", {"-lang", "zh-tw"}},
      {"en", {}},
  };
  for (const Case& c : cases) {
    // The answer follows the current preference at each call, so the language can be changed
    // between cases. "zh_TW" shows the conversion to ExifTool's spelling, lower case with a
    // hyphen.
    setPreferredLocalizations({c.language});
    EXPECT_EQ(exifToolLanguageArguments(), c.expected) << c.language;
  }

  // Through the listing wrapper: a stand-in ExifTool script that prints its arguments.
  std::string script = writeFile("exiftool", "print \"[$_]\\n\" for @ARGV;\n");
  setExifToolScriptPath(script.c_str());
  setPreferredLocalizations({"de"});
  std::string file = writeFile(kHostileName, "x");
  void* listing = nullptr;
  SInt32 count = 0;
  runExifToolListing(file, &listing, &count, exifToolLanguageArguments(), {"-config", "my config"});
  ASSERT_NE(listing, nullptr);
  // The order matters: the extra arguments come first, since ExifTool accepts -config only at the
  // start, then the fixed listing options, the caller's options and last the file. Each line feed
  // has become a carriage return, except the final one, whose place the NUL took.
  std::string expected = "[-config]\r[my config]\r[-a]\r[-g1]\r[-t]\r[-lang]\r[de]\r[" + file + "]";
  EXPECT_EQ(std::string(static_cast<char*>(listing), static_cast<std::size_t>(count)), expected + '\0');
  // The block is exactly as long as the count, NUL included.
  EXPECT_EQ(getSizedBlockSize(listing), static_cast<std::uint64_t>(count));
  freeSizedBlock(&listing);
}

TEST_F(ToolRunnerTest, DateTimeOriginalIsReadFromTheToolsAnswer) {
  struct Case {
    const char* answer;
    const char* expected;
  };
  // Only a value of the full form is taken. "2015:06:01 12:30:00" has 19 characters; the one
  // without seconds has 16 and the one with a fraction 22, and both come back as length 0 rather
  // than being padded or cut.
  const Case cases[] = {
      {"Date/Time Original              : 2015:06:01 12:30:00\\n", "2015:06:01 12:30:00"},
      {"Date/Time Original              : 2015:06:01 12:30\\n", ""},
      {"Date/Time Original              : 2015:06:01 12:30:00.25\\n", ""},
      {"", ""},
  };
  std::string script = path("exiftool");
  // The path is set once, before the file exists; each case then writes a new script to the same
  // place.
  setExifToolScriptPath(script.c_str());
  // The echo holds a colon of its own: the search starts after it.
  std::string file = writeFile("a:b.jpg", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    writeFile("exiftool", std::string("print \"") + c.answer + "\";\n");
    unsigned char date[256] = {};
    readDateTimeOriginalWithExifTool(file, date);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(date + 1), date[0]), c.expected);
  }
}

TEST_F(ToolRunnerTest, DateTimeOriginalThroughExifTool) {
  OD_REQUIRE_INSTALLED(fs::exists(kSystemExifToolScriptPath), "ExifTool (libimage-exiftool-perl)");
  setExifToolScriptPath(kSystemExifToolScriptPath);
  // The blank and the "$1" would be changed by a command shell, so the date can be read back only
  // if the name arrives unaltered in both runs.
  std::string file = path("photo $1.xmp");
  int status = runShellCommandCaptureOutput(
      kPerlPath, {"-w", kSystemExifToolScriptPath, "-q", "-o", file, "-XMP-exif:DateTimeOriginal=2015:06:01 12:30:00"});
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  unsigned char date[256] = {};
  readDateTimeOriginalWithExifTool(file, date);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date + 1), date[0]), "2015:06:01 12:30:00");

  const std::string text = writeFile("notes.txt", "plain text\n");
  FSRef refused;
  ASSERT_EQ(FSRefFromPOSIXPath(text, &refused), noErr);
  // ExifTool cannot write plain text files, so both forms have to pass its refusal on, and the
  // file must keep its content.
  EXPECT_NE(rebuildMetadataWithExifTool(&refused, false, false), 0);
  EXPECT_NE(rebuildMetadataWithExifTool(text, false, false), 0);
  EXPECT_EQ(readFile(text), "plain text\n");
}

TEST_F(ToolRunnerTest, RawDecoderNeverWritesBesideTheUsersFile) {
  // A stand-in decoder that, like the real one, writes its result beside the file it
  // is given, named after it: here the arguments it got.
  std::string decoder = writeFile("decoder",
                                  "#!/bin/sh\n"
                                  "for last; do :; done\n"
                                  "printf '%s|' \"$@\" > \"${last%.*}.tiff\"\n",
                                  true);
  std::string raw = writeFile("IMG_1.CR2", "raw data");
  // This is the very name the decoder would write if it were given the user's path directly:
  // IMG_1.CR2 with its ending replaced by tiff.
  std::string usersFile = writeFile("IMG_1.tiff", "the user's own picture");

  std::string result;
  ASSERT_EQ(runRawDecoderDevelop(decoder, raw, &result, true, false, 3, 0.05, true, false, true, 64, true), noErr);
  EXPECT_EQ(readFile(usersFile), "the user's own picture");
  EXPECT_NE(fs::path(result).parent_path(), fs::path(folder_));
  EXPECT_EQ(fs::path(result).extension(), ".tiff");
  std::string arguments = readFile(result);
  // The output ends with a bar, so the search starts one character before it and finds the bar in
  // front of the last argument. For "-T|/t/a.CR2|" it starts at index 10, finds index 2 and yields
  // "/t/a.CR2|". The trailing bar stays in link, which suits the comparison below and is cut off
  // for the existence check.
  std::string link = arguments.substr(arguments.rfind('|', arguments.size() - 2) + 1);
  // The options that are true appear as -w, -h, -k with its value, and -6; those that are false
  // add nothing. The brightness of 0.05 arrives as 1.0.
  EXPECT_EQ(arguments, "-6|-b|1.0|-w|-q|3|-h|-k|64|-T|" + link);
  EXPECT_FALSE(fs::exists(link.substr(0, link.size() - 1))) << "the link is removed after the run";
  // The result lies outside the test folder, so the teardown would not remove it.
  fs::remove(result);

  ASSERT_EQ(runRawDecoderLinear(decoder, raw, &result), noErr);
  EXPECT_EQ(readFile(result).substr(0, 6), "-4|-T|");
  EXPECT_EQ(readFile(usersFile), "the user's own picture");
  fs::remove(result);
}

TEST_F(ToolRunnerTest, RawThumbnailFallsBackToTheTiffName) {
  struct Case {
    const char* writes;  // the name the decoder gives its thumbnail; null: none
    const char* expectedEnding;
    OSErr expectedError;
  };
  // Each decoder makes just one of the possible names, so a later name is found only after the
  // lookups before it have missed: thumb.ppm is reached after the jpg and the tiff. A decoder that
  // makes nothing and still exits with 0 is reported by the missing file.
  const Case cases[] = {
      {"thumb.jpg", ".thumb.jpg", noErr},
      {"thumb.tiff", ".thumb.tiff", noErr},
      {"thumb.ppm", ".thumb.ppm", noErr},
      {nullptr, "", fnfErr},
  };
  std::string raw = writeFile("IMG_1.CR2", "raw data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedEnding);
    std::string decoder =
        c.writes ? writeFile("decoder",
                             std::string("#!/bin/sh\nfor last; do :; done\necho x > \"${last%.*}.") + c.writes + "\"\n",
                             true)
                 : writeFile("decoder", "#!/bin/sh\nexit 0\n", true);
    std::string result;
    EXPECT_EQ(runRawDecoderThumbnail(decoder, raw, &result), c.expectedError);
    EXPECT_TRUE(result.ends_with(c.expectedEnding)) << result;
    // An empty ending matches every string, so the check above proves nothing for the last case;
    // this one requires the path to be empty exactly when there is an error.
    EXPECT_EQ(result.empty(), c.expectedError != noErr);
    std::error_code ec;
    if (!result.empty()) fs::remove(result, ec);
  }
  // Only the text after the last point is replaced; a name without a point gets the ending
  // appended.
  EXPECT_EQ(rawDecoderResultPath("/x/IMG_1.CR2", "thumb.jpg"), "/x/IMG_1.thumb.jpg");
  EXPECT_EQ(rawDecoderResultPath("/x/IMG", "tiff"), "/x/IMG.tiff");
}

TEST_F(ToolRunnerTest, RawFileIsDecodableOnlyOnAPlainAnswer) {
  struct Case {
    const char* script;
    bool expected;
  };
  // Every condition fails once on its own: "Cannot" on either stream, even with exit code 0;
  // silence, which also shows that the command echo does not count as an answer; and a good answer
  // from a child that then dies by a signal. In these scripts $2 is the file, as one option
  // precedes it.
  const Case cases[] = {
      {"echo \"$2 is a Canon EOS 5D image.\"", true},
      {"echo \"Cannot decode file $2\" >&2; exit 1", false},
      {"echo \"Cannot decode file $2\"", false},
      {"exit 0", false},
      {"echo \"$2 is a Canon EOS 5D image.\"; kill -9 $$", false},
  };
  std::string raw = writeFile("IMG_1.CR2", "raw data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string decoder = writeFile("decoder", std::string("#!/bin/sh\n") + c.script + "\n", true);
    EXPECT_EQ(isRawFileDecodable(decoder, raw), c.expected);
  }
}

TEST_F(ToolRunnerTest, ConvertersDeleteTheOldResultFirst) {
  // The converter exits with 0 even when it makes nothing, so the stale file can disappear only
  // through the wrapper's own deletion before the run.
  std::string tool = writeFile("converter", "#!/bin/sh\n[ \"$1\" = good ] && echo made > \"$2\"\nexit 0\n", true);
  setDiscrasterToolPath(tool.c_str());
  setVectorprintToolPath(tool.c_str());
  std::string destination = writeFile("out.png", "stale");
  runDiscraster("bad", destination, false);
  EXPECT_FALSE(fs::exists(destination));
  runVectorprint("good", destination, false);
  EXPECT_EQ(readFile(destination), "made\n");
}

TEST_F(ToolRunnerTest, WrappersOverFileReferences) {
  std::string decoder = writeFile("decoder", "#!/bin/sh\nfor last; do :; done\necho x > \"${last%.*}.tiff\"\n", true);
  FSRef raw, result;
  ASSERT_EQ(FSRefFromPOSIXPath(writeFile("IMG_2.NEF", "raw"), &raw), noErr);
  ASSERT_EQ(runRawDecoderLinear(decoder, &raw, &result), noErr);
  // The path is taken from the returned reference, which shows that it was made for the file the
  // decoder created.
  std::string resultPath = POSIXPathOfFSRef(&result);
  EXPECT_EQ(readFile(resultPath), "x\n");
  EXPECT_FALSE(fs::exists(path("IMG_2.tiff")));
  fs::remove(resultPath);
  EXPECT_EQ(runRawDecoderLinear(path("missing-decoder"), &raw, &result), fnfErr);
  // A failed run clears the reference, so it cannot be mistaken for a result.
  EXPECT_TRUE(FSRefIsNull(&result));

  std::string converter = writeFile("converter", "#!/bin/sh\necho made > \"$2\"\n", true);
  setDiscrasterToolPath(converter.c_str());
  FSRef destination;
  ASSERT_EQ(FSRefFromPOSIXPath(writeFile("out.png", "stale"), &destination), noErr);
  runDiscraster(&raw, &destination, false);
  // The converter's output is a new file in place of the deleted one; reading through destination
  // shows that the wrapper renewed the reference.
  EXPECT_EQ(readFile(POSIXPathOfFSRef(&destination)), "made\n");
}

// Saved files through the optimisers: a PNG stored without compression and a JPEG with
// the standard Huffman tables come back smaller with the same pixels, the file's
// permissions and Finder type kept; a GIF keeps its pixels; a file of another kind (even
// under an image's name) is left alone, and nothing of the runs stays behind.
TEST_F(ToolRunnerTest, SavedFilesOptimisedLosslesslyInPlace) {
  OD_REQUIRE_INSTALLED(test::haveTool("optipng") && test::haveTool("gifsicle") && test::haveTool("jpegoptim"),
                       "optipng, gifsicle and jpegoptim");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The reference pixels are read back from the saved files and not taken from the image in
  // memory, because JPEG and the 16-colour GIF have already changed them by then. What must stay
  // equal is the decoded picture before and after optimising.
  const std::string script = R"(import sys, os
from PIL import Image
d = sys.argv[1]
im = Image.new("RGB", (96, 64))
im.putdata([((x * 5) % 256, (y * 7) % 256, ((x ^ y) * 3) % 256) for y in range(64) for x in range(96)])
im.save(os.path.join(d, "saved picture.png"), compress_level=0)
im.save(os.path.join(d, "photo.jpg"), quality=90, optimize=False)
im.quantize(16).save(os.path.join(d, "film.gif"))
for n in ("saved picture.png", "photo.jpg", "film.gif"):
    Image.open(os.path.join(d, n)).convert("RGB").save(os.path.join(d, n + ".pixels.ppm"))
)";
  ASSERT_TRUE(test::runPython(folder_, script, "'" + folder_ + "'"));
  const std::string png = path("saved picture.png"), jpg = path("photo.jpg"), gif = path("film.gif");
  const std::string text = writeFile("notes.png", "not a picture at all, but longer than a signature");
  // An unusual mode: a new file under the common umask of 022 would get 0644, so finding 0640
  // afterwards means that it was carried over.
  ASSERT_EQ(chmod(png.c_str(), 0640), 0);
  FSRef pngRef{};
  ASSERT_EQ(FSRefFromPOSIXPath(png, &pngRef), noErr);
  // The creator comes before the type in this call, the reverse of the order in its name; the
  // checks below read PNGf as the type and ODLT as the creator.
  ASSERT_EQ(changeFileTypeAndCreator(&pngRef, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("PNGf")), noErr);
  const auto size = [](const std::string& p) { return fs::file_size(p); };
  const std::uintmax_t pngBefore = size(png), jpgBefore = size(jpg), gifBefore = size(gif);

  EXPECT_TRUE(runImageOptimOnFile(&pngRef));
  FSRef folderRef{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder_, &folderRef), noErr);
  EXPECT_TRUE(optimiseSavedFile(&folderRef, "photo.jpg"));
  // The answer is not checked, since a GIF that cannot be made smaller is rightly left as it was.
  // For the same reason its size below may be equal, while the PNG and the JPEG must shrink.
  optimiseSavedFile(&folderRef, "film.gif");
  EXPECT_FALSE(optimiseSavedFile(&folderRef, "notes.png"));
  EXPECT_FALSE(optimiseSavedFile(&folderRef, "missing.png"));
  EXPECT_FALSE(runImageOptimOnFile(nullptr));

  EXPECT_LT(size(png), pngBefore);
  EXPECT_LT(size(jpg), jpgBefore);
  EXPECT_LE(size(gif), gifBefore);
  EXPECT_EQ(readFile(text), "not a picture at all, but longer than a signature");
  struct stat st{};
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The saved file was replaced by a new one, so its Finder information is read through a fresh
  // reference.
  FSRef again{};
  FileInfo info{};
  ASSERT_EQ(FSRefFromPOSIXPath(png, &again), noErr);
  ASSERT_EQ(getFSRefFinderInfo(&again, &info), noErr);
  EXPECT_EQ(info.fileType, FOUR_CHAR_CODE("PNGf"));
  EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("ODLT"));
  const std::string compare = R"(import sys, os
from PIL import Image
d = sys.argv[1]
for n in ("saved picture.png", "photo.jpg", "film.gif"):
    now = Image.open(os.path.join(d, n)).convert("RGB").tobytes()
    was = Image.open(os.path.join(d, n + ".pixels.ppm")).tobytes()
    if now != was:
        sys.exit(n + " changed its pixels")
)";
  EXPECT_TRUE(test::runPython(folder_, compare, "'" + folder_ + "'"));
  // The optimisers' intermediate files carry this text in their names, so finding it would mean
  // that a run left one behind.
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".optimised-"), std::string::npos) << entry.path();
}

// A rebuild keeps the dates and the file itself (its inode: a hard link of it sees the
// rebuilt metadata); a file the tool refuses (it cannot write text files) is answered as
// a failure, not as done.
TEST_F(ToolRunnerTest, MetadataRebuildKeepsTheModificationDate) {
  OD_REQUIRE_INSTALLED(fs::exists(kSystemExifToolScriptPath), "ExifTool (libimage-exiftool-perl)");
  setExifToolScriptPath(kSystemExifToolScriptPath);
  std::string file = path("photo.xmp");
  runShellCommandCaptureOutput(kPerlPath, {"-w", kSystemExifToolScriptPath, "-q", "-o", file,
                                           "-XMP-exif:DateTimeOriginal=2015:06:01 12:30:00"});
  // Two days back is far enough from the present that a date set by the rewrite itself could not
  // pass the check of two seconds below.
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(file, old);
  const std::string other = path("other name.xmp");
  fs::create_hard_link(file, other);
  FSRef item;
  ASSERT_EQ(FSRefFromPOSIXPath(file, &item), noErr);
  EXPECT_EQ(rebuildMetadataWithExifTool(&item, false, true), 0);
  EXPECT_EQ(POSIXPathOfFSRef(&item), file);
  // Had the tool put a new file in place of the old one, this count would be 1 and the other name
  // would still lead to the old metadata.
  EXPECT_EQ(fs::hard_link_count(file), 2u) << "the hard link was split";
  EXPECT_TRUE(fs::equivalent(file, other));
  auto kept = fs::last_write_time(file);
  EXPECT_LT(std::chrono::abs(kept - old), std::chrono::seconds(2));
  unsigned char date[256] = {};
  readDateTimeOriginalWithExifTool(&item, date);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(date + 1), date[0]), "2015:06:01 12:30:00");
}

TEST(ToolPaths, AreKeptCutTo2047Bytes) {
  // Longer than the limit by 953 bytes; what is kept is the beginning of the path.
  std::string longPath(3000, 'p');
  setDiscrasterToolPath(longPath.c_str());
  EXPECT_EQ(std::string(getDiscrasterToolPath()), longPath.substr(0, 2047));
  setDiscrasterToolPath("/opt/tools/discraster");
  EXPECT_STREQ(getDiscrasterToolPath(), "/opt/tools/discraster");
}

TEST(ToolRunnerText, SearchesCountsAndEscapes) {
  EXPECT_TRUE(containsCString("", "abc"));
  EXPECT_TRUE(containsCString("bc", "abc"));
  // The search compares bytes, so neither the different case nor the extra blank is forgiven.
  EXPECT_FALSE(containsCString("Cannot", "can not"));
  EXPECT_EQ(countCStringChars("abc"), 3);
  EXPECT_EQ(countCStringChars(nullptr), 0);
  std::string escaped;
  EXPECT_EQ(escapeDoubleQuotes("say \"hi\"", &escaped), 0);
  EXPECT_EQ(escaped, "say \\\"hi\\\"");
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// 8 shifted by 20 is 8,388,608, the same number the script below gives to head; the two must be
// changed together.
constexpr std::size_t kEightMegabytes = 8u << 20;

TEST(ToolTaskRunner, LargeOutputAndErrorBothComeBackWhole) {
  // Two background pipelines write at once, and the wait keeps the shell alive until both are
  // done. A runner that read one stream to its end before the other would leave the second writer
  // stuck on a full pipe.
  ToolTask task{"/bin/sh",
                {"-c", "head -c 8388608 /dev/zero | tr '\\0' o & head -c 8388608 /dev/zero | tr '\\0' e >&2; wait"}};
  std::optional<ToolData> out, err;
  int status = runTask(&task, nullptr, &out, &err);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(out && err);
  EXPECT_EQ(out->size(), kEightMegabytes);
  EXPECT_EQ(err->size(), kEightMegabytes);
  // The sizes alone would not show bytes that strayed into the wrong stream; counting the letters
  // does.
  EXPECT_EQ(std::count(out->begin(), out->end(), 'o'), static_cast<long>(kEightMegabytes));
  EXPECT_EQ(std::count(err->begin(), err->end(), 'e'), static_cast<long>(kEightMegabytes));
}

TEST(ToolTaskRunner, ChildEchoingLargeInputCompletes) {
  ToolData input(kEightMegabytes);
  // i * 7 alone repeats every 256 bytes, so all blocks of 4096 would look alike. Adding the block
  // number makes neighbours differ: byte 0 is 0 and byte 4096 is 1, so a lost or swapped block is
  // noticed.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  // cat writes while it reads, and 8 MB fit in neither pipe, so a runner that sent all the input
  // before reading would deadlock with it.
  ToolTask task{"/bin/cat", {}};
  std::optional<ToolData> out;
  int status = runTask(&task, &input, &out, nullptr);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(out);
  EXPECT_TRUE(*out == input);
}

// The run waits for the child and reports how it ended, so a failing tool is not
// taken for a successful one.
TEST(ToolTaskRunner, ReportsTheExitStatusAndFailureToStart) {
  struct Case {
    const char* script;
    int exitCode;
  };
  // The cat case ends only if the runner closes the input pipe after the last byte; otherwise the
  // child would wait for more for ever. The first two scripts never read their input, which must
  // not alter the reported code.
  for (Case c : {Case{"exit 0", 0}, Case{"echo no >&2; exit 3", 3}, Case{"exec cat >/dev/null", 0}}) {
    ToolTask task{"/bin/sh", {"-c", c.script}};
    ToolData input{'x'};
    std::optional<ToolData> err;
    int status = runTask(&task, &input, nullptr, &err);
    ASSERT_TRUE(WIFEXITED(status)) << c.script;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.script;
  }

  ToolTask missing{"/nonexistent/tool", {}};
  // Both start out holding data, so the checks show that a failed start resets them.
  std::optional<ToolData> out = ToolData{1}, err = ToolData{2};
  EXPECT_EQ(runTask(&missing, nullptr, &out, &err), -1);
  EXPECT_FALSE(out.has_value());
  EXPECT_FALSE(err.has_value());
  EXPECT_EQ(runTask(nullptr, nullptr, &out, nullptr), -1);
}

TEST(ToolTaskRunner, ChildThatStopsReadingDoesNotKillTheHost) {
  // The input is far more than a pipe holds, so the runner is still writing when the child ends.
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the writing process,
  // here the test itself; the output collected up to then must still be returned.
  ToolData input(kEightMegabytes, 'z');
  ToolTask task{"/bin/sh", {"-c", "head -c 10 >/dev/null; echo done"}};
  std::optional<ToolData> out;
  int status = runTask(&task, &input, &out, nullptr);
  EXPECT_TRUE(WIFEXITED(status));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::string(out->begin(), out->end()), "done\n");
}

TEST(ToolTaskRunner, EmptyInputConnectsNoInputPipe) {
  // With no pipe the child inherits our standard input; reading a closed pipe of ours
  // would give an immediate end instead. Checked through the child's own view.
  ToolTask task{"/bin/sh", {"-c", "test -p /dev/stdin && echo pipe || echo other"}};
  ToolData empty;
  std::optional<ToolData> out;
  runTask(&task, &empty, &out, nullptr);
  ASSERT_TRUE(out);
  ToolData feed{'a'};
  std::optional<ToolData> fed;
  runTask(&task, &feed, &fed, nullptr);
  ASSERT_TRUE(fed);
  EXPECT_EQ(std::string(fed->begin(), fed->end()), "pipe\n");
  struct stat info;
  // When the tests are themselves started with a pipe as standard input, the child inherits it and
  // correctly answers "pipe", so the answer for the empty input can be checked only in the other
  // case.
  const bool ownInputIsPipe = fstat(STDIN_FILENO, &info) == 0 && S_ISFIFO(info.st_mode);
  if (!ownInputIsPipe) {
    EXPECT_EQ(std::string(out->begin(), out->end()), "other\n");
  }
}

}  // namespace
}  // namespace od
