#include "Browser/Controllers/ODBrowserQuickConvert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using Kind = ODConvertMenuItem::Kind;

UserDefaults& convertDefaults() { return UserDefaults::standardUserDefaults(); }

struct QuickConvertView : ODBrowserItemView {
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "view"; }
  std::vector<ODItem::Ptr> selectedItems() const override { return selection; }
  std::vector<ODItem::Ptr> selection;
};

void writeFile(const fs::path& path, const std::string& text = "batch") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A browser container over a folder of the test's own, with the batch engine, the
// dialogs and the notifications recorded instead of run: what is tested here is what the
// browser decides and hands over; the journeys run the real engine.
class QuickConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    shown = users.home() + "/photos";
    fs::create_directories(shown);
    container = std::make_shared<ODBrowserContainer>(ODItemDataSource::make(), &host,
                                                     std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, view, view},
                                                     std::make_shared<QuickConvertView>());
    container->setCurrentPath(shown);
    container->setCurrentView(view);
    ODQuickConvertServices s;
    s.saveFormats = [](bool all) {
      std::vector<ODConvertFormat> formats = {{"TIFF", 3}, {"JPEG", 11}, {"PNG", 26}};
      if (all) formats.push_back({"BMP", 5});
      return formats;
    };
    s.formatExtension = [](int format) -> std::optional<std::string> {
      if (format == 11) return "JPG";
      if (format == 26) return "PNG";
      return std::nullopt;
    };
    s.loadBatch = [this](const std::string& path) -> std::optional<std::vector<ODOrderedDictionary>> {
      std::ifstream in(path);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text != "batch") return std::nullopt;  // the real reader refuses what is no batch file
      ODOrderedDictionary function;
      function.setObject(PropertyValue(std::string("scale")), "name");
      loaded.push_back(path);
      return std::vector<ODOrderedDictionary>{function};
    };
    s.convert = [this](const ODQuickConvertJob& job, ProgressCallback, void*) {
      jobs.push_back(job);
      ODQuickConvertOutcome outcome;
      for (const std::string& path : job.paths) {
        if (!fs::is_directory(job.destinationFolder)) break;
        writeFile(fs::path(job.destinationFolder) / (fs::path(path).stem().string() + ".png"), "png");
        outcome.converted = true;
      }
      if (skipNext) {
        outcome.skipped = 1;
        outcome.problemSummary = "1 file was skipped: its name is taken in the destination folder.";
        outcome.problems = {"Skipped: a.png"};
      }
      return outcome;
    };
    s.runInBackground = [this](std::function<void(ProgressCallback, void*)> job, std::function<void(bool)> didEnd) {
      job(nullptr, nullptr);
      didEnd(stopNext);
    };
    s.notify = [this](const std::string& title, const std::string& subtitle, const std::string& text) {
      notices.push_back(title + "/" + subtitle + "/" + text);
    };
    installQuickConvertServices(std::move(s));
    HostServices services = hostServices();
    services.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      informatives.push_back(alert.informative);
      return answer;
    };
    installHostServices(services);
    model = std::make_shared<ODBrowserQuickConvert>(*container);
  }
  void TearDown() override {
    for (const char* key : {"ODConvertAndModifyQuickConvertDestination", "ODConvertAndModifyDestinationFormat",
                            "ODConvertAndModifyQuickConvertFolderName"})
      convertDefaults().removeObjectForKey(key);
    installQuickConvertServices({});
    resetHostServices();
    drainMainQueue();
  }
  void select(const std::vector<std::string>& names) {
    view->selection.clear();
    for (const std::string& name : names) {
      writeFile(fs::path(shown) / name, "jpeg");
      view->selection.push_back(ODItem::itemWithPath(shown + "/" + name, nullptr));
    }
  }
  std::size_t indexOf(Kind kind, const std::string& title = {}) const {
    const auto& menu = model->destinationAndFormatMenu();
    for (std::size_t i = 0; i < menu.size(); ++i)
      if (menu[i].kind == kind && (title.empty() || menu[i].title == title)) return i;
    return menu.size();
  }
  std::vector<std::string> titlesOf(Kind kind) const {
    std::vector<std::string> titles;
    for (const ODConvertMenuItem& item : model->destinationAndFormatMenu())
      if (item.kind == kind) titles.push_back(item.title);
    return titles;
  }

  test::OwnUserFolders users;
  test::QuietContainerHost host;
  std::shared_ptr<QuickConvertView> view = std::make_shared<QuickConvertView>();
  std::shared_ptr<ODBrowserContainer> container;
  std::shared_ptr<ODBrowserQuickConvert> model;
  std::string shown;
  std::vector<ODQuickConvertJob> jobs;
  std::vector<std::string> loaded, notices, alerts, informatives;
  int answer = 0;
  bool stopNext = false, skipNext = false;
};

