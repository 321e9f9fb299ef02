/*
 * Checks the Apple event helpers against real descriptors, files and child processes. The first
 * test builds its descriptors with descOf and textDesc and reads them back; the others work on
 * files in a TestFolder and on this process or children it starts. Where another process has to
 * act first, the test polls with a deadline of 20 seconds instead of sleeping for a fixed time.
 * The quitting test needs /proc and /bin/sleep, and the relaunching test needs /bin/sh.
 */
#include "Backend/Utils/Services/AppleEventSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/CarbonCore/MacErrors.h"

extern char** environ;

namespace od {
namespace {

// Uses EXPECT_EQ because gtest's ASSERT macros only work in functions returning void. The caller
// owns the descriptor and has to dispose of it.
AEDesc descOf(DescType type, const void* data, Size size) {
  AEDesc d;
  EXPECT_EQ(AECreateDesc(type, data, size, &d), noErr);
  return d;
}

// The size leaves out the terminating null, so "42" becomes a descriptor of 2 bytes.
AEDesc textDesc(const std::string& text) { return descOf(typeChar, text.data(), Size(text.size())); }

TEST(AppleEventSupport, DescriptorReadersCoerceOrFailWithoutTouchingTheOutput) {
  const SInt16 seven = 7;
  const SInt32 big = 100000;
  const double half = 2.5;
  AEDesc shortDesc = descOf(typeSInt16, &seven, 2), longDesc = descOf(typeSInt32, &big, 4),
         doubleDesc = descOf(typeIEEE64BitFloatingPoint, &half, 8), text42 = textDesc("42"),
         word = textDesc("twelve bytes"), alias = descOf(typeAlias, "/x", 2);
  // A value of -1 beside an error means the output must keep what the loop put there before the
  // call.
  struct Case {
    const char* what;
    const AEDesc* desc;
    OSErr longResult;
    SInt32 longValue;
    OSErr doubleResult;
    double doubleValue;
  };
  const Case cases[] = {
      {"shor", &shortDesc, noErr, 7, noErr, 7.0},
      {"long", &longDesc, noErr, 100000, noErr, 100000.0},
      {"doub", &doubleDesc, noErr, 3, noErr, 2.5},  // rounded as a long
      {"TEXT 42", &text42, noErr, 42, noErr, 42.0},
      {"TEXT words", &word, errAECoercionFail, -1, errAECoercionFail, -1.0},
      {"alis", &alias, errAECoercionFail, -1, errAECoercionFail, -1.0},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a failed read which still wrote something shows up as a
    // changed value.
    SInt32 l = -1;
    double d = -1.0;
    EXPECT_EQ(getDescriptorLong(c.desc, &l), c.longResult) << c.what;
    EXPECT_EQ(l, c.longValue) << c.what;
    EXPECT_EQ(getDescriptorDouble(c.desc, &d), c.doubleResult) << c.what;
    EXPECT_EQ(d, c.doubleValue) << c.what;
  }
  Boolean flag = 0;
  EXPECT_EQ(getDescriptorBoolean(&shortDesc, &flag), noErr);
  // The number 7 reads as exactly 1, not as 7.
  EXPECT_EQ(flag, 1);
  const Rect r{1, 2, 3, 4};
  AEDesc rectDesc = descOf(typeQDRectangle, &r, 8);
  Rect back{};
  EXPECT_EQ(getDescriptorQDRect(&rectDesc, &back), noErr);
  EXPECT_EQ(back, r);
  RGBColor colour{};
  // The four 16-bit fields of a rectangle must not be taken for the three components of a colour.
  EXPECT_EQ(getDescriptorRGBColor(&rectDesc, &colour), errAECoercionFail);

  // A 12-byte text does not fit a capacity of 10: nothing is copied.
  unsigned char buffer[32];
  // A known fill makes a stray write visible anywhere in the 32 bytes, the length byte included.
  std::memset(buffer, 0xAB, sizeof buffer);
  EXPECT_EQ(getDescriptorPascalText(&word, buffer, 10), errAECoercionFail);
  EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](unsigned char b) { return b == 0xAB; }));
  // The capacity counts characters only: 12 characters fit a capacity of 12, although the length
  // byte in front makes 13 bytes.
  EXPECT_EQ(getDescriptorPascalText(&word, buffer, 12), noErr);
  EXPECT_EQ(std::string(buffer + 1, buffer + 1 + buffer[0]), "twelve bytes");

  // Replies: none, without an error number, with one.
  AppleEvent none{typeNull, nullptr}, reply, withError;
  ASSERT_EQ(AECreateAppleEvent(FOUR_CHAR_CODE("aevt"), FOUR_CHAR_CODE("ansr"), nullptr, -1, 0, &reply), noErr);
  // Adding the error number to a duplicate keeps the first reply without one, so both cases come
  // from the same event.
  ASSERT_EQ(AEDuplicateDesc(&reply, &withError), noErr);
  const SInt16 notFound = fnfErr;
  ASSERT_EQ(AEPutParamPtr(&withError, keyErrorNumber, typeSInt16, &notFound, 2), noErr);
  // No reply and a reply without the parameter both read as success, so the result alone does not
  // tell them apart.
  EXPECT_EQ(getReplyErrorNumber(&none), noErr);
  EXPECT_EQ(getReplyErrorNumber(&reply), noErr);
  EXPECT_EQ(getReplyErrorNumber(&withError), fnfErr);

  // The null pointer ends the list. An already null descriptor such as none may stand in it.
  disposeDescriptors(&shortDesc, &longDesc, &doubleDesc, &text42, &word, &alias, &rectDesc, &reply, &withError,
                     &none, nullptr);
  EXPECT_EQ(shortDesc.dataHandle, nullptr);
  EXPECT_EQ(withError.descriptorType, typeNull);
  // The handle 1 points at nothing usable, so the initialiser must overwrite the fields without
  // disposing of what they held.
  AEDesc fresh{typeAlias, reinterpret_cast<Handle>(1)};
  initNullDescriptors(&fresh, nullptr);
  EXPECT_EQ(fresh.descriptorType, typeNull);
  EXPECT_EQ(fresh.dataHandle, nullptr);
}

