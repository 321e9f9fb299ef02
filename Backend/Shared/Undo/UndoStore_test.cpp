/*
 * Saves document state as undo steps, changes the document, then checks that undo and redo bring
 * back the exact earlier and later states, with the saved blocks held in files or in memory. The
 * tests build a document, take a hash or a list of described fields, register a step before
 * touching anything, and compare again after each undo or redo. Further tests cover the step files
 * themselves: their size, removal, damage and behaviour when the disk is nearly full. Preferences,
 * the open-document list and the temp folder are shared state, so many tests set a preference
 * first, take documents off the list at the end, or compare file counts with an earlier count.
 */
#include "Backend/Shared/Undo/UndoStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

// Holds a rectangle that cannot change after construction, so a copy and its source report the
// same bounds for good. Tests that need to alter a selection in place use MovableSelection
// instead.
class RectSelection : public ODSelection {
 public:
  explicit RectSelection(CGRect r) : r_(r) {}
  std::shared_ptr<ODSelection> copy() const override { return std::make_shared<RectSelection>(r_); }
  CGRect bounds() const override { return r_; }
  bool isRectangle() const override { return true; }

 private:
  CGRect r_;
};

// One FNV-1a round per byte: XOR first, then multiply by the 64-bit prime, with overflow wrapping
// as unsigned arithmetic does. Passing the previous result as h chains blocks into one value, so
// the order of calls matters and must be the same for two hashes to be comparable.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

std::uint64_t hashContext(std::uint64_t h, CGContextRef c) {
  // A missing context adds its own marker bytes, so removing an alpha or mask changes the hash
  // instead of being passed over.
  if (!c) return hashBytes(h, "none", 4);
  h = hashBytes(h, CGBitmapContextGetData(c), ODQGetBitmapContextDataSize(c));
  // The depth goes in after the bytes, so two buffers with equal bytes but different pixel sizes
  // still hash differently.
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  return hashBytes(h, &bpp, sizeof bpp);
}

/// Every part of a document that a step can save, in one number.
std::uint64_t documentHash(ODDocumentData* d) {
  std::uint64_t h = 1469598103934665603ULL;
  // Layers are hashed in list order, so a swapped, added or lost layer shows up as well as a
  // changed one.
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
  // Only the first two slices enter, the ones makeDocument fills. The name is hashed through the
  // handle by content, so a restored name may live in a new handle and still match.
  for (int i = 0; i < 2; ++i) {
    h = hashBytes(h, &r->SliceArr[i].FrameRect, sizeof(Rect));
    if (Handle n = r->SliceArr[i].NameStr) h = hashBytes(h, *n, std::size_t(GetHandleSize(n)));
  }
  h = hashBytes(h, &r->Breite, sizeof r->Breite);
  return h;
}

// Builds a length byte followed by the characters, without a terminator: "one" becomes 4 bytes, 3
// then o, n, e. The length has to fit in one byte. The caller owns the handle, and here it passes
// to a slice record.
Handle pascalTextHandle(const char* text) {
  const std::size_t n = std::strlen(text);
  Handle h = NewHandle(Size(n + 1));
  (*h)[0] = char(n);
  std::memcpy(*h + 1, text, n);
  return h;
}

// Gives each test a fresh document in doc, and makeDocument for tests that need more. The base
// SetUp has to run first, because makeDocument uses the context that the base class provides.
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
    // Ten levels are more than any test here registers on one document, so a step that vanishes
    // was dropped for another reason than this limit.
    d.bridge->undo.setLevelsOfUndo(10);
    d.data->setImageDataBackRef(d.bridge);
    // Being on the open list matters to the low disk space test, where a step on one document also
    // trims the history of the other.
    addOpenDocument(d.data);
    setImageDimensions(d.get(), 6, 4);
    T_BildRecS* r = d.get()->bildPtr();
    r->BitsProPixel = 32;
    r->LossLessSaveMoeglich = 1;
    // Each channel has its own factor, so entry 9 is 27, 45, 63. A shifted entry or a swapped
    // channel therefore changes the palette's hash.
    for (int i = 0; i < 256; ++i) r->Palette[i] = RGBColor{UInt16(i * 3), UInt16(i * 5), UInt16(i * 7)};
    ODLayerList* layers = getLayerList(d.get());
    // The last argument of filledContext varies per buffer, so pixels restored into the wrong
    // place do not match by accident. The ContextPtr is a temporary that ends with this statement,
    // so the layer has to hold its own reference.
    layers->front()->setImageContext(filledContext(6, 4, 32, false, 1).get());
    layers->front()->setImageAlphaContext(filledContext(6, 4, 8, true, 2).get());
    auto second = std::make_shared<ODBitmapLayer>();
    second->setImageContext(filledContext(6, 4, 32, false, 3).get());
    layers->push_back(second);
    r->SliceAnz = 2;
    for (int i = 0; i < 2; ++i) {
      // The two frames differ only in top, 0 and 1, which is enough to tell the slices apart.
      r->SliceArr[i].FrameRect = Rect{SInt16(i), 0, 2, 3};
      r->SliceArr[i].NameStr = pascalTextHandle(i ? "two" : "one");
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
  // XOR with 0xFFFF flips every bit, so the value is sure to differ whatever it was before.
  if (flags & (kUndoPalette | kUndoEverything)) r->Palette[9].red ^= 0xFFFF;
  if (flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything)) {
    layers->front()->setImageContext(filledContext(6, 4, 32, false, 90).get());
    // Dropping the alpha instead of repainting it makes undo recreate a context that no longer
    // exists in the document.
    layers->front()->setImageAlphaContext(nullptr);
    if (flags & kUndoAllLayers) layers->back()->setImageContext(filledContext(6, 4, 32, false, 91).get());
  }
  // The selection belongs to every step that saves pixels, and also to the step that saves nothing
  // but the selection.
  if (flags & (kUndoPixels | kUndoPixelsAndSlices | kUndoEverything | kUndoSelectionOnly)) {
    setSelectionContext(d, filledContext(2, 2, 32, false, 92).get());
    setSelectionMaskContext(d, nullptr);
  }
  if (flags & (kUndoPixelsAndSlices | kUndoEverything)) {
    r->SliceArr[1].FrameRect.bottom = 40;
    freeHandleAndClearRef(&r->SliceArr[1].NameStr);  // the step must not lean on it
    r->SliceArr[1].NameStr = pascalTextHandle("renamed");
  }
  // Because this runs for every flag value, the hash changes even for a step that covers no
  // pixels, and the check that the document differs from before holds in each round.
  layers->front()->setPosition(CGPointMake(5, 5));  // geometry: saved by every step
}

