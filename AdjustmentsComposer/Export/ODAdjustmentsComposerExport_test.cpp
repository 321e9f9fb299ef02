// The composer's export: the export dialog over its stored presets, the preset editor's
// format list and scale function, and real runs of the convert-and-modify engine over
// Pillow-made photos with stored adjustments, whose outputs ImageMagick compares with
// the composer's own application of the same adjustments; Stop and the end notice (seen
// by dbus-monitor on a session bus of the test's own).
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "AdjustmentsComposer/Export/ODAdjustmentsComposerExport.h"
#include "AdjustmentsComposer/Export/ODAdjustmentsExportDialog.h"
#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Batch/ODBatchesCollection.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Googletest builds a new fixture object for each test, so the user folders and the scratch folder
// below belong to one test, while the core is started once in SetUpTestSuite and shared by them
// all.
class ComposerExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
    installBatchFunctions();
    ODAdjustmentsComposerExport::installAdjustmentsExport();
  }
  // The dialog's constructor reads this key back, and a dialog closed in an earlier test leaves
  // its index there. Without the removal the first-run checks would depend on the order of the
  // tests.
  void SetUp() override {
    UserDefaults::standardUserDefaults().removeObjectForKey(ODAdjustmentsExportDialog::kCurrentPresetKey);
  }
  // The tests install notifiers that capture their local variables by reference. Clearing the
  // notifier here keeps a later notice from calling into a test that has already returned.
  void TearDown() override { ODAdjustmentsComposerExport::setNotifier({}); }

  test::OwnUserFolders folders;
  test::ScratchFolder folder;

  // XDG_DATA_HOME has to be set when this is called, since std::string cannot be built from the
  // null that getenv returns for an unset variable.
  std::string presetsFile(const char* name) const {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Ordalith/ExportPresets/" + name;
  }
  // Sets just the name and the kind of destination: 0 is the photos' own folder, 1 the preset's
  // folder, 2 asks at export. A test that needs type 1 to point somewhere fills in dstFolderUrl
  // itself, as the read-only case does.
  static std::shared_ptr<ODAdjustmentsExportPreset> named(const std::string& name, std::uint64_t type) {
    auto p = std::make_shared<ODAdjustmentsExportPreset>();
    p->name = name;
    p->dstFolderType = type;
    return p;
  }
  // Runs the event loop of the test's thread while waiting, because a run's end and the progress
  // window need events delivered here; a plain sleep would wait until the limit. The condition is
  // tested before the clock, so one that already holds succeeds even with a limit of 0. The limit
  // is looked at between rounds and can be overrun by one round.
  static bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return true;
  }
};

