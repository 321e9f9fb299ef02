/*
 * Tests the save and open panels at three levels: the accessory's rules alone, the real Qt panels
 * driven by typed keys and clicks, and the files that come out, read back by independent tools.
 * Modal dialogs are answered by runners installed through ODWindowController::setModalRunner, and
 * panels and alerts by replaced interface services or by answers queued on the fixture's user.
 * Formats, options and the selection tick live in preferences shared by the whole process, so the
 * tests set the values they depend on first, and several put them back at the end.
 */
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <set>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODLoadAccessoryController.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/App/ODSaveAccessoryController.h"
#include "Controllers/Dialogs/SaveOptions/ODFileExistsWithPreviewDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Backend/Shared/EditingOperations/SelectionOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ProgramSupport.h"

namespace od {
namespace {

using SaveAccessoryTest = apptest::AppFixture;

ODUserDefaultsBridge& prefs() { return *ODUserDefaultsBridge::sharedUserDefaults(); }
int lastSaveFormat() { return int(prefs().integerForKey("lastSaveFileTypeIndex")); }
void setPref(const char* key, std::int64_t value) { prefs().setValueForKey(PropertyValue(value), key); }

/// Plays the user in the option dialogs: runs the action on the dialog, then OK.
struct ChoosingRunner : ODModalRunner {
  std::function<void(ODWindowController&)> action;
  bool pressOk = true;
  long code = 0;
  // No event loop runs here: the action and the click both happen inside this call. The result is
  // the last code handed to stopModalWithCode, or 0 if there was none.
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    if (action) action(controller);
    pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// Installs a ChoosingRunner for as long as the object lives. These do not nest: the destructor
// sets no runner at all rather than the one that was there before, so an outer scope would lose
// its own.
struct ScopedRunner {
  explicit ScopedRunner(std::function<void(ODWindowController&)> action, bool ok = true)
      : runner(std::make_shared<ChoosingRunner>()) {
    runner->action = std::move(action);
    runner->pressOk = ok;
    ODWindowController::setModalRunner(runner);
  }
  ~ScopedRunner() { ODWindowController::setModalRunner(nullptr); }
  std::shared_ptr<ChoosingRunner> runner;
};

/// Runs the format's dialog over the global options, choosing a value as the user does.
void chooseOption(int format, const char* property, const QString& choice) {
  // Capturing by reference is enough, since the dialog is run and answered before this function
  // returns.
  ScopedRunner scripted([&](ODWindowController& c) {
    auto& d = dynamic_cast<ODSaveOptionsDialog&>(c);
    // A choice is looked up by its title first. If there is none, the text is taken as a number,
    // and toLongLong gives 0 for text that is not one.
    if (!d.chooseChoice(property, choice)) d.state().setInteger(property, choice.toLongLong());
  });
  // A fatal assertion leaves only this helper; the test that called it is marked as failed but
  // runs on.
  ASSERT_TRUE(ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, nullptr, format, false, false));
}

// The error stream is joined to the output, so a failed expectation that prints the text also
// shows what the tool complained about.
std::string toolOutput(const std::string& command) { return test::captureCommand(command + " 2>&1"); }

TEST_F(SaveAccessoryTest, TypedNamesChooseTheFormatAndLoseOnlyKnownExtensions) {
  // Both preferences are set before the accessory is made: with no document there is no own
  // format, so setup starts from the stored 3.
  setPref("setFormatFromExtension", 1);
  setPref("lastSaveFileTypeIndex", 3);
  // A plain string plays the name field. It and the event list are declared before the accessory
  // because the listener refers to them until the accessory's observers are removed.
  std::string field;
  std::vector<std::string> events;
  ODSaveAccessoryController::Listener listener;
  listener.formatDidChange = [&](int f) { events.push_back("format " + std::to_string(f)); };
  listener.showAllFormats = [&] { events.push_back("all"); };
  listener.setNameField = [&](const std::string& n) { field = n; };
  listener.nameField = [&] { return field; };
  ODSaveAccessoryController accessory(nullptr, listener);
  accessory.setupForSavePanel();
  EXPECT_EQ(accessory.formatType(), 3);
  // The whole chain runs within this call: the extension is looked up, the preference written, and
  // the preference observer reports the new format to the listener.
  accessory.controlTextDidChange("picture.png");
  EXPECT_EQ(lastSaveFormat(), 26);
  EXPECT_EQ(events.back(), "format 26");
  // An inactive format shows all formats before it is chosen.
  events.clear();
  accessory.controlTextDidChange("frame.tga");
  EXPECT_EQ(events, (std::vector<std::string>{"all", "format 10"}));
  // With the switch off the text is still recorded, but no format is looked up, so the 10 from the
  // .tga name stays.
  setPref("setFormatFromExtension", 0);
  accessory.controlTextDidChange("other.bmp");
  EXPECT_EQ(lastSaveFormat(), 10);

  struct Case {
    const char* name;
    const char* kept;
  };
  // The names fail at different steps: "2024" and "qqq" are short enough but known to no format,
  // "tiffs" is too long to be looked up, and "plain" has no dot at all.
  for (const Case& c : {Case{"photo.jpeg", "photo"}, Case{"Holiday.2024", "Holiday.2024"}, Case{"a.tif", "a"},
                        Case{"scan.tiffs", "scan.tiffs"}, Case{"notes.qqq", "notes.qqq"}, Case{"plain", "plain"}})
    EXPECT_EQ(ODSaveAccessoryController::nameWithoutFormatExtension(c.name), c.kept) << c.name;
  EXPECT_EQ(ODSaveAccessoryController::allowedFileTypes(3), (std::vector<std::string>{"tif", "tiff"}));
  // A dot that is part of the name stays, and the format's extension follows it.
  EXPECT_EQ(pathWithFormatExtension("Holiday.2024", 3), "Holiday.2024.tif");

  // The web-ready switch makes the name field web-ready at once and the confirmed name.
  field = "Größe Bild.png";
  // Turning the switch on changes a preference the accessory observes, and the field is rewritten
  // before the setter returns.
  accessory.setMakeFileNameReadyForWeb(true);
  // The expected text comes from the same bridge function, so this checks that the accessory
  // applies it, not what the conversion does to each letter.
  EXPECT_EQ(field, *ODSaverBridge::fileNameReadyForWeb("Größe Bild.png"));
  EXPECT_EQ(accessory.confirmedName("A B.png"), *ODSaverBridge::fileNameReadyForWeb("A B.png"));
  accessory.setMakeFileNameReadyForWeb(false);
  EXPECT_EQ(accessory.confirmedName("A B.png"), "A B.png");
}

TEST_F(SaveAccessoryTest, NativeFormatAndFilmsTurnOptionsOff) {
  const std::string png = folder.file("doc.png");
  apptest::makePicture(png, 8, 8);
  auto document = open(png);
  ASSERT_TRUE(document);
  // An empty listener is allowed: the accessory tests each callback before it calls it.
  ODSaveAccessoryController accessory(document->documentData(), {});
  setPref("lastSaveFileTypeIndex", 26);
  accessory.setupForSavePanel();
  // Both switches are turned on first, so that finding them off below is the work of the native
  // format's rules and not a starting value.
  accessory.setMergeProfileIntoImage(true);
  accessory.setSaveAllPages(true);
  EXPECT_TRUE(accessory.canSaveSelection());
  accessory.formatDidChanged(91);
  EXPECT_FALSE(accessory.canSaveSelection());
  EXPECT_FALSE(accessory.canMergeProfileIntoImage());
  EXPECT_FALSE(accessory.canSaveAllPages());
  EXPECT_FALSE(accessory.mergeProfileIntoImage());
  EXPECT_FALSE(accessory.saveAllPages());
  // The document has no selection, so the mode was 0 after setup; the 2 can only come from the
  // rules for format 91.
  EXPECT_EQ(accessory.saveSelectionMode(), 2);
  EXPECT_TRUE(ODSaveAccessoryController::enabledOptionsButton(3));
  EXPECT_FALSE(ODSaveAccessoryController::enabledOptionsButton(2));
  EXPECT_FALSE(ODSaveAccessoryController::enabledSplitCheck(91));

  accessory.setSplit(true);
  EXPECT_TRUE(accessory.splitAvailable());
  EXPECT_TRUE(accessory.split());
  // Only the file type in memory changes, which is enough to make splitting unavailable, although
  // the switch was turned on just before.
  document->documentData()->docData()->bildPtr()->FilmTyp = FOUR_CHAR_CODE("GIFf");
  EXPECT_FALSE(accessory.splitAvailable());
  EXPECT_FALSE(accessory.split());
  // The stored preference is looked at too: it reads 0 again although no setter was called after
  // setSplit(true).
  EXPECT_EQ(prefs().integerForKey("split"), 0);
}

// The options the user confirms reach the files the writers make, read back by the
// independent tools.
TEST_F(SaveAccessoryTest, ConfirmedOptionsReachTheWrittenFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo") && test::haveTool("tiffdump") && test::haveTool("identify") &&
                           test::haveTool("pngcheck"),
                       "libtiff-tools, ImageMagick and pngcheck");
  const std::string png = folder.file("source.png");
  apptest::makePicture(png, 24, 16);
  auto document = open(png);
  ASSERT_TRUE(document);
  // The save writes the format chosen last, as after the save panel.
  const auto save = [&](const std::string& name) {
    // The names given here need an extension: substr(1) drops its dot and would throw on an empty
    // string.
    const int format = ODSaveTypesCollection::sharedCollection().formatTypeForFormatExtension(
        std::filesystem::path(name).extension().string().substr(1));
    setPref("lastSaveFileTypeIndex", format);
    ODError error;
    // This has to be an EXPECT, since the lambda returns a path and gtest's fatal assertions work
    // only in functions that return nothing.
    EXPECT_TRUE(document->saveToURL(folder.file(name), std::filesystem::path(name).extension().string().substr(1),
                                    kODSaveToOperation, &error))
        << name << ": " << error.localizedDescription << " " << error.code;
    return folder.file(name);
  };
  struct Case {
    const char* choice;
    const char* scheme;
  };
  // The second text is what tiffinfo prints. Plain LZW and LZW with a predictor share the scheme
  // name, so the second case looks for the predictor's line instead.
  for (const Case& c : {Case{"LZW", "LZW"}, Case{"LZW with Predictor", "horizontal differencing"},
                        Case{"Deflate (ZIP)", "AdobeDeflate"}}) {
    // The dialog stores its values in the global options; nothing is handed to the save directly,
    // so the file shows whether the writer reads them.
    chooseOption(3, "compression", c.choice);
    const std::string info = toolOutput("tiffinfo '" + save(std::string("c.tif")) + "'");
    EXPECT_NE(info.find(c.scheme), std::string::npos) << c.choice << "\n" << info;
  }
  chooseOption(3, "format", "Motorola (big-endian)");
  // A TIFF file begins with its byte order as two letters: 0x4d4d is "MM" for big-endian, 0x4949
  // is "II" for little-endian.
  EXPECT_NE(toolOutput("tiffdump '" + save("be.tif") + "'").find("Magic: 0x4d4d"), std::string::npos);
  chooseOption(3, "format", "Intel (little-endian)");
  EXPECT_NE(toolOutput("tiffdump '" + save("le.tif") + "'").find("Magic: 0x4949"), std::string::npos);

