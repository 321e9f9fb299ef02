#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Backend/BrowserCommands/BrowserFileActions.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileCommands/ODFilesInfoApplyFlags.h"
#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

// The core started as the program starts it, with the browser's actions controller over
// the test's own user folders.
struct FileCommands : testsupport::CoreFixture {
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::ScriptedHost host;
  ODBrowserActionsController::Ptr controller = ODBrowserActionsController::initPrivate();

  void TearDown() override {
    ODFileCommandActions::overrideFileVersionActions(std::nullopt);
    testsupport::CoreFixture::TearDown();
  }
  ODBrowserUndoManager& undoManager() { return controller->undoManager(); }
  bool idle() {
    return test::pumpUntil([&] {
      return !controller->actionInProgress() && controller->queuedActions() == 0 && !undoManager().actionInProgress();
    });
  }
  // Performs the action and waits for its end.
  void perform(const ODBrowserFileOperationAction::Ptr& action) {
    ASSERT_TRUE(controller->performAction(action));
    ASSERT_TRUE(idle());
  }
  void undo() {
    ASSERT_TRUE(undoManager().canUndo());
    ASSERT_TRUE(undoManager().undo());
    ASSERT_TRUE(idle());
  }
  void redo() {
    ASSERT_TRUE(undoManager().canRedo());
    ASSERT_TRUE(undoManager().redo());
    ASSERT_TRUE(idle());
  }
  Files jpegs(const Files& names) {
    Files paths;
    for (const auto& name : names) {
      paths.push_back(dir.file(name));
      EXPECT_TRUE(test::runCommand("convert -size 24x16 xc:teal '" + paths.back() + "'")) << name;
    }
    return paths;
  }
  std::string tool(const std::string& arguments, const std::string& path) {
    return trimmedOutput("exiftool -s3 " + arguments + " '" + path + "'");
  }
  static std::string trimmedOutput(const std::string& command) {
    std::string out = test::captureCommand(command);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  static long mtime(const std::string& path) { return std::stol(trimmedOutput("stat -c %Y '" + path + "'")); }
  static void setMtime(const std::string& path, long seconds) {
    ASSERT_TRUE(test::runCommand("touch -m -d @" + std::to_string(seconds) + " '" + path + "'"));
  }
  std::size_t revertItems(const ODBrowserFileOperationAction::Ptr& action) {
    return action->revertParameters() ? action->revertParameters()->revertItems.size() : 0;
  }
  // Runs a worker over the files without undo, as the browser window starts those
  // commands, and waits for the end.
  void runWithoutUndo(const Files& files, ODWorkerInvocation worker) {
    installFileOperationKinds();
    auto operation = ODInvocationFileOperation::operationInvocationFiles(
        files, std::make_shared<const ODWorkerInvocation>(std::move(worker)), nullptr, "test");
    operation->start();
    ASSERT_TRUE(test::pumpUntil([&] { return operation->finished(); }));
  }
};

FSRef referenceOf(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

void setPreference(const std::string& key, PropertyValue value) {
  ASSERT_TRUE(ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(std::move(value), key)) << key;
}

Date localDate(int year, int month, int day, int hour = 12) {
  DateComponents c;
  c.year = year;
  c.month = month;
  c.day = day;
  c.hour = hour;
  c.minute = 0;
  c.second = 0;
  return *gregorianDate(c);
}

TEST_F(FileCommands, EveryFactoryDescribesItsCommandAndWiresItsUndo) {
  using A = ODFileCommandActions;
  const Files files{dir.file("a.jpg")};
  enum Undo { snapshot, version, none };
  struct Row {
    std::function<ODBrowserFileOperationAction::Ptr()> make;
    std::string description;
    Undo undo;
  };
  const Date d = localDate(2020, 5, 1);
  const std::vector<Row> rows{
      {[&] { return A::actionSetCreationToModDateForFiles(files); }, "Change Creation Date", snapshot},
      {[&] { return A::actionSetModToCreationDateForFiles(files); }, "Change Modification Date", snapshot},
      {[&] { return A::actionSetCreationDateModificationDateForFiles(d, d, files); }, "File Date", snapshot},
      {[&] { return A::actionShiftFileDateForFiles(files); }, "Shift Date", snapshot},
      {[&] { return A::actionFolderDateWithCreationDateModificationDateForFiles(d, d, files); }, "Folder Date",
       snapshot},
      {[&] { return A::actionCreationAndModificationDateDependingOnEXIFForFiles(files); },
       "File Date Depending on EXIF", snapshot},
      {[&] { return A::actionCreationDateDependingOnEXIFForFiles(files); }, "Creation Date Depending on EXIF",
       snapshot},
      {[&] { return A::actionSetRatingForFiles(2, files); }, "Rating", snapshot},
      {[&] { return A::actionSetLabelForFiles(2, files); }, "Label", snapshot},
      {[&] { return A::actionAddKeywordsToFinderTagsForFiles(files); }, "Add Kewords to Finder Tags", snapshot},
      {[&] { return A::actionAddFinderTagsToKeywordsForFiles(files); }, "Add Finder Tags to Keywords", snapshot},
      {[&] { return A::actionAddOrEditGPSPositionForFiles(ODCommandContext::make(), files); },
       "Add or Edit GPS Position", snapshot},
      {[&] { return A::actionSetImageAsFolderIconForFiles(files); }, "Add Image As Folder Icon", snapshot},
      {[&] { return A::actionRotateJPEGDependingOnEXIFOrientationForFiles(files); }, "Rotate JPEG", version},
      {[&] { return A::actionPasteIPTCForFiles({}, files); }, "Paste IPTC", version},
      {[&] { return A::actionPasteEXIFAndGPSForFiles(ODCommandContext::make(), files); }, "Paste EXIF/GPS", version},
      {[&] { return A::actionSetEXIFToCreationDateForFiles(files); }, "EXIF Date to File Creation", version},
      {[&] { return A::actionChangeEXIFDateForFiles(ODCommandContext::make(), files); }, "EXIF Date", version},
      {[&] { return A::actionSetEXIFDateForFiles(files); }, "EXIF Date", version},
      {[&] { return A::actionSetEXIFDateFromFileNameForFiles(files); }, "EXIF Date from Filename", version},
      {[&] { return A::actionSetEXIFDateFromGPSDateForFiles(files); }, "EXIF Date from GPS Date", version},
      {[&] { return A::actionCorrectOrientationTagsForFiles(files); }, "Correct Orientation Tags", version},
      {[&] { return A::actionChangeOrientationValueForFiles(files); }, "Change Orientation", version},
      {[&] { return A::actionRebuildEXIFPreviewForFiles(files); }, "Rebuild EXIF Preview", version},
      {[&] { return A::actionRemoveJPEGEXIFPreviewForFiles(files); }, "Remove EXIF Preview", version},
      {[&] { return A::actionChangeEXIFForFilesWithPropertyList({}, files); }, "Edit EXIF", version},
      {[&] { return A::actionEditAddEXIFDataForFiles(files); }, "Edit EXIF", version},
      {[&] { return A::actionChangeEXIFForFiles({}, files); }, "Edit EXIF", version},
      {[&] { return A::actionDeleteHostSoftwareForFiles(files); }, "Remove Software Tag", version},
      {[&] { return A::actionDeleteEXIFEntriesForFiles(files); }, "Remove EXIF Tags", version},
      {[&] { return A::actionRemoveMakerNoteCommentForFiles(files); }, "Remove Maker Tag", version},
      {[&] { return A::actionSyncEXIFtoXMPForFiles(files); }, "Synchronize EXIF to XMP", version},
      {[&] { return A::actionSetAllIPTCDataToXMPForFiles(files); }, "Copy XMP IPTC to Other IPTC Tags", version},
      {[&] { return A::actionConvertJPEGComToIPTCForFiles(files); }, "Copy Comment to IPTC Caption", version},
      {[&] { return A::actionConvertJPEGIPTCToCOMForFiles(files); }, "Copy IPTC Caption to Comment", version},
      {[&] { return A::actionCopyHeadlineToTitleForFiles(files); }, "Copy Headline To Title", version},
      {[&] { return A::actionCopyTitleToCaptionForFiles(files); }, "Copy Title To Caption", version},
      {[&] { return A::actionCopyFileNameToObjectnameForFiles(files); }, "Copy File Name to Object Name", version},
      {[&] { return A::actionCopyFileNameToHeadlineForFiles(files); }, "Copy File Name to Headline", version},
      {[&] { return A::actionCopyFileNameToCaptionForFiles(files); }, "Copy File Name to Caption", version},
      {[&] { return A::actionCopyFileNameToEndOfCaptionForFiles(files); }, "Copy File Name to End of Caption", version},
      {[&] { return A::actionCopyFileNameToReferenceForFiles(files); }, "Copy File Name to Reference", version},
      {[&] { return A::actionCopyEXIFDateToIPTCForFiles(files); }, "Copy EXIF Date to IPTC", version},
      {[&] { return A::actionCopyIPTCDateToEXIFDateForFiles(files); }, "Copy IPTC Date to EXIF", version},
      {[&] { return A::actionCopyXMPCreateDateToEXIFDateForFiles(files); }, "Copy XMP Create Date to EXIF", version},
      {[&] { return A::actionCopyMicrosoftTagsToIPTCForFiles(files); }, "Copy Microsoft Tags to IPTC", version},
      {[&] { return A::actionCopySpotlightCommentToCaptionForFiles(files); }, "Copy Spotlight Comment to Caption",
       version},
      {[&] { return A::actionCopySpotlightCommentToKeywordsForFiles(files); }, "Copy Spotlight Comment to Keywords",
       version},
      {[&] { return A::actionCopyPanasonicLocationForFiles(files); }, "Copy Panasonic location to iptc/xmp", version},
      {[&] { return A::actionCopyEXIFTagsToCaptionForFiles(files); }, "Copy EXIF tags to iptc caption", version},
      {[&] { return A::actionFindReplaceIPTCForFiles(files); }, "Find and Replace IPTC Data", version},
      {[&] { return A::actionChangeJPEGResolutionToForFiles(300, files); }, "JPEG Resolution", version},
      {[&] { return A::actionFixLengthOfRecoveredJPEGsForFiles(files); }, "Fix Length of Recovered JPEGs", version},
      {[&] { return A::actionRemoveJPEGMetadataForFiles(files); }, "Remove JPEG Metadata", version},
      {[&] { return A::actionRebuildMetadataForFiles(files); }, "Rebuild Metadata", version},
      {[&] { return A::actionHuskerForFiles(files); }, "Remove Resource Fork", version},
      {[&] { return A::actionChangeFileTypeCreatorForkForFiles(files); }, "Change File Type Creator", version},
      {[&] { return A::actionEditCommentForFiles("c", files); }, "Edit Comment", version},
      {[&] { return A::actionInsertProfileForFiles(ODCommandContext::make(), files); }, "Insert Profile", version},
      {[&] { return A::actionMakePreviewForFiles(files); }, "Create Preview", version},
      {[&] { return A::actionMakePreview90DegreeForFiles(files); }, "Create Preview", version},
      {[&] { return A::actionMakePreview270DegreeForFiles(files); }, "Create Preview", version},
      {[&] { return A::actionWriteIPTCForFiles({}, files); }, "IPTC", version},
      {[&] { return A::actionRotateForFilesWithKind(3, 1, files); }, "Mirror Horizontal", version},
      {[&] { return A::actionCreateKMLFileForFilesWithKind(0, files); }, "Edit GPS Tags", none},
  };
  ASSERT_EQ(rows.size(), 65u);
  for (bool versions : {true, false}) {
    ODFileCommandActions::overrideFileVersionActions(versions);
    for (const Row& row : rows) {
      const auto action = row.make();
      const auto& p = action->parameters();
      EXPECT_EQ(action->name(), row.description);
      EXPECT_EQ(p.type, 8);
      EXPECT_EQ(p.files, files);
      EXPECT_TRUE(p.action && p.actionForRun) << row.description;
      const bool undoable = row.undo == snapshot || (row.undo == version && versions);
      EXPECT_EQ(action->canBeUndone(), undoable) << row.description << " versions " << versions;
      EXPECT_EQ(bool(p.prepareAction), undoable) << row.description;
      // Every command ends with its one notice (the entries it left out or took once).
      EXPECT_TRUE(bool(p.finalizeAction)) << row.description;
    }
  }
  for (int kind = 0; kind < 5; ++kind)
    EXPECT_EQ(A::actionRotateForFilesWithKind(kind, 1, files)->name(),
              (std::vector<std::string>{"Rotate Left", "Rotate 180", "Rotate Right", "Mirror Horizontal",
                                        "Mirror Vertical"}[std::size_t(kind)]));
}

TEST_F(FileCommands, RatingAndLabelAreWrittenAndUndoneFromTheirSnapshots) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("getfattr"),
                       "ExifTool, ImageMagick and getfattr");
  const Files files = jpegs({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=1 '" + files[1] + "'"));

  perform(ODFileCommandActions::actionSetRatingForFiles(3, files));
  for (const auto& f : files) EXPECT_EQ(tool("-XMP:Rating", f), "3") << f;
  EXPECT_EQ(undoManager().undoActionName(), "Rating");
  undo();
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(files[0]), 0);
  EXPECT_EQ(tool("-XMP:Rating", files[1]), "1");

  auto labelByte = [&](const std::string& path) {
    const std::string out = trimmedOutput("getfattr -n user.com.apple.FinderInfo -e hex '" + path + "' 2>/dev/null");
    const auto at = out.find("=0x");
    // Two hex digits a byte: byte 9 follows the first nine.
    return at != std::string::npos && out.size() >= at + 3 + 20 ? out.substr(at + 3 + 18, 2) : std::string("00");
  };
  // "browser store label in xmp" (1 from the start) writes the label into the XMP as
  // well, and its undo takes it out again; at 0 the Finder label goes alone.
  T_ParameterRec* parameters = ODBContextManager::sharedInstance()->paramPtr();
  ASSERT_EQ(parameters->browserWritesLabelsInXMP, 1);
  perform(ODFileCommandActions::actionSetLabelForFiles(6, {files[0]}));
  EXPECT_EQ(labelByte(files[0]), "0c");
  EXPECT_EQ(tool("-XMP:Label", files[0]), "Red");
  undo();
  EXPECT_EQ(labelByte(files[0]), "00");
  EXPECT_EQ(tool("-XMP:Label", files[0]), "");
  parameters->browserWritesLabelsInXMP = 0;
  perform(ODFileCommandActions::actionSetLabelForFiles(4, {files[2]}));
  EXPECT_EQ(labelByte(files[2]), "08");
  EXPECT_EQ(tool("-XMP:Label", files[2]), "");
  parameters->browserWritesLabelsInXMP = 1;
}

// A metadata command over files it cannot change (a TIFF cut short, a text and an empty
// file named .jpg, read-only photos) changes the photo and names each of the others in
// its one notice, with no alert for each.
TEST_F(FileCommands, FilesAMetadataCommandCannotChangeAreNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("md5sum"),
                       "ExifTool and ImageMagick");
  struct Command {
    const char* name;
    std::function<ODBrowserFileOperationAction::Ptr(const Files&)> action;
    const char* tag;
    const char* value;
  };
  const Command commands[] = {
      {"Rating", [](const Files& f) { return ODFileCommandActions::actionSetRatingForFiles(4, f); }, "-XMP:Rating", "4"},
      {"Edit IPTC Data",
       [](const Files& f) { return ODFileCommandActions::actionWriteIPTCForFiles({{"Caption", "Harbour"}}, f); },
       "-IPTC:Caption-Abstract", "Harbour"},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    test::ScratchFolder in;
    Files files;
    for (const char* name : {"photo.jpg", "locked.jpg", "shut/a.jpg", "shut/b.jpg"}) {
      fs::create_directories(fs::path(in.file(name)).parent_path());
      ASSERT_TRUE(test::runCommand("convert -size 24x16 xc:teal '" + in.file(name) + "'"));
      files.push_back(in.file(name));
    }
    const std::string tiff = in.file("cut.tif");
    ASSERT_TRUE(test::runCommand("convert -size 320x240 plasma:fractal -compress lzw '" + tiff + "'"));
    fs::resize_file(tiff, fs::file_size(tiff) / 2);
    std::ofstream(in.file("letter.jpg")) << std::string(3000, 'x');
    std::ofstream(in.file("empty.jpg"));
    files.insert(files.end(), {tiff, in.file("letter.jpg"), in.file("empty.jpg")});
    // Read-only photos, one by its own mode and two in a folder that is read-only.
    ASSERT_EQ(chmod(in.file("locked.jpg").c_str(), 0444), 0);
    ASSERT_EQ(chmod(in.file("shut").c_str(), 0555), 0);
    std::vector<std::string> before;
    for (const auto& f : files) before.push_back(test::captureCommand("md5sum < '" + f + "'"));
    host.alerts.clear();
    {
      const test::WithoutPermissionOverride asUser;
      perform(command.action(files));
    }
    chmod(in.file("shut").c_str(), 0755);
    EXPECT_EQ(tool(command.tag, files[0]), command.value);
    std::string notice;
    for (const HostAlert& alert : host.alerts) notice += alert.message;
    EXPECT_LE(host.alerts.size(), 1u) << notice;
    for (std::size_t i = 1; i < files.size(); ++i) {
      const std::string name = fs::path(files[i]).filename().string();
      const bool changed = test::captureCommand("md5sum < '" + files[i] + "'") != before[i];
      EXPECT_TRUE(changed || notice.find(name) != std::string::npos) << name << " unchanged and unnamed: " << notice;
    }
    EXPECT_EQ(notice.find("photo.jpg"), std::string::npos) << notice;
    // The read-only ones stay as they were, each named as read-only.
    for (const char* sentence : {"locked.jpg is read-only and was left as it was.",
                                 "a.jpg is in a folder that is read-only and was left as it was.",
                                 "b.jpg is in a folder that is read-only and was left as it was."})
      EXPECT_NE(notice.find(sentence), std::string::npos) << sentence << " in: " << notice;
    for (std::size_t i = 1; i < 4; ++i)
      EXPECT_EQ(test::captureCommand("md5sum < '" + files[i] + "'"), before[i]) << files[i];
  }
}

