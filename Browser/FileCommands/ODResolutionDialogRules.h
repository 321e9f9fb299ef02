// The value rules of the browser's JPEG resolution dialog without a toolkit: its range
// and the print-size texts of one picture.
#pragma once

#include <string>

namespace od {

/// Pixels per inch brought into 10 to 4800 (a value that is not a number becomes 72).
double clampedJPEGResolution(double pixelsPerInch);

/// The print size of a picture at a resolution: "3000 x 2000", "10.00 x 6.67" (inches)
/// and "25.40 x 16.93" (centimetres); all three empty without a width (several files).
struct ODPrintSizeTexts {
  std::string pixels, inches, centimetres;
};
ODPrintSizeTexts printSizeTexts(long width, long height, double pixelsPerInch);

}  // namespace od
