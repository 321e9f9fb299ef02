// Readers over the decoders of the further raster formats: Chyron Liberty Paint (.IM),
// IMQ planetary pictures, BodyPaint 3D textures (B3D) and PaperPort MAX pages.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// A file beginning with CC DD and named .IM.
bool readChyronIMImage(const CodecReadArgs& args);
/// A file named .IMQ: 800 × 800 grey.
bool readIMQImage(const CodecReadArgs& args);
/// A file beginning with 'AC4D' and of type 'Body'.
bool readB3DImage(const CodecReadArgs& args);
/// A PaperPort MAX document (read from its file): the page the page chooser picks.
bool readPaperPortMAX(const CodecReadArgs& args);

}  // namespace od