// Three batch files, one in a subfolder, and a hidden one: the three follow the no-batch
// item in the walk's order, indented, once however often the menu opens; the formats
// come once after them however often they are rebuilt.
TEST_F(QuickConvert, TheMenuListsBatchesAndFormatsOnce) {
  const fs::path folder = ODBrowserQuickConvert::batchesFolderPath();
  writeFile(folder / "b.odaction");
  writeFile(folder / "a.odaction");
  writeFile(folder / "more" / "c.odaction");
  writeFile(folder / ".hidden.odaction");
  for (int i = 0; i < 3; ++i) {
    model->updateBatchesMenu();
    model->validateDestinationPopup();
  }
  const auto& menu = model->destinationAndFormatMenu();
  const std::size_t none = indexOf(Kind::noBatch);
  ASSERT_EQ(none, ODBrowserQuickConvert::kHeadCount - 1);
  EXPECT_EQ(menu[none].tag, ODBrowserQuickConvert::kNoBatchTag);
  EXPECT_EQ(titlesOf(Kind::batch), (std::vector<std::string>{"a.odaction", "b.odaction", "c.odaction"}));
  for (std::size_t i = none + 1; i < none + 4; ++i) {
    EXPECT_EQ(menu[i].kind, Kind::batch);
    EXPECT_EQ(menu[i].tag, ODBrowserQuickConvert::kBatchTag);
    EXPECT_EQ(menu[i].indentation, 1);
  }
  EXPECT_EQ(titlesOf(Kind::format), (std::vector<std::string>{"TIFF", "JPEG", "PNG"}));
  EXPECT_EQ(titlesOf(Kind::showAllFormats).size(), 1u);

  // Show All: every format sorted by name, and no "Show All" after them.
  model->perform(indexOf(Kind::showAllFormats));
  EXPECT_EQ(titlesOf(Kind::format), (std::vector<std::string>{"BMP", "JPEG", "PNG", "TIFF"}));
  EXPECT_TRUE(titlesOf(Kind::showAllFormats).empty());
  EXPECT_EQ(titlesOf(Kind::batch).size(), 3u);
}

// The title and the marks follow the choices; a destination without an item (2) leaves
// the middle empty and makes quick convert do nothing.
TEST_F(QuickConvert, ChoicesRetitleAndMark) {
  EXPECT_EQ(model->titleForConvertPullDown(), "No Batch | Subfolder | JPG");
  model->perform(indexOf(Kind::destination, "The Same Folder"));
  model->perform(indexOf(Kind::format, "PNG"));
  EXPECT_EQ(convertDefaults().integerForKey("ODConvertAndModifyQuickConvertDestination"), 1);
  EXPECT_EQ(convertDefaults().integerForKey("ODConvertAndModifyDestinationFormat"), 26);
  const auto& menu = model->destinationAndFormatMenu();
  EXPECT_EQ(menu.front().title, "No Batch | The Same Folder | PNG");
  EXPECT_TRUE(menu[indexOf(Kind::destination, "The Same Folder")].on);
  EXPECT_FALSE(menu[indexOf(Kind::destination, "Subfolder")].on);
  EXPECT_TRUE(menu[indexOf(Kind::format, "PNG")].on);
  EXPECT_FALSE(menu[indexOf(Kind::format, "JPEG")].on);

  convertDefaults().setInteger(2, "ODConvertAndModifyQuickConvertDestination");
  model->validateDestinationPopup();
  EXPECT_EQ(model->titleForConvertPullDown(), "No Batch |  | PNG");
  for (const ODConvertMenuItem& item : model->destinationAndFormatMenu())
    if (item.kind == Kind::destination) {
      EXPECT_FALSE(item.on) << item.title;
    }
  select({"a.jpg"});
  model->quickConvert();
  EXPECT_TRUE(jobs.empty());
}

