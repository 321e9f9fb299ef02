/*
 * Carries out the batch actions that change a picture's size, shape or orientation, and works out
 * the numbers they need. An action reads its settings from Params, turns them into scale factors
 * or signed margins, and mostly ends in margins or scaleBy, which pass the work to the shared
 * image operations in batch report mode. Colours travel through the record's HFarbe, so an action
 * sets that field before it calls margins or the free rotation. Settings that ask for no change
 * generally count as success, while false stands for a refused or failed step. The factor
 * functions touch no document, so pixelScaledSize can use them to foretell a result from two sides
 * alone.
 */
#include "Backend/Shared/Batch/BatchActionGroups.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageOps/CanvasSize.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/FreeRotation.h"
#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace batchactions {

namespace {

/// A margin count as the canvas routine takes it; values beyond its range are refused there.
SInt32 marginValue(SInt64 v) { return SInt32(std::clamp<SInt64>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Tests width * height * bytes per pixel against the limit by dividing the limit instead, so that
// large sides cannot overflow the product. Sides below 1 count as 1, which also keeps the divisors
// above zero.
bool batchCanvasFits(ODBContextManager* context, ODDocumentData* d, SInt64 width, SInt64 height) {
  const SInt64 bits = std::max<SInt64>(1, d->bildPtr()->BitsProPixel);
  // Bits round up to whole bytes, and an alpha channel adds one: 32 bits with alpha count as 5
  // bytes, 1 bit without alpha as 1.
  const SInt64 pixelBytes = (bits + 7) / 8 + (getCurrentAlphaContext(d) ? 1 : 0);
  const SInt64 w = std::max<SInt64>(width, 1), h = std::max<SInt64>(height, 1);
  if (w <= kMaxBatchCanvasBytes / h / pixelBytes) return true;
  reportFileError(context, memFullErr, "", kBatchReportMode);
  return false;
}

// Positive values add rows or columns on that side, negative ones cut them. A call that only cuts
// skips the size test, so an oversized picture can still be cropped.
bool margins(ODBContextManager* context, ODDocumentData* d, SInt64 t, SInt64 b, SInt64 l, SInt64 r,
             bool transparent) {
  const bool adds = t > 0 || b > 0 || l > 0 || r > 0;
  // The net size is tested, before anything is changed: 100 added left and 40 cut right count as
  // 60 more columns.
  if (adds && !batchCanvasFits(context, d, imageWidth(d) + l + r, imageHeight(d) + t + b)) return false;
  // Transparent margins on a picture without alpha: it gains an alpha channel first, its
  // own pixels opaque, so that the margins come out transparent rather than painted in
  // the colour.
  CGContextRef image = getCurrentImageContext(d);
  if (transparent && adds && image && !getCurrentAlphaContext(d) && !isFrameAnimationFilm(d)) {
    CGContextRef alpha = ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                                    CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8);
    if (alpha) {
      // The alpha context holds inverted alpha: 0 is opaque.
      CGContextSetGrayFillColor(alpha, 0, 1);
      CGContextFillRect(alpha, ODQGetBitmapContextBounds(alpha));
      setCurrentAlphaContext(d, alpha);
      CGContextRelease(alpha);
    }
  }
  // Reached for cuts and additions alike; the 64-bit counts are narrowed only here, by clamping,
  // so a huge value cannot wrap round into a small or negative margin.
  return changeCanvasMargins(context, d, marginValue(t), marginValue(b), marginValue(l), marginValue(r), false, false,
                             true, kBatchReportMode, transparent);
}

// True means that a scaling routine was called, not that it succeeded, since no result of theirs
// is looked at. A caller that needs an exact size must measure the picture afterwards, as
// scaleToSizeAction does.
bool scaleBy(ODBContextManager* context, ODDocumentData* d, double fx, double fy, SInt32 method, bool filmAware) {
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx <= 0 || fy <= 0) return false;
  const double w = std::round(double(imageWidth(d)) * fx), h = std::round(double(imageHeight(d)) * fy);
  // Refuses a side that rounds to nothing, such as 3 pixels by 0.1 (0.3, so 0), as well as one
  // over the canvas limit.
  if (w < 1 || h < 1 || w > double(kMaxCanvasSide) || h > double(kMaxCanvasSide)) return false;
  // The film test comes before the layer test, so with filmAware set a frame animation is scaled
  // as a film even if it has several layers. The film routine is not given the method.
  if (filmAware && isFrameAnimationFilm(d))
    scaleFilmDocument(context, d, 0, 0, false, false, fx, fy, true, kBatchReportMode, false);
  else if (hasMultipleLayers(d))
    scaleLayeredDocument(context, d, 0, 0, false, false, fx, fy, kBatchReportMode, method, false);
  else
    scaleDocumentImage(context, d, 0, 0, false, false, fx, fy, kBatchReportMode, method, false);
  return true;
}

// Units 0 are percentages, 1 pixels, 2 inches and 3 centimetres; xdpi serves both axes. For
// example, a width of 10 cm at 254 dpi is 1000 pixels, a factor of 0.5 for a picture 2000 wide. A
// zero side or resolution can give zero or non-finite factors, which scaleBy refuses.
ScaleFactors scaleFactors(const Params& p, double W, double H, double xdpi) {
  const SInt32 units = p.integer("units");
  const double width = p.real("width"), height = p.real("height");
  double w = 0, h = 0;  // any other units: target sizes 0, which scale nothing
  if (units == 1) {
    w = width;
    h = height;
  } else if (units == 2) {
    w = width * xdpi;
    h = height * xdpi;
  } else if (units == 3) {
    w = width * xdpi / 2.54;
    h = height * xdpi / 2.54;
  }
  // Proportional scaling takes one side as the reference, the width when refHW is 1 and the height
  // otherwise, and ignores the other setting.
  if (p.integer("scaleProportional") == 1) {
    const bool byWidth = p.integer("refHW") == 1;
    const double f = units == 0 ? (byWidth ? width : height) / 100.0 : (byWidth ? w / W : h / H);
    return {f, f};
  }
  if (units == 0) return {width / 100.0, height / 100.0};
  return {w / W, h / H};
}

void scaleAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  // The dither choice goes through the context's parameters, as scaleBy has no argument for it; it
  // must be set before the scaling, and is not put back here.
  if (T_ParameterRec* params = context->paramPtr()) setParamScaleWithDither(params, p.integer("useDither"));
  const ScaleFactors f = scaleFactors(p, double(imageWidth(d)), double(imageHeight(d)), d->bildPtr()->Xdpi);
  scaleBy(context, d, f.x, f.y, p.integer("algorithm"), true);
}

