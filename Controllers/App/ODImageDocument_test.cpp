#include "Controllers/DocumentModel/ODImageDocument.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "AdjustmentsComposer/Effects/ODAdjustmentsComposerEntry.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Formats/Photoshop/PSDTestSupport.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "tests/HoldingsFixtureSupport.h"

namespace od {
namespace {

using apptest::AppFixture;
using apptest::documentPixels;
using apptest::pillowPixels;

struct Flags {
  bool saveAs, copy, onlySelection, changed, autosave;
  bool operator==(const Flags&) const = default;
};

using SaveTest = AppFixture;

// The flags each save operation hands to the writer.
TEST_F(SaveTest, FlagsFollowTheOperation) {
  const std::string png = folder.file("flags.png");
  apptest::makePicture(png, 4, 4);
  std::vector<Flags> written;
  ODImageDocument::setDocumentWriter(
      [&](ODImageDocumentDataBridge*, const std::string&, bool saveAs, bool copy, bool sel, bool changed, bool autosave) {
        written.push_back({saveAs, copy, sel, changed, autosave});
        return true;
      });
  struct Case {
    ODSaveOperationType operation;
    bool hasFile, forceSave;
    Flags expected;
  };
  const Case cases[] = {
      {kODSaveOperation, true, false, {false, false, false, true, false}},
      {kODSaveOperation, true, true, {true, false, false, true, false}},
      {kODSaveOperation, false, false, {true, false, false, true, false}},
      {kODSaveAsOperation, true, false, {true, false, false, true, false}},
      {kODSaveToOperation, true, false, {true, true, false, true, false}},
      {kODAutosaveElsewhereOperation, true, false, {false, true, false, true, true}},
      {kODAutosaveElsewhereOperation, false, false, {true, true, false, true, true}},
      {kODAutosaveInPlaceOperation, true, false, {false, false, false, true, true}},
      {kODAutosaveAsOperation, true, false, {true, false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "operation " << c.operation << (c.hasFile ? " with file" : " untitled")
                                    << (c.forceSave ? " forced" : ""));
    ODImageDocumentPtr document;
    if (c.hasFile) {
      document = open(png);
    } else {
      document = std::make_shared<ODImageDocument>();
      document->setDocumentData(ODImageDocumentDataBridge::create());
      controller->addDocument(document);
    }
    ASSERT_TRUE(document);
    document->updateChangeCount(kODChangeDone);
    document->setForceSave(c.forceSave);
    written.clear();
    ODError error;
    EXPECT_TRUE(document->saveToURL(folder.file("out.png"), "png", c.operation, &error));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], c.expected);
    document->close();
  }
}

// Save on an unchanged document with its file writes nothing (no format options asked, a
// JPEG not encoded again); once changed it writes, and a file gone from the disk is
// written again even unchanged.
TEST_F(SaveTest, SaveOfAnUnchangedDocumentWritesNothing) {
  const std::string png = folder.file("clean.png");
  apptest::makePicture(png, 4, 4);
  int written = 0;
  ODImageDocument::setDocumentWriter(
      [&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) { return ++written, true; });
  auto document = open(png);
  ASSERT_TRUE(document);
  ASSERT_FALSE(document->isDocumentEdited());
  bool saved = false;
  document->saveDocument([&](ODDocument*, bool ok) { saved = ok; });
  EXPECT_TRUE(saved);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(user.questions.empty());
  EXPECT_TRUE(user.savePanels.empty());
  document->updateChangeCount(kODChangeDone);
  document->saveDocument();
  EXPECT_EQ(written, 1);
  std::filesystem::remove(png);
  document->saveDocument();
  EXPECT_EQ(written, 2);
  document->close();
}

// A save holds the file's lock for its write alone: taken at the write's last look, and
// let go before the write tells the user anything, so that a refusal's window is up with
// the file free for other programs.
TEST_F(SaveTest, TheFileIsFreeWhileTheSaveTellsWhyItWasNotWritten) {
  const std::string png = folder.file("refused.png");
  apptest::makePicture(png, 4, 4);
  // Looked at from another thread, as another program's lock would be tried.
  const auto locked = [&png] {
    bool held = false;
    std::thread([&] { held = FileEditLock::heldElsewhere(png); }).join();
    return held;
  };
  std::optional<bool> lockedInWrite, lockedInQuestion;
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
    EXPECT_TRUE(checkBeforeWrite().empty());
    lockedInWrite = locked();
    if (HoldingsRefusalNote* note = HoldingsRefusalNote::current()) note->note("it would lose its layers");
    return false;
  });
  user.duringQuestion = [&](const ODAlertRequest&) { lockedInQuestion = locked(); };
  auto document = open(png);
  ASSERT_TRUE(document);
  document->updateChangeCount(kODChangeDone);
  ODError error;
  EXPECT_FALSE(document->saveToURL(png, "png", kODSaveOperation, &error));
  user.duringQuestion = nullptr;
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_NE(user.questions.front().message.find("was not saved"), std::string::npos) << user.questions.front().message;
  EXPECT_EQ(lockedInWrite, true) << "the write ran without the file's lock";
  EXPECT_EQ(lockedInQuestion, false) << "the refusal was shown while the file was held";
  EXPECT_TRUE(document->isDocumentEdited());
  document->close();
}

// A failed write is 512, or 3072 when the user refused in an export dialog or the
// core showed an alert during the write (the standard machinery says nothing then).
TEST_F(SaveTest, FailuresAreRefusalsOrWriteErrors) {
  const std::string png = folder.file("fail.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  struct Case {
    const char* name;
    std::function<void()> duringWrite;
    std::int64_t code;
  };
  const Case cases[] = {
      {"plain failure", [] {}, kNSFileWriteUnknownError},
      {"alert shown", [] { ODBAlertsManager::sharedInstance().showOKAlertWithTitle("Disk full"); },
       kNSUserCancelledError},
      {"export cancelled",
       [] { ODNotificationCenter::defaultCenter().postNotificationName("ODExportDialogWasCanceledNotification"); },
       kNSUserCancelledError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
      c.duringWrite();
      return false;
    });
    ODError error;
    EXPECT_FALSE(document->saveToURL(folder.file("x.png"), "png", kODSaveAsOperation, &error));
    EXPECT_EQ(error.domain, kNSCocoaErrorDomain);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.localizedDescription, "Cannot write to file");
    EXPECT_EQ(document->fileURL(), png);
  }
}

