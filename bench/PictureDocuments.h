// What the benchmarks of the picture documents share: the core started with its
// preferences as the program has them once read, and the benchmark picture (VipsComparison.h)
// as a document of one layer or three (the three share its pixels; each is read).
#pragma once

#include <memory>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "VipsComparison.h"

namespace od::bench {

class PictureDocuments {
 public:
  PictureDocuments() {
    // The parameter record with its defaults (the preview switches live there).
    test::resetCurrentParameterRecord();
    startCore();
    defaults = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
    ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
  }
  /// The picture as a document, made once.
  const std::shared_ptr<ODImageDocumentDataBridge>& document(bool wide, bool three) {
    auto& d = documents_[wide][three];
    if (d) return d;
    d = ODImageDocumentDataBridge::create();
    ODDocumentData* data = d->docData().get();
    setImageDimensions(data, kWidth, kHeight);
    data->bildPtr()->BitsProPixel = wide ? 64 : 32;
    CGContextRef shared = picture(wide).get();
    getLayerList(data)->front()->setImageContext(shared);
    if (three) {
      setUseLayers(data, true);
      for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<ODBitmapLayer>();
        layer->setImageContext(shared);
        layer->setOpacity(0.5);
        getLayerList(data)->push_back(layer);
      }
    }
    return d;
  }
  std::shared_ptr<ODDictionaryUserDefaults> defaults;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> documents_[2][2];  // [wide][three layers]
};

}  // namespace od::bench
