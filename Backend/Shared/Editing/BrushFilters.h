// The filters the dodge, burn, blur, sharpen and sponge brushes apply under the brush,
// as our own kernels behind the named-filter interface of the brush overlays, under the
// filter names the brushes ask for:
//   "CIHighlightShadowAdjust" inputShadowAmount (0), inputHighlightAmount (1)
//   "CIGammaAdjust"           inputPower (1)
//   "CIColorMatrix"           inputRVector, inputGVector, inputBVector, inputAVector
//                             (rows of the identity), inputBiasVector (0, 0, 0, 0)
//   "CIGaussianBlur"          inputRadius (10): the standard deviation in pixels
//   "CISharpenLuminance"      inputSharpness (0.4), inputRadius (1.69)
//   "CIColorControls"         inputSaturation (1), inputBrightness (0), inputContrast (1)
// The values in brackets are the identity (neutral) values. Images are 8-bit ARGB with
// premultiplied alpha first or 16-bit RGBA with premultiplied alpha last (little-endian);
// any other image is read as 8-bit ARGB. Colours are worked on unpremultiplied in 0..1,
// blurs on premultiplied samples with the image's edges repeated outwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/BrushOverlays.h"

namespace od {

class ODBrushFilter : public ODNamedFilter {
 public:
  /// The filter of that name with its identity values; null for a name not listed above.
  static std::shared_ptr<ODBrushFilter> filterWithName(const std::string& name);

  std::string name() const override { return name_; }
  /// Scalars are one-element vectors. Unknown keys are ignored.
  void setValue(const std::string& key, std::vector<double> value);
  std::vector<double> value(const std::string& key) const;
  /// The attribute's identity value; empty for an unknown key.
  std::vector<double> identityValue(const std::string& key) const;
  /// A new image of the input's size and layout (the caller releases); null when the
  /// input is null or the memory cannot be had.
  CGImageRef createOutputImage(CGImageRef input) override;

 private:
  explicit ODBrushFilter(std::string name, std::map<std::string, std::vector<double>> identity)
      : name_(std::move(name)), identity_(identity), values_(std::move(identity)) {}
  double scalar(const char* key) const;

  std::string name_;
  std::map<std::string, std::vector<double>> identity_;
  std::map<std::string, std::vector<double>> values_;
};

}  // namespace od
