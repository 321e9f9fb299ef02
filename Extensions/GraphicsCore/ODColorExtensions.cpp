/*
 * Builds immutable colour objects, converts them between RGB, HSV, CMYK, HTML, Core Graphics and
 * scripting forms, and supplies the interface's named palette. The factories store components as
 * given, and calibratedRGBComponents is the common gate: the 16-bit and 8-bit readings, the HSL
 * record, the HTML text and comparison all pass through it by way of RGBColorOf. The
 * changed-component functions read a colour, replace one entry and make a new object, leaving the
 * source as it was. The only shared state is the palette's function-local statics, which are set
 * once and then only read.
 */
#include "Extensions/GraphicsCore/ODColorExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Backend/Utils/Drawing/ODQColorConversions.h"

namespace od {
namespace {

// Truncates a 0..1 component to 16 bits; values outside the range are held at its ends
// (a double outside the integer's range has no defined conversion).
std::uint16_t to16(double v) {
  const double scaled = v * 65535.0;
  // Written as a negated test so that a NaN, which fails every comparison, also ends here as 0 and
  // never reaches the cast.
  if (!(scaled > 0)) return 0;
  if (scaled >= 65535.0) return 65535;
  return std::uint16_t(scaled);
}

// v (0..255) spread over 16 bits: v OR (v << 8), cut to 16 bits.
std::uint16_t spread8(long v) { return std::uint16_t((v | (v << 8)) & 0xFFFF); }

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

// The constructor is private, so std::make_shared could not call it; this member can use new.
// Components are not limited here: 1.5 is stored as 1.5, and to16 or clamp01 holds it to the range
// in the conversions that use them.
ODColorRef ODColor::make(Kind kind, std::vector<double> components, double alpha, std::string name) {
  return ODColorRef(new ODColor(kind, std::move(components), alpha, std::move(name)));
}

ODColorRef ODColor::colorWithCalibratedWhite(double white, double alpha) {
  return make(Kind::calibratedWhite, {white}, alpha);
}

ODColorRef ODColor::colorWithCalibratedRed(double r, double g, double b, double alpha) {
  return make(Kind::calibratedRGB, {r, g, b}, alpha);
}

// With saturation 0 the hue plays no part. Brightness 0.3 then stays 0.3, where the 16-bit route
// would first cut it to 19660 of 65535.
ODColorRef ODColor::colorWithCalibratedHue(double h, double s, double v, double alpha) {
  // Greys (saturation 0) keep their exact brightness; colours go through the core's
  // conversion, exact to 1/65535.
  if (s == 0) return colorWithCalibratedRed(v, v, v, alpha);
  RGBColor rgb{};
  ODQConvertHSVColorToRGB(HSVColor{to16(h), to16(s), to16(v)}, &rgb);
  return colorWithCalibratedRed(rgb.red / 65535.0, rgb.green / 65535.0, rgb.blue / 65535.0, alpha);
}

ODColorRef ODColor::colorWithDeviceCyan(double c, double m, double y, double k, double alpha) {
  return make(Kind::deviceCMYK, {c, m, y, k}, alpha);
}

// Only the name is recorded; no image is loaded here. The component list is empty, so code that
// indexes components must rule out this kind first.
ODColorRef ODColor::colorWithPatternImageNamed(const std::string& imageName) {
  return make(Kind::pattern, {}, 1, imageName);
}

ODColorRef ODColor::systemColorNamed(const std::string& name) {
  // The starting level also serves "blackColor" and any name not listed below: such a colour is
  // black but keeps the name it was asked for.
  double white = 0;
  if (name == "whiteColor") white = 1;
  else if (name == "darkGrayColor") white = 1.0 / 3.0;
  else if (name == "grayColor") white = 0.5;
  else if (name == "lightGrayColor") white = 2.0 / 3.0;
  return make(Kind::system, {white}, 1, name);
}

// Fills rgb on every path, so a caller may ignore the result and get black for a pattern.
// Components come back as stored, without being limited to 0 to 1.
bool ODColor::calibratedRGBComponents(double rgb[3]) const {
  switch (kind_) {
    case Kind::calibratedWhite:
    case Kind::system:
      rgb[0] = rgb[1] = rgb[2] = components_[0];
      return true;
    case Kind::calibratedRGB:
      for (int i = 0; i < 3; ++i) rgb[i] = components_[std::size_t(i)];
      return true;
    case Kind::deviceCMYK: {
      const double k = components_[3];
      // Each ink takes away its share of the light that black lets through: cyan 0.2 with black
      // 0.5 gives red 0.8 * 0.5 = 0.4.
      for (int i = 0; i < 3; ++i) rgb[i] = (1 - components_[std::size_t(i)]) * (1 - k);
      return true;
    }
    case Kind::pattern:
      break;
  }
  rgb[0] = rgb[1] = rgb[2] = 0;
  return false;
}

// A CMYK colour answers its stored inks unchanged, so reading and rebuilding it loses nothing.
// Other kinds go through RGB, with as much as possible moved into black.
bool ODColor::deviceCMYKComponents(double cmyk[4]) const {
  if (kind_ == Kind::deviceCMYK) {
    for (int i = 0; i < 4; ++i) cmyk[i] = components_[std::size_t(i)];
    return true;
  }
  double rgb[3];
  if (!calibratedRGBComponents(rgb)) {
    cmyk[0] = cmyk[1] = cmyk[2] = cmyk[3] = 0;
    return false;
  }
  const double mx = std::max({clamp01(rgb[0]), clamp01(rgb[1]), clamp01(rgb[2])});
  const double k = 1 - mx;
  // For RGB (0.2, 0.4, 0.8) mx is 0.8, which gives cyan 0.75, magenta 0.5, yellow 0 and black 0.2.
  // Pure black has mx 0; the test avoids 0/0 and leaves black as the only ink. Clamping keeps
  // every ink within 0 to 1 when an RGB component is outside it.
  for (int i = 0; i < 3; ++i) cmyk[i] = mx > 0 ? (mx - clamp01(rgb[i])) / mx : 0;
  cmyk[3] = k;
  return true;
}

// ---- Conversions -------------------------------------------------------------------

ODColorRef colorFromRGBColor(RGBColor c) {
  return ODColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
}

RGBColor RGBColorOf(const ODColor& c) {
  double rgb[3];
  // The result can be ignored because a pattern has already set the three values to zero.
  c.calibratedRGBComponents(rgb);
  return RGBColor{to16(rgb[0]), to16(rgb[1]), to16(rgb[2])};
}

long red16(const ODColor& c) { return RGBColorOf(c).red; }
long green16(const ODColor& c) { return RGBColorOf(c).green; }
long blue16(const ODColor& c) { return RGBColorOf(c).blue; }
// Keeps the high byte, which rounds down: a component of 0.5 is 32767 in 16 bits and 127 here.
long red(const ODColor& c) { return red16(c) >> 8; }
long green(const ODColor& c) { return green16(c) >> 8; }
long blue(const ODColor& c) { return blue16(c) >> 8; }

ODBHSLColorS HSLColor(const ODColor& c) {
  HSVColor hsv{};
  ODQConvertRGBColorToHSV(RGBColorOf(c), &hsv);
  // The HSV value goes into the lightness field, so pure red has lightness 65535, not the half it
  // would have in the HSL model.
  return ODBHSLColorS{hsv.hue, hsv.saturation, hsv.value};
}

long hue(const ODColor& c) { return HSLColor(c).hue >> 8; }
long saturation(const ODColor& c) { return HSLColor(c).saturation >> 8; }
long lightness(const ODColor& c) { return HSLColor(c).lightness >> 8; }

namespace {
// index follows the stored ink order: 0 cyan, 1 magenta, 2 yellow, 3 black. An ink of 0.125 is
// 12.5 percent and answers 13.
long cmykPercent(const ODColor& c, int index) {
  double cmyk[4];
  c.deviceCMYKComponents(cmyk);
  return std::lround(cmyk[index] * 100);
}

// The two other components keep their full precision; a pattern starts from black.
ODColorRef withChangedRGB(const ODColor& c, int index, long v) {
  double rgb[3];
  c.calibratedRGBComponents(rgb);
  // v 128 becomes 0x8080, or 128/255 after the division, so red() and its siblings read 128 back.
  // v must be 0 to 255: 256 would spread to 0x0100 and read back as 1.
  rgb[index] = spread8(v) / 65535.0;
  return ODColor::colorWithCalibratedRed(rgb[0], rgb[1], rgb[2], 1);
}

// Unlike the RGB form, this takes the whole colour through 16-bit HSV and back, so the components
// not named by index are rounded as well.
ODColorRef withChangedHSL(const ODColor& c, int index, long v) {
  ODBHSLColorS hsl = HSLColor(c);
  // The table turns index into a field of the local record; writing through it changes hsl before
  // the conversion below reads it.
  std::uint16_t* fields[3] = {&hsl.hue, &hsl.saturation, &hsl.lightness};
  *fields[index] = spread8(v);
  RGBColor rgb{};
  ODQConvertHSVColorToRGB(HSVColor{hsl.hue, hsl.saturation, hsl.lightness}, &rgb);
  return colorFromRGBColor(rgb);
}

// The result is a device CMYK colour whatever kind came in. RGB (0.2, 0.4, 0.8) with black set to
// 50 keeps inks 0.75, 0.5 and 0, and reads back as RGB (0.125, 0.25, 0.5). The other inks are
// taken unrounded, not as whole percentages.
ODColorRef withChangedCMYK(const ODColor& c, int index, long v) {
  double cmyk[4];
  c.deviceCMYKComponents(cmyk);
  cmyk[index] = double(v) / 100.0;
  return ODColor::colorWithDeviceCyan(cmyk[0], cmyk[1], cmyk[2], cmyk[3], c.alphaComponent());
}
}  // namespace

long cyan(const ODColor& c) { return cmykPercent(c, 0); }
long magenta(const ODColor& c) { return cmykPercent(c, 1); }
long yellow(const ODColor& c) { return cmykPercent(c, 2); }
long black(const ODColor& c) { return cmykPercent(c, 3); }

ODColorRef colorWithChangedRedComponent(const ODColor& c, long v) { return withChangedRGB(c, 0, v); }
ODColorRef colorWithChangedGreenComponent(const ODColor& c, long v) { return withChangedRGB(c, 1, v); }
ODColorRef colorWithChangedBlueComponent(const ODColor& c, long v) { return withChangedRGB(c, 2, v); }
ODColorRef colorWithChangedHueComponent(const ODColor& c, long v) { return withChangedHSL(c, 0, v); }
ODColorRef colorWithChangedSaturationComponent(const ODColor& c, long v) { return withChangedHSL(c, 1, v); }
ODColorRef colorWithChangedLightnessComponent(const ODColor& c, long v) { return withChangedHSL(c, 2, v); }
ODColorRef colorWithChangedCyanComponent(const ODColor& c, long v) { return withChangedCMYK(c, 0, v); }
ODColorRef colorWithChangedMagentaComponent(const ODColor& c, long v) { return withChangedCMYK(c, 1, v); }
ODColorRef colorWithChangedYellowComponent(const ODColor& c, long v) { return withChangedCMYK(c, 2, v); }
ODColorRef colorWithChangedBlackComponent(const ODColor& c, long v) { return withChangedCMYK(c, 3, v); }

std::string htmlRepresentation(const ODColor& c) {
  char text[16];
  // Each value is at most 255, so the text is seven characters and fits the buffer. RGB (1, 0.5,
  // 0) gives "#ff7f00"; alpha is not written.
  std::snprintf(text, sizeof text, "#%02lx%02lx%02lx", red(c), green(c), blue(c));
  return text;
}

// Works from the unrounded components, not the 16-bit ones, and a CMYK colour is turned into RGB
// first. A pattern comes out opaque because its alpha is fixed at 1 when it is made.
CGColorRef newCGColor(const ODColor& c) {
  double rgb[3];
  c.calibratedRGBComponents(rgb);
  return CGColorCreateGenericRGB(rgb[0], rgb[1], rgb[2], c.alphaComponent());
}

bool isEqualToColor(const ODColor& a, const ODColor& b) {
  return red(a) == red(b) && green(a) == green(b) && blue(a) == blue(b) && a.alphaComponent() == b.alphaComponent();
}

ODColorRef scriptingRGBColorWithDescriptor(const std::vector<std::string>& items) {
  // Starting from zeros makes missing items read 0; items after the third are ignored.
  std::uint16_t v[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3 && i < items.size(); ++i) {
    // The integer value of the item's text: leading blanks, a sign and digits; 0 when
    // the text begins with anything else.
    const long long n = std::strtoll(items[i].c_str(), nullptr, 10);
    // Going through unsigned makes the cut a plain modulo 65536, also for negative numbers: "-1"
    // gives 65535 and "65536" gives 0.
    v[i] = std::uint16_t(static_cast<unsigned long long>(n) & 0xFFFF);
  }
  return colorFromRGBColor(RGBColor{v[0], v[1], v[2]});
}

// The 32-bit entries hold levels up to 65535, which a signed 16-bit number could not.
std::array<std::int32_t, 3> scriptingRGBColorDescriptor(const ODColor& c) {
  const RGBColor rgb = RGBColorOf(c);
  return {rgb.red, rgb.green, rgb.blue};
}

// ---- Named colours -------------------------------------------------------------------

namespace {
ODColorRef white(double w, double a = 1) { return ODColor::colorWithCalibratedWhite(w, a); }
ODColorRef rgb(double r, double g, double b, double a = 1) { return ODColor::colorWithCalibratedRed(r, g, b, a); }
// This is 119/255, so the 8-bit reading is 119 again.
constexpr double k119 = 0.4666666666666667;
}  // namespace

// Colours made once are function-local statics: made on first use, kept for the process.
ODColorRef chessboardColor() {
  static const ODColorRef c = ODColor::colorWithPatternImageNamed("Chessboard.tif");
  return c;
}
ODColorRef toolSeparatorColor() {
  static const ODColorRef c = ODColor::colorWithPatternImageNamed("Tools_Center_Button_Separa");
  return c;
}
// The levels are 242, 8 and 132 over 255, which htmlRepresentation writes as "#f20884". Each call
// makes a new object, so compare by isEqualToColor and not by pointer.
ODColorRef unskewLineColor() { return rgb(0.9490196078431372, 0.03137254901960784, 0.5176470588235295); }
ODColorRef splitDividerColor() { return white(0.341); }
ODColorRef splitDividerDigitalLightroomColor() {
  static const ODColorRef c = white(0.1);
  return c;
}
// Same level as the function above but with its own static, so the two are equal colours and
// different objects.
ODColorRef splitDividerAdjustmentsColor() {
  static const ODColorRef c = white(0.1);
  return c;
}
ODColorRef dividerColor() { return white(0.408); }
ODColorRef grayDividerColor() { return white(0.635); }
ODColorRef darkGrayDividerColor() { return white(0.294); }
ODColorRef whiteDividerColor() { return white(0.878); }
ODColorRef lightSmartDividerColor() { return rgb(0.463, 0.494, 0.541); }
ODColorRef darkSmartDividerColor() { return rgb(0.294, 0.314, 0.349); }
// Answers the very object of the gradient colour, so changing that level changes this divider too.
ODColorRef lightSmartDividerLightroomColor() { return topSmartGradientLightroomColor(); }
ODColorRef darkSmartDividerLightroomColor() { return ODColor::systemColorNamed("darkGrayColor"); }
ODColorRef grayBackgroundColor() {
  static const ODColorRef c = ODColor::colorWithPatternImageNamed("W_Center");
  return c;
}
ODColorRef toolSelectedColor() { return rgb(0, 0.608, 0.957); }
ODColorRef smartResizerBackgroundColor() {
  static const ODColorRef c = rgb(0.81, 0.83, 0.85);
  return c;
}
ODColorRef topSmartGradientColor() {
  static const ODColorRef c = rgb(0.533, 0.565, 0.624);
  return c;
}
ODColorRef bottomSmartGradientColor() {
  static const ODColorRef c = rgb(0.588, 0.62, 0.671);
  return c;
}
ODColorRef topSmartGradientLightroomColor() {
  static const ODColorRef c = white(0.215);
  return c;
}
ODColorRef bottomSmartGradientLightroomColor() {
  static const ODColorRef c = white(0.18);
  return c;
}
// The second argument is alpha: the grey is slightly translucent. Core Graphics colours made from
// it keep the 0.9, while the HTML form is just "#666666".
ODColorRef grayContentBackgroundColor() {
  static const ODColorRef c = white(0.4, 0.9);
  return c;
}
ODColorRef grayAlternateContentBackgroundColor() {
  static const ODColorRef c = white(0.35, 0.9);
  return c;
}
ODColorRef digitalLightRoomColor() {
  static const ODColorRef c = white(0.24);
  return c;
}
ODColorRef fileBrowserDigitalLightroomColor() {
  static const ODColorRef c = white(0.12);
  return c;
}
ODColorRef digitalLightroomScrollViewFrameColor() {
  static const ODColorRef c = white(0.15);
  return c;
}
ODColorRef iconSelectionColor() {
  static const ODColorRef c = white(0.831);
  return c;
}
// Shares the selection colour's object, so frame and selection cannot differ unless this gets a
// colour of its own.
ODColorRef iconSelectionFrameColor() { return iconSelectionColor(); }
ODColorRef iconSelectionLightroomColor() {
  static const ODColorRef c = white(0.225);
  return c;
}
ODColorRef iconSelectionLightroomFrameColor() {
  static const ODColorRef c = white(0.3);
  return c;
}
// The first entry is the same object that fileBrowserDigitalLightroomColor answers. The list is
// static, so the returned reference stays valid between calls.
const std::vector<ODColorRef>& controlAlternatingRowBackgroundLightroomColors() {
  static const std::vector<ODColorRef> colors{fileBrowserDigitalLightroomColor(), white(0.16)};
  return colors;
}
// A grey stored as RGB: components() has three entries here, against one for the greys made by
// white().
ODColorRef iconInactiveSelectionColor() {
  static const ODColorRef c = rgb(0.931, 0.931, 0.931);
  return c;
}
ODColorRef brownLotusPicColor() { return rgb(0.26666666666666666, 0, 0); }
ODColorRef grayLotusPicColor() { return rgb(k119, k119, k119); }
ODColorRef lightBluLotusPicColor() { return rgb(k119, k119, 1); }
ODColorRef lightGreenLotusPicColor() { return rgb(k119, 1, k119); }
ODColorRef lightCyanLotusPicColor() { return rgb(k119, 1, 1); }
ODColorRef lightRedLotusPicColor() { return rgb(1, k119, k119); }
ODColorRef lightMagentaLotusPicColor() { return rgb(1, k119, 1); }
ODColorRef yellowLotusPicColor() { return rgb(1, 1, 0); }
ODColorRef lightWhiteLotusPicColor() { return rgb(1, 1, 1); }
ODColorRef adjustComposerLabelColor() { return white(0.949); }
// The grey of the enabled label at half alpha; isEqualToColor tells the two apart by alpha alone.
ODColorRef adjustComposerLabelDisabledColor() { return white(0.949, 0.5); }
ODColorRef adjustComposerHeaderColor() {
  static const ODColorRef c = ODColor::colorWithPatternImageNamed("header_bg");
  return c;
}
ODColorRef adjustListViewItemBackgroundColor() { return white(0.306); }
ODColorRef adjustComposerBottomColor() { return white(0.137); }
ODColorRef adjustComposerTitleColor() { return white(0.812); }
ODColorRef adjustComposerBrowserViewBackgroundColor() {
  return rgb(0.1607843137254902, 0.1607843137254902, 0.1607843137254902);
}
ODColorRef selectedTabTopBorderColor() { return rgb(0.31, 0.63, 0.96); }
ODColorRef selectedTabBottomBorderColor() { return rgb(0.12, 0.4, 0.98); }
ODColorRef selectedTabGradientTopColor() { return rgb(0.43, 0.72, 0.98); }
ODColorRef selectedTabGradientBottomColor() { return rgb(0.13, 0.52, 0.98); }
ODColorRef tabTopBorderColor() { return white(0.78); }
ODColorRef tabBottomBorderColor() { return white(0.65); }
// Kept as a system colour, so name() answers "whiteColor", unlike lightWhiteLotusPicColor, which
// has the same RGB levels but no name.
ODColorRef tabBackgroundColor() { return ODColor::systemColorNamed("whiteColor"); }
ODColorRef mosaicLayoutSplitterColor() { return rgb(0.1, 0.5, 1); }
ODColorRef collageGroupLabelColor() { return white(0.65); }
ODColorRef grayScrollViewSeparatorColor() { return white(0.22); }

}  // namespace od