// Goes through the dialog's life in order, and each part builds on the files and the defaults the
// part before it left: first with nothing stored, then with three custom presets, then with a list
// that cannot be written.
TEST_F(ComposerExport, TheDialogsFirstRunStoredIndexAndWhatClosingStores) {
  {
    auto dialog = ODAdjustmentsExportDialog::adjustmentsExportDialog("/nowhere/src");
    EXPECT_TRUE(dialog->isNonePresetSelected());
    const auto none = dialog->currentPreset();
    EXPECT_EQ(none->name, "None");
    // 2 is the kind that asks for the folder when exporting, and 11 is JPEG, as the summary text
    // further down confirms.
    EXPECT_EQ(none->dstFolderType, 2u);
    EXPECT_EQ(none->dstFormatType, 11);
    ASSERT_EQ(none->batches.size(), 1u);
    EXPECT_EQ(*none->batches[0].objectForKey("active"), PropertyValue(true));
    EXPECT_FALSE(none->dstFormatOptions.count() == 0) << "JPEG's initial options";
    EXPECT_TRUE(dialog->infoBox()->isHidden());
    EXPECT_FALSE(dialog->editorContainer()->isHidden());
    // Storing happens in prepareToClose and not in the destructor, so the test calls it itself.
    // None is selected here, which is the condition for its file to be written.
    dialog->prepareToClose();
  }
  EXPECT_TRUE(fs::exists(presetsFile("Default.ExportPreset")));
  // Kept as the reference for the later check that closing with a custom preset selected does not
  // touch this file.
  const auto noneBytes = test::readFileBytes(presetsFile("Default.ExportPreset"));

  // The order of the list decides the indices: a custom preset's index is its position plus 2, so
  // A is 2, B is 3 and C is 4, and 1 stands for None.
  ASSERT_TRUE(ODAdjustmentsExportPreset::storeCustomPresets({named("A", 0), named("B", 2), named("C", 1)}));
  // With three presets the valid indices run from 1 to 4. So 4 gives C and 2 gives A, while 5, one
  // past the end, and 0 both fall back to 1, None.
  struct Case {
    std::int64_t stored;
    std::int64_t index;
    const char* name;
  } cases[] = {{4, 4, "C"}, {5, 1, "None"}, {0, 1, "None"}, {2, 2, "A"}};
  for (const Case& c : cases) {
    UserDefaults::standardUserDefaults().setInteger(c.stored, ODAdjustmentsExportDialog::kCurrentPresetKey);
    auto dialog = ODAdjustmentsExportDialog::adjustmentsExportDialog("/nowhere/src");
    EXPECT_EQ(dialog->currentPresetIndex(), c.index) << c.stored;
    EXPECT_EQ(dialog->currentPreset()->name, c.name);
    EXPECT_EQ(dialog->infoBox()->isHidden(), c.index == 1);
    EXPECT_EQ(dialog->presetPopUp()->text().toStdString(), c.name);
  }
  // The menu: None, the three presets after it (tags 2 to 4), then the commands.
  auto dialog = ODAdjustmentsExportDialog::adjustmentsExportDialog("/nowhere/src");
  // Separators carry no tag and would show up as 0, so they are left out. The negative tags are
  // the commands: manage, edit and restore.
  std::vector<int> tags;
  for (QAction* a : dialog->presetMenu()->actions())
    if (!a->isSeparator()) tags.push_back(a->data().toInt());
  EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, -1, -2, -3}));
  // Tag 3 is position 1, preset B. Its destination type 2 is what the summary words as "select
  // later".
  dialog->selectPreset(3);
  EXPECT_EQ(dialog->currentPreset()->name, "B");
  const QString summary = dialog->infoBox()->findChild<QLabel*>("presetDescription")->text();
  EXPECT_TRUE(summary.startsWith("Destination Folder: select later\nFormat: JPEG")) << summary.toStdString();
  // With a custom preset selected the None preset's file is left as it was.
  dialog->nonePreset()->name = "Changed";
  // Closing still stores the index and the custom list, so 3 lands in the defaults while the None
  // file keeps its bytes. The changed name is what would show in those bytes if None were stored
  // as well.
  dialog->prepareToClose();
  EXPECT_EQ(test::readFileBytes(presetsFile("Default.ExportPreset")), noneBytes);
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(ODAdjustmentsExportDialog::kCurrentPresetKey), 3);

  // A store that fails is reported with the file's path.
  const std::string list = presetsFile("CustomPresets.ExportPresetList");
  // A directory standing under the list's name makes the write fail whatever the user's rights,
  // where a permission bit would not stop root. The file has to go first, as a directory cannot be
  // created over it.
  fs::remove(list);
  fs::create_directory(list);
  auto failing = ODAdjustmentsExportDialog::adjustmentsExportDialog("/nowhere/src");
  failing->prepareToClose();
  EXPECT_TRUE(failing->lastStoreError().contains(QString::fromStdString(list))) << failing->lastStoreError().toStdString();
}