bool resolutionAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  T_BildRecS* r = d->bildPtr();
  const double h = p.real("horizontalResolution"), v = p.real("verticalResolution");
  // Written as a negated comparison so that NaN is caught along with zero and negative values; the
  // action then does nothing and succeeds.
  if (!(h > 0) || !(v > 0)) return true;
  // A record without a resolution gets factor 1, which avoids a division by zero.
  const double fx = r->Xdpi > 0 ? h / r->Xdpi : 1.0, fy = r->Ydpi > 0 ? v / r->Ydpi : 1.0;
  const bool tooLarge = double(imageWidth(d)) * fx > 16000 || double(imageHeight(d)) * fy > 16000;
  // Only an enlargement is held back: 5000 pixels going from 72 to 300 dpi would become about
  // 20833, so just the values change. A picture already above 16000 whose resolution is lowered
  // can still be resampled.
  if (tooLarge && (fx > 1.0 || fy > 1.0)) {
    hostServices().log(
        "[OD] Batch resolution change would scale to more than 16000x16000 pixel - resolution change does change "
        "only the value");
  } else if (p.integer("convertPicture") != 0) {
    return resampleDocumentToResolution(context, d, false, kBatchReportMode, true, h, v);
  }
  // Only the stored resolution changes here; the pixels stay as they are.
  r->Xdpi = h;
  r->Ydpi = v;
  return true;
}

