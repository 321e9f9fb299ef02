#include "Backend/Formats/Pipeline/PostLoadFinishing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/Pipeline/DocumentColorConversion.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

constexpr double kLowestDpi = 10;
constexpr double kHighestDpi = 4800;
constexpr double kDefaultDpi = 72;
constexpr SInt16 kDefaultTool = 3;
constexpr SInt32 kEmptyImageMessage = 61;
constexpr SInt32 kUntitledLabel = 36;
constexpr SInt32 kRotationCorrectedLabel = 926;
constexpr SInt32 kFreehand10Note = 19;
/// A world file is six numbers; anything much larger is no world file.
constexpr std::streamsize kMaxWorldFileBytes = 64 * 1024;

ODBContextManager& contextOrShared(ODBContextManager* context) {
  return context ? *context : *ODBContextManager::sharedInstance();
}

const T_ParameterRec* params(ODBContextManager* context) { return contextOrShared(context).paramPtr(); }

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isInteractiveOpen(SInt32 reportMode) { return reportMode == 0 || reportMode == 5; }

/// Cut to the capacity at a whole UTF-8 character.
void storePascal(const std::string& text, unsigned char* out, std::size_t capacity) {
  const std::size_t n = utf8PrefixLength(text, capacity);
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
}

std::string pascalText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

/// The colour archived under a user-defaults key, widened to 16 bits; black when the
/// key holds none.
RGBColor archivedColor(ODUserDefaultsStore* defaults, const char* key) {
  RGBColor c{0, 0, 0};
  if (!defaults) return c;
  const PropertyValue value = defaults->objectForKey(key);
  const PropertyValue::Data* data = value.asData();
  if (!data) return c;
  auto color = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data);
  if (!color) return c;
  const bool white = color->space == ArchivedColor::Space::calibratedWhite ||
                     color->space == ArchivedColor::Space::deviceWhite;
  auto widen = [](double v) { return UInt16(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); };
  c.red = widen(white ? color->white : color->red);
  c.green = widen(white ? color->white : color->green);
  c.blue = widen(white ? color->white : color->blue);
  return c;
}

void clearXMPObject(T_BildRecS* r) {
  if (!r->XMPClassPtr) return;
  if (auto release = imageRecordMetadataReleasers().releaseXMPObject)
    release(&r->XMPClassPtr);
  else
    r->XMPClassPtr = nullptr;
}

/// The EXIF record as text merged into the comment: it becomes the comment when there
/// is none and is appended after a carriage return to a shorter one.
void copyEXIFTextToComment(T_BildRecS* r) {
  Handle text = formatEXIFAsText(r->EXIFDataPtr, false, false);
  if (!text) return;
  const std::uint64_t textSize = std::uint64_t(GetHandleSize(text));
  const std::uint64_t commentSize = getSizedBlockSize(r->KommentarPtr);
  if (textSize > 0 && (!r->KommentarPtr || commentSize < textSize)) {
    const std::uint64_t separator = commentSize ? 1 : 0;
    auto* merged = static_cast<char*>(allocateSizedBlock(commentSize + separator + textSize));
    if (merged) {
      if (commentSize) std::memcpy(merged, r->KommentarPtr, commentSize);
      if (separator) merged[commentSize] = '\r';
      std::memcpy(merged + commentSize + separator, *text, textSize);
      freeSizedBlock(&r->KommentarPtr);
      r->KommentarPtr = merged;
    }
  }
  DisposeHandle(text);
}