  chooseOption(4, "version", "GIF87a");
  // The six bytes at the start of a GIF file name its version, so they are read raw, without a
  // decoder.
  std::ifstream gif(save("old.gif"), std::ios::binary);
  std::string signature(6, '\0');
  gif.read(signature.data(), 6);
  EXPECT_EQ(signature, "GIF87a");
  // The options outlast the save, so the version is set back before the next GIF is written.
  chooseOption(4, "version", "GIF89a");
  {
    // The value goes straight into the dialog's state, as it is a switch and not a titled choice.
    // The block ends the runner before the file is saved.
    ScopedRunner interlace(
        [](ODWindowController& c) { dynamic_cast<ODSaveOptionsDialog&>(c).state().setBoolean("rowOrder", true); });
    ASSERT_TRUE(ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, nullptr, 4, false, false));
  }
  EXPECT_EQ(toolOutput("identify -format '%[interlace]' '" + save("lace.gif") + "'"), "GIF");

  {
    ScopedRunner interlace(
        [](ODWindowController& c) { dynamic_cast<ODSaveOptionsDialog&>(c).state().setInteger("interlaced", 1); });
    // Format 26 is PNG in the save list, so this confirms the PNG dialog, whose interlacing is an
    // integer where the GIF one is a boolean.
    ASSERT_TRUE(ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, nullptr, 26, false, false));
  }
  EXPECT_NE(toolOutput("pngcheck -v '" + save("lace.png") + "'").find("interlaced"), std::string::npos);

  // A portable bitmap tells its coding in its first two bytes: P1 is the ASCII form, P4 the binary
  // one.
  chooseOption(19, "format", "Plain (ASCII)");
  std::ifstream pbm(save("plain.pbm"), std::ios::binary);
  std::string magic(2, '\0');
  pbm.read(magic.data(), 2);
  EXPECT_EQ(magic, "P1");
}

