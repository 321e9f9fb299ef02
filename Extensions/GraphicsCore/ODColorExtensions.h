// The interface's colour palette and the conversions between colour objects and the
// forms the core, the preferences, HTML, Core Graphics and scripting use.
//
// ODColor is the toolkit-free colour object: a calibrated grey, a calibrated RGB colour,
// a device CMYK colour, a pattern over a named image of the application's resources, or
// one of the system's standard colours. The interface turns it into a QColor or brush;
// the core takes its RGBColor, HSL record or Core Graphics colour.
//
// Named colours: one function per role. Those made once answer the same object on every
// call (compare the pointers); the others make a new object each time. Nobody changes
// a colour after it is made.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Hue, saturation and lightness (the brightness of the HSB model: the largest RGB
/// component), each 0 to 65535; hue 0 and 65535 are both red.
struct ODBHSLColorS {
  std::uint16_t hue = 0;
  std::uint16_t saturation = 0;
  std::uint16_t lightness = 0;
  friend bool operator==(const ODBHSLColorS&, const ODBHSLColorS&) = default;
};

class ODColor;
using ODColorRef = std::shared_ptr<const ODColor>;

class ODColor {
 public:
  enum class Kind { calibratedWhite, calibratedRGB, deviceCMYK, pattern, system };

  static ODColorRef colorWithCalibratedWhite(double white, double alpha);
  static ODColorRef colorWithCalibratedRed(double red, double green, double blue, double alpha);
  /// A calibrated RGB colour of hue, saturation and brightness (0 to 1).
  static ODColorRef colorWithCalibratedHue(double hue, double saturation, double brightness, double alpha);
  static ODColorRef colorWithDeviceCyan(double cyan, double magenta, double yellow, double black, double alpha);
  /// A colour that tiles the named image of the application's resources.
  static ODColorRef colorWithPatternImageNamed(const std::string& imageName);
  /// The system's standard colours used by the palette: "darkGrayColor" (grey 1/3),
  /// "whiteColor", "blackColor".
  static ODColorRef systemColorNamed(const std::string& name);

  Kind kind() const { return kind_; }
  /// Components as stored: the white level (one), red, green, blue (three) or cyan,
  /// magenta, yellow, black (four); none for a pattern.
  const std::vector<double>& components() const { return components_; }
  double alphaComponent() const { return alpha_; }
  /// The pattern image's or system colour's name; empty for the others.
  const std::string& name() const { return name_; }

  /// In the calibrated RGB space: false (and zeros) for a pattern colour.
  bool calibratedRGBComponents(double rgb[3]) const;
  /// In the device CMYK space (black = 1 - the largest RGB component): false and zeros
  /// for a pattern colour.
  bool deviceCMYKComponents(double cmyk[4]) const;

 private:
  ODColor(Kind kind, std::vector<double> components, double alpha, std::string name = {})
      : kind_(kind), components_(std::move(components)), alpha_(alpha), name_(std::move(name)) {}
  static ODColorRef make(Kind kind, std::vector<double> components, double alpha, std::string name = {});

  Kind kind_;
  std::vector<double> components_;
  double alpha_;
  std::string name_;
};

// ---- Conversions -------------------------------------------------------------------
// A colour that has no calibrated RGB (or device CMYK) form counts as black here.

/// Each component divided by 65535, alpha 1.
ODColorRef colorFromRGBColor(RGBColor c);
/// Each calibrated RGB component times 65535, truncated.
RGBColor RGBColorOf(const ODColor& c);
long red16(const ODColor& c);
long green16(const ODColor& c);
long blue16(const ODColor& c);
/// The 16-bit components' high bytes.
long red(const ODColor& c);
long green(const ODColor& c);
long blue(const ODColor& c);
/// Through ODQConvertRGBColorToHSV of RGBColorOf.
ODBHSLColorS HSLColor(const ODColor& c);
long hue(const ODColor& c);
long saturation(const ODColor& c);
long lightness(const ODColor& c);
/// Device CMYK percentages, rounded (halves away from zero).
long cyan(const ODColor& c);
long magenta(const ODColor& c);
long yellow(const ODColor& c);
long black(const ODColor& c);

