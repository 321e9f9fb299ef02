/*
 * Runs the log writer, the conversion protocol and the standard alert against real files and a
 * host built from lambdas. The file tests first redirect the data folder through the environment,
 * write through the public functions and then read the raw bytes back. The alert test replaces the
 * host services, records what the host is asked to show and feeds back a button index. Environment
 * and host services are shared by the whole process, so each test that changes one of them puts it
 * back before the next begins.
 */
#include "Backend/Utils/StringLists/BackendLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

// A private data folder for the logs, put back afterwards.
struct ScopedDataHome {
  std::string root, old;
  bool had;
  // The variable has to be set before the first log call of a test, since the logs are made in the
  // folder it names. The old value is copied into a string because the pointer from getenv may no
  // longer be valid after setenv.
  ScopedDataHome() {
    char tmpl[] = "/tmp/od-log-XXXXXX";
    root = mkdtemp(tmpl);
    const char* o = std::getenv("XDG_DATA_HOME");
    had = o != nullptr;
    if (o) old = o;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  ~ScopedDataHome() {
    // A variable that was unset is removed again rather than set to an empty text, which is why
    // the flag is kept beside the old value.
    had ? setenv("XDG_DATA_HOME", old.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(root);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(root + "/Ordalith/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// A closing newline yields no extra empty element, so n complete log entries give exactly 2n
// lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

TEST(BackendLog, EntriesAreTwoLinesWithDateTimeAndPath) {
  ScopedDataHome home;
  EXPECT_EQ(backendLogFilePath(), home.root + "/Ordalith/Ordalith.log");
  const std::string path = "/in/a b.tif";
  writeBackendLog("first message", &path);
  writeBackendLog("second message", nullptr);
  std::vector<std::string> l = lines(home.read("Ordalith.log"));
  ASSERT_EQ(l.size(), 4u);
  // The path has 11 bytes, so the line must exceed 13: besides the path and its blank, at least
  // two more characters have to stand in front for date and time.
  EXPECT_TRUE(l[0].size() > path.size() + 2 && l[0].ends_with(" " + path)) << l[0];
  EXPECT_EQ(l[1], "first message");
  EXPECT_TRUE(l[2].ends_with(" ")) << "an entry without a file ends its first line with the blank before the path";
  EXPECT_EQ(l[3], "second message");
  struct stat st;
  ASSERT_EQ(stat((home.root + "/Ordalith/Ordalith.log").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BackendLog, ParallelEntriesStayWhole) {
  ScopedDataHome home;
  // 8 threads with 40 entries each make 320 entries, so 640 lines are expected. The 300 letters of
  // padding make each message long enough for a split write to show.
  constexpr int kThreads = 8, kEntries = 40;
  std::vector<std::thread> jobs;
  for (int t = 0; t < kThreads; ++t)
    jobs.emplace_back([t] {
      const std::string path = "/job/" + std::to_string(t);
      for (int i = 0; i < kEntries; ++i)
        writeBackendLog("job " + std::to_string(t) + " entry " + std::to_string(i) + std::string(300, 'x'), &path);
    });
  for (std::thread& j : jobs) j.join();
  std::vector<std::string> l = lines(home.read("Ordalith.log"));
  ASSERT_EQ(l.size(), std::size_t(2 * kThreads * kEntries));
  // Steps by two because even indexes hold header lines and odd ones the messages. The job number
  // is taken from the path that ends the header.
  for (std::size_t i = 0; i < l.size(); i += 2) {
    // Each message line follows the header line of the same job.
    const std::string job = l[i].substr(l[i].rfind('/') + 1);
    EXPECT_TRUE(l[i + 1].starts_with("job " + job + " entry ")) << l[i] << " / " << l[i + 1].substr(0, 20);
    // The text before the padding contains no "x", so the first one found starts the padding, and
    // the rest of the line must be all 300 letters.
    EXPECT_EQ(l[i + 1].size() - l[i + 1].find('x'), 300u);
  }
}

TEST(BackendLog, ConversionProtocolLinesAndFileKind) {
  ScopedDataHome home;
  std::filesystem::create_directories(home.root + "/files");
  std::ofstream(home.root + "/files/a.tif") << "a";
  std::ofstream(home.root + "/files/a.png") << "b";
  FSRef a, b;
  ASSERT_EQ(FSRefFromPOSIXPath(home.root + "/files/a.tif", &a), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(home.root + "/files/a.png", &b), noErr);
  // The tabs belong to the texts passed in. The first line is therefore the path of a, its text,
  // the path of b, its text and a carriage return, with nothing added between them.
  appendConversionProtocolLine("\t640\t480\t24\t", "\t320\t240\t8", 1, &a, &b);
  // Null files contribute nothing, which leaves "-+" and the carriage return.
  appendConversionProtocolLine("-", "+", 1, nullptr, nullptr);
  appendConversionProtocolLine("never", "written", 99, &a, &b);  // no log-file name
  EXPECT_EQ(home.read("OD <Convert> Protocol"),
            home.root + "/files/a.tif\t640\t480\t24\t" + home.root + "/files/a.png\t320\t240\t8\r-+\r");
  FSRef log;
  FSCatalogInfo info{};
  ASSERT_EQ(FSRefFromPOSIXPath(home.root + "/Ordalith/OD <Convert> Protocol", &log), noErr);
  if (FSGetCatalogInfo(&log, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr &&
      info.finderInfo.fileType != 0) {  // file systems without attributes keep no Finder info
    EXPECT_EQ(info.finderInfo.fileType, FOUR_CHAR_CODE("TEXT"));
    EXPECT_EQ(info.finderInfo.fileCreator, FOUR_CHAR_CODE("ttxt"));
  }
}

TEST(BackendLog, StandardAlertAnswersByButton) {
  // hostAnswer is an index into the buttons actually shown, not into the three titles passed. With
  // "OK", no alternate and "Skip", index 1 is "Skip", so the expected answer is the one for the
  // other button.
  struct Case {
    const char* defaultButton;
    const char* alternate;
    const char* other;
    int hostAnswer;
    SInt16 expected;
    std::size_t buttons;
  };
  const Case cases[] = {
      {"Save", "Cancel", "Don't Save", 0, kAlertDefaultReturn, 3},
      {"Save", "Cancel", "Don't Save", 1, kAlertAlternateReturn, 3},
      {"Save", "Cancel", "Don't Save", 2, kAlertOtherReturn, 3},
      {"OK", "", "Skip", 1, kAlertOtherReturn, 2},   // an empty title is no button
      {"OK", "", "", 5, kAlertDefaultReturn, 1},     // an unknown answer is the default
  };
  for (const Case& c : cases) {
    HostAlert seen;
    bool onMain = false;
    HostServices s;
    s.alert = [&](const HostAlert& a) {
      seen = a;
      return c.hostAnswer;
    };
    // The work has to run before this returns, because the alert's answer is produced inside it.
    s.runOnMain = [&](const std::function<void()>& work) {
      onMain = true;
      work();
    };
    installHostServices(std::move(s));
    EXPECT_EQ(showStandardAlert("Title", "Message", c.defaultButton, c.alternate, c.other), c.expected)
        << c.defaultButton << " " << c.hostAnswer;
    EXPECT_EQ(seen.buttons.size(), c.buttons);
    // The alert's title travels as the host's main message, and its message as the smaller
    // informative text.
    EXPECT_EQ(seen.message, "Title");
    EXPECT_EQ(seen.informative, "Message");
    EXPECT_TRUE(onMain);
    // The installed lambdas refer to variables of this loop pass, so they must be gone before the
    // pass ends.
    resetHostServices();
  }
}

TEST(BackendLog, IsTheDefaultLogOfReports) {
  ScopedDataHome home;
  // Null selects the built-in appender, so the test goes through the real log file whatever was
  // set earlier.
  setMessageLogAppender(nullptr);
  auto job = ODBContextManager::privateInstance();
  // Without this flag the report would only be stored in the context's messageStr and nothing
  // would reach the log.
  job->messageNormal = true;
  job->fileInProgress = "/batch/x.jpg";
  job->stdUserDefaults()->setBool(true, "ODConvertAndModifySaveErrorsToLog");
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(std::move(quiet));
  reportMessageByMode(*job, "could not read", kReportToBatch);
  resetHostServices();
  std::vector<std::string> l = lines(home.read("Ordalith.log"));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_TRUE(l[0].ends_with(" /batch/x.jpg"));
  EXPECT_EQ(l[1], "could not read");
}

}  // namespace
}  // namespace od