TEST_F(SaveAccessoryTest, RunLengthBMPOfAGreyImage) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify") && test::havePillow(), "ImageMagick and python3-pil");
  const std::string indexed = folder.file("grey.png");
  // Each row holds eight grey levels in runs of four equal pixels, from 0 for x = 0 to 7 * 20 =
  // 140 for x = 31, so run-length coding has runs to work on.
  ASSERT_TRUE(
      test::runPython(folder.path(),
                      "import sys\nfrom PIL import Image\nim = Image.new('L', (32, 8))\n"
                      "im.putdata([(x // 4) * 20 for y in range(8) for x in range(32)])\nim.save(sys.argv[1])\n",
                      "'" + indexed + "'"));
  auto document = open(indexed);
  ASSERT_TRUE(document);
  chooseOption(9, "compressionBMP", "RLE4/RLE8");
  // Confirming the dialog must have stored the choice; without this check a wrong file could come
  // from the dialog or from the writer.
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODSaveOptionBMPCompression"), 1);
  // Run-length coding is for 4- and 8-bit images.
  ASSERT_EQ(document->documentData()->docData()->bildPtr()->BitsProPixel, 8);
  setPref("lastSaveFileTypeIndex", 9);
  ODError error;
  ASSERT_TRUE(document->saveToURL(folder.file("rle.bmp"), "bmp", kODSaveToOperation, &error));
  // The compression is read from the finished file by ImageMagick, so the program's own reader has
  // no part in the verdict.
  EXPECT_EQ(toolOutput("identify -format '%C' '" + folder.file("rle.bmp") + "'"), "RLE");
}

// The accessory's choice to save only the selection reaches the writer, and only while
// the document has a selection.
TEST_F(SaveAccessoryTest, SelectionOnlyChoiceReachesTheWriter) {
  const std::string png = folder.file("selected.png");
  apptest::makePicture(png, 12, 8);
  auto document = open(png);
  ASSERT_TRUE(document);
  std::vector<bool> onlySelection;
  // The writer is replaced by one that notes the selection flag and reports success, so these
  // saves write no picture.
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool selection,
                                         bool, bool) {
    onlySelection.push_back(selection);
    return true;
  });
  // The current services are copied and only the save panel is exchanged, so everything else
  // answers as the fixture set it up.
  ODInterfaceServices services = interfaceServices();
  int mode = 1;
  // The mode is captured by reference, so changing the variable later changes what the next panel
  // answers.
  services.savePanel = [&](const ODSavePanelRequest&) {
    return std::optional<ODSavePanelAnswer>(ODSavePanelAnswer{folder.file("part.png"), 26, mode});
  };
  installInterfaceServices(std::move(services));
  const auto saveAs = [&] { document->runModalSavePanelForSaveOperation(kODSaveAsOperation, {}); };
  saveAs();
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), document->documentData()->docData().get(), false,
                    false, CGRectMake(1, 1, 4, 3));
  saveAs();
  mode = 3;
  saveAs();
  // The three saves in order: mode 1 without a selection saves the whole, mode 1 with one saves
  // the part, and mode 3 saves the whole although the selection is still there.
  EXPECT_EQ(onlySelection, (std::vector<bool>{false, true, false}));
}

