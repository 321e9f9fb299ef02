#include "Backend/Shared/Batch/BatchActionExecutor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Shared/Entries/FieldColourEntries.h"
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
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Effects/ColorKernels.h"
#include "Effects/CurvesStore.h"
#include "Effects/EdgeKernels.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/MatrixFilters.h"
#include "Effects/MedianNoiseKernels.h"
#include "Effects/ODCurvesBridge.h"
#include "Effects/Velcron/FilterContexts.h"

namespace od {
namespace {

constexpr SInt32 kBatchReportMode = kReportToBatch;
constexpr std::size_t kMaxTargetNameBytes = 255;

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
SInt32 recordInt32(const T_AktionenRecS* record, std::size_t at) {
  const UInt8* b = recordBytes(record) + at;
  return SInt32(UInt32(b[0]) | UInt32(b[1]) << 8 | UInt32(b[2]) << 16 | UInt32(b[3]) << 24);
}

bool oneOf(SInt16 code, std::initializer_list<SInt16> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

/// The function's parameters, read by their dictionary keys from its record.
struct Params {
  const T_AktionenRecS* record;
  SInt16 action;

  PropertyValue value(const char* key) const { return actionRecordValue(record, action, key); }
  double real(const char* key) const {
    const PropertyValue v = value(key);
    if (const double* d = v.asReal()) return *d;
    if (const std::int64_t* i = v.asInteger()) return double(*i);
    return 0;
  }
  SInt32 integer(const char* key) const {
    const PropertyValue v = value(key);
    if (const std::int64_t* i = v.asInteger()) return SInt32(*i);
    if (const double* d = v.asReal()) return std::isfinite(*d) ? SInt32(std::clamp(*d, -2.0e9, 2.0e9)) : 0;
    return 0;
  }
  RGBColor color(const char* key) const {
    RGBColor c{0, 0, 0};
    const PropertyValue v = value(key);
    if (const PropertyValue::Data* d = v.asData(); d && d->size() >= sizeof c) std::memcpy(&c, d->data(), sizeof c);
    return c;
  }
  std::string text(const char* key) const {
    const PropertyValue v = value(key);
    const std::string* s = v.asString();
    return s ? *s : std::string();
  }
};

SInt64 imageWidth(ODDocumentData* d) { return d->bildPtr()->Breite; }
SInt64 imageHeight(ODDocumentData* d) { return d->bildPtr()->Hoehe; }

/// A margin count as the canvas routine takes it; values beyond its range are refused there.
SInt32 marginValue(SInt64 v) { return SInt32(std::clamp<SInt64>(v, INT32_MIN, INT32_MAX)); }

/// Margins (t, b, l, r): positive values add, negative values cut; added area takes
/// HFarbe and, with transparent set, is transparent in the alpha channel.
bool margins(ODBContextManager* context, ODDocumentData* d, SInt64 t, SInt64 b, SInt64 l, SInt64 r,
             bool transparent = true) {
  return changeCanvasMargins(context, d, marginValue(t), marginValue(b), marginValue(l), marginValue(r), false, false,
                             true, kBatchReportMode, transparent);
}

/// Scale by the factors with the scaling method; a frame animation through the film
/// scaler when filmAware. Factors that give no picture (not positive, not finite, or
/// a side beyond the canvas limit) change nothing.
bool scaleBy(ODBContextManager* context, ODDocumentData* d, double fx, double fy, SInt32 method, bool filmAware) {
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx <= 0 || fy <= 0) return false;
  const double w = std::round(double(imageWidth(d)) * fx), h = std::round(double(imageHeight(d)) * fy);
  if (w < 1 || h < 1 || w > double(kMaxCanvasSide) || h > double(kMaxCanvasSide)) return false;
  if (filmAware && isFrameAnimationFilm(d))
    scaleFilmDocument(context, d, 0, 0, false, false, fx, fy, true, kBatchReportMode, false);
  else if (hasMultipleLayers(d))
    scaleLayeredDocument(context, d, 0, 0, false, false, fx, fy, kBatchReportMode, method, false);
  else
    scaleDocumentImage(context, d, 0, 0, false, false, fx, fy, kBatchReportMode, method, false);
  return true;
}

void reportNotAvailable(ODBContextManager* context, SInt16 code) {
  if (!context) return;
  const char* controller = batchFunctionController(code);
  const std::string name = controller ? std::string(controller) + " (" + std::to_string(code) + ")"
                                      : std::to_string(code);
  reportMessageByMode(*context, "The batch function " + name + " is not available.", kReportToBatch);
}

/// The last path component of a location (a path or file URL).
std::string lastComponent(const std::string& location) {
  const std::size_t slash = location.find_last_of('/');
  return slash == std::string::npos ? location : location.substr(slash + 1);
}

std::string lowered(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

/// Whether the document's file name holds the text (ASCII case ignored); an empty text
/// is never held.
bool fileNameContains(ODDocumentData* d, const std::string& text) {
  if (text.empty()) return false;
  return lowered(lastComponent(d->fileURL())).find(lowered(text)) != std::string::npos;
}

/// At most 255 bytes, never cut inside a character.
std::string limitedName(std::string name) {
  if (name.size() <= kMaxTargetNameBytes) return name;
  std::size_t n = kMaxTargetNameBytes;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  name.resize(n);
  return name;
}

/// Base and extension split at the last dot (a leading dot belongs to the base).
void splitExtension(const std::string& name, std::string* base, std::string* extension) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    extension->clear();
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot + 1);
  }
}

