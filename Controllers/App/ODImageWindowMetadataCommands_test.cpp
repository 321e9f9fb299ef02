// The image window's File Info and colour profile commands as the user reaches them: the
// real window's Image menu, the dialogs run offscreen with the user's part scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODScriptWindows.h"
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
  QWidget* host = nullptr;
};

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
  bool saved = false;
  document->saveDocument([&](ODDocument*, bool ok) { saved = ok; });
  drainMainQueue();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(document->isDocumentEdited());

  const QJsonObject after = test::iptcAndXMP(jpeg);
  for (const Row& row : rows) {
    EXPECT_EQ(test::listTag(after, row.iptc), row.expected) << row.iptc;
    EXPECT_EQ(test::listTag(after, row.xmp), row.expectedXMP.empty() ? row.expected : row.expectedXMP) << row.xmp;
  }
  for (const std::string& tag : test::changedTags(before, after))
    EXPECT_TRUE(given.count(tag)) << tag << " changed though no setter named it";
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
  const std::vector<ODScriptWindowEntry> windows = scriptWindowsFrontToBack();
  ASSERT_FALSE(windows.empty());
  const ODWindowScriptMethod* method = findWindowScriptMethod(QStringLiteral("SetIPTCCity"));
  ASSERT_NE(method, nullptr);
  ODWindowScriptCommand command;
  command.setDirectParameter(QStringLiteral("Kraków"));
  runWindowScriptMethod(*method, command, *windows.front().window);
  ASSERT_EQ(command.scriptErrorNumber(), 0) << command.scriptErrorString().toStdString();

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
  const std::vector<ODScriptWindowEntry> windows = scriptWindowsFrontToBack();
  ASSERT_FALSE(windows.empty());
  const ODWindowScriptMethod* method = findWindowScriptMethod(QStringLiteral("SetIPTCHeadline"));
  ASSERT_NE(method, nullptr);
  // Save, then another headline and Save As.
  for (const bool saveAs : {false, true}) {
    SCOPED_TRACE(saveAs ? "Save As" : "Save");
    const QString headline = saveAs ? QStringLiteral("H3") : QStringLiteral("H2");
    ODWindowScriptCommand command;
    command.setDirectParameter(headline);
    runWindowScriptMethod(*method, command, *windows.front().window);
    ASSERT_EQ(command.scriptErrorNumber(), 0) << command.scriptErrorString().toStdString();
    std::string written = jpeg;
    if (saveAs) {
      written = folder.file("iptc only copy.jpg");
      ODError error;
      ASSERT_TRUE(document->saveToURL(written, "jpg", kODSaveAsOperation, &error));
    } else {
      bool saved = false;
      document->saveDocument([&](ODDocument*, bool ok) { saved = ok; });
      drainMainQueue();
      ASSERT_TRUE(saved);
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
