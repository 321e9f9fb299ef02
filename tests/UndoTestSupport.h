// Test support: the core started as the program starts it, the shared backend context
// over a fresh parameter record and user defaults held in a dictionary, and documents
// with a data bridge whose undo manager is the document model's own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"

namespace od::testsupport {

using ContextPtr = CGPtr<CGContext>;

struct FakeBridge : ODImageDocumentData {
  ODUndoManager undo;
  int changeNotes = 0;
  int imageUpdates = 0;
  ODUndoManaging* undoManager() override { return &undo; }
  void didChangeValueForKey(const std::string& key) override { changeNotes += key == "changeCount"; }
  void updateImageContext() override { ++imageUpdates; }
};

/// A document with its bridge (the document holds the bridge only weakly).
struct Doc {
  std::shared_ptr<ODDocumentData> data;
  std::shared_ptr<FakeBridge> bridge;
  ODDocumentData* get() const { return data.get(); }
  T_BildRecS* rec() const { return data->bildPtr(); }
};

/// A context whose bytes count up from seed.
inline ContextPtr filledContext(std::size_t w, std::size_t h, std::size_t bpp, bool gray, std::uint8_t seed) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, bpp, gray ? kODQModelGray : kODQModelRGB, false));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i) p[i] = std::uint8_t(i * 7 + seed);
  return c;
}

/// The bytes of the pixel at (x, y) in Quartz coordinates (y up).
inline const std::uint8_t* pixelAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  return static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) +
         (CGBitmapContextGetHeight(c) - 1 - y) * CGBitmapContextGetBytesPerRow(c) + x * bpp;
}

/// An 8-bit grey context filled with the level (0 to 1).
inline ContextPtr grayFilled(std::size_t w, std::size_t h, double level) {
  ContextPtr c(ODQCreateGrayBitmapContext(w, h, 8));
  CGContextSetGrayFillColor(c.get(), level, 1);
  CGContextFillRect(c.get(), ODQGetBitmapContextBounds(c.get()));
  return c;
}

/// An opaque xRGB context whose pixel (x, y) (Quartz coordinates) is
/// (10 x, 10 y, 77 + blueStep x).
inline ContextPtr patterned(std::size_t w, std::size_t h, int blueStep = 0) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      auto* p = const_cast<std::uint8_t*>(pixelAt(c.get(), x, y));
      p[1] = std::uint8_t(10 * x);
      p[2] = std::uint8_t(10 * y);
      p[3] = std::uint8_t(77 + blueStep * int(x));
    }
  return c;
}

// The core's wiring is the program's own (startCore). The one outside service replaced
// is the preferences file: each test gets user defaults of its own that start as a
// fresh installation's, holding exactly the registered defaults.
class CoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    T_ParameterRec* p = test::resetCurrentParameterRecord();
    ASSERT_TRUE(p);
    params = p;
    context = ODBContextManager::sharedInstance();
    savedJob_ = JobState::of(*context);
    defaults = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
    defaults->setBool(false, "ODKeepUndoInMemory");
    defaults->setInteger(10, "ODMaximumUndoSteps");
    context->setStandardUserDefaults(defaults);
    setUndoDiskWarningShown(false);
    setVolumeFreeSpaceProbe([](const std::string&) { return std::uint64_t(1) << 40; });
    startCore();
  }
  void TearDown() override {
    setVolumeFreeSpaceProbe(nullptr);
    resetHostServices();
    context->setStandardUserDefaults(nullptr);
    savedJob_.restore(*context);
    for (const auto& d : getOpenDocuments()) removeOpenDocument(d.get());
  }

  /// An open document of one layer holding image (and alpha when given).
  Doc newDocument(ContextPtr image, ContextPtr alpha = {}) {
    Doc d{ODDocumentData::create(context), std::make_shared<FakeBridge>()};
    d.bridge->undo.setLevelsOfUndo(10);
    d.data->setImageDataBackRef(d.bridge);
    addOpenDocument(d.data);
    if (image) {
      setImageDimensions(d.get(), SInt64(CGBitmapContextGetWidth(image.get())),
                         SInt64(CGBitmapContextGetHeight(image.get())));
      d.rec()->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(image.get()));
      getLayerList(d.get())->front()->setImageContext(image.get());
      getLayerList(d.get())->front()->setImageAlphaContext(alpha.get());
    }
    return d;
  }

  ODBSharedContextManager* context = nullptr;
  T_ParameterRec* params = nullptr;
  std::shared_ptr<ODDictionaryUserDefaults> defaults;

 private:
  // The shared context's per-job state, as the test found it: a test that silences the
  // messages or runs as a script must not leave the next test (of another suite, in the
  // same process) without them.
  struct JobState {
    bool messageNormal, showNotifications, scriptActive, unattended, abortValue;
    static JobState of(const ODBContextManager& c) {
      return {c.messageNormal, c.showNotifications, c.scriptActive, c.unattended, c.abortValue};
    }
    void restore(ODBContextManager& c) const {
      c.messageNormal = messageNormal;
      c.showNotifications = showNotifications;
      c.scriptActive = scriptActive;
      c.unattended = unattended;
      c.abortValue = abortValue;
    }
  };
  JobState savedJob_{};
};

}  // namespace od::testsupport