void readMetadata(ODBContextManager* context, ODDocumentData* document, SInt32 reportMode) {
  T_BildRecS* r = document->bildPtr();
  const MetadataServices& meta = metadataServices();
  const T_ParameterRec* p = params(context);
  const std::string path = document->fileURL();
  if (meta.convertCommentToUTF8) meta.convertCommentToUTF8(r);
  if (p && p->EXIFInfoCopiesToComment && r->EXIFDataPtr) copyEXIFTextToComment(r);
  if (r->Format == FOUR_CHAR_CODE("DICM") && getSizedBlockSize(r->KommentarPtr) == 0) {
    FSRef file;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) == noErr)
      runExifToolInfo(&r->KommentarPtr, &file);
  }
  clearXMPObject(r);
  if (reportMode != 4 && meta.readXMPSidecarFile) meta.readXMPSidecarFile(path, r);
  if (!r->XMPHdl && isInteractiveOpen(reportMode) && meta.readXMPFromResourceFork)
    meta.readXMPFromResourceFork(path, r);
  if (r->XMPHdl) {
    applyXMPPacketToRecord(context, r, reportMode);
  } else if (p && p->XMPActive && reportMode != 4 && r->Format == FOUR_CHAR_CODE("PDF ") &&
             meta.readXMPFromFileWithToolkit && meta.readXMPFromFileWithToolkit(path, r)) {
    if (meta.fillIPTCRecordFromXMP)
      meta.fillIPTCRecordFromXMP(context, r, SInt32(p->IPTCResourceOverwriteKind), reportMode, false);
    if (meta.storeIPTCRecordInXMP) meta.storeIPTCRecordInXMP(r);
  }
}

void appendToVerfahren(T_BildRecS* r, const std::string& text) {
  storePascal(pascalText(r->Verfahren) + " " + text, r->Verfahren, 255);
}

}  // namespace

namespace {
thread_local bool keepStoredPixels = false;
}  // namespace

KeepStoredPixelsOnOpen::KeepStoredPixelsOnOpen() : previous_(keepStoredPixels) { keepStoredPixels = true; }
KeepStoredPixelsOnOpen::~KeepStoredPixelsOnOpen() { keepStoredPixels = previous_; }
bool KeepStoredPixelsOnOpen::active() { return keepStoredPixels; }

// ---- The whole sequence -----------------------------------------------------------------