// ---- Actions with steps of their own -----------------------------------------------------

/// Action 1.
void scaleAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  T_BildRecS* r = d->bildPtr();
  if (T_ParameterRec* params = context->paramPtr()) setParamScaleWithDither(params, p.integer("useDither"));
  const SInt32 units = p.integer("units");
  const double width = p.real("width"), height = p.real("height");
  double w = 0, h = 0;  // any other units: target sizes 0, which scale nothing
  if (units == 1) {
    w = width;
    h = height;
  } else if (units == 2) {
    w = width * r->Xdpi;
    h = height * r->Xdpi;
  } else if (units == 3) {
    w = width * r->Xdpi / 2.54;
    h = height * r->Xdpi / 2.54;
  }
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  double fx, fy;
  if (p.integer("scaleProportional") == 1) {
    const bool byWidth = p.integer("refHW") == 1;
    const double f = units == 0 ? (byWidth ? width : height) / 100.0 : (byWidth ? w / W : h / H);
    fx = fy = f;
  } else if (units == 0) {
    fx = width / 100.0;
    fy = height / 100.0;
  } else {
    fx = w / W;
    fy = h / H;
  }
  scaleBy(context, d, fx, fy, p.integer("algorithm"), true);
}

/// Action 2.
bool resolutionAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  T_BildRecS* r = d->bildPtr();
  const double h = p.real("horizontalResolution"), v = p.real("verticalResolution");
  if (!(h > 0) || !(v > 0)) return true;
  const double fx = r->Xdpi > 0 ? h / r->Xdpi : 1.0, fy = r->Ydpi > 0 ? v / r->Ydpi : 1.0;
  const bool tooLarge = double(imageWidth(d)) * fx > 16000 || double(imageHeight(d)) * fy > 16000;
  if (tooLarge && (fx > 1.0 || fy > 1.0)) {
    hostServices().log(
        "[OD] Batch resolution change would scale to more than 16000x16000 pixel - resolution change does change "
        "only the value");
  } else if (p.integer("convertPicture") != 0) {
    return resampleDocumentToResolution(context, d, false, kBatchReportMode, true, h, v);
  }
  r->Xdpi = h;
  r->Ydpi = v;
  return true;
}

/// Action 6.
bool rotateAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  switch (p.integer("angle")) {
    case 0: {  // a quarter turn clockwise: counter-clockwise, then a half turn
      const bool turned = rotateImage90Counterclockwise(context, d, false);
      if (turned) {
        flipImageVertically(context, d, false, 0);
        flipImageHorizontally(context, d, false);
      }
      return turned;
    }
    case 1:
      flipImageVertically(context, d, false, 0);
      flipImageHorizontally(context, d, false);
      return true;
    case 2:
      return rotateImage90Counterclockwise(context, d, false);
    case 3:
      d->bildPtr()->HFarbe = p.color("color");
      rotateCurrentImageByAngle(context, d, true, X2Fix(p.real("otherAngle")), p.integer("errorCorrection") != 0,
                                p.integer("addOpacifier") != 0);
      return true;
    default:
      return true;
  }
}

/// Action 8.
void brightnessAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image) return;
  ColorAdjustment a;
  a.brightness[0] = p.integer("brightnessRed");
  a.brightness[1] = p.integer("brightnessGreen");
  a.brightness[2] = p.integer("brightnessBlue");
  a.contrast[0] = (p.integer("contrastRed") + 100) / 100.0;
  a.contrast[1] = (p.integer("contrastGreen") + 100) / 100.0;
  a.contrast[2] = (p.integer("contrastBlue") + 100) / 100.0;
  a.saturation = (p.integer("saturation") + 100) / 100.0;
  a.hueShift[0] = p.integer("hueRed");
  a.hueShift[1] = p.integer("hueGreen");
  a.hueShift[2] = p.integer("hueBlue");
  switch (d->bildPtr()->BitsProPixel) {
    case 64:
      applyColorAdjustToRGBContext16(image, a, false, nullptr);
      break;
    case 32:
      applyColorAdjustToRGBContext8(image, a, false, nullptr);
      break;
    case 16:
      applyBrightnessContrastToGrayContext16(image, a.brightness[0], a.contrast[0]);
      break;
    case 8:
      applyBrightnessContrastToGrayContext8(image, a.brightness[0], a.contrast[0]);
      break;
    default:
      break;
  }
}

