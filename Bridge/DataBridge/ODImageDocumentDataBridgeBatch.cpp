// A saved batch file run on the open image from its window, the alignment of two open
// images and the printing notices.
#include "Backend/Shared/Batch/StoredBatches.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

void ODImageDocumentDataBridge::applyBatchAtPath(const std::string& path) {
  applyBatchToDoc(sharedContext(), _docData.get(), path);
  updateImageContextInternal();
  sendChangePair("selectionShape");
}

void ODImageDocumentDataBridge::alignImageWithDegree(double degrees, double scale, ODImageDocumentDataBridge& other,
                                                     CGPoint point, CGPoint pointInOther) {
  alignDocWithDegree(sharedContext(), _docData.get(), other._docData.get(), degrees, scale, point, pointInOther);
  updateImageContextInternal();
  if (&other != this) other.updateImageContextInternal();
}

void ODImageDocumentDataBridge::willStartPrinting() {
  ODNotificationCenter::defaultCenter().postNotificationName("ODImageDocumentDataWillStartPrintingNotification", this);
}

void ODImageDocumentDataBridge::didFinishPrinting() {
  ODNotificationCenter::defaultCenter().postNotificationName("ODImageDocumentDataDidFinishPrintingNotification", this);
}

}  // namespace od
