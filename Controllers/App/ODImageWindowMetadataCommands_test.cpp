// The image window's File Info and colour profile commands as the user reaches them: the
// real window's Image menu, the dialogs run offscreen with the user's part scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <filesystem>
#include <mutex>

#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/Metadata/ODBrowserMetadataPreviewController.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODScriptWindows.h"
#include "Controllers/ImageWindow/ODImageWindowToolbar.h"
#include "Metadata/Dialogs/ODEditColorProfileDialog.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"
#include "Scripting/ODWindowScripting.h"
#include "tests/IPTCFixtureSupport.h"

namespace od {
namespace {

using apptest::menuItem;

class ImageWindowMetadataCommands : public apptest::ScriptedImageWindowFixture {
 protected:
  /// The window each dialog ran for, noted by the user's part before the step.
  void script(std::function<void(ODWindowController&)> step) {
    runner->controllerScript = [this, step](ODWindowController& controller, QDialog&) {
      host = controller.hostWindow();
      step(controller);
    };
  }
  /// Saves the document where it is, as File > Save does, and answers whether the save
  /// said it saved once the work it queued on the main thread has run.
  bool savedInPlace() {
    bool saved = false;
    document->saveDocument([&saved](ODDocument*, bool ok) { saved = ok; });
    drainMainQueue();
    return saved;
  }
  QWidget* host = nullptr;
};

/// Runs the window method name with value on the front window, as a script does.
void runOnFrontWindow(const char* name, const QString& value) {
  const std::vector<ODScriptWindowEntry> windows = scriptWindowsFrontToBack();
  ASSERT_FALSE(windows.empty());
  const ODWindowScriptMethod* method = findWindowScriptMethod(QString::fromLatin1(name));
  ASSERT_NE(method, nullptr) << name;
  ODWindowScriptCommand command;
  command.setDirectParameter(value);
  runWindowScriptMethod(*method, command, *windows.front().window);
  ASSERT_EQ(command.scriptErrorNumber(), 0) << name << ": " << command.scriptErrorString().toStdString();
}

// File Info: Cancel keeps the record and the document as they were; OK stores the typed
// fields in the image and marks the document changed.
TEST_F(ImageWindowMetadataCommands, FileInfoMarksTheDocumentChangedOnOK) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  auto typeCity = [](ODWindowController& c) {
    auto* dialog = dynamic_cast<ODEditFileInfoDialog*>(&c);
    ASSERT_NE(dialog, nullptr);
    dialog->state().setValue(ODFileInfoState::city, "Oslo");
  };
  script(typeCity);
  runner->cancels = true;
  trigger(window, "editFileInfo:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(host, window->window());
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(document->documentData()->isLocationDataAvailable());

  runner->cancels = false;
  trigger(window, "editFileInfo:");
  EXPECT_EQ(runner->runs, 2);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->documentData()->isLocationDataAvailable());
  // The XMP the picture is saved with follows what was typed.
  EXPECT_NE(copyDocXMPString(document->documentData()->docData().get()).value_or("").find("Oslo"), std::string::npos);
}

// A script's IPTC setters on the real window, then Save: each field given changes in
// IPTC and in its XMP mirror alike, every other IPTC dataset and XMP property (1,200
// keywords among them, some holding ";") stays as another program wrote it, and the
// setters count as edits, so that Close would ask. Every IPTC setter of the window's
// methods has its row.
TEST_F(ImageWindowMetadataCommands, ScriptIPTCSettersThenSaveMoveIPTCAndXMPTogether) {
  const std::string jpeg = folder.file("tagged.jpg");
  apptest::makePicture(jpeg, 24, 16);
  ASSERT_TRUE(test::writeIPTCFixture(jpeg));
  const QJsonObject before = test::iptcAndXMP(jpeg);
  ASSERT_EQ(test::listTag(before, "File:Comment"), std::vector<std::string>{test::fixtureComment()});
  ASSERT_EQ(test::listTag(before, "IPTC:Destination"), std::vector<std::string>{"Desk"});
  ASSERT_EQ(test::listTag(before, "IPTC:Keywords").size(), 1200u);
  ASSERT_EQ(test::listTag(before, "XMP-dc:Subject").size(), 1200u);
  ODImageDocumentWindowController* window = launchWith(jpeg);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  const std::vector<ODScriptWindowEntry> windows = scriptWindowsFrontToBack();
  ASSERT_FALSE(windows.empty());
  ODScriptWindow& scripted = *windows.front().window;
  ASSERT_EQ(scripted.kind(), ODScriptWindow::Kind::image);

  QStringList keywords;
  std::vector<std::string> keywordTexts;
  for (const std::string& k : test::fixtureKeywords()) {
    keywords.push_back(QString::fromStdString(k + " new"));
    keywordTexts.push_back(k + " new");
  }
  struct Row {
    const char* method;
    QVariant value;
    const char* iptc;
    const char* xmp;
    std::vector<std::string> expected;  // as ExifTool shows it in both
    std::vector<std::string> expectedXMP = {};  // where the mirror shows more
  };
  const std::vector<Row> rows = {
      {"SetIPTCCaption", "Légende ☀ neu", "IPTC:Caption-Abstract", "XMP-dc:Description", {"Légende ☀ neu"}},
      {"SetIPTCCaptionWriter", "Writer", "IPTC:Writer-Editor", "XMP-photoshop:CaptionWriter", {"Writer"}},
      {"SetIPTCHeadline", "Headline", "IPTC:Headline", "XMP-photoshop:Headline", {"Headline"}},
      {"SetIPTCSpecialInstructions", "Careful", "IPTC:SpecialInstructions", "XMP-photoshop:Instructions",
       {"Careful"}},
      {"SetIPTCByLine", "Bea Photographer", "IPTC:By-line", "XMP-dc:Creator", {"Bea Photographer"}},
      {"SetIPTCByLineTitle", "Staff", "IPTC:By-lineTitle", "XMP-photoshop:AuthorsPosition", {"Staff"}},
      {"SetIPTCCredit", "Agency", "IPTC:Credit", "XMP-photoshop:Credit", {"Agency"}},
      {"SetIPTCSource", "Archive", "IPTC:Source", "XMP-photoshop:Source", {"Archive"}},
      {"SetIPTCObjectName", "New title", "IPTC:ObjectName", "XMP-dc:Title", {"New title"}},
      // The time created stays, so the mirror has the new day at the file's time and zone.
      {"SetIPTCDateCreated", "20240304", "IPTC:DateCreated", "XMP-photoshop:DateCreated", {"2024:03:04"},
       {"2024:03:04 10:11:12+02:00"}},
      {"SetIPTCCity", "Kraków", "IPTC:City", "XMP-photoshop:City", {"Kraków"}},
      {"SetIPTCState", "Małopolska", "IPTC:Province-State", "XMP-photoshop:State", {"Małopolska"}},
      {"SetIPTCCountry", "Poland", "IPTC:Country-PrimaryLocationName", "XMP-photoshop:Country", {"Poland"}},
      {"SetIPTCReference", "Ref 7", "IPTC:OriginalTransmissionReference", "XMP-photoshop:TransmissionReference",
       {"Ref 7"}},
      {"SetIPTCCategory", "NEW", "IPTC:Category", "XMP-photoshop:Category", {"NEW"}},
      {"SetIPTCCopyright", "© Bea", "IPTC:CopyrightNotice", "XMP-dc:Rights", {"© Bea"}},
      {"SetIPTCUrgency", "3", "IPTC:Urgency", "XMP-photoshop:Urgency", {"3"}},
      {"SetIPTCSubcategory", QStringList{"one;two", "three"}, "IPTC:SupplementalCategories",
       "XMP-photoshop:SupplementalCategories", {"one;two", "three"}},
      {"SetIPTCKeywords", keywords, "IPTC:Keywords", "XMP-dc:Subject", keywordTexts},
  };
  std::set<std::string> rowed, given;
  for (const Row& row : rows) rowed.insert(row.method);
  for (const ODWindowScriptMethod& method : windowScriptMethods()) {
    if (QString::fromLatin1(method.name).startsWith(QLatin1String("SetIPTC"))) {
      EXPECT_TRUE(rowed.count(method.name)) << method.name << " has no row";
    }
  }

  for (const Row& row : rows) {
    const ODWindowScriptMethod* method = findWindowScriptMethod(QString::fromLatin1(row.method));
    ASSERT_NE(method, nullptr) << row.method;
    ODWindowScriptCommand command;
    command.setDirectParameter(row.value);
    runWindowScriptMethod(*method, command, scripted);
    EXPECT_EQ(command.scriptErrorNumber(), 0) << row.method << " " << command.scriptErrorString().toStdString();
    given.insert(row.iptc);
    given.insert(row.xmp);
  }
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_TRUE(savedInPlace());
  EXPECT_FALSE(document->isDocumentEdited());

  const QJsonObject after = test::iptcAndXMP(jpeg);
  for (const Row& row : rows) {
    EXPECT_EQ(test::listTag(after, row.iptc), row.expected) << row.iptc;
    EXPECT_EQ(test::listTag(after, row.xmp), row.expectedXMP.empty() ? row.expected : row.expectedXMP) << row.xmp;
  }
  for (const std::string& tag : test::changedTags(before, after))
    EXPECT_TRUE(given.count(tag)) << tag << " changed though no setter named it";

  // A turn of the pixels, then Save: the comment and the EXIF description stay each as
  // they were, whole and apart.
  runOnFrontWindow("Rotate", QStringLiteral("90 false false"));
  ASSERT_TRUE(savedInPlace());
  const QJsonObject turned = test::iptcAndXMP(jpeg);
  EXPECT_EQ(test::listTag(turned, "File:Comment"), std::vector<std::string>{test::fixtureComment()});
  EXPECT_EQ(test::listTag(turned, "IFD0:ImageDescription"), std::vector<std::string>{test::fixtureDescription()});
}

// Where the file's IPTC and XMP disagree, a script's IPTC setter then Save As changes that
// field in both blocks and no other: the XMP keeps what it said of the fields nobody
// changed, the IPTC what it said. The same setters and the same judge as above, over a
// file another program left with its two blocks apart.
TEST_F(ImageWindowMetadataCommands, ScriptIPTCSetterThenSaveAsKeepsEachBlocksOtherFields) {
  const std::string jpeg = folder.file("apart.jpg");
  apptest::makePicture(jpeg, 24, 16);
  ASSERT_TRUE(test::runCommand(
      "exiftool -q -overwrite_original -IPTC:CodedCharacterSet=UTF8 -IPTC:Headline='IPTC head' "
      "-XMP-photoshop:Headline='XMP head' "
      "-IPTC:Source='IPTC source' -XMP-photoshop:Source='XMP source' -IPTC:Keywords=ik1 -IPTC:Keywords=ik2 "
      "-XMP-dc:Subject=xk -IPTC:City=Ipsum -XMP-photoshop:City=Xanadu '" + jpeg + "'"));
  const QJsonObject before = test::iptcAndXMP(jpeg);
  ASSERT_EQ(test::listTag(before, "XMP-photoshop:Headline"), std::vector<std::string>{"XMP head"});
  ODImageDocumentWindowController* window = launchWith(jpeg);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(runOnFrontWindow("SetIPTCCity", QStringLiteral("Kraków")));

  const std::string copy = folder.file("apart copy.jpg");
  ODError error;
  ASSERT_TRUE(document->saveToURL(copy, "jpg", kODSaveAsOperation, &error));
  drainMainQueue();
  const QJsonObject after = test::iptcAndXMP(copy);
  EXPECT_EQ(test::listTag(after, "IPTC:City"), std::vector<std::string>{"Kraków"});
  EXPECT_EQ(test::listTag(after, "XMP-photoshop:City"), std::vector<std::string>{"Kraków"});
  const std::set<std::string> given = {"IPTC:City", "XMP-photoshop:City"};
  for (const std::string& tag : test::changedTags(before, after))
    EXPECT_TRUE(given.count(tag)) << tag << " changed though no setter named it: "
                                  << QJsonDocument(QJsonObject{{"before", before.value(QString::fromStdString(tag))},
                                                               {"after", after.value(QString::fromStdString(tag))}})
                                         .toJson(QJsonDocument::Compact)
                                         .toStdString();
}

// Every save of a document settles its IPTC against the file as it was read: where the
// file's IPTC and XMP disagree (headline, keywords, date), a save with no metadata edit
// writes both blocks as the file held them, and an edit changes only its own field. A
// file with XMP alone gets no IPTC block from a save that edits none.
struct SaveRow {
  const char* name;
  const char* extension;
  enum Step { plainSave, pixelEditThenSave, saveAs, headlineEditThenSave } step;
  bool xmpOnly = false;
};

class DocumentSavesKeepDisagreeingBlocks : public ImageWindowMetadataCommands,
                                           public ::testing::WithParamInterface<SaveRow> {};

TEST_P(DocumentSavesKeepDisagreeingBlocks, OnlyTheEditedFieldChanges) {
  const SaveRow& row = GetParam();
  const std::string file = folder.file(std::string("apart.") + row.extension);
  apptest::makePicture(file, 24, 16);
  const std::string iptc =
      "-IPTC:CodedCharacterSet=UTF8 -IPTC:Headline='IPTC head' -IPTC:Keywords=ik1 -IPTC:Keywords=ik2 "
      "-IPTC:DateCreated=2021:02:03 -IPTC:TimeCreated=08:09:10+01:00 -IPTC:Urgency=5 ";
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + (row.xmpOnly ? std::string() : iptc) +
                               "-XMP-photoshop:Headline='XMP head' -XMP-dc:Subject=xk1 -XMP-dc:Subject=xk2 "
                               "-XMP-photoshop:DateCreated='2025:06:01 10:11:12+02:00' '" + file + "'"));
  const QJsonObject before = test::iptcAndXMP(file);
  ASSERT_EQ(test::listTag(before, "IPTC:Keywords"),
            row.xmpOnly ? std::vector<std::string>{} : (std::vector<std::string>{"ik1", "ik2"}));
  ASSERT_EQ(test::listTag(before, "XMP-dc:Subject"), (std::vector<std::string>{"xk1", "xk2"}));
  ODImageDocumentWindowController* window = launchWith(file);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();

  std::set<std::string> given;
  std::string written = file;
  if (row.step == SaveRow::pixelEditThenSave) trigger(window, "mirrorHorizontal:");
  if (row.step == SaveRow::headlineEditThenSave) {
    ASSERT_NO_FATAL_FAILURE(runOnFrontWindow("SetIPTCHeadline", QStringLiteral("New head")));
    given = {"IPTC:Headline", "XMP-photoshop:Headline"};
    // A file without a block gets one holding the edited field.
    if (row.xmpOnly) given.insert({"IPTC:ApplicationRecordVersion", "IPTC:CodedCharacterSet"});
  }
  if (row.step == SaveRow::saveAs) {
    written = folder.file(std::string("apart copy.") + row.extension);
    ODError error;
    ASSERT_TRUE(document->saveToURL(written, row.extension, kODSaveAsOperation, &error));
  } else if (row.step == SaveRow::plainSave) {
    // Save of an unchanged document leaves its file alone; the write it makes when the
    // file is written anyway (a script's save) is the one tried here.
    ODError error;
    ASSERT_TRUE(document->saveToURL(file, row.extension, kODSaveOperation, &error));
  } else {
    ASSERT_TRUE(savedInPlace());
  }
  drainMainQueue();

  const QJsonObject after = test::iptcAndXMP(written);
  if (row.step == SaveRow::headlineEditThenSave) {
    EXPECT_EQ(test::listTag(after, "IPTC:Headline"), std::vector<std::string>{"New head"});
    EXPECT_EQ(test::listTag(after, "XMP-photoshop:Headline"), std::vector<std::string>{"New head"});
  }
  for (const std::string& tag : test::changedTags(before, after))
    EXPECT_TRUE(given.count(tag)) << tag << " changed though nothing edited it: "
                                  << QJsonDocument(QJsonObject{{"before", before.value(QString::fromStdString(tag))},
                                                               {"after", after.value(QString::fromStdString(tag))}})
                                         .toJson(QJsonDocument::Compact)
                                         .toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    JPEGAndTIFF, DocumentSavesKeepDisagreeingBlocks,
    ::testing::Values(SaveRow{"JPEGNoEditSave", "jpg", SaveRow::plainSave},
                      SaveRow{"JPEGPixelEditSave", "jpg", SaveRow::pixelEditThenSave},
                      SaveRow{"JPEGNoEditSaveAs", "jpg", SaveRow::saveAs},
                      SaveRow{"JPEGHeadlineEditSave", "jpg", SaveRow::headlineEditThenSave},
                      SaveRow{"TIFFNoEditSave", "tif", SaveRow::plainSave},
                      SaveRow{"TIFFPixelEditSave", "tif", SaveRow::pixelEditThenSave},
                      SaveRow{"TIFFNoEditSaveAs", "tif", SaveRow::saveAs},
                      SaveRow{"TIFFHeadlineEditSave", "tif", SaveRow::headlineEditThenSave},
                      SaveRow{"XMPOnlyJPEGPixelEditSave", "jpg", SaveRow::pixelEditThenSave, true},
                      SaveRow{"XMPOnlyJPEGHeadlineEditSave", "jpg", SaveRow::headlineEditThenSave, true}),
    [](const ::testing::TestParamInfo<SaveRow>& info) { return std::string(info.param.name); });

