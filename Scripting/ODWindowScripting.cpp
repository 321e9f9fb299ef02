/*
 * Answers script calls on a window by finding the method name in a sorted table and running its
 * handler on the window's image model. A call passes through findWindowScriptMethod and then
 * runWindowScriptMethod, which turns away a refused call before the handler can change anything.
 * Handlers read their arguments from the command, report failure by setting an error on that same
 * command, and return a value of the kind their table row names. Several hold a Bracket around the
 * shared script operation. Save settings go to the shared defaults store, so they are not tied to
 * the window addressed.
 */
#include "Scripting/ODWindowScripting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Entries/ImageCommandEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Platform/Quartz/CoreText.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Scripting/ODScriptArguments.h"

namespace od {
namespace {
namespace ws {

using Model = std::shared_ptr<ODImageDocumentDataBridge>;

// Reads the bytes as UTF-8, which is also what toStdString writes in the setters, so a text
// survives a round trip through the model unchanged.
QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Null when there is no shared context, so callers test the result before reading or storing a
// setting.
ODUserDefaultsStore* standardDefaults() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

/// Stores a setting of the parameter record by its property name (it stays set).
void storeParameter(const PropertyValue& value, const char* key) {
  // Without a shared bridge the value is dropped silently and the caller goes on.
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) bridge->setValueForKey(value, key);
}

// ---- Arguments --------------------------------------------------------------------------

QVariant argument(const ODScriptCommand& command, const char* key) {
  // An absent key gives an invalid QVariant, which converts to 0, false or an empty text. A
  // handler that must tell "not given" from 0 asks hasArgument first, as paste does.
  return command.evaluatedArguments().value(QLatin1String(key));
}
bool hasArgument(const ODScriptCommand& command, const char* key) {
  return command.evaluatedArguments().contains(QLatin1String(key));
}
// Absent or non-numeric arguments both come out as 0, which several handlers treat as "nothing to
// do".
std::int64_t integerArgument(const ODScriptCommand& command, const char* key) {
  return argument(command, key).toLongLong();
}
double realArgument(const ODScriptCommand& command, const char* key) { return argument(command, key).toDouble(); }
/// A flag; absent is false unless a default is given.
bool flagArgument(const ODScriptCommand& command, const char* key, bool absent = false) {
  // The default applies only to an absent key. A flag passed as false stays false even when the
  // default is true, as for the two flags of rotate.
  return hasArgument(command, key) ? argument(command, key).toBool() : absent;
}

/// The numbers of a list value; none when it is no list or holds something else.
std::optional<std::vector<double>> numbersOf(const QVariant& value) {
  // Only a QVariantList is accepted; a QStringList or a single number gives none. An empty list is
  // still a list and gives an empty vector, so callers check the count themselves.
  if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
  std::vector<double> numbers;
  for (const QVariant& item : value.toList()) {
    bool ok = false;
    const double v = item.toDouble(&ok);
    // Infinity and NaN are refused here, so range checks and integer conversions further on can
    // rely on finite numbers.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    numbers.push_back(v);
  }
  return numbers;
}
/// A list of exactly count numbers, else the command's -1715 with the text.
std::optional<std::vector<double>> listOf(ODScriptCommand& command, const QVariant& value, std::size_t count,
                                          const char* text) {
  std::optional<std::vector<double>> numbers = numbersOf(value);
  // A value that is no list and a list of the wrong length share one error. Callers only need to
  // test the result and return, because the error is already on the command.
  if (!numbers || numbers->size() != count) {
    command.setScriptError(kScriptErrorWrongListLength, QString::fromLatin1(text));
    return std::nullopt;
  }
  return numbers;
}

/// A colour as three 16-bit components, from a list of three numbers.
std::optional<RGBColor> colourOf(const QVariant& value) {
  // Sets no error itself, since the callers word their own. Fractions are cut after the range
  // check: 300.7 becomes 300, while 65535.5 is refused and cannot wrap to 0.
  std::optional<std::vector<double>> numbers = numbersOf(value);
  if (!numbers || numbers->size() != 3) return std::nullopt;
  for (double v : *numbers)
    if (v < 0 || v > 65535) return std::nullopt;
  return RGBColor{UInt16((*numbers)[0]), UInt16((*numbers)[1]), UInt16((*numbers)[2])};
}
QVariant colourValue(RGBColor c) { return QVariantList{int(c.red), int(c.green), int(c.blue)}; }

// An empty vector gives an empty list, unlike listEntries, which answers one empty text for an
// empty IPTC field.
QVariant textsValue(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& t : texts) list.push_back(qtext(t));
  return list;
}

// ---- The common frame -------------------------------------------------------------------

/// The image window's model, else the command's -1728 "Can't get window".
Model imageModel(ODScriptCommand& command, ODScriptWindow& window) {
  // Covers both a window of another kind and an image window that has no model at present. The
  // returned shared pointer keeps the model alive while the handler works on it, and the error is
  // already set when it is null, so callers just return.
  Model model = window.kind() == ODScriptWindow::Kind::image ? window.imageModel() : nullptr;
  if (!model) command.setScriptError(kScriptErrorNoSuchObject, QString::fromLatin1(kScriptCantGetWindowText));
  return model;
}

/// A script operation on the shared context, ended when it goes out of scope (on every
/// path); the code recorded meanwhile becomes the command's error with the context's
/// text, unless the handler has reported an error of its own.
class Bracket {
 public:
  // Begins the operation at once, so a handler creates its Bracket after its own refusals and
  // before the first model call that should be recorded. Copying is deleted because a second owner
  // would end the same operation twice.
  explicit Bracket(ODScriptCommand& command) : command_(command) { beginSharedScriptOperation(); }
  ~Bracket() { end(); }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
  /// Ends now; the code the core recorded (0 for none).
  SInt16 end(SInt16 code = 0) {
    // A second call returns the first result without ending anything again. This lets a handler
    // call end() early to read the code, with the destructor still running afterwards.
    if (ended_) return recorded_;
    ended_ = true;
    recorded_ = endSharedScriptOperation(code);
    // An error the handler has set already is kept. In trim, for example, the handler's text about
    // margins is set before the destructor runs, so a code recorded by the operation does not
    // replace it.
    if (recorded_ && command_.scriptErrorNumber() == 0)
      command_.setScriptError(recorded_, qtext(sharedScriptResultText()));
    return recorded_;
  }

 private:
  ODScriptCommand& command_;
  bool ended_ = false;
  SInt16 recorded_ = 0;
};

/// Whether width x height is a picture a script may make.
bool isAllowedSize(double width, double height) { return !scriptSizeCheck(width, height); }
// Obtains the refusal by checking 0 x 0, a size the check must turn down, so the reported error
// does not depend on the size the script asked for. It has to be called after isAllowedSize has
// failed, since it refuses unconditionally.
void sizeRefused(ODScriptCommand& command) { refuseScriptValue(command, {scriptSizeCheck(0, 0)}); }

/// There is a selection with a non-empty bounding box.
bool hasUsableSelection(ODImageDocumentDataBridge& model) {
  // The shape is a copy owned here and must be released on every path. A selection whose bounding
  // box is empty counts as no selection, so crop, copy and cut do not run on nothing.
  CGPathRef shape = model.copySelectionShape();
  const bool usable = shape && !ODQIsPathBoundingBoxEmpty(shape);
  if (shape) CGPathRelease(shape);
  return usable;
}
void noSelection(ODScriptCommand& command) {
  command.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("No selection available"));
}

// ---- Window commands --------------------------------------------------------------------

QVariant hideTools(ODScriptCommand& c, ODScriptWindow& w) {
  // The model is fetched only as a check: the window does the work, but a browser window gets the
  // usual error and is left untouched.
  if (imageModel(c, w)) w.hideTools();
  return {};
}
QVariant showTools(ODScriptCommand& c, ODScriptWindow& w) {
  if (imageModel(c, w)) w.showTools();
  return {};
}
QVariant viewAtMaxSize(ODScriptCommand& c, ODScriptWindow& w) {
  if (imageModel(c, w)) w.zoomAtMaximumSize();
  return {};
}

// Scales by factors, with the resulting size worked out first so that the check sees whole pixels.
// A width of 1001 with a factor of 0.5 gives 500.5 and is rounded to 501.
QVariant scale(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const double x = realArgument(c, "horizontal"), y = realArgument(c, "vertical");
  // Rounding also decides whether there is anything to do: 640 pixels times 1.0004 is 640.256,
  // rounds to 640, and if the height is unchanged too the call ends without touching the picture.
  const double width = std::round(double(m->imageWidth()) * x), height = std::round(double(m->imageHeight()) * y);
  if (!isAllowedSize(width, height)) {
    sizeRefused(c);
    return {};
  }
  // The size it has already: nothing to scale.
  if (width == double(m->imageWidth()) && height == double(m->imageHeight())) return {};
  // The algorithm is stored for 32 and 64 bit pictures only, and before the scaling call so that
  // it is in place when the scaling runs. At other depths the argument is ignored and the stored
  // setting stays as it was.
  if (m->bitsPerPixel() == 32 || m->bitsPerPixel() == 64)
    storeParameter(PropertyValue(std::int64_t(integerArgument(c, "algorithm"))), "scalingAlgorithm");
  m->scaleWithXFactor(x, y);
  return {};
}

// The answer is an integer, so the failure code is returned as the value besides being set on the
// command by imageModel. smartCrop, mirror and rotate answer the same way, with 0 for success.
QVariant invert(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return kScriptErrorNoSuchObject;
  m->invertImage();
  return 0;
}

// Passes no rectangle and answers 0 whether or not anything was trimmed. trim runs the same model
// operation but stores a tolerance first and reports an empty result.
QVariant smartCrop(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return kScriptErrorNoSuchObject;
  m->smartTrimResultingRect(nullptr);
  return 0;
}

QVariant mirror(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return kScriptErrorNoSuchObject;
  // The direction is compared exactly, case included. An absent argument reads as an empty text
  // and is refused along with unknown codes, leaving the picture unmirrored.
  const QString state = argument(c, "state").toString();
  if (state == QLatin1String("vrtc")) {
    m->mirrorVertical();
  } else if (state == QLatin1String("hrzn")) {
    m->mirrorHorizontal();
  } else {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Direction of mirroring not allowed. Supported are "
                                                          "horizontal and vertical mirroring."));
    return kScriptErrorBadValue;
  }
  return 0;
}

