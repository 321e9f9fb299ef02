#include "Backend/Shared/Undo/UndoStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Shared/Undo/UndoTestSupport.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using namespace od::testsupport;

class RectSelection : public ODSelection {
 public:
  explicit RectSelection(CGRect r) : r_(r) {}
  std::shared_ptr<ODSelection> copy() const override { return std::make_shared<RectSelection>(r_); }
  CGRect bounds() const override { return r_; }
  bool isRectangle() const override { return true; }

 private:
  CGRect r_;
};

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

std::uint64_t hashContext(std::uint64_t h, CGContextRef c) {
  if (!c) return hashBytes(h, "none", 4);
  h = hashBytes(h, CGBitmapContextGetData(c), ODQGetBitmapContextDataSize(c));
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  return hashBytes(h, &bpp, sizeof bpp);
}

/// Every part of a document that a step can save, in one number.
std::uint64_t documentHash(ODDocumentData* d) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const auto& layer : *getLayerList(d)) {
    h = hashContext(h, layer->imageContext());
    h = hashContext(h, layer->imageAlphaContext());
    const CGPoint p = layer->position();
    h = hashBytes(h, &p, sizeof p);
  }
  T_BildRecS* r = d->bildPtr();
  h = hashBytes(h, r->Palette, sizeof r->Palette);
  h = hashContext(h, getSelectionContext(d));
  h = hashContext(h, getSelectionMaskContext(d));
  for (int i = 0; i < 2; ++i) {
    h = hashBytes(h, &r->SliceArr[i].FrameRect, sizeof(Rect));
    if (Handle n = r->SliceArr[i].NameStr) h = hashBytes(h, *n, std::size_t(GetHandleSize(n)));
  }
  h = hashBytes(h, &r->Breite, sizeof r->Breite);
  return h;
}

Handle pascalHandle(const char* text) {
  const std::size_t n = std::strlen(text);
  Handle h = NewHandle(Size(n + 1));
  (*h)[0] = char(n);
  std::memcpy(*h + 1, text, n);
  return h;
}

class UndoStoreTest : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    doc = makeDocument();
  }

  /// Two 32-bit layers (the current one with alpha), a palette, two named slices and a
  /// floating selection with a mask.
  Doc makeDocument() {
    Doc d{ODDocumentData::create(context), std::make_shared<FakeBridge>()};
    d.bridge->undo.setLevelsOfUndo(10);
    d.data->setImageDataBackRef(d.bridge);
    addOpenDocument(d.data);
    setImageDimensions(d.get(), 6, 4);
    T_BildRecS* r = d.get()->bildPtr();
    r->BitsProPixel = 32;
    r->LossLessSaveMoeglich = 1;
    for (int i = 0; i < 256; ++i) r->Palette[i] = RGBColor{UInt16(i * 3), UInt16(i * 5), UInt16(i * 7)};
    ODLayerList* layers = getLayerList(d.get());
    layers->front()->setImageContext(filledContext(6, 4, 32, false, 1).get());
    layers->front()->setImageAlphaContext(filledContext(6, 4, 8, true, 2).get());
    auto second = std::make_shared<ODBitmapLayer>();
    second->setImageContext(filledContext(6, 4, 32, false, 3).get());
    layers->push_back(second);
    r->SliceAnz = 2;
    for (int i = 0; i < 2; ++i) {
      r->SliceArr[i].FrameRect = Rect{SInt16(i), 0, 2, 3};
      r->SliceArr[i].NameStr = pascalHandle(i ? "two" : "one");
    }
    d.data->setSelectionRegion(std::make_shared<RectSelection>(CGRectMake(1, 1, 2, 2)));
    setSelectionContext(d.get(), filledContext(2, 2, 32, false, 4).get());
    setSelectionMaskContext(d.get(), filledContext(2, 2, 8, true, 5).get());
    return d;
  }

  Doc doc;
};

/// Changes exactly what the flags say a step saves.
void changeCoveredParts(ODDocumentData* d, SInt16 flags) {
  T_BildRecS* r = d->bildPtr();
  ODLayerList* layers = getLayerList(d);
  if (flags & (kUndoPalette | kUndoEverything)) r->Palette[9].red ^= 0xFFFF;
  if (flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything)) {
    layers->front()->setImageContext(filledContext(6, 4, 32, false, 90).get());
    layers->front()->setImageAlphaContext(nullptr);
    if (flags & kUndoAllLayers) layers->back()->setImageContext(filledContext(6, 4, 32, false, 91).get());
  }
  if (flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything | kUndoSelectionOnly)) {
    setSelectionContext(d, filledContext(2, 2, 32, false, 92).get());
    setSelectionMaskContext(d, nullptr);
  }
  if (flags & (kUndoPixelsAndSlices | kUndoEverything)) {
    r->SliceArr[1].FrameRect.bottom = 40;
    freeHandleAndClearRef(&r->SliceArr[1].NameStr);  // the step must not lean on it
    r->SliceArr[1].NameStr = pascalHandle("renamed");
  }
  layers->front()->setPosition(CGPointMake(5, 5));  // geometry: saved by every step
}