// The commands that rewrite a photo in place, on a photo another program holds the lock of
// (as a backup or sync tool does) past the wait: each leaves it byte for byte and names it
// as in use in its one notice, with no other alert (none after a write).
TEST_F(FileCommands, APhotoAnotherProgramHoldsIsNamedAsInUseAndKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("md5sum"),
                       "ExifTool and ImageMagick");
  ODBContextManager::sharedInstance()->paramPtr()->browserDontWarnDuringRotation = 1;
  using Make = std::function<ODBrowserFileOperationAction::Ptr(const Files&)>;
  const std::pair<const char*, Make> commands[] = {
      {"Rating", [](const Files& f) { return ODFileCommandActions::actionSetRatingForFiles(4, f); }},
      {"Rotate Clockwise",
       [](const Files& f) { return ODFileCommandActions::actionRotateForFilesWithKind(kRotateClockwise, 0, f); }},
      {"Rotate JPEG by EXIF Orientation",
       [](const Files& f) { return ODFileCommandActions::actionRotateJPEGDependingOnEXIFOrientationForFiles(f); }},
      {"Correct Orientation Tags",
       [](const Files& f) { return ODFileCommandActions::actionCorrectOrientationTagsForFiles(f); }},
      {"Rebuild EXIF Preview", [](const Files& f) { return ODFileCommandActions::actionRebuildEXIFPreviewForFiles(f); }},
      {"Remove Metadata", [](const Files& f) { return ODFileCommandActions::actionRemoveJPEGMetadataForFiles(f); }},
      {"Remove EXIF Tags", [](const Files& f) { return ODFileCommandActions::actionDeleteEXIFEntriesForFiles(f); }},
  };
  for (const auto& [name, make] : commands) {
    SCOPED_TRACE(name);
    const Files files = jpegs({"held.jpg"});
    ASSERT_TRUE(test::runCommand("convert -size 64x48 xc:teal '" + files[0] + "'"));
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=6 -XMP:Rating=1 '" + files[0] + "'"));
    const std::string before = test::captureCommand("md5sum < '" + files[0] + "'");
    const int held = ::open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    host.alerts.clear();
    perform(make(files));
    ::close(held);
    EXPECT_EQ(test::captureCommand("md5sum < '" + files[0] + "'"), before);
    std::string notice;
    for (const HostAlert& alert : host.alerts) notice += alert.message;
    EXPECT_EQ(host.alerts.size(), 1u) << notice;
    EXPECT_NE(notice.find("held.jpg\" is in use by another program"), std::string::npos) << notice;
  }
}

