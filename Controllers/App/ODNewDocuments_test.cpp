// Every way the program makes a document without reading a file, and the one rule
// of the edited mark over them: what the program made counts as edited until it is
// saved, whatever the edits after it and their undos do, so Close and Quit ask first.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Views/ODCollageWindow.h"
#include "Controllers/App/AppTestSupport.h"

namespace od {
namespace {

using apptest::AppFixture;
using Documents = std::vector<ODDocumentPtr>;

struct Row {
  /// Takes a maker of documents of any kind (image documents, collages).
  template <class Maker>
  Row(const char* origin, Maker maker)
      : name(origin), make([maker] {
          auto made = maker();
          return Documents(made.begin(), made.end());
        }) {}
  const char* name;  ///< the origin's name in the code
  std::function<Documents()> make;
};

class NewDocuments : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    apptest::makePicture(folder.file("first.png"), 8, 6);
    apptest::makePicture(folder.file("second.png"), 8, 6);
    first = open(folder.file("first.png"));
    second = open(folder.file("second.png"));
    ASSERT_TRUE(first && second);
  }

  static Documents one(ODImageDocumentPtr d) { return d ? Documents{d} : Documents{}; }

  // The way each origin makes its document: the controller's own creator where it needs
  // only open pictures, else the hand-over its creator makes once its device, dialog or
  // file kind has given the picture (the same call, with the first picture's pixels).
  std::map<ODNewDocumentOrigin, Row> rows() {
    using O = ODNewDocumentOrigin;
    auto handedOver = [this](O origin) {
      return [this, origin] {
        return one(controller->addNewImageDocument(
            ODLoaderBridge::duplicateDocumentData(first->documentData().get(), "made"), "made", origin));
      };
    };
    ODDocumentController* c = controller.get();
    return {
        {O::blank, {"blank", handedOver(O::blank)}},
        {O::alphaMask, {"alphaMask", handedOver(O::alphaMask)}},
        {O::qrCode, {"qrCode", handedOver(O::qrCode)}},
        {O::picturePackage,
         {"picturePackage",
          [=, this] {
            return one(c->newDocumentWithImageData(
                ODLoaderBridge::duplicateDocumentData(first->documentData().get(), "page"), "Picture Package",
                O::picturePackage));
          }}},
        {O::composerResult, {"composerResult", handedOver(O::composerResult)}},
        {O::acquiredImage, {"acquiredImage", handedOver(O::acquiredImage)}},
        {O::scannedPage, {"scannedPage", handedOver(O::scannedPage)}},
        {O::collectedScans, {"collectedScans", handedOver(O::collectedScans)}},
        {O::mergedFolder, {"mergedFolder", handedOver(O::mergedFolder)}},
        {O::collage, {"collage", handedOver(O::collage)}},
        {O::newCollage, {"newCollage", [] { return Documents{newCollageDocument()}; }}},
        {O::duplicate, {"duplicate", [this] { return one(first->duplicateWithName("Duplicate")); }}},
        {O::copy, {"copy", [=, this] { return one(c->makeDocumentCopy(first.get(), "Copy")); }}},
        {O::clipboard, {"clipboard", handedOver(O::clipboard)}},
        {O::resourceImage, {"resourceImage", handedOver(O::resourceImage)}},
        {O::exifThumbnail, {"exifThumbnail", handedOver(O::exifThumbnail)}},
        {O::flirData, {"flirData", handedOver(O::flirData)}},
        {O::selection,
         {"selection",
          [=, this] {
            first->documentData()->makeSelectionWithRect(CGRectMake(1, 1, 4, 3), 0, false);
            return c->makeDocumentFromSelection(first.get(), "Selection");
          }}},
        {O::floydSteinberg, {"floydSteinberg", [=, this] { return c->duplicateDocumentByFloydSteinberg(first.get(), true); }}},
        {O::dither, {"dither", [=, this] { return c->duplicateDocumentByDither(first.get(), 1); }}},
        {O::orderedDither, {"orderedDither", [=, this] { return c->duplicateDocumentByOrderedDither(first.get(), 4); }}},
        {O::concatenation, {"concatenation", [=, this] { return c->newDocumentsByConcatForDocument(first.get(), 0); }}},
        {O::imageCalculator,
         {"imageCalculator",
          [=, this] { return c->newDocumentsByImageCalculator(first.get(), second.get(), "Calculated"); }}},
        {O::channelSplit, {"channelSplit", [=, this] { return c->newDocumentsByChannelsSplitForDocument(first.get()); }}},
        {O::channelJoin, {"channelJoin", handedOver(O::channelJoin)}},
        {O::comparison,
         {"comparison",
          [=, this] { return c->newDocumentForComparePicture(first->documentData(), second->documentData()); }}},
        {O::framesInOnePicture, {"framesInOnePicture", handedOver(O::framesInOnePicture)}},
        {O::movieAnimation, {"movieAnimation", handedOver(O::movieAnimation)}},
        {O::bitmap,
         {"bitmap",
          [=, this] {
            return c->newDocumentWithContext(getCurrentImageContext(first->documentData()->docData().get()),
                                             "From Video Grab", 72, 72);
          }}},
    };
  }

