// The kernels of the image filters, one per filter, each reading its filter's inputs and
// answering the output (null when there is none: a missing input image, an extent beyond
// the budget). The catalogue's data file names them; the generated registration binds
// them to their filters.
#pragma once

#include "Platform/CoreImage/CIFilter.h"

namespace od::cifilters {

CIImageRef colorInvert(const CIFilter& f);
CIImageRef sepiaTone(const CIFilter& f);
CIImageRef colorControls(const CIFilter& f);
CIImageRef exposureAdjust(const CIFilter& f);
CIImageRef gammaAdjust(const CIFilter& f);
CIImageRef colorMonochrome(const CIFilter& f);
CIImageRef colorMap(const CIFilter& f);
CIImageRef gaussianBlur(const CIFilter& f);
CIImageRef boxBlur(const CIFilter& f);
CIImageRef unsharpMask(const CIFilter& f);
CIImageRef sharpenLuminance(const CIFilter& f);
CIImageRef pixellate(const CIFilter& f);
CIImageRef crop(const CIFilter& f);
CIImageRef affineTransform(const CIFilter& f);
CIImageRef twirlDistortion(const CIFilter& f);
CIImageRef dotScreen(const CIFilter& f);
CIImageRef affineTile(const CIFilter& f);
CIImageRef constantColor(const CIFilter& f);
CIImageRef checkerboard(const CIFilter& f);
CIImageRef linearGradient(const CIFilter& f);
CIImageRef radialGradient(const CIFilter& f);
CIImageRef dissolveTransition(const CIFilter& f);
CIImageRef disintegrateWithMask(const CIFilter& f);
CIImageRef sourceOver(const CIFilter& f);
CIImageRef multiplyBlend(const CIFilter& f);
CIImageRef screenBlend(const CIFilter& f);
CIImageRef darkenBlend(const CIFilter& f);
CIImageRef lightenBlend(const CIFilter& f);
CIImageRef differenceBlend(const CIFilter& f);

}  // namespace od::cifilters