// Into a new subfolder ("Converted Files" for an empty name): the selection is handed
// over with the stored format and ready-for-web off, the desktop is told unless the run
// was stopped; with nothing selected the subfolder goes again.
TEST_F(QuickConvert, ConvertingIntoASubfolder) {
  convertDefaults().setObject(std::string(), "ODConvertAndModifyQuickConvertFolderName");
  const fs::path target = fs::path(shown) / "Converted Files";
  model->quickConvert();
  EXPECT_TRUE(jobs.empty());
  EXPECT_FALSE(fs::exists(target));

  select({"b.jpg", "a.jpg"});
  model->quickConvert();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].paths, (std::vector<std::string>{shown + "/b.jpg", shown + "/a.jpg"}));
  EXPECT_EQ(jobs[0].destinationFolder, target.string());
  EXPECT_EQ(jobs[0].sourceFolder, shown);
  EXPECT_FALSE(jobs[0].batches);
  EXPECT_EQ(*jobs[0].parameters.objectForKey("ODConvertAndModifyDestinationFormat")->asInteger(), 11);
  EXPECT_FALSE(*jobs[0].parameters.objectForKey("ODConvertAndModifyReadyForWeb")->asBool());
  EXPECT_TRUE(fs::exists(target / "a.png"));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "Conversion/Quick Convert to the selected format/Selected files in \"" + shown +
                            "\" have been converted");
  EXPECT_FALSE(model->isConverting());

  stopNext = true;
  model->quickConvert();
  EXPECT_EQ(jobs.size(), 2u);
  EXPECT_EQ(notices.size(), 1u);

  // A stored name that would lead out of the shown folder gives the plain one.
  for (const char* name : {"../elsewhere", "a/b", ".."}) {
    convertDefaults().setObject(std::string(name), "ODConvertAndModifyQuickConvertFolderName");
    model->quickConvert();
    EXPECT_EQ(jobs.back().destinationFolder, target.string()) << name;
  }
  EXPECT_FALSE(fs::exists(fs::path(users.home()) / "elsewhere"));
}

// A catalogue command runs the kind's options first: cancelled, no folder is asked for
// and nothing is made; confirmed, the folder is asked for and the catalogue made.
TEST_F(QuickConvert, CatalogueOptionsComeFirst) {
  std::vector<std::string> steps;
  bool confirm = false;
  ODQuickConvertServices s = quickConvertServices();
  s.catalogOptions = [&](int kind) {
    steps.push_back("options " + std::to_string(kind));
    return confirm;
  };
  s.chooseTitledFolder = [&](const std::string&, const std::string&) -> std::optional<std::string> {
    steps.push_back("folder");
    return shown;
  };
  s.catalog = [&](const std::vector<std::string>&, const std::string&, int kind, ProgressCallback, void*,
                  std::string*) {
    steps.push_back("catalog " + std::to_string(kind));
    return true;
  };
  installQuickConvertServices(std::move(s));
  model->catalog(1);
  EXPECT_EQ(steps, (std::vector<std::string>{"options 1"}));
  confirm = true;
  steps.clear();
  model->catalog(0);
  EXPECT_EQ(steps, (std::vector<std::string>{"options 0", "folder", "catalog 0"}));
}

// A catalogue and a quick conversion take a link and the file it reaches as one picture,
// whichever was selected first, and the one notice names the link as the same file.
TEST_F(QuickConvert, CatalogueAndConversionTakeALinkAndItsFileOnce) {
  std::vector<std::string> catalogued;
  ODQuickConvertServices s = quickConvertServices();
  s.catalogOptions = [](int) { return true; };
  s.chooseTitledFolder = [&](const std::string&, const std::string&) -> std::optional<std::string> { return shown; };
  s.catalog = [&](const std::vector<std::string>& paths, const std::string&, int, ProgressCallback, void*,
                  std::string*) {
    catalogued = paths;
    return true;
  };
  installQuickConvertServices(std::move(s));
  select({"a.jpg", "b.jpg"});
  fs::create_symlink("a.jpg", shown + "/link.jpg");
  view->selection.insert(view->selection.begin(), ODItem::itemWithPath(shown + "/link.jpg", nullptr));
  alerts.clear();
  model->catalog(0);
  drainMainQueue();
  EXPECT_EQ(catalogued, (std::vector<std::string>{shown + "/a.jpg", shown + "/b.jpg"}));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("link.jpg is the same file as a.jpg"), std::string::npos) << alerts[0];
  // Quick Convert the same: the file converted once, the link named in its notice.
  alerts.clear();
  model->quickConvert();
  drainMainQueue();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].paths, (std::vector<std::string>{shown + "/a.jpg", shown + "/b.jpg"}));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("link.jpg is the same file as a.jpg"), std::string::npos) << alerts[0];
}

