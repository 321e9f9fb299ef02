// Velcron, the automatic colour enhancement: one fixed-layout parameter record that an
// analysis fills with statistics of an image and a correction turns into lookup tables,
// which a per-pixel kernel then applies. The engine allocates nothing, reports nothing
// and keeps no state besides its constant tables; the caller owns the record, and callers
// copy records byte for byte.
#pragma once

#include <cstdint>
#include <type_traits>

namespace od {

/// One control point of a curve: input and output, both normally 0 to 255.
struct SAkimaPoint {
  std::int16_t x;
  std::int16_t y;
};

/// A hue curve of the colour shift: its points (the hue curves use the first 13) and the
/// curve through them.
struct STrackParm {
  SAkimaPoint points[32];
  std::uint8_t curve[256];
};

/// The tables the per-pixel kernel reads.
struct SCorrectorTables {
  std::uint8_t RedConversionTable[256];    // input curves per channel: cast correction and tone
  std::uint8_t GreenConversionTable[256];
  std::uint8_t BlueConversionTable[256];
  std::uint8_t BlackFactorTable[256];      // weight of the per-hue chroma change by grey level
  std::uint8_t BlackLimitTable[256];       // per hue index: the near-neutral band of the analysis
  std::uint8_t ColorWeightTable[256];      // per hue index: weight of near-neutral inks, in 1/256
  std::uint8_t CyanConversionTable[256];   // one ink's share of the density index
  std::uint8_t MagentaConversionTable[256];
  std::uint8_t YellowConversionTable[256];
  std::uint8_t HueFactorTable[256];        // per hue index: chroma change, 128 = none
  std::uint8_t HueAdjustTable[256];        // per hue index: hue rotation, 128 = none
  std::uint8_t SquareValueTable[256];      // 64 - ((i - 128)^2 >> 8)
  std::uint16_t DivTable[256];             // ((2^24 / i) + 128) >> 8; 65,535 for 0 and 1
  std::uint16_t DivTable6[256];            // 65,536 / (6 i); 255 for 0
  std::uint8_t RedAdjustTable[256];        // output curves, indexed by ink (0 = white)
  std::uint8_t GreenAdjustTable[256];
  std::uint8_t BlueAdjustTable[256];
  double TintFactor;                       // 0 or less: no tint
  std::uint8_t TintCurveR[256];
  std::uint8_t TintCurveG[256];
  std::uint8_t TintCurveB[256];
};

/// The Velcron parameter record: statistics, tables, user parameters, colour-shift curves.
struct VelcronParms {
  std::int64_t mHistogram[256];            // density index of the analysed pixels
  SCorrectorTables mCurves;
  std::uint8_t mCyanAdjustTable[256];      // colour-cast curves per ink
  std::uint8_t mMagentaAdjustTable[256];
  std::uint8_t mYellowAdjustTable[256];
  std::uint8_t mCurvePoints[3][10];        // per tone band: density, mean inks, cast points
  std::int64_t mColor[3][3];               // per tone band: weighted ink sums of near-neutral pixels
  std::int64_t mCount[3];                  // per tone band: their number
  std::int64_t mTotalCount;                // pixels of every analysed image, sampled or not
  std::int16_t mCorrectionAmount;          // 255 = the cast curves as computed
  std::int16_t mBrightnessFactor;          // density: positive darkens
  std::int16_t mContrastStrength;          // positive stretches the tonal range
  std::int16_t mColourtemp;                // positive warmer
  double mSaturationAmount;                // 1.0 = neutral
  double mTintFactor;                      // 0 = none, up to 1
  std::int16_t mTintAngle;                 // degrees, 0 to 359
  STrackParm mTrackParm[2];                // [0] hue factor, [1] hue adjustment
  std::uint8_t mHueAdjustCurve[128][256];  // colour-field variants (102 used)
  std::uint8_t mHueFactorCurve[128][256];
  std::int16_t mHueAdjustPos;
  std::int16_t mHueFactorPos;
  std::int16_t mOrgHueAdjustPos;
  std::int16_t mOrgHueFactorPos;
  STrackParm mOrgTrackParm[2];             // the hue curves when the colour was picked
  std::uint8_t baseColor[3];               // red, green, blue
  std::uint8_t baseCorrectedColor[3];
  std::uint8_t destColor[3];
  double mDev;                             // largest deviation from the mean over the colour field
  std::int16_t mActPoint;                  // hue-curve point nearest the picked colour, or -1
  double mDelta;
};

static_assert(std::is_trivially_copyable_v<VelcronParms>, "records are copied byte for byte");
static_assert(std::is_standard_layout_v<VelcronParms>, "a fixed-layout record");

/// The engine's working state as the dialogs and the layer entries hand it over: the
/// parameter record itself, which holds the statistics, the settings and the tables.
using VelcronEngineState = VelcronParms;

/// Pixel layouts the analysis and the kernel accept (R, G, B positions count samples).
enum VelcronLayout : int {
  kVelcronLayoutXRGB8 = 0,    // 4 bytes: alpha or padding, R, G, B
  kVelcronLayoutRGB8 = 1,     // 3 bytes: R, G, B
  kVelcronLayoutARGB16 = 2,   // 8 bytes: alpha, R, G, B (16-bit samples)
  kVelcronLayoutRGBA16 = 3,   // 8 bytes: R, G, B, alpha
  kVelcronLayoutRGB16 = 4,    // 6 bytes: R, G, B
  kVelcronLayoutRGBFloat = 5  // 12 bytes: R, G, B as floats 0.0 to 1.0
};

// Widths, heights and their product are 64-bit counts, so that images wider or taller
// than 32,767 pixels are analysed and corrected whole (16-bit counts wrapped them).

/// Zeroes the record, fills its constant and computed tables and the default parameters,
/// then applies preset 1 to 7 (others: the defaults only).
void initVelcronEngine(VelcronParms* parms, int preset);
/// Zeroes the statistics only: histogram, band sums and counts, total count.
void clearVelcronStatistics(VelcronParms* parms);
/// Adds the statistics of one block of rows to the record; blocks may follow one another.
void accumulateVelcronStatistics(VelcronParms* parms, const void* pixels, std::int64_t bytesPerRow,
                                 std::int64_t width, std::int64_t height, int layout);
/// Builds the cast curves, the input and output tables and the tint curves from the
/// statistics and the parameter fields; may be called again after a parameter changes.
void computeVelcronCorrection(VelcronParms* parms);
/// Runs every pixel of the rows through the tables, in place; alpha is never touched.
void applyVelcronCorrection(VelcronParms* parms, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                            std::int64_t height, int layout);
/// Sets the correction parameters and hue tables from a position in the dialog's circular
/// field: radius 0 to 1, angle 0 to 360 degrees. Radius exactly 0 loads stored preset 1.
void setVelcronFieldPosition(VelcronParms* parms, double radius, double angle);
/// Builds the hue-curve variants around the picked colour and renders the 256 x 256
/// colour field (1,024 bytes per row: a zero byte, then red, green, blue).
void renderVelcronColorField(VelcronParms* parms, std::uint8_t* field);
/// Shifts the hue curves for a position (0 to 255 each) in the colour field.
void shiftVelcronColorCurves(VelcronParms* parms, int column, int row);
/// Keeps the current hue curves as those the shifts start from.
void saveVelcronTrackCurves(VelcronParms* parms);

/// The hue index of an 8-bit colour: 0 red, about 43 yellow, 85 green, 128 cyan, 171 blue,
/// 213 magenta; 0 for greys. divTable6 is the record's DivTable6.
int velcronHueIndex(int red, int green, int blue, const std::uint16_t* divTable6);

/// Runs one row of 8-bit (layout 0 or 1) pixels through the tables.
void correctVelcronRow8(std::uint8_t* row, std::int64_t width, int layout, const SCorrectorTables& curves,
                        double saturation);

}  // namespace od
