#include "Backend/Shared/Scripting/ScriptOperations.h"

#include <gtest/gtest.h>
#include <set>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>
#include <thread>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/BatchConversionTestSupport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"

namespace od {
namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct RecordedAlerts {
  std::vector<std::string> messages;
  RecordedAlerts() {
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      messages.push_back(a.message);
      return 0;
    };
    installHostServices(std::move(s));
  }
  ~RecordedAlerts() { resetHostServices(); }
};

TEST(ScriptOperations, BeginAndEndAreAFlagAndTheRecordedErrorWins) {
  auto job = ODBContextManager::privateInstance();
  job->setScriptResultStr("left from before");
  job->setScriptFehler(-43);
  // Begun twice, ended once: not active any more; no error recorded, so the code given.
  beginScriptOperation(job.get());
  beginScriptOperation(job.get());
  EXPECT_TRUE(job->scriptActive);
  EXPECT_EQ(endScriptOperation(job.get(), 7), 7);
  EXPECT_FALSE(job->scriptActive);
  EXPECT_EQ(scriptResultText(job.get()), "");

  // A memory failure while active: -108 with its text over the code, and no alert.
  RecordedAlerts alerts;
  beginScriptOperation(job.get());
  void* block = nullptr;
  EXPECT_FALSE(allocateBlockWithAlert(job.get(), &block, std::uint64_t(1) << 50, 0, 0));
  EXPECT_EQ(endScriptOperation(job.get(), 0), -108);
  EXPECT_EQ(scriptResultText(job.get()), "out of memory");  // survives the end
  EXPECT_TRUE(alerts.messages.empty());
}

TEST(ScriptOperations, LongTextsAreCutBetweenCharacters) {
  // "é" is two bytes: a limit that falls inside one drops it whole.
  EXPECT_EQ(cutUTF8Text("abé", 3), "ab");
  EXPECT_EQ(cutUTF8Text("abé", 4), "abé");
  EXPECT_EQ(cutUTF8Text(std::string(4094, 'x') + "€", kScriptIPTCTextLimit), std::string(4094, 'x'));
  EXPECT_EQ(cutUTF8Text("plain", 10), "plain");
}