TEST_F(UndoStoreTest, ChangeThenUndoGivesBackTheSamePixelsForEveryFlagKind) {
  // Single bits come first, then combinations: 0x22 is 0x02 with 0x20, 0x0B is 0x01, 0x02 and
  // 0x08, and 0x2B adds 0x20 to that.
  const SInt16 kinds[] = {0x01, 0x02, 0x04, 0x08, 0x22, 0x40, 0x0B, 0x2B};
  for (bool inMemory : {false, true}) {
    for (SInt16 flags : kinds) {
      // The preference must be set before the step is registered, since that is when the blocks
      // are saved to memory or to the file.
      defaults->setBool(inMemory, "ODKeepUndoInMemory");
      Doc d = makeDocument();
      const std::uint64_t before = documentHash(d.get());
      // Registering comes before the change, because the step captures the document as it stands
      // at this call. Action code 11 is the one whose name is expected to be "Rotate".
      registerUndoStep(context, d.get(), 11, flags, true);
      ASSERT_TRUE(d.bridge->undo.canUndo()) << flags;
      EXPECT_EQ(d.bridge->undo.undoActionName(), "Rotate");
      changeCoveredParts(d.get(), flags);
      // The changed state is hashed too, because undo has to save it in turn for redo to come back
      // to it.
      const std::uint64_t after = documentHash(d.get());
      ASSERT_NE(after, before) << flags;
      ASSERT_TRUE(d.bridge->undo.undo());
      EXPECT_EQ(documentHash(d.get()), before) << "flags " << flags << " memory " << inMemory;
      // These two colours are not part of documentHash, so they are checked by themselves for
      // steps that save everything.
      if (flags & kUndoEverything) {
        EXPECT_EQ(d.get()->bildPtr()->HFarbe.red, 0xFFFF);
        EXPECT_EQ(d.get()->bildPtr()->VFarbe.red, 0);
      }
      ASSERT_TRUE(d.bridge->undo.redo());
      EXPECT_EQ(documentHash(d.get()), after) << "redo, flags " << flags << " memory " << inMemory;
      // Takes this round's document off the open list before the next round adds its own.
      removeOpenDocument(d.get());
    }
  }
}

// ---- Every restored field, compared ----

/// A context in words: colour model, components, layout, profile and the bytes of its
/// pixels (row padding left out).
std::string describeContext(CGContextRef c) {
  // Returns text rather than a bare hash, so a failed comparison shows whether the model, size,
  // depth or profile differs, or only the pixels.
  if (!c) return "none";
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(c);
  const std::vector<std::uint8_t> icc = CGColorSpaceCopyICCData(space);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c), height = CGBitmapContextGetHeight(c);
  // Bytes of a row that hold pixels: 6 pixels at 32 bits give 24, even if rowBytes is larger.
  // Padding bytes carry no image data, so a restored context may differ there and still count as
  // equal.
  const std::size_t used = CGBitmapContextGetWidth(c) * CGBitmapContextGetBitsPerPixel(c) / 8;
  std::uint64_t pixels = 1469598103934665603ULL;
  // Goes row by row, stepping by rowBytes but hashing only the used part, which is how the padding
  // is left out.
  for (std::size_t y = 0; y < height; ++y)
    pixels = hashBytes(pixels, static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) + y * rowBytes, used);
  std::ostringstream out;
  out << "model " << int(CGColorSpaceGetModel(space)) << " components " << CGColorSpaceGetNumberOfComponents(space)
      << " size " << CGBitmapContextGetWidth(c) << "x" << height << " bpc " << CGBitmapContextGetBitsPerComponent(c)
      << " bpp " << CGBitmapContextGetBitsPerPixel(c) << " info " << CGBitmapContextGetBitmapInfo(c) << " profile "
      << hashBytes(0, icc.data(), icc.size()) << " pixels " << pixels;
  return out.str();
}