// Both rotation settings are stored before the angle is examined, so they take effect as settings
// even when the angle is a whole number of turns and the picture stays as it is.
QVariant rotate(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return kScriptErrorNoSuchObject;
  const double angle = realArgument(c, "angle");
  // NaN would fail each comparison below and reach the free rotation, so it is turned away before
  // any setting is stored.
  if (!std::isfinite(angle)) {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Angle value not allowed."));
    return kScriptErrorBadValue;
  }
  storeParameter(PropertyValue(std::int64_t(flagArgument(c, "isAddAlpha", true))), "rotationShouldAddAlpha");
  storeParameter(PropertyValue(std::int64_t(flagArgument(c, "isErrorCorrection", true))),
                 "rotationUseErrorCorrection");
  // fmod gives 0 for 0, 360 and also -720, so negative full turns are covered. The three quarter
  // turns match only as 90, 180 and 270: an angle of 450 or -90 takes the free rotation branch.
  if (std::fmod(angle, 360) == 0) {
    // A whole number of turns leaves the picture as it is.
  } else if (angle == 90) {
    m->rotateCounterclockwise();
  } else if (angle == 180) {
    m->rotate180Degrees();
  } else if (angle == 270) {
    m->rotateClockwise();
  } else {
    m->applyRotationWithAngle(angle);
  }
  return 0;
}

QVariant changeMargins(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto margin = listOf(c, argument(c, "margin"), 4, "Cannot get margins from param");
  if (!margin) return {};
  // The list order is left, top, right, bottom, but the model call below takes top, bottom, left,
  // right. Keep both orders in mind when editing, since all four have the same type.
  const double left = (*margin)[0], top = (*margin)[1], right = (*margin)[2], bottom = (*margin)[3];
  // Margins are added to the present size, so negative ones shrink it: a width of 100 with left
  // -10 and right -20 is checked as 70. A margin that would leave no picture is caught here.
  if (!isAllowedSize(double(m->imageWidth()) + left + right, double(m->imageHeight()) + top + bottom)) {
    sizeRefused(c);
    return {};
  }
  if (left == 0 && top == 0 && right == 0 && bottom == 0) return {};
  m->changeMarginsForTop(std::int64_t(top), std::int64_t(bottom), std::int64_t(left), std::int64_t(right));
  return {};
}

QVariant lumacurve(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // A gamma of exactly 1 is skipped because it maps each level onto itself.
  const double gamma = realArgument(c, "gamma");
  if (gamma != 1) m->applyGamma(gamma);
  return {};
}

QVariant sharpenEdges(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // The error is set only for an absent model. A percentage of 0, which an absent argument also
  // yields, ends quietly with no change.
  if (!m || integerArgument(c, "sharpenPercent") == 0) return {};
  m->applySharpenEdges(integerArgument(c, "sharpenPercent"), flagArgument(c, "diagonal"), nullptr, nullptr);
  return {};
}

QVariant compare(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return false;
  // The other window travels as a void pointer inside the variant, so whoever fills the argument
  // has to store an ODScriptWindow pointer there. An absent argument gives null and is refused
  // below.
  auto* other = static_cast<ODScriptWindow*>(argument(c, "with").value<void*>());
  if (!other || other->kind() != ODScriptWindow::Kind::image || !other->imageModel()) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Can't get the window to compare with"));
    return false;
  }
  // The tolerance is handed over through the shared defaults, not as an argument, so it has to be
  // stored before compareWith runs, and it remains stored afterwards.
  if (ODUserDefaultsStore* defaults = standardDefaults())
    defaults->setDouble(realArgument(c, "intensityDifference"), "ODPictureCompareFactor");
  Bracket bracket(c);
  const bool made = w.compareWith(*other);
  // end() is called first and so runs whatever "made" holds. True therefore means that the
  // comparison was made and that the operation recorded no error.
  return bracket.end() == 0 && made;
}

// Wraps a model operation that takes no arguments and returns nothing, chosen at build time by its
// member pointer. The even and odd field commands have their own handlers because
// channelsFieldLines needs an argument and does not fit this signature.
template <void (ODImageDocumentDataBridge::*Operation)()>
QVariant bracketed(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  ((*m).*Operation)();
  return {};
}
void evenField(ODImageDocumentDataBridge& m) { m.channelsFieldLines(false); }
void oddField(ODImageDocumentDataBridge& m) { m.channelsFieldLines(true); }
QVariant applyEvenField(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  evenField(*m);
  return {};
}
QVariant applyOddField(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  oddField(*m);
  return {};
}

QVariant trim(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // The operation is opened before the tolerance is stored and closes when the handler returns,
  // after the check of the rectangle has had the chance to set its own error.
  Bracket bracket(c);
  storeParameter(PropertyValue(std::int64_t(integerArgument(c, "tolerance"))), "trimTolerance");
  // Starts empty, so a trim that reports success without filling in the rectangle is still treated
  // as having found nothing.
  CGRect rect{};
  const bool trimmed = m->smartTrimResultingRect(&rect);
  if (!trimmed || rect.size.width <= 0 || rect.size.height <= 0)
    c.setScriptError(kScriptErrorBadValue,
                     QStringLiteral("Ordalith wasn't able to detect any margins. Nothing was trimmed."));
  return {};
}

QVariant cropSelection(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // noSelection returns nothing, so the comma expression sets the error first and then yields the
  // empty answer. The same form is used for early returns throughout the handlers.
  if (!hasUsableSelection(*m)) return noSelection(c), QVariant();
  Bracket bracket(c);
  w.cropToSelection();
  return {};
}

QVariant swapColors(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // Both colours are read before anything is changed. If either is not a list of three numbers
  // from 0 to 65535, neither swap colour is stored.
  const auto first = colourOf(argument(c, "firstColor")), second = colourOf(argument(c, "secondColor"));
  if (!first || !second) {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Cannot get colors from param"));
    return {};
  }
  Bracket bracket(c);
  // The colours are stored in the model as its swap colours and then passed again to the swap
  // itself, so they stay set there after the command. Both indices are given as 0.
  m->setSwapColor1(*first);
  m->setSwapColor1Index(0);
  m->setSwapColor2(*second);
  m->setSwapColor2Index(0);
  m->swapColor(0, *first, 0, *second);
  return {};
}

QVariant changeLevels(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const std::int64_t lowIn = integerArgument(c, "minimumInput"), highIn = integerArgument(c, "maximumInput");
  const std::int64_t lowOut = integerArgument(c, "minimumOutput"), highOut = integerArgument(c, "maximumOutput");
  const double gamma = realArgument(c, "mediumInput");
  // Equal limits are treated differently on the two sides: an input range of 10 to 10 has no width
  // and is refused, while an output range of 10 to 10 is accepted. Inputs and outputs are not
  // limited to 0 to 255 in this handler.
  if (lowIn >= highIn || lowOut > highOut) {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Levels not allowed. \"minimumInput\" must lie below "
                                                          "\"maximumInput\" and \"minimumOutput\" not above "
                                                          "\"maximumOutput\"."));
    return {};
  }
  // The full range in and out with a gamma of 1 maps every level onto itself.
  if (lowIn == 0 && highIn == 255 && lowOut == 0 && highOut == 255 && gamma == 1) return {};
  Bracket bracket(c);
  m->applyLevelsWithLow(lowIn, gamma, highIn, lowOut, highOut);
  return {};
}

QVariant changeComment(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  // The text is passed on as UTF-8 bytes. setAppleScriptComment sets the same comment through the
  // property, but without a Bracket.
  m->setComment(argument(c, "comment").toString().toStdString());
  return {};
}

QVariant autolevel(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  m->performAutoLevel();
  return {};
}

/// The tone operation with brightness, contrast and saturation as percentages (100
/// unchanged) and the hue as an offset (0 unchanged).
void tone(ODImageDocumentDataBridge& m, std::int64_t brightness, std::int64_t contrast, std::int64_t saturation,
          std::int64_t hue) {
  // The same brightness, contrast and hue go to each of the three colour channels, so the colour
  // balance is not shifted by unequal values. Saturation is a single value.
  m.applyBrightnessContrastHueByBrightnessRed(brightness, brightness, brightness, contrast, contrast, contrast,
                                              saturation, hue, hue, hue);
}
// The script gives an offset from the present state, while tone expects a percentage, so 100 is
// added: 20 becomes 120 and -30 becomes 70. The other tone values stay at their neutral 100 or 0.
QVariant changeBrightness(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // An offset of 0 changes nothing.
  if (integerArgument(c, "brightness") == 0) return {};
  Bracket bracket(c);
  tone(*m, 100 + integerArgument(c, "brightness"), 100, 100, 0);
  return {};
}
QVariant changeContrast(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // An offset of 0 changes nothing.
  if (integerArgument(c, "contrast") == 0) return {};
  Bracket bracket(c);
  tone(*m, 100, 100 + integerArgument(c, "contrast"), 100, 0);
  return {};
}
// The hue is passed on without adding 100, because its neutral value in tone is 0 and not 100.
QVariant changeHue(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // An offset of 0 changes nothing.
  if (integerArgument(c, "hue") == 0) return {};
  Bracket bracket(c);
  tone(*m, 100, 100, 100, integerArgument(c, "hue"));
  return {};
}
QVariant changeSaturation(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // An offset of 0 changes nothing.
  if (integerArgument(c, "saturation") == 0) return {};
  Bracket bracket(c);
  tone(*m, 100, 100, 100 + integerArgument(c, "saturation"), 0);
  return {};
}

constexpr const char* kResolutionRangeText = "Resolution values are not allowed. Supported are value from 1 to 6000";

// Takes both resolutions and the resample flag as arguments. setAppleScriptResolution does the
// same job for the property, but cuts the values to whole numbers and takes the flag from the
// stored defaults.
QVariant changeResolution(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto dpi = listOf(c, argument(c, "resolution"), 2, "Cannot get resolution from param");
  if (!dpi) return {};
  // Both values are checked before either is used, so a pair such as 300 and 0 changes nothing.
  for (double v : *dpi)
    if (v < 1 || v > 6000) return c.setScriptError(kScriptErrorBadValue, QString::fromLatin1(kResolutionRangeText)), QVariant();
  const bool resample = flagArgument(c, "isResample");
  // Only resampling changes the pixel count, so only then is the size checked. 3000 pixels at 300
  // dpi brought to 150 dpi give 3000 * 150 / 300 = 1500. The lower bound of 1.0 keeps a stored
  // resolution of 0 from causing a division by zero.
  if (resample && !isAllowedSize(double(m->imageWidth()) * (*dpi)[0] / std::max(1.0, m->imageXDpi()),
                                 double(m->imageHeight()) * (*dpi)[1] / std::max(1.0, m->imageYDpi())))
    return sizeRefused(c), QVariant();
  // The resolution it has already: nothing to change.
  if ((*dpi)[0] == m->imageXDpi() && (*dpi)[1] == m->imageYDpi()) return {};
  Bracket bracket(c);
  m->changeResolutionForXDpi((*dpi)[0], (*dpi)[1], resample);
  return {};
}

