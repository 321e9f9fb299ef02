// Shared by the tests of this folder: a document of one layer whose undo steps land in
// a real undo manager, and row access.
#pragma once

#include <cstring>
#include <memory>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/Undo/ODUndoManager.h"

namespace od::test {

struct UndoBridge : ODImageDocumentData {
  ODUndoManager undo;
  ODUndoManaging* undoManager() override { return &undo; }
};

struct TestDocument {
  std::shared_ptr<ODDocumentData> data;
  std::shared_ptr<UndoBridge> bridge;
  ODDocumentData* get() const { return data.get(); }
};

inline ODBContextManager* sharedTestContext() {
  if (!currentParameterRecord()) {
    auto* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
    assignParameterRecordDefaultValues(p);
    setCurrentParameterRecord(p);
  }
  ODUserDefaultsBridge::sharedUserDefaults()->setParamPtr(currentParameterRecord());
  ODBContextManager::sharedInstance()->setStandardUserDefaults(std::make_shared<ODDictionaryUserDefaults>());
  return ODBContextManager::sharedInstance();
}

/// A document of the image's size holding it (and the alpha when given).
inline TestDocument documentWith(CGContextRef image, CGContextRef alpha = nullptr) {
  TestDocument d{ODDocumentData::create(sharedTestContext()), std::make_shared<UndoBridge>()};
  d.data->setImageDataBackRef(d.bridge);
  T_BildRecS* r = d.data->bildPtr();
  r->Breite = SInt64(CGBitmapContextGetWidth(image));
  r->Hoehe = SInt64(CGBitmapContextGetHeight(image));
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(image));
  setCurrentImageContext(d.get(), image);
  if (alpha) setCurrentAlphaContext(d.get(), alpha);
  return d;
}

inline std::uint8_t* rowOf(CGContextRef c, std::size_t y = 0) {
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

}  // namespace od::test