// Puts a space after each value, so 1 and 23 read differently from 12 and 3. A byte-wide value
// would be streamed as a character, which is why callers cast such fields to int.
template <class... T>
std::string words(const T&... values) {
  std::ostringstream out;
  ((out << values << ' '), ...);
  return out.str();
}

/// Everything a step of flags 0x2B saves and puts back, one row per field.
struct RestoredField {
  std::string name;
  // Reads the field from the document at the time of the call. The same row can thus be used
  // before the change, after it, after undo and after redo.
  std::function<std::string(ODDocumentData*)> value;
};

// Builds six rows per layer, followed by the rows for the whole document. layerCount must not
// exceed the number of layers in any document the rows are later applied to, since layers are
// fetched by index without a check.
std::vector<RestoredField> restoredFields(std::size_t layerCount) {
  std::vector<RestoredField> fields;
  for (std::size_t i = 0; i < layerCount; ++i) {
    // Captures the index, not the layer, so each call looks up whatever layer sits there now, even
    // if undo has put another object in the list.
    auto layer = [i](ODDocumentData* d) { return (*getLayerList(d))[i]; };
    const std::string n = "layer " + std::to_string(i) + " ";
    // Capturing by value copies the layer lambda and its index into the row, which has to outlive
    // this loop and the function.
    fields.push_back({n + "image", [=](ODDocumentData* d) { return describeContext(layer(d)->imageContext()); }});
    fields.push_back({n + "alpha", [=](ODDocumentData* d) { return describeContext(layer(d)->imageAlphaContext()); }});
    fields.push_back({n + "position", [=](ODDocumentData* d) { return words(layer(d)->position().x, layer(d)->position().y); }});
    fields.push_back({n + "scale", [=](ODDocumentData* d) { return words(layer(d)->scale().width, layer(d)->scale().height); }});
    fields.push_back({n + "angle", [=](ODDocumentData* d) { return words(layer(d)->angle()); }});
    fields.push_back({n + "anchor", [=](ODDocumentData* d) { return words(layer(d)->anchorPoint().x, layer(d)->anchorPoint().y); }});
  }
  auto rec = [](ODDocumentData* d) { return d->bildPtr(); };
  const std::vector<RestoredField> document = {
      {"floating selection", [](ODDocumentData* d) { return describeContext(getSelectionContext(d)); }},
      {"selection mask", [](ODDocumentData* d) { return describeContext(getSelectionMaskContext(d)); }},
      {"selection region",
       [](ODDocumentData* d) {
         // A document without a region gets its own word, so losing the region differs from having
         // an empty rectangle.
         if (!d->selectionRegion()) return std::string("none");
         const CGRect b = d->selectionRegion()->bounds();
         return words(b.origin.x, b.origin.y, b.size.width, b.size.height);
       }},
      {"palette", [=](ODDocumentData* d) { return words(hashBytes(0, rec(d)->Palette, sizeof rec(d)->Palette)); }},
      {"slices",
       [=](ODDocumentData* d) {
         std::uint64_t h = 0;
         // Walks the whole array, not just the slices in use, so a name added to a slice beyond
         // the count shows as well. A missing text adds "-", which keeps a name without a URL
         // apart from a URL without a name.
         for (const T_SliceRecS& slice : rec(d)->SliceArr) {
           h = hashBytes(h, &slice.FrameRect, sizeof slice.FrameRect);
           for (Handle text : {slice.NameStr, slice.URLStr})
             h = text ? hashBytes(h, *text, std::size_t(GetHandleSize(text))) : hashBytes(h, "-", 1);
         }
         return words(h);
       }},
      {"width", [=](ODDocumentData* d) { return words(rec(d)->Breite); }},
      {"height", [=](ODDocumentData* d) { return words(rec(d)->Hoehe); }},
      {"bits per pixel", [=](ODDocumentData* d) { return words(rec(d)->BitsProPixel); }},
      {"resolution", [=](ODDocumentData* d) { return words(rec(d)->Xdpi, rec(d)->Ydpi); }},
      {"transparent index", [=](ODDocumentData* d) { return words(rec(d)->TransparentIndex); }},
      {"transparent colour",
       [=](ODDocumentData* d) {
         const RGBColor c = rec(d)->TransparentRGB;
         return words(c.red, c.green, c.blue);
       }},
      {"transparency on", [=](ODDocumentData* d) { return words(int(rec(d)->TransparentAktiv)); }},
      {"tool", [=](ODDocumentData* d) { return words(rec(d)->Werkzeug); }},
      {"colour mode", [=](ODDocumentData* d) { return words(rec(d)->FarbModus); }},
      {"profile", [=](ODDocumentData* d) { return words(int(rec(d)->ProfileValid), d->profileURL()); }},
      {"stereo", [=](ODDocumentData* d) { return words(rec(d)->_is3D, rec(d)->_3DMode); }},
      {"Velcron mark", [=](ODDocumentData* d) { return words(int(rec(d)->_velcronApplied)); }},
  };
  fields.insert(fields.end(), document.begin(), document.end());
  return fields;
}

