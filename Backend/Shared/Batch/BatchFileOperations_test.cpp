/*
 * Runs the batch's existing-target decision and its file copy against real files in a test folder,
 * and compares results, names and bytes left on disk. One fixture plays the host: it gives a fixed
 * answer, counts the questions and beeps, and hands every decision call fresh output variables.
 * The other builds list entries for copying and frees them at teardown. Tests that install the
 * batch's file services reset them at their end, because the services are reached through a global
 * accessor and would otherwise stay in place for later tests.
 */
#include "Backend/Shared/Batch/BatchFileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The folder "out" is shared by all calls of a test, and the output variables are members, so a
// test reads the outcome of the latest resolve only.
class ExistingTargets : public test::BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    folderPath = makeFolder("out");
    folder = refOf(folderPath);
  }
  // Installs a host that gives the same answer to every question. The count of questions starts
  // again at 0 here, but beeps does not, so a test that loops over answers has to clear it itself.
  // The callbacks hold this, so they are valid only while the fixture lives.
  void answerWith(int code, std::string typed = {}) {
    asked = 0;
    HostServices s;
    s.log = [this](const std::string& line) { logLines.push_back(line); };
    s.fileExistsDialog = [this, code, typed](const std::string& path, std::string* name) {
      ++asked;
      askedAbout = path;
      *name = typed;
      return code;
    };
    s.playAlertSound = [this] { ++beeps; };
    installHostServices(std::move(s));
  }
  // Clears the three outputs first, so that a flag left by an earlier call can't pass for a result
  // of this one. The existing file is only decided about: the later calls in these tests still
  // find it.
  UInt8 resolve(std::string* name, T_MehrfachKonvertRecS* record = nullptr) {
    stop = 0;
    uniFlag = 0;
    uniName = HFSUniStr255{};
    return resolveExistingTargetFile(context.get(), &folder, name, &uniFlag, &uniName, &stop, record);
  }
  // The name the file gets after the rename, or empty when uniFlag is 0 and the target is written
  // directly under its own name.
  std::string finalName() const {
    return uniFlag == 1 ? createCFStringFromHFSUniStr(&uniName) : std::string();
  }

  std::string folderPath;
  FSRef folder{};
  int asked = 0, beeps = 0;
  std::string askedAbout;
  UInt8 stop = 0;
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
};

TEST_F(ExistingTargets, MissingTargetIsWrittenAndHeadlessQuestionsStopTheRun) {
  std::string name = "new.jpg";
  EXPECT_EQ(resolve(&name), 1);
  EXPECT_EQ(stop, 0);

  // No answerWith has been called in this test, so there is no dialog from the fixture to answer
  // the question about the existing file.
  makeFile("out/photo.jpg");
  name = "photo.jpg";
  EXPECT_EQ(resolve(&name), 0) << "nobody can answer: a dismissed question";
  EXPECT_EQ(stop, 1);

  context->stdUserDefaults()->setBool(true, "ODConvertAndModifyForceOverwrite");
  EXPECT_EQ(resolve(&name), 1);
  EXPECT_EQ(stop, 0);
}

TEST_F(ExistingTargets, AScriptsRunAsksNothingAndKeepsTheExistingFile) {
  makeFile("out/photo.jpg");
  // The host would answer "replace", so a kept file together with asked at 0 shows that the answer
  // was not used.
  answerWith(kFileExistsReplace);
  ODDictionaryUserDefaults parameters;
  parameters.setBool(true, kScriptedRunKey);
  T_MehrfachKonvertRecS record{};
  record.convertParams = &parameters;
  BatchRunReport report;
  {
    // The report collects for as long as this scope lives. The block ends it before the later
    // calls, so the one skipped name checked below comes from the calls inside.
    const BatchRunReport::Scope scope(&report);
    std::string name = "photo.jpg";
    EXPECT_EQ(resolve(&name, &record), 0);
    EXPECT_EQ(stop, 0) << "the other files go on";
    name = "free.jpg";
    EXPECT_EQ(resolve(&name, &record), 1);
  }
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(report.contents().skipped, std::vector<std::string>{"photo.jpg"});
  // The preferences' policy still holds for a script: overwrite, or rename all.
  context->stdUserDefaults()->setBool(true, "ODConvertAndModifyForceOverwrite");
  std::string name = "photo.jpg";
  EXPECT_EQ(resolve(&name, &record), 1);
  context->stdUserDefaults()->setBool(false, "ODConvertAndModifyForceOverwrite");
  // Set directly, as an earlier "rename all" answer would leave it. Numbers start at 3 and the
  // folder holds just photo.jpg, so the result is photo_3.jpg.
  record.RenameAll = 1;
  EXPECT_EQ(resolve(&name, &record), 1);
  EXPECT_EQ(finalName(), "photo_3.jpg");
  EXPECT_EQ(asked, 0);
}

