// Reading the pixels of an open image as a whole (histograms and statistics), and the
// alpha channel of the current layer added, removed or exchanged with a mask document
// (a second document whose grey image stands for the master's alpha while the user
// edits it as a picture).
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The histograms of the flattened layers (no alpha, no transparent colour).
void calculateFlattenedHistograms(ODBContextManager* context, ODDocumentData* document, std::int32_t* luminance,
                                  std::int32_t* red, std::int32_t* green, std::int32_t* blue);

/// Four 256-bin histograms (luminance or grey, red, green, blue; each optional) of the
/// current layer's image.
void calculateDocHistograms(ODDocumentData* document, std::int32_t* luminance, std::int32_t* red,
                            std::int32_t* green, std::int32_t* blue);

/// Minimum, maximum and mean of the luminance (grey) values inside the rectangle (left,
/// top, right, bottom from the top left; all zero: the whole image). A rectangle
/// without pixels gives minimum 255, maximum 0 and mean 0.
void getDocMinMaxMean(ODDocumentData* document, double* minimum, double* maximum, double* mean, SInt32 left,
                      SInt32 top, SInt32 right, SInt32 bottom);

/// Removes the current layer's alpha context (undo step 66) or adds a fully opaque one
/// of the image's size and component depth (undo step 67).
void toggleDocAlphaMask(ODBContextManager* context, ODDocumentData* document);

/// Copies the master's alpha into the mask document's image (resizing the mask
/// document when the sizes differ); shown inverted unless "ODShowAlphaWhiteAsTransparent"
/// is on. Nothing without a master alpha context.
void syncMaskDocumentFromMasterAlpha(ODBContextManager* context, ODDocumentData* master, ODDocumentData* mask);
/// The way back: the mask document's image becomes the master's alpha (the master takes
/// the mask's size when they differ).
void syncMasterAlphaFromMaskDocument(ODBContextManager* context, ODDocumentData* master, ODDocumentData* mask);

}  // namespace od