// The commands of Metadata > Dates that set a file's own dates, on a photo another program
// holds the lock of past the wait: its dates stay as they were (as do its bytes), and the
// one notice names it as in use; once the holder has let go the same command sets them.
TEST_F(FileCommands, DateCommandsChangeNoDatesOfAPhotoAnotherProgramHolds) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("md5sum"),
                       "ExifTool and ImageMagick");
  using Make = std::function<ODBrowserFileOperationAction::Ptr(const Files&)>;
  const Date given = dateFromSecondsSince1970(1500000000);
  const std::pair<const char*, Make> commands[] = {
      {"File Date from EXIF",
       [](const Files& f) { return ODFileCommandActions::actionCreationAndModificationDateDependingOnEXIFForFiles(f); }},
      {"Modification Date from Creation Date",
       [](const Files& f) { return ODFileCommandActions::actionSetModToCreationDateForFiles(f); }},
      {"Set File Date",
       [given](const Files& f) { return ODFileCommandActions::actionSetCreationDateModificationDateForFiles(given, given, f); }},
  };
  const auto modified = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  };
  for (const auto& [name, make] : commands) {
    SCOPED_TRACE(name);
    const Files files = jpegs({"held.jpg"});
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -DateTimeOriginal='2021:05:06 07:08:09' '" +
                                 files[0] + "'"));
    // An old modification date, so that any date set shows.
    ASSERT_TRUE(test::runCommand("touch -m -d '2001-01-01 00:00:00' '" + files[0] + "'"));
    const std::string bytes = test::captureCommand("md5sum < '" + files[0] + "'");
    const std::string dated = modified(files[0]);
    const int held = ::open(files[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    host.alerts.clear();
    perform(make(files));
    const std::string whileHeld = modified(files[0]);
    ::close(held);
    EXPECT_EQ(whileHeld, dated) << "the dates changed under another program's lock";
    EXPECT_EQ(test::captureCommand("md5sum < '" + files[0] + "'"), bytes);
    std::string notice;
    for (const HostAlert& alert : host.alerts) notice += alert.message;
    EXPECT_NE(notice.find("held.jpg is in use by another program"), std::string::npos) << notice;
    // Let go, the command does its work (where the file system keeps a creation date).
    host.alerts.clear();
    perform(make(files));
    if (std::string(name) != "Modification Date from Creation Date") {
      EXPECT_NE(modified(files[0]), dated) << "the dates were not set once the file was free";
    }
  }
}