// A layered image is written from a merge of its layers; when that merge cannot be
// made nothing is written, the save fails as a write error and every layer of the
// user stays (the merge's temporary layer alone is ever removed).
TEST_F(SaveTest, ALayeredSaveWhoseMergeFailsKeepsEveryLayer) {
  const std::string png = folder.file("layers.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  ODDocumentData* d = document->documentData()->docData().get();
  auto top = createNewBitmapLayer(d);
  getDocLayers(d)->push_back(top);
  setDocCurrentLayerIndex(d, 1);
  int writes = 0;
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
    ++writes;
    return true;
  });
  for (bool mergeWorks : {true, false}) {
    SCOPED_TRACE(mergeWorks ? "merge works" : "merge fails");
    // A picture without a size cannot be merged.
    if (!mergeWorks) d->bildPtr()->Breite = 0;
    writes = 0;
    ODError error;
    EXPECT_EQ(document->saveToURL(folder.file("out.png"), "png", kODSaveToOperation, &error), mergeWorks);
    EXPECT_EQ(writes, mergeWorks ? 1 : 0);
    if (!mergeWorks) {
      EXPECT_EQ(error.code, kNSFileWriteUnknownError);
    }
    ASSERT_EQ(getDocLayers(d)->size(), 2u);
    EXPECT_EQ(getDocLayers(d)->back(), top);
    EXPECT_EQ(getCurrentLayerIndex(d), 1u);
  }
  d->bildPtr()->Breite = 4;
}

// IPTC fields are never left out of a file unasked: a format with no place for them
// (GIF, BMP, PPM) asks first, Cancel writes nothing; a format that keeps them, a
// picture without them and an autosave do not ask.
TEST_F(SaveTest, LeavingOutIPTCFieldsIsAskedFirst) {
  const std::string png = folder.file("captioned.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  int writes = 0;
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
    ++writes;
    return true;
  });
  struct Case {
    const char* name;
    const char* type;
    bool captioned;
    ODSaveOperationType operation;
    std::optional<int> answer;  // none: no question
    bool written;
  };
  const Case cases[] = {
      {"GIF, Cancel", "gif", true, kODSaveAsOperation, kODAlertAlternateReturn, false},
      {"BMP, Save", "bmp", true, kODSaveToOperation, kODAlertDefaultReturn, true},
      {"PPM, Cancel", "ppm", true, kODSaveToOperation, kODAlertAlternateReturn, false},
      {"JPEG keeps them", "jpg", true, kODSaveToOperation, std::nullopt, true},
      {"PNG keeps them", "png", true, kODSaveToOperation, std::nullopt, true},
      {"GIF of a picture without them", "gif", false, kODSaveToOperation, std::nullopt, true},
      {"autosave", "gif", true, kODAutosaveElsewhereOperation, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document->documentData()->setIPTCPtrCaptionUTF8(c.captioned ? "A caption" : "");
    user.questions.clear();
    user.answers.clear();
    if (c.answer) user.answers = {*c.answer};
    writes = 0;
    ODError error;
    EXPECT_EQ(document->saveToURL(folder.file(std::string("out.") + c.type), c.type, c.operation, &error), c.written);
    EXPECT_EQ(writes, c.written ? 1 : 0);
    ASSERT_EQ(user.questions.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(user.questions[0].message, "Save without the IPTC fields?");
      EXPECT_EQ(user.questions[0].alternateButton, "Cancel");
    }
  }
}

// A layered picture is never flattened into a file unasked: a format that keeps one
// picture (and Photoshop set not to store layers) asks first; Cancel writes nothing and
// ends quietly, Flatten writes, and "Do not ask again" stops the question. The package
// and Photoshop storing layers keep them and do not ask; an autosave never asks.
TEST_F(SaveTest, FlatteningLayersIntoAFileIsAskedFirst) {
  const std::string png = folder.file("twolayers.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  ODDocumentData* d = document->documentData()->docData().get();
  getDocLayers(d)->push_back(createNewBitmapLayer(d));
  int writes = 0;
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
    ++writes;
    return true;
  });
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  struct Case {
    const char* name;
    const char* type;
    ODSaveOperationType operation;
    bool psdStoresLayers;
    std::optional<int> answer;  // none: no question
    bool ticks;
    bool written;
  };
  const Case cases[] = {
      {"JPEG, Cancel", "jpg", kODSaveAsOperation, false, kODAlertAlternateReturn, false, false},
      {"PNG, Flatten", "png", kODSaveToOperation, false, kODAlertDefaultReturn, false, true},
      {"Photoshop without layers", "psd", kODSaveAsOperation, false, kODAlertAlternateReturn, false, false},
      {"Photoshop storing layers", "psd", kODSaveAsOperation, true, std::nullopt, false, true},
      {"autosave", "png", kODAutosaveElsewhereOperation, false, std::nullopt, false, true},
      {"TIFF, Flatten, do not ask again", "tif", kODSaveToOperation, false, kODAlertDefaultReturn, true, true},
      {"JPEG after do not ask again", "jpg", kODSaveToOperation, false, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.setBool(c.psdStoresLayers, "ODSavePSDStoreLayers");
    user.questions.clear();
    user.answers.clear();
    if (c.answer) user.answers = {*c.answer};
    user.ticksCheckBox = c.ticks;
    writes = 0;
    const std::string target = folder.file(std::string("out.") + c.type);
    ODError error;
    EXPECT_EQ(document->saveToURL(target, c.type, c.operation, &error), c.written);
    EXPECT_EQ(writes, c.written ? 1 : 0);
    ASSERT_EQ(user.questions.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(user.questions[0].message, "Flatten the layers?");
      EXPECT_EQ(user.questions[0].alternateButton, "Cancel");
    }
    if (!c.written) {
      EXPECT_EQ(error.code, kNSUserCancelledError);
    }
    EXPECT_EQ(getDocLayers(d)->size(), 2u);
  }
  user.ticksCheckBox = false;
  defaults.removeObjectForKey("ODSaveFlattenLayersWithoutAsking");
  defaults.removeObjectForKey("ODSavePSDStoreLayers");
}

