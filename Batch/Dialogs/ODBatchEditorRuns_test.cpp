// Batches put together in the add and edit dialogs, run by the engine through the bridge
// over Pillow-made pictures; ImageMagick tells what ran.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>

#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODScaleBatchControllers.h"
#include "Batch/Views/ODScaleBatchView.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/BatchConversionTestSupport.h"

namespace od {
namespace {

// Joins the conversion fixture with what the dialogs need: an application object for the widgets
// and the scale functions registered, so that their controller can be found by its class name.
class BatchEditorRuns : public test::BatchConversionTest {
 protected:
  void SetUp() override {
    BatchConversionTest::SetUp();
    ensureTestApplication();
    registerScaleBatchFunctions();
    // Lets the converted picture take the extension of its new format, so wide.png arrives as
    // wide.jpg, the name the test looks for.
    defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  }
  // Converts the whole source folder with the given functions and returns the bridge's result. The
  // dictionaries are copied into a plain vector because the bridge takes values and not shared
  // pointers.
  bool run(const std::vector<std::shared_ptr<ODOrderedDictionary>>& made) {
    std::vector<ODOrderedDictionary> functions;
    for (const auto& p : made) functions.push_back(*p);
    ODOrderedDictionary parameters;
    parameters.setObject(PropertyValue(11), "ODConvertAndModifyDestinationFormat");  // JPEG
    const std::string from = sourceFolder(), to = destinationFolder();
    // The destination is emptied first, so a picture found afterwards comes from this run and not
    // from an earlier one.
    for (const auto& e : std::filesystem::directory_iterator(to)) std::filesystem::remove_all(e);
    return ODConvertAndModifyBridge::convertAndModifyImagesAtPaths({from}, &from, &to, &functions, false, 1,
                                                                   &parameters, nullptr, nullptr, context);
  }
  // Replaces the field's text by key events. No Return key is sent, so editingFinished is emitted
  // by hand to end the entry.
  static void typeInto(QLineEdit* field, const char* text) {
    field->selectAll();
    QTest::keyClicks(field, text);
    emit field->editingFinished();
  }
};

TEST_F(BatchEditorRuns, AddedAndEditedScaleRunsOverAPicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "Debian's imagemagick");
  makeSources("Image.new('RGB', (400, 300), (200, 30, 30)).save(d + '/wide.png')\n");
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><dict><key>Name</key>"
      "<string>Size</string><key>Batches</key><array><dict><key>Name</key><string>Scale</string><key>Action</key>"
      "<integer>1</integer><key>Controller</key><string>ODScaleBatchController</string></dict></array></dict>"
      "</array></plist>";
  auto catalogue = ODBatchesCollection::collectionFromPropertyList({text.begin(), text.end()}, nullptr);

  ODAddBatchFunctionDialog add(catalogue.get());
  // Sorted by name the list has no categories, so row 0 is the Scale function itself.
  add.model().changeSortingType(ODAddBatchFunctionModel::kSortByName);
  emit add.outlineView()->doubleClicked(add.outlineModel()->index(0, 0));
  ASSERT_EQ(add.batchView()->items().size(), 1u);
  auto* view = dynamic_cast<ODScaleBatchView*>(add.batchView()->items()[0]->view());
  ASSERT_TRUE(view);
  // The width is a percentage here: 50 turns 400 by 300 into 200 by 150, and the height follows
  // although only the width is typed.
  typeInto(view->widthField(), "50");
  ASSERT_TRUE(run(add.batchesProperties()));
  EXPECT_EQ(test::captureCommand("identify -format '%w %h' '" + output("wide.jpg") + "'"), "200 150");

  // The same function edited on its own.
  ODEditBatchFunctionDialog edit;
  // The edit dialog starts from what the add dialog produced, so its field must already show 50.
  edit.setBatchProperties(*add.batchesProperties()[0]);
  auto* edited = edit.batchView()->findChild<ODScaleBatchView*>();
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->widthField()->text().toDouble(), 50);
  // The second run reads the untouched source again: 25 percent of 400 by 300 is 100 by 75. Had it
  // started from the first result, it would be 50 by 38 at most.
  typeInto(edited->widthField(), "25");
  ASSERT_TRUE(run({edit.batchProperties()}));
  EXPECT_EQ(test::captureCommand("identify -format '%w %h' '" + output("wide.jpg") + "'"), "100 75");
}

}  // namespace
}  // namespace od
