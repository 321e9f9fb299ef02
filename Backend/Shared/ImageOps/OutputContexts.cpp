/*
 * Prepares bitmap contexts for output, either by converting one in place through a colour profile
 * or by drawing part of one into a new context. The two functions share no state and report no
 * reason when they decline: the first leaves the pixels alone, the second returns null.
 */
#include "Backend/Shared/ImageOps/OutputContexts.h"

#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

void matchContextFromProfile(ODBContextManager* manager, CGContextRef bitmapContext, bool profileValid,
                             const std::string& profileURL) {
  if (!bitmapContext || !profileValid || ODQIsBitmapContextGray(bitmapContext)) return;
  ODUserDefaultsBridge* defaults = manager ? manager->userDefaults() : ODUserDefaultsBridge::sharedUserDefaults();
  if (!defaults || defaults->integerForKey("useColorSyncMatching") == 0) return;
  convertContextFromProfile(bitmapContext, profileURL, renderingIntentPreference(manager));
}

CGContextRef createContextFromContextRect(CGContextRef source, std::int64_t bitsPerPixel,
                                          const RGBColor* /*colorPalette*/, bool antialias, CGRect fromRect,
                                          CGRect toRect) {
  if (!source || bitsPerPixel < 0) return nullptr;
  const double tw = toRect.size.width, th = toRect.size.height;
  // Only the size of toRect counts, cut to whole pixels: 2.9 by 3.2 gives 2 by 3. A side below 1,
  // negative or NaN becomes 0 and ends in null.
  const std::size_t w = tw > 0 ? std::size_t(tw) : 0, h = th > 0 ? std::size_t(th) : 0;
  if (w == 0 || h == 0) return nullptr;
  CGContextRef copy = nullptr;
  if (bitsPerPixel <= 32) copy = ODQCreateARGBBitmapContext(w, h);
  else if (bitsPerPixel == 64) copy = ODQCreateRGB16BitmapContext(w, h, true);
  if (!copy) return nullptr;
  const CGRect whole = CGRectMake(0, 0, double(w), double(h));
  // Saving the state confines the anti-aliasing choice to this drawing, so the caller does not
  // inherit it.
  CGContextSaveGState(copy);
  CGContextSetShouldAntialias(copy, antialias);
  CGContextClearRect(copy, whole);
  ODQCopyContextRect(source, copy, nullptr, fromRect, whole);
  CGContextRestoreGState(copy);
  return copy;
}

}  // namespace od
