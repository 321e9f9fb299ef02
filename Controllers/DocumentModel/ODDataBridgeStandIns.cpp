/*
 * Passes reads and writes on to the document data behind a bridge. The functions reach it through
 * dataOf, so without a bridge or its data a write is dropped and a read gives a fixed answer:
 * false, 0, or true for the one-layer question.
 */
#include "Controllers/DocumentModel/ODDataBridgeStandIns.h"

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"

#include <filesystem>

namespace od {

namespace {
// The pointer is borrowed from what docData() holds; the functions here use it at once and do not
// keep it.
ODDocumentData* dataOf(ODImageDocumentDataBridge* bridge) { return bridge ? bridge->docData().get() : nullptr; }
}  // namespace

void setImageDisplayNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) d->setDisplayName(name);
}

void setImageFileNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) setDocImageFileName(d, name);
}


bool hasMovieStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d && d->movie() != nullptr;
}

OSType fileFormatStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? d->bildPtr()->Format : 0;
}

void setFileFormatStandIn(ODImageDocumentDataBridge* data, OSType format) {
  if (ODDocumentData* d = dataOf(data)) d->bildPtr()->Format = format;
}

std::uint64_t currentLayerIndexStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? getCurrentLayerIndex(d) : 0;
}

bool isOneLayerImageStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return !d || !hasMultipleLayers(d);
}



}  // namespace od