bool finishLoadedDocument(ODBContextManager* context, ODDocumentData* document, SInt64 sourceLength,
                          bool specValid, SInt32 reportMode, bool merge) {
  if (!document) return false;
  ODBContextManager& ctx = contextOrShared(context);
  context = &ctx;
  T_BildRecS* r = document->bildPtr();
  const T_ParameterRec* p = ctx.paramPtr();
  ODUserDefaultsStore* defaults = ctx.stdUserDefaults();
  std::string fileName = fileNameOf(document->fileURL());

  // 1. Empty image.
  if (r->Breite < 1 || r->Hoehe < 1) {
    reportNumberedMessage(ctx, kEmptyImageMessage, fileName, "", SInt16(reportMode));
    return false;
  }
  // 2. 16-bit colour becomes 8 bits per channel.
  if (r->BitsProPixel == 16 && !isDocumentGray(document)) {
    if (CGContextRef wide = getCurrentImageContext(document)) {
      CGPtr<CGContext> rgb(convert16BitContextTo32Bit(wide));
      if (rgb) setCurrentImageContext(document, rgb.get());
    }
    r->BitsProPixel = 32;
  }
  // 3. Resolution, first pass.
  if (r->Xdpi < kLowestDpi || r->Ydpi < kLowestDpi) r->Xdpi = r->Ydpi = kDefaultDpi;
  // 4. Alpha.
  if (getCurrentAlphaContext(document) && p && p->shouldRemoveUnusedOpacifier)
    removeUnusedAlphaContext(context, document);
  // 5. IPTC from EXIF, the file's own block kept first.
  if (const auto& keep = metadataServices().keepFileIPTCBlock) keep(document);
  if (const auto& copy = metadataServices().copyEXIFTextToIPTCRecord) {
    const SInt64 kind = p ? p->IPTCResourceOverwriteKind : 0;
    copy(context, r, reportMode, kind == 0, kind == 2, fileName);
  }
  // 6. Untitled.
  if (fileName.empty()) {
    fileName = getGeneralLabel(kUntitledLabel);
    document->setFileURL(document->fileURL() + fileName);
  }
  // 7. Swap colours.
  r->SuchRGB = archivedColor(defaults, "ODSwapColorsColor1");
  r->SuchIndex = SInt16(defaults ? defaults->integerForKey("ODSwapColorsIndex1") : 0);
  r->ErsetzRGB = archivedColor(defaults, "ODSwapColorsColor2");
  r->ErsetzIndex = SInt16(defaults ? defaults->integerForKey("ODSwapColorsIndex2") : 0);
  // 8. Transparency.
  if (defaults && defaults->boolForKey("ODShouldRemoveTransparency")) {
    r->TransparentAktiv = 0;
    if (isFrameAnimationFilm(document) && r->FilmPtr)
      for (int i = 0; i < clampFilmFrameCount(r->FilmBilderAnz); ++i) r->FilmPtr->BildArr[i].FrameTransparentAktiv = 0;
  }
  // 9. Housekeeping.
  r->SpecGueltig = specValid ? 1 : 0;
  r->Geaendert = r->FrameGeaendert = 0;
  // 10. Resolution, second pass.
  if (r->Xdpi < kLowestDpi || r->Xdpi > kHighestDpi) r->Xdpi = kDefaultDpi;
  if (r->Ydpi < kLowestDpi || r->Ydpi > kHighestDpi) r->Ydpi = kDefaultDpi;
  // 11. Names and view state.
  storePascal(fileName, r->OrgNameStr, 31);
  document->setSelectionRegion(nullptr);
  r->MarkierungMusterPos = 1;
  r->displayXFak = r->displayYFak = 1.0;
  r->blendMode = 0;
  r->FilmAktBild = 0;
  // 12. Fax images of half vertical resolution.
  if (r->Xdpi == 2 * r->Ydpi && !KeepStoredPixelsOnOpen::active() && defaults &&
      defaults->boolForKey("ODOpenRescaleFaxImages")) {
    scaleDocument(context, document, 0, 0, false, reportMode, 1, 2);
    r->Ydpi = r->Xdpi;
  }
  // 13. Display factors.
  r->displayXFak = kDefaultDpi / r->Xdpi;
  r->displayYFak = kDefaultDpi / r->Ydpi;
  // 14. Tools.
  const bool rememberLast = p && p->rememberLastSettings;
  r->Werkzeug = p && p->rememberCurrentTool ? SInt16(p->lastTool) : kDefaultTool;
  r->StiftBreite = rememberLast ? SInt16(std::clamp<SInt64>(p->lastPenWidth, 1, 50)) : 1;
  r->FuellMuster = 1;
  r->VFarbe = RGBColor{0, 0, 0};
  r->HFarbe = RGBColor{65535, 65535, 65535};
  if (rememberLast && r->BitsProPixel > 16) {
    r->VFarbe = p->lastVColor;
    r->HFarbe = p->lastHColor;
  }
  r->Quelllaenge = sourceLength;
  r->ToolKind = p && p->isEraserToolElliptic ? 1 : 0;
  // 15. Depth normalisation.
  if (r->BitsProPixel <= 8) {
    if (r->TransparentAktiv) {
      const SInt32 last = (SInt32(1) << std::clamp<SInt64>(r->BitsProPixel, 0, 8)) - 1;
      r->TransparentRGB = r->Palette[std::clamp<SInt32>(r->TransparentIndex, 0, last)];
    }
    if (isDocumentGray(document)) {
      r->BitsProPixel = 8;
      fillGrayPalette(r->Palette, 8, false);
      // The grey picture holds levels, not the source's indices: a 1-, 2- or 4-bit key
      // (5 of 16) is the level its colour has (85 of 256).
      if (r->TransparentAktiv) r->TransparentIndex = r->TransparentRGB.red >> 8;
    } else {
      r->BitsProPixel = 32;
    }
  }
  // 16. Colour mode.
  setColorModeFromDepth(document);
  // 17. CMYK and Lab sources (a page read only to learn whether it reads whole is never
  // shown: its samples are not matched into a second bitmap).
  if (!loadsOnlyJudgeWholeness()) {
    if (r->QuellDatenSindCMYK) convertDocumentCMYKToRGB(context, document, false, true);
    if (r->QuellDatenSindLab) convertDocumentLabToRGB(context, document);
  }
  // 18. Default profile.
  if (p && p->defaultProfileMode == 2 && !r->ProfileValid) {
    const auto& rgb = profileLocations().RGBProfileURL;
    setDocumentProfileURL(document, rgb ? rgb() : std::string{});
  }
  if (r->ProfileValid && ODQGetProfileColorModel(document->profileURL()) == 2 && !r->QuellDatenSindCMYK)
    r->ProfileValid = 0;
  // 19. Merging the profile.
  storePascal("-", r->usedProfileStr, 255);
  const bool mergeWanted = (p && p->mergeProfileIntoImage) || reportMode == 2 || merge;
  const std::shared_ptr<const ODKeptFileChunks>& keptAtOpen = document->keptFileChunks();
  // Matching asked only by the open (the user did not ask to merge the profile for good,
  // and the picture is no slide or preview that is only shown): a colour picture keeps the
  // file's own samples and profile, which hold colours outside the working space, and is
  // matched for the screen only. A save in its own format writes both back unchanged.
  // Pixels converted from CMYK or Lab above are the program's own, matched as before.
  const bool keepForScreen = merge && p && !p->mergeProfileIntoImage && reportMode != 2 && reportMode != 4 &&
                             !isDocumentGray(document) && !r->QuellDatenSindCMYK && !r->QuellDatenSindLab &&
                             (!keptAtOpen || (keptAtOpen->profileValid && keptAtOpen->profileURL == document->profileURL()));
  if (keepForScreen && p->useColorSyncMatching && r->ProfileValid) {
    auto marked = keptAtOpen ? std::make_shared<ODKeptFileChunks>(*keptAtOpen) : std::make_shared<ODKeptFileChunks>();
    marked->profileURL = document->profileURL();
    marked->profileValid = true;
    marked->profileKeptForScreen = true;
    marked->format = r->Format;
    document->setKeptFileChunks(std::move(marked));
  } else if (mergeWanted && p && p->useColorSyncMatching && r->ProfileValid) {
    const bool matched = convertContextFromProfile(getCurrentImageContext(document), document->profileURL(),
                                                   preferredRenderingIntent(context));
    storePascal(fileNameOf(document->profileURL()), r->usedProfileStr, 255);
    r->ProfileValid = 0;
    // Matched only because the open asks for matching (the user did not ask to merge the
    // profile for good): the file's own chunks are written back with that profile.
    // A format whose reader keeps no chunks of its own (JPEG, TIFF) keeps the profile so.
    const std::shared_ptr<const ODKeptFileChunks>& kept = document->keptFileChunks();
    if (matched && merge && !p->mergeProfileIntoImage && reportMode != 2 &&
        (!kept || (kept->profileValid && kept->profileURL == document->profileURL()))) {
      auto marked = kept ? std::make_shared<ODKeptFileChunks>(*kept) : std::make_shared<ODKeptFileChunks>();
      marked->profileURL = document->profileURL();
      marked->profileValid = true;
      marked->profileMatchedAtOpen = true;
      marked->format = r->Format;
      document->setKeptFileChunks(std::move(marked));
    }
  }
  // 20. Conversion markers.
  if (!ctx.scriptActive) {
    if (r->QuellDatenSindCMYK) r->CMYKtoRGBWandlung = 1;
    if (r->QuellDatenSindLab) r->LabtoRGBWandlung = 1;
  }
  // 21. Comment and metadata.
  readMetadata(context, document, reportMode);
  if (const auto& note = metadataServices().noteIPTCFieldsAsRead) note(document);
  // 22. EXIF orientation.
  applyEXIFOrientationToDocument(context, document, reportMode);
  // 23. World file.
  if (isInteractiveOpen(reportMode)) {
    FSRef file;
    const std::string& path = document->fileURL();
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) == noErr)
      readWorldFileForDocument(&file, r);
  }
  return true;
}