// Values come out in the order of fields, so entry i of two snapshots taken with the same list
// describes the same field and can be compared directly.
std::vector<std::string> snapshot(const std::vector<RestoredField>& fields, ODDocumentData* d) {
  std::vector<std::string> values;
  for (const RestoredField& f : fields) values.push_back(f.value(d));
  return values;
}

/// A context of each kind the system makes, with bytes counting up from seed.
struct ContextKind {
  const char* name;
  // Hands a new context to the caller, who owns it; patternedContext wraps it in a ContextPtr at
  // once.
  std::function<CGContextRef(std::size_t w, std::size_t h)> make;
};

ContextPtr patternedContext(const ContextKind& kind, std::size_t w, std::size_t h, std::uint8_t seed) {
  ContextPtr c(kind.make(w, h));
  // A kind that cannot be made comes back empty, and the calling test then stops with the name of
  // that kind.
  if (!c) return c;
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  // The value wraps at 256: with seed 1, byte 51 is 255 + 1, stored as 0. As 5 is odd, 256 bytes
  // in a row all differ, so shifted or swapped bytes are noticed.
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c.get()); ++i) p[i] = std::uint8_t(i * 5 + seed);
  return c;
}

// Built once and reused. The 8-bit grey kind must stay first, because the field test takes front()
// as the format for a layer's alpha.
const std::vector<ContextKind>& contextKinds() {
  static const std::vector<ContextKind> kinds = {
      {"grey 8", [](std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 8); }},
      {"grey 16", [](std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 16); }},
      {"xRGB", [](std::size_t w, std::size_t h) { return ODQCreateXRGBBitmapContext(w, h); }},
      {"ARGB", [](std::size_t w, std::size_t h) { return ODQCreateARGBBitmapContext(w, h); }},
      {"RGB 555", [](std::size_t w, std::size_t h) { return ODQCreateRGB555BitmapContext(w, h); }},
      {"RGBx 16", [](std::size_t w, std::size_t h) { return ODQCreateRGB16BitmapContext(w, h, false); }},
      {"RGBA 16", [](std::size_t w, std::size_t h) { return ODQCreateRGB16BitmapContext(w, h, true); }},
      {"CMYK 8", [](std::size_t w, std::size_t h) { return ODQCreateCMYKBitmapContext(w, h, 8, 0); }},
      {"CMYK 16",
       [](std::size_t w, std::size_t h) { return ODQCreateCMYKBitmapContext(w, h, 16, kCGBitmapByteOrder16Little); }},
      {"xRGB with a profile",
       [](std::size_t w, std::size_t h) {
         std::ifstream in(OD_SOURCE_DIR "/Resources/Profiles/adobeRGB.icc", std::ios::binary);
         const std::vector<std::uint8_t> icc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // The wrapper drops its reference when the lambda returns, by which time the context
         // holds its own.
         CGPtr<CGColorSpace> space(CGColorSpaceCreateWithICCData(icc.data(), icc.size()));
         // With a null pointer the context allocates its own pixels. Each takes 4 bytes, one of
         // them skipped, hence w * 4 bytes per row.
         return CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space.get(), kCGImageAlphaNoneSkipFirst);
       }},
  };
  return kinds;
}

/// Changes every field of restoredFields.
void changeEveryRestoredField(ODDocumentData* d) {
  T_BildRecS* r = d->bildPtr();
  ODLayerList& layers = *getLayerList(d);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    ODBitmapLayer& l = *layers[i];
    // Both the size, 3 by 5, and the depth, 64 bits, differ from what the document had, so undo
    // has to bring back the layout along with the bytes.
    l.setImageContext(filledContext(3, 5, 64, false, std::uint8_t(60 + i)).get());
    // Toggles the alpha, so the field changes whether or not the layer had one.
    l.setImageAlphaContext(l.imageAlphaContext() ? nullptr : filledContext(3, 5, 16, true, 70).get());
    // Relative changes, here and for the angle and anchor, are sure to differ from the saved
    // value, which a fixed number might happen to equal.
    l.setPosition(CGPointMake(l.position().x + 3, -2));
    l.setScale(CGSize{2, 0.5});
    l.setAngle(l.angle() + 30);
    l.setAnchorPoint(CGPointMake(l.anchorPoint().x + 1, 9));
  }
  setSelectionContext(d, filledContext(3, 3, 64, false, 80).get());
  setSelectionMaskContext(d, nullptr);
  d->setSelectionRegion(std::make_shared<RectSelection>(CGRectMake(0, 0, 3, 3)));
  // Entry 200 starts with blue at 1400, or 0x0578, and becomes 0x502D.
  r->Palette[200].blue ^= 0x5555;
  r->SliceArr[1].FrameRect.right = 30;
  r->SliceAnz = 3;
  r->SliceArr[2].NameStr = pascalTextHandle("new");
  r->Breite = 3;
  r->Hoehe = 5;
  r->BitsProPixel += 1;
  // Resolution is one row made of both values, so changing one of the two is enough.
  r->Xdpi = 600;
  r->TransparentIndex = 17;
  r->TransparentRGB = RGBColor{1, 2, 3};
  r->TransparentAktiv = 1;
  r->Werkzeug = 12;
  r->FarbModus = 4;
  d->setProfileURL("");
  // Set after the URL, so the flag ends with the value written here whatever the setter does.
  r->ProfileValid = 0;
  r->_is3D = 1;
  r->_3DMode = 2;
  r->_velcronApplied = 1;
}