bool rotateAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  switch (p.integer("angle")) {
    case 0: {  // a quarter turn clockwise: counter-clockwise, then a half turn
      const bool turned = rotateImage90Counterclockwise(context, d, false);
      if (turned) {
        // Mirroring on both axes is a half turn, so with the counter-clockwise quarter the total
        // is 270 degrees, the same as 90 clockwise. A failed quarter turn skips the flips.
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

// Codes 9 and 47 cut the border that was found, code 89 adds the same amounts again. Only code 9
// lets the settings choose the sides; the others search all four. *changed is written only when
// margins is called.
bool trimAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed) {
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  // The search answers the kept rows as two heights above the picture's bottom edge, the
  // lower in "top" and the higher in "bottom", as every caller of it reads them.
  SInt64 left = 0, low = 0, right = W, high = H;
  int onLeft = 1, onRight = 1, onTop = 1, onBottom = 1;
  const int tolerance = p.integer("tolerance");
  if (code == 9) {
    onLeft = p.integer("left");
    onRight = p.integer("right");
    onTop = p.integer("top");
    onBottom = p.integer("bottom");
  }
  d->bildPtr()->HFarbe = p.color(code == 47 ? "backgroundColor" : "color");
  const bool found = findTrimBounds(context, d, &left, &low, &right, &high, code != 47, tolerance, onLeft, onRight,
                                    onTop, onBottom);
  if (!found && code != 89) return false;
  if (low > high) std::swap(low, high);
  // Bounds equal to the whole picture leave nothing to cut, which is success for a trim; code 89
  // instead answers whether the search found anything.
  if (left == 0 && low == 0 && right == W && high == H) return code == 89 ? found : true;
  // Heights count from the bottom edge, so the top margin comes from high and the bottom one from
  // low. With H 100, low 10 and high 80, code 89 adds 20 rows on top and 10 below, where the other
  // codes cut them.
  if (code == 89) {
    // The border found around the content is added on the same sides, not cut.
    *changed = margins(context, d, H - high, low, left, W - right);
    return *changed;
  }
  *changed = margins(context, d, high - H, -low, -left, right - W);
  return *changed;
}

// Gives nothing when the picture is empty, or when it already fits and fitToValueFlag is 0. With
// invertFlag the limits swap for an upright picture: 1000 x 800 becomes 800 x 1000.
std::optional<ScaleFactors> maxSizeFactors(const Params& p, double W, double H) {
  if (W < 1 || H < 1) return std::nullopt;
  double mw = p.integer("maxWidth"), mh = p.integer("maxHeight");
  if (p.integer("invertFlag") != 0 && H > W) std::swap(mw, mh);
  const bool proportional = p.integer("proportionalFlag") != 0;
  if (p.integer("fitToValueFlag") == 0) {
    if (W <= mw && H <= mh) return std::nullopt;
    if (proportional) {
      // The smaller factor keeps both sides within the limits: 2000 x 1000 against 1000 x 800
      // gives min(0.5, 0.8), so 1000 x 500.
      const double f = std::min(mw / W, mh / H);
      return ScaleFactors{f, f};
    }
    return ScaleFactors{std::min(W, mw) / W, std::min(H, mh) / H};
  }
  if (proportional) {
    // The larger factor makes the picture cover the box, so one side may exceed its value: 2000 x
    // 1000 against 1000 x 800 gives 0.8, so 1600 x 800. Smaller pictures are enlarged.
    const double f = std::max(mw / W, mh / H);
    return ScaleFactors{f, f};
  }
  return ScaleFactors{mw / W, mh / H};
}

void maxSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  if (const std::optional<ScaleFactors> f = maxSizeFactors(p, double(imageWidth(d)), double(imageHeight(d))))
    *changed = scaleBy(context, d, f->x, f->y, 3, false);
}

// The unit numbers differ from those of scaleFactors: here 1 is inches, 2 centimetres and anything
// else pixels. A long edge of 1000 pixels on 4000 x 3000 gives 0.25.
double longEdgeFactor(const Params& p, double W, double H, double xdpi) {
  double L = p.real("longEdge");
  const SInt32 units = p.integer("units");
  if (units == 2)
    L = L * xdpi / 2.54;
  else if (units == 1)
    L = L * xdpi;
  return L / std::max(W, H);
}

// Works without a document, so no resolution is known: actions 1 and 90 are answered only for
// pixel units, which is why 0 can be passed as xdpi. Nothing is returned for other units or
// actions; unchanged sides mean that the action leaves the size alone.
std::optional<std::pair<SInt64, SInt64>> pixelScaledSize(const Params& p, SInt64 width, SInt64 height) {
  const double W = double(width), H = double(height);
  ScaleFactors f{1, 1};
  switch (p.action) {
    case 1:
      if (p.integer("units") != 1) return std::nullopt;
      f = scaleFactors(p, W, H, 0);
      break;
    case 10:
      if (const std::optional<ScaleFactors> limited = maxSizeFactors(p, W, H)) f = *limited;
      break;
    case 38:
      if (p.integer("pixelCount") > 0) {
        const double factor = pixelCountScaleFactor(W, H, p.integer("pixelCount"));
        if (factor > 0) f = {factor, factor};
      }
      break;
    case 90:
      if (p.integer("units") != 0) return std::nullopt;
      f.x = f.y = longEdgeFactor(p, W, H, 0);
      break;
    default:
      return std::nullopt;
  }
  // The sides the scaling makes (scaleBy's test first: factors that give no picture
  // leave it as it is).
  if (!std::isfinite(f.x) || !std::isfinite(f.y) || f.x <= 0 || f.y <= 0) return std::pair{width, height};
  const SInt64 w = std::max<SInt64>(1, scaledSide(W, f.x)), h = std::max<SInt64>(1, scaledSide(H, f.y));
  if (w > kMaxCanvasSide || h > kMaxCanvasSide) return std::pair{width, height};
  return std::pair{w, h};
}

// Only enlarges: a side already long enough keeps its length, even if the other one grows.
bool bringToSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  const SInt64 dx = batchPixelLength(p.integer("width")) - imageWidth(d),
               dy = batchPixelLength(p.integer("height")) - imageHeight(d);
  if (dx <= 0 && dy <= 0) return true;
  SInt64 t = 0, b = 0, l = 0, r = 0;
  if (dx > 0) {
    const SInt32 x = p.integer("xPosition");
    // Position 0 puts all the new space before the picture, 1 splits it and other values put it
    // after. Taking r as the remainder keeps the sum exact: 5 columns split into 2 and 3.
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

// The second half is the remainder, so odd amounts come out exactly, for cuts too: -5 becomes -2
// and -3.
bool centredMargins(ODBContextManager* context, ODDocumentData* d, SInt64 dx, SInt64 dy) {
  return margins(context, d, dy / 2, dy - dy / 2, dx / 2, dx - dx / 2);
}

bool scaleToSizeAction(ODBContextManager* context, ODDocumentData* d, SInt16 code, const Params& p, bool* changed) {
  SInt64 W = 1920, H = 1080;
  if (code == 71) {
    W = batchPixelLength(p.integer("width"));
    H = batchPixelLength(p.integer("height"));
  } else if (code == 96) {
    W = 3840;
    H = 2160;
  }
  if (imageWidth(d) == W && imageHeight(d) == H) return true;
  if (W < 1 || H < 1 || imageWidth(d) < 1 || imageHeight(d) < 1) return true;
  const double fx = double(W) / double(imageWidth(d)), fy = double(H) / double(imageHeight(d));
  // Behaviour 0 fills the target and crops the excess, others fit inside it and add margins. For
  // 4000 x 3000 to 1920 x 1080 the factors are 0.48 and 0.36: filling gives 1920 x 1440 and cuts
  // 180 rows at top and bottom, fitting gives 1440 x 1080 and adds 240 columns on each side.
  const double f = p.integer("behaviour") == 0 ? std::max(fx, fy) : std::min(fx, fy);
  const SInt64 scaledW = scaledSide(double(imageWidth(d)), f), scaledH = scaledSide(double(imageHeight(d)), f);
  // Tests the larger of the scaled and final side on each axis, so that neither step starts if one
  // of them would not fit.
  if (!batchCanvasFits(context, d, std::max(scaledW, W), std::max(scaledH, H))) return false;
  if (!scaleBy(context, d, f, f, 3, false)) return false;
  d->bildPtr()->HFarbe = p.color("color");
  // The margins use the sides measured after scaling, so rounding is absorbed here. The picture
  // counts as changed from this point even if the margins fail; the final comparison decides
  // success.
  centredMargins(context, d, W - imageWidth(d), H - imageHeight(d));
  *changed = true;
  return imageWidth(d) == W && imageHeight(d) == H;
}

bool cropToRatioAction(ODBContextManager* context, ODDocumentData* d, const Params& p, bool* changed) {
  const double x = std::clamp(p.integer("xRatio"), 1, 8192), y = std::clamp(p.integer("yRatio"), 1, 8192);
  const double W = double(imageWidth(d)), H = double(imageHeight(d));
  if (W < 1 || H < 1) return true;
  const double r = x / y, c = W / H;
  // Ratios that agree to two decimals count as equal, so a picture off by a pixel or so is not
  // cropped again.
  if (std::lround(100 * r) == std::lround(100 * c)) return true;
  SInt64 dx = 0, dy = 0;
  // Cuts the side that is too long for the ratio and adds nothing: 4000 x 3000 to 16:9 keeps the
  // width and takes 750 rows, 375 at top and bottom.
  if (c > r)
    dx = SInt64(std::lround(r * H)) - imageWidth(d);
  else
    dy = SInt64(std::lround(W / r)) - imageHeight(d);
  *changed = centredMargins(context, d, dx, dy);
  return *changed;
}

bool makeSquareAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  d->bildPtr()->HFarbe = p.color("cropColor");
  const SInt64 W = imageWidth(d), H = imageHeight(d);
  // Halving drops an odd pixel: 1001 x 800 cut by 100 on both sides becomes 801 x 800, and a
  // difference of 1 counts as square already.
  const SInt64 half = (W > H ? W - H : H - W) / 2;
  if (half == 0) return true;
  const SInt64 m = p.integer("cropKind") == 0 ? -half : half;
  // The width changes when a wide picture is cut or a tall one padded: 600 x 800 with padding gets
  // 100 columns on each side.
  const bool cutWidth = (W > H) == (m < 0);
  return cutWidth ? margins(context, d, 0, 0, m, m) : margins(context, d, m, m, 0, 0);
}

bool isUnskewQuadrilateral(const SInt64 x[4], const SInt64 y[4]) {
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4, k = (i + 2) % 4;
    // The cross product of two successive edges; its sign tells which way the outline turns at
    // their shared corner. Either direction is accepted as long as all four agree.
    const SInt64 cross = (x[j] - x[i]) * (y[k] - y[j]) - (y[j] - y[i]) * (x[k] - x[j]);
    if (cross == 0) return false;  // three corners on a line
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;  // crossed or folded edges
    sign = s;
  }
  // Four corners that all turn the same way cannot cross: the quadrilateral is convex.
  return true;
}