/// The pixels of the current layer (inside the selection's bounds when there is one)
/// that have exactly the colour: palette entries for indexed depths, the samples
/// otherwise (8-bit samples compared with the colour's high bytes).
std::int64_t countColourPixels(ODImageDocumentDataBridge& m, RGBColor colour) {
  // Works directly on the bitmap memory of the current layer and answers -1 when there is no
  // context, no pixel data or a depth other than 8, 32 or 64 bits. A count of 0 therefore means
  // that the pixels were looked at.
  CGContextRef image = getCurrentImageContext(m.docData().get());
  if (!image) return -1;
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), row = CGBitmapContextGetBytesPerRow(image);
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  if (!data) return -1;
  // The range is half open: x1 and y1 are one past the last column and row. Without a usable
  // selection it covers the whole layer.
  std::size_t x0 = 0, y0 = 0, x1 = width, y1 = height;
  if (hasUsableSelection(m)) {
    const CGRect b = m.selectedBounds();
    // Edges are widened to whole pixels and then clamped to the layer, so the loops cannot leave
    // the bitmap. An origin of 10.4 with a width of 5.2 ends at 15.6, giving columns 10 to 15.
    // Pixels partly covered count in full.
    x0 = std::size_t(std::clamp(std::floor(b.origin.x), 0.0, double(width)));
    y0 = std::size_t(std::clamp(std::floor(b.origin.y), 0.0, double(height)));
    // The lower limit is x0, not 0: a selection lying outside the layer gives an empty range and
    // never an end before the start, which would underflow nothing but would break the half-open
    // rule.
    x1 = std::size_t(std::clamp(std::ceil(b.origin.x + b.size.width), double(x0), double(width)));
    y1 = std::size_t(std::clamp(std::ceil(b.origin.y + b.size.height), double(y0), double(height)));
  }
  std::int64_t count = 0;
  if (bpp == 8) {
    // Indexed and grey pictures keep palette indices: the entries of the colour count.
    bool match[256] = {};
    const RGBColor* palette = m.colorPalette();
    // The table is filled once so that each pixel costs one lookup. Several palette entries of the
    // same colour all match. Without a palette the index is taken as a grey level: 32768 in all
    // three components gives 128, while an unequal colour matches no entry.
    for (int i = 0; i < 256; ++i)
      match[i] = palette ? palette[i] == colour
                         : (colour.red >> 8) == i && (colour.green >> 8) == i && (colour.blue >> 8) == i;
    for (std::size_t y = y0; y < y1; ++y) {
      // Rows are reached through the bytes per row and not through the width, because a bitmap row
      // may carry padding at its end.
      const std::uint8_t* p = data + y * row;
      for (std::size_t x = x0; x < x1; ++x) count += match[p[x]];
    }
  } else if (bpp == 32) {
    // Only the high byte of each component is compared, so colours differing just in their low
    // bytes are counted as the same: 0x8000 and 0x80FF both look for 0x80.
    const std::uint8_t r = std::uint8_t(colour.red >> 8), g = std::uint8_t(colour.green >> 8),
                       b = std::uint8_t(colour.blue >> 8);
    for (std::size_t y = y0; y < y1; ++y) {
      const std::uint8_t* p = data + y * row + 4 * x0;
      // The first byte of each pixel is skipped, so the count does not depend on it; red, green
      // and blue follow in bytes 1 to 3. Each match adds 1 through the conversion from bool.
      for (std::size_t x = x0; x < x1; ++x, p += 4) count += p[1] == r && p[2] == g && p[3] == b;
    }
  } else if (bpp == 64) {
    for (std::size_t y = y0; y < y1; ++y) {
      const std::uint8_t* p = data + y * row + 8 * x0;
      for (std::size_t x = x0; x < x1; ++x, p += 8) {
        std::uint16_t s[3];
        // Copies three 16-bit samples out of the byte buffer, which avoids reading the bytes
        // through a pointer of another type. Here red comes first, and the last two bytes of the
        // pixel are left out of the comparison.
        std::memcpy(s, p, sizeof s);
        count += s[0] == colour.red && s[1] == colour.green && s[2] == colour.blue;
      }
    }
  } else {
    return -1;
  }
  return count;
}

QVariant countColorPixels(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // The answer is a 64-bit count, so failures are given as -1 in that same type; 0 would read as
  // "no such pixel".
  if (!m) return qlonglong(-1);
  const auto colour = colourOf(argument(c, "color"));
  if (!colour) return c.setScriptError(kScriptErrorBadValue, QStringLiteral("Cannot get color from param")), qlonglong(-1);
  Bracket bracket(c);
  // The count is worked out before the Bracket closes, so an answer can come together with an
  // error recorded by the operation.
  return qlonglong(countColourPixels(*m, *colour));
}

QVariant unsharpMask(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const double radius = realArgument(c, "radius");
  const std::int64_t amount = integerArgument(c, "amount"), threshold = integerArgument(c, "threshold");
  // A radius or an amount of 0 leaves every pixel as it is.
  if (radius == 0 || amount == 0) return {};
  Bracket bracket(c);
  // The record keeps the radius in hundredths.
  storeParameter(PropertyValue(std::int64_t(std::lround(radius * 100))), "unsharpMaskRadius");
  storeParameter(PropertyValue(std::int64_t(std::lround(double(amount)))), "unsharpMaskAmount");
  storeParameter(PropertyValue(threshold), "unsharpMaskThreshold");
  m->applyUnsharpMaskWithRadius(radius, double(amount), threshold, nullptr, nullptr);
  return {};
}

QVariant saveAs(ODScriptCommand& c, ODScriptWindow& w) {
  // The model check comes first, so a browser window is told that the image window can't be had
  // and not that saving is refused.
  if (!imageModel(c, w)) return {};
  // The method names no file, and a script is never shown a panel that nobody could
  // answer: it is refused, nothing written.
  c.setScriptError(kScriptErrorSaveRefused,
                   QStringLiteral("SaveAs names no file and a script is shown no Save panel: nothing was written"));
  return {};
}

QVariant getExif(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return QString();
  Bracket bracket(c);
  SInt16 error = 0;
  // With no document data the reader is given a null record and reports through its error
  // argument.
  const std::optional<std::string> text = scriptGetDocEXIFTag(m->docData() ? m->docData()->bildPtr() : nullptr,
                                                             integerArgument(c, "tag"),
                                                             flagArgument(c, "isDescription"), &error);
  // Ended by hand so that whatever the operation recorded is on the command before the next step.
  // setScriptError then replaces it when the reader gave a code, and the destructor has nothing
  // left to do.
  bracket.end();
  // The reader's own code wins over the one the operation recorded.
  if (error) c.setScriptError(error, qtext(sharedScriptResultText()));
  // No text becomes an empty string, so a text answer is given even when an error is set.
  return text ? qtext(*text) : QString();
}

QVariant getExifText(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return QString();
  Bracket bracket(c);
  SInt16 error = 0;
  const std::optional<std::string> text =
      scriptGetDocEXIFText(m->docData() ? m->docData()->bildPtr() : nullptr, &error);
  bracket.end();
  // The reader's own code wins over the one the operation recorded; the text is
  // answered either way.
  if (error) c.setScriptError(error, qtext(sharedScriptResultText()));
  // The text may be present together with an error, which is why the error does not return early.
  return text ? qtext(*text) : QString();
}

QVariant unskew(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // Eight numbers, taken in pairs as four points and passed on in the order of the script's list.
  const auto points = listOf(c, argument(c, "points"), 8, "Cannot get points from param");
  if (!points) return {};
  int corners[8];
  for (int i = 0; i < 8; ++i) {
    const double v = (*points)[std::size_t(i)];
    // The record keeps 16-bit points: a coordinate that does not fit is refused, never
    // wrapped to another place of the picture.
    if (v < -32768 || v > 32767)
      return c.setScriptError(kScriptErrorBadValue, QStringLiteral("Point values are not allowed.")), QVariant();
    // The cast cuts fractions toward zero: 12.9 becomes 12. The range has been checked already, so
    // the conversion cannot overflow.
    corners[i] = int(v);
  }
  if (!m->docData()) return c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Can't get window")), QVariant();
  bool changed = false;
  // The core entry brackets its own script operation.
  const SInt16 code = scriptUnskewDocument(ODBContextManager::sharedInstance(), m->docData().get(), corners, &changed);
  // Done whether or not the core reported a code, before the result is judged, so the model's
  // context is brought up to date on each path.
  m->updateImageContext();
  if (code)
    c.setScriptError(code, qtext(sharedScriptResultText()));
  else if (!changed)
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("The points give no unskew."));
  return {};
}

QVariant unselect(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  Bracket bracket(c);
  // Having no selection is not an error here, unlike in copy, cut and cropSelection: the wanted
  // state is already reached.
  if (hasUsableSelection(*m)) m->removeSelection();
  return {};
}

QVariant threshold(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // The value goes to the model as given; an absent argument arrives as 0.
  m->applyThreshold(integerArgument(c, "threshold"));
  return {};
}

QVariant revert(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  // A document needs both a path and a type to be read again. An untitled picture has no path and
  // is refused before anything is discarded.
  if (!w.hasDocument() || w.documentPath().empty() || w.documentType().empty()) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Cannot revert document"));
    return {};
  }
  if (!w.revertDocument())
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Cannot revert file: %1").arg(qtext(w.documentPath())));
  return {};
}

QVariant copy(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  if (!hasUsableSelection(*m)) return noSelection(c), QVariant();
  // The window does the copying; the model serves only to check that there is something selected.
  // cut follows the same pattern.
  w.copySelection();
  return {};
}

QVariant copyWithCompression(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // Document data is needed as well, because the core call takes it directly. Its absence is
  // reported with the same text as an absent selection.
  if (!hasUsableSelection(*m) || !m->docData()) return noSelection(c), QVariant();
  scriptCopyDocumentToPasteboard(ODBContextManager::sharedInstance(), m->docData().get());
  return {};
}

QVariant cut(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  if (!hasUsableSelection(*m)) return noSelection(c), QVariant();
  w.cutSelection();
  return {};
}

QVariant paste(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  // Without a point the paste goes to 0, 0. A point that is given but malformed is refused instead
  // of falling back to this default.
  CGPoint point{0, 0};
  if (hasArgument(c, "point")) {
    const auto vh = listOf(c, argument(c, "point"), 2, "Cannot get point from param");
    if (!vh) return {};
    // The list holds the vertical value first, so {30, 80} becomes x = 80 and y = 30.
    point = CGPoint{(*vh)[1], (*vh)[0]};
  }
  if (!w.pasteAt(point)) c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("No image available at pasteboard"));
  return {};
}


// ---- Text drawing -----------------------------------------------------------------------

/// A rectangle of script coordinates (origin at the top left) in the drawing's
/// coordinates (origin at the bottom left).
CGRect quartzRect(ODImageDocumentDataBridge& m, CGRect r) {
  // The lower edge of the rectangle becomes its origin. In a picture 600 high, a rectangle at y =
  // 100 with a height of 50 ends at 150 from the top, so its origin is 600 - 100 - 50 = 450 from
  // the bottom.
  return CGRect{{r.origin.x, double(m.imageHeight()) - r.origin.y - r.size.height}, r.size};
}