// A layer large enough to be copied into a step held in memory in several bands comes
// back whole: every row of every band, the alpha too.
TEST_F(UndoStoreTest, AStepInMemoryGivesBackEveryRowOfALargeLayer) {
  // The limit is shared with the rest of the program, so it is remembered here and put back at the
  // end.
  const unsigned limitWas = rowBandThreadLimit;
  rowBandThreadLimit = 5;
  defaults->setBool(true, "ODKeepUndoInMemory");
  Doc d = makeDocument();
  setImageDimensions(d.get(), 700, 450);
  ODLayerList* layers = getLayerList(d.get());
  // Drops the second, 6 by 4 layer, so the document has just the large layer under test.
  layers->pop_back();
  ContextPtr image = filledContext(700, 450, 32, false, 7), alpha = filledContext(700, 450, 8, true, 8);
  // Bytes that never repeat a row's, so that a band copied to other rows shows.
  std::mt19937 random(4);
  // The generator has a fixed seed, so each run fills the buffers with the same bytes and a
  // failure can be repeated.
  for (CGContextRef c : {image.get(), alpha.get()}) {
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(c) * 450; ++i) p[i] = std::uint8_t(random());
  }
  layers->front()->setImageContext(image.get());
  layers->front()->setImageAlphaContext(alpha.get());
  const std::uint64_t before = documentHash(d.get());
  registerUndoStep(context, d.get(), 11, kUndoPixels, true);
  // Every pixel changed in place, so that only the step holds the old ones.
  for (CGContextRef c : {image.get(), alpha.get()}) {
    auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(c) * 450; ++i) p[i] = std::uint8_t(~p[i]);
  }
  ASSERT_NE(documentHash(d.get()), before);
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(documentHash(d.get()), before);
  removeOpenDocument(d.get());
  rowBandThreadLimit = limitWas;
}

// Runs ten context kinds, each with blocks in files and in memory, so twenty rounds. Every round
// compares 29 rows: six for each of the two layers and 17 for the document.
TEST_F(UndoStoreTest, UndoGivesBackEveryFieldAndEachContextsColourModel) {
  const ContextKind& grey = contextKinds().front();
  for (const ContextKind& kind : contextKinds()) {
    for (bool inMemory : {false, true}) {
      defaults->setBool(inMemory, "ODKeepUndoInMemory");
      Doc d = makeDocument();
      T_BildRecS* r = d.rec();
      ODLayerList& layers = *getLayerList(d.get());
      layers[0]->setImageContext(patternedContext(kind, 6, 4, 1).get());
      ASSERT_TRUE(layers[0]->imageContext()) << kind.name;
      layers[0]->setScale(CGSize{1.5, 1.25});
      layers[0]->setAngle(10);
      // Gives the second layer an alpha too, so the step has to save and restore one for each
      // layer.
      layers[1]->setImageAlphaContext(patternedContext(grey, 6, 4, 9).get());
      setSelectionContext(d.get(), patternedContext(kind, 2, 2, 4).get());
      // Keeps the record's depth in line with the context just set, since the kinds have different
      // pixel sizes.
      r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(layers[0]->imageContext()));
      r->Xdpi = 150;
      r->Ydpi = 75;
      r->TransparentIndex = 3;
      r->Werkzeug = 4;
      r->FarbModus = 2;
      d.get()->setProfileURL("/profiles/mine.icc");
      r->ProfileValid = 1;

      const std::vector<RestoredField> fields = restoredFields(layers.size());
      const std::vector<std::string> before = snapshot(fields, d.get());
      registerUndoStep(context, d.get(), 11, 0x2B, true);
      changeEveryRestoredField(d.get());
      const std::vector<std::string> after = snapshot(fields, d.get());
      // Proves that the change reached each field. Without this, a field left as it was would pass
      // the undo check even if the step never saved it.
      for (std::size_t i = 0; i < fields.size(); ++i)
        ASSERT_NE(after[i], before[i]) << "the change leaves " << fields[i].name << " as it was";

      ASSERT_TRUE(d.bridge->undo.undo());
      const std::vector<std::string> undone = snapshot(fields, d.get());
      for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(undone[i], before[i]) << kind.name << ", memory " << inMemory << ": undo of " << fields[i].name;
      // Redo must land on the changed state, not the first one, so its values are compared with
      // after.
      ASSERT_TRUE(d.bridge->undo.redo());
      const std::vector<std::string> redone = snapshot(fields, d.get());
      for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(redone[i], after[i]) << kind.name << ", memory " << inMemory << ": redo of " << fields[i].name;
      removeOpenDocument(d.get());
    }
  }
}