// A list field's text: entries holding a separator or a backslash come back whole; a
// list without them reads as it always has.
TEST(ScriptOperations, IPTCListTextKeepsEveryEntryWhole) {
  const std::vector<std::vector<std::string>> lists = {
      {"sky", "sea"}, {"rock;roll", "Smith, John"}, {"C:\\dir\\", "a\\;b"}, {";", ",", "\\"}, {"Łódź ☀"}, {}};
  for (const auto& entries : lists) EXPECT_EQ(scriptIPTCListEntries(scriptIPTCListText(entries)), entries);
  EXPECT_EQ(scriptIPTCListText({"sky", "sea"}), "sky;sea;");
  EXPECT_EQ(scriptIPTCListText({"rock;roll"}), "rock\\;roll;");
  // What callers write by hand: separators, blanks trimmed, empties dropped, a lone
  // backslash itself.
  EXPECT_EQ(scriptIPTCListEntries(" a, b;;c ;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(scriptIPTCListEntries("C:\\dir;x\\;y"), (std::vector<std::string>{"C:\\dir", "x;y"}));
}

class ScriptFilesTest : public test::BrowserCommandsTest {};

// A photo another program holds locked (a backup or sync tool): on the thread that never
// waits (the main thread, which answers every script) the write is refused at once with
// the file named, the photo as it was; once the other program lets go it is written.
TEST_F(ScriptFilesTest, IPTCWriteOfAFileAnotherProgramHoldsIsAnsweredAtOnce) {
  const std::string photo = makePicture("held.jpg");
  std::vector<std::string> list(34);
  list[0] = "caption";
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    const int fd = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  const std::string before = fileBytes(photo);
  std::thread([&] {
    FileEditLock::neverWaitOnThisThread();
    const auto start = std::chrono::steady_clock::now();
    SInt16 error = 0;
    EXPECT_TRUE(scriptSetFileIPTCList(context, photo, list, &error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(error, fBsyErr);
  }).join();
  EXPECT_NE(scriptResultText(context).find("\"" + photo + "\" is in use by another program"), std::string::npos);
  EXPECT_EQ(fileBytes(photo), before);
  ::close(done[1]);
  ::waitpid(other, nullptr, 0);
  ::close(ready[0]);
  SInt16 error = 1;
  EXPECT_TRUE(scriptSetFileIPTCList(context, photo, list, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(scriptGetFileIPTCList(context, photo)[0], "caption");
}

TEST_F(ScriptFilesTest, IPTCListReadsWritesAndRefusesShortLists) {
  const std::string photo = makePicture("photo.jpg");
  // No metadata at all: 34 empty texts but urgency and copyright marking.
  std::vector<std::string> list = scriptGetFileIPTCList(context, photo);
  ASSERT_EQ(list.size(), 34u);
  for (int i = 0; i < 34; ++i) EXPECT_EQ(list[i], i == 16 ? "-1" : i == 32 ? "0" : "") << i;

  // All 34 first, then 22 that must keep 22 to 33.
  std::vector<std::string> all(34);
  for (int i = 0; i < 34; ++i) all[i] = "v" + std::to_string(i);
  all[16] = "3";
  all[32] = "2";
  all[9] = "20240102";
  SInt16 error = 1;
  ASSERT_TRUE(scriptSetFileIPTCList(context, photo, all, &error));
  ASSERT_EQ(error, 0);
  std::vector<std::string> first(all.begin(), all.begin() + 22);
  first[0] = "new caption";
  first[17] = "a, b;c";
  first[21] = "Ann";
  ASSERT_TRUE(scriptSetFileIPTCList(context, photo, first, &error));
  ASSERT_EQ(error, 0);
  list = scriptGetFileIPTCList(context, photo);
  ASSERT_EQ(list.size(), 34u);
  EXPECT_EQ(list[0], "new caption");
  EXPECT_EQ(list[17], "a;b;c;");
  EXPECT_EQ(list[15], "v15;");
  EXPECT_EQ(list[16], "3");
  EXPECT_EQ(list[21], "Ann;");
  for (int i = 22; i < 34; ++i) EXPECT_EQ(list[i], all[i]) << i;
  EXPECT_EQ(exiftool("-s3 -IPTC:Keywords", photo), "a, b, c");
  // An urgency left empty is none, not the reserved 0.
  first[16] = "";
  ASSERT_TRUE(scriptSetFileIPTCList(context, photo, first, &error));
  EXPECT_EQ(scriptGetFileIPTCList(context, photo)[16], "-1");
  EXPECT_EQ(exiftool("-s3 -IPTC:Urgency", photo), "");

  // Its own answer given back, whole or as the first 22, on a file another program wrote
  // last: nothing asked to change, so the file stays byte for byte and the call succeeds.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Headline=theirs -XMP-photoshop:Headline=theirs '" +
                               photo + "'"));
  const std::string before = fileBytes(photo);
  list = scriptGetFileIPTCList(context, photo);
  for (const std::size_t given : {list.size(), std::size_t(22)}) {
    SCOPED_TRACE(given);
    error = 1;
    ASSERT_TRUE(scriptSetFileIPTCList(context, photo, {list.begin(), list.begin() + std::ptrdiff_t(given)}, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fileBytes(photo), before);
  }

  // 21 entries: -50 and the file not touched.
  first.resize(21);
  EXPECT_FALSE(scriptSetFileIPTCList(context, photo, first, &error));
  EXPECT_EQ(error, -50);
  EXPECT_EQ(fileBytes(photo), before);
}

// A file replaced by a named pipe while the write waits for its lock is not written: the
// answer names the pipe, which stays a pipe (and is never opened).
TEST_F(ScriptFilesTest, AFileReplacedByAPipeWhileItsLockIsAwaitedIsNotWritten) {
  const std::string photo = makePicture("waits.jpg");
  std::vector<std::string> list(34);
  list[0] = "caption";
  list[16] = "-1";
  list[32] = "0";
  const int held = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  context->setScriptResultStr("");
  SInt16 error = 0;
  std::thread writer([&] { scriptSetFileIPTCList(context, photo, list, &error); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string pipe = folder.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::rename(pipe.c_str(), photo.c_str()), 0);
  ::close(held);
  writer.join();
  EXPECT_NE(error, 0);
  EXPECT_NE(scriptResultText(context).find("named pipe"), std::string::npos) << scriptResultText(context);
  struct stat kind {};
  ASSERT_EQ(::lstat(photo.c_str(), &kind), 0);
  EXPECT_TRUE(S_ISFIFO(kind.st_mode));
}

// A format with no place for IPTC or XMP is refused by name, the file and its folder as
// they were: writing nothing answered success.
TEST_F(ScriptFilesTest, IPTCIntoAFormatWithNoPlaceForItFails) {
  std::vector<std::string> list(34);
  list[0] = "caption";
  list[16] = "-1";
  list[32] = "0";
  // An empty file, and a TIFF whose directory cannot be read, are said to be so.
  const std::string empty = folder.file("empty.tif");
  std::ofstream(empty).close();
  const std::string damaged = folder.file("damaged.tif");
  std::ofstream(damaged, std::ios::binary) << std::string("II*\0\x08\0\0\0\0\0", 10) << std::string(40, 'x');
  const std::pair<const char*, const char*> reasons[] = {{"p.gif", "no place"}, {"p.bmp", "no place"},
                                                         {"p.ppm", "no place"}, {"p.jp2", "no place"},
                                                         {"empty.tif", "it is empty"},
                                                         {"damaged.tif", "its TIF structure cannot be read"}};
  for (const auto& [name, reason] : reasons) {
    const std::string path = std::string(name).find(".tif") != std::string::npos ? folder.file(name)
                                                                                 : pillowPicture(name, 16, 8);
    const std::string before = fileBytes(path);
    const std::size_t entries = std::size_t(std::distance(std::filesystem::directory_iterator(folder.file("")), {}));
    context->setScriptResultStr("");
    SInt16 error = 0;
    ASSERT_TRUE(scriptSetFileIPTCList(context, path, list, &error));
    EXPECT_NE(error, 0) << name;
    EXPECT_NE(scriptResultText(context).find(path), std::string::npos) << name << ": " << scriptResultText(context);
    EXPECT_NE(scriptResultText(context).find("cannot hold IPTC"), std::string::npos) << name;
    EXPECT_NE(scriptResultText(context).find(reason), std::string::npos) << name << ": " << scriptResultText(context);
    EXPECT_EQ(fileBytes(path), before) << name;
    EXPECT_EQ(std::size_t(std::distance(std::filesystem::directory_iterator(folder.file("")), {})), entries) << name;
  }
}

// A JPEG or PNG cut short, or a TIFF whose later page does not decode, is refused by name,
// byte for byte as it was: written into, it would pass for a whole picture with its new
// caption. The whole file takes the caption.
TEST_F(ScriptFilesTest, IPTCIntoACutPictureFails) {
  std::vector<std::string> list(34);
  list[0] = "caption";
  list[16] = "-1";
  list[32] = "0";
  // Two Deflate pages each; in the cut one the second page's stream is damaged (libtiff
  // reads page 1 and fails on page 2), the file's length and strip table being whole.
  const std::string twoPages =
      "import sys, random\nimport numpy, tifffile\nrandom.seed(7)\n"
      "pages = numpy.frombuffer(bytes(random.randrange(256) for _ in range(2 * 48 * 64 * 3)),"
      " numpy.uint8).reshape(2, 48, 64, 3)\n"
      "for f in sys.argv[1:]: tifffile.imwrite(f, pages, photometric='rgb', compression='zlib')\n"
      "with tifffile.TiffFile(sys.argv[2]) as t:\n"
      "    at, n = t.pages[1].dataoffsets[0], t.pages[1].databytecounts[0]\n"
      "b = bytearray(open(sys.argv[2], 'rb').read())\n"
      "for i in range(at + n // 3, at + n // 3 + 200): b[i] ^= 0x5a\n"
      "open(sys.argv[2], 'wb').write(bytes(b))\n";
  ASSERT_EQ(python(twoPages, "'" + folder.file("whole2.tif") + "' '" + folder.file("cut2.tif") + "'"), "");
  for (const char* name : {"whole.jpg", "cut.jpg", "cut.png", "whole2.tif", "cut2.tif"}) {
    SCOPED_TRACE(name);
    const bool cut = std::string(name).rfind("cut", 0) == 0;
    const bool tiff = std::string(name).ends_with(".tif");
    const std::string path = tiff ? folder.file(name) : pillowPicture(name, 64, 48);
    if (cut && !tiff) {
      const std::string whole = fileBytes(path);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 20);
    }
    const std::string before = fileBytes(path);
    context->setScriptResultStr("");
    SInt16 error = 0;
    ASSERT_TRUE(scriptSetFileIPTCList(context, path, list, &error));
    EXPECT_EQ(error != 0, cut) << scriptResultText(context);
    if (cut) {
      EXPECT_NE(scriptResultText(context).find(path), std::string::npos) << scriptResultText(context);
      EXPECT_NE(scriptResultText(context).find("does not read whole"), std::string::npos)
          << scriptResultText(context);
      EXPECT_EQ(fileBytes(path), before);
    } else {
      EXPECT_NE(fileBytes(path), before);
    }
  }
}

// Where a file's IPTC and XMP say different things, a write of some fields changes those
// fields in both blocks and nothing else in either: ExifTool's every tag before and after
// differ only in the fields asked. GetFileIptc's answer (the XMP's value where the two
// disagree) written back whole, without "keep", is no change of the fields it repeats.
TEST_F(ScriptFilesTest, AWriteOfSomeFieldsLeavesEachBlocksOtherFieldsAsTheyWere) {
  const std::string photo = makePicture("disagree.jpg");
  ASSERT_TRUE(test::runCommand(
      "exiftool -q -overwrite_original -IPTC:Headline='IPTC head' -XMP-photoshop:Headline='XMP head' "
      "-IPTC:City=Ipsum -XMP-photoshop:City=Xanadu -IPTC:Keywords=ik1 -IPTC:Keywords=ik2 -XMP-dc:Subject=xk "
      "-IPTC:Caption-Abstract='old IPTC caption' -XMP-dc:Description='old XMP caption' "
      "-XMP-photoshop:DateCreated='2025-06-01T10:11:12+02:00' -IPTC:DateCreated=2024:01:02 "
      "-IPTC:Source='IPTC source' '" + photo + "'"));
  const auto tags = [&] { return iptcAndXMPTags(photo); };
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> entries;  // list index, value
    std::map<std::string, std::string> expected;      // the tags that change, and to what
    bool overTheAnswer = false;                        // over GetFileIptc's answer, no "keep"
  };
  const Case cases[] = {
      {"the caption",
       {{0, "new caption"}},
       {{"[IPTC] Caption-Abstract", "new caption"}, {"[XMP-dc] Description", "new caption"}}},
      {"the city and the keywords",
       {{10, "Nova"}, {17, "n1;n2"}},
       {{"[IPTC] City", "Nova"},
        {"[XMP-photoshop] City", "Nova"},
        {"[IPTC] Keywords", "n1, n2"},
        {"[XMP-dc] Subject", "n1, n2"}}},
      {"the answer written back as it is", {}, {}, true},
      {"the answer written back with the source changed",
       {{7, "new source"}},
       {{"[IPTC] Source", "new source"}, {"[XMP-photoshop] Source", "new source"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = tags();
    ASSERT_EQ(before.at("[IPTC] Headline"), "IPTC head");
    std::vector<std::string> list(34);
    list[16] = "-1";
    list[32] = "0";
    if (c.overTheAnswer) {
      SInt16 readError = 1;
      list = scriptGetFileIPTCList(context, photo, &readError);
      ASSERT_EQ(readError, 0);
      ASSERT_EQ(list[2], "XMP head") << "the answer is the XMP's where the blocks disagree";
    } else {
      list.push_back("keep");
    }
    std::set<int> given;
    for (const auto& [index, value] : c.entries) {
      list[std::size_t(index)] = value;
      given.insert(index);
    }
    for (int i = 0; i < 34 && !c.overTheAnswer; ++i)
      if (!given.count(i)) list.push_back(std::to_string(i));
    SInt16 error = 1;
    ASSERT_TRUE(scriptSetFileIPTCList(context, photo, list, &error));
    ASSERT_EQ(error, 0) << scriptResultText(context);
    auto after = tags();
    for (const auto& [tag, value] : c.expected) {
      EXPECT_EQ(after[tag], value) << tag;
      after.erase(tag);
    }
    auto unchanged = before;
    for (const auto& [tag, value] : c.expected) unchanged.erase(tag);
    // The writer marks the record's texts as UTF-8 in the envelope (1:90).
    after.erase("[IPTC] CodedCharacterSet");
    unchanged.erase("[IPTC] CodedCharacterSet");
    EXPECT_EQ(after, unchanged);
  }
}

TEST_F(ScriptFilesTest, EveryIPTCEntryAcceptedIsReadBackAndOthersAreRefused) {
  // A photo whose IPTC another program wrote, with datasets the list does not name.
  const std::string photo = makePicture("tagged.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Headline=old -IPTC:Keywords=k1 "
                               "-IPTC:Keywords=k2 -IPTC:Urgency=5 -IPTC:JobID=j1 -IPTC:TimeCreated=10:11:12+00:00 '" +
                               photo + "'"));
  const std::vector<std::string> entries = {
      "Caption é",  "Writer",   "Headline", "Instructions", "By-line", "Title",  "Credit",     "Source",
      "Object",     "2024-03-04", "City",   "State",        "Country", "Ref 7",  "CAT",        "s1; s2",
      "3",          "a, b;c",   "© Me",     "https://example.org/rights", "Event", "Ann; Bob"};
  SInt16 error = 1;
  ASSERT_TRUE(scriptSetFileIPTCList(context, photo, entries, &error));
  ASSERT_EQ(error, 0);
  // Without -a ExifTool hides an IPTC dataset whose tag name an XMP property of the file
  // shares (Headline, City, Urgency...), so the record is read with it.
  const std::string read = exiftool("-a -s2 -IPTC:all -Photoshop:URL", photo) + "\n";
  for (const char* line :
       {"Caption-Abstract: Caption é", "Writer-Editor: Writer", "Headline: Headline", "SpecialInstructions: Instructions",
        "By-line: By-line", "By-lineTitle: Title", "Credit: Credit", "Source: Source", "ObjectName: Object",
        "DateCreated: 2024:03:04", "City: City", "Province-State: State", "Country-PrimaryLocationName: Country",
        "OriginalTransmissionReference: Ref 7", "Category: CAT", "SupplementalCategories: s1, s2", "Urgency: 3",
        "Keywords: a, b, c", "CopyrightNotice: © Me", "URL: https://example.org/rights", "FixtureIdentifier: Event",
        "Contact: Ann, Bob", "JobID: j1", "TimeCreated: 10:11:12+00:00"})
    EXPECT_NE(read.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << read;

  // Entries with no IIM form: -50 with the reason, the file byte for byte as it was.
  const std::string before = fileBytes(photo);
  const struct {
    int index;
    std::string value;
    std::string text;
  } refused[] = {{16, "12", kScriptIPTCUrgencyText},  {16, "-5", kScriptIPTCUrgencyText},
                 {16, "x", kScriptIPTCUrgencyText},   {16, "3x", kScriptIPTCUrgencyText},
                 {9, "yesterday", kScriptIPTCDateText}, {9, "20241301", kScriptIPTCDateText},
                 {9, "2024030", kScriptIPTCDateText},  {9, "20240230", kScriptIPTCDateText},
                 {9, "2023-02-29", kScriptIPTCDateText},
                 // Longer than a field takes: refused, never cut.
                 {17, "5000 keywords", kScriptIPTCTooManyEntriesText},
                 {17, std::string(256, 'k'), kScriptIPTCEntryTooLongText},
                 {2, std::string(4096, 'h'), kScriptIPTCTextTooLongText},
                 // Longer than the field's IIM dataset holds.
                 {2, std::string(257, 'h'),
                  "The headline is longer than its IPTC field holds (257 bytes, at most 256); nothing was written"},
                 {14, "CATS", "The category is longer than its IPTC field holds (4 bytes, at most 3); nothing was written"},
                 {17, std::string(65, 'k'),
                  "An entry of the keyword list is longer than its IPTC field holds (65 bytes, at most 64); nothing "
                  "was written"},
                 {34, "keep", kScriptIPTCKeepText}};
  for (const auto& row : refused) {
    std::vector<std::string> list = entries;
    if (row.value == "5000 keywords") {
      list[17].clear();
      for (int k = 0; k < 5000; ++k) list[17] += "k" + std::to_string(k) + ";";
    } else if (row.index == 34) {
      // A field to keep that is none of the 34.
      list.resize(34);
      list.insert(list.end(), {kScriptIPTCKeepEntry, "3", "34"});
    } else {
      list[std::size_t(row.index)] = row.value;
    }
    beginScriptOperation(context);
    error = 0;
    scriptSetFileIPTCList(context, photo, list, &error);
    EXPECT_EQ(error, -50) << row.value;
    EXPECT_EQ(scriptResultText(context), row.text) << row.value;
    EXPECT_EQ(fileBytes(photo), before) << row.value;
    endScriptOperation(context, 0);
  }

  // Keywords that together outgrow one JPEG segment go on in the next, as other programs
  // write such a block, and read back whole.
  std::vector<std::string> many = entries;
  many[17].clear();
  for (int k = 0; k < 2000; ++k) many[17] += std::to_string(10000 + k) + std::string(50, 'w') + ";";
  beginScriptOperation(context);
  error = 1;
  scriptSetFileIPTCList(context, photo, many, &error);
  EXPECT_EQ(error, 0) << scriptResultText(context);
  endScriptOperation(context, 0);
  const std::string keywords = exiftool("-a -s3 -sep ';' -IPTC:Keywords", photo);
  EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ';'), 1999) << keywords.substr(0, 200);
  EXPECT_NE(keywords.find("11999" + std::string(50, 'w')), std::string::npos);
}

TEST_F(ScriptFilesTest, LosslessTurnKeepsDatesAndRefusesOtherAngles) {
  const std::string photo = makePicture("turn.jpg", 64, 48);
  FSRef file = ref(photo);
  // An old modification time that must come back after the turn.
  ASSERT_TRUE(test::runCommand("touch -d '2020-05-06 07:08:09' '" + photo + "'"));
  struct stat before{};
  ASSERT_EQ(::stat(photo.c_str(), &before), 0);
  const std::string bytes = fileBytes(photo);

  EXPECT_EQ(scriptTurnJPEGLossless(context, &file, 45), -1);
  EXPECT_EQ(sharedScriptResultText(), kScriptAngleNotAllowedText);
  EXPECT_EQ(fileBytes(photo), bytes);

  // A cut copy is refused whole, not turned with made-up rows.
  const std::string cut = folder.file("cut.jpg");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  FSRef cutFile = ref(cut);
  EXPECT_EQ(scriptTurnJPEGLossless(context, &cutFile, 90), -1);
  EXPECT_EQ(sharedScriptResultText(), kScriptIncompleteJPEGText);
  EXPECT_EQ(fileBytes(cut), bytes.substr(0, bytes.size() / 2));

  // Sides that are no multiple of the blocks: the turn would cut the edge rows, so it is
  // not made, and the answer names the file.
  const std::string odd = makePicture("odd.jpg", 65, 49);
  FSRef oddFile = ref(odd);
  const std::string oddBytes = fileBytes(odd);
  EXPECT_NE(scriptTurnJPEGLossless(context, &oddFile, 90), 0);
  EXPECT_NE(sharedScriptResultText().find("\"" + odd + "\" was not turned"), std::string::npos)
      << sharedScriptResultText();
  EXPECT_EQ(fileBytes(odd), oddBytes);

  EXPECT_EQ(scriptTurnJPEGLossless(context, &file, 90), 0);
  EXPECT_FALSE(context->scriptActive);
  struct stat after{};
  ASSERT_EQ(::stat(photo.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  EXPECT_EQ(python("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size)\n", "'" + photo + "'"),
            "(48, 64)\n");
}

TEST_F(ScriptFilesTest, EXIFLinesAndDPXTextsOfFiles) {
  const std::string photo = makePicture("exif.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Acme -Model=One '" + photo + "'"));
  const auto lines = scriptGetFileEXIFLines(photo);
  ASSERT_TRUE(lines.has_value());
  bool sawMake = false;
  for (const std::string& line : *lines) {
    EXPECT_EQ(line.rfind("$", 0), 0u) << line;
    if (line.rfind("$0000,$010F,", 0) == 0) sawMake = line.find("Acme") != std::string::npos;
  }
  EXPECT_TRUE(sawMake);
  // A JPEG is no DPX file: three empty texts and no error.
  SInt16 error = 5;
  EXPECT_EQ(scriptGetFileDPXMetadata(context, photo, &error), std::vector<std::string>(3));
  EXPECT_EQ(error, 0);
}

// An open picture's EXIF as text: each line's name, a tab, its value and a return; a
// fixed text without EXIF; without a picture -1728 and nothing.
TEST_F(ScriptFilesTest, EXIFTextOfAPicture) {
  SInt16 error = 0;
  EXPECT_FALSE(scriptGetDocEXIFText(nullptr, &error).has_value());
  EXPECT_EQ(error, -1728);
  T_BildRecS image{};
  error = 7;
  EXPECT_EQ(scriptGetDocEXIFText(&image, &error), "the file contains no exif data");
  EXPECT_EQ(error, 7) << "the error is left alone";
  const std::string photo = makePicture("described.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Make=Acme -Model=One '" + photo + "'"));
  readEXIFFromPath(photo, &image.EXIFDataPtr);
  ASSERT_TRUE(image.EXIFDataPtr);
  formatEXIFTextRecords(image.EXIFDataPtr);  // as opening the picture does
  const std::optional<std::string> text = scriptGetDocEXIFText(&image, &error);
  freeEXIFStruct(&image.EXIFDataPtr);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("\tAcme\r"), std::string::npos) << *text;
  EXPECT_NE(text->find("\tOne\r"), std::string::npos) << *text;
  EXPECT_EQ(text->back(), '\r');
}

TEST_F(ScriptFilesTest, ConvertWithABatchFilePutsTheUsersFormatChoiceBack) {
  const std::string source = pillowPicture("a.png", 20, 10);
  const std::string batch = folder.file("to-jpeg.batch");
  ASSERT_TRUE(saveBatchFile({test::batchFunction(52, {{"format", 11}})}, batch));
  const std::string out = folder.file("out");
  ASSERT_TRUE(test::runCommand("mkdir -p '" + out + "'"));
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  int asked = 0;
  HostServices services;
  services.fileExistsDialog = [&asked](const std::string&, std::string*) { return ++asked, 3; };
  installHostServices(std::move(services));
  for (bool users : {true, false}) {
    defaults->setBool(users, "ODConvertAndModifyUseOriginalFormat");
    beginScriptOperation(context);
    // The second run meets its first output: no question, the file kept, -48 naming it.
    // The first answers the file it wrote, named as the batch's format names it.
    std::vector<std::string> written{"stale"};
    EXPECT_EQ(endScriptOperation(context, scriptConvertFileWithBatch(context, source, batch, out, &written)),
              users ? 0 : -48);
    EXPECT_EQ(written, users ? std::vector<std::string>{out + "/a.jpg"} : std::vector<std::string>{});
    if (!users) {
      EXPECT_EQ(scriptResultText(context), "An output named \"a.jpg\" exists; it was left as it was.");
    }
    EXPECT_EQ(defaults->boolForKey("ODConvertAndModifyUseOriginalFormat"), users);
  }
  resetHostServices();
  EXPECT_EQ(asked, 0);
  // The conversion ran in the batch's format although the user keeps the original one.
  EXPECT_EQ(python("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).format)\n", "'" + out + "/a.jpg'"),
            "JPEG\n");
  // A missing source: its code, the value still put back; no folder: nothing at all.
  defaults->setBool(true, "ODConvertAndModifyUseOriginalFormat");
  EXPECT_EQ(scriptConvertFileWithBatch(context, folder.file("none.png"), batch, out), -43);
  EXPECT_TRUE(defaults->boolForKey("ODConvertAndModifyUseOriginalFormat"));
  // A destination that is no folder (missing, a file, a named pipe) fails, naming it.
  ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
  for (const char* name : {"no-folder", "none.png", "pipe"}) {
    const std::string path = name == std::string("none.png") ? source : folder.file(name);
    EXPECT_EQ(scriptConvertFileWithBatch(context, source, batch, path), -120) << name;
    EXPECT_NE(scriptResultText(context).find("\"" + path + "\" cannot take the converted file"), std::string::npos)
        << scriptResultText(context);
  }
  EXPECT_NE(scriptResultText(context).find("named pipe"), std::string::npos);
  // What stands at the converted file's name and is no file of its own (a named pipe, a
  // socket) keeps its kind; the answer is a failure naming it.
  const std::string odd = folder.file("odd");
  ASSERT_TRUE(test::runCommand("mkdir -p '" + odd + "'"));
  ASSERT_EQ(mkfifo((odd + "/a.jpg").c_str(), 0600), 0);
  beginScriptOperation(context);
  EXPECT_NE(endScriptOperation(context, scriptConvertFileWithBatch(context, source, batch, odd)), 0);
  EXPECT_NE(scriptResultText(context).find("a.jpg"), std::string::npos) << scriptResultText(context);
  struct stat kind {};
  ASSERT_EQ(lstat((odd + "/a.jpg").c_str(), &kind), 0);
  EXPECT_TRUE(S_ISFIFO(kind.st_mode));
  // A batch holding a function this program does not know converts nothing and says so.
  const std::string unknown = folder.file("unknown.batch"), fresh = folder.file("fresh");
  ASSERT_TRUE(saveBatchFile({test::batchFunction(9999, {})}, unknown));
  ASSERT_TRUE(test::runCommand("mkdir -p '" + fresh + "'"));
  beginScriptOperation(context);
  EXPECT_NE(endScriptOperation(context, scriptConvertFileWithBatch(context, source, unknown, fresh)), 0);
  EXPECT_NE(scriptResultText(context).find("is not one Ordalith knows"), std::string::npos) << scriptResultText(context);
  EXPECT_TRUE(std::filesystem::is_empty(fresh));
}

class ScriptUnskewTest : public testsupport::CoreFixture {};

// The four points go into the picture's record as (y, x) and the picture is unskewed
// from them with the size measured from the points; that kind stays chosen. Points
// that mark no quadrilateral leave the picture as it was.
TEST_F(ScriptUnskewTest, UnskewsFromFourPointsWithTheMeasuredSize) {
  testsupport::Doc d = newDocument(testsupport::filledContext(40, 30, 32, false, 1));
  const std::uint64_t before = testsupport::documentHash(d.get());
  setParamUnskewKind(params, 2);
  bool changed = true;
  EXPECT_EQ(scriptUnskewDocument(context, d.get(), {0, 0, 0, 0, 0, 0, 0, 0}, &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(testsupport::documentHash(d.get()), before);
  EXPECT_EQ(scriptUnskewDocument(context, d.get(), {4, 3, 34, 6, 37, 27, 2, 25}, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_NE(testsupport::documentHash(d.get()), before);
  EXPECT_EQ(getParamUnskewKind(params), 0);
  EXPECT_EQ(d.rec()->SonderPktAnz, 4);
  EXPECT_EQ(d.rec()->SonderArr[2].v, 27);
  EXPECT_EQ(d.rec()->SonderArr[2].h, 37);
  EXPECT_FALSE(context->scriptActive) << "the entry ends its own operation";
}

}  // namespace
}  // namespace od
