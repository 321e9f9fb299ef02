// Members of the data bridge the document and its window read that the bridge does not
// offer yet. Each reaches the model's document data the way the bridge member will;
// once the bridge has the member, its callers switch to it and these go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The name the image shows under (the document's display name).
void setImageDisplayNameStandIn(ODImageDocumentDataBridge* data, const std::string& name);
/// The image's own file name (a copy's name).
void setImageFileNameStandIn(ODImageDocumentDataBridge* data, const std::string& name);
/// Whether the document holds a movie.
bool hasMovieStandIn(ODImageDocumentDataBridge* data);
/// The four-character file format of the record.
OSType fileFormatStandIn(ODImageDocumentDataBridge* data);
void setFileFormatStandIn(ODImageDocumentDataBridge* data, OSType format);

// The slice table of the record. The record keeps QuickDraw rectangles (top-down, 16-bit);
// the slices have bottom-up rectangles in image pixels.
inline constexpr int kODMaxSliceCount = 400;
std::int64_t sliceCountStandIn(ODImageDocumentDataBridge* data);
/// A new slice with the slot's rectangle, name and URL; null for an index outside the table.
std::shared_ptr<ODSlice> sliceAtIndexStandIn(ODImageDocumentDataBridge* data, std::int64_t index);
/// A new slice for every slot in use, in order.
std::vector<std::shared_ptr<ODSlice>> sliceArrayStandIn(ODImageDocumentDataBridge* data);
/// Writes the slice into the next slot when fewer than 400 are in use; a null slice adds
/// an empty one at the bottom left.
void addSliceStandIn(ODImageDocumentDataBridge* data, const ODSlice* slice);
/// Disposes of the slot's texts and moves the later slots down.
void removeSliceAtIndexStandIn(ODImageDocumentDataBridge* data, std::int64_t index);
void setSliceRectAtIndexStandIn(ODImageDocumentDataBridge* data, CGRect rect, std::int64_t index);

}  // namespace od