// The rating reaches the file by three roads (the browser's Rating command, the image
// window's toolbar, the browser's preview pane), all through the one rating writer: a
// JPEG or PNG cut short after it was shown stays byte for byte, and the writer names it
// with its reason; a sound JPEG takes the rating.
struct RatingCase {
  const char* name;
  enum Road { browserCommand, windowToolbar, previewPane } road;
  const char* extension;
  bool cut;
};

class RatingRoadsRefuseACutPicture : public ImageWindowMetadataCommands,
                                     public ::testing::WithParamInterface<RatingCase> {};

TEST_P(RatingRoadsRefuseACutPicture, TheCutFileStaysAndIsNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const RatingCase& c = GetParam();
  const std::string path = folder.file(std::string("rated.") + c.extension);
  apptest::makePicture(path, 160, 120);
  std::vector<std::string> reports;
  std::mutex reportsLock;
  const FileServices kept = fileServices();
  FileServices services = kept;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int) {
    const std::lock_guard guard(reportsLock);
    reports.push_back(message);
  };
  installFileServices(services);

  // The program runs, its window showing the picture the toolbar rates (another for the
  // browser's roads).
  const std::string shown = c.road == RatingCase::windowToolbar ? path : folder.file("other.png");
  if (shown != path) apptest::makePicture(shown, 24, 16);
  ODImageDocumentWindowController* window = launchWith(shown);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  // Another program cuts the file short after it was shown.
  if (c.cut) std::filesystem::resize_file(path, std::filesystem::file_size(path) * 6 / 10);
  const std::vector<std::uint8_t> before = test::readFileBytes(path);

  switch (c.road) {
    case RatingCase::browserCommand: {
      ODCommandContext context;
      context.value = long(3);
      ODFileOperationHelper::sharedInstance().setRatingForNewFile(std::nullopt, path, context);
      break;
    }
    case RatingCase::windowToolbar: ratingDidChange(*window, 3); break;
    case RatingCase::previewPane: {
      ODBrowserMetadataPreviewController pane;
      pane.setItem(ODItem::itemWithPath(path, nullptr));
      pane.ratingMatrix()->setRating(3);
      pane.setRatingAction();
      break;
    }
  }
  drainMainQueue();
  installFileServices(kept);

  const std::lock_guard guard(reportsLock);
  std::string said;
  for (const std::string& report : reports) said += report + "\n";
  if (c.cut) {
    EXPECT_EQ(test::readFileBytes(path), before) << "a cut file was rewritten";
    EXPECT_NE(said.find(std::string("rated.") + c.extension), std::string::npos) << said;
    EXPECT_NE(said.find("does not read whole"), std::string::npos) << said;
  } else {
    EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP:Rating '" + path + "'"), "3\n");
    EXPECT_EQ(said, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    RoadsAndFiles, RatingRoadsRefuseACutPicture,
    ::testing::Values(RatingCase{"BrowserCommandCutJPEG", RatingCase::browserCommand, "jpg", true},
                      RatingCase{"BrowserCommandCutPNG", RatingCase::browserCommand, "png", true},
                      RatingCase{"BrowserCommandSoundJPEG", RatingCase::browserCommand, "jpg", false},
                      RatingCase{"WindowToolbarCutJPEG", RatingCase::windowToolbar, "jpg", true},
                      RatingCase{"WindowToolbarCutPNG", RatingCase::windowToolbar, "png", true},
                      RatingCase{"WindowToolbarSoundJPEG", RatingCase::windowToolbar, "jpg", false},
                      RatingCase{"PreviewPaneCutJPEG", RatingCase::previewPane, "jpg", true},
                      RatingCase{"PreviewPaneCutPNG", RatingCase::previewPane, "png", true},
                      RatingCase{"PreviewPaneSoundJPEG", RatingCase::previewPane, "jpg", false}),
    [](const ::testing::TestParamInfo<RatingCase>& info) { return std::string(info.param.name); });


// A file whose IPTC fields have no XMP beside them (every field the record holds, one
// value each): a script's setter of the headline, then Save or Save As, changes the
// headline and keeps every other IPTC dataset as it was.
TEST_F(ImageWindowMetadataCommands, ScriptIPTCSetterThenSaveKeepsIPTCFieldsWithoutAnXMPMirror) {
  const std::vector<std::pair<const char*, const char*>> fields = {
      {"Caption-Abstract", "Caption"},
      {"Writer-Editor", "Writer"},
      {"SpecialInstructions", "Careful"},
      {"By-line", "Bea"},
      {"By-lineTitle", "Staff"},
      {"Credit", "Agency"},
      {"Source", "Archive"},
      {"ObjectName", "Title"},
      {"DateCreated", "2024:03:04"},
      {"TimeCreated", "10:11:12+02:00"},
      {"City", "Oslo"},
      {"Province-State", "Oslo"},
      {"Country-PrimaryLocationName", "Norway"},
      {"OriginalTransmissionReference", "Ref 7"},
      {"Category", "NEW"},
      {"SupplementalCategories", "sub"},
      {"Urgency", "3"},
      {"Keywords", "kw"},
      {"CopyrightNotice", "(c) Bea"},
      {"Sub-location", "Harbour"},
      {"EditStatus", "Final"},
  };
  std::string tags = "-IPTC:CodedCharacterSet=UTF8 -IPTC:Headline=H";
  for (const auto& [tag, value] : fields) tags += std::string(" '-IPTC:") + tag + "=" + value + "'";
  const std::string jpeg = folder.file("iptc only.jpg");
  apptest::makePicture(jpeg, 24, 16);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + tags + " '" + jpeg + "'"));
  const QJsonObject before = test::iptcAndXMP(jpeg);
  ASSERT_EQ(test::listTag(before, "IPTC:Urgency"), std::vector<std::string>{"3"});
  ODImageDocumentWindowController* window = launchWith(jpeg);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  // Save, then another headline and Save As.
  for (const bool saveAs : {false, true}) {
    SCOPED_TRACE(saveAs ? "Save As" : "Save");
    const QString headline = saveAs ? QStringLiteral("H3") : QStringLiteral("H2");
    ASSERT_NO_FATAL_FAILURE(runOnFrontWindow("SetIPTCHeadline", headline));
    std::string written = jpeg;
    if (saveAs) {
      written = folder.file("iptc only copy.jpg");
      ODError error;
      ASSERT_TRUE(document->saveToURL(written, "jpg", kODSaveAsOperation, &error));
    } else {
      ASSERT_TRUE(savedInPlace());
    }
    drainMainQueue();
    const QJsonObject after = test::iptcAndXMP(written);
    EXPECT_EQ(test::listTag(after, "IPTC:Headline"), std::vector<std::string>{headline.toStdString()});
    for (const auto& [tag, value] : fields) {
      const std::string name = std::string("IPTC:") + tag;
      EXPECT_EQ(test::listTag(after, name.c_str()), test::listTag(before, name.c_str())) << name;
    }
    for (const std::string& tag : test::changedTags(before, after)) {
      if (tag.rfind("IPTC:", 0) == 0) {
        EXPECT_EQ(tag, "IPTC:Headline") << "changed though no setter named it";
      }
    }
  }
}

