/*
 * Thin entries that pass ruler settings, unskewing, rotation and scaling on to the document
 * record, the preferences and the image operations. The ruler calls read or write fields of the
 * record directly. Unskewing and rotation first store their input, then run the operation, so the
 * order of storing and running matters. The context may be null throughout this code's own logic,
 * in which case the preferences are left out.
 */
#include "Backend/Shared/Entries/GeometryEntries.h"

#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

namespace {

/// The caller's callback and its context, seen by the unskew as a progress reporter.
struct UnskewProgress {
  const UnskewCallback* callback;
  void* callbackContext;
};

// Codes outside 0 to 100 are dropped, so a progress code cannot be mistaken for the closing 255
// that unskewDocWithPoints sends itself. An empty callback is accepted and ignored.
void reportUnskewProgress(SInt16 code, void* context, const std::string*, UInt8*) {
  const auto* progress = static_cast<const UnskewProgress*>(context);
  if (code >= 0 && code <= 100 && progress->callback && *progress->callback)
    (*progress->callback)(code, progress->callbackContext);
}

/// The unskew of the editing engine over the stored points, with the settings of the
/// preferences and an undo step.
bool runUnskewKernel(ODBContextManager* context, ODDocumentData* document, const UnskewCallback& callback,
                     void* callbackContext) {
  // Both structs live on this stack frame and hold pointers to the caller's callback, so they are
  // valid just for the duration of the unskewDocument call.
  UnskewProgress progress{&callback, callbackContext};
  ProgressReporter reporter{reportUnskewProgress, &progress};
  return unskewDocument(context, document, true, &reporter);
}

}  // namespace

SInt32 getCaliperRuleUnit(ODDocumentData* document) { return document ? document->bildPtr()->MessenUnit : 0; }
void setCaliperRuleUnit(ODDocumentData* document, SInt32 unit) {
  if (document) document->bildPtr()->MessenUnit = unit;
}
double getCaliperRuleUserUnitScale(ODDocumentData* document) { return document ? document->bildPtr()->MessenFak : 0; }
void setCaliperRuleUserUnitScale(ODDocumentData* document, double scale) {
  if (document) document->bildPtr()->MessenFak = scale;
}
SInt32 getCaliperRuleMode(ODDocumentData* document) { return document ? document->bildPtr()->MessenModus : 0; }

void setCaliperRuleMode(ODBContextManager* context, ODDocumentData* document, SInt32 mode) {
  if (document) document->bildPtr()->MessenModus = mode;
  // The default is stored even when there is no document, as the two targets are checked
  // separately.
  if (ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr)
    defaults->setInteger(mode, kCaliperRulerModeKey);
}

bool unskewDocWithPoints(ODBContextManager* context, ODDocumentData* document, const CGPoint* points, SInt32 count,
                         const UnskewCallback& callback, void* callbackContext) {
  // The record holds kMaxSpecialPoints points: more would be written past its array.
  if (!document || count < 0 || count > kMaxSpecialPoints || (count > 0 && !points)) return false;
  T_BildRecS* r = document->bildPtr();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // A count of 0 is allowed, even with null points, and clears the stored number of points before
  // the unskew runs.
  r->SonderPktAnz = count;
  for (SInt32 i = 0; i < count; ++i) {
    // The conversion to whole numbers drops the fraction, so 12.7 is kept as 12. The record takes
    // y as v and x as h.
    r->SonderArr[i].v = SInt16(points[i].y);
    r->SonderArr[i].h = SInt16(points[i].x);
    // The preferences keep the first four points (eight coordinates).
    if (p && 2 * i + 1 < 8) {
      // Point i fills slots 2i and 2i + 1: point 3 goes to 6 and 7, while point 4 would need 8 and
      // 9 and is left out.
      setParamLastUnskewPoint(p, SInt32(points[i].x), 2 * i);
      setParamLastUnskewPoint(p, SInt32(points[i].y), 2 * i + 1);
    }
  }
  const bool done = runUnskewKernel(context, document, callback, callbackContext);
  // The closing 255 is sent after success and failure alike, so the result has to be read from the
  // return value. A call refused at the top sends nothing.
  if (callback) callback(255, callbackContext);
  return done;
}

Fixed rotationAngleToFixed(double degrees) { return X2Fix(degrees); }

bool rotateDocByAngle(ODBContextManager* context, ODDocumentData* document, double degrees) {
  if (!document) return false;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  double angle = degrees;
  if (p) {
    setParamRotationAngle(p, degrees);
    // The angle is read back after storing, so the turn uses the value the preferences report and
    // not the raw argument. Without preferences the argument is used as it is, and the two options
    // below are off.
    angle = getParamRotationAngle(p);
  }
  const bool interpolate = p && getParamRotationUseErrorCorrection(p) != 0;
  const bool addAlpha = p && getParamRotationShouldAddAlpha(p) != 0;
  // The angle travels as 16.16 fixed point: 22.5 degrees becomes 22.5 * 65536 = 1,474,560.
  return rotateLayersByAngle(context, document, false, rotationAngleToFixed(angle), interpolate, addAlpha);
}

void scaleDocByFactors(ODBContextManager* context, ODDocumentData* document, double xFactor, double yFactor) {
  // The size is passed as zeros with the flag false, so the factors carry the request;
  // scaleDocToSize does the reverse with the flag true.
  scaleDocument(context, document, 0, 0, false, 0, xFactor, yFactor);
}

void scaleDocToSize(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height) {
  scaleDocument(context, document, width, height, true, 0, 0, 0);
}

}  // namespace od