// A subfolder that cannot be made is reported with the file system's own reason (a
// file of its name in the way, a folder the user may not write in) and nothing is
// converted; a destination gone before the end is reported too.
TEST_F(QuickConvert, DestinationFailuresAreReported) {
  convertDefaults().setObject(std::string("out"), "ODConvertAndModifyQuickConvertFolderName");
  select({"a.jpg"});
  writeFile(fs::path(shown) / "out", "in the way");
  model->quickConvert();
  fs::remove(fs::path(shown) / "out");
  {
    const test::WithoutPermissionOverride asUser;
    fs::permissions(shown, fs::perms::owner_read | fs::perms::owner_exec);
    model->quickConvert();
    fs::permissions(shown, fs::perms::owner_all);
  }
  EXPECT_TRUE(jobs.empty());
  ASSERT_EQ(alerts.size(), 2u);
  const char* const reasons[] = {"A file of that name is in the way.", "You have no permission to write in the folder"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(alerts[i].find("could not be created"), std::string::npos) << alerts[i];
    EXPECT_EQ(informatives[i].rfind(reasons[i], 0), 0u) << informatives[i];
  }
  alerts.clear();

  ODQuickConvertServices s = quickConvertServices();
  const auto convert = s.convert;
  s.convert = [convert](const ODQuickConvertJob& job, ProgressCallback callback, void* context) {
    fs::remove_all(job.destinationFolder);
    return convert(job, callback, context);
  };
  installQuickConvertServices(s);
  model->quickConvert();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("is gone"), std::string::npos) << alerts[0];
  EXPECT_TRUE(notices.empty());
}

// A chosen batch runs with its functions and the stored ready-for-web; one that is no
// batch file gives the plain conversion; one deleted outside the program, or through
// Delete Batch, returns the pull-down to no batch.
TEST_F(QuickConvert, BatchesChosenRunAndGo) {
  const fs::path folder = ODBrowserQuickConvert::batchesFolderPath();
  writeFile(folder / "scale.odaction");
  writeFile(folder / "broken.odaction", std::string("\0\0not a list", 12));
  model->updateBatchesMenu();
  model->perform(indexOf(Kind::batch, "scale.odaction"));
  EXPECT_EQ(container->currentBatchPath(), (folder / "scale.odaction").string());
  EXPECT_EQ(model->titleForConvertPullDown(), "scale.odaction | Subfolder | JPG");
  EXPECT_FALSE(model->destinationAndFormatMenu()[indexOf(Kind::noBatch)].on);
  convertDefaults().setObject(PropertyValue(true), "ODConvertAndModifyReadyForWeb");
  select({"a.jpg"});
  model->quickConvert();
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_TRUE(jobs[0].batches);
  EXPECT_EQ(jobs[0].batches->size(), 1u);
  EXPECT_TRUE(*jobs[0].parameters.objectForKey("ODConvertAndModifyReadyForWeb")->asBool());
  convertDefaults().removeObjectForKey("ODConvertAndModifyReadyForWeb");

  model->perform(indexOf(Kind::batch, "broken.odaction"));
  model->quickConvert();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[1].batches);

  // Delete Batch asks first ("Cancel" is the default) and deletes on OK.
  answer = 0;
  model->deleteSelectedBatch();
  EXPECT_TRUE(fs::exists(folder / "broken.odaction"));
  EXPECT_EQ(alerts.back(), "\"broken.odaction\" batch will be deleted");
  answer = 1;
  model->perform(indexOf(Kind::deleteBatch));
  EXPECT_FALSE(fs::exists(folder / "broken.odaction"));
  EXPECT_FALSE(container->currentBatchPath());
  EXPECT_TRUE(model->destinationAndFormatMenu()[indexOf(Kind::noBatch)].on);
  EXPECT_EQ(titlesOf(Kind::batch), (std::vector<std::string>{"scale.odaction"}));

  model->perform(indexOf(Kind::batch, "scale.odaction"));
  fs::remove(folder / "scale.odaction");
  model->updateBatchesMenu();
  EXPECT_FALSE(container->currentBatchPath());
  EXPECT_EQ(model->titleForConvertPullDown(), "No Batch | Subfolder | JPG");
  EXPECT_FALSE(model->validateItem(model->destinationAndFormatMenu()[indexOf(Kind::deleteBatch)]));
}