// Insert Profile over a selection of every kind: the JPEG and the TIFF take the profile;
// every other file stays byte for byte and is named with its own reason in the command's
// one notice, with no alert of its own on the way (a batch's Continue/Abort included).
// The commands of the Metadata and Image menus that write into a file, as a selection
// meets them: one notice at the end names each file left with its own reason (a cut or
// damaged picture, a text named .jpg, a photo without a sidecar or an EXIF date), and no
// other alert comes up; the sound photo changes and is not named.
TEST_F(FileCommands, MetadataCommandsNameEachFileTheyLeaveInOneNotice) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files photos = jpegs({"sound.jpg", "nodate.jpg"});
  // The sound photo has what each command takes; the other holds none of it, and its
  // orientation already reads as the one asked.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' "
                               "-IPTC:Caption-Abstract=Harbour -IPTC:Headline=News -IPTC:ObjectName=Quay -Comment=old "
                               "-IPTC:DateCreated=20200102 -XMP-xmp:CreateDate='2020:01:02 03:04:05' "
                               "-EXIF:ImageDescription='Harbour pier' -EXIF:Model=Cam '" +
                               photos[0] + "'"));
  ASSERT_EQ(::setxattr(photos[0].c_str(), "user.xdg.comment", "pier, boats", 11, 0), 0);
  defaults->setBool(true, "ODSupportSpotlightComment");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -EXIF:Orientation=1 '" + photos[1] + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 320x240 plasma:fractal -quality 92 '" + dir.file("cut.jpg") + "'"));
  fs::resize_file(dir.file("cut.jpg"), fs::file_size(dir.file("cut.jpg")) / 2);
  std::ofstream(dir.file("letter.jpg")) << std::string(3000, 'x');
  for (const char* stem : {"sound", "cut", "letter"})
    std::ofstream(dir.file(std::string(stem) + ".xmp"))
        << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:subject><rdf:Bag><rdf:li>sidekw</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
  const Files files = {photos[0], dir.file("cut.jpg"), dir.file("letter.jpg"), photos[1]};
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  struct Run {
    const char* name;
    ODFileCommandWorker worker;
    const char* nodate;  // what is said of the photo without a date or sidecar; null: nothing
    const char* value = "hi";
  };
  // The copies from the comment, the attribute and the XMP come before the commands that
  // take or replace those.
  const Run runs[] = {
      {"Copy Comment to IPTC Caption", h.convertJPEGComToIPTCAction(), "nodate.jpg holds no comment to copy"},
      {"Copy Comment Attribute to Caption", h.copySpotlightCommentToCaptionAction(),
       "nodate.jpg has no comment attribute to copy"},
      {"Copy Comment Attribute to Keywords", h.copySpotlightCommentToKeywordsAction(),
       "nodate.jpg has no comment attribute to copy"},
      {"Copy IPTC Date to EXIF", h.copyIPTCDateToEXIFDateAction(), "nodate.jpg holds no IPTC date to copy"},
      {"Copy XMP Create Date to EXIF", h.copyXMPCreateDateToEXIFDateAction(),
       "nodate.jpg holds no XMP create date to copy"},
      {"Copy Microsoft Tags to IPTC", h.copyMicrosoftTagsToIPTCAction(), "nodate.jpg holds no Microsoft tags to copy"},
      {"Copy EXIF Tags to Caption", h.copyEXIFTagsToCaptionAction(), "nodate.jpg holds none of the EXIF tags asked",
       "&110"},
      {"Remove JPEG Metadata (the comment)", h.removeJPEGMetadataAction(),
       "nodate.jpg held none of the metadata asked to remove"},
      {"Copy XMP Sidecar File into JPG, TIF, PNG, webp", h.copyXMPSidecarFileIntoJPGTIFPNGAction(),
       "nodate.jpg has no XMP sidecar file"},
      {"File Date from EXIF", h.JPEGFileDateDependingOnEXIFAction(), "nodate.jpg has no date in its EXIF"},
      {"Copy IPTC Caption to Comment", h.convertJPEGIPTCToCOMAction(), "nodate.jpg holds no IPTC caption to copy"},
      {"Copy EXIF Date to IPTC", h.copyEXIFDateToIPTCAction(), "nodate.jpg holds no EXIF date to copy"},
      {"Copy XMP IPTC to Other IPTC Tags", h.setAllIPTCDataToXMPAction(),
       "nodate.jpg holds neither IPTC nor XMP to copy"},
      {"Copy Headline to Title", h.copyHeadlineToTitleAction(), "nodate.jpg holds no IPTC headline to copy"},
      {"Copy Title to Caption", h.copyTitleToCaptionAction(), "nodate.jpg holds no IPTC title to copy"},
      {"Change Orientation Value to 1", h.changeOrientationValueAction(),
       "nodate.jpg already has the orientation value 1"},
      {"Edit Comment", h.editCommentForAction(), nullptr},
      {"Add Keywords to Tags", &ODFileOperationHelper::addKeywordsToFinderTagsForNewFile,
       "nodate.jpg holds no keywords to add to its tags"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    host.alerts.clear();
    const std::string cut = test::captureCommand("md5sum < '" + dir.file("cut.jpg") + "'");
    struct stat left {};
    ASSERT_EQ(::stat(photos[1].c_str(), &left), 0);
    ODCommandContext::Ptr context =
        ODFileOperationHelper::withLeftOutNotice(ODCommandContext::withValue(std::string(run.value)));
    context->set("removeComment", true);
    context->set("orientation", 1L);
    const auto each = ODFileCommandActions::eachFileOnceAndNamed(files, h.invocationForWorker(run.worker, context), context);
    for (const std::string& f : files) (*each)(std::nullopt, f);
    ODFileOperationHelper::leftOutNoticeInvocation(context)();
    ASSERT_EQ(host.alerts.size(), 1u);
    const std::string& notice = host.alerts.front().message;
    EXPECT_NE(notice.find("cut.jpg is incomplete and was left as it was."), std::string::npos) << notice;
    EXPECT_NE(notice.find("letter.jpg is not a JPEG picture"), std::string::npos) << notice;
    if (run.nodate) {
      // Named, and not written over: the same file, of the same time.
      EXPECT_NE(notice.find(run.nodate), std::string::npos) << notice;
      struct stat now {};
      ASSERT_EQ(::stat(photos[1].c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, left.st_ino);
      EXPECT_EQ(now.st_mtim.tv_sec, left.st_mtim.tv_sec);
      EXPECT_EQ(now.st_mtim.tv_nsec, left.st_mtim.tv_nsec);
    }
    EXPECT_EQ(notice.find("sound.jpg"), std::string::npos) << notice;
    EXPECT_EQ(test::captureCommand("md5sum < '" + dir.file("cut.jpg") + "'"), cut);
    EXPECT_FALSE(fs::exists(dir.file("._cut.jpg")));
    EXPECT_FALSE(fs::exists(dir.file("._letter.jpg")));
  }
  defaults->setBool(false, "ODSupportSpotlightComment");
}

// Commands ending one after another while the first one's notice of what it left out is
// still up (its window's loop runs the next commands' ends): each notice waits for the one
// before it to close, and they show in the order the commands ended, never one inside another.
TEST_F(FileCommands, NoticesOfLeftOutFilesQueueInTheOrderTheCommandsEnded) {
  std::vector<ODFinalizeInvocation> ends;
  for (const char* name : {"first.jpg", "second.jpg", "third.jpg"}) {
    ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(ODCommandContext::withValue(std::string()));
    LeftOutFiles files;
    files.add(dir.file(name), std::string(name) + " is a named pipe (FIFO) and was left as it was.");
    ODFileOperationHelper::noteLeftOut(*context, files);
    ends.push_back(ODFileOperationHelper::leftOutNoticeInvocation(context));
  }
  std::vector<std::string> shown;
  int depth = 0, deepest = 0;
  HostServices s = hostServices();
  s.alert = [&](const HostAlert& alert) {
    deepest = std::max(deepest, ++depth);
    shown.push_back(alert.message);
    // While the first notice is up, the two later commands end.
    if (shown.size() == 1) {
      ends[1]();
      ends[2]();
    }
    --depth;
    return 0;
  };
  installHostServices(s);
  ends[0]();
  EXPECT_EQ(deepest, 1) << "a notice was shown inside another";
  ASSERT_EQ(shown.size(), 3u);
  const char* order[] = {"first.jpg", "second.jpg", "third.jpg"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(shown[i].find(order[i]), std::string::npos) << i << ": " << shown[i];
  }
}

TEST_F(FileCommands, InsertProfileNamesEachFileItLeavesWithItsReason) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("md5sum") &&
                           test::havePillow(),
                       "ExifTool, ImageMagick and python3-pil");
  const std::string icc = dir.file("p.icc");
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import ImageCms; "
                               "open(sys.argv[1], 'wb').write(ImageCms.ImageCmsProfile("
                               "ImageCms.createProfile('sRGB')).tobytes())\" '" + icc + "'"));
  std::ifstream in(icc, std::ios::binary);
  const std::vector<std::uint8_t> profile((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(profile.size(), 128u);

  Files files = jpegs({"photo.jpg", "locked.jpg", "unreadable.jpg"});
  ASSERT_EQ(chmod(files[1].c_str(), 0444), 0);
  ASSERT_EQ(chmod(files[2].c_str(), 0200), 0);
  const auto make = [&](const std::string& name, const std::string& command) {
    files.push_back(dir.file(name));
    EXPECT_TRUE(test::runCommand(command + " '" + files.back() + "'")) << name;
  };
  make("plain.tif", "convert -size 24x16 xc:teal -compress none");
  make("flat.png", "convert -size 24x16 xc:teal");
  make("cut.tif", "convert -size 320x240 plasma:fractal -compress lzw");
  fs::resize_file(files.back(), fs::file_size(files.back()) / 2);
  make("cut.jpg", "convert -size 1024x768 plasma: -quality 92");
  fs::resize_file(files.back(), 80000);
  std::ofstream(dir.file("letter.jpg")) << std::string(3000, 'x');
  std::ofstream(dir.file("empty.jpg"));
  fs::create_symlink(dir.file("gone.jpg"), dir.file("dangling.jpg"));
  make("pipe.jpg", "mkfifo");
  // A damaged file of another kind is named by its damage, not by its kind.
  make("cut.png", "convert -size 320x240 plasma:fractal");
  fs::resize_file(files.back(), fs::file_size(files.back()) / 2);
  for (const char* name : {"letter.jpg", "empty.jpg", "dangling.jpg"}) files.push_back(dir.file(name));
  const auto md5 = [](const std::string& path) {
    return fs::is_regular_file(path) ? test::captureCommand("md5sum < '" + path + "'") : std::string("not a file");
  };
  std::vector<std::string> before;
  for (const auto& f : files) before.push_back(md5(f));

  UserDefaults::standardUserDefaults().setBool(true, "ODConvertAndModifyShowErrorMessage");
  {
    const test::WithoutPermissionOverride asUser;
    perform(ODFileCommandActions::actionInsertProfileForFiles(
        ODCommandContext::withEntries({{"bytesOfProfileData", long(profile.size())}, {"profileData", profile}}), files));
  }
  UserDefaults::standardUserDefaults().removeObjectForKey("ODConvertAndModifyShowErrorMessage");
  for (const char* name : {"photo.jpg", "plain.tif"})
    EXPECT_EQ(trimmedOutput("exiftool -b -ICC_Profile '" + dir.file(name) + "' | wc -c"), std::to_string(profile.size()))
        << name;
  ASSERT_EQ(host.alerts.size(), 1u);
  const std::string& notice = host.alerts.front().message;
  struct Left {
    const char* name;
    const char* reason;
  };
  const Left left[] = {
      {"locked.jpg", "locked.jpg is read-only and was left as it was."},
      {"unreadable.jpg", "unreadable.jpg could not be read (Permission denied)"},
      {"flat.png", "flat.png was left as it was: a profile is inserted into JPEG and TIFF files only."},
      {"letter.jpg", "letter.jpg"},
      {"cut.jpg", "cut.jpg is incomplete and was left as it was."},
      {"empty.jpg", "empty.jpg is empty"},
      {"dangling.jpg", "dangling.jpg is a link whose target is missing"},
      {"pipe.jpg", "pipe.jpg is not a regular file (a pipe)"},
      {"cut.png", "cut.png is incomplete and was left as it was."},
  };
  for (const Left& l : left) {
    EXPECT_NE(notice.find(l.reason), std::string::npos) << l.name << ": " << notice;
    const auto at = std::find(files.begin(), files.end(), dir.file(l.name)) - files.begin();
    EXPECT_EQ(md5(files[std::size_t(at)]), before[std::size_t(at)]) << l.name;
  }
  // A cut TIFF is given the profile over what it holds, or named.
  EXPECT_TRUE(md5(dir.file("cut.tif")) != before[5] || notice.find("cut.tif") != std::string::npos) << notice;
  for (const char* name : {"photo.jpg", "plain.tif"}) EXPECT_EQ(notice.find(name), std::string::npos) << notice;
}

TEST_F(FileCommands, KeywordsBecomeTagsAndTagsKeywords) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("getfattr"),
                       "ExifTool, ImageMagick and getfattr");
  const Files files = jpegs({"tagged.jpg", "beach.jpg", "bare.jpg"});
  ASSERT_TRUE(ODFileOperationHelper::setTagsAtPath(files[0], {"old"}));

  // The IPTC write replaces the tags by the keywords when the default is on.
  defaults->setBool(true, "ODIPTCAddKeywordsAsFinderTags");
  perform(ODFileCommandActions::actionWriteIPTCForFiles({{"Keywords", "a;b; "}}, {files[0]}));
  EXPECT_EQ(ODFileOperationHelper::tagsAtPath(files[0]), (Files{"a", "b"}));
  EXPECT_EQ(trimmedOutput("getfattr --only-values -n user.xdg.tags '" + files[0] + "'"), "a,b");
  // A write that keeps each file's own keywords (their switch off) keeps its tags.
  T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr();
  setParamIptcArr(p, ODFilesInfoApplyFlags::keywords, 0);
  perform(ODFileCommandActions::actionWriteIPTCForFiles({{"Keywords", "c"}, {"Caption", "Cap"}}, {files[0]}));
  setParamIptcArr(p, ODFilesInfoApplyFlags::keywords, 1);
  EXPECT_EQ(ODFileOperationHelper::tagsAtPath(files[0]), (Files{"a", "b"}));
  defaults->setBool(false, "ODIPTCAddKeywordsAsFinderTags");
  ASSERT_TRUE(ODFileOperationHelper::setTagsAtPath(files[0], {"kept"}));
  perform(ODFileCommandActions::actionWriteIPTCForFiles({{"Keywords", "x;"}}, {files[0]}));
  EXPECT_EQ(ODFileOperationHelper::tagsAtPath(files[0]), (Files{"kept"}));

  // Tags to keywords adds the tags the keywords lack.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=beach '" + files[1] + "'"));
  ASSERT_TRUE(ODFileOperationHelper::setTagsAtPath(files[1], {"Sea", "beach"}));
  perform(ODFileCommandActions::actionAddFinderTagsToKeywordsForFiles({files[1]}));
  EXPECT_EQ(ODFileOperationHelper::getKeywordsForPath(files[1], false), (ODKeywordCounts{{"Sea", 1}, {"beach", 1}}));

  // Undo on a file that had no keywords removes every keyword.
  ASSERT_TRUE(ODFileOperationHelper::setTagsAtPath(files[2], {"sun"}));
  perform(ODFileCommandActions::actionAddFinderTagsToKeywordsForFiles({files[2]}));
  EXPECT_EQ(ODFileOperationHelper::getKeywordsForPath(files[2], false), (ODKeywordCounts{{"sun", 1}}));
  undo();
  EXPECT_FALSE(ODFileOperationHelper::getKeywordsForPath(files[2], false));

  // Keywords to tags: the union, undone to the tags before.
  ASSERT_TRUE(ODFileOperationHelper::setTagsAtPath(files[1], {"beach"}));
  perform(ODFileCommandActions::actionAddKeywordsToFinderTagsForFiles({files[1]}));
  auto tags = ODFileOperationHelper::tagsAtPath(files[1]).value_or(Files());
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (Files{"Sea", "beach"}));
  undo();
  EXPECT_EQ(ODFileOperationHelper::tagsAtPath(files[1]), (Files{"beach"}));

  EXPECT_EQ(ODFileOperationHelper::keywordCountsFromString("a; b;a;"), (ODKeywordCounts{{"a", 2}, {"b", 1}}));
}