  ODImageDocumentPtr first, second;
};

// Each new document, edited and its edit undone, is closed and quit with Cancel answered:
// the question comes and the document stays; saved, it is edited again once undone past
// the saved state (and saved once redone back to it), and stays edited once a new change
// took the way back away; saved again, it closes without a question. An empty new
// picture and a mask (saved with its master) start unchanged and follow their edits.
TEST_F(NewDocuments, WhatTheProgramMadeIsEditedUntilSaved) {
  const auto table = rows();
  for (int o = 0; o < int(ODNewDocumentOrigin::count); ++o) {
    const auto origin = ODNewDocumentOrigin(o);
    const auto row = table.find(origin);
    if (row == table.end()) {
      ADD_FAILURE() << "origin " << o << " has no row";
      continue;
    }
    SCOPED_TRACE(row->second.name);
    const Documents documents = row->second.make();
    if (documents.empty()) {
      ADD_FAILURE() << "nothing made";
      continue;
    }
    for (const ODDocumentPtr& d : documents) {
      ASSERT_TRUE(d);
      auto* image = dynamic_cast<ODImageDocument*>(d.get());
      auto* collage = dynamic_cast<ODCollage*>(d.get());
      ASSERT_TRUE((image && image->documentData()) || collage);
      EXPECT_TRUE(d->fileURL().empty());
      const bool madeWithoutFile = isMadeWithoutFile(origin);
      EXPECT_EQ(d->isDocumentEdited(), madeWithoutFile);
      auto edit = [&] {
        if (image) image->documentData()->invertImage();
        else collage->setSelectedLayoutType(collage->selectedLayoutType() == 1 ? 0 : 1);
      };
      // An edit and its undo: the program's picture is still unsaved.
      edit();
      EXPECT_TRUE(d->isDocumentEdited());
      ASSERT_TRUE(d->undoManager()->undo());
      EXPECT_EQ(d->isDocumentEdited(), madeWithoutFile);
      ASSERT_TRUE(d->undoManager()->redo());
      ASSERT_TRUE(d->isDocumentEdited());
      if (origin == ODNewDocumentOrigin::alphaMask) {
        d->close();
        continue;
      }

      user.questions.clear();
      user.answers = {kODAlertOtherReturn};  // Cancel
      d->performClose();
      EXPECT_EQ(user.questions.size(), 1u);
      EXPECT_FALSE(d->isClosed());

      user.questions.clear();
      user.answers = {kODAlertOtherReturn};
      EXPECT_FALSE(controller->terminate());
      EXPECT_EQ(user.questions.size(), 1u);
      EXPECT_FALSE(d->isClosed());

      // Saved, it is the file's: nothing more to ask.
      ODError error;
      const std::string saved = folder.file(image ? "saved.png" : "saved.odcollage");
      ASSERT_TRUE(d->saveToURL(saved, image ? "png" : kODCollageDocumentType, kODSaveAsOperation, &error))
          << error.localizedDescription;
      EXPECT_FALSE(d->isDocumentEdited());
      // Undone past the saved state it is edited; redone back to it, saved again.
      ASSERT_TRUE(d->undoManager()->undo());
      EXPECT_TRUE(d->isDocumentEdited());
      ASSERT_TRUE(d->undoManager()->redo());
      EXPECT_FALSE(d->isDocumentEdited());
      // Undone past it and changed anew, no step leads back to the file: edited, even with
      // the new change undone too, and Close asks.
      ASSERT_TRUE(d->undoManager()->undo());
      edit();
      EXPECT_TRUE(d->isDocumentEdited());
      ASSERT_TRUE(d->undoManager()->undo());
      EXPECT_TRUE(d->isDocumentEdited());
      user.questions.clear();
      user.answers = {kODAlertOtherReturn};
      d->performClose();
      EXPECT_EQ(user.questions.size(), 1u);
      EXPECT_FALSE(d->isClosed());
      ASSERT_TRUE(d->saveToURL(saved, image ? "png" : kODCollageDocumentType, kODSaveOperation, &error))
          << error.localizedDescription;
      EXPECT_FALSE(d->isDocumentEdited());
      user.questions.clear();
      d->performClose();
      EXPECT_TRUE(user.questions.empty());
      EXPECT_TRUE(d->isClosed());
      std::filesystem::remove(saved);
    }
  }
}

