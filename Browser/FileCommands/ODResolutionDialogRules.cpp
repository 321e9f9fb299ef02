/*
 * Limits a resolution and formats a picture's size in pixels, inches and centimetres with it.
 */
#include "Browser/FileCommands/ODResolutionDialogRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace od {

double clampedJPEGResolution(double pixelsPerInch) {
  // NaN needs its own answer because std::clamp would hand it back unchanged.
  if (!std::isfinite(pixelsPerInch)) return std::isnan(pixelsPerInch) ? 72.0 : (pixelsPerInch > 0 ? 4800.0 : 10.0);
  return std::clamp(pixelsPerInch, 10.0, 4800.0);
}

ODPrintSizeTexts printSizeTexts(long width, long height, double pixelsPerInch) {
  ODPrintSizeTexts texts;
  if (width <= 0) return texts;
  const double resolution = clampedJPEGResolution(pixelsPerInch);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%ld x %ld", width, height);
  texts.pixels = buffer;
  const double inchesWide = double(width) / resolution, inchesHigh = double(height) / resolution;
  std::snprintf(buffer, sizeof buffer, "%.2f x %.2f", inchesWide, inchesHigh);
  texts.inches = buffer;
  // Worked out from the unrounded inches: 2000 pixels at 300 give 16.93, where the printed 6.67
  // would give 16.94.
  std::snprintf(buffer, sizeof buffer, "%.2f x %.2f", inchesWide * 2.54, inchesHigh * 2.54);
  texts.centimetres = buffer;
  return texts;
}

}  // namespace od