TEST_F(FileCommands, FileDatesAdvanceShiftAndUndo) {
  Files files;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
    files.push_back(dir.file(name));
    test::writeText(files.back(), name);
    setMtime(files.back(), 1500000000);
  }
  const Date given = dateFromSecondsSince1970(1600000000);

  // Modification date only, offset 60: each file a minute later than the one before.
  defaults->setBool(false, "ODBrowserSetFileDateSetCreationDate");
  defaults->setBool(true, "ODBrowserSetFileDateSetModificationDate");
  defaults->setInteger(60, "ODBrowserSetFileDateDateOffset");
  perform(ODFileCommandActions::actionSetCreationDateModificationDateForFiles(given, given, files));
  EXPECT_EQ(mtime(files[0]), 1600000000);
  EXPECT_EQ(mtime(files[1]), 1600000060);
  EXPECT_EQ(mtime(files[2]), 1600000120);
  undo();
  for (const auto& f : files) EXPECT_EQ(mtime(f), 1500000000) << f;
  // A redo starts from the dates as built.
  redo();
  EXPECT_EQ(mtime(files[0]), 1600000000);
  EXPECT_EQ(mtime(files[2]), 1600000120);
  undo();

  // Both set defaults off, offset 3600: each file's own date an hour later.
  defaults->setBool(false, "ODBrowserSetFileDateSetModificationDate");
  defaults->setInteger(3600, "ODBrowserSetFileDateDateOffset");
  perform(ODFileCommandActions::actionSetCreationDateModificationDateForFiles(given, given, files));
  for (const auto& f : files) EXPECT_EQ(mtime(f), 1500003600) << f;
  undo();

  // Calendar shifts carry over: 31 January + 1 month.
  ODUserDefaultsBridge* preferences = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_TRUE(preferences->setValueForKey(PropertyValue(std::int64_t(1)), "browserChangeModDate"));
  ASSERT_TRUE(preferences->setValueForKey(PropertyValue(std::int64_t(0)), "browserChangeCreationDate"));
  defaults->setInteger(1, "browserChangeFileDateElement1");
  struct Case {
    int year;
    int day;
  };
  for (const Case c : {Case{2019, 3}, Case{2020, 2}}) {
    setMtime(files[0], long(secondsSince1970(localDate(c.year, 1, 31))));
    perform(ODFileCommandActions::actionShiftFileDateForFiles({files[0]}));
    EXPECT_EQ(mtime(files[0]), long(secondsSince1970(localDate(c.year, 3, c.day)))) << c.year;
  }

  // A command that can only change the creation date answers NO: no undo entry.
  const long before = mtime(files[1]);
  for (const auto& creation : {ODFileCommandActions::actionSetCreationToModDateForFiles({files[1]}),
                               ODFileCommandActions::actionCreationDateDependingOnEXIFForFiles({files[1]})}) {
    perform(creation);
    EXPECT_EQ(revertItems(creation), 0u) << creation->name();
  }
  EXPECT_EQ(mtime(files[1]), before);
}

TEST_F(FileCommands, EXIFDateCounterAdvancesPerFileAndRestartsOnRedo) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files made = jpegs({"a.jpg", "c.jpg"});
  // A link to nothing is listed but its dates cannot be read.
  fs::create_symlink(dir.file("missing.jpg"), dir.file("b.jpg"));
  const Files files{made[0], dir.file("b.jpg"), made[1]};
  ASSERT_TRUE(ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(std::int64_t(60)),
                                                                         "browserEXIFIncrementSecs"));
  const std::string before = test::sha256Of(made[0]);
  auto action = ODFileCommandActions::actionSetEXIFDateForFiles(files);
  perform(action);
  const std::string first = tool("-DateTimeOriginal", made[0]);
  const std::string third = tool("-DateTimeOriginal", made[1]);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(third.empty());
  // The unreadable second file used counter 1: the third is two increments on.
  DateFormatter format;
  format.setDateFormat("yyyy:MM:dd HH:mm:ss");
  const auto a = format.dateFromString(first), c = format.dateFromString(third);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(secondsSince1970(*c) - secondsSince1970(*a), 120);
  EXPECT_EQ(revertItems(action), 2u);

  undo();
  EXPECT_EQ(test::sha256Of(made[0]), before);
  redo();
  EXPECT_EQ(tool("-DateTimeOriginal", made[0]), first);
  EXPECT_EQ(tool("-DateTimeOriginal", made[1]), third);
}

TEST_F(FileCommands, AChangedEXIFDateWithoutFileDatesUndoesThroughItsVersion) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files files = jpegs({"shot.jpg"});
  ASSERT_TRUE(
      test::runCommand("exiftool -q -overwrite_original '-DateTimeOriginal=2019:06:01 10:00:00' '" + files[0] + "'"));
  const std::string before = test::sha256Of(files[0]);
  auto change =
      ODCommandContext::withEntries({{"timeChange", std::vector<long>{0, 0, 0, 1, 0, 0}}, {"setFileDate", 0L}});
  perform(ODFileCommandActions::actionChangeEXIFDateForFiles(change, files));
  EXPECT_EQ(tool("-DateTimeOriginal", files[0]), "2019:06:01 11:00:00");
  undo();
  EXPECT_EQ(test::sha256Of(files[0]), before);
}

// A command that keeps a version before it rewrites a file does not rewrite it when the
// version cannot be kept: the file stays as it was and the notice says why.
TEST_F(FileCommands, AFileWhoseVersionFindsNoRoomIsLeftAsItWasAndNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files files = jpegs({"kept.jpg"});
  ASSERT_TRUE(
      test::runCommand("exiftool -q -overwrite_original '-DateTimeOriginal=2019:06:01 10:00:00' '" + files[0] + "'"));
  const std::string before = test::sha256Of(files[0]);
  auto change =
      ODCommandContext::withEntries({{"timeChange", std::vector<long>{0, 0, 0, 1, 0, 0}}, {"setFileDate", 0L}});
  ODFileCommandActions::overrideFileVersionActions(true);
  setVolumeFreeSpaceProbe([](const std::string&) { return std::uint64_t(0); });
  auto action = ODFileCommandActions::actionChangeEXIFDateForFiles(change, files);
  perform(action);
  setVolumeFreeSpaceProbe([](const std::string&) { return std::uint64_t(1) << 40; });
  std::string notice;
  for (const HostAlert& alert : host.alerts) notice += alert.message;
  // Only a file system that clones keeps a version without room.
  const std::string probe = dir.file("clone probe");
  std::ofstream(probe) << "probe";
  const bool clones = test::runCommand("cp --reflink=always '" + probe + "' '" + probe + " 2' 2>/dev/null");
  if (clones) {
    EXPECT_EQ(tool("-DateTimeOriginal", files[0]), "2019:06:01 11:00:00");
    return;
  }
  EXPECT_EQ(test::sha256Of(files[0]), before);
  EXPECT_EQ(revertItems(action), 0u);
  EXPECT_NE(notice.find("kept.jpg"), std::string::npos) << notice;
  EXPECT_NE(notice.find("no room"), std::string::npos) << notice;
}