// A save of only the selection writes the selection and leaves the document as it was:
// its file, name and edited mark, and the original (never trashed for the part).
// The panel's tick over a selection starts from the user's last choice.
TEST_F(SaveAccessoryTest, ASelectionSaveLeavesTheDocumentItsFileAndMark) {
  const std::string png = folder.file("whole.png");
  apptest::makePicture(png, 20, 14);
  // The bytes are kept from before the save, so that the file can be shown to be untouched and not
  // merely still present.
  const std::vector<std::uint8_t> original = test::readFileBytes(png);
  auto document = open(png);
  ASSERT_TRUE(document);
  auto data = document->documentData();
  // Each call builds a new accessory, as a newly opened panel would, so what carries over can only
  // come from the preferences.
  const auto tickAtStart = [&] {
    ODSaveAccessoryController accessory(data, {});
    accessory.setupForSavePanel();
    return accessory.saveSelectionMode();
  };
  EXPECT_EQ(tickAtStart(), 0) << "no selection: no choice";
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), data->docData().get(), false, false,
                    CGRectMake(2, 3, 5, 4));
  EXPECT_EQ(tickAtStart(), 3) << "a selection alone does not tick it";
  // The remembered tick starts as off, so the order 1, 3, 1 makes every round change the stored
  // value; a choice that was not saved would show.
  for (const std::int32_t chosen : {1, 3, 1}) {
    ODSaveAccessoryController accessory(data, {});
    accessory.setupForSavePanel();
    accessory.setSaveSelectionMode(chosen);
    EXPECT_EQ(tickAtStart(), chosen);
  }

  // The document is edited first: an edited mark that survives the save means something only if it
  // was set before.
  apptest::editPixels(*document);
  // With this preference on, a save taken for a complete one could remove the picture's file,
  // which the byte comparison below would notice. It is turned off again straight after the save.
  UserDefaults::standardUserDefaults().setBool(true, "ODShouldDeleteOriginalAfterSave");
  user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("part.png"), 26, 1});
  bool saved = false;
  document->runModalSavePanelForSaveOperation(kODSaveAsOperation, [&](ODDocument*, bool ok) { saved = ok; });
  UserDefaults::standardUserDefaults().setBool(false, "ODShouldDeleteOriginalAfterSave");
  EXPECT_TRUE(saved);
  // Pillow reads the size independently. The selection began at (2, 3) and was 5 by 4, and print
  // adds the line end.
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + folder.file("part.png") +
                                 "').size)\""),
            "(5, 4)\n");
  EXPECT_EQ(document->fileURL(), png);
  EXPECT_EQ(document->displayName(), "whole.png");
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(test::readFileBytes(png), original);
  user.questions.clear();
  // Closing an edited document asks once; this answer leaves it open, which also proves that the
  // edits still count as unsaved.
  user.answers = {kODAlertOtherReturn};
  document->performClose();
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_FALSE(document->isClosed());
}

// Only the selection saved over the picture's own file: the question says the selection
// replaces the file and shows the selection as the new file; once written, the window
// holds the file as written (the selection, saved), so the next save neither finds the
// file changed by another program nor offers to revert to it.
TEST_F(SaveAccessoryTest, ASelectionSavedOverItsOwnFileIsWhatTheWindowHolds) {
  const std::string png = folder.file("whole.png");
  apptest::makePicture(png, 20, 14);
  auto document = open(png);
  ASSERT_TRUE(document);
  auto data = document->documentData();
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), data->docData().get(), false, false,
                    CGRectMake(2, 3, 5, 4));
  // With the tick remembered, the first panel starts in selection mode by itself; the second round
  // has to choose the whole picture explicitly.
  UserDefaults::standardUserDefaults().setBool(true, "ODSaveSelectionOnly");
  for (const bool selectionOnly : {true, false}) {
    SCOPED_TRACE(selectionOnly ? "the selection" : "the whole picture");
    ODSavePanelRequest request;
    request.directory = folder.path();
    request.formatIndex = 26;
    request.documentData = data;
    ODSavePanel panel(request);
    if (!selectionOnly) panel.accessoryController().setSaveSelectionMode(3);
    panel.selectFile(QStringLiteral("whole.png"));
    user.questions.clear();
    // Cancelling writes nothing, so the file is still 20 by 14 when the second round compares
    // against it.
    user.answers = {kODAlertDefaultReturn};  // Cancel
    panel.accept();
    ASSERT_EQ(user.questions.size(), 1u);
    const ODAlertRequest& asked = user.questions.front();
    // Both sides are truth values: the words must be there for the selection and must be absent
    // for the whole picture.
    EXPECT_EQ(asked.message.find("with the selection") != std::string::npos, selectionOnly) << asked.message;
    auto* comparison = static_cast<ODOverwriteFileAccessoryViewController*>(asked.accessoryView);
    ASSERT_TRUE(comparison);
    EXPECT_EQ(comparison->existingFilePixelsLabel()->text(), QStringLiteral("20 \u00D7 14"));
    EXPECT_EQ(comparison->replacingFilePixelsLabel()->text(),
              selectionOnly ? QStringLiteral("5 \u00D7 4") : QStringLiteral("20 \u00D7 14"));
  }

  // The edit makes the document dirty, so the clean mark expected after the save has to come from
  // the save.
  apptest::editPixels(*document);
  user.saveAnswers.push_back(ODSavePanelAnswer{png, 26, 1});
  bool saved = false;
  document->runModalSavePanelForSaveOperation(kODSaveAsOperation, [&](ODDocument*, bool ok) { saved = ok; });
  // The tick is removed from the preferences before the assertions that could end the test, so it
  // does not stay behind.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODSaveSelectionOnly");
  ASSERT_TRUE(saved);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + png +
                                 "').size)\""),
            "(5, 4)\n");
  EXPECT_EQ(document->fileURL(), png);
  // The picture in memory has shrunk as well: the window now holds the 5 by 4 part that was
  // written, not the 20 by 14 whole.
  EXPECT_EQ(getImageWidth(document->documentData()->docData().get()), 5);
  EXPECT_EQ(getImageHeight(document->documentData()->docData().get()), 4);
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(document->fileChangedOnDisk());
  // The list is emptied first, so that the check after it speaks only of questions asked by
  // mayWriteOverChangedFile.
  user.questions.clear();
  EXPECT_TRUE(document->mayWriteOverChangedFile());
  EXPECT_TRUE(user.questions.empty());
}

// What one process confirmed is what the next one saves with.
TEST_F(SaveAccessoryTest, ASecondProcessSavesWithTheStoredOptions) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  const std::string program = test::ordalithProgram();
  ASSERT_FALSE(program.empty());
  const std::string png = folder.file("in.png");
  apptest::makePicture(png, 12, 12);
  chooseOption(3, "compression", "LZW");
  // The preferences have to be written out before the other process starts, as it reads them from
  // storage and not from this process's memory.
  ASSERT_TRUE(UserDefaults::standardUserDefaults().synchronize());
  bool ok = false;
  // The command line names the format but no compression, so LZW in the result can come only from
  // the stored options.
  test::captureCommand("cd '" + folder.path() + "' && '" + program + "' -convert in.png -format TIF -to out.tif", &ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(toolOutput("tiffinfo '" + folder.file("out.tif") + "'").find("LZW"), std::string::npos);
}