/// Trim (9), smart trim (47) and crop to content (89). changed reports whether the
/// image changed.
bool trimAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed) {
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  SInt64 left = 0, bottom = 0, right = W, top = H;
  int tolerance, onLeft = 1, onRight = 1, onTop = 1, onBottom = 1;
  if (code == 9) {
    tolerance = p.integer("tolerance");
    onLeft = p.integer("left");
    onRight = p.integer("right");
    onTop = p.integer("top");
    onBottom = p.integer("bottom");
  } else {
    tolerance = p.integer("tolerance");
  }
  d->bildPtr()->HFarbe = p.color(code == 47 ? "backgroundColor" : "color");
  const bool found = findTrimBounds(context, d, &left, &top, &right, &bottom, code != 47, tolerance, onLeft, onRight,
                                    onTop, onBottom);
  if (!found && code != 89) return false;
  if (left == 0 && bottom == 0 && right == W && top == H) return code == 89 ? found : true;
  if (code == 89) {
    // The border found around the content is added on the same sides, not cut.
    *changed = margins(context, d, bottom, H - top, left, W - right);
    return *changed;
  }
  *changed = margins(context, d, top - H, -bottom, -left, right - W);
  return *changed;
}

/// Action 10. changed reports whether the image was scaled.
void maxSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  if (W < 1 || H < 1) return;
  double mw = p.integer("maxWidth"), mh = p.integer("maxHeight");
  if (p.integer("invertFlag") != 0 && H > W) std::swap(mw, mh);
  const bool proportional = p.integer("proportionalFlag") != 0;
  double fx, fy;
  if (p.integer("fitToValueFlag") == 0) {
    if (W <= mw && H <= mh) return;
    if (proportional) {
      fx = fy = std::min(mw / W, mh / H);
    } else {
      fx = std::min(W, mw) / W;
      fy = std::min(H, mh) / H;
    }
  } else if (proportional) {
    fx = fy = std::max(mw / W, mh / H);
  } else {
    fx = mw / W;
    fy = mh / H;
  }
  *changed = scaleBy(context, d, fx, fy, 3, false);
}

/// Action 18: each active test runs while the condition still holds.
void ifAction(ODDocumentData* d, const FSRef* sourceFile, const Params& p, UInt8* condition) {
  const T_BildRecS* r = d->bildPtr();
  auto test = [&](bool active, bool outcome) {
    if (active && *condition) *condition = outcome ? 1 : 0;
  };
  test(p.integer("depthActive") != 0,
       p.integer("depthMin") <= r->BitsProPixel && r->BitsProPixel <= p.integer("depthMax"));
  test(p.integer("widthActive") != 0, p.integer("widthMin") <= r->Breite && r->Breite <= p.integer("widthMax"));
  test(p.integer("heightActive") != 0, p.integer("heightMin") <= r->Hoehe && r->Hoehe <= p.integer("heightMax"));
  test(p.integer("formatActive") != 0, p.integer("format") == 0 ? r->Breite >= r->Hoehe : r->Breite <= r->Hoehe);
  if (p.integer("sizeActive") != 0 && *condition && sourceFile && !FSRefIsNull(sourceFile)) {
    UInt64 data = 0, resource = 0;
    if (getFSRefForkSizes(sourceFile, &data, &resource) == noErr) {
      const UInt64 kib = (data + resource) / 1024;
      const SInt64 size = p.integer("size");
      test(true, p.integer("comparingSizeType") == 0 ? SInt64(kib) >= size : SInt64(kib) <= size);
    }
  }
}

/// Action 19.
bool bringToSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  const SInt64 dx = SInt64(p.integer("width")) - imageWidth(d), dy = SInt64(p.integer("height")) - imageHeight(d);
  if (dx <= 0 && dy <= 0) return true;
  SInt64 t = 0, b = 0, l = 0, r = 0;
  if (dx > 0) {
    const SInt32 x = p.integer("xPosition");
    l = x == 0 ? dx : x == 1 ? dx / 2 : 0;
    r = dx - l;
  }
  if (dy > 0) {
    const SInt32 y = p.integer("yPosition");
    t = y == 0 ? dy : y == 1 ? dy / 2 : 0;
    b = dy - t;
  }
  d->bildPtr()->HFarbe = p.color("color");
  *changed = margins(context, d, t, b, l, r);
  return *changed;
}

/// Centred cut (or pad) of dx columns and dy rows: halves rounded toward zero first.
bool centredMargins(ODBContextManager* context, ODDocumentData* d, SInt64 dx, SInt64 dy) {
  return margins(context, d, dy / 2, dy - dy / 2, dx / 2, dx - dx / 2);
}

/// Actions 71, 95 and 96.
bool scaleToSizeAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed) {
  SInt64 W = 1920, H = 1080;
  if (code == 71) {
    W = p.integer("width");
    H = p.integer("height");
  } else if (code == 96) {
    W = 3840;
    H = 2160;
  }
  if (imageWidth(d) == W && imageHeight(d) == H) return true;
  if (W < 1 || H < 1 || imageWidth(d) < 1 || imageHeight(d) < 1) return true;
  const double fx = double(W) / double(imageWidth(d)), fy = double(H) / double(imageHeight(d));
  const double f = p.integer("behaviour") == 0 ? std::max(fx, fy) : std::min(fx, fy);
  if (!scaleBy(context, d, f, f, 3, false)) return false;
  d->bildPtr()->HFarbe = p.color("color");
  centredMargins(context, d, W - imageWidth(d), H - imageHeight(d));
  *changed = true;
  return imageWidth(d) == W && imageHeight(d) == H;
}

