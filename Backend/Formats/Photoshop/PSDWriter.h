// Saving a document as a Photoshop document (version 1): the merged image in bitmap,
// grey, indexed, RGB or CMYK mode, raw or PackBits, the image resources the settings ask
// for (resolution, layer state, URL, IPTC, ICC profile, EXIF, XMP) and, when asked, the
// document's layers with PackBits channels.
//
// Settings (the save's options, else the user defaults): "ODSavePSDCompression",
// "ODSavePSDStoreLayers", "ODSavePSDIPTC", "ODSavePSDICC", "ODSavePSDEXIF", "ODSavePSDXMP".
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Writes args.image as a PSD file. The whole file is assembled in memory and replaces
/// an old file of the name only once written completely. A document of the CMYK colour
/// mode is written from its CMYK context; 16-bit grey pixels keep their 16 bits. Images of
/// 64 bits per pixel (the save road reduces them first) are declined.
bool writePSDImage(const CodecWriteArgs& args);

/// One layer channel as the layer section stores it: the compression 1, one 16-bit row
/// byte count per row, then the PackBits rows. kind 1: every byte of an 8-bit context,
/// inverted (an alpha context gives straight alpha); kind 4: the byte at `offset` of each
/// 4-byte pixel. Empty for a context of another depth.
std::vector<UInt8> encodePSDLayerChannel(CGContextRef context, int kind, int offset);

}  // namespace od