TEST_F(ExistingTargets, AnswersForAllFilesAreKeptInTheRecord) {
  makeFile("out/photo.jpg");
  struct Case {
    int answer;
    UInt8 write;
    UInt8 T_MehrfachKonvertRecS::*flag;
  };
  // Each case starts with a zeroed record, so the first call has to ask. The second call passes
  // the same record and has to take its result from the flag, leaving asked at 1.
  for (const Case& c : {Case{kFileExistsReplaceAll, 1, &T_MehrfachKonvertRecS::OverwriteAll},
                        Case{kFileExistsSkipAll, 0, &T_MehrfachKonvertRecS::SkipAll}}) {
    T_MehrfachKonvertRecS record{};
    answerWith(c.answer);
    std::string name = "photo.jpg";
    EXPECT_EQ(resolve(&name, &record), c.write);
    EXPECT_EQ(record.*(c.flag), 1);
    EXPECT_EQ(resolve(&name, &record), c.write);
    EXPECT_EQ(asked, 1) << "answer " << c.answer << " holds for the later files";
    EXPECT_EQ(askedAbout, folderPath + "/photo.jpg");
  }
}

TEST_F(ExistingTargets, RenamingForAllFilesTakesTheNextFreeNumber) {
  struct Case {
    std::vector<std::string> existing;
    std::string target;
    std::string expected;
  };
  // With _3 and _4 taken the first free number is 5. A name without an extension gets its number
  // at the end: "photo" becomes "photo_3".
  for (const Case& c : {Case{{"photo.jpg", "photo_3.jpg", "photo_4.jpg"}, "photo.jpg", "photo_5.jpg"},
                        Case{{"photo"}, "photo", "photo_3"}}) {
    for (const std::string& e : c.existing) makeFile("out/" + e);
    T_MehrfachKonvertRecS record{};
    answerWith(kFileExistsRenameAll);
    std::string name = c.target;
    EXPECT_EQ(resolve(&name, &record), 1);
    EXPECT_EQ(record.RenameAll, 1);
    EXPECT_EQ(finalName(), c.expected);
    EXPECT_EQ(name.rfind("Tmp_", 0), 0u) << "written under a temporary name first: " << name;
    // After a rename the name variable holds the temporary name, so the second call needs a new
    // copy of the target. It yields the same number because no file has been created under the
    // first result.
    std::string again = c.target;
    EXPECT_EQ(resolve(&again, &record), 1);
    EXPECT_EQ(finalName(), c.expected);
    EXPECT_EQ(asked, 1);
    std::string free = "free_" + c.target;
    EXPECT_EQ(resolve(&free, &record), 1);
    EXPECT_EQ(uniFlag, 0) << "a target whose name is free keeps it";
    EXPECT_EQ(free, "free_" + c.target);
    // The cases share one folder, so each removes its files before the next begins.
    for (const std::string& e : c.existing) fs::remove(folderPath + "/" + e);
  }
}

TEST_F(ExistingTargets, TypedNamesAreUsedOrRefused) {
  makeFile("out/photo.jpg");
  makeFile("out/taken.jpg");
  struct Case {
    std::string typed;
    UInt8 write;
    bool temporary;  // the typed name goes the Unicode-name way
    bool refused;
  };
  // With ".jpg" added these are 31 and 32 characters long. The first is the longest typed name
  // still used directly; one character more and it goes through uniName and a temporary name.
  const std::string n31(27, 'a'), n32(28, 'a');
  // Refused are an empty name, a name already in the folder and names containing a slash, which
  // would lead out of the folder or into another one.
  for (const Case& c : {Case{n31 + ".jpg", 1, false, false}, Case{n32 + ".jpg", 1, true, false},
                        Case{"", 0, false, true}, Case{"taken.jpg", 0, false, true},
                        Case{"../escape.jpg", 0, false, true}, Case{"sub/x.jpg", 0, false, true}}) {
    answerWith(kFileExistsRenameTyped, c.typed);
    beeps = 0;
    std::string name = "photo.jpg";
    EXPECT_EQ(resolve(&name), c.write) << c.typed;
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(beeps, c.refused ? 1 : 0) << c.typed;
    if (c.refused) {
      EXPECT_EQ(name, "photo.jpg") << "a refused name never replaces anything";
    } else if (c.temporary) {
      EXPECT_EQ(uniFlag, 1);
      EXPECT_EQ(finalName(), c.typed);
      EXPECT_EQ(name.rfind("Tmp_", 0), 0u);
    } else {
      EXPECT_EQ(uniFlag, 0);
      EXPECT_EQ(name, c.typed);
    }
  }
}