// A Photoshop file of several layers opened as one picture (the default open kind) is
// not written over unasked: Save asks, Cancel leaves the file's bytes, Save writes; a
// save into another file does not ask.
TEST_F(SaveTest, SavingOneLayerOverALayeredPhotoshopFileIsAskedFirst) {
  test::TestPSD layered;
  layered.rows = 4;
  layered.columns = 4;
  layered.merged = test::PSDBytesT(4 * 4 * 3, 90);
  for (const char* name : {"bottom", "top"}) {
    test::TestPSDLayer l;
    l.right = 4;
    l.bottom = 4;
    l.planes = {test::PSDBytesT(16, 255), test::PSDBytesT(16, 90), test::PSDBytesT(16, 90), test::PSDBytesT(16, 90)};
    l.name = name;
    layered.layers.push_back(l);
  }
  const std::string psd = folder.file("layered.psd");
  ASSERT_TRUE(test::writeFileBytes(psd, test::psdFile(layered)));
  const std::vector<std::uint8_t> original = test::readFileBytes(psd);
  auto document = open(psd);
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->documentData()->isOneLayerImage());
  int writes = 0;
  ODImageDocument::setDocumentWriter([&](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) {
    ++writes;
    return true;
  });
  struct Case {
    const char* name;
    std::string target;
    std::optional<int> answer;  // none: no question
    bool written;
  };
  const Case cases[] = {
      {"Save, Cancel", psd, kODAlertAlternateReturn, false},
      {"Save, Save", psd, kODAlertDefaultReturn, true},
      {"another file", folder.file("copy.psd"), std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.questions.clear();
    user.answers.clear();
    if (c.answer) user.answers = {*c.answer};
    writes = 0;
    document->updateChangeCount(kODChangeDone);
    ODError error;
    EXPECT_EQ(document->saveToURL(c.target, "psd", kODSaveOperation, &error), c.written);
    EXPECT_EQ(writes, c.written ? 1 : 0);
    ASSERT_EQ(user.questions.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(user.questions[0].alternateButton, "Cancel");
    }
    EXPECT_EQ(test::readFileBytes(psd), original);
  }
}

// Save over the document's own TIFF writes it only when the written file keeps what the
// file held: plates the reader gave only as their RGB rendering, a later page's depth or
// plates refuse the save with one sentence, the file is left byte for byte and the
// window keeps its changes; a file whose holdings are kept is written.
TEST_F(SaveTest, SaveOverItsOwnTIFFKeepsWhatTheFileHoldsOrRefuses) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp") && test::haveTool("identify"),
                       "imagemagick and libtiff-tools");
  std::vector<test::HoldingsFixture> fixtures;
  ASSERT_TRUE(test::holdingsFixtures(folder.path(), &fixtures));
  // Whether each file is written over: plates given only as their RGB rendering are not
  // written from it, and a file of several pages whose later page the writer would not
  // keep stays. A Photoshop file's layers and depth have the save's own questions (the
  // tests above).
  const std::map<std::string, bool> written = {
      {"cmyk8.tif", true},    {"cmyk16.tif", true}, {"cmyk8_big.tif", false}, {"cmyk16_big.tif", false},
      {"cmyka16.tif", false}, {"multi.tif", true},  {"multi_big.tif", false}, {"rgb8.tif", true},
      {"rgb16.tif", true},    {"rgba.tif", true},   {"rgb16.png", true},      {"grey16.png", true},
  };
  const auto holdings = [](const std::string& path) { return test::identifiedHoldings(path); };
  for (const test::HoldingsFixture& f : fixtures) {
    const std::string extension = std::filesystem::path(f.name).extension().string().substr(1);
    if (extension == "psd") continue;
    const struct {
      const std::string& name;
      bool written;
      std::string type;
    } c{f.name, written.at(f.name), extension == "tif" ? "tiff" : extension};
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::makeHoldingsFixture(f, path));
    const std::vector<std::uint8_t> before = test::readFileBytes(path);
    const std::string held = holdings(path);
    auto document = open(path);
    ASSERT_TRUE(document);
    user.questions.clear();
    document->updateChangeCount(kODChangeDone);
    ODError error;
    EXPECT_EQ(document->saveToURL(path, c.type, kODSaveOperation, &error), c.written);
    EXPECT_EQ(holdings(path), held);
    if (c.written) {
      EXPECT_TRUE(user.questions.empty());
      EXPECT_FALSE(document->isDocumentEdited());
    } else {
      EXPECT_EQ(test::readFileBytes(path), before);
      EXPECT_TRUE(document->isDocumentEdited());
      EXPECT_EQ(user.questions.size(), 1u);
      for (const ODAlertRequest& said : user.questions) {
        EXPECT_NE(said.message.find(c.name), std::string::npos) << said.message;
        EXPECT_NE(said.informative.find("left as it was"), std::string::npos) << said.informative;
      }
    }
    document->close();
  }
}