TEST_F(UndoStoreTest, ChangeThenUndoGivesBackTheSamePixelsForEveryFlagKind) {
  const SInt16 kinds[] = {0x01, 0x02, 0x04, 0x08, 0x22, 0x40, 0x0B, 0x2B};
  for (bool inMemory : {false, true}) {
    for (SInt16 flags : kinds) {
      defaults->setBool(inMemory, "ODKeepUndoInMemory");
      Doc d = makeDocument();
      const std::uint64_t before = documentHash(d.get());
      registerUndoStep(context, d.get(), 11, flags, true);
      ASSERT_TRUE(d.bridge->undo.canUndo()) << flags;
      EXPECT_EQ(d.bridge->undo.undoActionName(), "Rotate");
      changeCoveredParts(d.get(), flags);
      const std::uint64_t after = documentHash(d.get());
      ASSERT_NE(after, before) << flags;
      ASSERT_TRUE(d.bridge->undo.undo());
      EXPECT_EQ(documentHash(d.get()), before) << "flags " << flags << " memory " << inMemory;
      if (flags & kUndoEverything) {
        EXPECT_EQ(d.get()->bildPtr()->HFarbe.red, 0xFFFF);
        EXPECT_EQ(d.get()->bildPtr()->VFarbe.red, 0);
      }
      ASSERT_TRUE(d.bridge->undo.redo());
      EXPECT_EQ(documentHash(d.get()), after) << "redo, flags " << flags << " memory " << inMemory;
      removeOpenDocument(d.get());
    }
  }
}

TEST_F(UndoStoreTest, StepFileHoldsOnlyWhatTheFlagsAskFor) {
  struct Case {
    SInt16 flags;
    bool inMemory;
    std::uintmax_t size;
  };
  const std::uintmax_t image = 20 + 6 * 4 * 4, alpha = 20 + 6 * 4, selection = 20 + 2 * 2 * 4, mask = 20 + 2 * 2;
  const Case cases[] = {
      {0x01, false, 1536},
      {0x02, false, image + alpha + selection + mask},
      {0x22, false, image + alpha + image + selection + mask},
      {0x40, false, selection + mask},
      {0x09, true, 1536},  // blocks in memory: only the palette goes to the file
      {0x02, true, 0},
  };
  for (const Case& c : cases) {
    defaults->setBool(c.inMemory, "ODKeepUndoInMemory");
    ODUndoStateObject step;
    ASSERT_TRUE(saveUndoState(context, doc.get(), &step, 11, c.flags));
    const std::string path = POSIXPathOfFSRef(&step.undoData()->undoFileRef);
    EXPECT_EQ(std::filesystem::file_size(path), c.size) << c.flags;
    EXPECT_NE(path.find("G;Temp;"), std::string::npos);
    freeUndoRecord(step.undoData());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(step.undoData()->undoStateFlags, 0);
  }
}

TEST_F(UndoStoreTest, LargeImagesAndSwitchedOffUndoRecordNothing) {
  struct Case {
    SInt64 width, height;
    bool largeOff, allowsUndo;
    bool recorded;
  };
  const Case cases[] = {
      {8193, 100, true, true, false},
      {8192, 8192, true, true, true},
      {8193, 100, false, true, true},
      {10, 10, false, false, false},
  };
  for (const Case& c : cases) {
    Doc d = makeDocument();
    setImageDimensions(d.get(), c.width, c.height);
    defaults->setBool(c.largeOff, "ODDisableUndoForLargeImages");
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(c.allowsUndo), "allowsUndo");
    d.get()->bildPtr()->Geaendert = 0;
    registerUndoStep(context, d.get(), 11, 2, false);
    EXPECT_EQ(d.bridge->undo.canUndo(), c.recorded) << c.width;
    EXPECT_EQ(d.get()->bildPtr()->Geaendert, 1);
    EXPECT_EQ(d.bridge->changeNotes, c.recorded ? 0 : 1);
    // A skipped selection step posts nothing.
    registerUndoStep(context, d.get(), kUndoActionSelection, 0x40, false);
    EXPECT_EQ(d.bridge->changeNotes, c.recorded ? 0 : 1);
    removeOpenDocument(d.get());
  }
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo");
}

TEST_F(UndoStoreTest, SelectionStepKeepsLosslessSavingAndIsDiscardable) {
  registerUndoStep(context, doc.get(), kUndoActionSelection, 0x40, true);
  EXPECT_EQ(doc.get()->bildPtr()->LossLessSaveMoeglich, 1);
  EXPECT_TRUE(doc.bridge->undo.undoActionIsDiscardable());
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Selection");
  registerUndoStep(context, doc.get(), 11, 2, true);
  EXPECT_EQ(doc.get()->bildPtr()->LossLessSaveMoeglich, 0);
}

