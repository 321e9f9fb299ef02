// X-Face text, the compressed printable form of a 48 × 48 black-and-white face in mail
// headers: any image fitted onto a white face (never enlarged, centred), each pixel
// black where its luminance is below one half, compressed by libcompface. Saved as a
// text file and put on the pasteboard by Copy Special.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

class ODBContextManager;

/// The face of the image: 48 × 48 bytes, top row first, 1 black and 0 white.
void makeXFaceBits(CGContextRef image, UInt8 face[48 * 48]);

/// Makes the X-Face text of the image into *text. With withNote, an image that is not
/// 1-bit 48 × 48 first shows the note on the conversion (fileName for its "#"). A
/// compressor failure is reported under "X-Face-Encoder"; false then.
bool encodeXFace(ODBContextManager* context, CGContextRef image, std::string* text, bool withNote,
                 std::string_view fileName, int alertKind);

/// Writes the image's X-Face text as a text file; true when it was written.
bool writeXFaceImage(const CodecWriteArgs& args);

}  // namespace od