// A preview the rebuild cannot make is named with the rebuild's own reason: here the
// lossless turn upright, which would cut the edge rows of a picture whose sides are no
// multiple of its JPEG blocks.
TEST_F(FileCommands, ARebuiltPreviewThatCannotBeMadeSaysWhy) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string path = dir.file("sideways.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 645x483 plasma:fractal -quality 90 '" + path + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Orientation#=6 '" + path + "'"));
  const std::string before = test::sha256Of(path);
  host.alerts.clear();
  perform(ODFileCommandActions::actionRebuildEXIFPreviewForFiles({path}));
  std::string notice;
  for (const HostAlert& alert : host.alerts) notice += alert.message;
  EXPECT_EQ(test::sha256Of(path), before);
  EXPECT_NE(notice.find("sideways.jpg"), std::string::npos) << notice;
  EXPECT_NE(notice.find("no multiple of its JPEG blocks"), std::string::npos) << notice;
}

TEST_F(FileCommands, TheEXIFExportFileClosesWithItsRunEvenWhenNoFileReachedIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const Files files = jpegs({"first.jpg"});
  auto openFiles = [] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
  };
  const std::size_t before = openFiles();
  {
    auto context = ODFileOperationHelper::exportEXIFContext(files[0]);
    ASSERT_TRUE(context);
    EXPECT_GT(openFiles(), before);
    ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
    runWithoutUndo({dir.file("gone.jpg")}, helper.invocationForWorker(helper.exportEXIFAction(), context));
  }
  EXPECT_EQ(openFiles(), before);
}

// An export whose name was taken by a folder before the run ended keeps the folder as it
// was, and the notice names the export that was not written.
TEST_F(FileCommands, AnEXIFExportThatCannotBeWrittenIsNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files files = jpegs({"first.jpg"});
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Model=Cam '" + files[0] + "'"));
  const std::string placed = dir.file("exif export.txt");
  auto context = ODFileOperationHelper::exportEXIFContext(placed);
  ASSERT_TRUE(context);
  ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  runWithoutUndo(files, helper.invocationForWorker(helper.exportEXIFAction(), context));
  fs::remove(placed);
  fs::create_directory(placed);
  host.alerts.clear();
  helper.exportEXIFActionFinalize()(*context);
  std::string notice;
  for (const HostAlert& alert : host.alerts) notice += alert.message;
  EXPECT_TRUE(fs::is_directory(placed));
  EXPECT_NE(notice.find("could not be written into " + fs::path(placed).filename().string()), std::string::npos)
      << notice;
}

TEST_F(FileCommands, GPSPositionsLockAndKML) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files files = jpegs({"zero.jpg", "full.jpg"});
  ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();

  runWithoutUndo(
      {files[0]},
      helper.invocationForWorker(
          helper.setGPSAction(),
          ODCommandContext::withEntries({{"ODLatitude", 0.0}, {"ODLongitude", 0.0}, {"ODOverwriteAll", true}})));
  EXPECT_EQ(tool("-GPSLatitudeRef", files[0]), "North");
  EXPECT_EQ(tool("-GPSLongitudeRef", files[0]), "East");

  auto gps = ODCommandContext::withEntries({{"latitude", -33.5}, {"longitude", 151.25}, {"overwriteAll", true}});
  perform(ODFileCommandActions::actionAddOrEditGPSPositionForFiles(gps, {files[1]}));
  EXPECT_EQ(tool("-GPSLatitudeRef", files[1]), "South");
  undo();
  EXPECT_EQ(tool("-GPSLatitude", files[1]), "");

  // The lock is the owner's write permission; toggled twice the mode is back.
  struct stat st;
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  const mode_t mode = st.st_mode;
  runWithoutUndo({files[0]}, helper.invocationForWorker(helper.toggleLockUnlockAction()));
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  runWithoutUndo({files[0]}, helper.invocationForWorker(helper.toggleLockUnlockAction()));
  ASSERT_EQ(stat(files[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, mode);
  ODCommandContext none;
  EXPECT_FALSE(ODFileOperationHelper::setToggleLockUnlockAction(std::nullopt, dir.file("none.jpg"), none));

  // Removing the KML of photo.jpg takes photo.kml only.
  test::writeText(dir.file("photo.kml"), "k");
  test::writeText(dir.file("photo.gpx"), "g");
  ODFileOperationHelper::removeKMLFileForFile(dir.file("photo.jpg"), nullptr);
  EXPECT_FALSE(fs::exists(dir.file("photo.kml")));
  EXPECT_TRUE(fs::exists(dir.file("photo.gpx")));
}

TEST_F(FileCommands, RotationAsksItsQuestionForTheFirstFileOnly) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  Files files;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    files.push_back(dir.file(name));
    // Not a multiple of the JPEG blocks: the lossless turn asks before cutting edges.
    ASSERT_TRUE(test::runCommand("convert -size 301x203 plasma:fractal -quality 90 '" + files.back() + "'"));
  }
  params->browserUsesJPEGLosslessRotation = 1;
  params->browserDontWarnDuringRotation = 0;
  int questions = 0;
  HostServices services = hostServices();
  services.dialogRequest = [&](const std::string& dialog, const std::string&) {
    if (dialog == kRotationQuestionDialog) ++questions;
    return kRotationQuestionGoOnForAll;
  };
  installHostServices(services);
  perform(ODFileCommandActions::actionRotateForFilesWithKind(2, 1, files));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(undoManager().undoActionName(), "Rotate Right");
}

// A selection is a set of files: a photo, links to it and a hard link of it are one file,
// turned once, and the one notice names the entries that were the same file.
TEST_F(FileCommands, EntriesThatReachOneFileAreTurnedOnce) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string photo = dir.file("photo.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 320x240 plasma:fractal -quality 90 '" + photo + "'"));
  fs::create_symlink(photo, dir.file("link.jpg"));
  fs::create_symlink(dir.file("link.jpg"), dir.file("link of link.jpg"));
  fs::create_hard_link(photo, dir.file("hard.jpg"));
  params->browserUsesJPEGLosslessRotation = 1;
  // Four quarter turns would give the photo back as it was.
  perform(ODFileCommandActions::actionRotateForFilesWithKind(
      2, 1, {photo, dir.file("link.jpg"), dir.file("link of link.jpg"), dir.file("hard.jpg")}));
  EXPECT_EQ(trimmedOutput("identify -format %wx%h '" + photo + "'"), "240x320");
  ASSERT_EQ(host.alerts.size(), 1u);
  const std::string& notice = host.alerts.front().message;
  EXPECT_NE(notice.find("link.jpg is the same file as photo.jpg"), std::string::npos) << notice;
  EXPECT_NE(notice.find("link of link.jpg is the same file as photo.jpg"), std::string::npos) << notice;
  EXPECT_NE(notice.find("hard.jpg is the same file as photo.jpg"), std::string::npos) << notice;
}

// Undo and Redo over entries that reach one file: the undo keeps each file once, before
// its change, and gives it back with every name still reaching it (the link a link, the
// hard links one inode); the redo turns each file once again.
TEST_F(FileCommands, UndoAndRedoTakeEntriesThatReachOneFileOnce) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  struct Row {
    const char* command;
    std::function<ODBrowserFileOperationAction::Ptr(const Files&)> action;
    std::function<std::string(const std::string&)> judge;
    std::function<ODBrowserFileOperationAction::Ptr(const Files&)> before = nullptr;
    bool linkFirst = true;
  };
  const Row rows[] = {
      {"Rotate Right (a kept version)",
       [](const Files& f) { return ODFileCommandActions::actionRotateForFilesWithKind(2, 1, f); },
       [](const std::string& path) { return test::sha256Of(path); }},
      {"Rating (a snapshot)", [](const Files& f) { return ODFileCommandActions::actionSetRatingForFiles(3, f); },
       [](const std::string& path) { return std::to_string(ODBrowserBridge::ratingAtPath(path)); }},
      // A label the files had before: an entry's undo that kept nothing must not clear it.
      {"Label (a snapshot over an earlier label)",
       [](const Files& f) { return ODFileCommandActions::actionSetLabelForFiles(6, f); },
       [](const std::string& path) { return std::to_string(labelAtPath(path)); },
       [](const Files& f) { return ODFileCommandActions::actionSetLabelForFiles(2, f); }, false},
  };
  params->browserUsesJPEGLosslessRotation = 1;
  ODFileCommandActions::overrideFileVersionActions(true);
  const auto inode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return std::pair(st.st_ino, st.st_nlink);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    test::ScratchFolder folder;
    const std::string photo = folder.file("photo.jpg"), link = folder.file("link.jpg"),
                      other = folder.file("other.jpg"), hard = folder.file("hard.jpg"), plain = folder.file("plain.jpg");
    for (const std::string& path : {photo, other, plain})
      ASSERT_TRUE(test::runCommand("convert -size 320x240 plasma:fractal -quality 90 '" + path + "'"));
    fs::create_symlink("photo.jpg", link);
    fs::create_hard_link(other, hard);
    const auto otherNode = inode(other);
    if (row.before) perform(row.before({photo, other, plain}));
    std::map<std::string, std::string> original, changed;
    for (const std::string& path : {photo, other, plain}) original[path] = row.judge(path);
    // The hard links side by side, the link before its file or after it.
    perform(row.action(row.linkFirst ? Files{link, photo, other, hard, plain} : Files{photo, link, other, hard, plain}));
    for (const std::string& path : {photo, other, plain}) {
      changed[path] = row.judge(path);
      EXPECT_NE(changed[path], original[path]) << path;
    }
    const auto sameFiles = [&](const char* step) {
      SCOPED_TRACE(step);
      EXPECT_TRUE(fs::is_symlink(link));
      EXPECT_EQ(fs::read_symlink(link), "photo.jpg");
      EXPECT_EQ(inode(hard), inode(other));
      EXPECT_EQ(inode(other), otherNode);
    };
    sameFiles("changed");
    undo();
    for (const std::string& path : {photo, other, plain}) EXPECT_EQ(row.judge(path), original[path]) << path;
    sameFiles("undone");
    // Once again, not twice: the redo gives what the first run gave.
    redo();
    for (const std::string& path : {photo, other, plain}) EXPECT_EQ(row.judge(path), changed[path]) << path;
    sameFiles("redone");
  }
}