// A script's quick conversion: a batch file whose batches cannot be read is refused with
// a reason naming it, and nothing runs; a readable one runs its batches. A
// script's rename: a cancelled dialog renames nothing, a confirmed one starts the rename.
TEST_F(QuickConvert, ScriptedFilesConvertAndRename) {
  select({"a.jpg"});
  const std::string a = shown + "/a.jpg";
  const fs::path batches = ODBrowserQuickConvert::batchesFolderPath();
  writeFile(batches / "good.odaction");
  writeFile(batches / "broken.odaction", std::string("\0\0not a list", 12));
  std::vector<int> ends;
  const auto heard = [&ends](int error, const std::string&) { ends.push_back(error); };
  std::string reason;
  EXPECT_FALSE(quickConvertScriptedFiles({a}, shown, (batches / "broken.odaction").string(), &reason, heard));
  EXPECT_EQ(reason, "The batch file cannot be read: broken.odaction");
  EXPECT_TRUE(jobs.empty());
  ASSERT_TRUE(quickConvertScriptedFiles({a}, shown, (batches / "good.odaction").string(), &reason, heard)) << reason;
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_TRUE(jobs[0].batches);
  EXPECT_EQ(ends, (std::vector<int>{0}));
  EXPECT_TRUE(fs::exists(fs::path(shown) / "Converted Files" / "a.png"));
  // The engine asks a script's run nothing; an output left for its taken name is the
  // answer (-48 and the names), not an alert.
  EXPECT_TRUE(jobs[0].scripted);
  const PropertyValue* scriptedRun = jobs[0].parameters.objectForKey("ODConvertAndModifyScriptedRun");
  ASSERT_TRUE(scriptedRun && scriptedRun->asBool() && *scriptedRun->asBool());
  std::string skippedText;
  skipNext = true;
  ASSERT_TRUE(quickConvertScriptedFiles({a}, shown, std::nullopt, &reason, [&](int error, const std::string& text) {
    ends.push_back(error);
    skippedText = text;
  }));
  EXPECT_EQ(ends.back(), -48);
  EXPECT_EQ(skippedText, "1 file was skipped: its name is taken in the destination folder.\nSkipped: a.png");
  EXPECT_TRUE(alerts.empty());
  // A destination chosen in a panel cannot be answered by a script: refused, no panel.
  convertDefaults().setInteger(3, "ODConvertAndModifyQuickConvertDestination");
  EXPECT_FALSE(quickConvertScriptedFiles({a}, shown, std::nullopt, &reason, heard));
  EXPECT_EQ(reason, "The destination folder is chosen in a panel, which a script cannot answer.");
  EXPECT_EQ(jobs.size(), 2u);
  convertDefaults().removeObjectForKey("ODConvertAndModifyQuickConvertDestination");

  bool confirm = false;
  std::vector<std::vector<std::string>> renamed;
  ODRenameSelectionServices r;
  r.runRenameDialog = [&confirm](const std::vector<std::string>&) { return confirm; };
  r.rename = [&renamed](const std::vector<std::string>& files, const std::string&, ProgressCallback, void*,
                        std::string*) {
    renamed.push_back(files);
    return true;
  };
  installRenameSelectionServices(r);
  EXPECT_EQ(renameFilesOfFolder(shown, {a}), ODRenameStart::cancelled);
  EXPECT_TRUE(renamed.empty());
  confirm = true;
  EXPECT_EQ(renameFilesOfFolder(shown, {a}), ODRenameStart::started);
  EXPECT_EQ(renamed, (std::vector<std::vector<std::string>>{{a}}));
  // Entries that reach one file (the path a followed link gives, a hard link) rename it
  // once, and one notice says which entries were the same file.
  renamed.clear();
  alerts.clear();
  fs::create_hard_link(a, shown + "/hard.png");
  EXPECT_EQ(renameFilesOfFolder(shown, {a, a, shown + "/hard.png"}), ODRenameStart::started);
  EXPECT_EQ(renamed, (std::vector<std::vector<std::string>>{{a}}));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("hard.png is the same file as a.jpg"), std::string::npos) << alerts[0];
  // A link is renamed as a link; one whose file is renamed too is taken once, by the file,
  // and still reaches it afterwards.
  fs::remove(shown + "/hard.png");
  const std::string link = shown + "/link.jpg";
  fs::create_symlink("a.jpg", link);
  std::string prefix = "Trip_";
  r.rename = [&renamed, &prefix](const std::vector<std::string>& files, const std::string& folder, ProgressCallback,
                                 void*, std::string*) {
    renamed.push_back(files);
    for (std::size_t i = 0; i < files.size(); ++i) fs::rename(files[i], folder + "/" + prefix + std::to_string(i) + ".jpg");
    return true;
  };
  installRenameSelectionServices(r);
  renamed.clear();
  alerts.clear();
  EXPECT_EQ(renameFilesOfFolder(shown, {link, a}), ODRenameStart::started);
  EXPECT_EQ(renamed, (std::vector<std::vector<std::string>>{{a}}));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(link) && fs::equivalent(link, shown + "/Trip_0.jpg"));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("link.jpg is the same file as a.jpg"), std::string::npos) << alerts[0];
  // Renamed alone, the link is renamed itself and its file keeps its name.
  renamed.clear();
  prefix = "Link_";
  EXPECT_EQ(renameFilesOfFolder(shown, {link}), ODRenameStart::started);
  EXPECT_EQ(renamed, (std::vector<std::vector<std::string>>{{link}}));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(shown + "/Link_0.jpg")));
  EXPECT_TRUE(fs::exists(shown + "/Link_0.jpg") && fs::equivalent(shown + "/Link_0.jpg", shown + "/Trip_0.jpg"));
  fs::remove(shown + "/Link_0.jpg");
  fs::rename(shown + "/Trip_0.jpg", a);
  installRenameSelectionServices({});
}