// The window's turns and mirrors of a CMYK TIFF whose plates the reader holds move those
// plates with the picture: Save writes the file's own inks turned (Pillow judges, sample
// for sample), never plates made again from the RGB rendering. A step undone leaves no
// plates of the picture before it for Save to write.
TEST_F(SaveTest, TheWindowsTurnsMoveTheFilesOwnCMYKPlates) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string make = test::kOwnCMYKInksScript;
  // Whether the saved file holds the source's inks moved by Pillow's transposes (in order).
  const std::string same =
      "import sys\nfrom PIL import Image\nT = Image.Transpose\n"
      "a = Image.open(sys.argv[1])\n"
      "for op in sys.argv[3].split(','): a = a.transpose(getattr(T, op))\n"
      "b = Image.open(sys.argv[2])\n"
      "open(sys.argv[4], 'w').write('%s %s' % (b.mode, b.size == a.size and list(b.getdata()) == list(a.getdata())))\n";
  using Bridge = ODImageDocumentDataBridge;
  const struct {
    const char* name;
    std::vector<void (Bridge::*)()> steps;
    bool undoLast;
    const char* moved;     // Pillow's transposes of the source
    const char* expected;  // whether the saved file holds exactly those inks
  } cases[] = {
      {"clockwise", {&Bridge::rotateClockwise}, false, "ROTATE_270", "CMYK True"},
      {"counter-clockwise", {&Bridge::rotateCounterclockwise}, false, "ROTATE_90", "CMYK True"},
      {"half turn", {&Bridge::rotate180Degrees}, false, "ROTATE_180", "CMYK True"},
      {"mirror left to right", {&Bridge::mirrorHorizontal}, false, "FLIP_LEFT_RIGHT", "CMYK True"},
      {"mirror top to bottom", {&Bridge::mirrorVertical}, false, "FLIP_TOP_BOTTOM", "CMYK True"},
      {"a turn, then a mirror", {&Bridge::rotateClockwise, &Bridge::mirrorHorizontal}, false,
       "ROTATE_270,FLIP_LEFT_RIGHT", "CMYK True"},
      // Two mirrors, the second undone: the plates of both mirrors are not the picture.
      {"a mirror undone", {&Bridge::mirrorHorizontal, &Bridge::mirrorVertical}, true,
       "FLIP_LEFT_RIGHT,FLIP_TOP_BOTTOM", "CMYK False"},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = folder.file("plates" + std::to_string(serial) + ".tif");
    const std::string path = folder.file("turned" + std::to_string(serial++) + ".tif");
    ASSERT_TRUE(test::runPython(folder.path(), make, "'" + original + "'"));
    std::filesystem::copy_file(original, path);
    auto document = open(path);
    ASSERT_TRUE(document);
    for (auto step : c.steps) (document->documentData().get()->*step)();
    if (c.undoLast) {
      ASSERT_TRUE(document->undoManager()->undo());
    }
    ASSERT_TRUE(document->isDocumentEdited());
    ODError error;
    ASSERT_TRUE(document->saveToURL(path, "tiff", kODSaveOperation, &error));
    const std::string verdict = folder.file("verdict.txt");
    ASSERT_TRUE(test::runPython(folder.path(), same,
                                "'" + original + "' '" + path + "' '" + c.moved + "' '" + verdict + "'"));
    std::ifstream in(verdict);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(said, c.expected);
    document->close();
  }
}

