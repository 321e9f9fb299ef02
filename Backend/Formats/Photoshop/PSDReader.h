// Photoshop documents ('8BPS', version 1): the merged image in bitmap, grey, indexed,
// RGB, CMYK and duotone modes at 1, 8 and 16 bits per channel, raw or PackBits, and the
// layer records with their channel data, which become bitmap layers of the document,
// frames of a film, or (in a batch that splits layers) one layer per run. The image
// resources are applied first. Large documents (version 2) are refused with a message.
//
// Two roads: by default ("ODPSDImportKind" 0, and always for slide shows and previews)
// the merged image is read at the file's sample depth (16-bit RGB and grey stay 16 bits
// per sample); a layer import reads it at 8 bits and builds the layers.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct SubImageState;

/// Messages of the reader.
inline constexpr SInt32 kPSDVersion2Message = 291;
inline constexpr SInt32 kPSDUnsupportedModeMessage = 36;
inline constexpr SInt32 kPSDCorruptMessage = 120;
inline constexpr SInt32 kPSDIncompleteMessage = 141;
inline constexpr SInt32 kPSDCompressionMessage = 95;

/// The most layer records a document may carry for its layers to be built.
inline constexpr SInt32 kPSDMaxLayerRecords = 200;

/// One channel of a layer record: its ID (0 to 3 colour planes, -1 transparency, -2 user
/// mask) and the length of its data (compression word included).
struct PSDLayerChannel {
  SInt16 id = 0;
  SInt64 length = 0;
};

/// A layer record as read.
struct PSDLayerRecord {
  SInt32 top = 0, left = 0, bottom = 0, right = 0;
  SInt32 channelCount = 0;
  PSDLayerChannel channels[20];
  OSType blendSignature = 0, blendKey = 0;
  UInt8 opacity = 255, clipping = 0, flags = 0;
  std::string name;
};

/// Reads the document in bytes (length bytes). fileName names it in messages; *handled
/// (may be null) is set when the reader reported the failure itself. batchRunActive
/// says that a batch run reads the file (the use-for-all record's MehrfachAktiv): with
/// the context's layer split on, each run takes the next layer. True when read.
bool readPSDImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  int reportMode, const FSRef* file, const std::string& fileName, SubImageState* subImage,
                  UInt8* handled, bool batchRunActive);

/// Walks the channel data of every layer from dataStart and draws layer `wanted` into
/// the 8-bit (plane 0) or 32-bit (planes 0 to 2, and 255 minus the transparency plane in
/// byte 0) pixel buffer of width × height pixels at rowBytes, clipped to it. Channels
/// are raw, PackBits, Deflate or Deflate with row differences, of bytesPerSample bytes
/// (16-bit samples are drawn by their high byte). Layers with more than six channels are
/// passed over undrawn. Samples never come from past length; *damaged (when given) is
/// set when a channel of the layer did not decode whole.
void decodePSDLayerChannels(const UInt8* bytes, SInt64 length, const std::vector<PSDLayerRecord>& layers,
                            SInt64 dataStart, SInt32 wanted, SInt32 bitsPerPixel, UInt8* pixels, SInt64 width,
                            SInt64 height, SInt64 rowBytes, SInt32 bytesPerSample = 1, bool* damaged = nullptr);

/// Sets every byte of the document's merged image buffer to zero when its pixels have 32
/// bits (the interface's layers then show through it); other depths are left alone.
void clearMergedWorldForLayers(ODDocumentData* document);

/// The number of layer records of the Photoshop file (version 1) at the path, read from
/// its section lengths alone; 0 for a file without layers, -1 for a file that is not a
/// Photoshop document or whose lengths lead outside it.
SInt32 psdLayerRecordCountOfFile(const std::string& path);

/// The reader as format detection and the open dispatch call it (no batch run).
bool readPSDImageRequest(DetectionRequest& request);
/// The same for a batch run when batchRunActive.
bool readPSDImageRequestInRun(DetectionRequest& request, bool batchRunActive);

}  // namespace od