QVariant drawTextInto(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto r = listOf(c, argument(c, "textRect"), 4, "Cannot get rectangle from param");
  if (!r) return {};
  // The order is top, left, bottom, right. {10, 20, 60, 220} gives the origin (20, 10) and a size
  // of 200 x 50, and in a picture 600 high quartzRect turns the y into 540.
  const double top = (*r)[0], left = (*r)[1], bottom = (*r)[2], right = (*r)[3];
  if (right <= left || bottom <= top) {
    c.setScriptError(kScriptErrorBadValue, QStringLiteral("Rectangle not allowed. The bottom and right edges must lie "
                                                          "past the top and left."));
    return {};
  }
  Bracket bracket(c);
  m->drawText(textFromAppleScriptCommand(c), quartzRect(*m, CGRect{{left, top}, {right - left, bottom - top}}), 0, true,
              flagArgument(c, "antialias"));
  return {};
}

QVariant drawTextLineInto(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto p = listOf(c, argument(c, "textPoint"), 2, "Cannot get point from param");
  if (!p) return {};
  Bracket bracket(c);
  // The text is built once, because its measured size decides the rectangle it is then drawn in.
  // Measuring with other attributes would cut or misplace the line.
  const AttributedString text = textFromAppleScriptCommand(c);
  // The point is vertical first. The block comes back with its lower edge at that vertical value,
  // still in top-left coordinates, and is flipped for drawing: in a picture 600 high, v = 100
  // places the lower edge 500 above the bottom.
  const CGRect block = scriptTextBlockRect(text, (*p)[0], (*p)[1], integerArgument(c, "justification"));
  m->drawText(text, quartzRect(*m, block), 0, true, flagArgument(c, "antialias"));
  return {};
}

// ---- Properties -------------------------------------------------------------------------

/// The value of a setter: the direct parameter.
const QVariant& value(const ODScriptCommand& c) { return c.directParameter(); }
// Shared by setters for values that cannot be used. The text is copied into a QString, so a
// temporary c_str() may be passed.
void badValue(ODScriptCommand& c, const char* text) {
  c.setScriptError(kScriptErrorBadValue, QString::fromLatin1(text));
}

QVariant appleScriptName(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? qtext(m->imageFileName()) : QString();
}
// A refused name leaves the present one in place, since the checks run before the model is
// touched.
QVariant setAppleScriptName(ODScriptCommand& c, ODScriptWindow& w) {
  if (Model m = imageModel(c, w)) {
    const QString name = value(c).toString();
    // A name is one path component.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QChar(0)))
      return badValue(c, "Name not allowed."), QVariant();
    m->setImageFileName(name.toStdString());
  }
  return {};
}
// Asks the window only and never sets an error: a window with no document, a browser included,
// simply answers false.
QVariant appleScriptIsDocumentEdited(ODScriptCommand&, ODScriptWindow& w) { return w.hasDocument() && w.isDocumentEdited(); }
// True when the document has a path. This handler does not look at the disk.
QVariant appleScriptIsFileValid(ODScriptCommand&, ODScriptWindow& w) { return w.hasDocument() && !w.documentPath().empty(); }

QVariant appleScriptImageBitDepth(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? int(m->bitsPerPixel()) : 0;
}
QVariant setAppleScriptImageBitDepth(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const std::int64_t depth = value(c).toLongLong();
  // Setting the depth the picture already has does nothing. The second argument is true for depths
  // up to 16, so 8 passes true and 32 passes false.
  if (depth != m->bitsPerPixel()) m->changeColorWithBitDepth(depth, depth <= 16);
  return {};
}

QVariant appleScriptForegroundColor(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // The answer is a colour even on failure: black, next to the error set by imageModel.
  return m ? colourValue(m->toolForeColor()) : colourValue({});
}
QVariant setAppleScriptForegroundColor(ODScriptCommand& c, ODScriptWindow& w) {
  if (Model m = imageModel(c, w)) {
    if (auto colour = colourOf(value(c))) m->setToolForeColor(*colour);
    else badValue(c, "Cannot get color from param");
  }
  return {};
}
QVariant appleScriptBackgroundColor(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? colourValue(m->toolBackColor()) : colourValue({});
}
QVariant setAppleScriptBackgroundColor(ODScriptCommand& c, ODScriptWindow& w) {
  if (Model m = imageModel(c, w)) {
    if (auto colour = colourOf(value(c))) m->setToolBackColor(*colour);
    else badValue(c, "Cannot get color from param");
  }
  return {};
}

QVariant appleScriptComment(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // A picture without a comment answers an empty text and sets no error.
  return m ? qtext(m->comment().value_or(std::string())) : QString();
}
QVariant setAppleScriptComment(ODScriptCommand& c, ODScriptWindow& w) {
  if (Model m = imageModel(c, w)) m->setComment(value(c).toString().toStdString());
  return {};
}

QVariant appleScriptOpacifier(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? m->hasAlpha() : false;
}
QVariant setAppleScriptOpacifier(ODScriptCommand& c, ODScriptWindow& w) {
  // addRemoveOpacifier takes no wanted state, so it is called only when the present state differs.
  // Setting the same value twice must not flip it back.
  if (Model m = imageModel(c, w))
    if (value(c).toBool() != m->hasAlpha()) m->addRemoveOpacifier();
  return {};
}

// Answers 0 when there is no defaults store.
std::int64_t defaultInteger(const char* key) {
  ODUserDefaultsStore* d = standardDefaults();
  return d ? d->integerForKey(key) : 0;
}
void setDefaultInteger(std::int64_t v, const char* key) {
  if (ODUserDefaultsStore* d = standardDefaults()) d->setInteger(v, key);
}

// The quality belongs to the shared defaults and not to this picture; the window is checked only
// so that a browser window is refused.
QVariant appleScriptJPEGQuality(ODScriptCommand& c, ODScriptWindow& w) {
  return imageModel(c, w) ? int(defaultInteger("ODSaveOptionJPEGQuality")) : 0;
}
QVariant setAppleScriptJPEGQuality(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  const std::int64_t quality = value(c).toLongLong();
  setDefaultInteger(quality, "ODSaveOptionJPEGQuality");
  // Choosing a quality by script also switches off this second setting, so the two are stored
  // together.
  if (ODUserDefaultsStore* d = standardDefaults()) d->setBool(false, "ODJPEGAskBeforeSavingStandard");
  return {};
}
QVariant appleScriptCodec(ODScriptCommand& c, ODScriptWindow& w) {
  return imageModel(c, w) ? int(defaultInteger("ODSaveOptionJPEGCodec")) : 0;
}
QVariant setAppleScriptCodec(ODScriptCommand& c, ODScriptWindow& w) {
  if (imageModel(c, w)) setDefaultInteger(value(c).toLongLong(), "ODSaveOptionJPEGCodec");
  return {};
}
QVariant appleScriptSMPTETimeCode(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? qtext(m->SMPTETimeCode()) : QString();
}
QVariant appleScriptSMPTEUserBits(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? qtext(m->SMPTEUserBits()) : QString();
}

// The IPTC text fields.
template <std::optional<std::string> (ODImageDocumentDataBridge::*Get)()>
QVariant getIPTC(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // A field that is not present and an empty one both answer an empty text.
  return m ? qtext(((*m).*Get)().value_or(std::string())) : QString();
}
/// A field set by a script is checked as SetFileIptc checks it (nothing cut, nothing
/// stored when refused); once stored, the XMP mirrors follow and the picture counts as
/// edited, so that Save writes both and Close asks.
template <void (ODImageDocumentDataBridge::*Set)(const std::string&), int Field>
QVariant setIPTC(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const std::string text = value(c).toString().toStdString();
  // The size is counted in UTF-8 bytes, not characters, so "é" counts as 2. This general limit
  // comes before the field's own limit, and both come before the field is touched.
  if (text.size() > kScriptIPTCTextLimit) return badValue(c, kScriptIPTCTextTooLongText), QVariant();
  // Each field holds what its IIM dataset holds, nothing cut.
  if (const std::optional<std::string> tooLong = scriptIPTCFieldTooLongText(Field, text))
    return badValue(c, tooLong->c_str()), QVariant();
  ((*m).*Set)(text);
  // Called after the setter and only on success, so a refused text does not mark the picture as
  // edited.
  m->iptcEdited();
  return {};
}

QVariant appleScriptSelection(ODScriptCommand& c, ODScriptWindow& w) {
  // A browser window answers the addresses of its selected items, an image window a rectangle.
  // This is why the table gives the answer's kind as a variant.
  if (w.kind() == ODScriptWindow::Kind::browser) return textsValue(w.browserSelectedURLs());
  Model m = imageModel(c, w);
  if (!m) return {};
  CGPathRef shape = m->copySelectionShape();
  if (!shape) return noSelection(c), QVariant();
  // The shape is tested and then released at once; the numbers below come from the selection's
  // bounds, which describe it fully only when it is a rectangle.
  const bool rectangle = ODQIsPathAxisAlignedRectangle(shape);
  CGPathRelease(shape);
  if (!rectangle) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Only rectangle selection supported"));
    return {};
  }
  const CGRect b = m->selectedBounds();
  // Truncated toward zero; 32-bit so that large pictures do not wrap.
  const auto side = [](double v) { return int(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0)); };
  return QVariantList{side(b.origin.y), side(b.origin.x), side(b.origin.y + b.size.height),
                      side(b.origin.x + b.size.width)};
}
QVariant setAppleScriptSelection(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto r = listOf(c, value(c), 4, "Cannot get rectangle from param");
  if (!r) return {};
  // The same order as the getter answers: top, left, bottom, right. An answered selection can
  // therefore be written back as it is.
  const double top = (*r)[0], left = (*r)[1], bottom = (*r)[2], right = (*r)[3];
  if (right <= left || bottom <= top)
    return badValue(c, "Rectangle not allowed. The bottom and right edges must lie past the top and left."), QVariant();
  // The tool is switched before the selection is made, and stays switched after the command.
  w.setCurrentTool(3);
  m->makeSelectionWithRect(CGRect{{left, top}, {right - left, bottom - top}}, 0, false);
  return {};
}

QVariant appleScriptPosition(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  const CGPoint p = w.frameOrigin();
  return QVariantList{int(std::trunc(p.x)), int(std::trunc(p.y))};
}
QVariant setAppleScriptPosition(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  const auto p = numbersOf(value(c));
  // The error is set without a text on purpose of the common path: runWindowScriptMethod fills in
  // the standard text for a number that has none.
  if (!p || p->size() != 2) return c.setScriptError(kScriptErrorWrongListLength, QString()), QVariant();
  // The limit of a million in either direction admits negative positions, which a window on a
  // screen to the left or below may have.
  if (std::abs((*p)[0]) > 1e6 || std::abs((*p)[1]) > 1e6)
    return badValue(c, "Position values are not allowed."), QVariant();
  w.setFrameOrigin(CGPoint{(*p)[0], (*p)[1]});
  return {};
}