// Save As in other formats through the save panel: the files hold the picture's pixels
// as Pillow and a new open read them, and the document follows the new file.
TEST_F(SaveTest, SaveAsWritesOtherFormatsThatReadBackEqual) {
  const std::string png = folder.file("source.png");
  apptest::makePicture(png, 33, 17);
  const auto expected = pillowPixels(png);
  auto document = open(png);
  ASSERT_TRUE(document);
  EXPECT_EQ(documentPixels(document->documentData().get()), expected);
  struct Case {
    const char* file;
    int formatIndex;
  };
  // A Photoshop document without a profile opens in the user's profile for such files:
  // here sRGB, in which the picture's samples stay as they are.
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  const std::optional<std::string> uncalibrated = folders.uncalibratedProfileURL();
  folders.setUncalibratedProfileURL(folders.sRGBProfileURL());
  for (const Case& c : {Case{"copy.bmp", 9}, Case{"copy.tif", 3}, Case{"copy.psd", 12}}) {
    SCOPED_TRACE(c.file);
    const std::string target = folder.file(c.file);
    user.saveAnswers.push_back(ODSavePanelAnswer{target, c.formatIndex});
    bool saved = false;
    document->saveDocumentAs([&](ODDocument*, bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    EXPECT_TRUE(user.presentedErrors.empty());
    EXPECT_EQ(ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex"), c.formatIndex);
    EXPECT_EQ(document->fileURL(), target);
    EXPECT_EQ(document->displayName(), c.file);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(pillowPixels(target), expected);
    std::int64_t code = 0;
    auto reopened = ODLoaderBridge::documentDataForURL(target, 1, &code, true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(documentPixels(reopened.get()), expected);
  }
  folders.setUncalibratedProfileURL(uncalibrated);
  // A cancelled panel saves nothing.
  bool saved = true;
  document->saveDocumentAs([&](ODDocument*, bool ok) { saved = ok; });
  EXPECT_FALSE(saved);
}

// The Save As panel adds the format's extension before it accepts a name, so the
// question about replacing a file names the file the save writes: typing "name" with
// the PNG filter asks about "name.png" and keeps it unless the user says Replace.
TEST_F(SaveTest, SavePanelAsksBeforeReplacingTheFileWithTheAddedExtension) {
  const std::string existing = folder.file("name.png");
  std::ofstream(existing) << "keep";
  const auto contents = [&] {
    std::ifstream in(existing);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  constexpr int kPNG = 26, kBMP = 9;
  ODSavePanelRequest request;
  request.directory = folder.path();
  request.formatIndex = kPNG;
  struct Case {
    const char* typed;
    std::optional<int> answer;  // the user's answer to the question, none when not asked
    std::optional<std::string> chosen;
    int formatIndex;
    const char* asked = "\u201Cname.png\u201D";  // what the question names
    bool offersReplace = true;
  };
  // What is no file to write into is named at once, and no Replace is offered.
  ASSERT_EQ(mkfifo(folder.file("pipe.png").c_str(), 0600), 0);
  const Case cases[] = {
      {"name", kODAlertDefaultReturn, std::nullopt, kPNG},  // Cancel
      {"name", kODAlertAlternateReturn, "name.png", kPNG},   // Replace
      {"name.png", kODAlertDefaultReturn, std::nullopt, kPNG},
      {"fresh", std::nullopt, "fresh.png", kPNG},
      {"pic.bmp", std::nullopt, "pic.bmp", kBMP},
      {"pipe", kODAlertAlternateReturn, std::nullopt, kPNG, "named pipe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ODSavePanel panel(request);
    panel.selectFile(QString::fromUtf8(c.typed));
    user.questions.clear();
    if (c.answer) user.answers.push_back(*c.answer);
    panel.accept();
    ASSERT_EQ(user.questions.size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_NE(user.questions[0].message.find(c.asked), std::string::npos) << user.questions[0].message;
      EXPECT_EQ(user.questions[0].alternateButton == "Replace", c.offersReplace);
    }
    EXPECT_EQ(panel.result() == QDialog::Accepted, c.chosen.has_value());
    if (c.chosen) {
      ASSERT_TRUE(panel.answer());
      EXPECT_EQ(panel.answer()->path, folder.file(*c.chosen));
      EXPECT_EQ(panel.answer()->formatIndex, c.formatIndex);
    } else {
      EXPECT_FALSE(panel.answer());
    }
    EXPECT_EQ(contents(), "keep");
  }
}

// With "ODShouldDeleteOriginalAfterSave" a Save As moves the old file to the Trash, but
// never the file it just wrote, however its path is spelled.
TEST_F(SaveTest, SaveAsTrashesTheOriginalButNeverTheSavedFile) {
  ODImageDocument::setDocumentWriter(
      [](ODImageDocumentDataBridge*, const std::string&, bool, bool, bool, bool, bool) { return true; });
  auto& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "ODShouldDeleteOriginalAfterSave");
  std::filesystem::create_directory(folder.file("sub"));
  struct Case {
    const char* name;
    std::string target;
    bool originalStays;
  };
  const Case cases[] = {
      {"another file", folder.file("renamed.png"), false},
      {"the same file spelled otherwise", folder.file("sub/../original.png"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = folder.file("original.png");
    apptest::makePicture(png, 4, 4);
    auto document = open(png);
    ASSERT_TRUE(document);
    ODError error;
    ASSERT_TRUE(document->saveToURL(c.target, "png", kODSaveAsOperation, &error));
    EXPECT_EQ(std::filesystem::exists(png), c.originalStays);
    document->close();
  }
  defaults.setBool(false, "ODShouldDeleteOriginalAfterSave");
}

// Save over a file another program changed since it was opened or saved asks first,
// and so does Save As onto the document's own file: Cancel (the default) keeps the other
// program's file and the window's changes, Revert shows the file as it is now, Save
// Anyway writes over it. A script is answered an error instead of a question, an
// autosave waits, and a write without a question (Save All into the file's folder) is
// refused.
TEST_F(SaveTest, SaveOverAFileChangedOnDiskAsks) {
  const std::string png = folder.file("both.png");
  struct Case {
    const char* name;
    int answer;
    bool written, reverted;
  };
  const Case cases[] = {
      {"cancel", kODAlertDefaultReturn, false, false},
      {"revert", kODAlertOtherReturn, false, true},
      {"save anyway", kODAlertAlternateReturn, true, false},
  };
  std::filesystem::create_directories(folder.file("sub"));
  for (const bool panel : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (panel ? " (Save As onto its own file)" : " (Save)"));
    apptest::makePicture(png, 6, 4);
    auto document = open(png);
    ASSERT_TRUE(document);
    apptest::editPixels(*document);
    apptest::makePicture(png, 5, 3);  // another program's change
    const std::vector<std::uint8_t> theirs = test::readFileBytes(png);
    user.questions.clear();
    user.answers = {c.answer};
    bool saved = false;
    if (panel) {
      // The panel's own question about an existing file is the panel's; the document's
      // comes after it.
      user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("sub/../both.png"), 26});
      document->saveDocumentAs([&](ODDocument*, bool ok) { saved = ok; });
    } else {
      document->saveDocument([&](ODDocument*, bool ok) { saved = ok; });
    }
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].defaultButton, "Cancel");
    EXPECT_EQ(user.questions[0].alternateButton, "Save Anyway");
    EXPECT_EQ(user.questions[0].otherButton, "Revert");
    EXPECT_EQ(saved, c.written);
    EXPECT_EQ(test::readFileBytes(png) == theirs, !c.written);
    EXPECT_EQ(document->isDocumentEdited(), !c.written && !c.reverted);
    if (c.reverted) {
      EXPECT_EQ(documentPixels(document->documentData().get()), pillowPixels(png));
    }
    // Saved or read again, the file is the document's: the next save asks nothing.
    if (c.written || c.reverted) {
      apptest::editPixels(*document);
      user.questions.clear();
      document->saveDocument();
      EXPECT_TRUE(user.questions.empty());
    }
    document->updateChangeCount(kODChangeCleared);
    document->close();
  }

  apptest::makePicture(png, 6, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  apptest::editPixels(*document);
  apptest::makePicture(png, 5, 3);
  const std::vector<std::uint8_t> theirs = test::readFileBytes(png);
  user.questions.clear();
  ODSaveScriptCommand command;
  command.file = png;
  EXPECT_EQ(document->handleSaveScriptCommand(command), -1750);
  EXPECT_NE(command.scriptErrorString.find("both.png"), std::string::npos) << command.scriptErrorString;
  command.makeCopy = true;
  EXPECT_EQ(document->handleSaveScriptCommand(command), -1750);
  {
    ODError refused;
    EXPECT_FALSE(document->saveToURL(png, "png", kODSaveOperation, &refused));
    EXPECT_NE(refused.localizedDescription.find("another program"), std::string::npos);
  }
  UserDefaults::standardUserDefaults().setBool(true, "ODSupportAutoSave");
  ODError error;
  EXPECT_FALSE(document->autosaveDocument(&error));
  UserDefaults::standardUserDefaults().setBool(false, "ODSupportAutoSave");
  EXPECT_TRUE(user.questions.empty());
  EXPECT_EQ(test::readFileBytes(png), theirs);
  EXPECT_TRUE(document->isDocumentEdited());
}

// A native document's save asks nothing, yet another program may change or lock its file
// after the save's first check: the write looks once more right before its bytes and, when
// the file is no longer as it was read, leaves the other program's file as it is and
// answers failure.
TEST_F(SaveTest, ANativeSaveLeavesAFileChangedOrLockedAfterItsFirstCheck) {
  // The window hands its edits over between the first check and the write: that is where
  // the other program acts here.
  struct Window : ODDocumentWindowController {
    std::function<void()> beforeWrite;
    void showWindow() override {}
    void close() override {}
    void prepareDocumentForSaving() override {
      if (beforeWrite) std::exchange(beforeWrite, nullptr)();
    }
  };
  const std::string png = folder.file("native.png");
  const std::string native = folder.file("native.odimgd");
  struct Case {
    const char* name;
    bool lock;  // otherwise the bytes are changed
    const char* refusal;
  };
  const Case cases[] = {
      {"changed", false, "changed by another program"},
      {"locked", true, "in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::makePicture(png, 6, 4);
    auto document = open(png);
    ASSERT_TRUE(document);
    ODError error;
    ASSERT_TRUE(document->saveToURL(native, kODNativeDocumentType, kODSaveAsOperation, &error))
        << error.localizedDescription;
    ASSERT_EQ(document->fileURL(), native);
    apptest::editPixels(*document);
    auto window = std::make_shared<Window>();
    document->addWindowController(window);
    std::vector<std::uint8_t> theirs = test::readFileBytes(native);
    int held = -1;
    window->beforeWrite = [&] {
      if (c.lock) {
        held = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
      } else {
        theirs.assign(theirs.size() / 2 + 7, 0x5a);
        ASSERT_TRUE(test::writeFileBytes(native, theirs));
      }
    };
    error = {};
    const bool saved = document->saveToURL(native, kODNativeDocumentType, kODSaveOperation, &error);
    if (held >= 0) ::close(held);
    EXPECT_EQ(window->beforeWrite, nullptr) << "the save wrote without handing over the window's edits";
    EXPECT_FALSE(saved) << "the save answered success";
    EXPECT_TRUE(test::readFileBytes(native) == theirs) << "the other program's file was written over";
    EXPECT_NE(error.localizedDescription.find(c.refusal), std::string::npos) << error.localizedDescription;
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(kODChangeCleared);
    document->close();
    std::filesystem::remove(native);
  }
}

// While the application autosaves, edited documents with a file are saved in place;
// otherwise nothing is written behind the user's back.
TEST_F(SaveTest, AutosaveWritesInPlaceOnlyWhenTurnedOn) {
  const std::string png = folder.file("auto.png");
  apptest::makePicture(png, 4, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  std::vector<Flags> written;
  ODImageDocument::setDocumentWriter(
      [&](ODImageDocumentDataBridge*, const std::string& path, bool saveAs, bool copy, bool sel, bool changed,
          bool autosave) {
        EXPECT_EQ(path, png);
        written.push_back({saveAs, copy, sel, changed, autosave});
        return true;
      });
  auto& defaults = UserDefaults::standardUserDefaults();
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    defaults.setBool(on, "ODSupportAutoSave");
    written.clear();
    document->updateChangeCount(kODChangeDone);
    controller->autosaveEditedDocuments();
    ASSERT_EQ(written.size(), on ? 1u : 0u);
    if (on) {
      EXPECT_EQ(written[0], (Flags{false, false, false, true, true}));
    }
    EXPECT_EQ(document->isDocumentEdited(), !on);
  }
  defaults.setBool(false, "ODSupportAutoSave");
}

using LockedTest = AppFixture;

// Save on a locked file asks: Duplicate opens an edited copy of the changed image and
// the document goes back to its file; Discard only goes back; Cancel keeps the edit.
TEST_F(LockedTest, SaveAsksToDuplicateOrDiscard) {
  const std::string png = folder.file("locked.png");
  apptest::makePicture(png, 12, 9);
  const auto filePixels = pillowPixels(png);
  chmod(png.c_str(), 0444);
  struct Case {
    int answer;
    bool copied;
    bool reverted;
  };
  for (const Case& c : {Case{kODAlertDefaultReturn, true, true}, Case{kODAlertAlternateReturn, false, true},
                        Case{kODAlertOtherReturn, false, false}}) {
    SCOPED_TRACE(c.answer);
    auto document = open(png);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->isLockedGC());
    apptest::editPixels(*document);
    const auto edited = documentPixels(document->documentData().get());
    ASSERT_NE(edited, filePixels);
    user.questions.clear();
    user.answers = {c.answer};
    document->saveDocument();
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].message, "Document \u201Flocked.png\u201D is locked.");
    EXPECT_EQ(pillowPixels(png), filePixels);
    ODImageDocumentPtr copy;
    for (const auto& d : controller->documents())
      if (d->displayName() == "Copy of locked.png") copy = std::dynamic_pointer_cast<ODImageDocument>(d);
    EXPECT_EQ(copy != nullptr, c.copied);
    if (copy) {
      EXPECT_TRUE(copy->isDocumentEdited());
      EXPECT_EQ(documentPixels(copy->documentData().get()), edited);
      copy->close();
    }
    EXPECT_EQ(documentPixels(document->documentData().get()), c.reverted ? filePixels : edited);
    EXPECT_EQ(document->isDocumentEdited(), !c.reverted);
    document->updateChangeCount(kODChangeCleared);
    document->close();
  }
}

TEST_F(LockedTest, RevertAfterAnEditShowsTheFileAgain) {
  const std::string png = folder.file("revert.png");
  apptest::makePicture(png, 10, 10);
  auto document = open(png);
  ASSERT_TRUE(document);
  apptest::editPixels(*document);
  EXPECT_TRUE(document->validateUserInterfaceItem("revertDocumentToSaved:", 0));
  user.answers = {kODAlertAlternateReturn};  // Cancel
  document->revertDocumentToSaved();
  EXPECT_TRUE(document->isDocumentEdited());
  user.answers = {kODAlertDefaultReturn};  // Revert
  document->revertDocumentToSaved();
  EXPECT_EQ(documentPixels(document->documentData().get()), pillowPixels(png));
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(controller->documents().size(), 1u);
}

using CloseTest = AppFixture;

// The question before an edited document closes, and what each answer does.
TEST_F(CloseTest, AnswersDecideWhetherTheDocumentCloses) {
  const std::string png = folder.file("close.png");
  apptest::makePicture(png, 5, 5);
  struct Case {
    const char* name;
    bool locked;
    std::vector<int> answers;
    bool panelSaves;
    bool closes;
    const char* firstButton;
  };
  const Case cases[] = {
      {"cancel", false, {kODAlertOtherReturn}, false, false, "Save"},
      {"don't save", false, {kODAlertAlternateReturn}, false, true, "Save"},
      {"locked, save as cancelled", true, {kODAlertDefaultReturn}, false, false, "Save As..."},
      {"locked, save as", true, {kODAlertDefaultReturn}, true, true, "Save As..."},
      {"locked, discard", true, {kODAlertAlternateReturn}, false, true, "Save As..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(png.c_str(), c.locked ? 0444 : 0644);
    auto document = open(png);
    ASSERT_TRUE(document);
    apptest::editPixels(*document);
    user.questions.clear();
    user.answers.assign(c.answers.begin(), c.answers.end());
    if (c.panelSaves) user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("saved.png"), 26});
    document->performClose();
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].defaultButton, c.firstButton);
    EXPECT_EQ(document->isClosed(), c.closes);
    EXPECT_EQ(controller->documents().size(), c.closes ? 0u : 1u);
    if (!c.closes) {
      document->updateChangeCount(kODChangeCleared);
      document->close();
    }
    user.saveAnswers.clear();
  }
  chmod(png.c_str(), 0644);
}