// The changed-component family: v is 0 to 255 (RGB, HSL) or a percentage (CMYK). The RGB
// and HSL forms answer an opaque calibrated RGB colour (the receiver's alpha is not kept,
// as the colour pickers that use them expect); the CMYK forms keep the alpha.
ODColorRef colorWithChangedRedComponent(const ODColor& c, long v);
ODColorRef colorWithChangedGreenComponent(const ODColor& c, long v);
ODColorRef colorWithChangedBlueComponent(const ODColor& c, long v);
ODColorRef colorWithChangedHueComponent(const ODColor& c, long v);
ODColorRef colorWithChangedSaturationComponent(const ODColor& c, long v);
ODColorRef colorWithChangedLightnessComponent(const ODColor& c, long v);
ODColorRef colorWithChangedCyanComponent(const ODColor& c, long v);
ODColorRef colorWithChangedMagentaComponent(const ODColor& c, long v);
ODColorRef colorWithChangedYellowComponent(const ODColor& c, long v);
ODColorRef colorWithChangedBlackComponent(const ODColor& c, long v);

/// "#rrggbb" of the 8-bit components, lower-case.
std::string htmlRepresentation(const ODColor& c);
/// A new generic RGB colour for the caller to release (a pattern colour gives opaque black).
CGColorRef newCGColor(const ODColor& c);
/// Equal 8-bit components and exactly equal alpha.
bool isEqualToColor(const ODColor& a, const ODColor& b);
/// The scripting form: three items read as integers (text that is no number, or a
/// missing item, reads 0), each cut to 16 bits, as an RGBColor.
ODColorRef scriptingRGBColorWithDescriptor(const std::vector<std::string>& items);
/// The three 16-bit components of RGBColorOf as a scripting list.
std::array<std::int32_t, 3> scriptingRGBColorDescriptor(const ODColor& c);

// ---- Named colours -------------------------------------------------------------------

ODColorRef chessboardColor();
ODColorRef toolSeparatorColor();
ODColorRef unskewLineColor();
ODColorRef splitDividerColor();
ODColorRef splitDividerDigitalLightroomColor();
ODColorRef splitDividerAdjustmentsColor();
ODColorRef dividerColor();
ODColorRef grayDividerColor();
ODColorRef darkGrayDividerColor();
ODColorRef whiteDividerColor();
ODColorRef lightSmartDividerColor();
ODColorRef darkSmartDividerColor();
ODColorRef lightSmartDividerLightroomColor();
ODColorRef darkSmartDividerLightroomColor();
ODColorRef grayBackgroundColor();
ODColorRef toolSelectedColor();
ODColorRef smartResizerBackgroundColor();
ODColorRef topSmartGradientColor();
ODColorRef bottomSmartGradientColor();
ODColorRef topSmartGradientLightroomColor();
ODColorRef bottomSmartGradientLightroomColor();
ODColorRef grayContentBackgroundColor();
ODColorRef grayAlternateContentBackgroundColor();
ODColorRef digitalLightRoomColor();
ODColorRef fileBrowserDigitalLightroomColor();
ODColorRef digitalLightroomScrollViewFrameColor();
ODColorRef iconSelectionColor();
ODColorRef iconSelectionFrameColor();
ODColorRef iconSelectionLightroomColor();
ODColorRef iconSelectionLightroomFrameColor();
/// Two colours, the darker first; the same list on every call.
const std::vector<ODColorRef>& controlAlternatingRowBackgroundLightroomColors();
ODColorRef iconInactiveSelectionColor();
ODColorRef brownLotusPicColor();
ODColorRef grayLotusPicColor();
ODColorRef lightBluLotusPicColor();
ODColorRef lightGreenLotusPicColor();
ODColorRef lightCyanLotusPicColor();
ODColorRef lightRedLotusPicColor();
ODColorRef lightMagentaLotusPicColor();
ODColorRef yellowLotusPicColor();
ODColorRef lightWhiteLotusPicColor();
ODColorRef adjustComposerLabelColor();
ODColorRef adjustComposerLabelDisabledColor();
ODColorRef adjustComposerHeaderColor();
ODColorRef adjustListViewItemBackgroundColor();
ODColorRef adjustComposerBottomColor();
ODColorRef adjustComposerTitleColor();
ODColorRef adjustComposerBrowserViewBackgroundColor();
ODColorRef selectedTabTopBorderColor();
ODColorRef selectedTabBottomBorderColor();
ODColorRef selectedTabGradientTopColor();
ODColorRef selectedTabGradientBottomColor();
ODColorRef tabTopBorderColor();
ODColorRef tabBottomBorderColor();
ODColorRef tabBackgroundColor();
ODColorRef mosaicLayoutSplitterColor();
ODColorRef collageGroupLabelColor();
ODColorRef grayScrollViewSeparatorColor();

}  // namespace od
