/*
 * Reads, assigns and converts a document's colour profile, and switches its colour mode. Both mode
 * switches take the same path: leave early when nothing would change, let planModeChange decide on
 * the depth conversion, turn down a refused mode before anything is touched, record the undo step,
 * convert, and only then write FarbModus and mark the document changed. The profile functions work
 * on two pairs in the record, a URL with its validity flag for CMYK and another for everything
 * else, and FarbModus 5 selects the CMYK pair.
 */
#include "Backend/Shared/Entries/ColourModeEntries.h"

#include <functional>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

constexpr SInt16 kFlagsConvertToProfile = kUndoPixels | kUndoAllLayers;                                // 34
constexpr SInt16 kFlagsModeAllLayers = kUndoPalette | kUndoPixels | kUndoEverything | kUndoAllLayers;  // 43
// Lacks just the all-layers bit of the set above: 43 - 11 = 32.
constexpr SInt16 kFlagsModeCurrentLayer = kUndoPalette | kUndoPixels | kUndoEverything;                // 11

// Calling an empty std::function throws, so a missing provider is turned into an empty URL
// instead.
std::string defaultProfile(const std::function<std::string()>& provider) { return provider ? provider() : std::string(); }

/// What switching to a mode asks of the depth conversion.
struct ModePlan {
  bool refused = false;  // the mode needs a depth the conversion refuses
  bool convert = false;
  SInt64 depth = 0;
  bool gray = false;
};

// Decides without changing the document. A plan left at its defaults neither refuses nor converts,
// so a fitting image going to mode 1 or 2 has only its FarbModus rewritten.
ModePlan planModeChange(ODDocumentData* document, SInt32 mode, SInt32 componentDepth) {
  const T_BildRecS* r = document->bildPtr();
  const SInt64 d = componentDepth != 0 ? componentDepth : SInt64(getImageBitsPerComponent(document));
  ModePlan plan;
  switch (mode) {
    case 1:  // black and white: only a 1-bit image is one already
      plan.refused = r->BitsProPixel != 1;
      break;
    case 2:  // indexed colour: only a shallow image is one already
      plan.refused = r->BitsProPixel > 8;
      break;
    case 3:
      // Mode 3 takes d as the depth unchanged, and it converts even when the image already has
      // that depth, because the pixels must also become grey.
      plan = ModePlan{false, true, d, true};
      break;
    case 4:
      // d counts bits per component while the plan wants bits per pixel: 16 gives 64, and any
      // other value gives 32.
      plan = ModePlan{false, true, d == 16 ? 64 : 32, false};
      break;
    case 5:
      // A 32-bit image keeps its pixels; a 64-bit or an 8-bit one is brought to 32, whatever
      // componentDepth says.
      plan = ModePlan{false, r->BitsProPixel != 32, 32, false};
      break;
    default:
      plan.refused = true;
      break;
  }
  return plan;
}

}  // namespace

bool isDocGrayImage(ODDocumentData* document) { return isDocumentGray(document); }

bool canChangeColorProfile(ODDocumentData* document) {
  if (!document) return false;
  const T_BildRecS* r = document->bildPtr();
  return r->FarbModus != 5 && r->BitsProPixel > 16;
}

void changeDocColorProfile(ODBContextManager* context, ODDocumentData* document, const std::string& profileURL) {
  if (!document) return;
  // The step is registered while the pixels are still unconverted, since the conversion overwrites
  // what an undo has to bring back.
  registerUndoStep(context, document, kUndoConvertToProfile, kFlagsConvertToProfile, true);
  convertDocumentToProfile(context, document, profileURL);
}

std::string getDocColorProfileURL(ODDocumentData* document, std::string* description) {
  // Cleared before the first return, so a caller never sees a stale description beside an empty
  // URL.
  if (description) description->clear();
  if (!document) return {};
  const T_BildRecS* r = document->bildPtr();
  std::string url;
  // In mode 5 without a valid CMYK profile the choice falls through to the ordinary profile, if
  // that one is valid.
  if (r->FarbModus == 5 && r->CMYKProfileValid)
    url = document->cmykProfileURL();
  else if (r->ProfileValid)
    url = document->profileURL();
  if (url.empty()) return {};
  ColorSyncProfileRef profile = ColorSyncProfileCreateWithURL(url);
  if (!profile) return {};
  if (description) *description = ColorSyncProfileCopyDescriptionString(profile);
  return url;
}

// The assigned profile becomes the one that counts, because the other pair's flag is cleared.
// After an assignment outside mode 5, for example, a later switch of all layers to mode 5 finds
// CMYKProfileValid at 0 and sets the default CMYK profile.
void setDocColorProfileURL(ODDocumentData* document, const std::string& profileURL) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (r->FarbModus == 5) {
    setDocumentCMYKProfileURL(document, profileURL);
    r->ProfileValid = 0;
  } else {
    setDocumentProfileURL(document, profileURL);
    r->CMYKProfileValid = 0;
  }
}

bool changeDocColorspaceMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode,
                             SInt32 componentDepth, SInt32 undoSelector) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // Only the mode is compared here: with the mode already current, a different componentDepth has
  // no effect, unlike in setDocColorMode.
  if (mode == r->FarbModus) return true;
  // A mode whose depth the conversion refuses is refused before anything is recorded:
  // a step and a changed mark for a document that did not change would be false.
  const ModePlan plan = planModeChange(document, mode, componentDepth);
  if (plan.refused) {
    if (context) context->scriptResultStr = "invalid bit depth";
    return false;
  }
  if (undoSelector == 0 || undoSelector == 5)
    registerUndoStep(context, document, kUndoActionColorMode, kFlagsModeAllLayers, true);
  if (plan.convert && !changeAllLayersDepth(context, document, plan.depth, plan.gray, true, false)) return false;
  if (mode == 5) {
    // The proofing call below reads both URLs, so gaps are filled first. A profile that is already
    // valid is kept.
    if (!r->ProfileValid) setDocumentProfileURL(document, defaultProfile(profileLocations().sRGBProfileURL));
    if (!r->CMYKProfileValid) setDocumentCMYKProfileURL(document, defaultProfile(profileLocations().CMYKProfileURL));
    // Only colours the CMYK profile can hold remain.
    ODQProofContextThroughProfile(getCurrentImageContext(document), document->profileURL(),
                                  document->cmykProfileURL());
  }
  r->FarbModus = mode;
  markDocumentChanged(document);
  return true;
}

bool setDocColorMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode, SInt32 componentDepth,
                     SInt32 undoSelector) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // Lets a depth change through within the same mode. With 8 bits per component in mode 4, a
  // componentDepth of 16 differs and leads to a plan of 64 bits per pixel; 0 never differs.
  const bool depthDiffers = componentDepth != 0 && SInt64(componentDepth) != SInt64(getImageBitsPerComponent(document));
  if (!depthDiffers && mode == r->FarbModus) return true;
  const ModePlan plan = planModeChange(document, mode, componentDepth);
  if (plan.refused) {
    if (context) context->scriptResultStr = "invalid bit depth";
    return false;
  }
  if (undoSelector == 0 || undoSelector == 5)
    registerUndoStep(context, document, kUndoActionColorMode, kFlagsModeCurrentLayer, true);
  // A failed conversion leaves before FarbModus is written, so the mode does not claim a depth the
  // pixels lack.
  if (plan.convert && !changeCurrentImageDepth(context, document, plan.depth, plan.gray, true, false)) return false;
  r->FarbModus = mode;
  markDocumentChanged(document);
  return true;
}

}  // namespace od