// An operation that keeps an undo step is a change of the document, its undo takes the
// change back and its redo makes it again; a save makes the state saved, so that undoing
// past it is a change again. The close question follows.
TEST_F(CloseTest, UndoStepsAreTheDocumentsChanges) {
  const std::string png = folder.file("steps.png");
  apptest::makePicture(png, 6, 4);
  auto document = open(png);
  ASSERT_TRUE(document);
  ODUndoManager* undo = document->undoManager();
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(document->isDocumentEdited());
  document->documentData()->invertImage();
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->validateUserInterfaceItem("revertDocumentToSaved:", 0));
  ASSERT_TRUE(undo->undo());
  EXPECT_FALSE(document->isDocumentEdited());
  ASSERT_TRUE(undo->redo());
  EXPECT_TRUE(document->isDocumentEdited());
  ODError error;
  ASSERT_TRUE(document->saveToURL(png, "png", kODSaveOperation, &error));
  EXPECT_FALSE(document->isDocumentEdited());
  ASSERT_TRUE(undo->undo());
  EXPECT_TRUE(document->isDocumentEdited()) << "the saved file holds the inverted picture";
  user.questions.clear();
  user.answers = {kODAlertAlternateReturn};  // Don't Save
  document->performClose();
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_TRUE(document->isClosed());
}