TEST_F(SaveAccessoryTest, AskBeforeSaveRefusalEndsTheExport) {
  const std::string png = folder.file("ask.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  ODDocumentData* data = document->documentData()->docData().get();
  installQtInterface();
  int cancelled = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODExportDialogWasCanceledNotification",
      ODNotificationCenter::Observer([&](const std::string&, const void*) { ++cancelled; }));
  {
    // An empty action with OK turned off makes the runner press Cancel in whatever options dialog
    // appears.
    ScopedRunner refuse({}, false);
    EXPECT_FALSE(showFormatOptionsDialog(data, 3, false, false));
    EXPECT_EQ(cancelled, 1);
    // Format 2 has no options dialog, so there is nothing to refuse: the call succeeds under the
    // same runner and the count stays at 1.
    EXPECT_TRUE(showFormatOptionsDialog(data, 2, false, false));
  }
  EXPECT_EQ(cancelled, 1);
  // The observer writes to a local variable, so it is removed before that variable goes out of
  // scope.
  ODNotificationCenter::defaultCenter().removeObserver(token);
}

// The real Save As panel on the offscreen screen: the accessory sits under the file
// list, a typed "a.tif" chooses TIFF, Options... sets LZW, and Save writes it.
TEST_F(SaveAccessoryTest, SaveAsPanelCarriesTheAccessoryAndItsOptionsReachTheFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  const std::string png = folder.file("window.png");
  apptest::makePicture(png, 20, 14);
  auto document = open(png);
  ASSERT_TRUE(document);
  setPref("setFormatFromExtension", 1);
  setPref("lastSaveFileTypeIndex", 26);
  // This runner waits for the click on Options further down. The window name shows that the dialog
  // belongs to the format typed, not to the PNG the panel started with.
  ScopedRunner lzw([](ODWindowController& c) {
    EXPECT_EQ(c.windowName(), "ODSaveOptionsTIFFDialog");
    EXPECT_TRUE(dynamic_cast<ODSaveOptionsDialog&>(c).chooseChoice("compression", "LZW"));
  });
  bool sawAccessory = false;
  ODInterfaceServices services = interfaceServices();
  services.savePanel = [&](const ODSavePanelRequest& request) -> std::optional<ODSavePanelAnswer> {
    ODSavePanel panel(request);
    panel.setDirectory(QString::fromStdString(folder.path()));
    // exec blocks until the panel is closed, so the user's part is queued beforehand and runs once
    // the panel's event loop turns. The references stay valid because exec has not returned by
    // then.
    QTimer::singleShot(0, &panel, [&] {
      // Pending layout and paint events are handled first; otherwise the picture and the positions
      // could be those of an unfinished panel.
      QCoreApplication::processEvents();
      const QImage shot = panel.grab().toImage();
      // The file list shown: the list or the detail view of the panel.
      QWidget* list = panel.findChild<QListView*>(QStringLiteral("listView"));
      // The file dialog owns both views and shows one at a time, so the tree replaces the list
      // only when it is visible.
      if (QWidget* tree = panel.findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->isVisible())
        list = tree;
      QWidget* accessory = panel.accessoryView();
      ASSERT_TRUE(list && accessory);
      // Both positions are converted to the panel's coordinates, because the two widgets need not
      // share a parent.
      const int listBottom = list->mapTo(&panel, QPoint(0, list->height())).y();
      const QRect area(accessory->mapTo(&panel, QPoint(0, 0)), accessory->size());
      sawAccessory = area.top() >= listBottom && accessory->isVisible();
      EXPECT_TRUE(sawAccessory) << area.top() << " " << listBottom << " " << accessory->isVisible();
      // Its area shows controls, not the bare background.
      std::set<QRgb> colours;
      // Every second pixel in both directions is enough to tell drawn controls from an area of one
      // flat colour.
      for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2) colours.insert(shot.pixel(x, y));
      EXPECT_GT(colours.size(), 4u);
      panel.nameField()->clear();
      QTest::keyClicks(panel.nameField(), QStringLiteral("a.tif"));
      // The format follows when the typing pauses, so the test waits for the pop-up. Clicking
      // Options earlier would open the dialog of format 26.
      EXPECT_TRUE(QTest::qWaitFor([&] { return ODMenuHelper::selectedTag(panel.formatPopUp()) == 3; }, 3000));
      panel.optionsButton()->click();
      QCoreApplication::processEvents();
      // Accepting ends exec, and the answer is then read from the panel while it still exists.
      panel.accept();
    });
    panel.exec();
    return panel.answer();
  };
  installInterfaceServices(std::move(services));
  bool saved = false;
  document->runModalSavePanelForSaveOperation(kODSaveAsOperation, [&](ODDocument*, bool ok) { saved = ok; });
  // Checked outside the panel as well, since this fails too if the queued steps never ran.
  EXPECT_TRUE(sawAccessory);
  EXPECT_TRUE(saved);
  EXPECT_NE(toolOutput("tiffinfo '" + folder.file("a.tif") + "'").find("LZW"), std::string::npos);
}

