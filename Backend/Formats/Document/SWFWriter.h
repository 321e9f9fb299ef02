// Flash movies out: an uncompressed SWF (version 4) of two frames showing the picture as
// a JPEG bitmap that fills one rectangle on a black stage of the picture's size.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
class ODUserDefaultsStore;

/// The whole movie around the JPEG stream for a stage of width x height pixels
/// (20 twips each). A side past 3,276 pixels is drawn with several edges, each within
/// the 17 bits an edge record holds; empty when a side exceeds 2^31 twips.
std::vector<UInt8> writeSWFFile(const std::vector<UInt8>& jpeg, SInt64 width, SInt64 height);

/// Writes the image as name in folder (type 'SWFL', creator 'TVOD') with the JPEG quality
/// step "ODSaveOptionSWFQuality" (0-4: 0.0, 0.2, 0.6, 0.8, 1.0; others 0.6). Nothing is
/// created when the picture cannot be encoded; a failed write abandons the new file (the
/// old one stays) and answers false.
bool writeSWFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                   int reportMode, FSRef* written);

}  // namespace od
