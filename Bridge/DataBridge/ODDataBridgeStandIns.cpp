/*
 * Answers whether a document holds a movie from its data record alone; a null bridge, or one that
 * yields no record, counts as holding none.
 */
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




bool hasMovieStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d && d->movie() != nullptr;
}



}  // namespace od