QVariant appleScriptImageDimension(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  return QVariantList{int(m->imageWidth()), int(m->imageHeight())};
}
QVariant setAppleScriptImageDimension(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto size = listOf(c, value(c), 2, "Cannot get image dimension from param");
  if (!size) return {};
  // Cut to whole pixels before the check, so 0.9 is checked as 0 and 800.9 as 800. The check and
  // the scaling then work with the same numbers.
  const double width = std::trunc((*size)[0]), height = std::trunc((*size)[1]);
  if (!isAllowedSize(width, height)) return sizeRefused(c), QVariant();
  if (std::int64_t(width) != m->imageWidth() || std::int64_t(height) != m->imageHeight())
    m->scaleWithWidth(std::int64_t(width), std::int64_t(height));
  return {};
}

QVariant appleScriptDisplayFactor(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  return QVariantList{w.displayXFactor(), w.displayYFactor()};
}
QVariant setAppleScriptDisplayFactor(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return {};
  const auto f = listOf(c, value(c), 2, "Cannot get factor from param");
  if (!f) return {};
  // Each factor is set on its own and only when it differs, so changing one axis does not set the
  // other again.
  if ((*f)[0] != w.displayXFactor()) w.setDisplayXFactor((*f)[0]);
  if ((*f)[1] != w.displayYFactor()) w.setDisplayYFactor((*f)[1]);
  return {};
}

QVariant appleScriptResolution(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // Cut to whole numbers for the answer: a picture at 72.5 dpi answers 72.
  return QVariantList{int(m->imageXDpi()), int(m->imageYDpi())};
}
QVariant setAppleScriptResolution(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto dpi = listOf(c, value(c), 2, "Cannot get resolution from param");
  if (!dpi) return {};
  for (double v : *dpi)
    if (v < 1 || v > 6000) return badValue(c, kResolutionRangeText), QVariant();
  // The range is checked before the cut, so 0.9 is refused and 1.5 becomes 1.
  const std::int64_t x = std::int64_t((*dpi)[0]), y = std::int64_t((*dpi)[1]);
  // Compared as whole numbers, the way the getter shows them. Writing back the answer 72 to a
  // picture at 72.5 dpi therefore leaves the 72.5 alone.
  if (x == std::int64_t(m->imageXDpi()) && y == std::int64_t(m->imageYDpi())) return {};
  ODUserDefaultsStore* d = standardDefaults();
  // The property has no place for a flag, so resampling follows the stored default; with no store
  // the pixels are kept and only the resolution changes.
  const bool resample = d && d->boolForKey("ODResolutionChangeResample");
  if (resample && !isAllowedSize(double(m->imageWidth()) * double(x) / std::max(1.0, m->imageXDpi()),
                                 double(m->imageHeight()) * double(y) / std::max(1.0, m->imageYDpi())))
    return sizeRefused(c), QVariant();
  m->changeResolutionForXDpi(double(x), double(y), resample);
  return {};
}

QVariant appleScriptIPTCUrgency(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  return m ? qtext(m->getIPTCPtrUrgencyAsString()) : QString();
}
QVariant setAppleScriptIPTCUrgency(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // Surrounding spaces are dropped, but the words must match in case: "High" gives 1, while "high"
  // falls through to the number branch and is refused.
  const QString text = value(c).toString().trimmed();
  std::int32_t urgency = -1;
  if (text == QLatin1String("High")) urgency = 1;
  else if (text == QLatin1String("Normal")) urgency = 5;
  else if (text == QLatin1String("Low")) urgency = 8;
  else if (text == QLatin1String("No") || text.isEmpty()) urgency = -1;
  else {
    // A number from 0 to 9, or -1 for none, as SetFileIptc takes it: the record's one
    // digit holds nothing else.
    bool ok = false;
    // A text that is no number sets ok to false, and the range check then keeps the number within
    // one digit or the -1 that stands for none.
    const int number = text.toInt(&ok);
    if (!ok || number < -1 || number > 9) return badValue(c, kScriptIPTCUrgencyText), QVariant();
    urgency = number;
  }
  m->setIPTCPtrUrgency(urgency);
  m->iptcEdited();
  return {};
}

/// The texts of a list value (a list of texts or one text).
std::optional<QStringList> textsOf(const QVariant& v) { return listOfParameter(v); }

/// The entries of an IPTC list field, each whole.
QVariant listEntries(const std::vector<std::string>& entries) {
  // An empty field answers one empty text, as it always has.
  if (entries.empty()) return QStringList{QString()};
  // Entries are answered separately and never joined, so one that contains a comma comes back as
  // one text.
  QStringList list;
  for (const std::string& entry : entries) list.push_back(qtext(entry));
  return list;
}
/// The items as list entries: each item one entry (a ";" or "," inside it kept), a line
/// break inside an item separating entries; blank entries dropped.
std::vector<std::string> listItems(const QStringList& items) {
  std::vector<std::string> entries;
  // Works on a copy of the item, since replace changes it in place. "red; blue\r\n green " becomes
  // two line feeds in a row, splits into three lines, loses the blank one and leaves "red; blue"
  // and "green".
  for (const QString& item : items)
    for (const QString& line : QString(item).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
      const QString trimmed = line.trimmed();
      if (!trimmed.isEmpty()) entries.push_back(trimmed.toStdString());
    }
  return entries;
}
// The list is checked completely before any of it is stored, so a refused entry leaves the whole
// old list in place.
QVariant setIPTCList(ODScriptCommand& c, ODScriptWindow& w, int index) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto items = textsOf(value(c));
  if (!items) return badValue(c, "Cannot get list of texts from param"), QVariant();
  // Blank entries are gone by now. The single empty text that listEntries answers for an empty
  // field therefore becomes an empty list again when it is written back.
  const std::vector<std::string> entries = listItems(*items);
  // Counted after splitting: one item with three lines uses three places of the capacity.
  if (entries.size() > std::size_t(kIPTCListCapacity)) return badValue(c, kScriptIPTCTooManyEntriesText), QVariant();
  for (const std::string& entry : entries) {
    if (entry.size() > kScriptIPTCEntryLimit) return badValue(c, kScriptIPTCEntryTooLongText), QVariant();
    if (const std::optional<std::string> tooLong = scriptIPTCFieldTooLongText(index, entry))
      return badValue(c, tooLong->c_str()), QVariant();
  }
  // The model can still turn the list down; that is reported as too many entries, and the picture
  // is not marked as edited.
  if (!m->setIPTCListEntries(index, entries)) return badValue(c, kScriptIPTCTooManyEntriesText), QVariant();
  m->iptcEdited();
  return {};
}
/// A list field's entries; when the picture's record lost entries on reading (more than a
/// list holds), the first ones with a failure saying so, as the file's IPTC getter
/// answers: a script that wrote them back would lose the rest.
QVariant iptcListAnswer(ODScriptCommand& c, ODScriptWindow& w, int index) {
  Model m = imageModel(c, w);
  if (!m) return QVariant(QStringList());
  // The error is set but the function goes on, so the script gets the entries that were kept
  // together with the failure.
  if (const T_IPTCRecS* record = m->iptcPtr(); record && record->listOverCapacity)
    c.setScriptError(kListOverCapacityErr,
                     QStringLiteral("The picture ") + QString::fromLatin1(kListCutOnReadReason) + QLatin1Char('.'));
  return listEntries(m->iptcListEntries(index));
}
QVariant appleScriptIPTCSubcategory(ODScriptCommand& c, ODScriptWindow& w) {
  return iptcListAnswer(c, w, kIPTCSubCategories);
}
QVariant appleScriptIPTCKeywords(ODScriptCommand& c, ODScriptWindow& w) {
  return iptcListAnswer(c, w, kIPTCKeywords);
}
QVariant setAppleScriptIPTCSubcategory(ODScriptCommand& c, ODScriptWindow& w) {
  return setIPTCList(c, w, kIPTCSubCategories);
}
QVariant setAppleScriptIPTCKeywords(ODScriptCommand& c, ODScriptWindow& w) { return setIPTCList(c, w, kIPTCKeywords); }

QVariant appleScriptColorSpace(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  const std::int32_t mode = m ? m->colorspaceMode() : 0;
  // Modes 1 to 5 become "pic1" to "pic5". Any other mode, and the 0 used when there is no model,
  // answers four spaces, keeping the code four characters long.
  return mode >= 1 && mode <= 5 ? QStringLiteral("pic%1").arg(mode) : QStringLiteral("    ");
}
QVariant setAppleScriptColorSpace(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  // The setter accepts fewer codes than the getter can answer: "pic1" and "pic2" are refused.
  const QString code = value(c).toString();
  std::int32_t mode = 0;
  if (code == QLatin1String("pic3")) mode = 3;
  else if (code == QLatin1String("pic4")) mode = 4;
  else if (code == QLatin1String("pic5")) mode = 5;
  // A refused code changes nothing.
  if (!mode) return badValue(c, "colorspace mode value not allowed. Supported are value from 3 to 5."), QVariant();
  if (m->colorspaceMode() != mode) m->changeColorspaceMode(mode);
  return {};
}
QVariant appleScriptMode(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  // The script's number is one below the model's mode, so "pic3" as a colour space is 2 here.
  return m ? int(m->colorspaceMode()) - 1 : 0;
}
QVariant setAppleScriptMode(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const std::int64_t mode = value(c).toLongLong();
  // Adds back the 1 that the getter takes off: a script value of 2 asks for mode 3. Setting the
  // present mode does nothing.
  if (m->colorspaceMode() != mode + 1) m->changeColorspaceMode(std::int32_t(mode + 1));
  return {};
}

// Null means that an error is already set, either by imageModel or here, so the page handlers have
// only one test to make.
Model multipageModel(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (m && !m->isMultipageFile()) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Image is not a multipage format"));
    return nullptr;
  }
  return m;
}
QVariant appleScriptPageCount(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = multipageModel(c, w);
  return m ? int(m->pageCount()) : -1;
}
QVariant appleScriptCurrentPage(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = multipageModel(c, w);
  // The model counts pages from 0 and scripts count from 1. The -1 for a failure cannot be
  // mistaken for a page.
  return m ? int(m->currentPage() + 1) : -1;
}
QVariant setAppleScriptCurrentPage(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = multipageModel(c, w);
  if (!m) return {};
  const std::int64_t page = value(c).toLongLong(), count = m->pageCount();
  // Checked in the script's numbering. A file of 4 pages accepts 1 to 4, and page 3 is then
  // selected as index 2.
  if (page < 1 || page > count) {
    c.setScriptError(kScriptErrorBadValue,
                     QStringLiteral("Wrong page number. Available values are from 1 to %1").arg(count));
    return {};
  }
  if (page - 1 != m->currentPage()) m->selectPage(page - 1);
  return {};
}

QVariant appleScriptGamma(ODScriptCommand& c, ODScriptWindow&) {
  // The picture keeps no gamma to read back.
  c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Gamma can't be read"));
  return 0.0;
}
QVariant setAppleScriptGamma(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const double gamma = value(c).toDouble();
  // A gamma of 1 leaves every level where it is.
  if (gamma != 1) m->applyGamma(gamma);
  return {};
}