// Works on the editor without the dialog around it, so updatePreset and presetBatchesDidChange,
// which the dialog otherwise calls, are called by hand at the moments the dialog would.
TEST_F(ComposerExport, TheEditorsFormatsAndScaleFunction) {
  auto preset = std::make_shared<ODAdjustmentsExportPreset>();
  ODAdjustmentsExportPresetEditorViewController editor;
  editor.setPreset(preset);
  // Returns the tags of all checked entries and not just the first, so comparing with a list of
  // one also proves that choosing a format unchecks the previous one.
  auto checked = [&] {
    std::vector<int> on;
    for (QAction* a : editor.formatMenu()->actions())
      if (a->isChecked()) on.push_back(a->data().toInt());
    return on;
  };
  // Checkable entries are taken as the formats; anything else in the menu is skipped, since it has
  // no place in the alphabetical order checked below.
  std::vector<int> shortList;
  QStringList titles;
  for (QAction* a : editor.formatMenu()->actions())
    if (a->isCheckable()) {
      shortList.push_back(a->data().toInt());
      titles << a->text();
    }
  // Real formats only, by name.
  EXPECT_FALSE(titles.contains("name")) << titles.join(", ").toStdString();
  // 0 is also what toInt gives for an action without data, so this catches an entry that was added
  // without its format number.
  EXPECT_EQ(std::find(shortList.begin(), shortList.end(), 0), shortList.end());
  QStringList sorted = titles;
  // The sort is stable so that titles differing only in case keep the menu's own order and cannot
  // fail the comparison.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(titles, sorted);
  for (int type : {11, 26, 3})
    EXPECT_NE(std::find(shortList.begin(), shortList.end(), type), shortList.end()) << type;
  EXPECT_EQ(checked(), std::vector<int>{11});
  EXPECT_TRUE(editor.hasOptionsDialog());
  // Triggering the action takes the same path as a click. The checkable test keeps out another
  // kind of entry that might carry the same number.
  for (QAction* a : editor.formatMenu()->actions())
    if (a->data().toInt() == 26 && a->isCheckable()) a->trigger();
  EXPECT_EQ(checked(), std::vector<int>{26});
  EXPECT_EQ(preset->dstFormatType, 26);
  EXPECT_TRUE(preset->dstFormatOptions.count() > 0);

  // The scale settings go into element 0, or are appended to an empty list.
  ASSERT_TRUE(editor.scaleBatchViewController());
  // The value first lives in the scale controller alone; updatePreset carries it into the preset's
  // batches, which is why the preset is looked at only after that call.
  editor.scaleBatchViewController()->setValueForKeyPath(PropertyValue(std::int64_t(1600)), "properties.width");
  editor.updatePreset();
  ASSERT_EQ(preset->batches.size(), 1u);
  EXPECT_EQ(*preset->batches[0].objectForKey("width"), PropertyValue(std::int64_t(1600)));
  // With an empty list there is no element 0 to write into, so updatePreset has to add one.
  preset->batches.clear();
  editor.updatePreset();
  EXPECT_EQ(preset->batches.size(), 1u);
  // Restoring the defaults: the scale controller follows the new batches at once.
  preset->restoreToDefaults();
  // restoreToDefaults changes the preset but knows nothing of the editor. Without this call the
  // controller would still hold 1600, and the next updatePreset would write it back over the
  // restored 100.
  editor.presetBatchesDidChange();
  EXPECT_EQ(*editor.scaleBatchViewController()->properties().objectForKey("width"), PropertyValue(std::int64_t(100)));

  EXPECT_FALSE(ODAdjustmentsComposerExport::isValidUrl(folder.file("missing")));
  EXPECT_TRUE(ODAdjustmentsComposerExport::isValidUrl(folder.path()));
  // Root may write into a directory whatever its mode bits say, so the read-only checks would fail
  // for root and are left out there.
  if (geteuid() != 0) {
    fs::create_directory(folder.file("ro"));
    fs::permissions(folder.file("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ODAdjustmentsComposerExport::isValidUrl(folder.file("ro")));
    auto ro = named("RO", 1);
    ro->dstFolderUrl = folder.file("ro");
    EXPECT_EQ(ODAdjustmentsComposerExport::destinationForPreset(*ro, folder.path()), std::nullopt)
        << "a folder that became read-only leads to the folder panel";
    fs::permissions(folder.file("ro"), fs::perms::owner_all);
  }
  // Type 0 answers with the source folder it was given; type 2 answers with none, which sends the
  // export to the folder panel.
  EXPECT_EQ(ODAdjustmentsComposerExport::destinationForPreset(*named("S", 0), folder.path()), folder.path());
  EXPECT_EQ(ODAdjustmentsComposerExport::destinationForPreset(*named("L", 2), folder.path()), std::nullopt);
  // The shown picture counts only when nothing is selected. With two files selected the result
  // stays at two, so the shown one is not added to them.
  EXPECT_EQ(ODAdjustmentsComposerExport::exportPaths({}, "/a/shown.jpg"), std::vector<std::string>{"/a/shown.jpg"});
  EXPECT_EQ(ODAdjustmentsComposerExport::exportPaths({"/a/1.jpg", "/a/2.jpg"}, "/a/shown.jpg").size(), 2u);
}

// Pillow's photos of 2,000 x 1,500, each its own pattern; the first gets its adjustments
// through the composer and the others take the same XMP packet.
bool writePhotos(const std::string& folder, int count) {
  // All rectangles stay inside the picture: the last one ends at 11 * 160 + 120 = 1880 of 2000
  // across, and the lowest possible at 1299 + 180 = 1479 of 1500 down. The photo's number i shifts
  // both colours and positions, for example 31 pixels down from photo 0 to photo 1 at k = 0, so
  // outputs that were swapped would not compare equal.
  const std::string script =
      "import sys\n"
      "from PIL import Image, ImageDraw\n"
      "for i in range(int(sys.argv[2])):\n"
      "    im = Image.new('RGB', (2000, 1500), (40 + i * 5, 60, 90))\n"
      "    d = ImageDraw.Draw(im)\n"
      "    for k in range(12):\n"
      "        d.rectangle([k * 160, (k * 97 + i * 31) % 1300, k * 160 + 120, (k * 97 + i * 31) % 1300 + 180],\n"
      "                    fill=((k * 40 + i * 7) % 256, (k * 90) % 256, (255 - k * 20) % 256))\n"
      "    im.save('%s/photo%02d.jpg' % (sys.argv[1], i), quality=90)\n";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before Python is started.
  std::ofstream(folder + "/make.py") << script;
  return test::runCommand("/usr/bin/python3 " + test::shellQuoted(folder + "/make.py") + " " + test::shellQuoted(folder) +
                          " " + std::to_string(count));
}

// A directory is listed in no particular order, and the callers pair files by position:
// photo07.jpg in one list has to meet photo07.png in the other. The extension is given with its
// dot.
std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == extension) out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Photos with brightness, a crop and a 5 degree straightening in their XMP.
std::vector<std::string> adjustedPhotos(const std::string& folder, int count) {
  // An empty result stands for any failure on the way, and the callers assert the number of photos
  // before they use them.
  if (!writePhotos(folder, count)) return {};
  std::vector<std::string> photos = filesIn(folder, ".jpg");
  ODAdjustmentsComposerWindowController composer;
  composer.setUrl(photos[0]);
  // The picture has to be loaded before its effects are fetched and changed.
  composer.waitForIdle();
  auto* color = static_cast<ODImageEffectBrightnessContrast*>(composer.imageEffects().fetchEffectOfType(kEffectBrightnessContrast));
  ODImageEffectCropAndStraighten* crop = composer.imageEffects().cropEffect();
  if (!color || !crop) return {};
  color->brightnessAll = 140;
  crop->setIsActive(true);
  crop->leftX = 0.1;
  // The straightened crop is 1,600 pixels wide, so that the scale function keeps it.
  crop->rightX = 0.8996;
  // The same fractions on both axes keep the picture's 4:3 shape: 0.7996 of 2000 by 1500 is about
  // 1599 by 1199 before any rounding.
  crop->topX = 0.1;
  crop->bottomX = 0.8996;
  crop->angle = 5;
  // The effects were changed directly through their fields, so the composer is told before it
  // saves. The wait after saving matters because exiftool reads the packet from the first photo's
  // file, which must be written by then.
  composer.effectDidChange();
  composer.saveEffects();
  composer.waitForIdle();
  // Starts at 1, since photo 0 is the source of the packet. With -overwrite_original exiftool
  // leaves no backup copies beside the photos.
  for (std::size_t i = 1; i < photos.size(); ++i)
    if (!test::runCommand("exiftool -q -overwrite_original -tagsfromfile " + test::shellQuoted(photos[0]) + " -xmp " +
                          test::shellQuoted(photos[i])))
      return {};
  return photos;
}

// The composer's own application of a file's stored adjustments, written as PNG.
bool writeComposersApply(const std::string& photo, const std::string& png) {
  // Loads the photo afresh from disk, so the adjustments come from the stored XMP packet and not
  // from the composer that made them. A photo without a packet counts as a failure, as there would
  // be nothing to apply.
  const ODComposerLoadResult loaded = loadComposerImage(photo);
  if (!loaded.image || !loaded.xmp) return false;
  const ODImageEffects effects(*loaded.xmp, CGSizeMake(loaded.image->imageWidth(), loaded.image->imageHeight()));
  // Changes the loaded document in memory; the photo's file is not written.
  effects.applyToBildPtr(loaded.image->docData().get(), ODBContextManager::sharedInstance());
  CGImageRef image = loaded.image->copyCanvasCGImageApplyProfile(false);
  // Converting to RGB888 drops any alpha channel, so the PNG holds three colour channels only. The
  // image above was obtained by a copy call and is therefore released here.
  const QImage pixels = imageWithCGImage(image).convertToFormat(QImage::Format_RGB888);
  CGImageRelease(image);
  return pixels.save(QString::fromStdString(png));
}

// A width of 1600 pixels equals the width of the crop made in adjustedPhotos, so scaling changes
// nothing and the output can be compared pixel by pixel. A new preset already has one batch, which
// makes element 0 usable.
std::shared_ptr<ODAdjustmentsExportPreset> pngPreset() {
  auto preset = std::make_shared<ODAdjustmentsExportPreset>();
  preset->setDstFormatType(26);
  preset->batches[0].setObject(PropertyValue(std::int64_t(1)), "units");  // pixels
  preset->batches[0].setObject(PropertyValue(std::int64_t(1600)), "width");
  preset->batches[0].setObject(PropertyValue(std::int64_t(1)), "refHW");
  return preset;
}

TEST_F(ComposerExport, ExportedFilesEqualTheComposersApply) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("compare") && test::haveTool("identify"),
                       "ExifTool and ImageMagick");
  fs::create_directories(folder.file("src"));
  fs::create_directories(folder.file("out"));
  // The number of photos can be set through the environment for a longer or shorter run; otherwise
  // it is 30.
  const int count = std::getenv("OD_EXPORT_PHOTOS") ? std::atoi(std::getenv("OD_EXPORT_PHOTOS")) : 30;
  const std::vector<std::string> photos = adjustedPhotos(folder.file("src"), count);
  ASSERT_EQ(photos.size(), std::size_t(count));
  std::vector<QString> notices;
  ODAdjustmentsComposerExport::setNotifier([&](const QString&, const QString& text) { notices.push_back(text); });
  // Returns while the engine is still working on the progress window's thread. The end shows in
  // lastRunStopped, which has no value until then; the limit is ten minutes.
  ODAdjustmentsComposerExport::runExport(nullptr, folder.file("src"), pngPreset(), folder.file("out"), photos);
  ASSERT_TRUE(waitFor([] { return ODAdjustmentsComposerExport::lastRunStopped().has_value(); }, 600000));
  EXPECT_FALSE(*ODAdjustmentsComposerExport::lastRunStopped());
  // An assertion and not an expectation, because the next line reads element 0.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], ODAdjustmentsComposerExport::noticeText(folder.file("src")));
  const std::vector<std::string> outputs = filesIn(folder.file("out"), ".png");
  // Both lists are sorted by name, so with equal counts outputs[i] is the export of photos[i]. A
  // missing file would shift the pairs, hence the check before the loop.
  ASSERT_EQ(outputs.size(), std::size_t(count));
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    EXPECT_EQ(test::captureCommand("identify -format %w " + test::shellQuoted(outputs[i])), "1600") << outputs[i];
    // Written beside the out folder and not into it, so the composer's own pictures do not mix
    // with the exported ones.
    const std::string own = folder.file("apply" + std::to_string(i) + ".png");
    ASSERT_TRUE(writeComposersApply(photos[i], own));
    // compare writes its measure to standard error.
    const std::string ae = test::captureCommand("{ compare -metric AE -fuzz 1% " + test::shellQuoted(outputs[i]) + " " +
                                                test::shellQuoted(own) + " null: 2>&1; }");
    EXPECT_EQ(ae, "0") << outputs[i];
    // The second measure catches a slight difference spread over the whole picture, which the fuzz
    // above would let pass. The output has the form "120.5 (0.00184)", with the share of the full
    // range in brackets; 0.002 is about half a step of 255.
    const std::string mean = test::captureCommand(
        "{ compare -metric MAE " + test::shellQuoted(outputs[i]) + " " + test::shellQuoted(own) + " null: 2>&1; }");
    const std::size_t open = mean.find('(');
    // Without this, npos + 1 would wrap round to 0 and the absolute number in front of the bracket
    // would be read instead.
    ASSERT_NE(open, std::string::npos) << mean;
    EXPECT_LE(std::atof(mean.c_str() + open + 1), 0.002) << outputs[i];
  }
}