/// Action 97.
bool cropToRatioAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  const double x = std::clamp(p.integer("xRatio"), 1, 8192), y = std::clamp(p.integer("yRatio"), 1, 8192);
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  if (W < 1 || H < 1) return true;
  const double r = x / y, c = W / H;
  if (std::lround(100 * r) == std::lround(100 * c)) return true;
  SInt64 dx = 0, dy = 0;
  if (c > r)
    dx = SInt64(std::lround(r * H)) - imageWidth(d);
  else
    dy = SInt64(std::lround(W / r)) - imageHeight(d);
  *changed = centredMargins(context, d, dx, dy);
  return *changed;
}

/// Action 40.
bool insertTextAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  const std::string location = d->fileURL();
  const std::string name = lastComponent(location);
  std::string text;
  switch (p.integer("insertInfo")) {
    case 1:
    case 5: {
      FSRef file{};
      UInt32 created = 0, modified = 0;
      if (!location.empty() && FSRefFromPOSIXPath(location, &file) == noErr)
        getFSRefDatesInSeconds(&file, &created, &modified);
      const UInt32 seconds = p.integer("insertInfo") == 1 ? created : modified;
      text = makeDateStringFrom1904Seconds(seconds, false);
      if (p.integer("dateWithTime") != 0) text = makeTimeStringFrom1904Seconds(seconds, false) + ", " + text;
      break;
    }
    case 2:
      text = name;
      break;
    case 3: {
      std::string extension;
      splitExtension(name, &text, &extension);
      break;
    }
    case 4:
      // The document information texts are not in this build.
      reportNotAvailable(context, 40);
      return false;
    default:
      text = p.text("text");
      break;
  }
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  double size;
  SInt32 x = p.integer("xOffset"), y = p.integer("yOffset");
  if (p.integer("sizeType") == 0) {
    size = p.integer("absoluteSize");
  } else {
    size = std::round(p.real("relativeSize") / 100.0 * double(std::min(W, H)));
    x = SInt32(std::lround(x / 100.0 * double(W)));
    y = SInt32(std::lround(y / 100.0 * double(H)));
  }
  TextDrawingStyle style;
  style.strokeWidth = p.integer("strokeWidth") / 10.0;
  style.textColor = p.color("textColor");
  style.fillBackground = p.integer("fillBackground") != 0;
  style.backgroundKind = p.integer("backgroundKind");
  style.transparency = p.integer("transparent");
  style.backgroundColor = p.color("backgroundColor");
  style.shadow = p.integer("shadow") != 0;
  style.shadowWidth = p.integer("shadowWidth");
  style.shadowHeight = p.integer("shadowHeight");
  style.shadowBlur = p.integer("shadowBlur");
  style.shadowColor = p.color("shadowColor");
  style.stroke = p.integer("stroke") != 0;
  style.strokeColor = p.color("strokeColor");
  drawTextWithFontName(d, p.integer("alignment"), x, y, text.c_str(), p.text("fontName"), size, style);
  return true;
}

/// Action 42.
void fillRectangleAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image) return;
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  double left = p.real("left"), top = p.real("top"), right = p.real("right"), bottom = p.real("bottom");
  if (p.integer("size") != 0) {
    left = std::round(left * W / 100);
    top = std::round(top * H / 100);
    right = std::round(right * W / 100);
    bottom = std::round(bottom * H / 100);
  }
  if (right <= left || bottom <= top) return;
  setFillAndStrokeRGBColor(image, p.color("color"));
  const double contextHeight = double(CGBitmapContextGetHeight(image));
  CGContextFillRect(image, CGRectMake(left, contextHeight - bottom, right - left, bottom - top));
}

/// Action 52.
bool changeFormatAction(ODDocumentData* d, T_MehrfachKonvertRecS* runRecord, const Params& p, std::string* name,
                        SInt16* targetFormat, UInt8* useOriginalFormat) {
  const SInt32 format = p.integer("format");
  if (runRecord) runRecord->ZielFormatIndex = SInt16(format);
  if (targetFormat) *targetFormat = SInt16(format);
  const bool result = setDocumentFormatCode(d, format);
  const std::string extension = getSaveFormatExtension(format).value_or("");
  if (name) {
    const std::size_t from = name->size() > 6 ? name->size() - 6 : 0;
    const std::size_t dot = name->find_last_of('.');
    if (dot != std::string::npos && dot >= from) name->resize(dot);
    if (!extension.empty()) *name = limitedName(*name + "." + extension);
  }
  if (useOriginalFormat) *useOriginalFormat = 0;
  return result;
}