// The colour profile: a profile chosen applies at once with the document's undo; Cancel
// puts it back and leaves the document unmarked, OK keeps it and marks it. "Change
// Colour Profile…" has no dialog yet and stays off.
TEST_F(ImageWindowMetadataCommands, ColourProfileDialogAppliesWithTheDocumentsUndo) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  std::string during;
  script([&during, this](ODWindowController& c) {
    auto* dialog = dynamic_cast<ODEditColorProfileDialog*>(&c);
    ASSERT_NE(dialog, nullptr);
    const auto& menu = dialog->state().colorProfileMenu();
    for (std::size_t i = 1; i < menu.size(); ++i)
      if (!menu[i].separator) {
        dialog->state().setColorProfile(int(i));
        break;
      }
    std::string name;
    during = document->documentData()->colorProfileURLWithName(&name);
  });
  std::string name;
  runner->cancels = true;
  trigger(window, "editColorProfile:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(host, window->window());
  ASSERT_FALSE(during.empty()) << "no colour profile to choose";
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), "");
  EXPECT_FALSE(document->isDocumentEdited());

  runner->cancels = false;
  trigger(window, "editColorProfile:");
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), during);
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_TRUE(document->undoManager()->canUndo());
  document->undoManager()->undo();
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), "");
  EXPECT_FALSE(document->isDocumentEdited()) << "the undone choice leaves no change";

  QAction* change = menuItem(window->window()->menuBar(), "changeColorProfile:");
  ASSERT_NE(change, nullptr);
  EXPECT_FALSE(change->isEnabled());
}

