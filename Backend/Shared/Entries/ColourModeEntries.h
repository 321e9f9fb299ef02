// The entries behind the colour-profile and colour-mode commands: the grey test, the
// document's profile location, converting to a profile, and switching the colour mode
// (FarbModus: 1 black and white, 2 indexed, 3 grey, 4 RGB, 5 CMYK) with the depth
// conversion it needs, for the current layer or for all layers.
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionColorMode = 92;

bool isDocGrayImage(ODDocumentData* document);
/// Not in CMYK mode and above 16 bits per pixel.
bool canChangeColorProfile(ODDocumentData* document);
/// Records its step, then converts the pixels to the profile.
void changeDocColorProfile(ODBContextManager* context, ODDocumentData* document, const std::string& profileURL);
/// The profile in use (the CMYK one in CMYK mode), when it can be opened; its
/// description goes to *description. Empty when there is none or it cannot be opened.
std::string getDocColorProfileURL(ODDocumentData* document, std::string* description);
/// Assigns the profile without converting the pixels.
void setDocColorProfileURL(ODDocumentData* document, const std::string& profileURL);

/// Switches every layer to the mode; componentDepth 0 means the image's own. Nothing
/// (and no undo step) when the mode is current or the conversion is refused; undo
/// selector 0 or 5 records the step. True when the mode is now the requested one.
bool changeDocColorspaceMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode,
                             SInt32 componentDepth, SInt32 undoSelector);
/// The same for the current layer only; mode 5 only makes sure of 32 bits per pixel.
bool setDocColorMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode, SInt32 componentDepth,
                     SInt32 undoSelector);

}  // namespace od