// Undone past the saved state and changed anew, the document holds neither the file nor
// a way back to it: it stays edited until saved, whatever the change (an undoable step of
// the pixels or the geometry, or a change without a step) and whichever save made the
// state saved; redone back to the saved state it is saved again.
TEST_F(CloseTest, AChangeAfterUndoingPastTheSavedStateStaysUnsaved) {
  struct Change {
    const char* name;
    std::function<void(ODImageDocument&)> apply;
    bool isStep;  ///< kept as an undo step (which drops the redo steps)
  };
  const Change changes[] = {
      {"invert", [](ODImageDocument& d) { d.documentData()->invertImage(); }, true},
      {"rotate clockwise", [](ODImageDocument& d) { d.documentData()->rotateClockwise(); }, true},
      {"change without a step", [](ODImageDocument& d) { d.updateChangeCount(kODChangeDone); }, false},
  };
  for (const ODSaveOperationType operation : {kODSaveOperation, kODSaveAsOperation}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.name) + (operation == kODSaveOperation ? ", save" : ", save as"));
      const std::string png = folder.file("steps.png");
      apptest::makePicture(png, 6, 4);
      auto document = open(png);
      ASSERT_TRUE(document);
      ODUndoManager* undo = document->undoManager();
      document->documentData()->invertImage();  // stroke A
      ODError error;
      const std::string target = operation == kODSaveOperation ? png : folder.file("saved-as.png");
      ASSERT_TRUE(document->saveToURL(target, "png", operation, &error)) << error.localizedDescription;
      EXPECT_FALSE(document->isDocumentEdited());
      ASSERT_TRUE(undo->undo());
      EXPECT_TRUE(document->isDocumentEdited());
      ASSERT_TRUE(undo->redo());
      EXPECT_FALSE(document->isDocumentEdited()) << "redone back to the saved state";
      ASSERT_TRUE(undo->undo());
      change.apply(*document);  // change B
      EXPECT_TRUE(document->isDocumentEdited());
      EXPECT_EQ(undo->canRedo(), !change.isStep);
      user.questions.clear();
      user.answers = {kODAlertOtherReturn};  // Cancel
      document->performClose();
      EXPECT_EQ(user.questions.size(), 1u);
      ASSERT_FALSE(document->isClosed());
      user.questions.clear();
      user.answers = {kODAlertOtherReturn};
      ASSERT_FALSE(controller->terminate());
      EXPECT_EQ(user.questions.size(), 1u);
      if (undo->canUndo()) {
        ASSERT_TRUE(undo->undo());
        EXPECT_TRUE(document->isDocumentEdited()) << "the file holds A, the window neither A nor B";
      }
      ASSERT_TRUE(document->saveToURL(target, "png", kODSaveOperation, &error));
      EXPECT_FALSE(document->isDocumentEdited());
      document->close();
    }
  }
}

// Quit asks the composer about its unwritable changes before any document: its Cancel
// leaves every document as it was, unasked; once it lets the Quit go on, the documents
// are asked.
TEST_F(CloseTest, TheComposersCancelAtQuitClosesNoDocument) {
  const std::string png = folder.file("composer.png");
  apptest::makePicture(png, 5, 5);
  auto document = open(png);
  ASSERT_TRUE(document);
  document->documentData()->invertImage();
  ASSERT_TRUE(document->isDocumentEdited());
  bool composerQuits = false;
  int composerAsked = 0;
  const auto before = adjustmentsComposerEntry().mayTerminate;
  adjustmentsComposerEntry().mayTerminate = [&] {
    ++composerAsked;
    return composerQuits;
  };
  user.questions.clear();
  user.answers = {kODAlertAlternateReturn};  // Don't Save, were the document asked
  EXPECT_FALSE(controller->terminate());
  EXPECT_EQ(composerAsked, 1);
  EXPECT_TRUE(user.questions.empty()) << "a document was asked before the composer";
  EXPECT_FALSE(document->isClosed());
  composerQuits = true;
  user.answers = {kODAlertOtherReturn};  // Cancel
  EXPECT_FALSE(controller->terminate());
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_FALSE(document->isClosed());
  adjustmentsComposerEntry().mayTerminate = before;
  document->close();
}