// No creator makes a document past the rule: an image document that is not read from a
// file is made only where its origin is named, a document of any kind gets its windows
// only where a file is opened or in the one road of new documents, and every origin is
// one some creator names.
TEST_F(NewDocuments, EveryCreatorNamesItsOrigin) {
  const std::filesystem::path root = std::filesystem::path(OD_SOURCE_DIR);
  std::set<std::string> named;
  std::vector<std::string> makers, windowMakers;
  const std::regex origin("ODNewDocumentOrigin::([A-Za-z]+)");
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name == "build" || name == "testdata" || name == "tests")) {
      it.disable_recursion_pending();
      continue;
    }
    // The enumeration's own header names no creator.
    if (!it->is_regular_file() || name.ends_with("_test.cpp") || name == "ODDocumentController.h" ||
        (it->path().extension() != ".cpp" && it->path().extension() != ".h"))
      continue;
    const std::vector<std::uint8_t> bytes = test::readFileBytes(it->path().string());
    const std::string text(bytes.begin(), bytes.end());
    for (std::sregex_iterator m(text.begin(), text.end(), origin); m != std::sregex_iterator(); ++m)
      named.insert((*m)[1]);
    for (std::size_t at = text.find("make_shared<ODImageDocument>"); at != std::string::npos;
         at = text.find("make_shared<ODImageDocument>", at + 1))
      makers.push_back(std::filesystem::relative(it->path(), root).string());
    for (std::size_t at = text.find("->makeWindowControllers()"); at != std::string::npos;
         at = text.find("->makeWindowControllers()", at + 1))
      windowMakers.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(windowMakers.begin(), windowMakers.end());
  // The controller's document for a file, and its one maker of the others.
  EXPECT_EQ(makers, (std::vector<std::string>{"Controllers/DocumentModel/ODDocumentController.cpp",
                                               "Controllers/DocumentModel/ODDocumentController.cpp"}));
  // A document of any kind gets its windows where a file is opened or in the one road of
  // the new ones.
  EXPECT_EQ(windowMakers, (std::vector<std::string>{"Controllers/DocumentModel/ODDocument.cpp",
                                                     "Controllers/DocumentModel/ODDocumentController.cpp"}));
  for (const auto& [origin, row] : rows()) EXPECT_TRUE(named.count(row.name)) << row.name << " is made nowhere";
}

}  // namespace
}  // namespace od
