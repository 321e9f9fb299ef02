// Mac icon families (.icns data, files and 'icns' resources) read from their largest
// member, which we decode ourselves (PNG, JPEG 2000 and the run-length 32-bit members
// with their 8-bit masks); icon families written from a set of PNG images; and the
// raw one-bit startup screens of classic Macs.
#pragma once

#include <array>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads an icon family ("icns", its total length, then members) into the document as
/// 32-bit pixels with alpha: the member of the largest size that can be decoded. False
/// for data that is not a family, a total length past the data, a member reaching past
/// the family, or no member this reader decodes.
bool readIcnsIntoDocument(const CodecReadArgs& args);
bool readIcnsIntoDocumentRequest(DetectionRequest& request);
void registerIconFamilyProbeReader();

/// The image-set slots of an icon family: file name part, member type, pixel size.
struct IconSetSlot {
  const char* fileNamePart;
  OSType type;
  SInt32 pixels;
};
extern const std::array<IconSetSlot, 10> kIconSetSlots;

/// The bytes of an icon family holding the PNG data of the filled slots, in slot
/// order; empty when there is none or the family would pass 4 GB.
std::vector<UInt8> buildIcnsFromImageSet(const std::array<std::vector<UInt8>, 10>& slots);
/// Writes that family as fileName in folder (type 'icns', alert kind 5).
bool writeIcnsFromImageSet(ODBContextManager* context, const std::string& fileName,
                           const std::array<std::vector<UInt8>, 10>& slots, const FSRef& folder);

/// Bytes of a startup screen: 342 rows of 64 bytes, 512 one-bit pixels, 1 black.
inline constexpr SInt64 kStartupScreenBytes = 21888;
/// Reads args.file's data fork as a startup screen when it holds exactly that many
/// bytes; finishes the load itself.
bool readStartupScreen(const CodecReadArgs& args);

}  // namespace od
