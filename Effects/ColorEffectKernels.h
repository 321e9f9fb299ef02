// One-pass colour effects on 32- and 64-bit RGB contexts: each pixel changes from its
// own red, green and blue alone. Other depths are left unchanged; the alpha or skipped
// component is never touched.
#pragma once

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Each channel becomes the mean of the other two (integer halves).
void applyAtmosphereToContext(CGContextRef context);
/// r = 1.5 |R - G - B|, g = 1.5 |G - B - r|, b = 1.5 |B - r - g|, each limited to the maximum.
void applyFreezeToContext(CGContextRef context);
/// False colour from the mean brightness: hue (360 - m) / 360, saturation 0.75.
void applyThermicToContext(CGContextRef context);
/// mode 1 inverts the HSL lightness; any other mode reflects the hue about green.
void invertHueOrLuminance(CGContextRef context, int mode);
/// rightward 0: (R, G, B) becomes (G, B, R); otherwise (B, R, G).
void shiftColorChannels(CGContextRef context, int rightward);

}  // namespace od
