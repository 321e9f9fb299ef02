// The batch functions' own steps, in groups: the geometry of the picture (scale,
// resolution, turns, trims, margins, sizes, unskew), its pixels (tones, fills, alpha,
// inversion, matrix, profile), and names, texts and conditions. The executor
// (BatchActionExecutor.cpp) dispatches on the action code to these; they share the
// function's parameters and the report mode of a batch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

namespace batchactions {

inline constexpr SInt32 kBatchReportMode = kReportToBatch;
inline constexpr std::size_t kMaxTargetNameBytes = 255;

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

inline SInt64 imageWidth(ODDocumentData* d) { return d->bildPtr()->Breite; }
inline SInt64 imageHeight(ODDocumentData* d) { return d->bildPtr()->Hoehe; }

/// "The batch function ... is not available." to the batch log.
void reportNotAvailable(ODBContextManager* context, SInt16 code);

// ---- Geometry (BatchGeometryActions.cpp) ------------------------------------------------

/// The longest side a batch function's pixel length gives (the settings' fields stop
/// there; stored batches may hold anything up to 32 bits).
inline constexpr SInt64 kMaxBatchPixelLength = 32000;
/// What a new canvas of a batch function may take (image and alpha).
inline constexpr SInt64 kMaxBatchCanvasBytes = SInt64(2) << 30;
/// A stored pixel length held to 0 .. kMaxBatchPixelLength.
inline SInt64 batchPixelLength(SInt32 value) { return std::clamp<SInt64>(value, 0, kMaxBatchPixelLength); }
/// Whether a width x height canvas of the document's depth (and its alpha) fits the
/// budget; false after reporting the memory message.
bool batchCanvasFits(ODBContextManager* context, ODDocumentData* d, SInt64 width, SInt64 height);
/// Action 31: the rectangle from ("left", "top") to ("right", "bottom"); an empty one
/// (right at or before left, bottom at or above top) fails with its message.
bool cropRegionAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Action 46.
bool canvasSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Whether four corners, in order, bound a convex quadrilateral (no three on a line,
/// no crossed edges): what the perspective correction can straighten.
bool isUnskewQuadrilateral(const SInt64 x[4], const SInt64 y[4]);

/// Margins (t, b, l, r): positive values add, negative values cut; added area takes
/// HFarbe and, with transparent set, is transparent in the alpha channel.
bool margins(ODBContextManager* context, ODDocumentData* d, SInt64 t, SInt64 b, SInt64 l, SInt64 r,
             bool transparent = true);
/// Scale by the factors with the scaling method; a frame animation through the film
/// scaler when filmAware. Factors that give no picture (not positive, not finite, or
/// a side beyond the canvas limit) change nothing.
bool scaleBy(ODBContextManager* context, ODDocumentData* d, double fx, double fy, SInt32 method, bool filmAware);
/// The horizontal and vertical factors of a scaling.
struct ScaleFactors {
  double x, y;
};
/// Action 1's factors for a W x H picture at xdpi (its inch and centimetre units).
ScaleFactors scaleFactors(const Params& p, double W, double H, double xdpi);
/// Action 1.
void scaleAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Action 10's factors (maximum size); none when the W x H picture stays as it is.
std::optional<ScaleFactors> maxSizeFactors(const Params& p, double W, double H);
/// Action 90's factor (long edge) for a W x H picture at xdpi.
double longEdgeFactor(const Params& p, double W, double H, double xdpi);
/// The size a width x height picture gets from a function that scales it to a size in
/// pixels (1 and 90 with pixel units, 10, 38), by the factors the function scales
/// with; the picture's own size for factors that scale nothing, none for any other
/// function or unit. The size a file will have can so be told before it is opened.
std::optional<std::pair<SInt64, SInt64>> pixelScaledSize(const Params& p, SInt64 width, SInt64 height);
/// Action 2.
bool resolutionAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Action 6.
bool rotateAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Trim (9), smart trim (47) and crop to content (89). changed reports whether the
/// image changed.
bool trimAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed);
/// Action 10. changed reports whether the image was scaled.
void maxSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed);
/// Action 19.
bool bringToSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed);
/// Centred cut (or pad) of dx columns and dy rows: halves rounded toward zero first.
bool centredMargins(ODBContextManager* context, ODDocumentData* d, SInt64 dx, SInt64 dy);
/// Actions 71, 95 and 96.
bool scaleToSizeAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed);
/// Action 97.
bool cropToRatioAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed);
/// Action 58.
bool makeSquareAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Action 64: the four corners go into the special points, last first, with the y axis
/// turned up; then the perspective correction without an undo step.
bool unskewAction(ODBContextManager* context, ODDocumentData* d, const Params& p);