// Answers for both window kinds, so it does not use imageModel, which would refuse a browser.
QVariant appleScriptWindowType(ODScriptCommand& c, ODScriptWindow& w) {
  if (w.kind() == ODScriptWindow::Kind::image) return QStringLiteral("image");
  if (w.kind() == ODScriptWindow::Kind::browser) return QStringLiteral("browser");
  c.setScriptError(kScriptErrorNoSuchObject, QString::fromLatin1(kScriptCantGetWindowText));
  return QString();
}

QVariant appleScriptHasTransparency(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return false;
  RGBColor colour{};
  std::int64_t index = 0;
  bool on = false;
  m->getTransparentColor(&colour, &index, &on);
  return on;
}
QVariant setAppleScriptHasTransparency(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  RGBColor colour{};
  std::int64_t index = 0;
  bool on = false;
  // The present colour and index are read first and written back together with the new flag,
  // because the setter takes all three at once. Without this, switching transparency on would
  // reset the colour.
  m->getTransparentColor(&colour, &index, &on);
  m->setTransparentColor(colour, index, value(c).toBool(), false, true);
  return {};
}
QVariant appleScriptTransparencyColor(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return colourValue({});
  RGBColor colour{};
  std::int64_t index = 0;
  bool on = false;
  m->getTransparentColor(&colour, &index, &on);
  // The colour is answered even while transparency is off, and the flag is not part of the answer.
  return colourValue(colour);
}
QVariant setAppleScriptTransparencyColor(ODScriptCommand& c, ODScriptWindow& w) {
  Model m = imageModel(c, w);
  if (!m) return {};
  const auto wanted = colourOf(value(c));
  if (!wanted) return badValue(c, "Cannot get color from param"), QVariant();
  RGBColor colour{};
  std::int64_t index = 0;
  bool on = false;
  // Read for the flag alone: changing the colour leaves transparency on or off as it was.
  m->getTransparentColor(&colour, &index, &on);
  const std::int64_t depth = m->bitsPerPixel();
  // Above 8 bits pixels carry their own colour, so the wanted one is stored as given, with the
  // index 0.
  if (depth > 8) {
    m->setTransparentColor(*wanted, 0, on, false, true);
    return {};
  }
  const RGBColor* palette = m->colorPalette();
  if (!palette || depth < 1) return {};
  // A depth of 4 gives 1 << 4 = 16 entries. The limit of 256 in the loop guards the palette, and
  // the test for a depth below 1 keeps the shift count positive.
  const int entries = 1 << int(depth);
  // The first matching entry is taken when the palette holds the colour more than once. A colour
  // that is not in the palette leaves the present setting as it is.
  for (int i = 0; i < entries && i < 256; ++i)
    if (palette[i] == *wanted) {
      m->setTransparentColor(*wanted, i, on, false, true);
      break;
    }
  return {};
}

/// A TIFF save setting: stored = script value + offset, values 0 to maximum.
template <int Maximum, int Offset>
struct TIFFSetting {
  // Takes the offset off again on reading: with an offset of 1, a stored 3 answers 2. The window
  // serves only as a check, for the value is shared by all windows.
  static QVariant get(ODScriptCommand& c, ODScriptWindow& w, const char* key) {
    return imageModel(c, w) ? int(defaultInteger(key) - Offset) : 0;
  }
  static QVariant set(ODScriptCommand& c, ODScriptWindow& w, const char* key, const char* text) {
    if (!imageModel(c, w)) return {};
    // The value is checked before the offset is added. With a maximum of 5, a script value of 2 is
    // stored as 3, while -1 turns into a huge unsigned number and is refused.
    const std::int64_t v = value(c).toLongLong();
    // Taken as unsigned: negative values count as too large.
    if (std::uint64_t(v) > std::uint64_t(Maximum)) return badValue(c, text), QVariant();
    setDefaultInteger(v + Offset, key);
    return {};
  }
};
using Compression = TIFFSetting<5, 1>;
using Binary = TIFFSetting<1, 0>;
QVariant appleScriptTIFFCompression(ODScriptCommand& c, ODScriptWindow& w) {
  return Compression::get(c, w, "ODSaveTIFFCompression");
}
QVariant setAppleScriptTIFFCompression(ODScriptCommand& c, ODScriptWindow& w) {
  QVariant answer = Compression::set(c, w, "ODSaveTIFFCompression",
                                     "Wrong mode. Avaiable values are: 0=none; 1=packbits; 2=LZW; 3=LZW with "
                                     "prediction; 4=CCITT3; 5=CCITT4");
  // A compression the script sets is chosen, its none too: a TIFF page keeps its own
  // compression only under the untouched default.
  ODUserDefaultsStore* d = standardDefaults();
  // Repeats the range test because the answer of set() is empty in both cases and does not tell
  // success from refusal. Without it a refused value would still mark the compression as chosen.
  if (d && imageModel(c, w) && std::uint64_t(value(c).toLongLong()) <= 5u) d->setBool(true, kTIFFCompressionChosenKey);
  return answer;
}
QVariant appleScriptTIFFFormat(ODScriptCommand& c, ODScriptWindow& w) { return Binary::get(c, w, "ODSaveTIFFNumberFormat"); }
QVariant setAppleScriptTIFFFormat(ODScriptCommand& c, ODScriptWindow& w) {
  return Binary::set(c, w, "ODSaveTIFFNumberFormat", "Wrong mode. Avaiable values are: 0=MAC; 1=PC");
}
QVariant appleScriptTIFFInterpretation(ODScriptCommand& c, ODScriptWindow& w) {
  return Binary::get(c, w, "ODSaveTIFFPhotometric");
}
QVariant setAppleScriptTIFFInterpretation(ODScriptCommand& c, ODScriptWindow& w) {
  return Binary::set(c, w, "ODSaveTIFFPhotometric",
                     "Wrong mode. Avaiable values are: 0 = white is zero; 1=black is zero");
}
QVariant appleScriptTIFFFillOrder(ODScriptCommand& c, ODScriptWindow& w) { return Binary::get(c, w, "ODSaveTIFFFillOrder"); }
QVariant setAppleScriptTIFFFillOrder(ODScriptCommand& c, ODScriptWindow& w) {
  return Binary::set(c, w, "ODSaveTIFFFillOrder", "Wrong mode. Avaiable values are: 0=high to low; 1=low to high");
}
QVariant appleScriptTIFFStripeStram(ODScriptCommand& c, ODScriptWindow& w) {
  if (!imageModel(c, w)) return false;
  ODUserDefaultsStore* d = standardDefaults();
  // With no defaults store the answer is false.
  return d && d->boolForKey("ODSaveTIFFStripeStream");
}
QVariant setAppleScriptTIFFStripeStram(ODScriptCommand& c, ODScriptWindow& w) {
  if (imageModel(c, w))
    if (ODUserDefaultsStore* d = standardDefaults()) d->setBool(value(c).toBool(), "ODSaveTIFFStripeStream");
  return {};
}

// Shared by the two browser getters. It is the reverse of imageModel: here an image window is
// refused, with an empty list as the answer.
QVariant browserList(ODScriptCommand& c, ODScriptWindow& w, bool dropList) {
  if (w.kind() != ODScriptWindow::Kind::browser) {
    c.setScriptError(kScriptErrorNoSuchObject, QStringLiteral("Can't get Browser window"));
    return QStringList();
  }
  return textsValue(dropList ? w.browserDropListURLs() : w.browserItemURLs());
}
QVariant appleScriptBrowserItems(ODScriptCommand& c, ODScriptWindow& w) { return browserList(c, w, false); }
QVariant appleScriptBrowserDroplistItems(ODScriptCommand& c, ODScriptWindow& w) { return browserList(c, w, true); }

using A = ODScriptAnswer;
using B = ODImageDocumentDataBridge;

// The IPTC text fields, each over its bridge getter and setter.
QVariant appleScriptIPTCCaption(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCaptionUTF8>(c, w); }
// The member pointer decides where the text is stored and the constant decides which length limit
// it is held to, so both must name the same field in each of these setters.
QVariant setAppleScriptIPTCCaption(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCaptionUTF8, kIPTCCaption>(c, w); }
QVariant appleScriptIPTCCaptionWriter(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCaptionWriterUTF8>(c, w); }
QVariant setAppleScriptIPTCCaptionWriter(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCaptionWriterUTF8, kIPTCCaptionWriter>(c, w); }
QVariant appleScriptIPTCHeadline(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrHeadlineUTF8>(c, w); }
QVariant setAppleScriptIPTCHeadline(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrHeadlineUTF8, kIPTCHeadline>(c, w); }
QVariant appleScriptIPTCSpecialInstructions(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrSpecialInstructions>(c, w); }
QVariant setAppleScriptIPTCSpecialInstructions(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrSpecialInstructions, kIPTCSpecialInstructions>(c, w); }
QVariant appleScriptIPTCByLine(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrByLine>(c, w); }
QVariant setAppleScriptIPTCByLine(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrByLine, kIPTCByLine>(c, w); }
QVariant appleScriptIPTCByLineTitle(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrByLineTitle>(c, w); }
QVariant setAppleScriptIPTCByLineTitle(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrByLineTitle, kIPTCByLineTitle>(c, w); }
QVariant appleScriptIPTCCredit(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCredit>(c, w); }
QVariant setAppleScriptIPTCCredit(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCredit, kIPTCCredit>(c, w); }
QVariant appleScriptIPTCSource(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrSource>(c, w); }
QVariant setAppleScriptIPTCSource(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrSource, kIPTCSource>(c, w); }
QVariant appleScriptIPTCObjectName(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrObjectNameUTF8>(c, w); }
QVariant setAppleScriptIPTCObjectName(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrObjectNameUTF8, kIPTCObjectName>(c, w); }
QVariant appleScriptIPTCDateCreated(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrDateCreated>(c, w); }
QVariant setAppleScriptIPTCDateCreated(ODScriptCommand& c, ODScriptWindow& w) {
  // YYYYMMDD (or YYYY-MM-DD), as SetFileIptc takes it: the date is never read as a
  // date of the user's locale, which a script's date is not.
  Model m = imageModel(c, w);
  if (!m) return {};
  // Checks and converts the text in one step. The converted form is what gets stored, so this
  // field has its own setter instead of going through setIPTC.
  const std::optional<std::string> date = scriptIPTCDateCreated(value(c).toString().toStdString());
  if (!date) return c.setScriptError(-50, QString::fromLatin1(kScriptIPTCDateText)), QVariant();
  m->setIPTCDateCreatedStored(*date);
  m->iptcEdited();
  return {};
}
QVariant appleScriptIPTCCity(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCity>(c, w); }
QVariant setAppleScriptIPTCCity(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCity, kIPTCCity>(c, w); }
QVariant appleScriptIPTCState(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrState>(c, w); }
QVariant setAppleScriptIPTCState(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrState, kIPTCState>(c, w); }
QVariant appleScriptIPTCCountry(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCountry>(c, w); }
QVariant setAppleScriptIPTCCountry(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCountry, kIPTCCountry>(c, w); }
QVariant appleScriptIPTCReference(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrReference>(c, w); }
QVariant setAppleScriptIPTCReference(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrReference, kIPTCReference>(c, w); }
QVariant appleScriptIPTCCategory(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCategory>(c, w); }
QVariant setAppleScriptIPTCCategory(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCategory, kIPTCCategory>(c, w); }
QVariant appleScriptIPTCCopyright(ODScriptCommand& c, ODScriptWindow& w) { return getIPTC<&B::getIPTCPtrCopyright>(c, w); }
QVariant setAppleScriptIPTCCopyright(ODScriptCommand& c, ODScriptWindow& w) { return setIPTC<&B::setIPTCPtrCopyright, kIPTCCopyright>(c, w); }