// ---- Steps used alone ---------------------------------------------------------------------

void applyXMPPacketToRecord(ODBContextManager* context, T_BildRecS* record, SInt32 reportMode) {
  const T_ParameterRec* p = params(context);
  const MetadataServices& meta = metadataServices();
  if (!record || !record->XMPHdl || !p || !p->XMPActive || reportMode == 4) return;
  if (meta.makeXMPObjectFromPacket && meta.makeXMPObjectFromPacket(record) && meta.fillIPTCRecordFromXMP)
    meta.fillIPTCRecordFromXMP(context, record, SInt32(p->IPTCResourceOverwriteKind), reportMode, true);
  // The EXIF stays the EXIF the file holds: entries made up from the XMP would be written
  // into every file saved from the picture, fields nobody asked for.
}

void applyEXIFOrientationToDocument(ODBContextManager* context, ODDocumentData* document, SInt32 reportMode) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  const MetadataServices& meta = metadataServices();
  if (r->EXIFDataPtr && meta.removeDuplicateOrientationTags && meta.removeDuplicateOrientationTags(r->EXIFDataPtr) &&
      reportMode != 4 && meta.formatEXIFTextRecords)
    meta.formatEXIFTextRecords(r);

  const SInt64 orientation = r->Orientierung;
  auto quarterTurn = [&] { return rotateImage90Counterclockwise(context, document, 0); };
  switch (orientation) {
    case 2:
      flipImageHorizontally(context, document, false);
      r->Orientierung = 1;
      break;
    case 3:
      flipImageVertically(context, document, false, 0);
      flipImageHorizontally(context, document, false);
      r->Orientierung = 1;
      break;
    case 4:
      flipImageVertically(context, document, false, 0);
      r->Orientierung = 1;
      break;
    case 5:
      if (quarterTurn()) flipImageVertically(context, document, false, 0);
      r->Orientierung = 1;
      break;
    case 6:
      if (quarterTurn()) {
        flipImageVertically(context, document, false, 0);
        flipImageHorizontally(context, document, false);
        r->Orientierung = 1;
      }
      break;
    case 7:
      if (quarterTurn()) flipImageHorizontally(context, document, false);
      r->Orientierung = 1;
      break;
    case 8:
      if (quarterTurn()) r->Orientierung = 1;
      break;
    default:
      break;
  }
  // Only the values that name a transformation are reported as corrected; an unknown
  // value changed nothing, and saying otherwise would be wrong.
  if (orientation >= 2 && orientation <= 8) {
    if (meta.resetEXIFOrientation) meta.resetEXIFOrientation(r);
    appendToVerfahren(r, getGeneralLabel(kRotationCorrectedLabel));
    r->LossLessSaveMoeglich = 0;
  }
  r->Geaendert = r->FrameGeaendert = 0;
}