/// Action 58.
bool makeSquareAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  d->bildPtr()->HFarbe = p.color("cropColor");
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  const SInt64 half = (W > H ? W - H : H - W) / 2;
  if (half == 0) return true;
  const SInt64 m = p.integer("cropKind") == 0 ? -half : half;
  const bool cutWidth = (W > H) == (m < 0);
  return cutWidth ? margins(context, d, 0, 0, m, m) : margins(context, d, m, m, 0, 0);
}

/// Actions 61 and 62: a new alpha context for the current layer.
void alphaAction(ODDocumentData* d, CGContextRef image, SInt16 code, const Params& p) {
  if (!image || d->bildPtr()->BitsProPixel < 32) return;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8;
  CGContextRef alpha = ODQCreateGrayBitmapContext(w, h, bpc);
  if (!alpha) return;
  auto* out = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(alpha);
  if (code == 61) {
    const SInt32 a = std::clamp(p.integer("alpha"), 0, 255);
    for (std::size_t y = 0; y < h; ++y) {
      if (bpc == 8) {
        std::memset(out + y * outRow, 255 - a, w);
      } else {
        auto* row = reinterpret_cast<UInt16*>(out + y * outRow);
        std::fill(row, row + w, UInt16(65535 - 257 * a));
      }
    }
  } else {
    // White pixels opaque (conversion 0) or transparent (other), the others the reverse.
    const bool whiteTransparent = p.integer("conversion") != 0;
    const auto* in = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    const std::size_t inRow = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; y < h; ++y) {
      if (bpc == 8) {
        const UInt8* px = in + y * inRow;
        UInt8* o = out + y * outRow;
        for (std::size_t x = 0; x < w; ++x, px += 4) {
          const bool white = px[1] == 255 && px[2] == 255 && px[3] == 255;
          o[x] = white == whiteTransparent ? 255 : 0;
        }
      } else {
        const auto* px = reinterpret_cast<const UInt16*>(in + y * inRow);
        auto* o = reinterpret_cast<UInt16*>(out + y * outRow);
        for (std::size_t x = 0; x < w; ++x, px += 4) {
          const bool white = px[0] == 65535 && px[1] == 65535 && px[2] == 65535;
          o[x] = white == whiteTransparent ? 65535 : 0;
        }
      }
    }
  }
  setCurrentAlphaContext(d, alpha);
  CGContextRelease(alpha);
}

/// Action 5: colour samples inverted in place; false for pictures it cannot read
/// (palette images).
bool invertDocPixels(ODDocumentData* d, CGContextRef image) {
  if (!image) return true;
  auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(image));
  const std::size_t row = CGBitmapContextGetBytesPerRow(image), w = CGBitmapContextGetWidth(image),
                    h = CGBitmapContextGetHeight(image), bpp = CGBitmapContextGetBitsPerPixel(image);
  const bool gray = d->bildPtr()->FarbModus == 3;
  if (!(bpp == 32 || bpp == 64 || (gray && (bpp == 8 || bpp == 16)))) return false;
  for (std::size_t y = 0; y < h; ++y) {
    UInt8* p = bytes + y * row;
    if (bpp == 32)
      invertColorBytes(p, SInt64(w * 4));
    else if (bpp == 64)
      invertRGB16Components(p, SInt64(w * 8));
    else
      for (std::size_t i = 0; i < w * bpp / 8; ++i) p[i] = UInt8(~p[i]);
  }
  return true;
}

/// Action 14's own matrix on the current image (made 32-bit first when it is neither
/// grey nor colour of 32 or 64 bits), divided by the sum of its values (1 when 0). The
/// matrix is taken from the function itself, never from what the preferences hold.
void applyFunctionMatrix(ODBContextManager* context, ODDocumentData* d, const SInt32 matrix[9]) {
  bool gray = false, converted = false;
  if (!prepareMatrixFilterTarget(context, d, false, &gray, &converted)) return;
  CGContextRef image = getCurrentImageContext(d);
  if (!image) return;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image);
  if (bpc != 8 && bpc != 16) return;
  const FilterPixelLayout layout = gray ? (bpc == 16 ? FilterPixelLayout::gray16 : FilterPixelLayout::gray8)
                                        : (bpc == 16 ? FilterPixelLayout::rgb16 : FilterPixelLayout::rgb8);
  SInt64 values[9], sum = 0;
  for (int i = 0; i < 9; ++i) sum += values[i] = matrix[i];
  const bool filterAlpha = layout == FilterPixelLayout::rgb8 && CGBitmapContextGetAlphaInfo(image) != kCGImageAlphaNone;
  convolveRows(CGBitmapContextGetData(image), CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetWidth(image),
               CGBitmapContextGetHeight(image), layout, 3, values, sum == 0 ? 1 : sum, filterAlpha, nullptr);
  markDocumentChanged(d);
}

/// Action 60: the profile merged into the pixels; the EXIF data, which described the
/// picture as it was, is freed with it (it was left without an owner before).
void mergeProfileAction(ODBContextManager* context, ODDocumentData* d, CGContextRef image) {
  T_BildRecS* r = d->bildPtr();
  if (!r->ProfileValid) return;
  if (image) convertContextFromProfile(image, d->profileURL(), renderingIntentPreference(context));
  r->ProfileValid = 0;
  if (r->EXIFDataPtr) freeEXIFStruct(&r->EXIFDataPtr);
}