// A document may keep a profile's URL without using it; undo and redo must leave it
// unused, or every later repaint matches colours through the file.
TEST_F(UndoStoreTest, UndoAndRedoKeepWhetherTheProfileIsUsed) {
  struct Case {
    const char* url;
    UInt8 valid;
  };
  const Case cases[] = {{"/profiles/kept.icc", 0}, {"/profiles/kept.icc", 1}, {"", 0}};
  for (const Case& c : cases) {
    Doc d = makeDocument();
    d.get()->setProfileURL(c.url);
    d.rec()->ProfileValid = c.valid;
    registerUndoStep(context, d.get(), 11, 0x02, true);
    getLayerList(d.get())->front()->setImageContext(filledContext(6, 4, 32, false, 90).get());
    // Pass 0 undoes and pass 1 redoes. Nothing in between touches the profile, so both passes
    // expect the values set before the step.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(pass == 0 ? d.bridge->undo.undo() : d.bridge->undo.redo());
      EXPECT_EQ(d.rec()->ProfileValid, c.valid) << c.url << " valid " << int(c.valid) << " pass " << pass;
      EXPECT_EQ(d.get()->profileURL(), c.url);
    }
    removeOpenDocument(d.get());
  }
}

TEST_F(UndoStoreTest, StepFileHoldsOnlyWhatTheFlagsAskFor) {
  struct Case {
    SInt16 flags;
    bool inMemory;
    std::uintmax_t size;
  };
  // Each block is a 20-byte header plus its pixels: image 116, alpha 44, selection 36 and mask 24
  // bytes. Flags 0x02 therefore give 220 bytes, 0x22 adds the second layer's image for 336, and
  // 0x40 leaves 60. The palette's 1536 bytes are 256 entries of three 16-bit channels, without a
  // header.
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
    // Saves straight into a local step, bypassing the undo manager, so the test decides when the
    // record is freed.
    ASSERT_TRUE(saveUndoState(context, doc.get(), &step, 11, c.flags));
    const std::string path = POSIXPathOfFSRef(&step.undoData()->undoFileRef);
    // With every block in memory the expected size is 0, so the file is still created, just empty.
    EXPECT_EQ(std::filesystem::file_size(path), c.size) << c.flags;
    EXPECT_NE(path.find("G;Temp;"), std::string::npos);
    // The step's own scratch goes at once: no flush of what was written before it (a
    // stroke's press drops the steps it can no longer redo).
    int flushes = 0;
    setPlacementObserver([&](PlacementStep, const std::string&) { ++flushes; });
    freeUndoRecord(step.undoData());
    // The observer refers to the local counter, so it has to be removed before the counter goes
    // out of scope at the end of the round.
    setPlacementObserver(nullptr);
    EXPECT_EQ(flushes, 0) << c.flags;
    EXPECT_FALSE(std::filesystem::exists(path));
    // The record itself stays readable after it is freed; cleared flags show that it no longer
    // holds anything.
    EXPECT_EQ(step.undoData()->undoStateFlags, 0);
  }
}

TEST_F(UndoStoreTest, LargeImagesAndSwitchedOffUndoRecordNothing) {
  struct Case {
    SInt64 width, height;
    bool largeOff, allowsUndo;
    bool recorded;
    const char* reason;  // what Edit > Undo says of it
  };
  // The limit includes 8192 and applies to either side: 8193 in width or height is refused, 8192
  // by 8192 is recorded. With the preference for large images off, 8193 is recorded too.
  const Case cases[] = {
      {8193, 100, true, true, false, "over 8,192 pixels"},
      {100, 8193, true, true, false, "over 8,192 pixels"},
      {8192, 8192, true, true, true, ""},
      {8193, 100, false, true, true, ""},
      {10, 10, false, false, false, "Allow undo"},
  };
  for (const Case& c : cases) {
    Doc d = makeDocument();
    setImageDimensions(d.get(), c.width, c.height);
    defaults->setBool(c.largeOff, "ODDisableUndoForLargeImages");
    ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(c.allowsUndo), "allowsUndo");
    // Cleared so that the check below shows the registering call marking the document as changed,
    // recorded or not.
    d.get()->bildPtr()->Geaendert = 0;
    registerUndoStep(context, d.get(), 11, 2, false);
    EXPECT_EQ(d.bridge->undo.canUndo(), c.recorded) << c.width;
    const std::string reason = undoSwitchedOffReason(context, d.get());
    EXPECT_EQ(reason.empty(), c.recorded) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    if (!c.recorded) {
      EXPECT_NE(reason.find("Preferences > General > Memory"), std::string::npos) << reason;
    }
    EXPECT_EQ(d.get()->bildPtr()->Geaendert, 1);
    // A skipped step has to send the change note itself, once; a recorded one sends none through
    // this counter.
    EXPECT_EQ(d.bridge->changeNotes, c.recorded ? 0 : 1);
    // A skipped selection step posts nothing.
    registerUndoStep(context, d.get(), kUndoActionSelection, 0x40, false);
    EXPECT_EQ(d.bridge->changeNotes, c.recorded ? 0 : 1);
    removeOpenDocument(d.get());
  }
  // The last case leaves undo disallowed, so the shared preference is turned on again for later
  // tests.
  ODUserDefaultsBridge::sharedUserDefaults()->setValueForKey(PropertyValue(true), "allowsUndo");
}