// An edit in the window of a picture's alpha channel lands in the picture: the picture is
// edited by it (its undo and redo too), so Close and Quit of the picture ask, while the
// mask window itself never asks.
TEST_F(CloseTest, AMaskEditMarksItsMaster) {
  const std::string png = folder.file("alpha.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('RGBA', (6, 4), (10, 200, 30, 255))\n"
                              "im.putpixel((0, 0), (0, 0, 0, 0))\nim.save(sys.argv[1])\n",
                              "'" + png + "'"));
  auto master = open(png);
  ASSERT_TRUE(master);
  const auto made = controller->makeDocumentWithAlphaMaskForMasterImage(master.get());
  ASSERT_EQ(made.size(), 1u);
  const ODImageDocumentPtr mask = made.front();
  ASSERT_EQ(mask->masterDocument(), master);
  EXPECT_FALSE(master->isDocumentEdited());
  mask->documentData()->invertImage();
  EXPECT_TRUE(master->isDocumentEdited());
  ASSERT_TRUE(mask->undoManager()->undo());
  EXPECT_FALSE(master->isDocumentEdited());
  ASSERT_TRUE(mask->undoManager()->redo());
  EXPECT_TRUE(master->isDocumentEdited());

  user.questions.clear();
  user.answers = {kODAlertOtherReturn};  // Cancel
  EXPECT_FALSE(controller->terminate());
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_FALSE(master->isClosed());
  // The mask window closes unasked; the picture keeps the change.
  user.questions.clear();
  mask->performClose();
  EXPECT_TRUE(mask->isClosed());
  EXPECT_TRUE(user.questions.empty());
  EXPECT_TRUE(master->isDocumentEdited());
  user.answers = {kODAlertOtherReturn};
  master->performClose();
  EXPECT_EQ(user.questions.size(), 1u);
  EXPECT_FALSE(master->isClosed());
  master->close();
}

// A mask document closes without a question, and closing its master closes it too.
TEST_F(CloseTest, MaskDocumentsCloseUnaskedAndWithTheirMaster) {
  const std::string png = folder.file("master.png");
  apptest::makePicture(png, 5, 5);
  for (bool closeMasterFirst : {false, true}) {
    SCOPED_TRACE(closeMasterFirst);
    auto master = open(png);
    ASSERT_TRUE(master);
    auto mask = std::make_shared<ODImageDocument>();
    auto maskData = ODImageDocumentDataBridge::create();
    maskData->setMasterDocumentData(master->documentData());
    master->documentData()->setChildMaskDocumentData(maskData);
    mask->setDocumentData(maskData);
    controller->addDocument(mask);
    EXPECT_EQ(mask->masterDocument(), master);
    EXPECT_EQ(master->childMaskDocument(), mask);
    EXPECT_FALSE(mask->validateUserInterfaceItem("saveDocument:", 0));
    mask->updateChangeCount(kODChangeDone);
    user.questions.clear();
    if (closeMasterFirst) {
      // The mask's edit is the master's: the master asks, the mask does not.
      user.answers = {kODAlertAlternateReturn};  // Don't Save
      master->performClose();
      EXPECT_TRUE(master->isClosed());
      EXPECT_EQ(user.questions.size(), 1u);
    } else {
      mask->performClose();
      EXPECT_FALSE(master->isClosed());
      EXPECT_EQ(master->childMaskDocument(), nullptr);
      master->close();
      EXPECT_TRUE(user.questions.empty());
    }
    EXPECT_TRUE(mask->isClosed());
  }
}

using ScriptTest = AppFixture;

TEST_F(ScriptTest, SaveCommandWritesCopiesAndRefusesUnknownTypes) {
  const std::string png = folder.file("script.png");
  apptest::makePicture(png, 6, 6);
  auto document = open(png);
  ASSERT_TRUE(document);

  ODSaveScriptCommand nothing;
  EXPECT_EQ(document->handleSaveScriptCommand(nothing), 0);

  ODSaveScriptCommand copy;
  copy.file = folder.file("copy.bmp");
  copy.makeCopy = true;
  copy.fileType = FOUR_CHAR_CODE("BMP ");
  const std::int64_t kept = ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex");
  EXPECT_EQ(document->handleSaveScriptCommand(copy), 0);
  EXPECT_EQ(document->fileURL(), png);
  EXPECT_EQ(pillowPixels(*copy.file), pillowPixels(png));
  EXPECT_EQ(ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex"), kept);

  ODSaveScriptCommand unknown;
  unknown.file = folder.file("never.xyz");
  unknown.fileType = FOUR_CHAR_CODE("ZZZZ");
  EXPECT_EQ(document->handleSaveScriptCommand(unknown), -1750);
  EXPECT_EQ(unknown.scriptErrorNumber, -1703);
  EXPECT_EQ(unknown.scriptErrorString, "Couldn't save specified file type");
  EXPECT_FALSE(std::filesystem::exists(*unknown.file));

  // A format with no place for the picture's IPTC fields: refused with the reason, no
  // question asked, nothing written.
  document->documentData()->setIPTCPtrCaptionUTF8("A caption");
  ODSaveScriptCommand bmp = copy;
  bmp.file = folder.file("captioned.bmp");
  bmp.scriptErrorNumber = 0;
  EXPECT_EQ(document->handleSaveScriptCommand(bmp), -1750);
  EXPECT_NE(bmp.scriptErrorString.find("no place for the picture's IPTC fields"), std::string::npos)
      << bmp.scriptErrorString;
  EXPECT_FALSE(std::filesystem::exists(*bmp.file));
  EXPECT_EQ(ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex"), kept);
}

}  // namespace
}  // namespace od