void readWorldFileForDocument(const FSRef* file, T_BildRecS* record) {
  if (!file || !record) return;
  std::string path = POSIXPathOfFSRef(file);
  if (path.empty() || path.size() >= 2048 || path.size() < 5 || path[path.size() - 4] != '.') return;
  const std::size_t n = path.size();
  path[n - 2] = path[n - 1];
  path[n - 1] = 'w';
  UserFileInput in(path, std::ios::binary);
  if (!in) return;
  std::string text(std::size_t(kMaxWorldFileBytes), '\0');
  in.read(text.data(), kMaxWorldFileBytes);
  text.resize(std::size_t(in.gcount()));
  double v[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  std::sscanf(text.c_str(), "%lf%lf%lf%lf%lf%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  record->worldMapA = v[0];
  record->worldMapD = v[1];
  record->worldMapB = v[2];
  record->worldMapE = v[3];
  record->worldMapC = v[4];
  record->worldMapF = v[5];
  record->worldMapValid = 1;
}

void removeUnusedAlphaContext(ODBContextManager*, ODDocumentData* document) {
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (alpha && !ODQIsMaskInUse(alpha)) removeDocAlphaMask(document);
}

void setColorModeFromDepth(ODDocumentData* document) { updateColorMode(document); }

void showPostOpenNotices(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  ODBContextManager& ctx = contextOrShared(context);
  ODUserDefaultsBridge* bridge = ctx.userDefaults();
  if (ctx.scriptActive || !ctx.showNotifications || (bridge && bridge->useSilentModeForNotifications())) return;
  T_BildRecS* r = document->bildPtr();
  if (r->Freehand10Hinweis) {
    r->Freehand10Hinweis = 0;
    showNumberedNote(ctx, kFreehand10Note, fileNameOf(document->fileURL()), 0);
  }
  const T_ParameterRec* p = ctx.paramPtr();
  if (r->ProfilDialogWarDa == 0 && !r->ProfileValid && r->BitsProPixel >= 32 && p && p->defaultProfileMode == 1) {
    r->ProfilDialogWarDa = 1;
    if (!document->movie() && hostServices().dialogRequest)
      hostServices().dialogRequest("showAssignColorProfileDialogWithDocumentData", document->fileURL());
  }
}

}  // namespace od