TEST_F(UndoStoreTest, SelectionStepKeepsLosslessSavingAndIsDiscardable) {
  registerUndoStep(context, doc.get(), kUndoActionSelection, 0x40, true);
  EXPECT_EQ(doc.get()->bildPtr()->LossLessSaveMoeglich, 1);
  EXPECT_TRUE(doc.bridge->undo.undoActionIsDiscardable());
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Selection");
  // A pixel step on the same document gives the contrast: it clears the lossless flag that the
  // selection step left at 1.
  registerUndoStep(context, doc.get(), 11, 2, true);
  EXPECT_EQ(doc.get()->bildPtr()->LossLessSaveMoeglich, 0);
}

// Counts the step files of every document in the temp folder by the marker in their names. Files
// may be there already, so tests compare with a count taken earlier instead of expecting a fixed
// number.
int countStepFiles() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(getAppTempFolderURL()))
    n += e.path().filename().string().find("G;Temp;") != std::string::npos;
  return n;
}

// A working copy without an undo manager (a preview's, a batch job's) is marked changed
// but writes no step file: nothing would ever take the step.
TEST_F(UndoStoreTest, DocumentWithoutUndoManagerWritesNoStep) {
  // No bridge is attached here, unlike in makeDocument, and that is what leaves this document
  // without an undo manager.
  auto copy = ODDocumentData::create(context);
  setImageDimensions(copy.get(), 6, 4);
  copy->bildPtr()->BitsProPixel = 32;
  getLayerList(copy.get())->front()->setImageContext(filledContext(6, 4, 32, false, 1).get());
  copy->bildPtr()->LossLessSaveMoeglich = 1;
  // Each step file written takes a number of the counter, even one removed at once.
  const std::uint64_t numbered = peekUndoFileCounter();
  registerUndoStep(context, copy.get(), 11, 2, true);
  // Comparing the counter, not the folder, also catches a file that was written and then deleted.
  EXPECT_EQ(peekUndoFileCounter(), numbered);
  EXPECT_EQ(copy->bildPtr()->Geaendert, 1);
  EXPECT_EQ(copy->bildPtr()->LossLessSaveMoeglich, 0);
  // The same step on a document with a manager is written and kept.
  const int filesBefore = countStepFiles();
  registerUndoStep(context, doc.get(), 11, 2, true);
  // One step takes exactly one number, which shows that the counter does react to a written step.
  EXPECT_EQ(peekUndoFileCounter(), numbered + 1);
  EXPECT_EQ(countStepFiles(), filesBefore + 1);
  EXPECT_TRUE(doc.bridge->undo.canUndo());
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

  // Pretends that 1000 bytes are free, so the next step sees a nearly full disk whatever the real
  // one has.
  setVolumeFreeSpaceProbe([](const std::string&) { return std::uint64_t(1000); });
  registerUndoStep(context, doc.get(), 11, 2, true);
  // Both histories were cut down to one step each, then the new step joined.
  EXPECT_EQ(doc.bridge->undo.undoCount(), 2u);
  EXPECT_EQ(other.bridge->undo.undoCount(), 1u);
  // The level limit is back at 10 after the cut, so later steps can pile up again.
  EXPECT_EQ(doc.bridge->undo.levelsOfUndo(), 10);
  // The first history goes from five steps to one and frees 4 files, the second from three to one
  // and frees 2, and the new step adds 1: eight files become three.
  EXPECT_EQ(countStepFiles(), filesBefore - 4 - 2 + 1);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].message,
            "The data store of multiple undo steps is about to exceed available disk storage space.");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  registerUndoStep(context, doc.get(), 11, 2, true);
  EXPECT_EQ(alerts.size(), 1u);  // once per run

  // With the warning switched off nothing is shown, but the mark is set all the same.
  setUndoDiskWarningShown(false);
  // The mark was cleared just above, so the missing alert is due to this preference and not to a
  // warning already given.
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
      // Opening for both reading and writing keeps the contents, so only the four width bytes at
      // offset 4 are altered.
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      const SInt32 width = 0x7FFFFFFF;
      f.seekp(4);
      f.write(reinterpret_cast<const char*>(&width), 4);
    } else if (damage == 1) {  // cut short
      // The first block needs 116 bytes; 30 leave its 20-byte header whole but just 10 bytes of
      // pixels.
      std::filesystem::resize_file(path, 30);
    } else {  // removed from outside
      std::filesystem::remove(path);
    }
    const std::uint64_t before = documentHash(doc.get());
    // The document now differs from the saved state, so even a partial restore would alter the
    // hash.
    changeCoveredParts(doc.get(), 0x02);
    const std::uint64_t changed = documentHash(doc.get());
    // Starts as true, the opposite of the expected answer, so the check proves that the restore
    // wrote it. The second half of the test starts from false for the same reason.
    bool replaced = true;
    restoreUndoState(doc.get(), &step, &replaced);
    EXPECT_EQ(documentHash(doc.get()), changed) << damage;
    EXPECT_FALSE(replaced);
    (void)before;
    // The next round needs a document in its first state, since this one keeps its changes.
    doc = makeDocument();
  }

  // Saved with both layers current at index 1; the list then shrinks to one layer.
  setCurrentLayerIndex(doc.get(), 1);
  ODUndoStateObject step;
  ASSERT_TRUE(saveUndoState(context, doc.get(), &step, 11, 0x22));
  // The current index moves to 0 before the second layer goes, so it never points past the end of
  // the list.
  setCurrentLayerIndex(doc.get(), 0);
  getLayerList(doc.get())->pop_back();
  getLayerList(doc.get())->front()->setImageContext(filledContext(6, 4, 32, false, 77).get());
  bool replaced = false;
  restoreUndoState(doc.get(), &step, &replaced);
  // The step was saved with index 1, which no longer exists, so the current layer has to stay at
  // 0. The remaining layer still gets back its pixels, the ones made with seed 1.
  EXPECT_EQ(getCurrentLayerIndex(doc.get()), 0u);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(hashContext(0, getCurrentImageContext(doc.get())), hashContext(0, filledContext(6, 4, 32, false, 1).get()));
}

