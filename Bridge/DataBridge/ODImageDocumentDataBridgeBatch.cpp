// A saved batch file run on the open image from its window.
#include "Backend/Shared/Batch/StoredBatches.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

void ODImageDocumentDataBridge::applyBatchAtPath(const std::string& path) {
  applyBatchFileToDocument(sharedContext(), _docData.get(), path);
  updateImageContextInternal();
  sendChangePair("selectionShape");
}

}  // namespace od