// The rename by pattern and the sort into subfolders run in their engines; what those did
// to the files becomes one step of the browser's Undo each, named by the count, whose
// undo gives every file its place back (and takes the sort's new folders away).
TEST_F(QuickConvert, RenameAndSortAreOneUndoableStepEach) {
  select({"a.jpg", "b.jpg", "c.jpg"});
  const std::vector<std::string> paths = {shown + "/a.jpg", shown + "/b.jpg", shown + "/c.jpg"};
  ODRenameSelectionServices r;
  r.runRenameDialog = [](const std::vector<std::string>&) { return true; };
  r.rename = [](const std::vector<std::string>& files, const std::string& folder, ProgressCallback, void*,
                std::string*) {
    for (std::size_t i = 0; i < 2; ++i) fs::rename(files[i], folder + "/Trip_" + std::to_string(i) + ".jpg");
    return true;
  };
  installRenameSelectionServices(r);
  ODBrowserActionsController& actions = *ODBrowserActionsController::sharedController();
  const auto idle = [&] {
    return test::pumpUntil([&] { return !actions.actionInProgress() && actions.queuedActions() == 0; });
  };
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(shown)) found.push_back(fs::relative(e.path(), shown).string());
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> original = {"a.jpg", "b.jpg", "c.jpg"};

  renameSelectedFiles(*container, paths);
  ASSERT_TRUE(idle());
  EXPECT_EQ(names(), (std::vector<std::string>{"Trip_0.jpg", "Trip_1.jpg", "c.jpg"}));
  EXPECT_EQ(actions.undoManager().undoActionName(), "Rename 2 Files");
  ASSERT_TRUE(actions.undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(names(), original);

  ODSortIntoSubfoldersServices sort;
  sort.sort = [this](const std::vector<std::string>& files, int, std::string*) {
    fs::create_directories(shown + "/2014/03");
    for (const std::string& f : files) fs::rename(f, shown + "/2014/03/" + fs::path(f).filename().string());
  };
  installSortIntoSubfoldersServices(sort);
  // Folders and hidden files of the selection stay where they are.
  fs::create_directories(shown + "/Album");
  std::ofstream(shown + "/.hidden.jpg") << "h";
  std::vector<std::string> withOthers = paths;
  withOthers.insert(withOthers.begin() + 1, shown + "/Album");
  withOthers.push_back(shown + "/.hidden.jpg");
  withOthers.push_back(shown + "/gone.jpg");
  EXPECT_EQ(filesToSortIntoSubfolders(withOthers), paths);
  fs::remove_all(shown + "/Album");
  fs::remove(shown + "/.hidden.jpg");
  sortSelectedIntoSubfolders(*container, paths, ODSubfolderSort::byDate);
  ASSERT_TRUE(idle());
  EXPECT_EQ(names().size(), 5u);
  EXPECT_EQ(actions.undoManager().undoActionName(), "Sort 3 Files into Subfolders");
  ASSERT_TRUE(actions.undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(names(), original);
  installRenameSelectionServices({});
  installSortIntoSubfoldersServices({});
}

}  // namespace
}  // namespace od