// The file panels' detail columns in a panel narrower than their texts together: the
// size, kind and date of every file show whole (the section at least as wide as the
// text), and the name, which takes the rest, is elided in its middle.
TEST_F(SaveAccessoryTest, FilePanelColumnsShowKindAndDateWhole) {
  // The listing goes by name, size and date, so a single byte stands for each picture.
  for (const char* name : {"holiday-picture-with-a-long-name.jpeg", "b.tif", "c.png"})
    std::ofstream(folder.file(name)) << "x";
  QFileDialog panel;
  // Only Qt's own dialog is built from widgets that can be found and measured; a native one has no
  // tree view to look up.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  fitFileDialogColumns(&panel);
  panel.setViewMode(QFileDialog::Detail);
  panel.setDirectory(QString::fromStdString(folder.path()));
  panel.resize(520, 400);
  panel.show();
  auto* tree = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  QAbstractItemModel* model = tree->model();
  // The file system model fills itself in the background, so the rows are waited for, up to five
  // seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(tree->rootIndex()) == 3; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(tree->textElideMode(), Qt::ElideMiddle);
  const QFontMetrics metrics(tree->font());
  for (int row = 0; row < 3; ++row)
    for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column) {
      // Hidden columns are passed over here and in the sum below, as they take no room in the
      // view.
      if (tree->isColumnHidden(column)) continue;
      const QString text = model->index(row, column, tree->rootIndex()).data().toString();
      // The width is compared with the advance of the text in the tree's own font: a narrower
      // section would cut the text.
      EXPECT_GE(tree->columnWidth(column), metrics.horizontalAdvance(text)) << text.toStdString();
    }
  // The name column has what is left of the view, all of it.
  int others = 0;
  for (int column = 1; column < model->columnCount(tree->rootIndex()); ++column)
    if (!tree->isColumnHidden(column)) others += tree->columnWidth(column);
  // One pixel of slack is allowed between the sum of the columns and the width of the view.
  EXPECT_GE(tree->columnWidth(0) + others, tree->viewport()->width() - 1);
}

// The format follows the typed extension once the typing pauses or the name is
// accepted, never each keystroke: ".c" on the way to ".cur" (C source), ".b" on the way
// to ".bpg" (a text picture's extension) would take the name apart.
TEST_F(SaveAccessoryTest, TypedNameChoosesTheFormatWhenTheTypingSettles) {
  setPref("setFormatFromExtension", 1);
  struct Case {
    const char* typed;
    int format;
  };
  // No extension here belongs to format 26, so every case has to move the preference away from
  // where the round starts.
  for (const Case& c : {Case{"w7.cur", 59}, Case{"w8.bpg", 92}, Case{"w1.webp", 85}, Case{"w2.jpeg", 11},
                        Case{"w3.fits", 76}, Case{"w4.plt", 13}, Case{"w9.odimgd", 91}}) {
    // Each round starts from 26 again; otherwise the format left by the previous case could hide a
    // missed change.
    setPref("lastSaveFileTypeIndex", 26);
    ODSavePanelRequest request;
    request.title = "Save As";
    request.suggestedName = "picture.png";
    ODSavePanel panel(request);
    panel.setDirectory(QString::fromStdString(folder.path()));
    panel.show();
    QLineEdit* field = panel.nameField();
    ASSERT_TRUE(field);
    field->setFocus();
    field->clear();
    // keyClicks sends the keys without a pause between them, so the panel does not yet regard the
    // name as settled.
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    // Typed in one go: the name is as typed and the format not yet changed.
    EXPECT_EQ(field->text().toStdString(), c.typed);
    EXPECT_EQ(lastSaveFormat(), 26) << c.typed;
    // After the pause the extension decides and the name stays as typed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastSaveFormat() == c.format; }, 3000)) << c.typed;
    EXPECT_EQ(field->text().toStdString(), c.typed);
    EXPECT_EQ(ODMenuHelper::selectedTag(panel.formatPopUp()), c.format) << c.typed;
    // Accepted at once after typing, the name's extension decides too.
    setPref("lastSaveFileTypeIndex", 26);
    field->clear();
    // The prefix makes the text differ from the one already settled. The same name again would be
    // skipped as seen, and the format would stay at 26.
    const std::string again = std::string("next-") + c.typed;
    QTest::keyClicks(field, QString::fromStdString(again));
    // There is no wait this time: accepting has to settle the name itself before the answer is put
    // together.
    panel.accept();
    ASSERT_TRUE(panel.answer()) << c.typed;
    EXPECT_EQ(panel.answer()->formatIndex, c.format) << c.typed;
    EXPECT_EQ(std::filesystem::path(panel.answer()->path).filename().string(), again);
  }
}

