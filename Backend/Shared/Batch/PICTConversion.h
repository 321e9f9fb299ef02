// QuickDraw pictures (PICT files) turned into one-page PDF files (batch kind 25): our own
// PICT interpreter draws the picture straight onto the page, so its lines, shapes and text
// stay vectors and its bitmaps are embedded with their pixels. The page is the size of the
// picture's bounding box, its origin left out.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Writes the PDF of the PICT source as `name` into the folder (type 'PDF ', creator four
/// blanks), replacing a file of that name. The file only takes the name once it is
/// written whole; a source that is no readable picture, or one that does not draw whole
/// (cut opcodes, more drawing than its size allows), leaves nothing and answers false,
/// with why in `failure` when given.
bool convertPICTFileToPDF(ODBContextManager* context, const FSRef* source, const FSRef* folder,
                          const std::string& name, std::string* failure = nullptr);

}  // namespace od
