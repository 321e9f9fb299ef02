// The image properties of the model: one core entry each, with the signals the
// interface relies on.
#include <algorithm>
#include <cmath>

#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "Backend/Shared/EditingOperations/SelectionOperations.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

/// The preference that says whether images are matched through the ColorSync profile.
bool colorSyncMatchingPreference() {
  // A missing parameter record counts as "off", so without one the callers here get unmatched
  // images rather than an error.
  const T_ParameterRec* p = ODImageDocumentDataBridge::sharedContext()->paramPtr();
  return p && p->useColorSyncMatching != 0;
}

// The store can be null: isEraseBackground and whitePointKind test it and then answer false and 0.
ODUserDefaultsStore* standardDefaults() { return ODImageDocumentDataBridge::sharedContext()->stdUserDefaults(); }

}  // namespace

// ---- Size and depth ---------------------------------------------------------------------

std::int64_t ODImageDocumentDataBridge::imageWidth() { return getDocImageWidth(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::imageHeight() { return getDocImageHeight(_docData.get()); }
// The const overloads give the same size as a double. The overload follows the constness of the
// bridge, not the type the caller wants: through a non-const bridge imageWidth() is the 64-bit
// integer, which is why countColorUsageForPoint converts both sides to double before it multiplies
// and divides.
double ODImageDocumentDataBridge::imageWidth() const { return double(getDocImageWidth(_docData.get())); }
double ODImageDocumentDataBridge::imageHeight() const { return double(getDocImageHeight(_docData.get())); }
std::int64_t ODImageDocumentDataBridge::baseImageWidth() { return getDocBaseImageWidth(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::baseImageHeight() { return getDocBaseImageHeight(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::bitsPerPixel() { return getDocBitsPerPixel(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::bitsPerComponent() {
  return std::int64_t(getDocBitsPerComponent(_docData.get()));
}

// ---- Images -----------------------------------------------------------------------------

CGImageRef ODImageDocumentDataBridge::copyCGImage() { return copyCGImageWithAlpha(true, true, false, false); }

// Matching is asked for only together with the profile: with profile false the preference is not
// even read. With profile true the user's preference decides.
CGImageRef ODImageDocumentDataBridge::copyCGImageWithAlpha(bool alpha, bool transparency, bool profile) {
  return copyCGImageWithAlpha(alpha, transparency, profile, profile && colorSyncMatchingPreference());
}

// This overload takes the matching flag as given, neither reading the preference nor tying it to
// the profile flag. As the Copy in the name says under the Core Foundation rule, the caller
// releases the image.
CGImageRef ODImageDocumentDataBridge::copyCGImageWithAlpha(bool alpha, bool transparency, bool profile,
                                                           bool colorSyncMatching) {
  return copyDocCGImage(_docData.get(), alpha, transparency, profile, CGSize{0, 0}, colorSyncMatching);
}

CGImageRef ODImageDocumentDataBridge::copyCGImageScaledToSize(CGSize size, bool alpha, bool transparency,
                                                              bool profile) {
  // Fractions are cut, not rounded: 99.9 x 50.5 asks for 99 x 50. A size with both sides below 1
  // ends as 0 x 0, the same value the unscaled copy passes, so callers should ask for at least one
  // whole pixel each way.
  const CGSize whole{std::trunc(size.width), std::trunc(size.height)};
  // The preference is passed here whatever the profile flag says, unlike the three-flag
  // copyCGImageWithAlpha, which joins the two.
  return copyDocCGImage(_docData.get(), alpha, transparency, profile, whole, colorSyncMatchingPreference());
}

// This goes through forward because the canvas routine needs the editing context as well as the
// document, which copyCGImageWithAlpha does without. The empty braces name no key, and forward
// hands back what the lambda returns.
CGImageRef ODImageDocumentDataBridge::copyCanvasCGImageApplyProfile(bool profile, bool drawTextObjects) {
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return copyDocCanvasCGImage(context, document, true, true, profile, drawTextObjects);
  });
}

// The text-object flag is fixed to false here, so a caller that wants text objects must use
// copyCanvasCGImageApplyProfile. The kept block pointer goes to the core untouched, null included.
CGImageRef ODImageDocumentDataBridge::copyCanvasCGImageApplyProfileReusing(bool profile, ODPixelBlockPtr* kept) {
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return copyDocCanvasCGImageReusing(context, document, true, true, profile, false, kept);
  });
}

namespace {

/// The image in the document's profile: see copyImageApplyColorProfile.
CGImageRef copyImageInDocumentProfile(ODBContextManager* context, ODDocumentData* document, CGImageRef image) {
  // No image in gives no image out, so the caller need not test before calling. Null also stands
  // for a profile that failed to load further down, so a caller who passed a real image must still
  // test the result.
  if (!image) return nullptr;
  const CGColorSpaceRef own = CGImageGetColorSpace(image);
  // An image without a colour space of its own is not counted as grey and goes on to the profile
  // steps.
  const bool grey = own && CGColorSpaceGetModel(own) == kCGColorSpaceModelMonochrome;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Nothing is to be applied when the document has no valid profile, the image is grey, there are
  // no parameters, or matching is off. The image itself is then answered, but retained, so that
  // the caller owns one reference on this path just as on the tagged one and can release the
  // result without knowing which path ran.
  if (!document->bildPtr()->ProfileValid || grey || !p || !p->useColorSyncMatching) return CGImageRetain(image);
  UInt32 length = 0;
  void* profile = nullptr;
  // An unreadable profile answers null, not the untagged image, so the caller can tell "could not
  // apply" from "nothing to apply". On success the block belongs to this function.
  if (!ODQReadProfileDataFromURL(document->profileURL(), &length, &profile)) return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateWithICCData(static_cast<const std::uint8_t*>(profile), length);
  // The block is freed before the space is tested, so a profile that yields no colour space does
  // not leak it. This order relies on the space not needing the bytes once it is made; a
  // replacement for the creating call must keep to that.
  freeSizedBlockRaw(&profile);
  if (!space) return nullptr;
  // This only relabels the pixels: the sample values stay as they are and are read in the new
  // space, with no conversion. The component counts must agree, so an RGB image with a four-ink
  // profile gives null. The new image holds its own reference to the space, hence the release that
  // follows.
  CGImageRef tagged = CGImageCreateCopyWithColorSpace(image, space);
  CGColorSpaceRelease(space);
  return tagged;
}

}  // namespace

CGImageRef ODImageDocumentDataBridge::copyImageApplyColorProfile(CGImageRef image) {
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return copyImageInDocumentProfile(context, document, image);
  });
}

CGContextRef ODImageDocumentDataBridge::newImageContext() { return newDocImageContext(_docData.get()); }

// ---- Colour profile and colour space ----------------------------------------------------

bool ODImageDocumentDataBridge::isProfileValid() { return isDocProfileValid(_docData.get()); }
// This asks a different core routine than isProfileValid, so one cannot stand in for the other
// without comparing the two routines.
bool ODImageDocumentDataBridge::profileValid() { return getDocProfileValidFlag(_docData.get()); }
bool ODImageDocumentDataBridge::isCMYKProfileValid() { return isDocCMYKProfileValid(_docData.get()); }
// This and cmykProfileURL read the document record directly, so _docData must be set. The caller
// gets a string of its own that later profile changes do not touch.
std::string ODImageDocumentDataBridge::profileURL() { return _docData->profileURL(); }
std::string ODImageDocumentDataBridge::cmykProfileURL() { return _docData->cmykProfileURL(); }
std::string ODImageDocumentDataBridge::usedProfile() { return getDocUsedProfileName(_docData.get()); }
CGColorSpaceRef ODImageDocumentDataBridge::copyColorSpace() { return copyDocColorSpace(_docData.get()); }
bool ODImageDocumentDataBridge::hasAlpha() { return hasDocAlphaContext(_docData.get()); }
// The answer is the same as hasAlpha's, from the same core call, so the pair cannot be used to
// tell a mask from an alpha channel.
bool ODImageDocumentDataBridge::hasMaskContext() { return hasDocAlphaContext(_docData.get()); }
bool ODImageDocumentDataBridge::isGrayImage() { return isDocGrayImage(_docData.get()); }
std::int32_t ODImageDocumentDataBridge::colorspaceMode() { return getDocColorMode(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::channelIndex() { return getDocChannelIndex(_docData.get()); }

// ---- Transparency -----------------------------------------------------------------------

std::optional<RGBColor> ODImageDocumentDataBridge::transparentColor() {
  // Black with index 0 is a possible transparent colour, so the "none" case is an empty optional
  // rather than a special colour. The palette index is dropped; callers that need it use
  // getTransparentColor.
  RGBColor colour{};
  std::int64_t index = 0;
  bool active = false;
  getTransparentColor(&colour, &index, &active);
  return active ? std::optional<RGBColor>(colour) : std::nullopt;
}

void ODImageDocumentDataBridge::getTransparentColor(RGBColor* colour, std::int64_t* index, bool* hasTransparent) {
  // The core fills locals first, so each of the three out pointers may be null. The colour and
  // index are written even when nothing is transparent: only hasTransparent tells whether they
  // mean anything.
  RGBColor c{};
  SInt32 i = 0;
  bool active = false;
  getDocTransparentColor(_docData.get(), &c, &i, &active);
  if (colour) *colour = c;
  if (index) *index = i;
  if (hasTransparent) *hasTransparent = active;
}

void ODImageDocumentDataBridge::setTransparentColor(RGBColor colour, std::int64_t index, bool hasTransparent,
                                                    bool applyForAllFrames, bool withUndo) {
  // The refresh is synchronous, so the view has the new transparency before this returns. Mind the
  // order in the core call: the flag comes first there, ahead of the colour and index. The index
  // is narrowed to 32 bits.
  forward({nullptr, ODForwarding::Refresh::synchronous}, [&](ODBContextManager* context, ODDocumentData* document) {
    setDocTransparentColor(context, document, hasTransparent, colour, SInt32(index), applyForAllFrames, withUndo);
  });
}

// ---- Resolution, background and display factors ------------------------------------------

double ODImageDocumentDataBridge::imageXDpi() { return getDocXDpi(_docData.get()); }
double ODImageDocumentDataBridge::imageYDpi() { return getDocYDpi(_docData.get()); }

void ODImageDocumentDataBridge::setImageXDpi(double dpi) {
  // The string is the key observers register under, so it must stay equal to the property's name:
  // a misspelt key still compiles but reaches nobody. The same holds for the other keyed setters
  // below.
  forward({"imageXDpi"}, [&](ODBContextManager*, ODDocumentData* document) { setDocXDpi(document, dpi); });
}

void ODImageDocumentDataBridge::setImageYDpi(double dpi) {
  forward({"imageYDpi"}, [&](ODBContextManager*, ODDocumentData* document) { setDocYDpi(document, dpi); });
}

RGBColor ODImageDocumentDataBridge::imageBackgroundColor() { return getDocImageBackgroundColor(_docData.get()); }

void ODImageDocumentDataBridge::setImageBackgroundColor(RGBColor colour) {
  // Only the refresh is deferred. The lambda holds the colour by reference and so has to run
  // before this method returns.
  forward({nullptr, ODForwarding::Refresh::deferred},
          [&](ODBContextManager*, ODDocumentData* document) { setDocImageBackgroundColor(document, colour); });
}

double ODImageDocumentDataBridge::displayXFactor() { return getDocDisplayXFactor(_docData.get()); }
double ODImageDocumentDataBridge::displayYFactor() { return getDocDisplayYFactor(_docData.get()); }
// The silent setters store the factor without forward, so no key is announced. They suit callers
// that change both factors and announce once themselves; others should use setDisplayXFactor and
// setDisplayYFactor, which wrap these.
void ODImageDocumentDataBridge::silentSetDisplayXFactor(double f) { setDocDisplayXFactor(_docData.get(), f); }
void ODImageDocumentDataBridge::silentSetDisplayYFactor(double f) { setDocDisplayYFactor(_docData.get(), f); }

void ODImageDocumentDataBridge::setDisplayXFactor(double factor) {
  forward({"displayXFactor"}, [&](ODBContextManager*, ODDocumentData*) { silentSetDisplayXFactor(factor); });
}

void ODImageDocumentDataBridge::setDisplayYFactor(double factor) {
  forward({"displayYFactor"}, [&](ODBContextManager*, ODDocumentData*) { silentSetDisplayYFactor(factor); });
}

// ---- Palette and swap colours -----------------------------------------------------------

const RGBColor* ODImageDocumentDataBridge::colorPalette() { return getDocPalette(_docData.get()); }
bool ODImageDocumentDataBridge::isColorPaletteValid() { return isDocPaletteValid(_docData.get()); }

// A shorter list than the table is a caller's slip, not a reason to read past it: the
// entries given are set, the others keep their colours.
void ODImageDocumentDataBridge::setColorPalette(const std::vector<RGBColor>& colours) {
  RGBColor table[kPaletteEntries];
  // The order of the two copies matters: the current palette goes in first and the given colours
  // then overwrite its start. With 3 colours, entries 0 to 2 are new and the rest stay; colours
  // beyond kPaletteEntries are dropped. In the other order the old palette would wipe out the new
  // entries.
  std::copy_n(getDocPalette(_docData.get()), kPaletteEntries, table);
  std::copy_n(colours.begin(), std::min<std::size_t>(colours.size(), kPaletteEntries), table);
  // The table is set straight on the core, with no key and no refresh, so a caller that shows the
  // palette has to update its view itself. The swap-colour setters below work the same way.
  setDocPalette(_docData.get(), table);
}

RGBColor ODImageDocumentDataBridge::swapColor1() { return getDocSwapColor1(_docData.get()); }
RGBColor ODImageDocumentDataBridge::swapColor2() { return getDocSwapColor2(_docData.get()); }
void ODImageDocumentDataBridge::setSwapColor1(RGBColor colour) { setDocSwapColor1(_docData.get(), colour); }
void ODImageDocumentDataBridge::setSwapColor2(RGBColor colour) { setDocSwapColor2(_docData.get(), colour); }
std::int64_t ODImageDocumentDataBridge::swapColor1Index() { return getDocSwapColor1Index(_docData.get()); }
std::int64_t ODImageDocumentDataBridge::swapColor2Index() { return getDocSwapColor2Index(_docData.get()); }
void ODImageDocumentDataBridge::setSwapColor1Index(std::int64_t index) {
  // Indices are kept in 16 bits, so the caller must pass a value in that range: 65541 would arrive
  // as 5.
  setDocSwapColor1Index(_docData.get(), SInt16(index));
}
void ODImageDocumentDataBridge::setSwapColor2Index(std::int64_t index) {
  setDocSwapColor2Index(_docData.get(), SInt16(index));
}

// ---- Selection geometry -----------------------------------------------------------------

bool ODImageDocumentDataBridge::isFloatingSelection() { return isDocFloatingSelection(_docData.get()); }
// A null region means there is no selection; the rotation and the bounds below rely on that test.
std::shared_ptr<ODSelection> ODImageDocumentDataBridge::selectedRegion() { return _docData->selectionRegion(); }

std::shared_ptr<ODSelection> ODImageDocumentDataBridge::selectedRegionRotatedByAngle(double degrees) {
  if (!selectedRegion()) return nullptr;
  return newSelectionRegionRotated(_docData.get(), degrees);
}

CGAffineTransform ODImageDocumentDataBridge::selectionAffineTransformRotatedBy(double degrees) {
  // Unlike the rotated region, the transform is asked for without first testing for a selection.
  return newSelectionRotationTransform(_docData.get(), degrees);
}

CGImageRef ODImageDocumentDataBridge::copySelectionAsImage() {
  // The context is owned here and released once the image is made, also when making it failed. The
  // caller owns the image, and null stands for either no selected pixels or a failed image.
  CGContextRef selected = newSelectedContext();
  if (!selected) return nullptr;
  // The image keeps the context's pixels alive after the context is let go.
  CGImageRef image = ODQCreateImageSharingContextPixels(selected, nullptr, kCGRenderingIntentDefault);
  CGContextRelease(selected);
  return image;
}

CGRect ODImageDocumentDataBridge::selectedBounds() {
  // Without a selection the answer is the zero rectangle, not CGRectNull. Callers must test with
  // CGRectIsEmpty, since CGRectIsNull is false for it; lastPaintingChangedImageRect, by contrast,
  // answers CGRectNull.
  return selectedRegion() ? getDocSelectedBounds(_docData.get()) : CGRectZero;
}

CGPathRef ODImageDocumentDataBridge::copySelectionShape() { return copyDocSelectionShape(_docData.get()); }

// ---- Embedded paths ---------------------------------------------------------------------

std::uint64_t ODImageDocumentDataBridge::embeddedPathCount() {
  // The clamp comes before the conversion to unsigned: a count of -1 would otherwise turn into
  // 18446744073709551615 and send a loop over the paths far past the table.
  return std::uint64_t(std::max<SInt32>(0, getDocPathCount(_docData.get())));
}

// The core answers the unnamed text for an index that names no path instead of reading
// past the table.
std::string ODImageDocumentDataBridge::embeddedPathName(std::int64_t index) {
  // The range is tested on the 64-bit value, before narrowing: 4294967296 cut to 32 bits would be
  // 0 and name the first path. The bound is the table's size, not the number of paths, so an index
  // between the two still goes to the core as it is.
  const SInt32 i = index < 0 || index >= kMaxPaths ? -1 : SInt32(index);
  return getDocPathName(_docData.get(), i);
}

// ---- Format details ---------------------------------------------------------------------

std::int64_t ODImageDocumentDataBridge::networkIDMNCDoc() { return getDocMNC(_docData.get()); }
// The value is kept in 16 bits, as in setCountryIDMCCDoc, so it must lie between -32768 and 32767.
// Neither setter announces a key.
void ODImageDocumentDataBridge::setNetworkIDMNCDoc(std::int64_t v) { setDocMNC(_docData.get(), SInt16(v)); }
std::int64_t ODImageDocumentDataBridge::countryIDMCCDoc() { return getDocMCC(_docData.get()); }
void ODImageDocumentDataBridge::setCountryIDMCCDoc(std::int64_t v) { setDocMCC(_docData.get(), SInt16(v)); }
std::int64_t ODImageDocumentDataBridge::jpeg2000QualityDoc() { return getDocJPEG2000Quality(_docData.get()); }
void ODImageDocumentDataBridge::setJPEG2000QualityDoc(std::int64_t quality) {
  setDocJPEG2000Quality(_docData.get(), SInt32(quality));
}
std::int64_t ODImageDocumentDataBridge::jpeg2000SourceSizeDoc() { return getDocSourceLength(_docData.get()); }
void ODImageDocumentDataBridge::setJPEG2000SourceSizeDoc(std::int64_t size) {
  // The length is kept in 32 signed bits, so sizes must stay below 2 GiB: 3000000000 would be
  // stored as -1294967296.
  setDocSourceLength(_docData.get(), SInt32(size));
}
std::int64_t ODImageDocumentDataBridge::jpegSourceQuality() { return _docData->bildPtr()->JPEGSourceQuality; }
namespace {
// The caller's options win, then the context's standard defaults. With neither, the result is null
// and is passed on to the estimate.
ODUserDefaultsStore* optionsOr(ODUserDefaultsStore* options, ODBContextManager* context) {
  return options ? options : context ? context->stdUserDefaults() : nullptr;
}
}  // namespace
std::int64_t ODImageDocumentDataBridge::getJPEG2000NewSizeDoc(bool selection, bool global,
                                                              ODUserDefaultsStore* options) {
  // Zero here means "no estimate made", for global settings or without a document, so callers
  // should not show it as a file size. The two estimates below follow the same rule.
  if (global || !_docData) return 0;
  ODBContextManager* context = sharedContext();
  return estimateJPEG2000Size(context, _docData.get(), selection, optionsOr(options, context));
}
std::int64_t ODImageDocumentDataBridge::getWEBPNewSizeDoc(bool selection, bool global, ODUserDefaultsStore* options) {
  if (global || !_docData) return 0;
  ODBContextManager* context = sharedContext();
  return estimateWebPSize(context, _docData.get(), selection, optionsOr(options, context));
}
std::int64_t ODImageDocumentDataBridge::getJPEGNewSize(bool selection, bool global, const T_SavePrefsRecS* savePrefs,
                                                       ODUserDefaultsStore* options) {
  if (global || !_docData) return 0;
  ODBContextManager* context = sharedContext();
  // The save preferences are handed over as they came, null included; only the options get a
  // fallback.
  return estimateJPEGSize(context, _docData.get(), selection, savePrefs, optionsOr(options, context));
}
bool ODImageDocumentDataBridge::lossLessSaveOption() { return getDocLosslessSaveFlag(_docData.get()); }
void ODImageDocumentDataBridge::setLossLessSaveOption(bool flag) { setDocLosslessSaveFlag(_docData.get(), flag); }
std::uint64_t ODImageDocumentDataBridge::pictureType() { return getDocFilmType(_docData.get()); }
void ODImageDocumentDataBridge::setPictureType(std::uint64_t type) {
  // The type is a 32-bit code carried in 64 bits by the interface; only the low 32 bits are kept.
  setDocFilmType(_docData.get(), OSType(type));
}

// ---- Raw blocks -------------------------------------------------------------------------

const char* ODImageDocumentDataBridge::commentPtr() { return getDocCommentPtr(_docData.get()); }
const EXIFStructRec* ODImageDocumentDataBridge::exifDataPtr() { return getDocEXIFDataPtr(_docData.get()); }
Handle ODImageDocumentDataBridge::xmpHdl() { return getDocXMPHandle(_docData.get()); }
void* ODImageDocumentDataBridge::xmpClassPtr() { return getDocXMPClassPtr(_docData.get()); }

// ---- Settings in the standard defaults ---------------------------------------------------

bool ODImageDocumentDataBridge::isEraseBackground() {
  ODUserDefaultsStore* defaults = standardDefaults();
  return defaults && defaults->boolForKey("ODTextEraseBackground");
}

void ODImageDocumentDataBridge::setEraseBackground(bool erase) {
  // Two names are in play: "eraseBackground" is the key for observers, while
  // "ODTextEraseBackground" is where the value is stored and must match the one isEraseBackground
  // reads. The setting lives in the standard defaults, not in the document, so it holds for other
  // open documents too.
  forward({"eraseBackground"}, [&](ODBContextManager* context, ODDocumentData*) {
    if (ODUserDefaultsStore* defaults = context->stdUserDefaults()) defaults->setBool(erase, "ODTextEraseBackground");
  });
}

std::int64_t ODImageDocumentDataBridge::whitePointKind() {
  ODUserDefaultsStore* defaults = standardDefaults();
  // Zero is also the answer without a store. preparePaintingForPoint passes the kind on only for
  // the white point tool, and previewWholePictureClick tests just zero against non-zero to choose
  // its scale flag, so a new kind would preview like the other non-zero ones.
  return defaults ? defaults->integerForKey("ODWhitePointKind") : 0;
}

void ODImageDocumentDataBridge::setWhitePointKind(std::int64_t kind) {
  forward({"whitePointKind"}, [&](ODBContextManager* context, ODDocumentData*) {
    if (ODUserDefaultsStore* defaults = context->stdUserDefaults()) defaults->setInteger(kind, "ODWhitePointKind");
  });
}

// ---- Clone stamp ------------------------------------------------------------------------

bool ODImageDocumentDataBridge::canStamp() { return canAnyDocStamp(_docData.get()); }
// The point is computed on reading, so do not count on getting back exactly what
// setStampSourcePoint was given.
CGPoint ODImageDocumentDataBridge::stampSourcePoint() { return computeStampSourcePoint(_docData.get()); }

void ODImageDocumentDataBridge::setStampSourcePoint(CGPoint point) {
  // Moving the source changes no pixels, so no refresh is asked for. The third field names a
  // notification, for listeners that do not observe the key.
  forward({"stampSourcePoint", ODForwarding::Refresh::none, "ODStampSourcePointDidChangeNotification"},
          [&](ODBContextManager*, ODDocumentData* document) { setDocStampSourcePoint(document, point); });
}

// ---- Attached data ----------------------------------------------------------------------

bool ODImageDocumentDataBridge::canShowEXIFThumbnail() { return canDocShowEXIFThumbnail(_docData.get()); }
bool ODImageDocumentDataBridge::canShowFLIRData() { return canDocShowFLIRData(_docData.get()); }
bool ODImageDocumentDataBridge::canSaveMP3Data() { return canDocSaveMP3Data(_docData.get()); }
const void* ODImageDocumentDataBridge::MP3DataPtr(std::int64_t* size) { return getDocMP3Data(_docData.get(), size); }
bool ODImageDocumentDataBridge::canSaveGIFData() { return canDocSaveGIFData(_docData.get()); }
const void* ODImageDocumentDataBridge::GIFDataPtr(std::int64_t* size) { return getDocGIFData(_docData.get(), size); }

// ---- World file -------------------------------------------------------------------------

bool ODImageDocumentDataBridge::worldMapValid() { return _docData->bildPtr()->worldMapValid != 0; }

void ODImageDocumentDataBridge::calculateWorldMapPosition(double x, double y, double* worldX, double* worldY) {
  // Both results are zeroed first, so they are defined even without a valid world file. As (0, 0)
  // can also be a real position, callers should ask worldMapValid to tell the two apart. Either
  // pointer may be null.
  if (worldX) *worldX = 0;
  if (worldY) *worldY = 0;
  const T_BildRecS* r = _docData->bildPtr();
  if (!r->worldMapValid) return;
  // The map is affine. With A = 2, B = 0, C = 100, D = 0, E = -2 and F = 500, the pixel (10, 5)
  // lies at 2 * 10 + 0 * 5 + 100 = 120 and 0 * 10 - 2 * 5 + 500 = 490. A world file lists its
  // lines as A, D, B, E, C, F, so code that fills these fields must not store them in alphabetical
  // order.
  if (worldX) *worldX = r->worldMapA * x + r->worldMapB * y + r->worldMapC;
  if (worldY) *worldY = r->worldMapD * x + r->worldMapE * y + r->worldMapF;
}

// ---- Whole-picture actions --------------------------------------------------------------

// The routine's own answer: a picture that did not become the desktop picture is not
// reported as one that did.
bool ODImageDocumentDataBridge::pictureToDesktopImage(const std::string& displayName) {
  return forward({}, [&displayName](ODBContextManager* context, ODDocumentData* document) {
    return setDocAsDesktopPicture(context, document, displayName);
  });
}

// The selection, or the whole current layer, becomes a new custom fill pattern.
bool ODImageDocumentDataBridge::useAsCustomPattern() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    // The pattern goes to the shared resources manager rather than into this document. No key is
    // named to forward, so the returned flag is what tells the caller whether to update a list of
    // patterns.
    return ODBCustomResourcesManager::sharedInstance().addCustomPatternWithBildPtr(context, document, nullptr);
  });
}

}  // namespace od
