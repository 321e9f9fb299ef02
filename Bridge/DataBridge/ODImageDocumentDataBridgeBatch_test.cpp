/*
 * Saves a batch of two actions to a scratch folder, runs it on a small image built by hand, and
 * checks the pixels, the notifications and the undo history. The same bridge then runs a path with
 * no file behind it, which must leave both pixels and history alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class DataBridgeBatchTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    drainMainQueue();
  }
  // Returns a copy of the bitmap's bytes, so a snapshot taken earlier keeps its values when the
  // bridge later changes or replaces the image.
  std::vector<std::uint8_t> pixels(ODImageDocumentDataBridge& bridge) {
    CGContextRef image = getCurrentImageContext(bridge.docData().get());
    const auto* bytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
    return {bytes, bytes + ODQGetBitmapContextDataSize(image)};
  }
  test::ScratchFolder folder;
};

// The window's batch runs on its image as one undo step; the model refreshes its image
// and announces the selection shape.
TEST_F(DataBridgeBatchTest, BatchFileRunsAsOneUndoStep) {
  // Two active actions are needed for the count below to mean anything: one step for two actions
  // shows that the batch is recorded as a whole.
  ODOrderedDictionary invert;
  invert.setObject(PropertyValue(5), "action");
  invert.setObject(PropertyValue(1), "active");
  ODOrderedDictionary mirror;
  mirror.setObject(PropertyValue(7), "action");
  mirror.setObject(PropertyValue(1), "active");
  mirror.setObject(PropertyValue(1), "axis");
  const std::string path = folder.file("two.batch");
  ASSERT_TRUE(saveBatchFile({invert, mirror}, path));

  auto bridge = ODImageDocumentDataBridge::create();
  ODDocumentData* d = bridge->docData().get();
  auto image = testsupport::filledContext(8, 6, 32, false, 3);
  // The record's size and depth are set by hand to match the 8 by 6, 32-bit context that its front
  // layer receives.
  setImageDimensions(d, 8, 6);
  d->bildPtr()->BitsProPixel = 32;
  getLayerList(d)->front()->setImageContext(image.get());
  auto manager = std::make_shared<ODUndoManager>();
  bridge->setUndoManager(manager);
  const std::vector<std::uint8_t> before = pixels(*bridge);

  std::vector<std::string> events;
  const auto token = bridge->addObserver("selectionShape", [&](const std::string& key, KeyValueChange change) {
    events.push_back((change == KeyValueChange::willChange ? "will " : "did ") + key);
  });
  bridge->applyBatchAtPath(path);
  // The observer goes before the undo, so the list holds only what the batch run announced.
  bridge->removeObserver(token);
  EXPECT_EQ(events, (std::vector<std::string>{"will selectionShape", "did selectionShape"}));
  EXPECT_NE(pixels(*bridge), before);
  EXPECT_EQ(manager->undoCount(), 1u);
  ASSERT_TRUE(manager->undo());
  EXPECT_EQ(pixels(*bridge), before);

  // A path that names no batch file changes nothing and records nothing.
  bridge->applyBatchAtPath(folder.file("missing.batch"));
  EXPECT_EQ(pixels(*bridge), before);
  // The undo above emptied the history, so any step found here would come from the missing file's
  // run.
  EXPECT_FALSE(manager->canUndo());
}

}  // namespace
}  // namespace od