// The commands on the picture's file turn grey once the picture is edited, each saying
// what would let it run (saving, a position, a track); saved again, they run.
TEST_F(ImageWindowMetadataCommands, FileCommandsSayWhyAnEditedPictureDisablesThem) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const char* const onTheFile[] = {"exifEditor:", "createKMLFile:", "createGPXFile:"};
  const char* const needMore[] = {"reverseGeotag:", "applyGPXData:", "applyGPXDataWithoutInterpolation:"};
  QMenuBar* bar = window->window()->menuBar();
  for (const char* action : onTheFile) {
    QAction* item = menuItem(bar, action);
    ASSERT_NE(item, nullptr) << action;
    EXPECT_TRUE(item->isEnabled()) << action;
    EXPECT_TRUE(item->statusTip().isEmpty()) << action;
  }
  document->updateChangeCount(kODChangeDone);
  for (const char* action : onTheFile) {
    QAction* item = menuItem(bar, action);
    EXPECT_FALSE(item->isEnabled()) << action;
    EXPECT_NE(item->statusTip().indexOf(QStringLiteral("unsaved changes")), -1) << action;
    EXPECT_EQ(item->toolTip(), item->statusTip()) << action;
  }
  // The position and the track each is what keeps the others grey, and they say so.
  for (const char* action : needMore) {
    QAction* item = menuItem(bar, action);
    ASSERT_NE(item, nullptr) << action;
    EXPECT_FALSE(item->isEnabled()) << action;
    EXPECT_FALSE(item->statusTip().isEmpty()) << action;
  }
}

}  // namespace
}  // namespace od
