#include "Bridge/DataBridge/ODDataBridgeStandIns.h"

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"

#include "Platform/CarbonCore/MacMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace od {

namespace {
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

}  // namespace od
