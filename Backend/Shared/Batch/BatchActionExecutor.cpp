/*
 * Runs one batch function on one picture. applyBatchAction takes the action's code, reads its
 * settings from the fixed record through Params, and calls the picture operation that does the
 * work; results go back through the return value and through optional pointers for the target
 * name, export, format and frame splitting. The table of controllers serves the lookups by code
 * and the message for a function that cannot run. Some actions pass their wish on through user
 * defaults, so BatchRunDefaultsScope keeps five of these at its start and puts them back at its
 * end. The other helpers build the texts and paths that batch functions need.
 */
#include "Backend/Shared/Batch/BatchActionExecutor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Shared/Batch/BatchActionGroups.h"
#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Shared/Entries/FieldColourEntries.h"
#include "Backend/Shared/Entries/FilterResultEntries.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/ReplaceColours.h"
#include "Backend/Shared/Entries/ShadowEntries.h"
#include "Backend/Shared/Entries/StereoEntries.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/CanvasSize.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Backend/Shared/ImageOps/Levels.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Effects/ColorKernels.h"
#include "Effects/CurvesStore.h"
#include "Effects/EdgeKernels.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/Filters/ODFilterApplication.h"
#include "Effects/MatrixFilters.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/ODCurvesBridge.h"
#include "Effects/Velcron/FilterContexts.h"

