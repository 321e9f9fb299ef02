// The open image's way of applying an adjustment set: one dispatch over the bridge's
// own apply members, with the values each effect hands to every way of applying.
#include <set>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

namespace {
// Synchronous refresh means the image is brought up to date within each call, so a following
// effect that reads imageWidth or imageHeight sees the new size.
constexpr ODForwarding kAdjustmentRefresh{nullptr, ODForwarding::Refresh::synchronous};
}  // namespace

// The refusal is tested before anything else, so a refused call neither reads the preference nor
// reaches the core. The kind of white point is not a parameter: it is read from the user defaults
// at the moment of the call.
void ODImageDocumentDataBridge::applyWhiteCorrectionWithColor(double red, double green, double blue) {
  if (refusesChange()) return;
  forward(kAdjustmentRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    correctWhiteWithColor(c, d, red, green, blue, int(standardUserDefaultInteger(c, "ODWhitePointKind")));
  });
}

// Effects run in the order in which the set holds them, each on the result of the one before, so
// another order can give another picture. A null type list admits all types, while an empty one
// admits none. Nothing is returned, so a skipped or refused effect is not reported to the caller.
void ODImageDocumentDataBridge::applyImageEffects(const ODImageEffects& effects, const std::set<unsigned>* types) {
  for (const ODImageEffectPtr& effect : effects.effects()) {
    if (!effect->isUsed() || (types && !types->count(effect->effectType()))) continue;
    ODImageEffectBase* e = effect.get();
    // The first cast that succeeds decides the branch. An effect of a type that is not named in
    // this chain is passed over without a word, so a new effect type needs its own branch here.
    if (auto* color = dynamic_cast<ODImageEffectBrightnessContrast*>(e)) {
      const auto v = color->effectiveValues();
      applyBrightnessContrastHueByBrightnessRed(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    } else if (auto* curve = dynamic_cast<ODImageEffectBrightnessWithCurve*>(e)) {
      if (curve->curveIsUsable()) applyBrightness(curve->effectiveStrength(), curve->curve);
    } else if (auto* levels = dynamic_cast<ODImageEffectLevels*>(e)) {
      const auto v = levels->effectiveValues();
      applyLevelsWithLow(v.low, v.gamma, v.high, v.outLow, v.outHigh);
    } else if (auto* hs = dynamic_cast<ODImageEffectHighlightsShadows*>(e)) {
      if (hs->amountsAreUsable()) applyHighlights(hs->highlights, hs->shadows);
    } else if (auto* white = dynamic_cast<ODImageEffectWhiteCorrection*>(e)) {
      double rgb[3];
      if (white->effectiveColor(rgb)) applyWhiteCorrectionWithColor(rgb[0], rgb[1], rgb[2]);
    } else if (auto* curves = dynamic_cast<ODImageEffectCurves*>(e)) {
      if (curves->curvesAreUsable()) applyRedCurve(curves->redCurve, curves->greenCurve, curves->blueCurve);
    } else if (auto* balance = dynamic_cast<ODImageEffectColorBalance*>(e)) {
      const auto s = balance->effectiveShifts();
      applyColorBalanceShadowCR(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], balance->preserveLuminosity);
    } else if (auto* sharpen = dynamic_cast<ODImageEffectSharpenEdges*>(e)) {
      // A sharpness of 0 or less, or a NaN, fails this comparison and leaves the pixels alone.
      if (sharpen->effectiveSharpness() > 0)
        applySharpenEdges(sharpen->effectiveSharpness(), sharpen->isNormalMethod(), nullptr, nullptr);
    } else if (auto* crop = dynamic_cast<ODImageEffectCropAndStraighten*>(e)) {
      if (!crop->isUsableCrop()) continue;
      // The size is read here and not before the loop, because the crop fractions refer to the
      // picture as it stands just before its own rotation.
      const CGSize original = CGSizeMake(double(imageWidth()), double(imageHeight()));
      if (!(original.width > 0 && original.height > 0)) continue;
      const CGRect rect = crop->imageCropRect(original);
      const double angle = crop->straighteningAngle();
      if (angle != 0) applyRotationWithAngle(angle);
      // The rotation can change the size, so it is read again. The margins need the crop rectangle
      // in the old size as well as the size they are to be cut from; with an angle of 0 the
      // rotation is skipped and both sizes are equal.
      const CGSize rotated = CGSizeMake(double(imageWidth()), double(imageHeight()));
      const auto m = ODImageEffectCropAndStraighten::marginsForCrop(rect, angle, original, rotated);
      changeMarginsForTop(m.top, m.bottom, m.left, m.right);
    }
  }
}

}  // namespace od