// Each row gives the name, the argument signature, the argument names, the kind of answer and the
// handler. Signature and names must agree in number: "ddi" covers horizontal, vertical and
// algorithm, and "(qqq)(qqq)" covers two colours. The names are the keys the handlers read, and a
// misspelt one would silently read as 0 or empty. Property setters have one argument with an empty
// name and read it through value().
std::vector<ODWindowScriptMethod> makeMethods() {
  std::vector<ODWindowScriptMethod> methods = {
      // Commands.
      {"HideTools", "", {}, A::none, hideTools},
      {"ShowTools", "", {}, A::none, showTools},
      {"ViewAtMaxSize", "", {}, A::none, viewAtMaxSize},
      {"Scale", "ddi", {"horizontal", "vertical", "algorithm"}, A::none, scale},
      {"Invert", "", {}, A::integer, invert},
      {"SmartCrop", "", {}, A::integer, smartCrop},
      {"Mirror", "s", {"state"}, A::integer, mirror},
      {"Rotate", "dbb", {"angle", "isAddAlpha", "isErrorCorrection"}, A::integer, rotate},
      {"ChangeMargins", "ai", {"margin"}, A::none, changeMargins},
      {"Lumacurve", "d", {"gamma"}, A::none, lumacurve},
      {"SharpenEdges", "ib", {"sharpenPercent", "diagonal"}, A::none, sharpenEdges},
      {"Compare", "od", {"with", "intensityDifference"}, A::flag, compare},
      {"ApplyEvenField", "", {}, A::none, applyEvenField},
      {"ApplyOddField", "", {}, A::none, applyOddField},
      {"SwapFields", "", {}, A::none, bracketed<&B::channelsSwapInterlacedFields>},
      {"Trim", "i", {"tolerance"}, A::none, trim},
      {"CropSelection", "", {}, A::none, cropSelection},
      {"SwapColors", "(qqq)(qqq)", {"firstColor", "secondColor"}, A::none, swapColors},
      {"ChangeLevels", "idiii",
       {"minimumInput", "mediumInput", "maximumInput", "minimumOutput", "maximumOutput"}, A::none, changeLevels},
      {"ChangeComment", "s", {"comment"}, A::none, changeComment},
      {"Autolevel", "", {}, A::none, autolevel},
      {"ChangeBrightness", "i", {"brightness"}, A::none, changeBrightness},
      {"ChangeContrast", "i", {"contrast"}, A::none, changeContrast},
      {"ChangeHue", "i", {"hue"}, A::none, changeHue},
      {"ChangeSaturation", "i", {"saturation"}, A::none, changeSaturation},
      {"ChangeResolution", "aib", {"resolution", "isResample"}, A::none, changeResolution},
      {"CountColorPixels", "(qqq)", {"color"}, A::count, countColorPixels},
      {"UnsharpMask", "dii", {"radius", "amount", "threshold"}, A::none, unsharpMask},
      {"SaveAs", "", {}, A::none, saveAs},
      {"GetExif", "ib", {"tag", "isDescription"}, A::text, getExif},
      {"GetExifText", "", {}, A::text, getExifText},
      {"Unskew", "ai", {"points"}, A::none, unskew},
      {"Unselect", "", {}, A::none, unselect},
      {"Threshold", "i", {"threshold"}, A::none, threshold},
      {"Revert", "", {}, A::none, revert},
      {"Copy", "", {}, A::none, copy},
      {"CopyWithCompression", "", {}, A::none, copyWithCompression},
      {"Cut", "", {}, A::none, cut},
      {"Paste", "(ii)", {"point"}, A::none, paste},
      {"DrawTextInto", "ssii(qqq)ib(iiii)",
       {"text", "font", "size", "textface", "color", "justification", "antialias", "textRect"}, A::none,
       drawTextInto},
      {"DrawTextLineInto", "ssii(qqq)ib(ii)",
       {"text", "font", "size", "textface", "color", "justification", "antialias", "textPoint"}, A::none,
       drawTextLineInto},
      // Properties.
      {"GetName", "", {}, A::text, appleScriptName},
      {"SetName", "s", {""}, A::none, setAppleScriptName},
      {"GetIsDocumentEdited", "", {}, A::flag, appleScriptIsDocumentEdited},
      {"GetIsFileValid", "", {}, A::flag, appleScriptIsFileValid},
      {"GetImageBitDepth", "", {}, A::integer, appleScriptImageBitDepth},
      {"SetImageBitDepth", "i", {""}, A::none, setAppleScriptImageBitDepth},
      {"GetForegroundColor", "", {}, A::colour, appleScriptForegroundColor},
      {"SetForegroundColor", "(qqq)", {""}, A::none, setAppleScriptForegroundColor},
      {"GetBackgroundColor", "", {}, A::colour, appleScriptBackgroundColor},
      {"SetBackgroundColor", "(qqq)", {""}, A::none, setAppleScriptBackgroundColor},
      {"GetComment", "", {}, A::text, appleScriptComment},
      {"SetComment", "s", {""}, A::none, setAppleScriptComment},
      {"GetOpacifier", "", {}, A::flag, appleScriptOpacifier},
      {"SetOpacifier", "b", {""}, A::none, setAppleScriptOpacifier},
      {"GetJPEGQuality", "", {}, A::integer, appleScriptJPEGQuality},
      {"SetJPEGQuality", "i", {""}, A::none, setAppleScriptJPEGQuality},
      {"GetCodec", "", {}, A::integer, appleScriptCodec},
      {"SetCodec", "i", {""}, A::none, setAppleScriptCodec},
      {"GetSMPTETimeCode", "", {}, A::text, appleScriptSMPTETimeCode},
      {"GetSMPTEUserBits", "", {}, A::text, appleScriptSMPTEUserBits},
      {"GetIPTCCaption", "", {}, A::text, appleScriptIPTCCaption},
      {"SetIPTCCaption", "s", {""}, A::none, setAppleScriptIPTCCaption},
      {"GetIPTCCaptionWriter", "", {}, A::text, appleScriptIPTCCaptionWriter},
      {"SetIPTCCaptionWriter", "s", {""}, A::none, setAppleScriptIPTCCaptionWriter},
      {"GetIPTCHeadline", "", {}, A::text, appleScriptIPTCHeadline},
      {"SetIPTCHeadline", "s", {""}, A::none, setAppleScriptIPTCHeadline},
      {"GetIPTCSpecialInstructions", "", {}, A::text, appleScriptIPTCSpecialInstructions},
      {"SetIPTCSpecialInstructions", "s", {""}, A::none, setAppleScriptIPTCSpecialInstructions},
      {"GetIPTCByLine", "", {}, A::text, appleScriptIPTCByLine},
      {"SetIPTCByLine", "s", {""}, A::none, setAppleScriptIPTCByLine},
      {"GetIPTCByLineTitle", "", {}, A::text, appleScriptIPTCByLineTitle},
      {"SetIPTCByLineTitle", "s", {""}, A::none, setAppleScriptIPTCByLineTitle},
      {"GetIPTCCredit", "", {}, A::text, appleScriptIPTCCredit},
      {"SetIPTCCredit", "s", {""}, A::none, setAppleScriptIPTCCredit},
      {"GetIPTCSource", "", {}, A::text, appleScriptIPTCSource},
      {"SetIPTCSource", "s", {""}, A::none, setAppleScriptIPTCSource},
      {"GetIPTCObjectName", "", {}, A::text, appleScriptIPTCObjectName},
      {"SetIPTCObjectName", "s", {""}, A::none, setAppleScriptIPTCObjectName},
      {"GetIPTCDateCreated", "", {}, A::text, appleScriptIPTCDateCreated},
      {"SetIPTCDateCreated", "s", {""}, A::none, setAppleScriptIPTCDateCreated},
      {"GetIPTCCity", "", {}, A::text, appleScriptIPTCCity},
      {"SetIPTCCity", "s", {""}, A::none, setAppleScriptIPTCCity},
      {"GetIPTCState", "", {}, A::text, appleScriptIPTCState},
      {"SetIPTCState", "s", {""}, A::none, setAppleScriptIPTCState},
      {"GetIPTCCountry", "", {}, A::text, appleScriptIPTCCountry},
      {"SetIPTCCountry", "s", {""}, A::none, setAppleScriptIPTCCountry},
      {"GetIPTCReference", "", {}, A::text, appleScriptIPTCReference},
      {"SetIPTCReference", "s", {""}, A::none, setAppleScriptIPTCReference},
      {"GetIPTCCategory", "", {}, A::text, appleScriptIPTCCategory},
      {"SetIPTCCategory", "s", {""}, A::none, setAppleScriptIPTCCategory},
      {"GetIPTCCopyright", "", {}, A::text, appleScriptIPTCCopyright},
      {"SetIPTCCopyright", "s", {""}, A::none, setAppleScriptIPTCCopyright},
      {"GetSelection", "", {}, A::variant, appleScriptSelection},
      {"SetSelection", "(iiii)", {""}, A::none, setAppleScriptSelection},
      {"GetPosition", "", {}, A::integers, appleScriptPosition},
      {"SetPosition", "ai", {""}, A::none, setAppleScriptPosition},
      {"GetImageDimension", "", {}, A::integers, appleScriptImageDimension},
      {"SetImageDimension", "ai", {""}, A::none, setAppleScriptImageDimension},
      {"GetDisplayFactor", "", {}, A::reals, appleScriptDisplayFactor},
      {"SetDisplayFactor", "ad", {""}, A::none, setAppleScriptDisplayFactor},
      {"GetResolution", "", {}, A::integers, appleScriptResolution},
      {"SetResolution", "ai", {""}, A::none, setAppleScriptResolution},
      {"GetIPTCUrgency", "", {}, A::text, appleScriptIPTCUrgency},
      {"SetIPTCUrgency", "s", {""}, A::none, setAppleScriptIPTCUrgency},
      {"GetIPTCSubcategory", "", {}, A::texts, appleScriptIPTCSubcategory},
      {"SetIPTCSubcategory", "as", {""}, A::none, setAppleScriptIPTCSubcategory},
      {"GetIPTCKeywords", "", {}, A::texts, appleScriptIPTCKeywords},
      {"SetIPTCKeywords", "as", {""}, A::none, setAppleScriptIPTCKeywords},
      {"GetColorSpace", "", {}, A::text, appleScriptColorSpace},
      {"SetColorSpace", "s", {""}, A::none, setAppleScriptColorSpace},
      {"GetMode", "", {}, A::integer, appleScriptMode},
      {"SetMode", "i", {""}, A::none, setAppleScriptMode},
      {"GetCurrentPage", "", {}, A::integer, appleScriptCurrentPage},
      {"SetCurrentPage", "i", {""}, A::none, setAppleScriptCurrentPage},
      {"GetPageCount", "", {}, A::integer, appleScriptPageCount},
      {"GetGamma", "", {}, A::real, appleScriptGamma},
      {"SetGamma", "d", {""}, A::none, setAppleScriptGamma},
      {"GetWindowType", "", {}, A::text, appleScriptWindowType},
      {"GetHasTransparency", "", {}, A::flag, appleScriptHasTransparency},
      {"SetHasTransparency", "b", {""}, A::none, setAppleScriptHasTransparency},
      {"GetTransparencyColor", "", {}, A::colour, appleScriptTransparencyColor},
      {"SetTransparencyColor", "(qqq)", {""}, A::none, setAppleScriptTransparencyColor},
      {"GetTIFFCompression", "", {}, A::integer, appleScriptTIFFCompression},
      {"SetTIFFCompression", "i", {""}, A::none, setAppleScriptTIFFCompression},
      {"GetTIFFFormat", "", {}, A::integer, appleScriptTIFFFormat},
      {"SetTIFFFormat", "i", {""}, A::none, setAppleScriptTIFFFormat},
      {"GetTIFFInterpretation", "", {}, A::integer, appleScriptTIFFInterpretation},
      {"SetTIFFInterpretation", "i", {""}, A::none, setAppleScriptTIFFInterpretation},
      {"GetTIFFFillOrder", "", {}, A::integer, appleScriptTIFFFillOrder},
      {"SetTIFFFillOrder", "i", {""}, A::none, setAppleScriptTIFFFillOrder},
      {"GetTIFFStripeStram", "", {}, A::flag, appleScriptTIFFStripeStram},
      {"SetTIFFStripeStram", "b", {""}, A::none, setAppleScriptTIFFStripeStram},
      {"GetBrowserItems", "", {}, A::texts, appleScriptBrowserItems},
      {"GetBrowserDroplistItems", "", {}, A::texts, appleScriptBrowserDroplistItems},
  };
  // The rows are grouped by subject for reading, so they are sorted here for the binary search.
  // findWindowScriptMethod must compare with the same byte order, or names would not be found. New
  // rows can go anywhere in the table.
  std::sort(methods.begin(), methods.end(),
            [](const ODWindowScriptMethod& a, const ODWindowScriptMethod& b) { return std::strcmp(a.name, b.name) < 0; });
  return methods;
}


}  // namespace ws
}  // namespace