// The question whether to replace a taken name shows the file in the way beside the
// document's own file; the panel keeps one comparison for all its questions, which goes
// back to it when a question ends. Cancel keeps the panel open, Replace accepts.
TEST_F(SaveAccessoryTest, ReplaceQuestionComparesTheFileInTheWayWithTheDocumentsFile) {
  const std::string png = folder.file("mine.png");
  // The two pictures differ in both width and height, so a comparison with its sides swapped would
  // show in the labels.
  apptest::makePicture(png, 20, 14);
  const std::string taken = folder.file("taken.png");
  apptest::makePicture(taken, 30, 12);
  auto document = open(png);
  ASSERT_TRUE(document);
  setPref("setFormatFromExtension", 1);
  setPref("lastSaveFileTypeIndex", 26);

  // Answers an alert by the return code of a button, where the ChoosingRunner above knows only OK
  // and Cancel. The act function may look at the alert before it picks the code.
  struct AlertRunner : ODModalRunner {
    std::function<int(ODAlertDialog&)> act;
    long runModalForWindow(ODWindowController& controller, QDialog&) override {
      auto& alert = dynamic_cast<ODAlertDialog&>(controller);
      alert.clickButtonWithReturnCode(act(alert));
      return 0;
    }
    void stopModalWithCode(long) override {}
  };
  auto runner = std::make_shared<AlertRunner>();
  ODWindowController::setModalRunner(runner);
  ODInterfaceServices services = interfaceServices();
  // The real alert dialog takes the place of the scripted answers, so the comparison is really put
  // inside a window.
  services.alert = ODAlertDialog::runAlert;
  installInterfaceServices(std::move(services));

  ODSavePanelRequest request;
  request.title = "Save As";
  request.documentData = document->documentData();
  ODSavePanel panel(request);
  panel.setDirectory(QString::fromStdString(folder.path()));
  panel.show();
  std::vector<ODOverwriteFileAccessoryViewController*> seen;
  // Cancel comes first, then Replace. The panel must survive the first answer for the second round
  // to be possible at all.
  for (const int answer : {kODAlertDefaultReturn, kODAlertAlternateReturn}) {
    runner->act = [&](ODAlertDialog& alert) {
      auto* comparison = static_cast<ODOverwriteFileAccessoryViewController*>(alert.request().accessoryView);
      EXPECT_TRUE(comparison);
      // Even without a comparison the code is returned, so the question is still closed and the
      // test goes on to report the failure.
      if (!comparison) return answer;
      seen.push_back(comparison);
      EXPECT_EQ(comparison->window(), alert.window()) << "shown inside the question";
      // The file in the way is 30 by 12 and the document's own is 20 by 14; the paths below tie
      // each size to its file.
      EXPECT_EQ(comparison->existingFilePixelsLabel()->text().toStdString(), "30 \u00D7 12");
      EXPECT_EQ(comparison->replacingFilePixelsLabel()->text().toStdString(), "20 \u00D7 14");
      EXPECT_EQ(comparison->existingFilePath(), taken);
      EXPECT_EQ(comparison->replacingFilePath(), png);
      for (QLabel* label : {comparison->existingFileSizeLabel(), comparison->replacingFileModificationDateLabel()})
        EXPECT_NE(label->text().toStdString(), "-");
      EXPECT_FALSE(comparison->existingFileImageView()->pixmap().isNull());
      return answer;
    };
    panel.nameField()->clear();
    QTest::keyClicks(panel.nameField(), QStringLiteral("taken.png"));
    panel.accept();
    // One question per accept: one comparison seen after the Cancel round, two after the Replace
    // round.
    ASSERT_EQ(seen.size(), answer == kODAlertDefaultReturn ? 1u : 2u);
    // Once the question is over, the comparison must be the panel's child again; left in the
    // alert, it would be destroyed along with it.
    EXPECT_EQ(seen.back()->parentWidget(), &panel);
    // After Cancel the panel holds no answer, and only the Replace round produces one.
    EXPECT_EQ(bool(panel.answer()), answer == kODAlertAlternateReturn);
  }
  EXPECT_EQ(seen[0], seen[1]) << "one comparison kept by the panel";
  EXPECT_EQ(panel.answer()->path, taken);
  // The runner is set for the whole process, so it is taken out before the next test runs a
  // dialog.
  ODWindowController::setModalRunner(nullptr);
}

// The open panel with PNG chosen lists only the PNG files; its choice is remembered.
TEST_F(SaveAccessoryTest, OpenPanelListsOnlyTheFilesOfTheChosenFormat) {
  // The second name has its extension in capitals, so the filter has to ignore case to list it.
  for (const char* name : {"one.png", "two.PNG", "three.jpg", "four.txt"}) std::ofstream(folder.file(name)) << "x";
  std::filesystem::create_directory(folder.file("sub"));
  // The open list has its own numbering: PNG is 73 here but 26 among the save formats.
  ODBaseLoadAccessoryController::setLastOpenFileTypeIndex(73);
  ODOpenPanel panel;
  panel.setDirectory(QString::fromStdString(folder.path()));
  panel.show();
  QStringList names;
  // The listing arrives through events, so it is polled, with pauses of 10 ms and at most 200
  // rounds, about two seconds.
  for (int i = 0; i < 200 && names.size() < 2; ++i) {
    QCoreApplication::processEvents();
    names = panel.listedNames();
    if (names.size() < 2) QThread::msleep(10);
  }
  // The panel's order is not under test, so the names are sorted before they are compared.
  names.sort();
  EXPECT_EQ(names, (QStringList{"one.png", "two.PNG"}));
  EXPECT_EQ(panel.accessoryController().currentFileFormat(), 73);
  EXPECT_FALSE(panel.previewButton()->isEnabled());
  // A folder stays enabled under any format, otherwise the user could not go into it to look for
  // files.
  EXPECT_TRUE(panel.accessoryController().shouldEnableFile(folder.file("sub")));
  EXPECT_FALSE(panel.accessoryController().shouldEnableFile(folder.file("four.txt")));
  // All formats take every file but the refused Finder types.
  panel.accessoryController().formatDidChanged(1);
  EXPECT_EQ(ODBaseLoadAccessoryController::lastOpenFileTypeIndex(), 1);
  EXPECT_TRUE(panel.accessoryController().shouldEnableFile(folder.file("four.txt")));
  panel.hide();
  EXPECT_TRUE(ODLoadAccessoryController::validatePreviewButton(1));
}

// Finder types decide before extensions: the system's own types stay refused even with
// all formats, and a file of the chosen format's type is taken whatever its name.
TEST_F(SaveAccessoryTest, OpenFilterReadsFinderTypes) {
  // Makes a file and gives it a Finder type; four spaces mean a file without one, which is left as
  // created. The result is false when the type could not be stored.
  const auto typed = [&](const std::string& name, const char* type) {
    const std::string path = folder.file(name);
    std::ofstream(path) << "x";
    if (std::string(type) == "    ") return true;
    FSRef ref;
    FileInfo info{};
    // The four letters are packed with the first one highest, so "PNGf" becomes 0x504E4766. The
    // cast to an unsigned byte keeps a negative char from spilling into the other bytes.
    info.fileType = OSType(std::uint8_t(type[0])) << 24 | OSType(std::uint8_t(type[1])) << 16 |
                    OSType(std::uint8_t(type[2])) << 8 | OSType(std::uint8_t(type[3]));
    // The type is read back after it is set, because a call that reports success does not prove
    // that it was kept; 0x20202020 is four spaces, no type.
    return FSRefFromPOSIXPath(path, &ref) == noErr && setFSRefFinderInfo(&ref, &info) == noErr &&
           getFSRefFinderInfo(&ref, &info) == noErr && info.fileType != OSType(0x20202020);
  };
  // Without stored types there is nothing to decide by, so the test is skipped rather than failed.
  if (!typed("system", "ZSYS")) GTEST_SKIP() << "the file system keeps no extended attributes";
  ASSERT_TRUE(typed("picture", "PNGf"));
  ASSERT_TRUE(typed("a.png", "    "));
  ASSERT_TRUE(typed("a.txt", "    "));
  ODLoadAccessoryController accessory;
  accessory.formatDidChanged(1);
  EXPECT_FALSE(accessory.shouldEnableFile(folder.file("system")));
  EXPECT_TRUE(accessory.shouldEnableFile(folder.file("a.txt")));
  accessory.formatDidChanged(73);
  // This file has no extension at all, so only its type can have let it through.
  EXPECT_TRUE(accessory.shouldEnableFile(folder.file("picture")));
  EXPECT_TRUE(accessory.shouldEnableFile(folder.file("a.png")));
  EXPECT_FALSE(accessory.shouldEnableFile(folder.file("a.txt")));
  // No file of this name was made, and format 73 is still chosen; the filter nevertheless lets the
  // dotted name pass.
  EXPECT_TRUE(accessory.shouldEnableFile(folder.file(".hidden")));
}

