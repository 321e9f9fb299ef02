// Writing an image as a PNG file: colour type chosen from the bitmap and the image
// (bilevel, grey, grey + alpha, RGB, RGBA, 16-bit variants), metadata chunks from the
// image record, and the rows filtered and compressed with zlib into one IDAT chunk.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// Writes the image context (1 to 64 bits per pixel; 32-bit contexts hold A, R, G, B
/// bytes, alpha taken from byte 0 when the document has an alpha context) as the PNG
/// file `fileName` in the parent folder. mask (may be null) is an 8-bit inverted-alpha
/// context. Options come from the context's user defaults "ODSavePNGFilter" (0 to 4 one
/// filter, 5 adaptive), "ODSavePNGInterlaced", "ODSavePNGICC", "ODSavePNGXMP". The
/// stereo flag adds an sTER chunk. With the lossy flag a 32-bit image is quantised to a
/// 256-colour palette (libimagequant; quality 0 to 100, 100 leaving its default range),
/// with alpha from byte 0 in a tRNS chunk when a mask is passed. savedFile (may be null) receives the written file. True when the file was
/// completed and the user did not cancel; an existing file of that name stays as it was
/// unless the new one was written in full.
bool writePNGImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef mask,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& fileName, int alertMode,
                   ProgressReporter* progress, FSRef* savedFile, bool stereo, bool lossy, int lossyQuality,
                   bool imageOptim);

/// zlib deflate at the default level with the zlib wrapper, in one call. Stores the
/// compressed length (capacity minus the room left) and returns 1; 0 when the result
/// does not fit the capacity (then *outLength is 0).
int deflateBuffer(const void* source, void* destination, UInt32 sourceLength, UInt32* outLength, UInt32 capacity);

}  // namespace od