bool cropRegionAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  const SInt64 left = p.integer("left"), right = p.integer("right"), top = p.integer("top"),
               bottom = p.integer("bottom");
  if (right <= left || bottom <= top) {
    reportMessageByMode(*context, "The crop rectangle is empty.", kBatchReportMode);
    return false;
  }
  // The rectangle is measured from the top left, so its edges become signed margins: with 1000
  // rows, top 100 and bottom 600 give -100 and -400, leaving 500. Edges outside the picture add
  // space, and the caps limit the rectangle's length per side.
  return margins(context, d, -top, std::min(bottom, top + kMaxBatchPixelLength) - imageHeight(d), -left,
                 std::min(right, left + kMaxBatchPixelLength) - imageWidth(d));
}

bool canvasSizeAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  const SInt64 width = batchPixelLength(p.integer("width")), height = batchPixelLength(p.integer("height"));
  if (width < 1 || height < 1) return true;
  if (!batchCanvasFits(context, d, width, height)) return false;
  const RGBColor c = p.color("color");
  CGColorRef colour = CGColorCreateGenericRGB(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
  // Only the low byte of the transparent setting counts, so 256 is read as off.
  changeCanvasSizeWithAnchor(context, width, height, p.integer("position"), colour,
                             (p.integer("transparent") & 0xFF) != 0, d, false);
  if (colour) CGColorRelease(colour);
  return true;
}