TEST_F(ExistingTargets, FailedExistenceCheckNeverCountsAsMissing) {
  // The "folder" is a file: the lookup fails without saying "not found".
  const std::string notAFolder = makeFile("plain");
  // Had the failed lookup counted as "missing", the result would be 1 with no question. One
  // question and a result of 0 show that the target was treated as existing.
  folder = refOf(notAFolder);
  answerWith(kFileExistsSkip);
  std::string name = "photo.jpg";
  EXPECT_EQ(resolve(&name), 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(ExistingTargets, FileLayerCopiesAskTheBatch) {
  installBatchFileServices();
  makeFile("out/photo.jpg", "old");
  ODCopyOptions options{};
  options.source = refOf(makeFile("in/photo.jpg", "new"));
  options.destinationFolder = folder;
  FSRef copy;
  answerWith(kFileExistsStop);
  // The true result does not mean that a file was copied: here the stop answer shows in
  // abortValue, and the old bytes stay.
  EXPECT_TRUE(copyFileWithForks(context.get(), nullptr, "photo.jpg", &copy, 3, 0, &options));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(context->abortValue) << "a stop answer ends the run";
  EXPECT_EQ(test::readFileBytes(folderPath + "/photo.jpg"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  resetFileServices();
}

// The names of flat copies come from the values the copy-flat dialog shows and stores;
// before anything is stored, from the same first values the dialog shows.
TEST(CopyFlatNames, TheRunReadsWhatTheDialogShows) {
  // An unset value falls back to the localised text and 6 digits, while a stored empty text or 0
  // is kept as it is. Digits are held within 0 and 255, so 300 gives 255 and -3 gives 0.
  const struct {
    PropertyValue text, digits;
    std::string name;
    long count;
  } cases[] = {{PropertyValue(), PropertyValue(), getLocalizedString("#AddToName"), 6},
               {PropertyValue("_x"), PropertyValue(4), "_x", 4},
               {PropertyValue(""), PropertyValue(0), "", 0},
               {PropertyValue("a"), PropertyValue(300), "a", 255},
               {PropertyValue("a"), PropertyValue(-3), "a", 0}};
  installBatchFileServices();
  for (const auto& c : cases) {
    auto defaults = std::make_shared<ODDictionaryUserDefaults>();
    defaults->setObject(c.text, kODCopyFlatAddToNameKey);
    defaults->setObject(c.digits, kODCopyFlatDigitsKey);
    ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
    EXPECT_EQ(fileServices().copyFlatAddToName(ODBContextManager::sharedInstance()), c.name) << c.count;
    EXPECT_EQ(fileServices().copyFlatDigits(ODBContextManager::sharedInstance()), c.count) << c.name;
    // Nothing is stored under this key, so it stays at 6 whatever the flat copy's digits are.
    EXPECT_EQ(storedDigits(defaults.get(), kODMergePDFDigitsKey), 6);
  }
  // The shared context outlives the test, so it must not keep the last case's defaults.
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  resetFileServices();
}

TEST_F(ExistingTargets, TemporaryNamesNeverRepeat) {
  std::set<std::string> seen;
  // The loop creates no file under the names it gets, so a repeat can't be avoided just by looking
  // into the folder.
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(seen.insert(makeTickTempName(&folder, "tmp")).second);
}

class ListedCopies : public test::BatchTest {
 protected:
  // Lists one path and gives its entry the wanted target name. The fixture keeps the entry and
  // frees it in TearDown, so a test must not free it.
  T_BatchFileRecS* listed(const std::string& path, const std::string& target) {
    T_BatchFileRecS* head = nullptr;
    buildBatchFileList(context.get(), {path}, &head, kBatchKindCopy, nullptr, nullptr, 0);
    EXPECT_TRUE(head);
    if (head) getStr255(target, head->targetName);
    entries.push_back(head);
    return head;
  }
  void TearDown() override {
    for (T_BatchFileRecS* e : entries) freeBatchFileList(e);
    BatchTest::TearDown();
  }
  // Directory iteration has no fixed order; sorting lets a test compare the whole content, which
  // also reveals a leftover temporary file.
  std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<T_BatchFileRecS*> entries;
};

TEST_F(ListedCopies, NumberingOnAClashKeepsTheDates) {
  const std::string photo = makeFile("in/photo.jpg", "jpeg");
  const std::string readme = makeFile("in/readme", "text");
  struct utimbuf old{1000000000, 1000000000};
  ASSERT_EQ(utime(photo.c_str(), &old), 0);
  const std::string out = makeFolder("out");
  makeFile("out/photo.jpg", "existing");
  makeFile("out/readme", "existing");
  const FSRef folder = refOf(out);

  T_BatchFileRecS* entry = listed(photo, "photo.jpg");
  FSRef copy;
  // Numbers start at 2 here, not at 3 as in the renaming of targets. The first copy takes
  // photo_2.jpg and stays, so the same call then yields photo_3.jpg.
  EXPECT_EQ(copyListedFileToFolder(context.get(), entry, &copy, 0, 0, 1, &folder), 1);
  EXPECT_EQ(POSIXPathOfFSRef(&copy), out + "/photo_2.jpg");
  EXPECT_EQ(copyListedFileToFolder(context.get(), entry, &copy, 0, 0, 1, &folder), 1);
  EXPECT_EQ(POSIXPathOfFSRef(&copy), out + "/photo_3.jpg");
  EXPECT_EQ(copyListedFileToFolder(context.get(), listed(readme, "readme"), &copy, 0, 0, 1, &folder), 1);
  EXPECT_EQ(POSIXPathOfFSRef(&copy), out + "/readme_2");

  struct stat st{};
  ASSERT_EQ(stat((out + "/photo_2.jpg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(test::readFileBytes(out + "/photo.jpg"), (std::vector<std::uint8_t>{'e', 'x', 'i', 's', 't', 'i', 'n', 'g'}));
}

TEST_F(ListedCopies, ClashWithoutNumberingLeavesNoTemporaryCopy) {
  const std::string photo = makeFile("in/photo.jpg", "jpeg");
  const std::string out = makeFolder("out");
  makeFile("out/photo.jpg", "existing");
  const FSRef folder = refOf(out);
  FSRef copy;
  EXPECT_EQ(copyListedFileToFolder(context.get(), listed(photo, "photo.jpg"), &copy, 1, 0, 0, &folder), 0);
  EXPECT_EQ(folderNames(out), (std::vector<std::string>{"photo.jpg"}));
  // The existing file has 8 bytes and the source 4, so the size alone tells whether it was
  // replaced.
  EXPECT_EQ(test::readFileBytes(out + "/photo.jpg").size(), 8u);
}

TEST_F(ListedCopies, EmptyFilesAndResourceForks) {
  const std::string empty = makeFile("in/empty.txt", "");
  const std::string out = makeFolder("out");
  const FSRef folder = refOf(out);
  T_BatchFileRecS* entry = listed(empty, "empty.txt");
  // Set by hand, so the 0 checked below can only come from the call.
  entry->rsrcSize = 12;  // as if listed with a fork
  // The result is 1 although nothing is copied: an empty file is passed over, not failed.
  EXPECT_EQ(copyListedFileToFolder(context.get(), entry, nullptr, 0, 0, 0, &folder), 1);
  EXPECT_EQ(entry->rsrcSize, 0u) << "copying without the fork forgets its size";
  EXPECT_TRUE(folderNames(out).empty()) << "nothing to copy";
}

TEST_F(ListedCopies, SmallFileOperations) {
  const std::string path = makeFile("item.txt", "x");
  const FSRef ref = refOf(path);
  EXPECT_EQ(setFileCreationDate(context.get(), &ref, 100), unimpErr);

  ODFileStateRecS state{};
  captureFileState(&ref, &state);
  EXPECT_EQ(state.captured, 1);
  EXPECT_EQ(state.datesValid, 1);
  EXPECT_EQ(state.flag0010Clear, 1);

  Handle alias = nullptr;
  EXPECT_EQ(newAliasFromFSRef(&alias, &ref), noErr);
  ASSERT_TRUE(alias);
  EXPECT_GT(GetHandleSize(alias), 0);
  DisposeHandle(alias);

  // The flag has to be set before it is read back. Where the file system can't hold it, the rest
  // is skipped instead of failing.
  if (markFileAsAlias(&ref) != noErr || !isAliasFile(&ref))
    GTEST_SKIP() << "this file system keeps no Finder information";
  FileInfo info{};
  ASSERT_EQ(getFSRefFinderInfo(&ref, &info), noErr);
  EXPECT_TRUE(info.finderFlags & kIsAlias);
}

}  // namespace
}  // namespace od
