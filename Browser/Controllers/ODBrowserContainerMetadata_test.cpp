/*
 * Starts the browser container's metadata commands by their action names on real files in a
 * scratch folder, then checks the files, the undo names, the notices and the stored preferences. A
 * test makes its files, sets the fake view's selection, assigns lambdas that stand for the dialogs
 * to the fixture's services, and installs them before it starts the command. Commands end later
 * than the call that starts them, so results are read only after pumping the main queue until the
 * run is idle or a notice, a callback or an output file shows up. The installed services, the host
 * services, the user defaults and the actions controller are shared by the process, so what a test
 * changes there has to be put back for the next one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserMetadataCommands.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Browser/FileCommands/ODMetadataRuns.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::string>;

using test::SelectionView;


// A container over a view whose selection the test sets, the metadata services the
// test's own, and the shared actions controller waited on until it is idle.
class ContainerMetadata : public ::testing::Test {
 protected:
  // The queue is drained before the container exists, so work an earlier test left there does not
  // run against the new one. The services go in last, once tellUser records into told.
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    container = std::make_shared<ODBrowserContainer>(
        ODItemDataSource::make(), &host,
        std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, std::make_shared<SelectionView>(),
                                                          std::make_shared<SelectionView>()},
        std::make_shared<SelectionView>());
    // Of the three item views only this one is made current, so the selection set by select() is
    // the one the commands work on.
    container->setCurrentView(view);
    services.tellUser = [this](const std::string& m) { told.push_back(m); };
    installBrowserMetadataServices(services);
  }
  void TearDown() override {
    // The test body has returned by now, and its service lambdas hold references to its local
    // variables. Replacing the services comes before the drain, so that late work cannot call into
    // them.
    installBrowserMetadataServices({});
    // An accepted Change EXIF dialog stores its switches in the standard defaults. Without this
    // removal the next test would not find every switch on at first.
    for (const char* key : changeEXIFSwitchKeys()) defaults().removeObjectForKey(key);
    for (const char* key : {"ODMapLatitude", "ODMapLatitudeDirection", "ODMapLongitude", "ODMapLongitudeDirection"})
      defaults().removeObjectForKey(key);
    drainMainQueue();
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  // Tests call this after assigning to services; SetUp has installed the set with tellUser alone.
  void install() { installBrowserMetadataServices(services); }
  // Replaces the whole selection and keeps the given order. The order matters, since several
  // commands take the first usable file for their dialog.
  void select(const Files& paths) {
    view->selection.clear();
    for (const std::string& p : paths) view->selection.push_back(ODItem::itemWithPath(p, nullptr));
  }
  // Makes the JPEGs under photos/ and returns their full paths in the order of the names. It
  // checks with EXPECT because the fatal ASSERT macros cannot be used in a function that returns a
  // value.
  Files jpegs(const Files& names) {
    Files paths;
    for (const std::string& name : names) {
      paths.push_back(dir.file("photos/" + name));
      fs::create_directories(fs::path(paths.back()).parent_path());
      EXPECT_TRUE(test::makeEXIFJPEG(paths.back())) << name;
    }
    return paths;
  }
  ODBrowserActionsController& actions() { return *ODBrowserActionsController::sharedController(); }
  std::string undoName() { return actions().undoManager().undoActionName(); }
  // A run counts as ended only when no action is running, none is queued behind it and the undo
  // manager is not busy with an undo of its own. File operations started outside the actions
  // controller are not covered; tests wait for their output instead.
  bool idle() {
    return test::pumpUntil([&] {
      return !actions().actionInProgress() && actions().queuedActions() == 0 &&
             !actions().undoManager().actionInProgress();
    });
  }
  /// Runs the command and waits until its action or operation has ended.
  void run(const std::string& action, long tag = 0) {
    // A failing ASSERT leaves this helper only, not the test that called it, so the test's later
    // checks still run.
    ASSERT_TRUE(container->performMetadataCommand(action, tag)) << action;
    ASSERT_TRUE(idle()) << action;
    // Delivers what the ended action may still have put on the main queue, so callers can check
    // told and the recorded dialogs at once.
    drainMainQueue();
  }

  /// Runs the command with the host's alerts captured, and returns them once the first
  /// has come (the notice a run gives when it ends); empty, with a failure, if none came.
  std::vector<std::string> alertsOf(const std::string& action) {
    // Kept to be put back below; only the alert entry of the copy is replaced, so the other host
    // services go on working during the run.
    const HostServices before = hostServices();
    HostServices capturing = before;
    std::vector<std::string> alerts;
    // Records the message and answers every alert with 0. The closure refers to the local alerts,
    // so it must not stay installed after this function returns.
    capturing.alert = [&alerts](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    installHostServices(capturing);
    const bool started = container->performMetadataCommand(action, 0);
    // The wait is skipped when the command was refused, which saves the 20 seconds. Draining
    // inside the condition lets a notice that is posted to the main queue arrive.
    const bool told = started && test::pumpUntil([&] {
      drainMainQueue();
      return !alerts.empty();
    }, std::chrono::milliseconds(20000));
    // Put back before the expectations and before alerts goes out of scope. An alert that comes
    // after the first wait has ended is not in the returned list, so a size of 1 means one alert
    // up to that moment.
    installHostServices(before);
    EXPECT_TRUE(started) << action;
    EXPECT_TRUE(told) << "no notice from " << action;
    return alerts;
  }

  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  // Declared before the container, which is given its address: members are destroyed in reverse
  // order, so the container goes first.
  test::QuietContainerHost host;
  std::shared_ptr<SelectionView> view = std::make_shared<SelectionView>();
  std::shared_ptr<ODBrowserContainer> container;
  ODBrowserMetadataServices services;
  // The messages that came through services.tellUser, oldest first. Alerts of the host are not
  // among them; alertsOf() collects those.
  std::vector<std::string> told;
};

TEST_F(ContainerMetadata, SelectionCommandsWriteEverySelectedFileUnderTheirUndoNames) {
  OD_REQUIRE_EXIFTOOL();
  // The undo checks at the end need file versions, so without them the test is skipped, not
  // failed.
  if (!ODFileCommandActions::canUseFileVersionActions()) GTEST_SKIP() << "no file versions here";
  const Files photos = jpegs({"a.jpg", "b.jpg"});
  fs::create_directories(dir.file("photos/folder"));
  // A folder among the selected items is passed like a file; the workers skip it.
  select({dir.file("photos/folder"), photos[0], photos[1]});
  // Taken before the first command, as the state that the undo steps must bring back byte for
  // byte.
  const std::string original = test::sha256Of(photos[0]);
  struct Case {
    const char* action;
    const char* undoName;
  };
  // Each case adds one step to the undo stack, and the walk back below undoes as many steps as
  // this table has rows.
  const Case cases[] = {{"copyFileNameToCaption:", "Copy File Name to Caption"},
                        {"copyFileNameToEndOfCaption:", "Copy File Name to End of Caption"},
                        {"syncEXIFtoXMP:", "Synchronize EXIF to XMP"},
                        {"makePreview90Degree:", "Create Preview"},
                        {"setEXIFToCreationDate:", "EXIF Date to File Creation"}};
  for (const Case& c : cases) {
    run(c.action);
    EXPECT_EQ(undoName(), c.undoName) << c.action;
    // Checked inside the loop because the next case changes the same caption. For a.jpg the
    // caption must be "a", the name without its extension.
    if (std::string(c.action) == "copyFileNameToCaption:") {
      for (const std::string& p : photos) {
        EXPECT_EQ(test::exifToolValue(p, "IPTC:Caption-Abstract"), fs::path(p).stem().string());
      }
    }
  }
  // The sidecar commands are operations of the palette, not steps of the Undo menu.
  const std::string before = undoName();
  run("createXMPSidecarFile:");
  // idle() watches the actions controller alone, and the sidecar is written by an operation, so
  // the file itself is waited for.
  EXPECT_TRUE(test::pumpUntil([&] { return fs::exists(dir.file("photos/a.xmp")); }));
  EXPECT_EQ(undoName(), before);

  // Undo walks back through every step to the original bytes.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // An undo runs as an action too, so each must be idle before the next is asked for.
    ASSERT_TRUE(actions().undoManager().undo());
    ASSERT_TRUE(idle());
  }
  EXPECT_EQ(test::sha256Of(photos[0]), original);
}

// Extract JPEG from RAW over files it extracts nothing from (a text named as a raw file,
// a pipe, an empty file) names each in one notice when the run ends, and writes nothing.
TEST_F(ContainerMetadata, ExtractJPEGFromRAWNamesEachFileItExtractsNothingFrom) {
  fs::create_directories(dir.file("photos"));
  // The temporary stream opens and closes at once, which leaves a file of zero bytes.
  std::ofstream(dir.file("photos/empty.CR2"));
  const std::string text = dir.file("photos/letter.NEF"), pipe = dir.file("photos/pipe.NEF");
  std::ofstream(text) << std::string(4000, 'x');
  // Opening a pipe for reading blocks while it has no writer. A run that opened this one would
  // hang, and alertsOf() would give up without a notice.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  select({dir.file("photos/empty.CR2"), text, pipe});
  const std::vector<std::string> alerts = alertsOf("extractJPGFromRaw:");
  ASSERT_EQ(alerts.size(), 1u);
  for (const char* name : {"empty.CR2", "letter.NEF", "pipe.NEF"})
    EXPECT_NE(alerts[0].find(name), std::string::npos) << name << " missing from: " << alerts[0];
  std::vector<std::string> names;
  // A directory is listed in no fixed order, hence the sort. Finding exactly the three files made
  // above shows that no JPEG was left behind.
  for (const auto& entry : fs::directory_iterator(dir.file("photos"))) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.CR2", "letter.NEF", "pipe.NEF"}));
}

// Copy Reference to File Name renames what is selected: a link is renamed as a link and
// still reaches its file, which keeps its name; a link selected with its file is taken
// once, by the file, named in the one notice, and made to reach the renamed file.
TEST_F(ContainerMetadata, CopyReferenceToFileNameRenamesTheSelectedLinkItself) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"t.jpg", "u.jpg"});
  // The reference becomes the new file name: "far" is meant for t.jpg and "near" for u.jpg.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:OriginalTransmissionReference=far '" +
                               photos[0] + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:OriginalTransmissionReference=near '" +
                               photos[1] + "'"));
  // The link targets are relative, so read_symlink below gives a bare name such as "t.jpg".
  fs::create_symlink("t.jpg", dir.file("photos/link.jpg"));
  fs::create_symlink("u.jpg", dir.file("photos/same.jpg"));
  // t.jpg is reached only through its link, while u.jpg is selected both by link and by itself. So
  // link.jpg becomes far.jpg and still points to t.jpg; u.jpg becomes near.jpg, and same.jpg keeps
  // its name but now points to near.jpg.
  select({dir.file("photos/link.jpg"), dir.file("photos/same.jpg"), photos[1]});
  const std::vector<std::string> alerts = alertsOf("copyReferenceToFileName:");
  // symlink_status does not follow links, so this proves that t.jpg itself is still there under
  // its old name.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(photos[0])));
  ASSERT_TRUE(fs::is_symlink(dir.file("photos/far.jpg")));
  EXPECT_EQ(fs::read_symlink(dir.file("photos/far.jpg")), "t.jpg");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("photos/near.jpg"))));
  // The link to the file renamed now reaches it under its new name.
  ASSERT_TRUE(fs::is_symlink(dir.file("photos/same.jpg")));
  EXPECT_EQ(fs::read_symlink(dir.file("photos/same.jpg")), "near.jpg");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("same.jpg is the same file as u.jpg"), std::string::npos) << alerts[0];
}

TEST_F(ContainerMetadata, DialogsDecideWhetherAndWhatIsWritten) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"a.jpg", "b.jpg"});
  fs::create_directories(dir.file("photos/folder"));
  select({dir.file("photos/folder"), photos[0], photos[1]});

  // The EXIF editor shows the first file (the folder is no file) and writes both files.
  std::vector<std::string> edited;
  // An empty optional stands for Cancel, so this dialog only records which file it was opened for.
  services.exifEditor = [&](const std::string& file) {
    edited.push_back(file);
    return std::optional<std::vector<ODExifToolProperty>>();  // Cancel
  };
  // Change EXIF on one file: the remembered switches (every one on at first), stored
  // only after OK.
  int changeRuns = 0;
  std::optional<EXIFFieldDictionary> shown;
  std::array<bool, kChangeEXIFSwitchCount> seen{};
  bool seenSwitchOnEdit = false;
  // accept and answer are captured by reference, so the test can change the dialog's reply between
  // runs without installing again.
  bool accept = false;
  std::array<bool, kChangeEXIFSwitchCount> answer{};
  services.changeEXIF = [&](const std::optional<EXIFFieldDictionary>& record,
                            std::array<bool, kChangeEXIFSwitchCount>& switches,
                            bool switchOnEdit) -> std::optional<EXIFFieldDictionary> {
    ++changeRuns;
    shown = record;
    // Copied before answer overwrites the array, so seen holds the switches the command offered
    // and not those the user chose.
    seen = switches;
    seenSwitchOnEdit = switchOnEdit;
    if (!accept) return std::nullopt;
    switches = answer;
    return EXIFFieldDictionary{{"ODCameraModel", std::string("X")}};
  };
  install();
  run("exifEditor:");
  EXPECT_EQ(edited, Files{photos[0]});

  select({photos[0]});
  run("changeEXIF:");
  EXPECT_EQ(changeRuns, 1);
  ASSERT_TRUE(shown);
  // "T1" is the model the test JPEGs are made with; the dialog must be given the record of the
  // selected file.
  EXPECT_EQ(std::get<std::string>(shown->at("ODCameraModel")), "T1");
  for (bool on : seen) EXPECT_TRUE(on);
  EXPECT_FALSE(seenSwitchOnEdit);
  EXPECT_TRUE(defaults().boolForKey("ODEditEXIFSoftwareActive"));  // Cancel stored nothing
  EXPECT_EQ(test::exifToolValue(photos[0], "IFD0:Model"), "T1");

  accept = true;
  answer.fill(true);
  // Slot 2 is the software switch, as the stored preference below shows. The other switches stay
  // on, so the model from the returned record is written.
  answer[2] = false;
  run("changeEXIF:");
  EXPECT_FALSE(defaults().boolForKey("ODEditEXIFSoftwareActive"));
  EXPECT_TRUE(defaults().boolForKey("ODEditEXIFModelActive"));
  EXPECT_EQ(test::exifToolValue(photos[0], "IFD0:Model"), "X");
  // b.jpg was not selected in this run and keeps its model.
  EXPECT_EQ(test::exifToolValue(photos[1], "IFD0:Model"), "T1");
  run("changeEXIF:");
  EXPECT_FALSE(seen[2]);  // the next run starts from what was stored

  // Several items: the first file's record is shown, but every switch starts off and
  // comes on by an edit; those switches are not remembered for the next run.
  select({dir.file("photos/folder"), photos[0], photos[1]});
  answer.fill(false);
  // Slot 1 is the model switch: with it alone on, both photos get the model "X".
  answer[1] = true;
  run("changeEXIF:");
  EXPECT_TRUE(seenSwitchOnEdit);
  for (bool on : seen) EXPECT_FALSE(on);
  ASSERT_TRUE(shown);
  // The first photo got "X" in the runs above. That this record is shown proves that the folder
  // ahead of it was passed over.
  EXPECT_EQ(std::get<std::string>(shown->at("ODCameraModel")), "X");
  for (const std::string& p : photos) EXPECT_EQ(test::exifToolValue(p, "IFD0:Model"), "X");
  // The run just done had the maker switch off, yet the preference is still on from the
  // single-file run, and software is still off from there. Had the switches been stored, maker
  // would read false here.
  EXPECT_TRUE(defaults().boolForKey("ODEditEXIFMakerActive"));
  EXPECT_FALSE(defaults().boolForKey("ODEditEXIFSoftwareActive"));

  // A settings dialog answered with Cancel builds no action.
  int settingsRuns = 0;
  services.settingsDialog = [&](const std::string& name, std::optional<Date>) {
    ++settingsRuns;
    EXPECT_EQ(name, "findReplaceIPTC");
    return false;
  };
  install();
  const std::string before = undoName();
  run("findReplaceIPTCData:");
  EXPECT_EQ(settingsRuns, 1);
  EXPECT_EQ(undoName(), before);
}

TEST_F(ContainerMetadata, KMLBesideEachImageOrOneFileThroughThePanel) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"a.jpg", "b.jpg"});
  // Only a.jpg gets a position; b.jpg stays without one.
  ASSERT_TRUE(test::exifToolSet(photos[0], "-GPSLatitude=53.1 -GPSLatitudeRef=N -GPSLongitude=8.8 -GPSLongitudeRef=E"));
  select(photos);
  std::vector<std::string> suggested;
  // Records the suggested path and extension, then answers with another path, so the test can tell
  // the suggestion from the place the file is written to.
  services.savePanel = [&](const std::string& path, const std::string& extension) -> std::optional<std::string> {
    suggested.push_back(path + " " + extension);
    return dir.file("all.kml");
  };
  install();
  // The tag picks the form: 0 writes a file beside the image and asks nothing, 1 writes one file
  // through the save panel.
  run("createKMLFile:", 0);
  EXPECT_TRUE(suggested.empty());
  EXPECT_TRUE(test::pumpUntil([&] { return fs::exists(dir.file("photos/a.kml")); }));

  run("createKMLFile:", 1);
  // The suggestion is named after the folder that holds the photos and lies inside it:
  // photos/photos.kml.
  EXPECT_EQ(suggested, Files{dir.file("photos/photos.kml") + " kml"});
  std::ifstream in(dir.file("all.kml"));
  const std::string kml((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(kml.find("<Placemark"), std::string::npos);
}

TEST_F(ContainerMetadata, AProfileThatCannotBeReadWritesNothingAndSaysSo) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"a.jpg"});
  select(photos);
  const std::string empty = dir.file("empty.icc");
  // A file of zero bytes serves as the profile that cannot be read.
  std::ofstream(empty).close();
  services.openFilePanel = [&] { return std::optional<std::string>(empty); };
  install();
  const std::string before = test::sha256Of(photos[0]), undo = undoName();
  run("insertProfile:");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("profile could not be read"), std::string::npos);
  EXPECT_EQ(test::sha256Of(photos[0]), before);
  // The unchanged undo name shows that no step was recorded for the failed command.
  EXPECT_EQ(undoName(), undo);

  // The HDR search tells its count also when it found nothing (once the file operation
  // that reads the files has ended).
  run("markPossibleHDRSourceImages:");
  // told already holds the profile message, so the new one is the second. Waiting for at least two
  // and then asserting exactly two also catches a message too many.
  ASSERT_TRUE(test::pumpUntil([&] { return told.size() >= 2u; }));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "Ordalith found no possible images of HDR series; no file was marked.");
}

TEST_F(ContainerMetadata, MissingEXIFDatesAreInterpolatedOnTheWorkerThread) {
  OD_REQUIRE_EXIFTOOL();
  Files photos;
  for (int i = 0; i < 5; ++i) {
    photos.push_back(dir.file("dates/p" + std::to_string(i) + ".jpg"));
    fs::create_directories(fs::path(photos.back()).parent_path());
    // These images are made without EXIF data, so only the dates set below exist.
    ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray '" + photos.back() + "'"));
  }
  // The first and last photo are 400 seconds apart with four steps between them, so each step is
  // 100 seconds: 10:00:00, 10:01:40, 10:03:20, 10:05:00, 10:06:40.
  ASSERT_TRUE(test::exifToolSet(photos[0], "'-DateTimeOriginal=2024:05:01 10:00:00'"));
  ASSERT_TRUE(test::exifToolSet(photos[4], "'-DateTimeOriginal=2024:05:01 10:06:40'"));
  select(photos);
  std::vector<std::string> changed;
  services.filesChanged = [&](const Files& files) { changed = files; };
  install();
  // Not started through run(), as the work is done on a worker thread; the filesChanged callback
  // is the sign that it has ended.
  ASSERT_TRUE(container->performMetadataCommand("interpolateMissingEXIFDate:"));
  ASSERT_TRUE(test::pumpUntil([&] { return !changed.empty(); }));
  const char* expected[5] = {"2024:05:01 10:00:00", "2024:05:01 10:01:40", "2024:05:01 10:03:20",
                             "2024:05:01 10:05:00", "2024:05:01 10:06:40"};
  for (int i = 0; i < 5; ++i) {
    const auto v = test::exifToolValues(photos[std::size_t(i)], {"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal"});
    EXPECT_EQ(v[0], expected[i]) << i;
    // The XMP date is checked only in the three photos the run dated. The two at the ends got
    // their dates from the setup.
    if (i > 0 && i < 4) {
      EXPECT_EQ(v[1], expected[i]) << i;
    }
  }
  // The photos that had a date must not be reported as changed, and the others keep the order of
  // the selection.
  EXPECT_EQ(changed, (Files{photos[1], photos[2], photos[3]}));
}

TEST_F(ContainerMetadata, TrackRunsCountTheirFilesAndStopOnCancel) {
  OD_REQUIRE_EXIFTOOL();
  Files photos;
  for (int i = 0; i < 10; ++i) {
    photos.push_back(dir.file("track/p" + std::to_string(i) + ".jpg"));
    fs::create_directories(fs::path(photos.back()).parent_path());
    ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray '" + photos.back() + "'"));
  }
  // Points at 10:00, 10:10 and 11:00 UTC; photos at 10:05 (halfway), 10:30 (in the long
  // gap), 09:00 (before the track) and without a date.
  std::vector<TrackPoint> track(3);
  const double start = 1714557600;  // 2024-05-01 10:00:00 UTC
  const double offsets[3] = {0, 600, 3600};
  for (int i = 0; i < 3; ++i) {
    track[std::size_t(i)].dateTime = dateFromSecondsSince1970(start + offsets[i]);
    track[std::size_t(i)].latitude = 50 + i;
    track[std::size_t(i)].longitude = 8;
  }
  const char* times[4] = {"2024:05:01 10:05:00", "2024:05:01 10:30:00", "2024:05:01 09:00:00", nullptr};
  // The times repeat every four photos: 0, 4, 8 get 10:05; 1, 5, 9 get 10:30; 2, 6 get 09:00; 3
  // and 7 get none.
  for (int i = 0; i < 10; ++i)
    if (const char* t = times[i % 4]) {
      ASSERT_TRUE(test::exifToolSet(photos[std::size_t(i)], std::string("'-DateTimeOriginal=") + t + "'"));
    }
  select(photos);
  bool cancelNow = false;
  services.trackPoints = [&] { return track; };
  // An offset of 0 makes the camera times count as UTC, the same clock as the track points.
  services.cameraTimeZone = [] { return std::optional<long>(0); };
  services.trackSheet = [&](const std::shared_ptr<ODFileOperation>&, const std::shared_ptr<ODTrackRunState>&,
                            std::function<void()> cancel) {
    // Calling cancel while the sheet is being shown stops the run before it reaches the first
    // photo.
    if (cancelNow) cancel();
  };
  install();
  for (bool interpolate : {false, true}) {
    // Each run adds its own message, and the checks read told[0], so the last run's message has to
    // go first.
    told.clear();
    ASSERT_TRUE(container->performMetadataCommand(interpolate ? "applyGPXData:" : "applyGPXDataWithoutInterpolation:"));
    ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
    // Photos 0, 4, 8 lie at 10:05; photos 1, 5, 9 at 10:30 need the interpolation.
    EXPECT_EQ(told[0], interpolate ? "The gps position was set in 6 of 10 files."
                                   : "The gps position was set in 3 of 10 files.");
  }
  const auto halfway = test::exifToolValues(photos[0], {"GPSLatitude"});
  // 10:05 lies halfway between latitudes 50 and 51. exiftool prints degrees and minutes, so the
  // text up to the first space is the whole degrees, 50.
  EXPECT_NEAR(std::stod(halfway[0].substr(0, halfway[0].find(' '))), 50, 1);  // 50 deg 30' N
  EXPECT_FALSE(container->breakLoop());

  // Cancel before the first photo: nothing is looked at.
  cancelNow = true;
  told.clear();
  ASSERT_TRUE(container->performMetadataCommand("applyGPXData:"));
  ASSERT_TRUE(test::pumpUntil([&] { return !told.empty(); }));
  EXPECT_TRUE(container->breakLoop());
  // The total counts the files looked at, not the files selected, so a run cancelled at the start
  // reports 0 of 0.
  EXPECT_EQ(told[0], "The gps position was set in 0 of 0 files.");
}

// The track and date runs write into the files themselves: a cut JPEG is left byte for
// byte, a link and its photo are one file taken once, and the run's one notice says both.
TEST_F(ContainerMetadata, TrackAndDateRunsTakeEachFileOnceAndLeaveCutOnes) {
  OD_REQUIRE_EXIFTOOL();
  std::vector<TrackPoint> track(2);
  const double start = 1714554000;  // 2024-05-01 09:00:00 UTC
  for (int i = 0; i < 2; ++i) {
    // The points lie at 09:00 and 11:00, so a photo dated 10:00 falls in the middle of the track.
    track[std::size_t(i)].dateTime = dateFromSecondsSince1970(start + 7200 * i);
    track[std::size_t(i)].latitude = 50 + i;
    track[std::size_t(i)].longitude = 8;
  }
  services.trackPoints = [&] { return track; };
  services.cameraTimeZone = [] { return std::optional<long>(0); };
  services.trackSheet = [](const std::shared_ptr<ODFileOperation>&, const std::shared_ptr<ODTrackRunState>&,
                           std::function<void()>) {};
  install();
  const auto md5 = [](const std::string& path) { return test::captureCommand("md5sum < '" + path + "'"); };
  struct Run {
    const char* action;
    // The track run needs a date in every photo to place it. The date run needs b.jpg and cut.jpg
    // undated between two dated photos, so that both would be candidates for writing.
    Files dated;    // the names dated 10:00, of a.jpg, b.jpg, cut.jpg, d.jpg
    const char* tag;  // what the sound photo b.jpg gets
  };
  for (const Run& r : {Run{"applyGPXData:", {"a.jpg", "b.jpg", "cut.jpg", "d.jpg"}, "GPSLatitude"},
                       Run{"interpolateMissingEXIFDate:", {"a.jpg", "d.jpg"}, "ExifIFD:DateTimeOriginal"}}) {
    SCOPED_TRACE(r.action);
    const std::string folder = dir.file(std::string("runs/") + r.action);
    fs::create_directories(folder);
    Files photos;
    for (const char* name : {"a.jpg", "b.jpg", "cut.jpg", "d.jpg"}) {
      photos.push_back(folder + "/" + name);
      ASSERT_TRUE(test::runCommand("convert -size 64x64 plasma:fractal -quality 90 '" + photos.back() + "'"));
      if (std::find(r.dated.begin(), r.dated.end(), name) != r.dated.end()) {
        ASSERT_TRUE(test::exifToolSet(photos.back(), "'-DateTimeOriginal=2024:05:01 10:00:00'"));
      }
    }
    // Cut only after the dates are written, since exiftool needs a whole file for that. The
    // checksum is then taken of the cut state.
    fs::resize_file(photos[2], fs::file_size(photos[2]) / 2);
    fs::create_symlink(photos[1], folder + "/z_link.jpg");
    const std::string cutBefore = md5(photos[2]);
    select({photos[0], photos[1], photos[2], photos[3], folder + "/z_link.jpg"});
    const std::vector<std::string> alerts = alertsOf(r.action);
    // alertsOf() returns at the first notice, so the run is given time to finish before the files
    // are read.
    ASSERT_TRUE(idle());
    // Guards front() against an empty list; with no notice the searches below fail and the test
    // goes on.
    const std::string notice = alerts.empty() ? std::string() : alerts.front();
    EXPECT_EQ(md5(photos[2]), cutBefore) << "the cut JPEG was written";
    EXPECT_NE(notice.find("cut.jpg"), std::string::npos) << notice;
    EXPECT_NE(notice.find("b.jpg was reached by more than one selected entry"), std::string::npos) << notice;
    EXPECT_FALSE(test::exifToolValues(photos[1], {r.tag})[0].empty()) << "the sound photo was not written";
  }
}

TEST_F(ContainerMetadata, ThePositionDialogStartsFromTheMapPreferences) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"a.jpg"});
  select(photos);
  defaults().setDouble(48.2, "ODMapLatitude");
  // The direction sets the sign: 48.2 with latitude direction 1 must reach the dialog as -48.2,
  // while 11.5 with longitude direction 2 stays positive.
  defaults().setInteger(1, "ODMapLatitudeDirection");
  defaults().setDouble(11.5, "ODMapLongitude");
  defaults().setInteger(2, "ODMapLongitudeDirection");
  // Stays empty unless the dialog is opened, so the assertion below also proves that it was.
  std::optional<ODGPSPositionValues> start;
  services.gpsPosition = [&](const ODGPSPositionValues& s) {
    start = s;
    return std::optional<ODGPSPositionValues>();
  };
  install();
  run("addOrEditGPSPosition:");
  ASSERT_TRUE(start);
  EXPECT_DOUBLE_EQ(start->details.latitude, -48.2);  // south
  EXPECT_DOUBLE_EQ(start->details.longitude, 11.5);
  // The test stores no altitude or distance, so 20 and 100 are the command's own starting values.
  EXPECT_DOUBLE_EQ(start->details.altitude, 20);
  EXPECT_DOUBLE_EQ(start->details.distance, 100);
  EXPECT_FALSE(start->shouldSetAltitude);
  // The dialog was answered with Cancel, so the photo must still have no position.
  EXPECT_EQ(test::exifToolValue(photos[0], "GPSLatitude"), "");
}


TEST_F(ContainerMetadata, FileInfoStartsFromTheFirstFileThatLoadsAndWritesTheGoodOnes) {
  OD_REQUIRE_EXIFTOOL();
  test::ScriptedHost answers;  // the several-files question: "Change All"
  const Files photos = jpegs({"b.jpg", "c.jpg"});
  const std::string damaged = dir.file("photos/a.jpg");
  {
    std::ofstream out(damaged);
    // Starts with the bytes of a JPEG and then holds plain text, so its name and beginning look
    // right but it does not load.
    out << "\xFF\xD8\xFF not a picture";
  }
  // Only b.jpg has a caption. Finding "First" in c.jpg later shows that the caption was carried
  // over.
  ASSERT_TRUE(test::exifToolSet(photos[0], "-IPTC:Caption-Abstract=First"));
  fs::create_directories(dir.file("photos/folder"));
  // Each entry the write cannot take reaches the command and its one notice.
  struct Left {
    const char* name;
    const char* reason;
  };
  const Left left[] = {
      {"pipe.jpg", "pipe.jpg is not a regular file (a pipe)"},
      {"dangling.jpg", "dangling.jpg is a link whose target is missing"},
  };
  ASSERT_EQ(mkfifo(dir.file("photos/pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink(dir.file("photos/gone.jpg"), dir.file("photos/dangling.jpg"));
  // The folder and the damaged file stand ahead of b.jpg, so the command has to pass over both to
  // find the first file that loads.
  select({dir.file("photos/folder"), damaged, photos[0], dir.file("photos/pipe.jpg"), dir.file("photos/dangling.jpg"),
          photos[1]});
  struct Shown {
    std::string file;
    bool several;
  };
  std::vector<Shown> shown;
  services.fileInfoDialog = [&](const std::shared_ptr<ODImageDocumentDataBridge>&, const std::string& file,
                                bool several) {
    shown.push_back({file, several});
    // The user ticks the caption's flag: only the caption reaches the other files.
    if (several) setParamIptcArr(ODBContextManager::sharedInstance()->paramPtr(), 0, 1);
    return true;
  };
  install();
  const std::string damagedBytes = test::sha256Of(damaged);
  run("editFileInfo:");
  // The several-files question, then the command's one notice.
  ASSERT_EQ(answers.alerts.size(), 2u);
  const std::string& notice = answers.alerts[1].message;
  for (const Left& l : left) EXPECT_NE(notice.find(l.reason), std::string::npos) << l.name << ": " << notice;
  // b.jpg was written, so the notice about files left out must not name it.
  EXPECT_EQ(notice.find("b.jpg"), std::string::npos) << notice;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].file, photos[0]);
  EXPECT_TRUE(shown[0].several);
  EXPECT_EQ(undoName(), "IPTC");
  EXPECT_EQ(test::exifToolValue(photos[1], "IPTC:Caption-Abstract"), "First");
  EXPECT_EQ(test::sha256Of(damaged), damagedBytes);

  // One good file: the single-file dialog. None that loads: the user hears so.
  select({damaged, photos[1]});
  run("editFileInfo:");
  ASSERT_EQ(shown.size(), 2u);
  // Two files are selected but only c.jpg loads, and the dialog goes by the files that load, not
  // by the selection.
  EXPECT_FALSE(shown[1].several);
  select({damaged, dir.file("photos/folder")});
  run("editFileInfo:");
  // The count is still 2: with no readable file the dialog is not opened, and the message in told
  // takes its place.
  EXPECT_EQ(shown.size(), 2u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "None of the selected files could be read.");
}

TEST_F(ContainerMetadata, TypeAndCreatorChangeEveryFileAsTheDialogOverTheFirstChose) {
  const Files photos = jpegs({"a.jpg", "b.jpg"});
  std::vector<std::string> asked;
  bool accept = false;
  // The service returns only yes or no; the chosen type travels through the preferences, so they
  // must be stored before it returns true.
  services.changeFileTypeCreator = [&](const std::string& file) {
    asked.push_back(file);
    if (accept) {
      // Where the dialog stores them.
      commands::storePreference("browserChangeType", PropertyValue(true));
      commands::storePreference("browserChangeTypeNSString", PropertyValue(std::string("TEXT")));
    }
    return accept;
  };
  install();
  select(photos);
  const std::string before = undoName();
  run("changeFileTypeCreator:");
  EXPECT_EQ(undoName(), before);  // Cancel changes nothing
  accept = true;
  run("changeFileTypeCreator:");
  // Two runs, one question each, both about the first file although two are selected.
  EXPECT_EQ(asked, (Files{photos[0], photos[0]}));
  EXPECT_EQ(undoName(), "Change File Type Creator");
  for (const std::string& photo : photos) {
    const ODFileInformation info = legacyFileInformationAtURL(photo);
    const auto type = info.find(kODFileTypeKey);
    ASSERT_NE(type, info.end()) << photo;
    // A type without an integer value counts as 0 and fails. The check asks only that some type
    // was set on each photo, not which one.
    EXPECT_NE(type->second.asInteger() ? *type->second.asInteger() : 0, 0) << photo;
  }
  // TearDown does not reset this preference, so it is switched off here for the tests that follow.
  commands::storePreference("browserChangeType", PropertyValue(false));
}

TEST_F(ContainerMetadata, EXIFExportGoesIntoTheShownFolderAndGrows) {
  OD_REQUIRE_EXIFTOOL();
  const Files photos = jpegs({"a.jpg", "b.jpg"});
  const std::string shown = dir.file("shown");
  fs::create_directories(shown);
  container->setCurrentPath(shown);
  // The new path may take effect later than the call. The export goes to the shown folder, so it
  // must not start before the container reports that folder.
  ASSERT_TRUE(test::pumpUntil([&] { return container->currentAvailableFolderPath() == shown; }));
  select(photos);
  const std::string exported = shown + "/exif export.txt";
  // Opens the file afresh on every call, so it can serve as a wait condition; while the file does
  // not exist it counts 0 lines.
  const auto lines = [&] {  // the export's lines end in carriage returns
    std::ifstream in(exported);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line, '\r');) n += !line.empty();
    return n;
  };
  // The second photo has a field the first lacks: it gets a heading of its own.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Software=TestSoft '" + photos[1] + "'"));
  ASSERT_TRUE(container->performMetadataCommand("exportEXIF:"));
  ASSERT_TRUE(test::pumpUntil([&] { return lines() == 3; }));  // the header and one line a file
  {
    std::ifstream in(exported);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line, '\r');) {
      rows.emplace_back();
      std::stringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) rows.back().push_back(cell);
    }
    ASSERT_EQ(rows.size(), 3u);
    const auto& header = rows[0];
    // Row 0 is the header and the photos follow in the order of the selection, so row 2 is b.jpg.
    const auto& b = rows[2];
    const auto value = std::find(b.begin(), b.end(), "TestSoft");
    ASSERT_NE(value, b.end());
    // The column is found by its value, and the header cell at the same index must name the field.
    // This catches values that have slipped under a wrong heading.
    const std::size_t column = std::size_t(value - b.begin());
    ASSERT_LT(column, header.size());
    EXPECT_NE(header[column].find("oftware"), std::string::npos) << header[column];
  }
  ASSERT_TRUE(container->performMetadataCommand("exportEXIF:"));
  // The second export adds its two photo lines to the three already there, 3 + 2 = 5; a repeated
  // header would make it 6.
  ASSERT_TRUE(test::pumpUntil([&] { return lines() == 5; }));  // no second header
  EXPECT_FALSE(fs::exists(dir.file("photos/exif export.txt")));
}

}  // namespace
}  // namespace od