// A turn that cannot be made as asked is never a silent no-op: over JPEGs whose sides are
// no multiple of the blocks (with and without the question, trimmed or re-encoded), and
// over entries that are no picture to turn (empty, a pipe, a dangling link), each file is
// turned or named in the one notice.
TEST_F(FileCommands, ATurnThatCannotBeMadeSaysSo) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("md5sum"), "ImageMagick");
  struct Case {
    int lossless, dontWarn, rotationKind, answer;
  };
  const Case cases[] = {{1, 1, 0, kRotationQuestionGoOnForAll}, {1, 0, 0, kRotationQuestionGoOnForAll},
                        {1, 0, 1, kRotationQuestionGoOnForAll}, {1, 0, 0, 0}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lossless " + std::to_string(c.lossless) + " quiet " + std::to_string(c.dontWarn) + " reopen " +
                 std::to_string(c.rotationKind) + " answer " + std::to_string(c.answer));
    test::ScratchFolder folder;
    Files files;
    std::vector<std::string> before;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      files.push_back(folder.file(name));
      ASSERT_TRUE(test::runCommand("convert -size 645x483 plasma:fractal -quality 90 '" + files.back() + "'"));
      before.push_back(test::captureCommand("md5sum < '" + files.back() + "'"));
    }
    std::ofstream(folder.file("empty.jpg"));
    files.push_back(folder.file("empty.jpg"));
    fs::create_symlink(folder.file("gone.jpg"), folder.file("dangling.jpg"));
    files.push_back(folder.file("dangling.jpg"));
    ASSERT_TRUE(test::runCommand("mkfifo '" + folder.file("pipe.jpg") + "'"));
    files.push_back(folder.file("pipe.jpg"));
    params->browserUsesJPEGLosslessRotation = c.lossless;
    params->browserDontWarnDuringRotation = c.dontWarn;
    params->browserJPEGRotationKind = c.rotationKind;
    HostServices services = hostServices();
    services.dialogRequest = [&](const std::string&, const std::string&) { return c.answer; };
    installHostServices(services);
    host.alerts.clear();
    perform(ODFileCommandActions::actionRotateForFilesWithKind(2, 1, files));
    std::string notice;
    for (const HostAlert& alert : host.alerts) notice += alert.message + "\n";
    EXPECT_LE(host.alerts.size(), 1u) << notice;
    for (std::size_t i = 0; i < 2; ++i) {
      const std::string name = fs::path(files[i]).filename().string();
      const bool changed = test::captureCommand("md5sum < '" + files[i] + "'") != before[i];
      EXPECT_TRUE(changed || notice.find(name) != std::string::npos) << name << " left as it was, unnamed: " << notice;
      if (changed) {
        EXPECT_EQ(trimmedOutput("identify -format %h '" + files[i] + "'").substr(0, 2), "64") << name;
      }
    }
    for (const char* name : {"empty.jpg", "dangling.jpg", "pipe.jpg"})
      EXPECT_NE(notice.find(name), std::string::npos) << name << " unnamed: " << notice;
  }
}

// A tiled TIFF is turned and comes back in strips: the one notice says so, and the turn
// is a change like any other, which Undo gives back byte for byte.
TEST_F(FileCommands, ATiledTIFFTurnedInStripsIsSaidAndUndone) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp"), "ImageMagick and libtiff-tools");
  const std::string made = dir.file("made.tif"), tiled = dir.file("tiled.tif");
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue -depth 8 -compress none '" + made +
                               "' && tiffcp -c lzw -t -w 16 -l 16 '" + made + "' '" + tiled + "'"));
  const std::string before = test::sha256Of(tiled);
  perform(ODFileCommandActions::actionRotateForFilesWithKind(2, 1, {tiled}));
  EXPECT_EQ(trimmedOutput("identify -format %wx%h '" + tiled + "'"), "48x64");
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_NE(host.alerts.front().message.find("tiled.tif was turned and rewritten in strips"), std::string::npos)
      << host.alerts.front().message;
  undo();
  EXPECT_EQ(test::sha256Of(tiled), before);
}

// One real case of each family of metadata actions: the command's change seen by an
// outside tool, and its undo giving back the file as it was.
TEST_F(FileCommands, MetadataActionsChangeTheFileAndUndoToIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("identify") &&
                           test::haveTool("getfattr"),
                       "ExifTool, ImageMagick and getfattr");
  using A = ODFileCommandActions;
  ODBContextManager* backend = ODBContextManager::sharedInstance();
  // The blocks that the paste commands take from another picture.
  const Files sources = jpegs({"source.jpg"});
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Caption-Abstract=Pasted -EXIF:Artist=Ann '" +
                               sources[0] + "'"));
  const auto iptc = createIPTCDataOfFile(backend, referenceOf(sources[0]));
  const auto exif = createEXIFDataOfFile(referenceOf(sources[0]));
  ASSERT_TRUE(iptc && exif);
  setPreference("browserChangeType", PropertyValue(std::int64_t(1)));
  setPreference("browserChangeTypeNSString", PropertyValue(std::string("TEXT")));
  setPreference("browserChangeCreator", PropertyValue(std::int64_t(0)));

  struct Case {
    const char* file;
    std::string setup;  // ExifTool's arguments before the command
    std::function<ODBrowserFileOperationAction::Ptr(const Files&)> make;
    std::string query;  // run on the file (appended, quoted)
    std::string expected;
  };
  const std::vector<Case> cases{
      {"h.jpg", "'-IPTC:Headline=Big news'", [](const Files& f) { return A::actionCopyHeadlineToTitleForFiles(f); },
       "exiftool -s3 -IPTC:ObjectName", "Big news"},
      {"harbour.jpg", "", [](const Files& f) { return A::actionCopyFileNameToObjectnameForFiles(f); },
       "exiftool -s3 -IPTC:ObjectName", "harbour"},
      {"dated.jpg", "'-DateTimeOriginal=2019:06:01 10:00:00'",
       [](const Files& f) { return A::actionCopyEXIFDateToIPTCForFiles(f); }, "exiftool -s3 -IPTC:DateCreated",
       "2019:06:01"},
      {"iptcdate.jpg", "-IPTC:DateCreated=20180203",
       [](const Files& f) { return A::actionCopyIPTCDateToEXIFDateForFiles(f); },
       "exiftool -s3 -EXIF:DateTimeOriginal", "2018:02:03 12:00:00"},
      {"comment.jpg", "'-Comment=Hello there'", [](const Files& f) { return A::actionConvertJPEGComToIPTCForFiles(f); },
       "exiftool -s3 -IPTC:Caption-Abstract", "Hello there"},
      {"dense.jpg", "", [](const Files& f) { return A::actionChangeJPEGResolutionToForFiles(300, f); },
       "identify -format %x", "300"},
      {"pasted.jpg", "-IPTC:Caption-Abstract=Mine",
       [&](const Files& f) { return A::actionPasteIPTCForFiles(*iptc, f); }, "exiftool -s3 -IPTC:Caption-Abstract",
       "Pasted"},
      {"exif.jpg", "", [&](const Files& f) {
         return A::actionPasteEXIFAndGPSForFiles(ODCommandContext::withEntries({{"EXIF Data", *exif}}), f);
       },
       "exiftool -s3 -EXIF:Artist", "Ann"},
      {"written.jpg", "-IPTC:Headline=Kept",
       [](const Files& f) { return A::actionWriteIPTCForFiles({{"Caption", "Written"}, {"Headline", "Kept"}}, f); },
       "exiftool -s3 -IPTC:Caption-Abstract", "Written"},
      {"typed.jpg", "", [](const Files& f) { return A::actionChangeFileTypeCreatorForkForFiles(f); },
       "getfattr --only-values -n user.com.apple.FinderInfo 2>/dev/null", "TEXT"},
  };
  for (const Case& c : cases) {
    const Files files = jpegs({c.file});
    if (!c.setup.empty()) {
      ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + c.setup + " '" + files[0] + "'")) << c.file;
    }
    const std::string query = c.query + " '" + files[0] + "'";
    const std::string before = trimmedOutput(query), digest = test::sha256Of(files[0]);
    perform(c.make(files));
    EXPECT_EQ(trimmedOutput(query).substr(0, c.expected.size()), c.expected) << c.file;
    undo();
    EXPECT_EQ(trimmedOutput(query), before) << c.file;
    EXPECT_EQ(test::sha256Of(files[0]), digest) << c.file;
  }
}

