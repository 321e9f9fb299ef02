// Small entries for the caliper ruler's settings, free rotation, unskewing by points and
// scaling by factors or to a size. Cutting to an aspect ratio is cropDocToAspectRatio
// of the canvas operations.
#pragma once

#include <functional>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr const char* kCaliperRulerModeKey = "ODCaliperRulerMode";

SInt32 getCaliperRuleUnit(ODDocumentData* document);
void setCaliperRuleUnit(ODDocumentData* document, SInt32 unit);
double getCaliperRuleUserUnitScale(ODDocumentData* document);
void setCaliperRuleUserUnitScale(ODDocumentData* document, double scale);
SInt32 getCaliperRuleMode(ODDocumentData* document);
/// Stores the mode in the document and in the user defaults for new documents.
void setCaliperRuleMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode);

/// The unskew progress callback: a percentage, the caller's context.
using UnskewCallback = std::function<void(int percent, void* callbackContext)>;
/// Stores the points (each x, y) in the document and the preferences, then unskews.
/// More than kMaxSpecialPoints points are refused before anything is stored. False when
/// refused or when the picture could not be unskewed (pixels unchanged).
bool unskewDocWithPoints(ODBContextManager* context, ODDocumentData* document, const CGPoint* points, SInt32 count,
                         const UnskewCallback& callback, void* callbackContext);

/// The angle in degrees as a 16.16 fixed-point number.
Fixed rotationAngleToFixed(double degrees);
/// Stores the angle as the preference rotationAngle and turns the document by it.
bool rotateDocByAngle(ODBContextManager* context, ODDocumentData* document, double degrees);
void scaleDocByFactors(ODBContextManager* context, ODDocumentData* document, double xFactor, double yFactor);
void scaleDocToSize(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height);

}  // namespace od