TEST_F(UndoStoreTest, UndoInAMaskDocumentReachesItsMaster) {
  Doc master = newDocument(filledContext(4, 2, 32, false, 1), filledContext(4, 2, 8, true, 0));
  Doc mask = newDocument(filledContext(4, 2, 8, true, 50));
  // This link makes the undo of the mask document reach the other one: its mask pixels are the
  // master's alpha.
  mask.data->setMasterImageOfMask(master.data);
  registerUndoStep(context, mask.get(), 11, 2, true);
  getLayerList(mask.get())->front()->setImageContext(filledContext(4, 2, 8, true, 99).get());
  // Cleared so that a 1 after the undo can only come from the undo itself.
  master.rec()->Geaendert = 0;
  ASSERT_TRUE(mask.bridge->undo.undo());
  // The value 50 is the mask as saved, neither the 99 it was changed to nor the 0 the master's
  // alpha began with.
  EXPECT_EQ(hashContext(0, getCurrentAlphaContext(master.get())), hashContext(0, filledContext(4, 2, 8, true, 50).get()));
  EXPECT_EQ(mask.rec()->Geaendert, 0);
  EXPECT_EQ(master.rec()->Geaendert, 1);
}

TEST_F(UndoStoreTest, ParkedContextComesBack) {
  ContextPtr c = filledContext(5, 3, 32, false, 9);
  FSRef ref{};
  ASSERT_EQ(writeContextToTempFile(context, &ref, c.get()), noErr);
  // The target has the same size and depth but other pixels, so equality afterwards means the file
  // was really read into it.
  ContextPtr back = filledContext(5, 3, 32, false, 0);
  ASSERT_EQ(readContextFromFile(&ref, back.get()), noErr);
  EXPECT_EQ(hashContext(0, back.get()), hashContext(0, c.get()));
  // One row more than the file was written for, so the read must report an error.
  ContextPtr larger = filledContext(5, 4, 32, false, 0);
  EXPECT_NE(readContextFromFile(&ref, larger.get()), noErr);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

/// A selection the test can change in place after it was saved.
class MovableSelection : public ODSelection {
 public:
  explicit MovableSelection(CGRect r) : r(r) {}
  // Creates a separate object, so a later change to r in the original does not reach the copy.
  std::shared_ptr<ODSelection> copy() const override { return std::make_shared<MovableSelection>(r); }
  CGRect bounds() const override { return r; }
  bool isRectangle() const override { return true; }
  CGRect r;
};

TEST(ODUndoStateObject, StartsEmptyAndKeepsItsOwnSelection) {
  ODUndoStateObject state;
  ASSERT_NE(state.undoData(), nullptr);
  // Looks at the raw bytes of the whole record, so a member that starts with anything but zero is
  // caught without being listed here.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(state.undoData());
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(T_UndoRecS), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(state.selectionRegion(), nullptr);
  EXPECT_EQ(state.profileURL(), "");
  EXPECT_EQ(state.actionName(), "") << "action number 0 has no name";
  // The name follows the code at each call: it was empty for 0 a moment ago and must now be
  // "Fill".
  state.undoData()->undoActionCode = 3;
  EXPECT_EQ(state.actionName(), "Fill");

  auto documentSelection = std::make_shared<MovableSelection>(CGRectMake(1, 2, 3, 4));
  state.setSelectionRegion(documentSelection);
  // Alters the object that was handed over. The state must still report 1, 2, 3, 4, so it has to
  // keep a copy instead of sharing the document's selection.
  documentSelection->r = CGRectMake(9, 9, 9, 9);
  ASSERT_NE(state.selectionRegion(), nullptr);
  EXPECT_EQ(state.selectionRegion()->bounds(), CGRectMake(1, 2, 3, 4));
  // Null is accepted and clears the saved selection.
  state.setSelectionRegion(nullptr);
  EXPECT_EQ(state.selectionRegion(), nullptr);
}

}  // namespace
}  // namespace od