namespace od {

using namespace batchactions;

namespace {

/// The user defaults that actions 78 and 103 write for the application.
const char* const kRunScopedDefaults[5] = {
    "ODSwapFramesDuringConversion",       "ODJPEGSaveResizeToReachFileSize",
    "ODJPEGSaveQualityToReachFileSize",   "ODJPEGSaveResizeToReachFileSizeMB",
    "ODJPEGSaveQualityToReachFileSizeMB",
};

/// The batch function of each action code, by the class name its editor entry has.
struct BatchFunctionName {
  SInt16 code;
  const char* controller;
};
// Codes 26, 65 and 85 have no entry. The lookup searches by code, so position in the table carries
// no meaning, but a code entered twice would give its first controller.
constexpr BatchFunctionName kBatchFunctionNames[] = {
    {0, "ODBordertrimBatchController"},
    {1, "ODScaleBatchController"},
    {2, "ODResolutionBatchController"},
    {3, "ODGrayscaleBatchController"},
    {4, "ODColorsBatchController"},
    {5, "ODInvertBatchController"},
    {6, "ODRotateBatchController"},
    {7, "ODMirrorBatchController"},
    {8, "ODBrightnessContrastHueBatchController"},
    {9, "ODTrimBatchController"},
    {10, "ODMaxSizeBatchController"},
    {11, "ODMinimizeColorTableBatchController"},
    {12, "ODGammaBatchController"},
    {13, "ODVideoBatchController"},
    {14, "ODFilterBatchController"},
    {15, "ODInsertImageBatchController"},
    {16, "ODGIFTransparentBatchController"},
    {17, "ODCommentBatchController"},
    {18, "ODIfBatchController"},
    {19, "ODBringToSizeBatchController"},
    {20, "ODCropBatchController"},
    {21, "ODSortColorTableBatchController"},
    {22, "ODShowOpacifierBatchController"},
    {23, "ODLevelsBatchController"},
    {24, "ODThresholdBatchController"},
    {25, "ODSharpenEdgesBatchController"},
    {27, "ODElseIfBatchController"},
    {28, "ODEndIfBatchController"},
    {29, "ODDoNotExportBatchController"},
    {30, "ODStopBatchController"},
    {31, "ODCropRegionBatchController"},
    {32, "ODDeleteOriginalBatchController"},
    {33, "ODCombineBatchController"},
    {34, "ODFlattenOpacifierBatchController"},
    {35, "ODAutolevelBatchController"},
    {36, "ODReplaceColorTableBatchController"},
    {37, "ODUnsharpMaskBatchController"},
    {38, "ODScaleToPixelCountBatchController"},
    {39, "ODRemoveOpacifierBatchController"},
    {40, "ODInsertTextBatchController"},
    {41, "ODSetCreatorForSavingBatchController"},
    {42, "ODFillRectangleBatchController"},
    {43, "ODChangeColorModeBatchController"},
    {44, "ODChangeColorProfileBatchController"},
    {45, "ODFindAndReplaceColorBatchController"},
    {46, "ODCanvasSizeBatchController"},
    {47, "ODSmartTrimBatchController"},
    {48, "ODAssignSliceFileBatchController"},
    {49, "ODAddTextToFilenameBatchController"},
    {50, "ODDoNotExportIfNameBatchController"},
    {51, "ODRemoveBadPixelBatchController"},
    {52, "ODChangeFormatBatchController"},
    {53, "ODShadowBatchController"},
    {54, "ODIgnoreEvenPagesBatchController"},
    {55, "ODDitherBatchController"},
    {56, "ODOrderedDitherBatchController"},
    {57, "ODInvertOpacifierBatchController"},
    {58, "ODMakeSquareBatchController"},
    {59, "ODFeatheringBatchController"},
    {60, "ODMergeProfileIntoImageBatchController"},
    {61, "ODSetOpacifierBatchController"},
    {62, "ODAddOpacifierBatchController"},
    {63, "ODCurveBatchController"},
    {64, "ODUnskewBatchController"},
    {66, "ODWhitePointBatchController"},
    {67, "ODSepiaBatchController"},
    {68, "ODCreateAlphaFromPathBatchController"},
    {69, "ODAutomaticVelcronBatchController"},
    {70, "ODTransparentRGBBatchController"},
    {71, "ODScaleToSizeWithCropBatchController"},
    {72, "ODHistogramEqualizationBatchController"},
    {73, "ODHighlightsAndShadowsBatchController"},
    {74, "ODEqualizerBatchController"},
    {75, "OD1080pFramePackingBatchController"},
    {76, "OD1080pInterlacedBatchController"},
    {77, "OD1080pHSBSBatchController"},
    {78, "OD1080pSwapLeftRightBatchController"},
    {79, "ODUseOriginalFormatBatchController"},
    {80, "ODSplitRedBatchController"},
    {81, "ODSplitGreenBatchController"},
    {82, "ODSplitBlueBatchController"},
    {83, "ODDoExportIfNameBatchController"},
    {84, "ODMarkAs3DBatchController"},
    {86, "ODCIFilterBatchController"},
    {87, "ODCreateOpacifierFromTransparencyBatchController"},
    {88, "ODAverageBatchController"},
    {89, "ODCropContentBatchController"},
    {90, "ODScaleLongBatchController"},
    {91, "ODNonPremultipliedToPremultipliedBatchController"},
    {92, "ODPremultipliedToNonPremultipliedBatchController"},
    {93, "ODColorPermutationBatchController"},
    {94, "ODEdgesBatchController"},
    {95, "ODScaleToHDWithCropBatchController"},
    {96, "ODScaleToUHDWithCropBatchController"},
    {97, "ODCropToRatioBatchController"},
    {98, "ODAnaglyphBatchController"},
    {99, "ODAutomaticCorrectionBatchController"},
    {100, "ODScaleLongVirtualBatchController"},
    {101, "OD3DSwapLeftRightImageBatchController"},
    {102, "ODMordaneBatchController"},
    {103, "ODJPEGSpecialFilesizeBatchController"},
    {104, "ODReplaceTextInFilenameBatchController"},
    {105, "ODDespeckleBatchController"},
    {106, "ODAddNoiseBatchController"},
};

/// Action 14's named-matrix flag; the name is the record text.
constexpr std::size_t kActionNamedMatrixFlag = 168;

const UInt8* recordBytes(const T_AktionenRecS* record) { return reinterpret_cast<const UInt8*>(record); }
// Puts the number together byte by byte, so neither the host's byte order nor the alignment of the
// offset matters: 2C 01 00 00 gives 300. The offset is absolute and unchecked; four bytes from it
// must lie within the record.
SInt32 recordInt32(const T_AktionenRecS* record, std::size_t at) {
  const UInt8* b = recordBytes(record) + at;
  return SInt32(UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24);
}

bool oneOf(SInt16 code, std::initializer_list<SInt16> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

/// Actions 73 and 74: a tone kernel over the rows of the current image.
template <typename Kernel>
void toneRows(ODDocumentData* d, CGContextRef image, Kernel kernel) {
  if (!image) return;
  kernel(CGBitmapContextGetData(image), CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetHeight(image),
         CGBitmapContextGetBitsPerComponent(image), CGBitmapContextGetBitsPerPixel(image));
  markDocumentChanged(d);
}

/// Action 86: the stored image filter over the current picture. A refused record, a
/// filter we lack or one without output is reported and stops this image's batch.
bool imageFilterAction(ODBContextManager* context, ODDocumentData* document, const ODOldFashionedBatch& action) {
  CGContextRef image = getCurrentImageContext(document);
  std::string error;
  if (!applyImageFilterProperties(image, *action.properties(), &error)) {
    if (context) reportMessageByMode(*context, error, kReportToBatch);
    return false;
  }
  markDocumentChanged(document);
  return true;
}

}  // namespace

// For code 5 the message names "ODInvertBatchController (5)"; a code without a table entry appears
// as the bare number. Without a context there is nowhere to report, so nothing happens.
void batchactions::reportNotAvailable(ODBContextManager* context, SInt16 code) {
  if (!context) return;
  const char* controller = batchFunctionController(code);
  const std::string name = controller ? std::string(controller) + " (" + std::to_string(code) + ")"
                                      : std::to_string(code);
  reportMessageByMode(*context, "The batch function " + name + " is not available.", kReportToBatch);
}

// Linear search; null means that the code has no editor entry. The pointer refers to a string
// literal, so callers may keep it and must not free it.
const char* batchFunctionController(SInt16 code) {
  for (const BatchFunctionName& entry : kBatchFunctionNames)
    if (entry.code == code) return entry.controller;
  return nullptr;
}

bool isKnownBatchFunction(SInt16 code) {
  // 65, the inversion of the alpha mask, runs without an editor entry of its own.
  return batchFunctionController(code) != nullptr || code == 65;
}

// Gives the folder's name without its path: for /pics/trip/a.jpg it is "trip". A missing or null
// reference, or a parent that cannot be found, gives an empty string, which callers cannot tell
// apart from an empty name.
std::string getParentFolderName(const FSRef* file) {
  FSRef parent{};
  if (!file || FSRefIsNull(file) || getParentFSRef(file, &parent) != noErr) return {};
  return getNameStringOfFSRef(&parent);
}

// Has two ways of writing. If the default "ODCatalogCharset" is exactly "utf-8", the bytes pass
// through unchanged; otherwise, also when there is no context or no such default, each byte is
// taken as one Latin-1 character and replaced by its entity where the list has one. Null pointers
// or a length of 0 or less write nothing.
void writeCaptionTextWithCharset(ODBContextManager* context, void* buffer, SInt64* cursor, const UInt8* bytes,
                                 SInt64 length) {
  if (!buffer || !cursor || !bytes || length <= 0) return;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const PropertyValue charset = defaults ? defaults->objectForKey("ODCatalogCharset") : PropertyValue();
  const std::string* name = charset.asString();
  if (name && *name == "utf-8") {
    for (SInt64 i = 0; i < length; ++i) writeByte(buffer, cursor, bytes[i]);
    return;
  }
  // The entity of every Latin-1 character the list names (each entry: the character,
  // then its entity).
  static const std::array<std::string, 256> entities = [] {
    std::array<std::string, 256> table;
    for (SInt32 i = 1; i <= 61; ++i) {
      const std::string entry = getHTMLEntity(i).value_or("");
      if (entry.empty()) continue;
      const auto lead = static_cast<unsigned char>(entry[0]);
      // The width is the UTF-8 length of the leading character: 1 for ASCII, 2 for a lead byte of
      // the form 110xxxxx, and 0 for anything else, which is skipped. The size test after it
      // ensures that a second byte and at least one byte of entity exist before they are read.
      const std::size_t width = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : 0;
      if (width == 0 || entry.size() <= width) continue;
      // Decodes the character to its Latin-1 number. For a lead of C3 followed by A9 it is (3 <<
      // 6) | 0x29 = 0xE9, so the entity goes to place 233.
      const UInt32 code = width == 1 ? lead : (UInt32(lead & 0x1F) << 6) | (static_cast<unsigned char>(entry[1]) & 0x3F);
      // Two-byte characters reach up to 0x7FF, so those beyond Latin-1 are dropped here. When the
      // list names a character twice, the first entity stays.
      if (code < 256 && table[code].empty()) table[code] = entry.substr(width);
    }
    return table;
  }();
  for (SInt64 i = 0; i < length; ++i) {
    // The index is an unsigned byte and the table has 256 places, so no value can fall outside it.
    const std::string& entity = entities[bytes[i]];
    if (entity.empty())
      writeByte(buffer, cursor, bytes[i]);
    else
      writeStringBytes(buffer, cursor, entity);
  }
}

// Builds the path of a picture that lies in the source's folder. The first '$' becomes the name of
// that folder and the first '#' the name of the source: for /pics/trip/a.jpg the text "$_back.png"
// gives /pics/trip/trip_back.png. The path is written only on success. Whether the picture exists
// is not tested here; the caller finds out when it resolves the path.
bool combineBackgroundPicturePath(const FSRef* sourceFile, const std::string& text, std::string* path) {
  if (!sourceFile || FSRefIsNull(sourceFile)) return false;
  std::string name = text;
  if (const std::size_t at = name.find('$'); at != std::string::npos)
    name.replace(at, 1, getParentFolderName(sourceFile));
  if (const std::size_t at = name.find('#'); at != std::string::npos)
    name.replace(at, 1, getNameStringOfFSRef(sourceFile));
  // The picture lies beside the source: a name may not lead out of that folder.
  if (!isPlainFileName(name)) return false;
  const std::string source = POSIXPathOfFSRef(sourceFile);
  const std::size_t slash = source.find_last_of('/');
  if (slash == std::string::npos) return false;
  *path = source.substr(0, slash + 1) + name;
  return true;
}

// Copies the current values of the five defaults. The context must outlive this object, since the
// destructor asks it for the defaults again.
BatchRunDefaultsScope::BatchRunDefaultsScope(ODBContextManager* context) : context_(context) {
  ODUserDefaultsStore* defaults = context_ ? context_->stdUserDefaults() : nullptr;
  if (!defaults) return;
  for (int i = 0; i < 5; ++i) kept_[i] = defaults->objectForKey(kRunScopedDefaults[i]);
}

// Writes all five values back whether or not an action touched them, so changes made to these keys
// by anyone during the scope are undone too. Because it is a destructor, this also happens when
// the run leaves early.
BatchRunDefaultsScope::~BatchRunDefaultsScope() {
  ODUserDefaultsStore* defaults = context_ ? context_->stdUserDefaults() : nullptr;
  if (!defaults) return;
  for (int i = 0; i < 5; ++i) defaults->setObject(kept_[i], kRunScopedDefaults[i]);
}

// False means that the action failed or was refused; true also covers actions that have nothing to
// do here. The pointers may be null, and the cases test them before writing. They are written only
// by the functions concerned, so the caller has to set their starting values.
bool applyBatchAction(ODBContextManager* context, ODDocumentData* document, T_MehrfachKonvertRecS* runRecord,
                      const ODOldFashionedBatch& action, UInt8* conditionResult, const FSRef* sourceFile,
                      std::string* targetName, UInt8* exportImage, bool /*isLastFrame*/, UInt8* useOriginalFormat,
                      SInt16* targetFormat, bool isLaterFrame, UInt8* splitFrames) {
  if (!context || !document) return false;
  T_BildRecS* r = document->bildPtr();
  // Black and white are set afresh for each action, so a colour that one action puts into HFarbe
  // does not reach the next. This comes before the early returns, so LossLessSaveMoeglich is
  // cleared even by a code that does nothing below.
  r->VFarbe = RGBColor{0, 0, 0};
  r->HFarbe = RGBColor{65535, 65535, 65535};
  r->LossLessSaveMoeglich = 0;

  const SInt16 code = action.action();
  // These codes, and those above 106, count as done without touching the picture. The early return
  // also skips the Geaendert step at the end. Negative codes are not caught here and end in the
  // default case.
  if (code > 106 || oneOf(code, {11, 21, 26, 27, 28, 29, 30, 56, 85})) return true;
  // Has to stand before the test for a record, because this function needs only the action's
  // properties.
  if (code == 86) return imageFilterAction(context, document, action);
  const T_AktionenRecS* record = action.actionData();
  if (!record) return true;
  const Params p{record, code};
  // May be null, hence the tests in the cases. The pointer is taken once, so a case that converts
  // the picture and goes on with it must fetch the context again.
  CGContextRef image = getCurrentImageContext(document);
  T_ParameterRec* params = context->paramPtr();
  bool result = true;
  bool changed = false;  // for the actions that mark the image only when they changed it

  switch (code) {
    case 0:
      // margins receives no colour argument, so the colour has to be in HFarbe before the call.
      r->HFarbe = p.color("color");
      result = margins(context, document, p.integer("top"), p.integer("bottom"), p.integer("left"),
                       p.integer("right"), p.integer("transparency") != 0);
      break;
    case 1:
      scaleAction(context, document, p);
      break;
    case 2:
      result = resolutionAction(context, document, p);
      break;
    case 3: {
      // Holding the value to 0 to 2 keeps the shift valid and yields 2, 4 or 8.
      const SInt32 grayscale = std::clamp(p.integer("grayscale"), 0, 2);
      result = changeCurrentImageDepth(context, document, SInt64(2) << grayscale, true, false, false);
      break;
    }
    case 4: {
      // The steps 0 to 6 become 1, 2, 4, 8, 16, 32 and 64. A stored value of 9 is treated as 6, so
      // the shift cannot ask for a depth beyond 64.
      const SInt32 depth = std::clamp(p.integer("depth"), 0, 6);
      result = changeCurrentImageDepth(context, document, SInt64(1) << depth, false, false, false);
      break;
    }
    case 5:
      // A failed inversion is reported as a function that is not available, and the direct return
      // leaves Geaendert as it was.
      if (!invertDocPixels(document, image)) {
        reportNotAvailable(context, code);
        return false;
      }
      break;
    case 6:
      result = rotateAction(context, document, p);
      break;
    case 7:
      // An axis other than 0 or 1 flips nothing, but the action still counts as successful.
      if (p.integer("axis") == 1)
        flipImageHorizontally(context, document, false);
      else if (p.integer("axis") == 0)
        flipImageVertically(context, document, false, 0);
      break;
    case 8:
      brightnessAction(document, image, p);
      break;
    case 9:
    case 47:
    case 89:
      result = trimAction(context, document, code, p, &changed);
      break;
    case 10:
      maxSizeAction(context, document, p, &changed);
      break;
    case 12:
      if (image) result = applyGammaToContext(image, p.real("gammaCorrection")) != 0;
      break;
    case 14:
      // The flag chooses between two sources for the matrix: a name, stored as a Pascal string at
      // the start of the parameter area, or nine numbers in the record itself. The numbers are
      // read row by row, so value01 lands at index 1 and value10 at index 3.
      if (recordInt32(record, kActionNamedMatrixFlag) != 0) {
        applyUserMatrixByName(context, document, stringFromPascalString(parameterArea(record)),
                              false, 1);
      } else {
        static const char* const keys[9] = {"value00", "value01", "value02", "value10", "value11",
                                            "value12", "value20", "value21", "value22"};
        SInt32 matrix[9];
        for (int i = 0; i < 9; ++i) matrix[i] = p.integer(keys[i]);
        if (params) setParamUserDefinedFilterMatrix(params, matrix);
        applyFunctionMatrix(context, document, matrix);
      }
      break;
    case 15: {
      std::string path;
      FSRef picture{};
      // A bookmark that cannot be resolved skips the insertion without a message. The changed flag
      // then stays false, so the picture is not marked as edited.
      if (image && bookmarkFile(p, &path, &picture)) {
        // The function's opacity is the inserted picture's own (60: drawn at 60 percent);
        // the drawing takes the share of the picture left out, as its mask stores it.
        const SInt32 opacity = std::clamp<SInt32>(p.integer("opacity"), 0, 100);
        insertPictureIntoImage(context, document, image, p.integer("alignment"), p.integer("xOffset"),
                               p.integer("yOffset"), &picture, p.integer("copyType"), 100 - opacity,
                               p.color("transparency"));
        changed = true;
      }
      break;
    }
    case 16:
      if (r->BitsProPixel <= 8) {
        // The index names a palette entry (a stored one beyond the palette is held to
        // it); the writers of a colour picture key out the entry's colour, so it goes
        // with the index.
        const SInt32 index = std::clamp<SInt32>(p.integer("index"), 0, 255);
        r->TransparentAktiv = p.integer("useTransparentIndex") != 0;
        r->TransparentIndex = index;
        r->TransparentRGB = r->Palette[index];
      }
      break;
    case 17: {
      const std::string text = p.text("text");
      // The old comment is released first, so an empty text removes it and allocates nothing in
      // its place. The new block belongs to the picture record.
      freeSizedBlock(&r->KommentarPtr);
      // Exactly the text's bytes, without a terminating zero.
      if (!text.empty() && (r->KommentarPtr = newSizedBlock(text.size())))
        std::memcpy(r->KommentarPtr, text.data(), text.size());
      break;
    }
    case 18:
      // Only the condition is worked out here, and only for a caller that wants it. The related
      // codes 27 and 28 have already returned above, so the branching itself is not done in this
      // switch.
      if (conditionResult) ifAction(document, sourceFile, p, conditionResult);
      break;
    case 19:
      result = bringToSizeAction(context, document, p, &changed);
      break;
    case 20: {
      // Limiting each difference to at most 0 means that this action can cut but never enlarge.
      // With a picture 1000 wide, a width of 800 gives -200, which is taken off around the centre,
      // and a width of 1200 gives 0. If both are 0 the picture stays untouched and unmarked.
      const SInt64 dx = std::min<SInt64>(0, batchPixelLength(p.integer("width")) - imageWidth(document));
      const SInt64 dy = std::min<SInt64>(0, batchPixelLength(p.integer("height")) - imageHeight(document));
      if (dx != 0 || dy != 0) {
        result = centredMargins(context, document, dx, dy);
        changed = result;
      }
      break;
    }
    case 22:
      replaceImageWithAlphaMask(context, document);
      break;
    case 23:
      if (image) {
        const int low = p.integer("inputLow"), high = p.integer("inputHigh"), outLow = p.integer("outputLow"),
                  outHigh = p.integer("outputHigh");
        const double gamma = p.real("inputMedium");
        // The bits per pixel select the kernel: 64 and 32 are colour with 16 and 8 bits per
        // component, 16 is gray with 16 bits. Whatever remains goes to the 8-bit gray kernel.
        const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
        if (bpp == 64)
          applyLevelsToRGBContext16(image, low, high, outLow, outHigh, gamma);
        else if (bpp == 32)
          applyLevelsToRGBContext8(image, low, high, outLow, outHigh, gamma);
        else if (bpp == 16)
          applyLevelsToGrayContext16(image, low, high, outLow, outHigh, gamma);
        else
          applyLevelsToGrayContext8(image, low, high, outLow, outHigh, gamma);
      }
      break;
    case 24:
      if (r->BitsProPixel >= 2 && image) {
        applyThresholdToContext(context, p.integer("thresholdValue"), false, document, image, 1);
        changed = true;
      }
      break;
    case 25:
      applyMatrixFilterWithStrength(context, document, p.integer("sharpenValue"),
                                    p.integer("sharpenKind") == 0 ? 200 : 201, false, image);
      break;
    case 31:
      result = cropRegionAction(context, document, p);
      break;
    case 32:
      // Delete original: the run deletes the source once the edited file has been
      // written (never before, and never when the write failed or replaced the source).
      break;
    case 33: {
      std::string path;
      FSRef picture{};
      // Both steps can fail, and the || keeps the second from using a path that the first did not
      // write.
      if (!combineBackgroundPicturePath(sourceFile, p.text("text"), &path) ||
          FSRefFromPOSIXPath(path, &picture) != noErr)
        break;  // no such picture beside the source: skipped without a message
      combineWithBackgroundPicture(context, document, &picture);
      break;
    }
    case 34:
      r->HFarbe = p.color("color");
      flattenAlphaOntoBackground(context, document, false);
      break;
    case 35:
      autoLevelDoc(context, document, true, p.integer("autolevelKind"));
      break;
    case 36: {
      const PropertyValue colours = p.value("colorArray");
      // A palette is taken over as a whole or not at all. Data shorter than the palette is
      // ignored, as copying it would read past its end; surplus bytes are left out.
      if (const PropertyValue::Data* data = colours.asData(); data && data->size() >= sizeof r->Palette)
        std::memcpy(r->Palette, data->data(), sizeof r->Palette);
      break;
    }
    case 37:
      // Pictures below 32 bits per pixel are converted first, keeping their component depth:
      // 16-bit gray becomes 64 bits per pixel, the rest 32. The context is then fetched again,
      // because the old pointer need not belong to the picture any more.
      if (image && CGBitmapContextGetBitsPerPixel(image) < 32) {
        convertCurrentImageDepth(context, document, CGBitmapContextGetBitsPerComponent(image) == 16 ? 64 : 32, false,
                                 false, 0);
        image = getCurrentImageContext(document);
      }
      // The kernel takes the radius in hundredths of a pixel, as the effect passes it.
      if (image) applyUnsharpMaskByDepth(image, p.real("radius") * 100.0, p.real("amount"), p.real("threshold"));
      break;
    case 38:
      if (p.integer("pixelCount") > 0)
        scaleDocumentToPixelCount(context, document, p.integer("pixelCount"), false, p.integer("algorithm"));
      break;
    case 39:
      if (getCurrentAlphaContext(document)) setCurrentAlphaContext(document, nullptr);
      break;
    case 40:
      if (!insertTextAction(context, document, p)) return false;
      break;
    case 41:
      if (params) {
        setParamSaveCreatorKind(params, 2);
        setParamSaveCreatorString(params, p.text("creator"));
      }
      break;
    case 42:
      fillRectangleAction(document, image, p);
      break;
    case 43: {
      // Each row holds the two numbers that setDocColorMode takes for a stored colorMode; 3, for
      // example, selects 4 and 16. A value outside 0 to 4 leaves the picture alone, so a new row
      // also needs a higher limit in the test below.
      static const SInt32 modes[5][2] = {{3, 8}, {3, 16}, {4, 8}, {4, 16}, {5, 8}};
      const SInt32 mode = p.integer("colorMode");
      if (mode >= 0 && mode < 5) setDocColorMode(context, document, modes[mode][0], modes[mode][1], 1);
      break;
    }
    case 44: {
      std::string path;
      FSRef profile{};
      // Without its file this action gives a message, but the result stays true and the batch goes
      // on with the unconverted picture. Actions 15 and 48 pass over a missing file silently.
      if (bookmarkFile(p, &path, &profile))
        convertDocumentToProfile(context, document, path);
      else
        reportMissingFile(context, {});
      break;
    }
    case 45:
      replaceDocColors(context, document, -1, p.color("colorToFind"), -1, p.color("colorToReplace"),
                       p.integer("tolerance"), true);
      break;
    case 46:
      result = canvasSizeAction(context, document, p);
      break;
    case 48: {
      std::string path;
      FSRef slices{};
      if (bookmarkFile(p, &path, &slices)) loadSliceFileIntoDocument(context, &slices, document);
      break;
    }
    case 49:
      // Later frames are left out so that the text enters the name once and not again with each
      // frame. For "photo.jpg" and "_web", position 0 gives "photo_web.jpg" and any other position
      // "_webphoto.jpg". containedName has the last word on the result.
      if (!isLaterFrame && targetName) {
        const std::string text = p.text("text");
        if (!text.empty()) {
          std::string base, extension;
          splitExtension(*targetName, &base, &extension);
          *targetName = containedName(p.integer("position") == 0 ? base + text + "." + extension
                                                                 : text + base + "." + extension);
        }
      }
      break;
    case 50:
      // This action and 83 are opposites: 50 holds back files whose name contains the text, 83
      // those whose name lacks it. Both can only clear the flag, so with several such actions in a
      // batch a single refusal is enough, whatever their order.
      if (exportImage && fileNameContains(document, p.text("text"))) *exportImage = 0;
      break;
    case 83:
      if (exportImage && !fileNameContains(document, p.text("text"))) *exportImage = 0;
      break;
    case 51: {
      // Uses the stored path itself instead of bookmarkFile, so that the message can name a file
      // that is not found. An empty path gives the message without a name. In both cases the
      // result stays true and the batch continues.
      const PropertyValue v = p.value("filename");
      const std::string* path = v.asString();
      FSRef map{};
      if (!path || path->empty())
        reportMissingFile(context, {});
      else if (FSRefFromPOSIXPath(*path, &map) != noErr)
        reportMissingFile(context, *path);
      else if (image) {
        removeBadPixelsWithMap(context, document, image, &map);
        changed = true;
      }
      break;
    }
    case 52:
      // A stored index outside the save-format table (1 to 92) names no format: the file
      // is not written rather than written in a format nobody chose.
      if (p.integer("format") < 1 || p.integer("format") > 92) {
        reportMessageByMode(*context, "The batch function Change Format names no save format.", kReportToBatch);
        return false;
      }
      result = changeFormatAction(document, runRecord, p, targetName, targetFormat, useOriginalFormat);
      break;
    case 54:
      // Applies only to documents with at least two pages. An AktSeite of 1 or 3 is held back,
      // while 0 and 2 are exported.
      if (exportImage && r->Seiten >= 2 && (r->AktSeite % 2) == 1) *exportImage = 0;
      break;
    case 55:
      if (r->BitsProPixel >= 2) {
        // Each pixel becomes a cell of n x n: a stored size beyond the matrices is held to
        // them, and the enlarged picture must fit before anything is made.
        const SInt32 n = std::clamp(p.integer("matrixSize"), 0, 6) + 2;
        if (pictureBytesWithinBudget(SInt64(n) * imageWidth(document), SInt64(n) * imageHeight(document), 8,
                                     readerMemoryCeiling()) < 0) {
          reportMessageByMode(*context, "The image is too large for this dither matrix.", kReportToBatch);
          return false;
        }
        const SInt32 kind = p.integer("ditherKind") + 1;
        if (params) setParamDitherMatrixKind(params, SInt16(kind));
        // The working document lives only for this call; the shared pointer releases it at the end
        // of the block.
        std::shared_ptr<ODDocumentData> scratch = ODDocumentData::create(context);
        ditherToMatrixCells(context, document, scratch.get(), n, true, kind);
      }
      break;
    case 57:
      if (CGContextRef alpha = getCurrentAlphaContext(document)) invertGrayContext(alpha);
      break;
    case 58:
      result = makeSquareAction(context, document, p);
      break;
    case 60:
      mergeProfileAction(context, document, image);
      break;
    case 61:
    case 62:
      alphaAction(document, image, code, p);
      break;
    case 63: {
      std::string path;
      FSRef curves{};
      if (image && bookmarkFile(p, &path, &curves)) {
        // A curves file is a few kilobytes: anything that is no plain file of a sensible
        // size (a pipe would block the run, a huge file fill the memory) is refused.
        if (!isPlainFileOfAtMost(path, kMaxCurvesFileBytes)) {
          reportMessageByMode(*context, "The curves file " + lastComponent(path) + " cannot be used.",
                              kBatchReportMode);
          return false;
        }
        // The curves reach the picture by way of the stored curves, not as an argument. Loading
        // must therefore come directly before applying, or the picture would get whatever curves
        // were stored earlier.
        loadCurvesFile(0, &curves);
        applyStoredCurvesToContext(image);
      }
      break;
    }
    case 64:
      result = unskewAction(context, document, p);
      break;
    case 65:
      // syncActionProperties turns this number into 57, but a record that has not been through it
      // can still arrive with 65, so the case has to stay.
      invertDocAlphaMask(context, document, true);
      break;
    case 66:
      // The reference colour becomes white (32 and 64-bit pictures; others stay).
      if (image) {
        applyWhiteCorrectionToContext(image, false, p.integer("red"), p.integer("green"), p.integer("blue"), 0, 0,
                                      false);
        markDocumentChanged(document);
      }
      break;
    case 67:
      toneLayerSepia(context, document, true);
      break;
    case 68:
      createAlphaMaskFromEmbeddedPath(context, document, 0, true);
      break;
    case 69:
      if (image) applyVelcronAutoEnhancement(image);
      break;
    case 70:
      if (r->BitsProPixel >= 32) {
        r->TransparentAktiv = p.integer("useTransparentColor") != 0;
        r->TransparentRGB = p.color("transparentColor");
      }
      break;
    case 71:
    // The three functions share one implementation, which gets the code to tell them apart. It
    // also reports through the last argument whether the picture changed, which decides about
    // Geaendert below.
    case 95:
    case 96:
      result = scaleToSizeAction(context, document, code, p, &changed);
      break;
    case 72:
      equalizeHistogramAdaptive(context, document, true);
      break;
    case 73: {
      const double highlights = p.real("highlights"), shadows = p.real("shadows");
      toneRows(document, image, [&](void* rows, std::size_t rowBytes, std::size_t height, std::size_t bpc,
                                    std::size_t bpp) {
        applyHighlightsShadowsToRows(rows, rowBytes, height, bpc, bpp, highlights, shadows);
      });
      break;
    }
    case 74: {
      double bands[9];
      static const char* const keys[9] = {"val0", "val1", "val2", "val3", "val4", "val5", "val6", "val7", "val8"};
      for (int i = 0; i < 9; ++i) bands[i] = p.real(keys[i]);
      toneRows(document, image, [&](void* rows, std::size_t rowBytes, std::size_t height, std::size_t bpc,
                                    std::size_t bpp) { applyEqualizerToRows(rows, rowBytes, height, bpc, bpp, bands); });
      break;
    }
    case 75:
      convertStereoToFramePacking(context, document);
      break;
    case 76:
      convertStereoToInterleaved(context, document, true);
      break;
    case 77:
      convertStereoToHalfSideBySide(context, document);
      break;
    case 78:
      // Only leaves a note for the conversion that follows; the picture is not touched.
      // BatchRunDefaultsScope returns the default to its former value, so the wish does not
      // outlast the scope.
      if (ODUserDefaultsStore* defaults = context->stdUserDefaults())
        defaults->setBool(true, "ODSwapFramesDuringConversion");
      break;
    case 79:
      if (useOriginalFormat) *useOriginalFormat = 1;
      break;
    case 80:
    case 81:
    case 82:
      // Turns the codes 80, 81 and 82 into the channel numbers 1, 2 and 3, for red, green and
      // blue. The three codes must stay consecutive for this to hold.
      splitChannelsSideBySide(context, document, code - 79, 1);
      break;
    case 84:
      r->_is3D = 1;
      break;
    case 87:
      if (r->TransparentAktiv) {
        // An alpha mask that already exists takes precedence, and the transparent colour is then
        // not converted. The flag is cleared either way, so the picture does not carry both kinds
        // of transparency. The conversion comes first, while the flag is still set.
        if (!getCurrentAlphaContext(document)) convertTransparentColorToAlpha(document);
        r->TransparentAktiv = 0;
      }
      break;
    case 88:
      if (image) {
        fillContextWithAverageColor(image);
        markDocumentChanged(document);
      }
      break;
    case 90: {
      // scaleBy has no argument for dithering, so the wish has to be in the parameters before the
      // call. One factor serves both directions, which keeps the proportions.
      if (params) setParamScaleWithDither(params, p.integer("useDither"));
      const double f = longEdgeFactor(p, double(imageWidth(document)), double(imageHeight(document)), r->Xdpi);
      changed = scaleBy(context, document, f, f, p.integer("algorithm"), true);
      break;
    }
    case 91:
      if (getCurrentAlphaContext(document)) premultiplyLayerByAlpha(context, document, false);
      break;
    case 92:
      if (getCurrentAlphaContext(document)) unpremultiplyLayerByAlpha(context, document, false);
      break;
    case 94:
      if (image) {
        applyEdgesToContext(image);
        markDocumentChanged(document);
      }
      break;
    case 97:
      result = cropToRatioAction(context, document, p, &changed);
      break;
    case 98:
      // Needs a picture marked as stereo, so action 84, which sets this mark, has to come earlier
      // in the batch for an unmarked one. Afterwards the two views are one picture, and
      // splitFrames is cleared so that it is not divided again.
      if (r->_is3D != 0) {
        convertStereoToAnaglyph(context, document, p.integer("kindOfAnaglyph") != 0, true);
        if (splitFrames) *splitFrames = 0;
      }
      break;
    case 100: {
      // Changes only the resolution and leaves the pixels as they are. With 3000 pixels on the
      // long edge, a length of 10 in units 1 (inches) gives 300 dpi; in the other unit 25.4 cm is
      // first divided by 2.54 and gives the same. A length of 0 or less is ignored, which also
      // avoids dividing by zero.
      const double L = p.real("longEdge");
      const double longEdge = double(std::max(imageWidth(document), imageHeight(document)));
      if (L > 0) {
        const double dpi = p.integer("units") == 1 ? longEdge / L : longEdge / (L / 2.54);
        r->Xdpi = dpi;
        r->Ydpi = dpi;
      }
      break;
    }
    case 101:
      swapStereoViews(context, document);
      break;
    case 102:
      mordaneAction(document, image, p);
      break;
    case 103:
      jpegTargetSizeAction(context, p);
      break;
    case 104:
      if (!isLaterFrame && targetName) {
        const std::string find = p.text("replace"), with = p.text("with");
        // An empty search text would match at the same place again and again, and the loop below
        // would never end.
        if (!find.empty()) {
          std::string out;
          std::size_t from = 0;
          // Replaces from left to right and continues behind each match in the old name, so
          // inserted text is not searched again: "a" replaced by "aa" turns "aba" into "aabaa".
          // The extension belongs to the searched name.
          for (std::size_t at; (at = targetName->find(find, from)) != std::string::npos; from = at + find.size())
            out += targetName->substr(from, at - from) + with;
          *targetName = containedName(out + targetName->substr(from));
        }
      }
      break;
    case 105:
      if (image) {
        const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
        // Pictures with 16 bits per component are brought down to 8 bits first, 64 to 32 and 16 to
        // 8 bits per pixel. They stay at the lower depth afterwards. The context is fetched again
        // because the conversion may have replaced it.
        if (bpp == 64 || bpp == 16) {
          convertCurrentImageDepth(context, document, bpp == 64 ? 32 : 8, false, false, 0);
          image = getCurrentImageContext(document);
        }
        if (image) despeckleContext(image, p.real("radius"), p.real("threshold"));
      }
      break;
    case 106:
      // Noise on the components of 16, 32 and 64-bit pictures; the indices of a palette
      // picture are no levels to add noise to.
      if (image && CGBitmapContextGetBitsPerPixel(image) >= 16) addNoiseToContext(image, p.real("amount"));
      break;
    case 13: {
      const SInt32 videoKind = p.integer("videoKind");
      // Values from 2 upwards swap the field lines; below that, lines are duplicated, with 0 and 1
      // choosing between the two variants through the boolean.
      if (videoKind >= 2)
        swapInterlacedFieldLines(context, document, false, 1);
      else
        duplicateFieldLines(context, document, videoKind != 0, false);
      break;
    }
    case 53: {
      T_BildRecS* r = document->bildPtr();
      r->HFarbe = p.color("color");
      const SInt32 width = SInt32(batchPixelLength(p.integer("width")));
      // The shadow enlarges the picture by its width in both directions, so the larger canvas is
      // tested before anything is drawn. A refusal ends the action with false.
      if (!batchCanvasFits(context, document, imageWidth(document) + width, imageHeight(document) + width)) return false;
      addDropShadow(context, document, false, &width, &r->HFarbe);
      break;
    }
    case 59: {
      T_BildRecS* r = document->bildPtr();
      const RGBColor fill = p.color("fillColor");
      r->HFarbe = fill;
      // The fill colour is given both in HFarbe and as an argument. HFarbe goes back to white
      // afterwards, the value it is given at the start of each action.
      featherSelectionEdge(context, document, 1, p.integer("kindOfFeathering"), p.integer("pixel"), fill);
      r->HFarbe = RGBColor{65535, 65535, 65535};
      break;
    }
    case 93:
      if (document->bildPtr()->BitsProPixel >= 32)
        permuteDocumentColors(context, document, false, p.integer("permutationKind") + 1,
                              double(p.integer("angle")));
      break;
    case 99:
      // The automatic corrections the picture needs, chained; none needed leaves it as it was.
      changed = autoEnhanceDoc(context, document, false);
      break;
    default:
      // Each code from 0 to 106 either has a case or has returned before the switch, so this point
      // is reached by negative codes. A new code needs a case, and the limit of 106 above has to
      // be raised as well.
      reportNotAvailable(context, code);
      return false;
  }

  // The codes in the first list set Geaendert whenever they get this far, even with a false
  // result; those in the second list only if the case reported a change. For the remaining codes
  // the flag is left as the called functions set it. Cases that return directly do not pass here.
  // A new action that edits the picture belongs in one of the lists unless its operation marks the
  // document itself.
  if (oneOf(code, {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 22, 23, 25, 31, 34, 35, 36, 37, 38, 40, 42, 43, 46, 58, 90,
                   105, 106}) ||
      (changed && oneOf(code, {9, 10, 15, 19, 20, 24, 47, 51, 71, 89, 95, 96, 97, 99})))
    r->Geaendert = 1;
  return result;
}

}  // namespace od