TEST_F(ComposerExport, StopAfterTheFifthGivesNoNoticeAndNoPartialFile) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("identify"), "ExifTool and ImageMagick");
  fs::create_directories(folder.file("src"));
  fs::create_directories(folder.file("out"));
  std::vector<std::string> photos = adjustedPhotos(folder.file("src"), 30);
  ASSERT_EQ(photos.size(), 30u);
  // A run long enough for the progress window to open (after 3 seconds) with its Stop,
  // also where the export is quick (120 photos once ended within the 3 seconds); the
  // Stop ends it soon after, so the count costs little.
  for (std::size_t i = 0; i < 390; ++i) {
    const std::string copy = folder.file("src/copy" + std::to_string(i) + ".jpg");
    // Copies are appended behind the 30 originals, so i % 30 keeps naming an original, and the run
    // has 420 files in all. Copying the files carries their XMP along.
    fs::copy_file(photos[i % 30], copy);
    photos.push_back(copy);
  }
  int notices = 0;
  ODAdjustmentsComposerExport::setNotifier([&](const QString&, const QString&) { ++notices; });
  ODAdjustmentsComposerExport::runExport(nullptr, folder.file("src"), pngPreset(), folder.file("out"), photos);
  ASSERT_TRUE(waitFor(
      [&] {
        // With the error code the iterator of an unreadable folder is simply at its end, where the
        // other constructor would throw out of the waiting loop.
        std::error_code ec;
        std::size_t n = 0;
        // Waits for both five finished files and an open window. The run's own end also stops the
        // waiting, so a run that was too quick fails at the assertion below at once and not after
        // ten minutes.
        for (const auto& e : fs::directory_iterator(folder.file("out"), ec))
          if (e.path().extension() == ".png") ++n;
        // The stop button is there once the progress window has opened.
        return (n >= 5 && ODProgressListener::sharedInstance().progressWC()) ||
               ODAdjustmentsComposerExport::lastRunStopped().has_value();
      },
      600000));
  const auto window = ODProgressListener::sharedInstance().progressWC();
  ASSERT_TRUE(window) << "the run ended before the progress window opened";
  // Only asks the run to stop. The folder is looked at after the second wait, when the file in
  // progress has been dealt with.
  window->stopProgress();
  ASSERT_TRUE(waitFor([] { return ODAdjustmentsComposerExport::lastRunStopped().has_value(); }, 600000));
  EXPECT_TRUE(*ODAdjustmentsComposerExport::lastRunStopped());
  EXPECT_EQ(notices, 0);
  std::size_t written = 0;
  for (const auto& e : fs::directory_iterator(folder.file("out"))) {
    ++written;
    EXPECT_EQ(e.path().extension(), ".png") << e.path() << " is a partial file";
    // The error output is joined in, so a PNG that cannot be read yields a message in place of, or
    // next to, the width and fails the comparison.
    EXPECT_EQ(test::captureCommand("identify -format %w " + test::shellQuoted(e.path().string()) + " 2>&1"), "1600")
        << e.path();
  }
  // At least the five files seen before the stop are still there, and fewer than 420 show that the
  // run was really cut short.
  EXPECT_GE(written, 5u);
  EXPECT_LT(written, photos.size());
}

}  // namespace
}  // namespace od
