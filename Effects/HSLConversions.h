// Hue, saturation and lightness for the colour effects, the colour temperature and the
// vignetting correction: the one conversion pair of the editing engine's tone kernels
// (rgbToHSL, hslToRGB; all values 0-1, hue -1 for a grey colour).
#pragma once

#include "Backend/Shared/Editing/ToneKernels.h"