/// Action 102.
void mordaneAction(ODDocumentData* d, CGContextRef image, const Params& p) {
  if (!image || d->bildPtr()->BitsProPixel != 32) return;
  MordaneRec state;
  if (!initMordaneFromContext(&state, image)) return;
  double v[6] = {0, 0, 0, 0, 0, 0};
  const std::string options = p.text("options");
  if (std::sscanf(options.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return;
  auto whole = [](double x) { return std::trunc(std::clamp(x, -2.0e9, 2.0e9)); };
  state.factor = v[0];
  state.contrast = std::int16_t(std::clamp(whole(v[1]), -32768.0, 32767.0));
  state.brightness = std::int16_t(std::clamp(whole(v[2]), -32768.0, 32767.0));
  state.alpha = std::int32_t(whole(v[3]));
  state.tintFactor = v[4];
  state.tintAlpha = std::int32_t(whole(v[5]));
  applyMordaneToContext(&state, image);
}

/// Action 103: the JPEG writer's target-size switches.
void jpegTargetSizeAction(ODBContextManager* context, const Params& p) {
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  if (!defaults) return;
  const SInt32 kind = p.integer("kind"), maxSize = p.integer("maxSize");
  if (kind == 0) {
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
  } else if (kind == 1) {
    defaults->setBool(true, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
    defaults->setInteger(maxSize, "ODJPEGSaveResizeToReachFileSizeMB");
  } else if (kind == 2) {
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(true, "ODJPEGSaveQualityToReachFileSize");
    defaults->setInteger(maxSize, "ODJPEGSaveQualityToReachFileSizeMB");
  }
}

/// Action 64: the four corners go into the special points, last first, with the y axis
/// turned up; then the perspective correction without an undo step.
void unskewAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  T_BildRecS* r = d->bildPtr();
  const SInt64 H = imageHeight(d);
  auto coordinate = [](SInt64 v) { return SInt16(std::clamp<SInt64>(v, INT16_MIN, INT16_MAX)); };
  static const char* const keys[4][2] = {{"x4", "y4"}, {"x3", "y3"}, {"x2", "y2"}, {"x1", "y1"}};
  for (int i = 0; i < 4; ++i) {
    r->SonderArr[i].v = coordinate(H - 1 - p.integer(keys[i][1]));
    r->SonderArr[i].h = coordinate(p.integer(keys[i][0]));
  }
  r->SonderPktAnz = std::max<SInt32>(r->SonderPktAnz, 4);
  unskewDocumentWithSettings(context, d, false, nullptr, p.integer("unskewKind"), p.integer("width"),
                             p.integer("height"), (p.integer("unskewComplete") & 0xFF) != 0);
}

/// Actions 73 and 74: a tone kernel over the rows of the current image.
template <typename Kernel>
void toneRows(ODDocumentData* d, CGContextRef image, Kernel kernel) {
  if (!image) return;
  kernel(CGBitmapContextGetData(image), CGBitmapContextGetBytesPerRow(image), CGBitmapContextGetHeight(image),
         CGBitmapContextGetBitsPerComponent(image), CGBitmapContextGetBitsPerPixel(image));
  markDocumentChanged(d);
}

/// The file a bookmark of the record names; false when it names none.
bool bookmarkFile(const Params& p, std::string* path, FSRef* ref) {
  const PropertyValue v = p.value("filename");
  const std::string* s = v.asString();
  if (!s || s->empty()) return false;
  *path = *s;
  return FSRefFromPOSIXPath(*s, ref) == noErr;
}

/// Actions 44 and 51 report a bookmark that gives nothing as file error -43.
void reportMissingFile(ODBContextManager* context, const std::string& path) {
  reportFileError(context, fnfErr, path.empty() ? std::string() : lastComponent(path), kBatchReportMode);
}

}  // namespace

const char* batchFunctionController(SInt16 code) {
  for (const BatchFunctionName& entry : kBatchFunctionNames)
    if (entry.code == code) return entry.controller;
  return nullptr;
}

std::string getParentFolderName(const FSRef* file) {
  FSRef parent{};
  if (!file || FSRefIsNull(file) || getParentFSRef(file, &parent) != noErr) return {};
  return getNameStringOfFSRef(&parent);
}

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
      const std::size_t width = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : 0;
      if (width == 0 || entry.size() <= width) continue;
      const UInt32 code = width == 1 ? lead : (UInt32(lead & 0x1F) << 6) | (static_cast<unsigned char>(entry[1]) & 0x3F);
      if (code < 256 && table[code].empty()) table[code] = entry.substr(width);
    }
    return table;
  }();
  for (SInt64 i = 0; i < length; ++i) {
    const std::string& entity = entities[bytes[i]];
    if (entity.empty())
      writeByte(buffer, cursor, bytes[i]);
    else
      writeStringBytes(buffer, cursor, entity);
  }
}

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

