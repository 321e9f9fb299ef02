// The batch editor tests' catalogue: a size category (Scale, Motion Blur, Blur and an entry
// whose controller names no class), a conditions category (End If) and one image filter
// (Sépia), over the registered function classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Batch/Editor/ODCIFilterBatchController.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODConditionBatchControllers.h"
#include "Batch/ODScaleBatchControllers.h"

namespace od::test {

inline std::vector<std::uint8_t> batchEditorCatalogueResource() {
  auto e = [](const char* name, int action, const char* controller) {
    return std::string("<dict><key>Name</key><string>") + name + "</string><key>Action</key><integer>" +
           std::to_string(action) + "</integer><key>Controller</key><string>" + controller + "</string></dict>";
  };
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>"
      "<dict><key>Name</key><string>Size</string><key>Batches</key><array>" +
      e("Scale", 1, "ODScaleBatchController") + e("Motion Blur", 90, "ODScaleBatchController") +
      e("Blur", 91, "ODScaleBatchController") + e("Broken", 92, "ODNoSuchController") +
      "</array></dict><dict><key>Name</key><string>Conditions</string><key>Batches</key><array>" +
      e("End If", 61, "ODEndIfBatchController") + "</array></dict></array></plist>";
  return {text.begin(), text.end()};
}

/// The function classes registered and the catalogue built.
inline std::unique_ptr<ODBatchesCollection> batchEditorCatalogue() {
  registerScaleBatchFunctions();
  registerConditionBatchFunctions();
  registerFilterBatchFunction();
  return ODBatchesCollection::collectionFromPropertyList(batchEditorCatalogueResource(), [] {
    return std::vector<ODFilterCatalogueCategory>{{"Color", {{"CISepiaTone", "S\u00e9pia"}}}};
  });
}

}  // namespace od::test
