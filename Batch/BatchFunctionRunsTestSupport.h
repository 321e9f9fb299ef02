// Test support of batches built by the function controllers and run by the engine
// through the bridge over Pillow-made pictures.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/ODBatchController.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODScaleBatchControllers.h"
#include "tests/BatchConversionTestSupport.h"

namespace od::test {

class BatchFunctionRunsTest : public BatchConversionTest {
 protected:
  void SetUp() override {
    BatchConversionTest::SetUp();
    registerScaleBatchFunctions();
    registerConditionBatchFunctions();
    registerImageAndOutputBatchFunctions();
    defaults->setBool(true, "ODConvertAndModifyChangeExtension");
  }
  /// A function's stored dictionary from its controller, with settings.
  static ODOrderedDictionary made(const char* className, const Keys& keys = {}) {
    return functionMadeBy(className, keys);
  }
  /// Runs the batch over the source folder into the destination in the save format
  /// (JPEG unless given).
  bool run(const std::vector<ODOrderedDictionary>& functions, SInt32 format = 11) {
    ODOrderedDictionary parameters;
    parameters.setObject(PropertyValue(format), "ODConvertAndModifyDestinationFormat");
    const std::string from = sourceFolder(), to = destinationFolder();
    return ODConvertAndModifyBridge::convertAndModifyImagesAtPaths({sourceFolder()}, &from, &to, &functions, false, 1,
                                                                   &parameters, nullptr, nullptr, context);
  }
  void clearOutputs() {
    for (const auto& e : std::filesystem::directory_iterator(destinationFolder())) std::filesystem::remove_all(e);
  }
};

}  // namespace od::test