BatchRunDefaultsScope::BatchRunDefaultsScope(ODBContextManager* context) : context_(context) {
  ODUserDefaultsStore* defaults = context_ ? context_->stdUserDefaults() : nullptr;
  if (!defaults) return;
  for (int i = 0; i < 5; ++i) kept_[i] = defaults->objectForKey(kRunScopedDefaults[i]);
}

BatchRunDefaultsScope::~BatchRunDefaultsScope() {
  ODUserDefaultsStore* defaults = context_ ? context_->stdUserDefaults() : nullptr;
  if (!defaults) return;
  for (int i = 0; i < 5; ++i) defaults->setObject(kept_[i], kRunScopedDefaults[i]);
}

bool applyBatchAction(ODBContextManager* context, ODDocumentData* document, T_MehrfachKonvertRecS* runRecord,
                      const ODOldFashionedBatch& action, UInt8* conditionResult, const FSRef* sourceFile,
                      std::string* targetName, UInt8* exportImage, bool isLastFrame, UInt8* useOriginalFormat,
                      SInt16* targetFormat, bool isLaterFrame, UInt8* splitFrames) {
  if (!context || !document) return false;
  T_BildRecS* r = document->bildPtr();
  r->VFarbe = RGBColor{0, 0, 0};
  r->HFarbe = RGBColor{65535, 65535, 65535};
  r->LossLessSaveMoeglich = 0;

  const SInt16 code = action.action();
  if (code > 106 || oneOf(code, {11, 21, 26, 27, 28, 29, 30, 56, 85})) return true;
  const T_AktionenRecS* record = action.actionData();
  if (!record) return true;
  const Params p{record, code};
  CGContextRef image = getCurrentImageContext(document);
  T_ParameterRec* params = context->paramPtr();
  bool result = true;
  bool changed = false;  // for the actions that mark the image only when they changed it

  switch (code) {
    case 0:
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
      const SInt32 grayscale = std::clamp(p.integer("grayscale"), 0, 2);
      result = changeCurrentImageDepth(context, document, SInt64(2) << grayscale, true, false, false);
      break;
    }
    case 4: {
      const SInt32 depth = std::clamp(p.integer("depth"), 0, 6);
      result = changeCurrentImageDepth(context, document, SInt64(1) << depth, false, false, false);
      break;
    }
    case 5:
      if (!invertDocPixels(document, image)) {
        reportNotAvailable(context, code);
        return false;
      }
      break;
    case 6:
      result = rotateAction(context, document, p);
      break;
    case 7:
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
      if (image && bookmarkFile(p, &path, &picture)) {
        insertPictureIntoImage(context, document, image, p.integer("alignment"), p.integer("xOffset"),
                               p.integer("yOffset"), &picture, p.integer("copyType"), p.integer("opacity"),
                               p.color("transparency"));
        changed = true;
      }
      break;
    }
    case 16:
      if (r->BitsProPixel <= 8) {
        r->TransparentAktiv = p.integer("useTransparentIndex") != 0;
        r->TransparentIndex = p.integer("index");
      }
      break;
    case 17: {
      const std::string text = p.text("text");
      freeSizedBlock(&r->KommentarPtr);
      // Exactly the text's bytes, without a terminating zero.
      if (!text.empty() && (r->KommentarPtr = newSizedBlock(text.size())))
        std::memcpy(r->KommentarPtr, text.data(), text.size());
      break;
    }
    case 18:
      if (conditionResult) ifAction(document, sourceFile, p, conditionResult);
      break;
    case 19:
      result = bringToSizeAction(context, document, p, &changed);
      break;
    case 20: {
      const SInt64 dx = std::min<SInt64>(0, SInt64(p.integer("width")) - imageWidth(document));
      const SInt64 dy = std::min<SInt64>(0, SInt64(p.integer("height")) - imageHeight(document));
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
      result = margins(context, document, -SInt64(p.integer("top")), SInt64(p.integer("bottom")) - imageHeight(document),
                       -SInt64(p.integer("left")), SInt64(p.integer("right")) - imageWidth(document));
      break;
    case 32:
      if (isLastFrame && sourceFile && !FSRefIsNull(sourceFile)) deleteFSRef(sourceFile);
      break;
    case 33: {
      std::string path;
      FSRef picture{};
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
      if (const PropertyValue::Data* data = colours.asData(); data && data->size() >= sizeof r->Palette)
        std::memcpy(r->Palette, data->data(), sizeof r->Palette);
      break;
    }
    case 37:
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
      static const SInt32 modes[5][2] = {{3, 8}, {3, 16}, {4, 8}, {4, 16}, {5, 8}};
      const SInt32 mode = p.integer("colorMode");
      if (mode >= 0 && mode < 5) setDocColorMode(context, document, modes[mode][0], modes[mode][1], 1);
      break;
    }
    case 44: {
      std::string path;
      FSRef profile{};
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
    case 46: {
      const RGBColor c = p.color("color");
      CGColorRef colour = CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
      changeCanvasSizeWithAnchor(context, p.integer("width"), p.integer("height"), p.integer("position"), colour,
                                 (p.integer("transparent") & 0xFF) != 0, document, false);
      if (colour) CGColorRelease(colour);
      break;
    }
    case 48: {
      std::string path;
      FSRef slices{};
      if (bookmarkFile(p, &path, &slices)) loadSliceFileIntoDocument(context, &slices, document);
      break;
    }
    case 49:
      if (!isLaterFrame && targetName) {
        const std::string text = p.text("text");
        if (!text.empty()) {
          std::string base, extension;
          splitExtension(*targetName, &base, &extension);
          *targetName = limitedName(p.integer("position") == 0 ? base + text + "." + extension
                                                               : text + base + "." + extension);
        }
      }
      break;
    case 50:
      if (exportImage && fileNameContains(document, p.text("text"))) *exportImage = 0;
      break;
    case 83:
      if (exportImage && !fileNameContains(document, p.text("text"))) *exportImage = 0;
      break;
    case 51: {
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
      result = changeFormatAction(document, runRecord, p, targetName, targetFormat, useOriginalFormat);
      break;
    case 54:
      if (exportImage && r->Seiten >= 2 && (r->AktSeite % 2) == 1) *exportImage = 0;
      break;
    case 55:
      if (r->BitsProPixel >= 2) {
        const SInt32 kind = p.integer("ditherKind") + 1;
        if (params) setParamDitherMatrixKind(params, SInt16(kind));
        std::shared_ptr<ODDocumentData> scratch = ODDocumentData::create(context);
        ditherToMatrixCells(context, document, scratch.get(), p.integer("matrixSize") + 2, true, kind);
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
        loadCurvesFile(0, &curves);
        applyStoredCurvesToContext(image);
      }
      break;
    }
    case 64:
      unskewAction(context, document, p);
      break;
    case 65:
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
      if (ODUserDefaultsStore* defaults = context->stdUserDefaults())
        defaults->setBool(true, "ODSwapFramesDuringConversion");
      break;
    case 79:
      if (useOriginalFormat) *useOriginalFormat = 1;
      break;
    case 80:
    case 81:
    case 82:
      splitChannelsSideBySide(context, document, code - 79, 1);
      break;
    case 84:
      r->_is3D = 1;
      break;
    case 87:
      if (r->TransparentAktiv) {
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
      double L = p.real("longEdge");
      const SInt32 units = p.integer("units");
      if (units == 2)
        L = L * r->Xdpi / 2.54;
      else if (units == 1)
        L = L * r->Xdpi;
      if (params) setParamScaleWithDither(params, p.integer("useDither"));
      const double f = L / double(std::max(imageWidth(document), imageHeight(document)));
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
      if (r->_is3D != 0) {
        convertStereoToAnaglyph(context, document, p.integer("kindOfAnaglyph") != 0, true);
        if (splitFrames) *splitFrames = 0;
      }
      break;
    case 100: {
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
        if (!find.empty()) {
          std::string out;
          std::size_t from = 0;
          for (std::size_t at; (at = targetName->find(find, from)) != std::string::npos; from = at + find.size())
            out += targetName->substr(from, at - from) + with;
          *targetName = limitedName(out + targetName->substr(from));
        }
      }
      break;
    case 105:
      if (image) {
        const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
        if (bpp == 64 || bpp == 16) {
          convertCurrentImageDepth(context, document, bpp == 64 ? 32 : 8, false, false, 0);
          image = getCurrentImageContext(document);
        }
        if (image) despeckleContext(image, p.real("radius"), p.real("threshold"));
      }
      break;
    case 106:
      if (image) addNoiseToContext(image, p.real("amount"));
      break;
    case 13: {
      const SInt32 videoKind = p.integer("videoKind");
      if (videoKind >= 2)
        swapInterlacedFieldLines(context, document, false, 1);
      else
        duplicateFieldLines(context, document, videoKind != 0, false);
      break;
    }
    case 53: {
      T_BildRecS* r = document->bildPtr();
      r->HFarbe = p.color("color");
      const SInt32 width = p.integer("width");
      addDropShadow(context, document, false, &width, &r->HFarbe);
      break;
    }
    case 59: {
      T_BildRecS* r = document->bildPtr();
      const RGBColor fill = p.color("fillColor");
      r->HFarbe = fill;
      featherSelectionEdge(context, document, 1, p.integer("kindOfFeathering"), p.integer("pixel"), fill);
      r->HFarbe = RGBColor{65535, 65535, 65535};
      break;
    }
    case 93:
      if (document->bildPtr()->BitsProPixel >= 32)
        permuteDocumentColors(context, document, false, p.integer("permutationKind") + 1,
                              double(p.integer("angle")));
      break;
    default:
      // 86 and 99 wait for the filter catalogue: not in this build.
      reportNotAvailable(context, code);
      return false;
  }

  if (oneOf(code, {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 22, 23, 25, 31, 34, 35, 36, 37, 38, 40, 42, 43, 46, 58, 90,
                   105, 106}) ||
      (changed && oneOf(code, {9, 10, 15, 19, 20, 24, 47, 51, 71, 89, 95, 96, 97})))
    r->Geaendert = 1;
  return result;
}

}  // namespace od