// The order a show chosen in the slide-show panel starts in.
TEST_F(SaveAccessoryTest, SlideShowStartOrderFromTheSettings) {
  struct Case {
    bool random;
    std::int64_t stored;
    ODSlideShowStartOrder expected;
  };
  // The stored number counts from 1 and the result from 0, so 3 gives 2. Values of 0 and -7 are
  // held at the first slide, and with random order the stored 4 is ignored and the index is 0.
  const Case cases[] = {
      {false, 1, {false, 0, true}},  {false, 3, {false, 2, true}}, {false, 0, {false, 0, true}},
      {false, -7, {false, 0, true}}, {true, 4, {true, 0, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ODSlideShowLoadAccessoryController::startOrderFor(c.random, c.stored), c.expected)
        << c.random << " " << c.stored;
  // Read when asked: the registered first slide is 1, and a change counts at once.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODOrderForSlideShowIndex");
  UserDefaults::standardUserDefaults().removeObjectForKey("ODUseRandomOrderForSlideShow");
  EXPECT_EQ(ODSlideShowLoadAccessoryController::startOrder(), (ODSlideShowStartOrder{false, 0, true}));
  ODSlideShowLoadAccessoryController::setStartIndex(5);
  EXPECT_EQ(ODSlideShowLoadAccessoryController::startOrder(), (ODSlideShowStartOrder{false, 4, true}));
  ODSlideShowLoadAccessoryController::setRandomOrder(true);
  EXPECT_TRUE(ODSlideShowLoadAccessoryController::startOrder().random);
  // Both settings are put back, as they would otherwise carry over into later tests.
  ODSlideShowLoadAccessoryController::setRandomOrder(false);
  ODSlideShowLoadAccessoryController::setStartIndex(1);
}

// The slide-show panel keeps its order controls in the preferences, filters by format,
// and takes a chosen folder (or the folder shown) instead of entering it.
TEST_F(SaveAccessoryTest, SlideShowPanelChoosesFoldersAndKeepsTheOrder) {
  std::filesystem::create_directory(folder.file("show"));
  std::ofstream(folder.file("show/a.png")) << "x";
  // These values differ from the registered ones, so the fields can show them only by reading the
  // preferences.
  ODSlideShowLoadAccessoryController::setStartIndex(3);
  ODSlideShowLoadAccessoryController::setRandomOrder(false);
  ODBaseLoadAccessoryController::setLastOpenFileTypeIndex(73);
  {
    ODSlideShowOpenPanel panel(QStringLiteral("Slide Show"));
    EXPECT_EQ(panel.startIndexField()->value(), 3);
    EXPECT_FALSE(panel.randomOrderBox()->isChecked());
    EXPECT_TRUE(panel.startIndexField()->isEnabled());
    // The preference follows the field at once, without waiting for the panel to be accepted.
    panel.startIndexField()->setValue(2);
    EXPECT_EQ(ODSlideShowLoadAccessoryController::startIndex(), 2);
    panel.randomOrderBox()->setChecked(true);
    EXPECT_TRUE(ODSlideShowLoadAccessoryController::isRandomOrder());
    // A first slide means nothing in random order, so ticking the box disables the number.
    EXPECT_FALSE(panel.startIndexField()->isEnabled());

    const auto extensions = panel.accessoryController().formatExtensions();
    // The extensions are optional: a chosen format gives a list, while all formats, index 1, give
    // no value at all, which is different from an empty list.
    ASSERT_TRUE(extensions);
    EXPECT_NE(std::find(extensions->begin(), extensions->end(), "PNG"), extensions->end());
    panel.accessoryController().formatDidChanged(1);
    EXPECT_FALSE(panel.accessoryController().formatExtensions());

    // The panel offers no accessor for this field, so it is found by the object name Qt gives the
    // name field of its file dialog.
    auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // The full path of the folder is entered; a plain file dialog would go into it on accept and
    // stay open.
    name->setText(QString::fromStdString(folder.file("show")));
    panel.accept();
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPaths(), std::vector<std::string>{folder.file("show")});
  }
  {
    ODSlideShowOpenPanel panel(QStringLiteral("Slide Show"));
    // The tick set in the first panel has to reach this new one through the preferences.
    EXPECT_TRUE(panel.randomOrderBox()->isChecked());
    panel.setDirectory(QString::fromStdString(folder.file("show")));
    // Nothing is selected or typed, so accepting has to fall back on the folder shown.
    panel.accept();
    ASSERT_EQ(panel.chosenPaths().size(), 1u);
    // The two paths may be spelled differently, through a link for instance, so they are compared
    // as places on disk and not as text.
    EXPECT_TRUE(std::filesystem::equivalent(panel.chosenPaths()[0], folder.file("show")));
  }
  ODSlideShowLoadAccessoryController::setRandomOrder(false);
  ODSlideShowLoadAccessoryController::setStartIndex(1);
}

}  // namespace
}  // namespace od