int countStepFiles() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(getAppTempFolderURL()))
    n += e.path().filename().string().find("G;Temp;") != std::string::npos;
  return n;
}

TEST_F(UndoStoreTest, LowDiskSpaceLowersTheLevelsAndWarnsOnce) {
  std::vector<HostAlert> alerts;
  HostServices host;
  host.alert = [&](const HostAlert& a) {
    alerts.push_back(a);
    return 0;
  };
  installHostServices(host);
  Doc other = makeDocument();
  for (int i = 0; i < 5; ++i) registerUndoStep(context, doc.get(), 11, 2, true);
  for (int i = 0; i < 3; ++i) registerUndoStep(context, other.get(), 11, 2, true);
  const int filesBefore = countStepFiles();

  setVolumeFreeSpaceProbe([](const std::string&) { return std::uint64_t(1000); });
  registerUndoStep(context, doc.get(), 11, 2, true);
  // Both histories were cut down to one step each, then the new step joined.
  EXPECT_EQ(doc.bridge->undo.undoCount(), 2u);
  EXPECT_EQ(other.bridge->undo.undoCount(), 1u);
  EXPECT_EQ(doc.bridge->undo.levelsOfUndo(), 10);
  EXPECT_EQ(countStepFiles(), filesBefore - 4 - 2 + 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message,
            "The data store of multiple undo steps is about to exceed available disk storage space.");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  registerUndoStep(context, doc.get(), 11, 2, true);
  EXPECT_EQ(alerts.size(), 1u);  // once per run

  // With the warning switched off nothing is shown, but the mark is set all the same.
  setUndoDiskWarningShown(false);
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(false), "showsUndoDiskFullWarning");
  registerUndoStep(context, doc.get(), 11, 2, true);
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(undoDiskWarningShown());
  removeOpenDocument(other.get());
  removeOpenDocument(doc.get());
}

TEST_F(UndoStoreTest, RestoreRefusesUnsoundStepsAndSkipsLayersThatAreGone) {
  // A header that claims more pixels than the file holds leaves the document alone.
  for (int damage = 0; damage < 3; ++damage) {
    ODUndoStateObject step;
    ASSERT_TRUE(saveUndoState(context, doc.get(), &step, 11, 0x02));
    const std::string path = POSIXPathOfFSRef(&step.undoData()->undoFileRef);
    if (damage == 0) {  // huge width
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      const SInt32 width = 0x7FFFFFFF;
      f.seekp(4);
      f.write(reinterpret_cast<const char*>(&width), 4);
    } else if (damage == 1) {  // cut short
      std::filesystem::resize_file(path, 30);
    } else {  // removed from outside
      std::filesystem::remove(path);
    }
    const std::uint64_t before = documentHash(doc.get());
    changeCoveredParts(doc.get(), 0x02);
    const std::uint64_t changed = documentHash(doc.get());
    bool replaced = true;
    restoreUndoState(doc.get(), &step, &replaced);
    EXPECT_EQ(documentHash(doc.get()), changed) << damage;
    EXPECT_FALSE(replaced);
    (void)before;
    doc = makeDocument();
  }

  // Saved with both layers current at index 1; the list then shrinks to one layer.
  setCurrentLayerIndex(doc.get(), 1);
  ODUndoStateObject step;
  ASSERT_TRUE(saveUndoState(context, doc.get(), &step, 11, 0x22));
  setCurrentLayerIndex(doc.get(), 0);
  getLayerList(doc.get())->pop_back();
  getLayerList(doc.get())->front()->setImageContext(filledContext(6, 4, 32, false, 77).get());
  bool replaced = false;
  restoreUndoState(doc.get(), &step, &replaced);
  EXPECT_EQ(getCurrentLayerIndex(doc.get()), 0u);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(hashContext(0, getCurrentImageContext(doc.get())), hashContext(0, filledContext(6, 4, 32, false, 1).get()));
}

TEST_F(UndoStoreTest, ParkedContextComesBack) {
  ContextPtr c = filledContext(5, 3, 32, false, 9);
  FSRef ref{};
  ASSERT_EQ(writeContextToTempFile(context, &ref, c.get()), noErr);
  ContextPtr back = filledContext(5, 3, 32, false, 0);
  ASSERT_EQ(readContextFromFile(&ref, back.get()), noErr);
  EXPECT_EQ(hashContext(0, back.get()), hashContext(0, c.get()));
  ContextPtr larger = filledContext(5, 4, 32, false, 0);
  EXPECT_NE(readContextFromFile(&ref, larger.get()), noErr);
}

}  // namespace
}  // namespace od