// A comment that goes into a file's "._" companion (a TIFF's) is taken back with the
// file: a companion the command made goes, one it changed comes back byte for byte.
TEST_F(FileCommands, UndoEditCommentGivesBackTheFileAndItsCompanion) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  using A = ODFileCommandActions;
  const std::string tiff = dir.file("t.tif"), companion = dir.file("._t.tif");
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:gray-white '" + tiff + "'"));
  const std::string digest = test::sha256Of(tiff);
  host.alerts.clear();
  perform(A::actionEditCommentForFiles("first comment", {tiff}));
  ASSERT_TRUE(std::filesystem::exists(companion));
  std::string notice;
  for (const HostAlert& alert : host.alerts) notice += alert.message;
  EXPECT_NE(notice.find("t.tif keeps its comment in the companion file \"._t.tif\""), std::string::npos) << notice;
  const auto first = test::readFileBytes(companion);
  undo();
  EXPECT_FALSE(std::filesystem::exists(companion));
  EXPECT_EQ(test::sha256Of(tiff), digest);

  perform(A::actionEditCommentForFiles("first comment", {tiff}));
  ASSERT_EQ(test::readFileBytes(companion), first);
  perform(A::actionEditCommentForFiles("second comment", {tiff}));
  ASSERT_NE(test::readFileBytes(companion), first);
  undo();
  EXPECT_EQ(test::readFileBytes(companion), first);
  EXPECT_EQ(test::sha256Of(tiff), digest);
}

// Files named .jpg in any case are rewritten in place; the others go to ExifTool,
// which a recording stand-in passes on to the real one.
TEST_F(FileCommands, MetadataRemovalRewritesJPGAndHandsTheRestToExifTool) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("perl"),
                       "ExifTool, ImageMagick and Perl");
  const Files files = jpegs({"a.JPG", "b.jpg", "c.jpeg"});
  std::vector<std::string> digests;
  for (const auto& f : files) {
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Artist=Ann '" + f + "'"));
    digests.push_back(test::sha256Of(f));
  }
  const std::string log = dir.file("exiftool-runs.txt"), script = dir.file("recording-exiftool.pl");
  std::ofstream(script) << "open my $l, '>>', '" << log << "'; print $l join(' ', @ARGV), \"\\n\"; close $l;\n"
                        << "exec '/usr/bin/perl', '" << kSystemExifToolScriptPath << "', @ARGV;\n";
  setExifToolScriptPath(script.c_str());
  setPreference("convertAndModifyRemoveEXIF", PropertyValue(std::int64_t(1)));

  perform(ODFileCommandActions::actionRemoveJPEGMetadataForFiles(files));
  setExifToolScriptPath(kSystemExifToolScriptPath);
  for (const auto& f : files) EXPECT_EQ(tool("-EXIF:Artist", f), "") << f;
  std::ifstream in(log);
  const std::string runs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(runs.find("c.jpeg"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("a.JPG"), std::string::npos) << runs;
  EXPECT_EQ(runs.find("b.jpg"), std::string::npos) << runs;

  undo();
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(test::sha256Of(files[i]), digests[i]) << files[i];

  // A file the action fails on answers NO and gets no undo entry; the others do.
  const std::string broken = dir.file("broken.jpg");
  test::writeText(broken, "not a picture");
  const auto action = ODFileCommandActions::actionRemoveJPEGMetadataForFiles({broken, files[1]});
  perform(action);
  ASSERT_EQ(revertItems(action), 1u);
  EXPECT_EQ(action->revertParameters()->revertItems[0].source, files[1]);
  EXPECT_EQ(tool("-EXIF:Artist", files[1]), "");
}

// Removing the EXIF takes its orientation: the photos are turned by it first. Cancel in
// the turn's question stops the run there: every photo keeps its metadata, byte for
// byte, and the notice names the one asked about; going on turns and strips them all.
TEST_F(FileCommands, MetadataRemovalTurnsFirstAndACancelledTurnStopsTheRun) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  params->browserUsesJPEGLosslessRotation = 1;
  params->browserDontWarnDuringRotation = 0;
  params->browserJPEGRotationKind = 0;
  setPreference("convertAndModifyRemoveEXIF", PropertyValue(std::int64_t(1)));
  for (const int answer : {kRotationQuestionCancel, kRotationQuestionGoOnForAll}) {
    SCOPED_TRACE(answer);
    test::ScratchFolder folder;
    Files files;
    std::vector<std::string> digests;
    for (const char* name : {"a.jpg", "b.jpg"}) {
      files.push_back(folder.file(name));
      // Sides no multiple of the blocks: the lossless turn asks first.
      ASSERT_TRUE(test::runCommand("convert -size 641x481 plasma:fractal -quality 90 '" + files.back() + "'"));
      ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -Orientation=6 -EXIF:Artist=Ann '" +
                                   files.back() + "'"));
      digests.push_back(test::sha256Of(files.back()));
    }
    int questions = 0;
    HostServices services = hostServices();
    services.dialogRequest = [&](const std::string& dialog, const std::string&) {
      if (dialog == kRotationQuestionDialog) ++questions;
      return answer;
    };
    installHostServices(services);
    host.alerts.clear();
    perform(ODFileCommandActions::actionRemoveJPEGMetadataForFiles(files));
    // Each photo is asked about on its own, until one is cancelled.
    EXPECT_EQ(questions, answer == kRotationQuestionCancel ? 1 : 2);
    std::string notice;
    for (const HostAlert& alert : host.alerts) notice += alert.message + "\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      if (answer == kRotationQuestionCancel) {
        EXPECT_EQ(test::sha256Of(files[i]), digests[i]);
      } else {
        EXPECT_EQ(tool("-EXIF:Artist", files[i]), "");
        EXPECT_EQ(trimmedOutput("identify -format %h '" + files[i] + "'"), "641");
      }
    }
    if (answer == kRotationQuestionCancel) {
      EXPECT_NE(notice.find("a.jpg was not turned"), std::string::npos) << notice;
    } else {
      EXPECT_EQ(notice, "");
    }
  }
}

// Copy Reference to File Name renames each photo after its IPTC reference, its XMP
// sidecar with it, and replaces nothing: a photo whose name is taken, or without a
// reference, keeps its name and its sidecar, and is named with the reason.
TEST_F(FileCommands, ReferenceBecomesTheFileNameWithoutReplacingAFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const Files files = jpegs({"a.jpg", "b.jpg", "c.jpg", "taken.jpg"});
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-IPTC:OriginalTransmissionReference=../harbour 7' '" +
                               files[0] + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:OriginalTransmissionReference=taken '" +
                               files[1] + "'"));
  const std::string taken = test::captureCommand("sha256sum < '" + files[3] + "'");
  for (const char* sidecar : {"a.xmp", "b.xmp", "c.xmp"}) test::writeText(dir.file(sidecar), sidecar);
  const auto text = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  for (const auto& file : files)
    ODFileOperationHelper::setCopyReferenceToFileNameForNewFile(std::nullopt, file, *context);
  // The photo that kept its name is named in the command's notice, with the reason.
  const std::string notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
  EXPECT_NE(notice.find("b.jpg was not renamed to taken.jpg: a file of that name is in its folder"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("c.jpg holds no IPTC reference to take its name from; it kept its name."), std::string::npos)
      << notice;
  EXPECT_FALSE(std::filesystem::exists(files[0]));
  EXPECT_TRUE(std::filesystem::exists(dir.file("_harbour 7.jpg")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.xmp")));
  EXPECT_EQ(text(dir.file("_harbour 7.xmp")), "a.xmp");
  EXPECT_TRUE(std::filesystem::exists(files[1]));
  EXPECT_TRUE(std::filesystem::exists(files[2]));
  EXPECT_EQ(text(dir.file("b.xmp")), "b.xmp");
  EXPECT_EQ(text(dir.file("c.xmp")), "c.xmp");
  EXPECT_EQ(test::captureCommand("sha256sum < '" + files[3] + "'"), taken);
}

// A file a command left as it was is said so once, whoever gave the reason: the
// reader's "skipped", a writer's refusal that says it already, or a bare reason.
TEST(LeftAsItWas, EndsTheSentenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"is empty and was skipped.", "is empty and was left as it was."},
      {fileErrorMessage(kPictureNotWholeErr, "cut.tif"),
       "The file cut.tif does not read whole (it is cut short or damaged), so nothing was written into it; it was "
       "left as it was."},
      {"cut.tif is held by another program.", "cut.tif is held by another program. It was left as it was."},
  };
  for (const auto& [sentence, said] : cases) EXPECT_EQ(saidLeftAsItWas(sentence), said) << sentence;
}

}  // namespace
}  // namespace od
