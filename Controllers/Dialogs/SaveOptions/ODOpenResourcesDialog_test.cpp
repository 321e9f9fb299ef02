/*
 * Runs the dialog against a real resource fork in a scratch folder, so that previews go through
 * the actual loader. The fixture writes three pictures of different widths, and the width of the
 * preview then tells which item was loaded. Opening is replaced by a lambda that records the IDs
 * and refuses one of them.
 */
#include "Controllers/Dialogs/SaveOptions/ODOpenResourcesDialog.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::be16;

/// A one-bit picture one row high and width pixels wide.
Bytes picture(int width) {
  Bytes b;
  be16(b, 0);
  for (int v : {0, 0, 1, width}) be16(b, v);
  b.insert(b.end(), {0x11, 0x01, 0x90});
  be16(b, 2);
  // The numbers 0, 0, 1, width already written above are repeated three times, so that every
  // rectangle agrees on the size.
  for (int i = 0; i < 3; ++i)
    for (int v : {0, 0, 1, width}) be16(b, v);
  be16(b, 0);
  b.insert(b.end(), {0xFF, 0xFF, 0xFF});
  return b;
}

class OpenResourcesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    const std::string path = folder.file("Icons & Pictures");
    // The file must exist, even empty, before a path can be turned into an FSRef.
    test::writeFileBytes(path, {});
    FSRefFromPOSIXPath(path, &file);
    ResourceMapFile* fork = nullptr;
    ASSERT_EQ(openResourceMapFile(&file, 3, &fork), noErr);
    for (const auto& [id, width] : {std::pair{128, 3}, std::pair{129, 9}, std::pair{130, 5}}) {
      const Bytes pict = picture(width);
      addResourceToMapFile(fork, FOUR_CHAR_CODE("PICT"), SInt16(id), "", pict.data(), pict.size());
    }
    ASSERT_EQ(closeResourceMapFile(&fork), noErr);
  }
  test::ScratchFolder folder;
  FSRef file{};
};

TEST_F(OpenResourcesDialogTest, TitlesListsAndPreviewsTheFirstSelected) {
  ODOpenResourcesDialog dialog;
  dialog.setResourcesRef(file);
  EXPECT_EQ(dialog.window()->windowTitle(), QStringLiteral("Resources from Icons & Pictures"));
  dialog.setResources({{FOUR_CHAR_CODE("PICT"), 128}, {FOUR_CHAR_CODE("PICT"), 129}, {FOUR_CHAR_CODE("PICT"), 130}});
  EXPECT_EQ(ODOpenResourcesDialog::titleOfResource(dialog.resources()[1]), QStringLiteral("PICT 129"));
  EXPECT_EQ(dialog.previewImage(), nullptr);
  // The rows are given out of order on purpose: the dialog sorts by position, so row 1 (ID 129, 9
  // wide) is previewed and not row 2, which is 5 wide.
  dialog.selectRows({2, 1});
  ASSERT_NE(dialog.previewImage(), nullptr);
  EXPECT_EQ(CGImageGetWidth(dialog.previewImage()), 9u);  // the first selected row
  dialog.selectRows({});
  EXPECT_EQ(dialog.previewImage(), nullptr);
  // An item the fork does not hold previews nothing.
  dialog.setResources({{FOUR_CHAR_CODE("PICT"), 131}});
  dialog.selectRows({0});
  EXPECT_EQ(dialog.previewImage(), nullptr);
}

TEST_F(OpenResourcesDialogTest, TakeOpensEverySelectedAndKeepsTheOnesThatFailed) {
  ODOpenResourcesDialog dialog;
  dialog.setResourcesRef(file);
  dialog.setResources({{FOUR_CHAR_CODE("PICT"), 128}, {FOUR_CHAR_CODE("PICT"), 129}, {FOUR_CHAR_CODE("PICT"), 130}});
  std::vector<SInt16> opened;
  dialog.setResourceOpener([&](const ResourceListEntry& item, const FSRef& ref) {
    // FSRef is an opaque struct without a comparison of its own, hence the bytes are compared.
    EXPECT_EQ(std::memcmp(&ref, &file, sizeof ref), 0);
    opened.push_back(item.id);
    return item.id != 130;  // this one cannot be opened
  });
  // The opener is already set, so the empty selection alone is what stops the call.
  dialog.takeResource();  // nothing selected: nothing opens
  EXPECT_TRUE(opened.empty());
  dialog.selectRows({0, 2});
  dialog.takeResource();
  EXPECT_EQ(opened, (std::vector<SInt16>{128, 130}));
  // 129 was never selected and 130 was refused; both stay in their old order, and refilling the
  // list has cleared the selection.
  ASSERT_EQ(dialog.resources().size(), 2u);
  EXPECT_EQ(dialog.resources()[0].id, 129);
  EXPECT_EQ(dialog.resources()[1].id, 130);
  EXPECT_TRUE(dialog.selectedRows().empty());
}

}  // namespace
}  // namespace od
