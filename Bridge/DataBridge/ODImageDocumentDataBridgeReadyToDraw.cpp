// The model's ready-to-draw images: the bitmap the image view draws (the layers composed
// over the background with the pending adjustments and the floating selection, or the
// current layer itself for a plain picture), kept up to date by the view's updates and
// handed out whole, for a changed rectangle, matched to the document's profile or scaled.
// The editing engine builds it (ReadyToDrawEntries.h); these members only forward.
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/Editing/ReadyToDrawEntries.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

void ODImageDocumentDataBridge::updateImageReadyToDrawContext() {
  forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    buildReadyToDrawContext(context, document, nullptr);
  });
}

CGRect ODImageDocumentDataBridge::updateImageReadyToDrawContextShowing(CGRect shown) {
  CGRect composed = CGRectNull;
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    updateReadyToDrawContextShowing(context, document, shown, nullptr, &composed);
  });
  return composed;
}

void ODImageDocumentDataBridge::updateImageReadyToDrawContextInRect(CGRect rect) {
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    updateReadyToDrawContextInRect(context, document, rect);
  });
}

CGImageRef ODImageDocumentDataBridge::newReadyToDrawImage() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    return makeUpdatedReadyToDrawImage(context, document, false);
  });
}

CGImageRef ODImageDocumentDataBridge::newReadyToDrawImageMatchedWithProfile() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    CGImageRef image = makeUpdatedReadyToDrawImage(context, document, true);
    // A picture kept in its own profile for colour matching to show (a print, its
    // preview) is matched into the working colours as the screen shows it: a profile
    // attached to the image is only a label to the drawing that takes it.
    const std::string own = profileKeptForScreen(document);
    const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
    CGContextRef ready = getReadyToDrawContext(document);
    if (!image || own.empty() || !p || !p->useColorSyncMatching || !ready || ODQIsBitmapContextGray(ready))
      return image;
    CGPtr<CGContext> matched(ODQDuplicateBitmapContext(ready));
    if (!matched || !convertContextFromProfile(matched.get(), own, renderingIntentPreference(context))) return image;
    CGImageRef shown = CGBitmapContextCreateImage(matched.get());
    if (!shown) return image;
    CGImageRelease(image);
    return shown;
  });
}

CGImageRef ODImageDocumentDataBridge::newCachedReadyToDrawImage() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    return makeCachedReadyToDrawImage(context, document, false);
  });
}

CGImageRef ODImageDocumentDataBridge::newCachedReadyToDrawImageMatchedWithProfile() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    return makeCachedReadyToDrawImage(context, document, true);
  });
}

CGImageRef ODImageDocumentDataBridge::newCachedReadyToDrawImageMatchedWithProfileScaledToSize(
    CGSize size, std::int32_t interpolation) {
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return makeScaledReadyToDrawImage(context, document, true, CGInterpolationQuality(interpolation), size.width,
                                      size.height);
  });
}

CGImageRef ODImageDocumentDataBridge::newUpdatedImageReadyToDrawForRect(CGRect rect) {
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return makeUpdatedReadyToDrawImageForRect(context, document, rect);
  });
}

CGContextRef ODImageDocumentDataBridge::cachedImageReadyToDrawContext() {
  return getReadyToDrawContext(_docData.get());
}

CGContextRef ODImageDocumentDataBridge::newSelectedContext() {
  return forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    return retainFloatingSelectionContext(context, document);
  });
}

bool ODImageDocumentDataBridge::hasSelectedContext() {
  CGContextRef selected = newSelectedContext();
  if (!selected) return false;
  CGContextRelease(selected);
  return true;
}

}  // namespace od