bool unskewAction(ODBContextManager* context, ODDocumentData* d, const Params& p) {
  T_BildRecS* r = d->bildPtr();
  {
    static const char* const corners[4][2] = {{"x1", "y1"}, {"x2", "y2"}, {"x3", "y3"}, {"x4", "y4"}};
    SInt64 x[4], y[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = p.integer(corners[i][0]);
      y[i] = p.integer(corners[i][1]);
    }
    // Checked on the full values, before the record is touched and before clamping to 16 bits
    // could move a corner.
    if (!isUnskewQuadrilateral(x, y)) {
      reportMessageByMode(*context, "The unskew corners do not form a quadrilateral.", kBatchReportMode);
      return false;
    }
  }
  const SInt64 outWidth = batchPixelLength(p.integer("width")), outHeight = batchPixelLength(p.integer("height"));
  if (p.integer("unskewKind") == 1 && !batchCanvasFits(context, d, outWidth, outHeight)) return false;
  const SInt64 H = imageHeight(d);
  auto coordinate = [](SInt64 v) { return SInt16(std::clamp<SInt64>(v, INT16_MIN, INT16_MAX)); };
  static const char* const keys[4][2] = {{"x4", "y4"}, {"x3", "y3"}, {"x2", "y2"}, {"x1", "y1"}};
  for (int i = 0; i < 4; ++i) {
    // The corners are stored in reverse order, the fourth first, with rows counted from the
    // bottom: in a picture 1000 high, row 0 becomes 999.
    r->SonderArr[i].v = coordinate(H - 1 - p.integer(keys[i][1]));
    r->SonderArr[i].h = coordinate(p.integer(keys[i][0]));
  }
  // Raises the point count to at least the four just stored, but keeps a larger one.
  r->SonderPktAnz = std::max<SInt32>(r->SonderPktAnz, 4);
  unskewDocumentWithSettings(context, d, false, nullptr, p.integer("unskewKind"), SInt32(outWidth),
                             SInt32(outHeight), (p.integer("unskewComplete") & 0xFF) != 0);
  return true;
}

}  // namespace batchactions
}  // namespace od
