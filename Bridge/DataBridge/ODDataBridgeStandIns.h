// Members of the data bridge the document and its window read that the bridge does not
// offer yet. Each reaches the model's document data the way the bridge member will;
// once the bridge has the member, its callers switch to it and these go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Whether the document holds a movie.
bool hasMovieStandIn(ODImageDocumentDataBridge* data);

}  // namespace od