const std::vector<ODWindowScriptMethod>& windowScriptMethods() {
  // Built on the first call and kept for the life of the program, so pointers into the table,
  // which findWindowScriptMethod hands out, stay valid.
  static const std::vector<ODWindowScriptMethod> methods = ws::makeMethods();
  return methods;
}

const ODWindowScriptMethod* findWindowScriptMethod(const QString& name) {
  const QByteArray key = name.toLatin1();
  const auto& methods = windowScriptMethods();
  // Finds the first name that is not below the key, which need not be the key itself: "GetMod"
  // lands on "GetMode". The comparison after the search turns such a near hit into null. Upper and
  // lower case are distinct.
  const auto it = std::lower_bound(methods.begin(), methods.end(), key, [](const ODWindowScriptMethod& m, const QByteArray& k) {
    return std::strcmp(m.name, k.constData()) < 0;
  });
  return it != methods.end() && key == it->name ? &*it : nullptr;
}

// Gives a refused call a value of the kind its row promises, as the handlers do on their own
// failures: the error code for an integer, -1 for a count, false for a flag, and an empty value
// for the rest.
QVariant scriptRefusedAnswer(ODScriptAnswer answer, int error) {
  switch (answer) {
    case ODScriptAnswer::integer: return error;
    case ODScriptAnswer::count: return qlonglong(-1);
    case ODScriptAnswer::flag: return false;
    default: return {};
  }
}

// Builds one set of attributes for the whole text from the arguments shared by the two text
// commands. Unusable values do not fail the command; they fall back to the defaults set here, such
// as the system font at 13 points and black.
AttributedString textFromAppleScriptCommand(const ODScriptCommand& command) {
  const std::int64_t face = ws::integerArgument(command, "textface");
  auto attributes = std::make_shared<ODTextAttributes>();
  ODFontDescription font = ODFontDescription::systemFont(13);
  const QString family = ws::argument(command, "font").toString();
  if (!family.isEmpty()) font.family = family.toStdString();
  // The face is a sum of bits: 1 bold, 2 italic, 4 underline, 8 stroke, 16 shadow, 32 tighter and
  // 64 wider spacing. A face of 35 is 32 + 2 + 1 and gives bold italic text with a kern of -1.
  font.traits = (face & 1 ? kODFontBoldTrait : 0) | (face & 2 ? kODFontItalicTrait : 0);
  const double size = ws::realArgument(command, "size");
  // A size of 0, which an absent argument gives, and anything above 4000 keep the 13 points set
  // above.
  if (size > 0 && size <= 4000) font.pointSize = size;
  attributes->font = font;
  attributes->underlineStyle = face & 4 ? 1 : 0;
  attributes->strokeWidth = face & 8 ? 3.0 : 0.0;
  if (face & 16) attributes->shadow = ODTextShadow{2, -2, 2, ODRGBAColor{0, 0, 0, 1.0 / 3}};
  const std::optional<RGBColor> colour = ws::colourOf(ws::argument(command, "color"));
  const RGBColor c = colour.value_or(RGBColor{0, 0, 0});
  // Scales 16-bit components to the range 0 to 1, so 65535 becomes exactly 1. The text is fully
  // opaque.
  attributes->foregroundColor = ODRGBAColor{c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1};
  const std::int64_t justification = ws::integerArgument(command, "justification");
  ODParagraphStyle paragraph;
  // Any number other than 1 and 2 aligns to the left. scriptTextBlockRect reads the same argument,
  // so the codes have to stay the same in both places.
  paragraph.alignment = justification == 1   ? ODTextAlignment::right
                        : justification == 2 ? ODTextAlignment::center
                                             : ODTextAlignment::left;
  attributes->paragraphStyle = paragraph;
  // With both spacing bits set the two values cancel out to 0.
  attributes->kern = double((face & 32 ? -1 : 0) + (face & 64 ? 1 : 0));
  return AttributedString(ws::argument(command, "text").toString().toStdString(), std::move(attributes));
}

// Returns the rectangle in top-left coordinates for a text whose lower edge sits at v and whose
// horizontal anchor is h. The caller flips it with quartzRect before drawing.
CGRect scriptTextBlockRect(const AttributedString& text, double v, double h, std::int64_t justification) {
  // Stays zero when no framesetter can be made, in which case the minimum width below still gives
  // a block.
  CGSize used{0, 0};
  if (CTFramesetterRef setter = CTFramesetterCreateWithAttributedString(text)) {
    used = CTFramesetterSuggestFrameSizeWithConstraints(setter, CGSize{0, 0});
    CTFramesetterRelease(setter);
  }
  // An empty text (or one ending in a line break) still has the height of a line.
  if (text.string.empty() || text.string.back() == '\n') {
    // Measures an "X" in the text's own attributes to get the height of the line that would
    // follow. It is added to the measured height, so a text of one 16-point-high line that ends in
    // a break counts as 32.
    const auto attributes = text.attributesAtIndex(0);
    const double pointSize = attributes && attributes->font ? attributes->font->pointSize : 13;
    AttributedString probe("X", attributes);
    if (CTFramesetterRef setter = CTFramesetterCreateWithAttributedString(probe)) {
      used.height += CTFramesetterSuggestFrameSizeWithConstraints(setter, CGSize{0, 0}).height;
      CTFramesetterRelease(setter);
    } else {
      // Without a framesetter the font size stands in for the line height, or 13 when no font is
      // set, the size textFromAppleScriptCommand starts from.
      used.height += pointSize;
    }
  }
  // One extra unit of width keeps the measured line from being wrapped by rounding: 99.2 becomes
  // 100.2. An empty text gets a width of 2, so the block never has a width of zero.
  const double width = used.width > 1 ? used.width + 1 : 2;
  const double height = used.height;
  // The anchor is the left edge for 0, the right edge for 1 and the middle for 2. With h = 300 and
  // a width of 100 the block starts at 300, 200 or 250. Any other code puts it at 0.
  const double x = justification == 0 ? h : justification == 1 ? h - width : justification == 2 ? h - width / 2 : 0;
  return CGRect{{x, v - height}, {width, height}};
}

namespace {

/// Whether the method leaves the window's document alone (it reads, copies or changes
/// only the view).
bool leavesTheDocumentAlone(const char* name) {
  // A name that neither begins with "Get" nor stands in this list counts as changing the document.
  // A new method that only reads needs an entry here, spelled as in the table, to run while a
  // dialog is open.
  static const char* const others[] = {"CountColorPixels", "Copy",     "CopyWithCompression", "HideTools",
                                       "ShowTools",        "ViewAtMaxSize", "SetPosition",      "SetDisplayFactor"};
  if (std::strncmp(name, "Get", 3) == 0) return true;
  return std::any_of(std::begin(others), std::end(others), [name](const char* o) { return std::strcmp(o, name) == 0; });
}

}  // namespace

// The common path of each call: first the dialog check, then the check of the argument values,
// then the handler. Both refusals set the error on the command and return without running the
// handler.
QVariant runWindowScriptMethod(const ODWindowScriptMethod& method, ODScriptCommand& command, ODScriptWindow& window) {
  // While a dialog of the program waits for the user (the window's own save options, an
  // alert) the document under it is neither changed nor replaced.
  if (!leavesTheDocumentAlone(method.name) && refuseWhileADialogWaits(command))
    return scriptRefusedAnswer(method.answer, command.scriptErrorNumber());
  // A refused value reaches no handler: nothing changed, nothing stored, no alert. (A
  // window of another kind is refused by the handler itself.)
  if (window.kind() == ODScriptWindow::Kind::image &&
      refuseScriptValue(command, {scriptArgumentRefusal(ODScriptFamily::window, method.name, command)}))
    return scriptRefusedAnswer(method.answer, command.scriptErrorNumber());
  QVariant answer = method.handler(command, window);
  // A handler may set a number with no text, as setAppleScriptPosition does for a list of the
  // wrong length. The standard text for that number is added here, while a text the handler gave
  // is kept.
  if (command.scriptErrorNumber() && command.scriptErrorString().isEmpty())
    command.setScriptErrorString(scriptErrorText(command.scriptErrorNumber()));
  return answer;
}

}  // namespace od
