// Image stacks of DeltaVision microscopes: one focal plane, grey for one wavelength, a
// colour image with channels chosen by wavelength for two or three.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The channel (1 red, 2 green, 3 blue) of each of count wavelengths in nanometres.
void deltaVisionChannels(const SInt32* wavelengths, SInt32 count, SInt32* channels);

bool readDeltaVisionImage(const CodecReadArgs& args);

}  // namespace od
