// QuickDraw pictures (PICT files) turned into one-page PDF files (batch kind 25): the
// picture is drawn by our own PICT interpreter and the page is the size of its bounding
// box (its origin left out), the picture embedded in it.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// Writes the PDF of the PICT source as `name` into the folder (type 'PDF ', creator four
/// blanks), replacing a file of that name. The file only takes the name once it is
/// written whole; a source that is no readable picture leaves nothing and answers false.
bool convertPICTFileToPDF(ODBContextManager* context, const FSRef* source, const FSRef* folder,
                          const std::string& name);

}  // namespace od
