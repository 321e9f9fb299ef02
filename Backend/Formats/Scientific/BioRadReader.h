// PIC files of BioRad confocal microscopes: a 76-byte header, pictures of one byte per
// pixel, then 96-byte notes. One picture is grey, two a red-green and three a
// red-green-blue image (or frames, with the "bioradImport" preference); more become an
// animation. The picture's name and the notes go into the comment.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// probing: format detection calls (the name must end in .pic).
bool readBioRadImage(const CodecReadArgs& args, bool probing);

}  // namespace od