// ---- Pixels (BatchPixelActions.cpp) -----------------------------------------------------

/// Action 8.
void brightnessAction(ODDocumentData* d, CGContextRef image, const Params& p);
/// Action 42.
void fillRectangleAction(ODDocumentData* d, CGContextRef image, const Params& p);
/// Actions 61 and 62: a new alpha context for the current layer.
void alphaAction(ODDocumentData* d, CGContextRef image, SInt16 code, const Params& p);
/// Action 5: colour samples inverted in place; false for pictures it cannot read
/// (palette images).
bool invertDocPixels(ODDocumentData* d, CGContextRef image);
/// Action 14's own matrix on the current image (made 32-bit first when it is neither
/// grey nor colour of 32 or 64 bits), divided by the sum of its values (1 when 0). The
/// matrix is taken from the function itself, never from what the preferences hold.
void applyFunctionMatrix(ODBContextManager* context, ODDocumentData* d, const SInt32 matrix[9]);
/// Action 60: the profile merged into the pixels; the EXIF data, which described the
/// picture as it was, is freed with it (it was left without an owner before).
void mergeProfileAction(ODBContextManager* context, ODDocumentData* d, CGContextRef image);
/// Action 102.
void mordaneAction(ODDocumentData* d, CGContextRef image, const Params& p);

// ---- Names, texts and conditions (BatchNameActions.cpp) ---------------------------------

/// The last path component of a location (a path or file URL).
std::string lastComponent(const std::string& location);
/// Whether the document's file name holds the text (ASCII case ignored); an empty text
/// is never held.
bool fileNameContains(ODDocumentData* d, const std::string& text);
/// At most 255 bytes, never cut inside a character.
std::string limitedName(std::string name);
/// A written name made from a batch's text, kept inside the destination folder: each
/// "/" and a leading ".." become "_" (so "." and ".." never name a folder), then held
/// to 255 bytes.
std::string containedName(std::string name);
/// Base and extension split at the last dot (a leading dot belongs to the base).
void splitExtension(const std::string& name, std::string* base, std::string* extension);
/// Action 18: each active test runs while the condition still holds.
void ifAction(ODDocumentData* d, const FSRef* sourceFile, const Params& p, UInt8* condition);
/// Action 40.
bool insertTextAction(ODBContextManager* context, ODDocumentData* d, const Params& p);
/// Action 52.
bool changeFormatAction(ODDocumentData* d, T_MehrfachKonvertRecS* runRecord, const Params& p, std::string* name,
                        SInt16* targetFormat, UInt8* useOriginalFormat);
/// Action 103: the JPEG writer's target-size switches.
void jpegTargetSizeAction(ODBContextManager* context, const Params& p);
/// The file a bookmark of the record names; false when it names none.
bool bookmarkFile(const Params& p, std::string* path, FSRef* ref);
/// The most a curves file of action 63 may hold.
inline constexpr std::uintmax_t kMaxCurvesFileBytes = 1u << 20;
/// Whether the path names a plain file (no pipe, device or folder) of at most the bytes,
/// told without opening it.
bool isPlainFileOfAtMost(const std::string& path, std::uintmax_t bytes);
/// Actions 44 and 51 report a bookmark that gives nothing as file error -43.
void reportMissingFile(ODBContextManager* context, const std::string& path);

}  // namespace batchactions
}  // namespace od