TEST(AppleEventSupport, FolderNoticesReachThisProcessAndTheMissingFinderSaysSo) {
  test::TestFolder dir;
  dir.write("sub/photo.jpg", "x");
  std::vector<std::string> folders;
  // The handler refers to the local vector, so it has to be removed before this test returns.
  setFolderChangeHandler([&](const std::string& folder) { folders.push_back(folder); });
  FSRef photo = dir.ref("sub/photo.jpg");
  // Without a running Finder both calls answer procNotFound, yet the handler must still hear of
  // the change.
  EXPECT_EQ(notifyParentAndFinder(&photo), procNotFound);
  EXPECT_EQ(notifyFinderOfChange(&photo), procNotFound);
  setFolderChangeHandler(nullptr);
  // One entry for each call, and both name the folder that holds the photo, not the photo itself.
  EXPECT_EQ(folders, (std::vector<std::string>{dir.at("sub"), dir.at("sub")}));
  ProcessSerialNumber psn;
  EXPECT_EQ(findProcessBySignature(FOUR_CHAR_CODE("MACS"), FOUR_CHAR_CODE("FNDR"), &psn), procNotFound);
  EXPECT_EQ(findProcessBySignature(0, 0, nullptr), paramErr);
  ProcessInfoRec info;
  info.processAppRef = nullptr;
  // A null process number stands for the calling process, as the comparison with getpid() shows.
  ASSERT_EQ(getProcessInfoNoName(nullptr, &info), noErr);
  EXPECT_EQ(info.processInfoLength, 72u);
  EXPECT_EQ(info.processNumber.lowLongOfPSN, UInt32(getpid()));
  EXPECT_EQ(info.processName, nullptr);
  EXPECT_EQ(getProcessInfoNoName(nullptr, nullptr), paramErr);
}

// Starts words[0], which must be a path because posix_spawn does not search PATH. The words are
// copied since argv needs writable text, and the pointers are taken only once the copy is
// complete. Answers -1 on failure; otherwise the caller has to wait for the child.
pid_t startProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  std::vector<std::string> copy = words;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

TEST(AppleEventSupport, QuittingEndsOnlyTheProcessesOfThatApplication) {
  test::TestFolder dir;
  // The copy runs the same code as /bin/sleep under another path, so only the executable's path
  // can tell the two children apart.
  std::filesystem::copy_file("/bin/sleep", dir.at("od-sleep"));
  std::filesystem::permissions(dir.at("od-sleep"), std::filesystem::perms::owner_all);
  const pid_t copy = startProgram({dir.at("od-sleep"), "30"});
  const pid_t other = startProgram({"/bin/sleep", "30"});
  ASSERT_GT(copy, 0);
  ASSERT_GT(other, 0);
  // The copy runs its own executable once exec has happened.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Quitting before the link names the copy could miss the child, and the waitpid below would then
  // last until the 30 seconds of sleep are over.
  for (;;) {
    std::error_code ec;
    if (std::filesystem::read_symlink("/proc/" + std::to_string(copy) + "/exe", ec) ==
        std::filesystem::path(dir.at("od-sleep")))
      break;
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::yield();
  }
  FSRef app = dir.ref("od-sleep");
  EXPECT_EQ(quitProcessOfApplication(&app), noErr);
  int status = 0;
  ASSERT_EQ(waitpid(copy, &status, 0), copy);
  // Death by SIGTERM rules out that sleep simply ran to its end.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0);  // still running
  // The control process is ended and reaped here so that it does not outlive the test.
  kill(other, SIGKILL);
  waitpid(other, &status, 0);
  EXPECT_EQ(quitProcessOfApplication(&app), noErr);  // none runs it now
}

TEST(AppleEventSupport, ARelaunchedApplicationGetsTheDocumentsInOrder) {
  test::TestFolder dir;
  // The script writes a temporary file and renames it, so out.txt is complete as soon as it
  // exists. It finds its folder through $0 and so does not depend on the working directory.
  dir.write("tool.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/out.tmp\"\n"
                       "mv \"$(dirname \"$0\")/out.tmp\" \"$(dirname \"$0\")/out.txt\"\n");
  std::filesystem::permissions(dir.at("tool.sh"), std::filesystem::perms::owner_all);
  // The space shows that a path arrives as one argument, and passing "b" before "a" shows that
  // nothing sorts them.
  dir.write("b photo.jpg", "b");
  dir.write("a.jpg", "a");
  const FSRef app = dir.ref("tool.sh");
  const FSRef documents[2] = {dir.ref("b photo.jpg"), dir.ref("a.jpg")};
  EXPECT_EQ(relaunchApplicationWithDocuments(&app, documents, 2), noErr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A successful launch does not mean that the script has finished, hence the wait.
  while (!std::filesystem::exists(dir.at("out.txt"))) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the application never wrote its arguments";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(dir.read("out.txt"), dir.at("b photo.jpg") + "\n" + dir.at("a.jpg") + "\n");
  // A zeroed reference names no document; the test accepts whichever error refuses it.
  FSRef missing{};
  EXPECT_NE(relaunchApplicationWithDocuments(&app, &missing, 1), noErr);
}

}  // namespace
}  // namespace od
