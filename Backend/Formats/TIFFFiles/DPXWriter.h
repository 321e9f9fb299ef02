// The batch engine's DPX target: a film scanner's TIFF (uncompressed RGB, three 16-bit
// samples holding 10-bit values, one row per strip) turned straight into a DPX frame
// (SMPTE 268M, little-endian, 10-bit RGB filled to 32-bit words) without opening it as
// a document. The 8,192-byte header starts as a copy of the template in the Resources
// folder; the frames of a batch get running SMPTE time codes at 25 frames a second.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The header template's file in the Resources folder.
inline constexpr const char* kDPXTemplateResourceName = "dpx_template.dpx";
inline constexpr SInt64 kDPXHeaderSize = 8192;

/// The time code of a frame number at 25 frames a second, hours always 1: the bytes
/// frames, seconds, minutes (BCD) and 1, as they stand at offset 1920 of the header.
void formatDPXTimeCodeBytes(SInt32 frameNumber, UInt8 out[4]);

/// Writes the source TIFF as "<name without extension>.dpx" into the destination folder
/// (a file of that name is replaced once the new one is complete). frameNumber is the
/// batch run's running frame number (its `qtindex`): it gives the time code and goes up
/// by one for every frame written. A source that cannot be read, is not such a TIFF, or
/// whose rows do not lie within its data writes nothing and reports nothing; a file that
/// cannot be created or written is reported in batch mode. The document only carries
/// the preferences of the TIFF directory parser. True when the frame was written.
bool writeDPXFromTIFFFile(ODBContextManager* context, SInt32* frameNumber, ODDocumentData* document,
                          const FSRef* source, const FSRef* destinationFolder);

}  // namespace od
