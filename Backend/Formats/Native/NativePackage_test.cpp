/*
 * Builds documents in memory, saves them as packages, reads them back and compares the two, then
 * damages containers, archives or PNG members and expects a refusal. One fixture supplies a
 * document with something of each kind. On top of it, a table of rows, each with a setter and a
 * function that turns a value into text, fills the archived fields and compares them by row index.
 * Most tests go through the compressed container, while a few call the member or archive functions
 * directly to reach one rule alone. Tests that keep profile paths redirect the XDG_DATA_HOME
 * variable, which is shared by the whole process, and put it back afterwards.
 */
#include "Backend/Formats/Native/NativePackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Undo/RecordObjects.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The characters of a text object; empty without a string.
std::string plainText(const ODText& t) { return t.attributedString() ? t.attributedString()->string : std::string(); }

/// The unused byte of xRGB and the unused component of RGBx 16 carry nothing (PNG
/// keeps no such byte).
bool isUnusedByte(CGContextRef c, std::size_t x) {
  // x counts bytes within a row, not pixels. In xRGB the unused byte comes first, so offsets 0, 4,
  // 8 are skipped; in RGBx 16 the fourth component is last, so offsets 6 and 7 of each group of 8
  // are. Other layouts have no unused byte here.
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  return (bpp == 4 && info == kCGImageAlphaNoneSkipFirst && x % 4 == 0) ||
         (bpp == 8 && info == kCGImageAlphaNoneSkipLast && x % 8 >= 6);
}

/// A context of the kind with every byte set from its position and a seed.
CGContextRef patterned(CGContextRef c, int seed) {
  // Fills the context it is given and returns the same pointer, so a create call can be nested
  // inside and the result handed to a CGPtr. A null context is not allowed for.
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t row = CGBitmapContextGetBytesPerRow(c), h = CGBitmapContextGetHeight(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  // The inner loop stops at the visible bytes of the row, so row padding is left alone. Values
  // wrap modulo 256; byte 1 of row 2 with seed 3 becomes 7 + 26 + 3 = 36. Different seeds make
  // swapped members show up as different pixels.
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c) * bpp; ++x) {
      p[y * row + x] = std::uint8_t(x * 7 + y * 13 + seed);
    }
  return c;
}

// Compares size, depth and the bytes that PNG can keep; the layout flags themselves are not
// compared.
bool samePixels(CGContextRef a, CGContextRef b) {
  // Two missing contexts count as equal, and one missing context as a difference. The layer and
  // frame loops rely on this, because the first layer has no mask and the third frame no pixels.
  if (!a || !b) return a == b;
  if (CGBitmapContextGetWidth(a) != CGBitmapContextGetWidth(b) ||
      CGBitmapContextGetHeight(a) != CGBitmapContextGetHeight(b) ||
      CGBitmapContextGetBitsPerPixel(a) != CGBitmapContextGetBitsPerPixel(b))
    return false;
  const std::size_t n = CGBitmapContextGetWidth(a) * CGBitmapContextGetBitsPerPixel(a) / 8;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(a); ++y)
    for (std::size_t x = 0; x < n; ++x) {
      if (isUnusedByte(a, x)) continue;
      // Each context is indexed with its own row length, since two contexts of the same width may
      // pad their rows differently.
      if (static_cast<std::uint8_t*>(CGBitmapContextGetData(a))[y * CGBitmapContextGetBytesPerRow(a) + x] !=
          static_cast<std::uint8_t*>(CGBitmapContextGetData(b))[y * CGBitmapContextGetBytesPerRow(b) + x])
        return false;
    }
  return true;
}

// Stores a length byte and then the characters, with no terminator. The string must fit the field
// and be no longer than 255 characters, because nothing here checks it.
void setPascal(UInt8* field, const std::string& s) {
  field[0] = UInt8(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

std::string pascal(const UInt8* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

// The length byte is cast to UInt8 first, so that a length above 127 does not turn negative where
// char is signed. A null handle reads as an empty string, so a caller that must tell the two apart
// has to compare the handle itself.
std::string handleText(Handle h) { return h ? std::string(*h + 1, std::size_t(UInt8((*h)[0]))) : std::string(); }

// Makes a handle of one length byte plus the characters: "head" takes 5 bytes, the first of them
// 4. Ownership passes to whoever stores the handle.
Handle pascalHandle(const std::string& s) {
  Handle h = NewHandle(Size(s.size() + 1));
  (*h)[0] = char(s.size());
  std::memcpy(*h + 1, s.data(), s.size());
  return h;
}

/// Two layers (the second with a mask), three frames (two with pixels, one with its
/// own palette), a floating selection with mask, a selection region, slices, a path,
/// text objects, a comment and an XMP packet.
std::shared_ptr<ODDocumentData> richDocument() {
  // A new document already has one layer, which is why layers[0] can be used at once. The record
  // pointer r belongs to the document and is good only while the document lives.
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  ODLayerList& layers = *getLayerList(doc.get());
  layers[0]->setName("Top");
  layers[0]->setOpacity(0.5);
  layers[0]->setPosition(CGPoint{3, 4});
  // The CGPtr gives up its own reference when this function returns, and the document is read long
  // after that, so the layer has to hold a reference of its own.
  CGPtr<CGContext> top(patterned(ODQCreateXRGBBitmapContext(9, 7), 1));
  layers[0]->setImageContext(top.get());
  auto second = std::make_shared<ODBitmapLayer>();
  second->setName("Back");
  second->setVisible(false);
  CGPtr<CGContext> back(patterned(ODQCreateXRGBBitmapContext(12, 5), 2));
  CGPtr<CGContext> mask(patterned(ODQCreateGrayBitmapContext(12, 5, 8), 3));
  second->setImageContext(back.get());
  second->setImageAlphaContext(mask.get());
  layers.push_back(second);
  // The image size below has to be that of the current layer. Layer 1 is 12 by 5, while layer 0 is
  // 9 by 7 and moved to (3, 4), which shows that other layers may differ in size.
  r->currentLayer = 1;
  r->Breite = 12;
  r->Hoehe = 5;
  // This must agree with the layers' pixels, which are xRGB and so 32 bits deep; a record with
  // another depth is refused on reading.
  r->BitsProPixel = 32;
  r->VolleBreite = 12;
  r->VolleHoehe = 5;
  r->VFarbe = {1, 2, 65535};
  r->HFarbe = {40000, 3, 9};
  // The three components run in different ways, so entries or components that change places are
  // noticed. Entry 255 is {65535, 65280, 765}.
  for (int i = 0; i < 256; ++i) r->Palette[i] = {UInt16(i * 257), UInt16(65535 - i), UInt16(i * 3)};
  setPascal(r->Verfahren, "PNG-Method");
  setPascal(r->OrgNameStr, "orig");
  r->Xdpi = 300;
  r->Ydpi = 150.5;
  r->Format = FOUR_CHAR_CODE("PNGf");

  // The film block must exist before its frames or tempo are written, and before
  // setFilmFrameContext is given a frame of it.
  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  r->FilmPtr->Tempo = 12;
  r->FilmBilderAnz = 3;
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmAktBild = 2;
  for (int i = 0; i < 3; ++i) {
    T_FrameRecS& f = r->FilmPtr->BildArr[i];
    // Frame i is 6 + i wide and 4 high, the same as the context made for it below. The rectangle
    // and the pixels have to be changed together, because a package in which they differ is
    // refused.
    f.FrameRect = {0, 0, 6 + i, 4};
    f.DelayZeit = 100 * (i + 1);
    f.DisposalMethod = i;
    f.FrameTransparentIndex = -1;
    // The last frame deliberately stays without pixels: it has to survive through the archive
    // alone, with no PNG member of its own.
    if (i < 2) {
      CGPtr<CGContext> c(patterned(ODQCreateXRGBBitmapContext(std::size_t(6 + i), 4), 10 + i));
      setFilmFrameContext(doc.get(), i, c.get());
    }
  }
  // Just one frame gets a palette, so the tests can check both that it comes back and that the
  // frame before it does not gain one.
  r->FilmPtr->BildArr[1].FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * 256));
  r->FilmPtr->BildArr[1].FramePalettePtr[5] = {5, 6, 7};

  CGPtr<CGContext> sel(patterned(ODQCreateXRGBBitmapContext(4, 3), 20));
  CGPtr<CGContext> selMask(patterned(ODQCreateGrayBitmapContext(4, 3, 8), 21));
  setSelectionContext(doc.get(), sel.get());
  setSelectionMaskContext(doc.get(), selMask.get());
  // The two rectangles cover x 1 to 3, y 1 to 2 and x 5 to 6, y 0 to 1. Their common bounds also
  // take in pixels such as (4, 1) that belong to neither, so equal bounds alone do not prove an
  // equal region.
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{12, 5});
  region->addRect(CGRectMake(1, 1, 3, 2));
  region->addRect(CGRectMake(5, 0, 2, 2));
  doc->setSelectionRegion(region);

  r->SliceAnz = 2;
  r->SliceArr[0].FrameRect = {1, 2, 3, 4};  // top, left, bottom, right
  r->SliceArr[0].NameStr = pascalHandle("head");
  r->SliceArr[0].URLStr = pascalHandle("https://example.org/");
  // This slice covers the whole image of 5 rows and 12 columns and is given neither name nor
  // address, so that a missing handle is part of the round trip too.
  r->SliceArr[1].FrameRect = {0, 0, 5, 12};
  r->PathAnz = 1;
  r->PathArr[0].NameHdl = pascalHandle("Path 1");
  // Path data is raw bytes with its length held in DataLen, unlike the name, which carries its
  // length in its first byte.
  r->PathArr[0].DataHdl = NewHandle(3);
  std::memcpy(*r->PathArr[0].DataHdl, "\x01\x02\x03", 3);
  r->PathArr[0].DataLen = 3;
  r->PathArr[0].ResIndex = 2000;

  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  // The handle holds just the characters, with no length byte and no terminator; a reader takes
  // the length from GetHandleSize.
  r->XMPHdl = NewHandle(Size(xmp.size()));
  std::memcpy(*r->XMPHdl, xmp.data(), xmp.size());
  // Six bytes hold the five letters and the closing NUL, which the string comparison after reading
  // depends on.
  r->KommentarPtr = allocateSizedBlock(6);
  std::memcpy(r->KommentarPtr, "hello", 6);
  r->SonderPktAnz = 2;
  r->SonderArr[1] = {7, -3};  // v, h
  r->Goniometer[7] = -42;

  // t1 goes into the document's list, while t2 is held apart as the text being edited. With an
  // index of -1 the saved list becomes "edited", "first".
  auto t1 = ODText::text();
  t1->setAttributedString(std::make_shared<AttributedString>("first"));
  auto t2 = ODText::text();
  t2->setAttributedString(std::make_shared<AttributedString>("edited"));
  t2->setRect(CGRectMake(1, 2, 30, 40));
  t2->setAngle(15);
  doc->setTextObjects(std::make_shared<ODTextList>(ODTextList{t1}));
  doc->setEditedText(t2);
  r->editedTextIndex = -1;
  doc->setDisplayName("rich.odimgd");
  return doc;
}

// Null stands both for a container that does not unpack and for a package the reader refuses, so a
// test that expects null cannot tell the two apart by this function alone.
std::shared_ptr<ODDocumentData> reopened(const std::vector<std::uint8_t>& file) {
  auto dir = directoryFromNativePackageData(file);
  if (!dir) return nullptr;
  auto doc = ODDocumentData::create(nullptr);
  return readNativeDocumentPackage(doc.get(), *dir) ? doc : nullptr;
}

TEST(NativePackage, RoundTripKeepsLayersFramesSelectionSlicesAndMetadata) {
  auto doc = richDocument();
  const std::vector<std::uint8_t> file = createNativePackageData(doc.get());
  // A gzip stream has a 10-byte header and an 8-byte trailer, so anything of 18 bytes or less
  // could hold no compressed data. The two bytes checked next are the gzip signature.
  ASSERT_GT(file.size(), 18u);
  EXPECT_EQ(file[0], 0x1F);
  EXPECT_EQ(file[1], 0x8B);

  auto dir = directoryFromNativePackageData(file);
  ASSERT_TRUE(dir);
  std::vector<std::string> names;
  for (const auto& m : *dir) names.push_back(m.name);
  // The order is part of what is tested: each layer's image comes before its mask, then follow
  // frames, selection and finally the archive. Layer 0 has no mask and frame 2 no pixels, so
  // neither has a member. Other tests count on the archive being last and reach it with back().
  EXPECT_EQ(names, (std::vector<std::string>{"od_layer_0.png", "od_layer_1.png", "od_layeralpha_1.png",
                                             "od_frame_0.png", "od_frame_1.png", "od_selection.png",
                                             "od_selectionalpha.png", "od_imagedata.dat"}));
  // The archive member reads as a property list too, its references as indices.
  const auto archive = propertyListFromData(dir->back().data);
  ASSERT_TRUE(archive && archive->asDictionary());
  const PropertyValue* top = archive->asDictionary()->objectForKey("$top");
  ASSERT_TRUE(top && top->asDictionary());
  const PropertyValue* palette = top->asDictionary()->objectForKey("Palette");
  ASSERT_TRUE(palette && palette->asDictionary());
  // A keyed archive stores an object once and points to it by number; read as a plain property
  // list, such a reference appears as a dictionary with this key.
  EXPECT_TRUE(palette->asDictionary()->objectForKey("CF$UID"));

  auto back = reopened(file);
  ASSERT_TRUE(back);
  const T_BildRecS* a = doc->bildPtr();
  const T_BildRecS* b = back->bildPtr();
  ODLayerList& la = *getLayerList(doc.get());
  ODLayerList& lb = *getLayerList(back.get());
  ASSERT_EQ(lb.size(), 2u);
  // For layer 0 both masks are null, which samePixels accepts as equal, so this also checks that
  // no mask was invented on reading.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lb[i]->name(), la[i]->name());
    EXPECT_EQ(lb[i]->opacity(), la[i]->opacity());
    EXPECT_EQ(lb[i]->visible(), la[i]->visible());
    EXPECT_EQ(lb[i]->position(), la[i]->position());
    EXPECT_TRUE(samePixels(lb[i]->imageContext(), la[i]->imageContext())) << i;
    EXPECT_TRUE(samePixels(lb[i]->imageAlphaContext(), la[i]->imageAlphaContext())) << i;
  }
  EXPECT_EQ(b->currentLayer, 1u);
  EXPECT_EQ(b->Breite, 12);
  EXPECT_EQ(b->BitsProPixel, 32);
  EXPECT_EQ(b->VFarbe, a->VFarbe);
  EXPECT_EQ(b->HFarbe, a->HFarbe);
  EXPECT_EQ(0, std::memcmp(b->Palette, a->Palette, sizeof a->Palette));
  EXPECT_EQ(pascal(b->Verfahren), "PNG-Method");
  EXPECT_EQ(pascal(b->OrgNameStr), "orig");
  EXPECT_EQ(b->Ydpi, 150.5);
  EXPECT_EQ(b->Format, FOUR_CHAR_CODE("PNGf"));

  ASSERT_TRUE(b->FilmPtr);
  EXPECT_EQ(b->FilmBilderAnz, 3);
  EXPECT_EQ(b->FilmPtr->Tempo, 12);
  EXPECT_EQ(b->FilmTyp, FOUR_CHAR_CODE("GIFf"));
  EXPECT_EQ(b->FilmAktBild, 2);
  for (int i = 0; i < 3; ++i) {
    const T_FrameRecS& fa = a->FilmPtr->BildArr[i];
    const T_FrameRecS& fb = b->FilmPtr->BildArr[i];
    EXPECT_EQ(fb.FrameRect, fa.FrameRect);
    EXPECT_EQ(fb.DelayZeit, fa.DelayZeit);
    EXPECT_EQ(fb.DisposalMethod, fa.DisposalMethod);
    EXPECT_TRUE(samePixels(fb.frameContext, fa.frameContext)) << i;
  }
  EXPECT_EQ(b->FilmPtr->BildArr[0].FramePalettePtr, nullptr);
  ASSERT_NE(b->FilmPtr->BildArr[1].FramePalettePtr, nullptr);
  EXPECT_EQ(b->FilmPtr->BildArr[1].FramePalettePtr[5], (RGBColor{5, 6, 7}));

  EXPECT_TRUE(samePixels(b->selectionContext, a->selectionContext));
  EXPECT_TRUE(samePixels(b->selectionMaskContext, a->selectionMaskContext));
  // The document hands out its region as a more general type, so the cast has to succeed before
  // pixels can be asked for.
  auto region = std::dynamic_pointer_cast<ODSelectionRegion>(back->selectionRegion());
  ASSERT_TRUE(region);
  auto original = std::dynamic_pointer_cast<ODSelectionRegion>(doc->selectionRegion());
  EXPECT_EQ(region->bounds(), original->bounds());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(region->containsPixel(x, y), original->containsPixel(x, y)) << x << "," << y;

  ASSERT_EQ(b->SliceAnz, 2);
  EXPECT_EQ(b->SliceArr[0].FrameRect, a->SliceArr[0].FrameRect);
  EXPECT_EQ(handleText(b->SliceArr[0].NameStr), "head");
  EXPECT_EQ(handleText(b->SliceArr[0].URLStr), "https://example.org/");
  EXPECT_EQ(b->SliceArr[1].FrameRect, a->SliceArr[1].FrameRect);
  // Compares the handle itself, because handleText would read an empty name and a missing one
  // alike.
  EXPECT_EQ(b->SliceArr[1].NameStr, nullptr);
  ASSERT_EQ(b->PathAnz, 1);
  EXPECT_EQ(handleText(b->PathArr[0].NameHdl), "Path 1");
  EXPECT_EQ(b->PathArr[0].DataLen, 3);
  EXPECT_EQ(b->PathArr[0].ResIndex, 2000);

  ASSERT_TRUE(b->XMPHdl);
  // The size is taken from the handle, so a packet that had grown by a terminator or padding would
  // fail here.
  EXPECT_EQ(std::string(*b->XMPHdl, std::size_t(GetHandleSize(b->XMPHdl))), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  ASSERT_TRUE(b->KommentarPtr);
  EXPECT_STREQ(static_cast<const char*>(b->KommentarPtr), "hello");
  EXPECT_EQ(b->SonderPktAnz, 2);
  EXPECT_EQ(b->SonderArr[1], (Point{7, -3}));
  EXPECT_EQ(b->Goniometer[7], -42);

  // The text being edited (index -1) goes first.
  ASSERT_TRUE(back->textObjects());
  // The edited text was outside the list when the document was saved. Reading back two entries
  // shows that it was added to the list and not written over "first".
  ASSERT_EQ(back->textObjects()->size(), 2u);
  EXPECT_EQ(plainText(*(*back->textObjects())[0]), "edited");
  EXPECT_EQ((*back->textObjects())[0]->rect(), CGRectMake(1, 2, 30, 40));
  EXPECT_EQ(plainText(*(*back->textObjects())[1]), "first");
  EXPECT_EQ(back->displayName(), "rich.odimgd");
}

// ---- Every field the archive carries, compared ----

template <class... T>
std::string words(const T&... values) {
  // Ends each value with a space, so that 1, 23 and 12, 3 give different text. A stream prints
  // floating-point numbers with six significant digits by default, so test values have to be short
  // ones such as 101.25; a difference in later digits would not be seen.
  std::ostringstream out;
  ((out << values << ' '), ...);
  return out.str();
}

// Carries h from byte to byte, so the order of the bytes counts and a long run can be hashed in
// pieces by passing the last result back in. Starting from 0, zero bytes leave h at 0 however many
// there are, so a hash of data with a variable length needs the length written next to it.
std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

/// A context in words: colour model, layout and the bytes PNG keeps.
std::string contextWords(CGContextRef c) {
  // Puts the bitmap flags and the colour model into the text as well, which makes this stricter
  // than samePixels: the same bytes in another layout give different words.
  if (!c) return "none";
  std::uint64_t h = 1469598103934665603ULL;
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t n = CGBitmapContextGetWidth(c) * CGBitmapContextGetBitsPerPixel(c) / 8;
  // Bytes are passed on one by one so that unused ones can be left out. Otherwise whatever a
  // decoder puts in the spare byte of xRGB would make equal pictures differ.
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < n; ++x)
      if (!isUnusedByte(c, x)) h = hashBytes(h, p + y * CGBitmapContextGetBytesPerRow(c) + x, 1);
  return words(int(CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c))), CGBitmapContextGetWidth(c),
               CGBitmapContextGetHeight(c), CGBitmapContextGetBitsPerPixel(c), CGBitmapContextGetBitmapInfo(c), h);
}

std::string colourWords(const RGBColor& c) { return words(c.red, c.green, c.blue); }
std::string rectWords(const LongRectangleS& r) { return words(r.left, r.top, r.right, r.bottom); }
// Writes the block's size before its hash, which tells two blocks of zeros with different lengths
// apart.
std::string blockWords(const void* block) {
  return block ? words(getSizedBlockSize(block), hashBytes(0, block, getSizedBlockSize(block))) : "none";
}
std::string handleWords(Handle h) {
  return h ? words(GetHandleSize(h), hashBytes(0, *h, std::size_t(GetHandleSize(h)))) : "none";
}

/// One key of "od_imagedata.dat" (or the members behind it): how a test gives it a
/// value of its own (n differs from row to row; none where the fixture's document
/// already has one) and the value in words.
struct ArchivedField {
  // Serves as the label in failure messages; rows are matched by their position in the table, not
  // by this name.
  std::string key;
  // Null means that the row keeps what the fixture made, so callers have to test it before the
  // call.
  std::function<void(ODDocumentData*, int n)> set;
  // Must give the same words for a document before saving and after reading back, even where the
  // two hold the data differently, as with the text being edited.
  std::function<std::string(ODDocumentData*)> value;
};

// Pastes the assign argument into a function where r, d and n are in scope; (void)r leaves the
// fixture's value alone. The unary plus in the reader promotes one-byte fields to int, since a
// stream would otherwise print them as characters. An assignment with commas outside round
// brackets would be split by the preprocessor, so such rows are written out in full.
#define OD_RECORD(key, field, assign)                                                                     \
  ArchivedField {                                                                                         \
    key, [](ODDocumentData* d, int n) { T_BildRecS* r = d->bildPtr(); (void)n; assign; },                 \
        [](ODDocumentData* d) { return words(+d->bildPtr()->field); }                                     \
  }
// The cast to the field's own type makes large values wrap in narrow fields. With n = 11 the value
// is 80.
#define OD_NUMBER(key, field) OD_RECORD(key, field, r->field = decltype(r->field)(n * 7 + 3))
// Stays within 1 to 200: never 0, and below the 256 entries of a palette, as a transparent index
// beyond the palette makes the reader refuse the package.
#define OD_INDEX(key, field) OD_RECORD(key, field, r->field = decltype(r->field)(n % 200 + 1))
#define OD_FLAG(key, field) OD_RECORD(key, field, r->field = 1)
// A fraction of one quarter has an exact binary form, so the value comes back the same whether the
// field is a float or a double.
#define OD_REAL(key, field) OD_RECORD(key, field, r->field = n + 0.25)
// The three components are computed differently, so that two of them changing places would be
// noticed. For n = 14 they are 3598, 43 and 65521.
#define OD_COLOUR(key, field)                                                                              \
  ArchivedField {                                                                                          \
    key, [](ODDocumentData* d, int n) { d->bildPtr()->field = RGBColor{UInt16(n * 257), UInt16(n * 3 + 1), UInt16(65535 - n)}; }, \
        [](ODDocumentData* d) { return colourWords(d->bildPtr()->field); }                                 \
  }
#define OD_PASCAL(key, field)                                                                       \
  ArchivedField {                                                                                   \
    key, [](ODDocumentData* d, int n) { setPascal(d->bildPtr()->field, "text " + std::to_string(n)); }, \
        [](ODDocumentData* d) { return pascal(d->bildPtr()->field); }                               \
  }
// Frees the old block first, because the fixture may have given the field one already, as it does
// for the comment. The new one has 3 to 7 bytes, all equal to the low byte of n; the changing size
// lets a wrong length show as well.
#define OD_BLOCK(key, field)                                                         \
  ArchivedField {                                                                    \
    key,                                                                             \
        [](ODDocumentData* d, int n) {                                               \
          freeSizedBlock(&d->bildPtr()->field);                                      \
          void* b = allocateSizedBlock(std::size_t(n % 5 + 3));                      \
          std::memset(b, n, getSizedBlockSize(b));                                   \
          d->bildPtr()->field = static_cast<decltype(d->bildPtr()->field)>(b);       \
        },                                                                           \
        [](ODDocumentData* d) { return blockWords(d->bildPtr()->field); }            \
  }

/// Rows for the objects: none of them is set by the table (the fixture's document has
/// them); every field of every object is compared.
std::vector<ArchivedField> objectFields() {
  // These 8 rows come first in the table, so the first record row has index 8. Adding a row here
  // moves the values that the later rows are given.
  return {
      {"layers", nullptr,
       [](ODDocumentData* d) {
         std::string out;
         for (const auto& l : *getLayerList(d))
           out += words(l->name(), l->opacity(), l->blendMode(), l->visible(), l->position().x, l->position().y,
                        l->anchorPoint().x, l->anchorPoint().y, l->angle(), l->scale().width, l->scale().height,
                        contextWords(l->imageContext()), contextWords(l->imageAlphaContext()), "|");
         return out;
       }},
      {"textObjects", nullptr,
       [](ODDocumentData* d) {
         // As the archive holds them: the text being edited among the others.
         std::vector<std::shared_ptr<ODText>> texts;
         if (d->textObjects()) texts = *d->textObjects();
         // Before saving, the edited text stands apart from the list; after reading it is in the
         // list. Merging it here gives both documents the same words.
         if (d->editedText()) {
           const SInt64 at = d->bildPtr()->editedTextIndex;
           // The index is clamped to the list: -1 becomes 0 and puts the text first, and with one
           // other text any index above 1 becomes 1 and puts it last.
           texts.insert(texts.begin() + std::clamp<SInt64>(at, 0, SInt64(texts.size())), d->editedText());
         }
         std::string out;
         for (const auto& t : texts)
             out += words(plainText(*t), t->rect().origin.x, t->rect().origin.y, t->rect().size.width,
                          t->rect().size.height, t->angle(), t->isVisible(), "|");
         return out;
       }},
      {"selectionRegion", nullptr,
       [](ODDocumentData* d) {
         auto region = std::dynamic_pointer_cast<ODSelectionRegion>(d->selectionRegion());
         if (!region) return std::string("none");
         std::string out = words(region->bounds().origin.x, region->bounds().origin.y, region->bounds().size.width,
                                 region->bounds().size.height);
         // Draws the region as 60 characters for the fixture's image of 12 by 5. If that image
         // grows, these bounds have to grow with it, or pixels outside them go uncompared.
         for (int y = 0; y < 5; ++y)
           for (int x = 0; x < 12; ++x) out += region->containsPixel(x, y) ? '#' : '.';
         return out;
       }},
      {"selection members", nullptr,
       [](ODDocumentData* d) {
         return contextWords(d->bildPtr()->selectionContext) + contextWords(d->bildPtr()->selectionMaskContext);
       }},
      {"FilmPtr", nullptr,
       [](ODDocumentData* d) {
         const T_BildRecS* r = d->bildPtr();
         // A new document has no film, and this must be tested before the tempo or a frame is read
         // through the pointer.
         if (!r->FilmPtr) return std::string("none");
         std::string out = words(r->FilmPtr->Tempo, r->FilmBilderAnz);
         for (int i = 0; i < r->FilmBilderAnz; ++i) {
           const T_FrameRecS& f = r->FilmPtr->BildArr[i];
           std::string palette = "none";
           // A palette is a fixed 256 entries, so its hash needs no length beside it. The word
           // "none" keeps a missing palette apart from one filled with zeros.
           if (f.FramePalettePtr) palette = words(hashBytes(0, f.FramePalettePtr, sizeof(RGBColor) * 256));
           out += words(rectWords(f.FrameRect), f.FrameBitsProPixel, palette, +f.FrameCustomColorTable, +f.Gueltig,
                        f.DelayZeit, +f.UserInput, +f.FrameTransparentAktiv, f.FrameTransparentIndex,
                        colourWords(f.FrameTransparentRGB), f.DisposalMethod, rectWords(f.OrgFrameRect),
                        contextWords(f.frameContext), "|");
         }
         return out;
       }},
      {"SliceArr", nullptr,
       [](ODDocumentData* d) {
         const T_BildRecS* r = d->bildPtr();
         std::string out = words(r->SliceAnz);
         // Reads names through handleText, so a missing handle and an empty string give the same
         // words in this row.
         for (int i = 0; i < r->SliceAnz; ++i)
           out += words(r->SliceArr[i].FrameRect.top, r->SliceArr[i].FrameRect.left, r->SliceArr[i].FrameRect.bottom,
                        r->SliceArr[i].FrameRect.right, handleText(r->SliceArr[i].NameStr),
                        handleText(r->SliceArr[i].URLStr), "|");
         return out;
       }},
      {"PathArr", nullptr,
       [](ODDocumentData* d) {
         const T_BildRecS* r = d->bildPtr();
         std::string out = words(r->PathAnz);
         for (int i = 0; i < r->PathAnz; ++i)
           out += words(handleText(r->PathArr[i].NameHdl), handleWords(r->PathArr[i].DataHdl), r->PathArr[i].DataLen,
                        r->PathArr[i].ResIndex, "|");
         return out;
       }},
      {"XMPHdl", nullptr, [](ODDocumentData* d) { return handleWords(d->bildPtr()->XMPHdl); }},
  };
}

/// Every key of the archive, in the writer's order.
std::vector<ArchivedField> archivedFields() {
  std::vector<ArchivedField> fields = objectFields();
  // The position of a row decides its value, since a document is filled with seed + index. The row
  // "currentTool" is at index 10, so seed 1 gives n = 11 and the value 80, and seed 2 gives 87.
  // Rows with (void)r hold values tied to the layers, frames or pixels, where an arbitrary number
  // would have the package refused.
  const std::vector<ArchivedField> record = {
      OD_RECORD("currentLayer", currentLayer, (void)r),
      OD_FLAG("useLayers", useLayers),
      OD_NUMBER("currentTool", Werkzeug),
      OD_NUMBER("patternIndex", FuellMuster),
      OD_NUMBER("toolSize", StiftBreite),
      OD_COLOUR("foreColor", VFarbe),
      OD_COLOUR("backColor", HFarbe),
      OD_RECORD("width", Breite, (void)r),
      OD_RECORD("height", Hoehe, (void)r),
      OD_RECORD("bitsPerPixel", BitsProPixel, (void)r),
      OD_NUMBER("VolleBreite", VolleBreite),
      OD_NUMBER("VolleHoehe", VolleHoehe),
      OD_NUMBER("FilmTyp", FilmTyp),
      OD_NUMBER("DelayZeit", DelayZeit),
      OD_FLAG("FilmLoop", FilmLoop),
      OD_NUMBER("FilmLoopAnz", FilmLoopAnz),
      OD_RECORD("FilmAktBild", FilmAktBild, (void)r),
      OD_BLOCK("KommentarPtr", KommentarPtr),
      OD_REAL("displayXFak", displayXFak),
      OD_REAL("displayYFak", displayYFak),
      {"Palette",
       [](ODDocumentData* d, int n) {
         // Red is at most 255 * 251 + n = 64005 + n, which still fits 16 bits for the small n used
         // here, so no two entries have the same red.
         for (int i = 0; i < 256; ++i) d->bildPtr()->Palette[i] = RGBColor{UInt16(i * 251 + n), UInt16(i), UInt16(n)};
       },
       [](ODDocumentData* d) { return words(hashBytes(0, d->bildPtr()->Palette, sizeof d->bildPtr()->Palette)); }},
      OD_PASCAL("Verfahren", Verfahren),
      OD_NUMBER("Quelllaenge", Quelllaenge),
      OD_NUMBER("Zeit", Zeit),
      OD_REAL("Xdpi", Xdpi),
      OD_REAL("Ydpi", Ydpi),
      {"originalFileURL", [](ODDocumentData* d, int n) { d->setFileURL("/pictures/" + std::to_string(n) + " a.png"); },
       [](ODDocumentData* d) { return d->fileURL(); }},
      {"displayName", [](ODDocumentData* d, int n) { d->setDisplayName("name " + std::to_string(n)); },
       [](ODDocumentData* d) { return d->displayName(); }},
      OD_NUMBER("Format", Format),
      OD_NUMBER("blendMode", blendMode),
      OD_FLAG("CMYKtoRGBWandlung", CMYKtoRGBWandlung),
      OD_FLAG("LabtoRGBWandlung", LabtoRGBWandlung),
      OD_NUMBER("QuellDatenSindCMYK", QuellDatenSindCMYK),
      OD_NUMBER("QuellDatenSindLab", QuellDatenSindLab),
      OD_NUMBER("FarbModus", FarbModus),
      OD_NUMBER("JPEG2000Qualitaet", JPEG2000Qualitaet),
      OD_INDEX("TransparentIndex", TransparentIndex),
      OD_COLOUR("TransparentRGB", TransparentRGB),
      OD_FLAG("TransparentAktiv", TransparentAktiv),
      OD_NUMBER("AktSeite", AktSeite),
      OD_NUMBER("Seiten", Seiten),
      OD_COLOUR("SuchRGB", SuchRGB),
      OD_INDEX("SuchIndex", SuchIndex),
      OD_COLOUR("ErsetzRGB", ErsetzRGB),
      OD_INDEX("ErsetzIndex", ErsetzIndex),
      OD_PASCAL("OrgNameStr", OrgNameStr),
      OD_NUMBER("OrgIndex", OrgIndex),
      OD_NUMBER("AnchorX", AnchorX),
      OD_NUMBER("AnchorY", AnchorY),
      OD_FLAG("AnchorValid", AnchorValid),
      OD_NUMBER("MNC", MNC),
      OD_NUMBER("MCC", MCC),
      OD_NUMBER("JPEGProgressive", JPEGProgressive),
      {"ProfileURL", nullptr, [](ODDocumentData* d) { return words(d->profileURL(), +d->bildPtr()->ProfileValid); }},
      {"CMYKProfileURL", nullptr,
       [](ODDocumentData* d) { return words(d->cmykProfileURL(), +d->bildPtr()->CMYKProfileValid); }},
      OD_FLAG("Sonderfunktion", Sonderfunktion),
      OD_NUMBER("SonderID", SonderID),
      OD_NUMBER("Freehand10Hinweis", Freehand10Hinweis),
      OD_RECORD("SonderPktAnz", SonderPktAnz, r->SonderPktAnz = n % 10 + 1),
      {"SonderArr",
       [](ODDocumentData* d, int n) {
         // Fills the whole array whatever SonderPktAnz says, and the reader function hashes the
         // whole array, so points beyond the count have to survive too. Subtracting n makes some
         // coordinates negative, which checks their sign.
         for (int i = 0; i < kMaxSpecialPoints; ++i) d->bildPtr()->SonderArr[i] = Point{SInt16(i * 3 - n), SInt16(n + i)};
       },
       [](ODDocumentData* d) { return words(hashBytes(0, d->bildPtr()->SonderArr, sizeof d->bildPtr()->SonderArr)); }},
      OD_NUMBER("h_rate", h_rate),
      OD_NUMBER("v_rate", v_rate),
      OD_FLAG("LossLessSaveMoeglich", LossLessSaveMoeglich),
      OD_NUMBER("GeoValid", GeoValid),
      OD_REAL("GeoScaleX", GeoScaleX),
      OD_REAL("GeoScaleY", GeoScaleY),
      OD_REAL("GeoX0", GeoX0),
      OD_REAL("GeoY0", GeoY0),
      OD_REAL("GeoX1", GeoX1),
      OD_REAL("GeoY1", GeoY1),
      OD_FLAG("showGrid", showGrid),
      OD_NUMBER("fileCreationDate", fileCreationDate),
      OD_NUMBER("fileModificationDate", fileModificationDate),
      OD_FLAG("fileCreationDateValid", fileCreationDateValid),
      OD_PASCAL("SMPTE_time_code", SMPTE_time_code),
      OD_PASCAL("SMPTE_user_bits", SMPTE_user_bits),
      OD_NUMBER("ProfilDialogWarDa", ProfilDialogWarDa),
      OD_FLAG("JPEGWarProgressive", JPEGWarProgressive),
      OD_NUMBER("sourceChannelBits", sourceChannelBits),
      OD_NUMBER("MessenModus", MessenModus),
      OD_REAL("MessenFak", MessenFak),
      OD_NUMBER("MessenUnit", MessenUnit),
      OD_BLOCK("orgEXIFPtr", orgEXIFPtr),
      {"Goniometer",
       [](ODDocumentData* d, int n) {
         // The first value is -n and the others go up in steps of 1000, so both signs and the
         // order of the eight values are covered.
         for (int i = 0; i < 8; ++i) d->bildPtr()->Goniometer[i] = SInt32(i * 1000 - n);
       },
       [](ODDocumentData* d) { return words(hashBytes(0, d->bildPtr()->Goniometer, sizeof d->bildPtr()->Goniometer)); }},
      OD_NUMBER("TIFFOrientierung", TIFFOrientierung),
      OD_NUMBER("image_is3D", _is3D),
      OD_NUMBER("image_3DMode", _3DMode),
      OD_PASCAL("usedProfileStr", usedProfileStr),
      {"flirDataPtr",
       [](ODDocumentData* d, int n) {
         // The block and its length field have to change together, which the macro for single
         // blocks does not do; hence a row of its own. The reader function puts both into its
         // words.
         T_BildRecS* r = d->bildPtr();
         freeSizedBlock(&r->flirDataPtr);
         r->flirDataPtr = allocateSizedBlock(9);
         std::memset(r->flirDataPtr, n, 9);
         r->flirDataLen = 9;
       },
       [](ODDocumentData* d) { return words(blockWords(d->bildPtr()->flirDataPtr), d->bildPtr()->flirDataLen); }},
      OD_BLOCK("mp3DataPtr", mp3DataPtr),
      OD_BLOCK("gifDataPtr", gifDataPtr),
      OD_FLAG("image_velcronApplied", _velcronApplied),
      OD_FLAG("worldMapValid", worldMapValid),
      OD_REAL("worldMapA", worldMapA),
      OD_REAL("worldMapD", worldMapD),
      OD_REAL("worldMapB", worldMapB),
      OD_REAL("worldMapE", worldMapE),
      OD_REAL("worldMapC", worldMapC),
      OD_REAL("worldMapF", worldMapF),
  };
  fields.insert(fields.end(), record.begin(), record.end());
  return fields;
}

/// Gives every layer and text object a value of its own in each archived setting.
void objectsWithEveryField(ODDocumentData* d, int seed) {
  // The counter runs on from the layers into the texts, so with two layers the first text gets i =
  // 2. With seed 1, layer 1 becomes "layer 2", hidden, with opacity 0.375, position (2, -2.5),
  // angle 14.5 and scale 2.5 by 1.75. The fractions have exact binary forms, so equality can be
  // tested directly.
  int i = 0;
  for (const auto& l : *getLayerList(d)) {
    l->setName("layer " + std::to_string(seed + i));
    l->setOpacity(0.25 + 0.125 * i);
    l->setBlendMode(seed + 3 + i);
    l->setVisible(i % 2 == 0);
    l->setPosition(CGPointMake(seed + i, -2.5 * i));
    l->setAnchorPoint(CGPointMake(0.5 + i, seed * 0.25));
    l->setAngle(12.5 + i + seed);
    l->setScale(CGSize{1.5 + i, 0.75 + seed});
    ++i;
  }
  // The document must have a text list by now, as the pointer is followed unchecked. The text
  // being edited is not in that list and keeps what the fixture gave it.
  for (const auto& t : *d->textObjects()) {
    t->setAttributedString(std::make_shared<AttributedString>("text " + std::to_string(seed + i)));
    t->setRect(CGRectMake(seed, i, 20 + i, 10));
    t->setAngle(seed + 0.5 * i);
    t->setVisible(i % 2 == 1);
    ++i;
  }
}

/// The fixture's document with a value of its own in every field the table sets (seed
/// makes the values of one document differ from another's), every frame field set and
/// its profiles inside the user's profile folder.
std::shared_ptr<ODDocumentData> everyFieldDocument(int seed, const std::string& profileFolder) {
  auto doc = richDocument();
  const std::vector<ArchivedField> fields = archivedFields();
  // The index becomes part of the value, which gives neighbouring rows different numbers, so a
  // value read under the wrong key is likely to show. Rows without a setter are passed over but
  // still count.
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].set) fields[i].set(doc.get(), seed + int(i));
  T_BildRecS* r = doc->bildPtr();
  r->FilmPtr->Tempo = SInt16(seed);
  // Sets the frame fields that do not depend on the pixels. FrameRect is left alone, because it
  // has to go on matching each frame's context.
  for (int i = 0; i < r->FilmBilderAnz; ++i) {
    T_FrameRecS& f = r->FilmPtr->BildArr[i];
    f.FrameBitsProPixel = 8 + i;
    f.FrameCustomColorTable = 1;
    // Alternates between 0 and 1, so the test cannot pass with a reader that gives the same answer
    // for each frame.
    f.Gueltig = UInt8(i % 2);
    f.UserInput = 1;
    f.FrameTransparentAktiv = 1;
    f.FrameTransparentIndex = seed % 100 + i;
    f.FrameTransparentRGB = RGBColor{UInt16(seed + 100 * i), UInt16(7 + i), UInt16(65000 - i)};
    f.OrgFrameRect = {i, 2 * i, 3 * i + seed, 4 * i};
  }
  objectsWithEveryField(doc.get(), seed);
  // The path must lie in a profile folder and the file must exist when the package is read,
  // because the reader drops other paths and clears the flag. A ProfileFolder object therefore has
  // to stay alive for as long as the document is saved and read.
  doc->setProfileURL(profileFolder + "/rgb.icc");
  r->ProfileValid = 1;
  doc->setCmykProfileURL(profileFolder + "/cmyk.icc");
  r->CMYKProfileValid = 1;
  return doc;
}

/// A user profile folder (XDG_DATA_HOME/icc) with two profiles, for the life of the
/// object.
class ProfileFolder {
 public:
  // The process number in the name keeps test programs that run at the same time out of each
  // other's folders.
  ProfileFolder() : home_(std::filesystem::temp_directory_path() / ("od_native_fields_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(home_ / "icc");
    // The old value is copied before setenv replaces it, since the pointer from getenv may not
    // outlive that call.
    if (const char* s = std::getenv("XDG_DATA_HOME")) saved_ = s;
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before anything looks for it.
    std::ofstream(home_ / "icc" / "rgb.icc") << "profile";
    std::ofstream(home_ / "icc" / "cmyk.icc") << "profile";
  }
  // Puts the variable back before the folder is deleted, so it never names a folder that is gone.
  ~ProfileFolder() {
    if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home_);
  }
  std::string path() const { return (home_ / "icc").string(); }

 private:
  std::filesystem::path home_;
  // Empty when the variable was not set at all, which is different from being set to an empty
  // string; the destructor removes the variable in the first case and restores it in the second.
  std::optional<std::string> saved_;
};

// The result has one entry per table row, in the same order, so index i here belongs to
// archivedFields()[i].
std::vector<std::string> fieldValues(ODDocumentData* d) {
  std::vector<std::string> values;
  for (const ArchivedField& f : archivedFields()) values.push_back(f.value(d));
  return values;
}

// The file the save streams is the very container of the whole-block form, and the
// richer document's three film frames are in it; a picture that cannot be encoded
// (a drawing context without pixels) fails the save, and the file that was there stays
// as it was, with no temporary left beside it.
TEST(NativePackage, StreamedFileIsTheWholePackageAndAFailureKeepsTheOldFile) {
  test::ScratchFolder folder;
  auto doc = richDocument();
  // Frame 2 has a rectangle 8 wide and 4 high, so its new context must have exactly that size.
  CGPtr<CGContext> third(patterned(ODQCreateXRGBBitmapContext(8, 4), 12));
  setFilmFrameContext(doc.get(), 2, third.get());
  const std::string path = folder.file("layers.odimgd");
  ASSERT_EQ(writeNativeDocumentPackage(doc.get(), path), noErr);
  const std::vector<std::uint8_t> written = test::readFileBytes(path);
  // Byte equality requires that saving is repeatable: a time stamp or any other changing value in
  // the container would break this check.
  EXPECT_EQ(written, createNativePackageData(doc.get()));
  auto dir = directoryFromNativePackageData(written);
  ASSERT_TRUE(dir);
  std::vector<std::string> frames;
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  for (const auto& m : *dir)
    if (m.name.rfind("od_frame_", 0) == 0) frames.push_back(m.name);
  EXPECT_EQ(frames, (std::vector<std::string>{"od_frame_0.png", "od_frame_1.png", "od_frame_2.png"}));

  // A PDF context draws into a file and has no pixels to encode. Creating it puts page.pdf in the
  // scratch folder, which the count at the end has to allow for.
  CGPtr<CGContext> drawing(CGPDFContextCreateWithPath(folder.file("page.pdf").c_str()));
  ASSERT_TRUE(drawing);
  (*getLayerList(doc.get()))[0]->setImageContext(drawing.get());
  EXPECT_EQ(writeNativeDocumentPackage(doc.get(), path), ioErr);
  // The first layer comes early in the package, so the save fails while its output is still far
  // from complete; the target must then hold exactly the earlier bytes.
  EXPECT_EQ(test::readFileBytes(path), written);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // the package and the drawing's file
}

TEST(NativePackage, RoundTripKeepsEveryArchivedField) {
  // Declared first so that it is destroyed last: the profile files have to be there while the
  // document is written and while it is read.
  ProfileFolder profiles;
  auto doc = everyFieldDocument(1, profiles.path());
  const std::vector<ArchivedField> fields = archivedFields();
  const std::vector<std::string> written = fieldValues(doc.get());
  // The table gives every field it sets a value that a new document does not have.
  const std::vector<std::string> plain = fieldValues(ODDocumentData::create(nullptr).get());
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_NE(written[i], plain[i]) << fields[i].key << " keeps the value of a new document";

  auto back = reopened(createNativePackageData(doc.get()));
  ASSERT_TRUE(back);
  const std::vector<std::string> read = fieldValues(back.get());
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(read[i], written[i]) << fields[i].key;
}

TEST(NativePackage, RefusedPackageLeavesTheDocumentAsItWas) {
  // The package is decoded into a scratch document: whatever refuses it (the archive,
  // the members' headers, the budget or the restored document) leaves the document
  // it was read into untouched.
  ProfileFolder profiles;
  auto source = everyFieldDocument(1, profiles.path());
  source->bildPtr()->currentLayer = 2;  // beyond the layers: refused after decoding
  auto refusedAfterDecoding = directoryFromNativePackageData(createNativePackageData(source.get()));
  ASSERT_TRUE(refusedAfterDecoding);
  PackageDirectory damagedArchive = *directoryFromNativePackageData(createNativePackageData(richDocument().get()));
  // Three bytes are no keyed archive, so this package fails at the archive itself, whereas the
  // other one fails only after its contents have been decoded. The two refusals thus come at
  // opposite ends of the reading.
  damagedArchive.back().data = {1, 2, 3};

  // Uses seed 2 where the package was made with seed 1, so a value that leaked from the refused
  // package would differ from the one noted before.
  auto doc = everyFieldDocument(2, profiles.path());
  const std::vector<std::string> before = fieldValues(doc.get());
  const std::vector<ArchivedField> fields = archivedFields();
  for (const PackageDirectory* dir : {&*refusedAfterDecoding, &damagedArchive}) {
    EXPECT_FALSE(readNativeDocumentPackage(doc.get(), *dir));
    const std::vector<std::string> after = fieldValues(doc.get());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(after[i], before[i]) << fields[i].key;
  }
}

TEST(NativePackage, PackageReadIntoADocumentReplacesWhatItCarriesAndNothingElse) {
  ProfileFolder profiles;
  auto source = everyFieldDocument(1, profiles.path());
  const std::vector<std::string> written = fieldValues(source.get());
  auto dir = directoryFromNativePackageData(createNativePackageData(source.get()));
  ASSERT_TRUE(dir);

  // A document with data of its own, some carried by packages, some not.
  auto doc = everyFieldDocument(2, profiles.path());
  T_BildRecS* r = doc->bildPtr();
  // From here on the document gets data that no row of the table covers: a profile block, another
  // block, a CMYK context and a flag. Reading must leave these alone while it replaces the
  // archived fields.
  r->ProfilPtr = allocateSizedBlock(4);
  r->ProfilLen = 4;
  r->EXIFTOOLPtr = allocateSizedBlock(3);
  CGPtr<CGContext> cmyk(ODQCreateCMYKBitmapContext(2, 2, 8, 0));
  setCMYKContext(doc.get(), cmyk.get());
  r->SpecGueltig = 1;
  // Keeps the address and not a copy, because the block itself has to stay in place. The test also
  // goes on using r after the reading, so the record must not move to another address.
  void* const profile = r->ProfilPtr;

  ASSERT_TRUE(readNativeDocumentPackage(doc.get(), *dir));
  const std::vector<std::string> read = fieldValues(doc.get());
  const std::vector<ArchivedField> fields = archivedFields();
  for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(read[i], written[i]) << fields[i].key;
  EXPECT_EQ(r->ProfilPtr, profile);
  EXPECT_EQ(r->ProfilLen, 4);
  EXPECT_TRUE(r->EXIFTOOLPtr);
  EXPECT_EQ(r->CMYKContext, cmyk.get());
  EXPECT_EQ(r->SpecGueltig, 1);
}

TEST(NativePackage, MembersAreMeasuredAgainstTheArchiveAndTheBudgetBeforeDecoding) {
  const std::vector<std::uint8_t> file = createNativePackageData(richDocument().get());
  // The members hold 9x7 + 12x5 + 12x5 + 6x4 + 7x4 + 4x3 + 4x3 pixels.
  const std::uint64_t total = 9 * 7 + 12 * 5 * 2 + 6 * 4 + 7 * 4 + 4 * 3 * 2;
  auto dir = directoryFromNativePackageData(file);
  ASSERT_TRUE(dir);
  struct Case {
    const char* what;
    std::uint64_t budget;
    bool read;
  };
  const Case budgets[] = {{"within the budget", total, true}, {"one pixel over", total - 1, false}};
  for (const Case& c : budgets) {
    NativePackageLimits limits;
    limits.maxTotalPixels = c.budget;
    auto doc = ODDocumentData::create(nullptr);
    EXPECT_EQ(readNativeDocumentPackage(doc.get(), *dir, limits), c.read) << c.what;
  }

  // A member whose header claims another size than the archive gives its target is
  // refused from its header, whatever its data.
  auto pngOfSize = [](std::size_t w, std::size_t h, CGContextRef (*make)(std::size_t, std::size_t)) {
    // Saves a new document with this one picture as its layer and takes the first member, so the
    // bytes come from the package's own PNG writer. The caller can then put them under another
    // member's name.
    PackageDirectory d;
    auto doc = ODDocumentData::create(nullptr);
    CGPtr<CGContext> c(make(w, h));
    getCurrentLayer(doc.get())->setImageContext(c.get());
    writeToFileWrapper(doc.get(), &d);
    return d.front().data;
  };
  // The two wrappers capture nothing, so each converts to the plain function pointer that
  // pngOfSize takes; the grey one also supplies the depth that its create function needs.
  auto xrgb = [](std::size_t w, std::size_t h) { return ODQCreateXRGBBitmapContext(w, h); };
  auto grey = [](std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 8); };
  struct Member {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  // Each picture is valid by itself and wrong only in size: 12 by 6 for a layer of 12 by 5, 11 by
  // 5 for a mask of 12 by 5, 7 by 4 for a frame of 6 by 4, and 4 by 4 for a selection mask of 4 by
  // 3.
  const Member members[] = {
      {"od_layer_1.png", pngOfSize(12, 6, xrgb)},       // the current layer, not the image's size
      {"od_layeralpha_1.png", pngOfSize(11, 5, grey)},  // a mask unlike its layer
      {"od_frame_0.png", pngOfSize(7, 4, xrgb)},        // a frame unlike its rectangle
      {"od_selectionalpha.png", pngOfSize(4, 4, grey)},  // a mask unlike its selection
  };
  for (const Member& m : members) {
    // Starts from a fresh copy each time and changes one member, so the refusal belongs to that
    // member and not to an earlier change.
    PackageDirectory bad = *dir;
    for (PackageMember& member : bad)
      if (member.name == m.name) member.data = m.data;
    auto doc = ODDocumentData::create(nullptr);
    EXPECT_FALSE(readNativeDocumentPackage(doc.get(), bad)) << m.name;
  }
}

TEST(NativePackage, LayerSettingsOfTheWrongKindOrNoScaleFallBack) {
  // Archives written while objects were told apart by their addresses hold a point
  // where the scale belongs; a scale of zero or a size where a point belongs is no
  // better.
  struct Case {
    const char* what;
    std::shared_ptr<const ArchivableObject> position, scale;
    CGPoint wantPosition;
    CGSize wantScale;
  };
  // Position and scale fall back separately: the first two cases keep their position and lose the
  // scale, and the third does the reverse. A scale with one zero side is replaced as a whole, so
  // (0, 2) becomes (1, 1) and not (1, 2).
  const Case cases[] = {
      {"point for the scale", ArchivedGeometryValue::pointValue(3, 4), ArchivedGeometryValue::pointValue(3, 4),
       CGPoint{3, 4}, CGSize{1, 1}},
      {"zero scale", ArchivedGeometryValue::pointValue(1, 2), ArchivedGeometryValue::sizeValue(0, 2), CGPoint{1, 2},
       CGSize{1, 1}},
      {"size for the position", ArchivedGeometryValue::sizeValue(5, 6), ArchivedGeometryValue::sizeValue(2, 0.5),
       CGPoint{0, 0}, CGSize{2, 0.5}},
  };
  registerNativeArchiveClasses();
  for (const Case& c : cases) {
    // Stands in for a stored layer: it is archived under the class name of a bitmap layer but
    // writes only these two keys. The layer must therefore also decode with its other settings
    // absent.
    class Layer : public ArchivableObject {
     public:
      const Case* c;
      std::vector<std::string> archiveClassNames() const override { return {"ODBitmapLayer", "NSObject"}; }
      void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(c->position, "position");
        coder.encodeObject(c->scale, "scale");
      }
    } layer;
    // Has to be set before archiving, because encodeWithCoder reads the case through this pointer.
    layer.c = &c;
    auto back = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedBitmapLayer>(KeyedArchiver::archivedDataWithRootObject(layer));
    ASSERT_TRUE(back && back->layer) << c.what;
    EXPECT_EQ(back->layer->position(), c.wantPosition) << c.what;
    EXPECT_EQ(back->layer->scale(), c.wantScale) << c.what;
  }
}

TEST(NativePackage, DepthsOfContextsSurviveTheirPNGMembers) {
  struct Case {
    const char* name;
    CGContextRef (*make)();
  };
  const Case cases[] = {
      {"grey 8", [] { return ODQCreateGrayBitmapContext(5, 3, 8); }},
      {"grey 16", [] { return ODQCreateGrayBitmapContext(5, 3, 16); }},
      {"xRGB", [] { return ODQCreateXRGBBitmapContext(5, 3); }},
      {"RGBx 16", [] { return ODQCreateRGB16BitmapContext(5, 3, false); }},
  };
  // Depth is part of samePixels, so a 16-bit picture that came back with 8 bits per component
  // would fail by its size per pixel before any bytes are compared.
  for (const Case& c : cases) {
    CGPtr<CGContext> original(patterned(c.make(), 5));
    PackageDirectory dir;
    auto doc = ODDocumentData::create(nullptr);
    getCurrentLayer(doc.get())->setImageContext(original.get());
    writeToFileWrapper(doc.get(), &dir);
    ASSERT_EQ(dir.front().name, "od_layer_0.png") << c.name;
    // The function returns a context that the caller must release, which the CGPtr does at the end
    // of each round.
    CGPtr<CGContext> back(createContextFromPNG(dir.front().data));
    EXPECT_TRUE(samePixels(back.get(), original.get())) << c.name;
  }
}

TEST(NativePackage, MemberNamesFollowTheirRules) {
  auto doc = ODDocumentData::create(nullptr);
  getLayerList(doc.get());
  PackageDirectory source;
  CGPtr<CGContext> c(patterned(ODQCreateXRGBBitmapContext(2, 2), 1));
  auto src = ODDocumentData::create(nullptr);
  getCurrentLayer(src.get())->setImageContext(c.get());
  writeToFileWrapper(src.get(), &source);
  // A reference into the source directory, which must not be changed or go away while the cases
  // run.
  const std::vector<std::uint8_t>& png = source.front().data;
  struct Case {
    const char* name;
    bool isLayer0;
  };
  // The index is read as a number, so "00" means layer 0, but it must be digits only: "0x" and an
  // empty index match nothing. The extension may be in capitals while the prefix may not. Index 1
  // names no layer in this document.
  const Case cases[] = {{"od_layer_0.png", true},  {"od_layer_0.PNG", true},  {"OD_LAYER_0.PNG", false},
                        {"od_layer_00.png", true}, {"od_layer_0x.png", false}, {"od_layer_1.png", false},
                        {"od_layer_0.dat", false}, {"od_layer_.png", false}};
  for (const Case& k : cases) {
    // Clears the layer before each name; otherwise a picture accepted for one name would still be
    // there when the next name is ignored.
    getCurrentLayer(doc.get())->setImageContext(nullptr);
    restorePackageMember(doc.get(), k.name, png);
    EXPECT_EQ(getCurrentLayer(doc.get())->imageContext() != nullptr, k.isLayer0) << k.name;
  }
}

TEST(NativePackage, ArchiveThatDisagreesWithItsMembersIsRefused) {
  struct Case {
    const char* what;
    void (*change)(ODDocumentData*);
  };
  // Most cases lie just past a limit: layer 2 of layers 0 and 1, frame 3 of frames 0 to 2, 11
  // points where 10 are allowed, palette index 256 where 255 is the last, width 13 for a layer of
  // 12.
  const Case cases[] = {
      {"current layer beyond the layers", [](ODDocumentData* d) { d->bildPtr()->currentLayer = 2; }},
      {"depth unlike the layers", [](ODDocumentData* d) { d->bildPtr()->BitsProPixel = 8; }},
      {"width unlike the current layer", [](ODDocumentData* d) { d->bildPtr()->Breite = 13; }},
      {"frame rectangle unlike its pixels", [](ODDocumentData* d) { d->bildPtr()->FilmPtr->BildArr[0].FrameRect.right = 60; }},
      {"current frame beyond the frames", [](ODDocumentData* d) { d->bildPtr()->FilmAktBild = 3; }},
      {"too many special points", [](ODDocumentData* d) { d->bildPtr()->SonderPktAnz = 11; }},
      {"transparent index beyond the palette", [](ODDocumentData* d) { d->bildPtr()->TransparentIndex = 256; }},
      {"selection beyond the image", [](ODDocumentData* d) {
         // The region gets a size of its own, 40 by 40, so that it can hold a rectangle at (30,
         // 30), which is far outside the image of 12 by 5.
         auto region = ODSelectionRegion::initEmptyWithSize(CGSize{40, 40});
         region->addRect(CGRectMake(30, 30, 5, 5));
         d->setSelectionRegion(region);
       }},
      {"mask unlike its layer", [](ODDocumentData* d) {
         CGPtr<CGContext> m(ODQCreateGrayBitmapContext(3, 3, 8));
         (*getLayerList(d))[1]->setImageAlphaContext(m.get());
       }},
      {"layer without pixels", [](ODDocumentData* d) { getLayerList(d)->push_back(std::make_shared<ODBitmapLayer>()); }},
  };
  // The unchanged fixture has to read back first; without this, the refusals below could come from
  // the fixture itself and prove nothing about the changes.
  ASSERT_TRUE(reopened(createNativePackageData(richDocument().get())));
  for (const Case& c : cases) {
    auto doc = richDocument();
    c.change(doc.get());
    EXPECT_FALSE(reopened(createNativePackageData(doc.get()))) << c.what;
  }
}

TEST(NativePackage, FramesBeyondAFilmAreIgnoredAndAPaletteBelongsToOneFrame) {
  // An archive listing more frames than a film holds fills the table and counts only
  // what it holds; one frame object named twice gives each frame its own palette.
  T_FrameRecS withPalette{};
  withPalette.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * 256));
  withPalette.FramePalettePtr[3] = {1, 2, 3};
  std::shared_ptr<const ArchivableObject> shared = ODFrameObject::frameFromSpec(withPalette);
  // Named first beyond the table and then again: the palette the first use frees is
  // not read again for the second.
  std::shared_ptr<const ArchivableObject> sharedBeyond = ODFrameObject::frameFromSpec(withPalette);
  // The list ends up with kMaxFilmFrames + 8 entries: two shared frames, plain ones up to
  // kMaxFilmFrames + 4, then the shared frame again and three uses of the second object. Entries
  // past the table thus include an object that was used inside it and one that was not.
  std::vector<std::uint8_t> archive = KeyedArchiver::archivedDataWithTopLevelKeys([&](KeyedArchiver& c) {
    c.encodeBool(true, "FilmPtr");
    std::vector<std::shared_ptr<const ArchivableObject>> frames{shared, shared};
    T_FrameRecS f{};
    while (frames.size() < std::size_t(kMaxFilmFrames) + 4) frames.push_back(ODFrameObject::frameFromSpec(f));
    frames.push_back(shared);  // beyond the table
    for (int i = 0; i < 3; ++i) frames.push_back(sharedBeyond);
    c.encodeObjectArray(frames, "FilmPtr.BildArr");
  });
  freeSizedBlock(&withPalette.FramePalettePtr);
  auto doc = ODDocumentData::create(nullptr);
  // Calls the archive decoder directly, without the comparisons that readNativeDocumentPackage
  // adds, so the limit on frames has to be kept by the decoder itself.
  ASSERT_TRUE(KeyedUnarchiver::decodeTopLevelKeys(archive, [&](KeyedUnarchiver& u) {
    decodeNativeImageData(doc.get(), u);
  }));
  const T_BildRecS* r = doc->bildPtr();
  EXPECT_EQ(r->FilmBilderAnz, kMaxFilmFrames);
  ASSERT_TRUE(r->FilmPtr->BildArr[0].FramePalettePtr && r->FilmPtr->BildArr[1].FramePalettePtr);
  // Each frame needs a block of its own: with a shared one, freeing the palette of one frame would
  // leave the other with a dangling pointer.
  EXPECT_NE(r->FilmPtr->BildArr[0].FramePalettePtr, r->FilmPtr->BildArr[1].FramePalettePtr);
  EXPECT_EQ(r->FilmPtr->BildArr[1].FramePalettePtr[3], (RGBColor{1, 2, 3}));
}

TEST(NativePackage, ProfilePathsOutsideTheProfileFoldersAreDropped) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("od_native_home_" + std::to_string(::getpid()));
  fs::create_directories(home / "icc");
  const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  std::ofstream(home / "icc" / "mine.icc") << "profile";
  std::ofstream(home / "secret") << "no profile";
  // The link lies inside the profile folder but leads outside it, so a test of the path's text
  // alone would accept it.
  fs::create_symlink(home / "secret", home / "icc" / "link.icc");

  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / "mine.icc").string()), (home / "icc" / "mine.icc").string());
  EXPECT_EQ(acceptedArchivedProfilePath((home / "secret").string()), "");
  // This path begins with the profile folder's name and leaves it again through "..", so it has to
  // be resolved before it is compared.
  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / ".." / "secret").string()), "");
  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / "link.icc").string()), "");
  EXPECT_EQ(acceptedArchivedProfilePath("relative.icc"), "");

  // Checks the same rule through a whole package: a path that is not accepted does not refuse the
  // package, but comes back empty with its flag cleared.
  auto doc = richDocument();
  doc->setProfileURL((home / "secret").string());
  doc->bildPtr()->ProfileValid = 1;
  auto back = reopened(createNativePackageData(doc.get()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->profileURL(), "");
  EXPECT_EQ(back->bildPtr()->ProfileValid, 0);

  if (saved.empty()) unsetenv("XDG_DATA_HOME");
  else setenv("XDG_DATA_HOME", saved.c_str(), 1);
  fs::remove_all(home);
}

TEST(NativePackage, DamagedContainersAreRefused) {
  PackageDirectory dir{{"od_imagedata.dat", {1, 2, 3}}, {"a.png", std::vector<std::uint8_t>(700, 9)}};
  // The archive takes 3584 bytes: 512 for the first header and 512 for its 3 bytes, 512 for the
  // second header and 1024 for its 700 bytes, then 1024 of zeros. The changes below count on this
  // layout.
  const std::vector<std::uint8_t> good = serializePackageDirectory(dir);
  ASSERT_TRUE(deserializePackageDirectory(good));
  // Expects exactly 700 bytes, so the zeros that fill the last block must be cut off by the size
  // in the header.
  EXPECT_EQ(deserializePackageDirectory(good)->at(1).data, dir[1].data);

  struct Case {
    const char* what;
    void (*change)(std::vector<std::uint8_t>&);
  };
  // Renews the header's checksum after an edit, so that a refusal comes from the edited field and
  // not from the sum. The 8 checksum bytes count as spaces while adding up. The sum is then
  // written as six octal digits, a NUL and a space; the largest possible sum, 512 * 255 = 130560,
  // is 377000 in octal and fits.
  auto fixSum = [](std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : b[at + i];
    std::snprintf(reinterpret_cast<char*>(&b[at + 148]), 8, "%06o", sum);
    b[at + 155] = ' ';
  };
  (void)fixSum;
  // The first change turns the leading "o" of the name into "n", which is still a good name, so
  // just the sum is off by one. Dropping 1024 bytes ends the data right after the last member.
  // Cutting at 700 ends it in the padding of the first member, whose data stops at byte 515.
  const Case cases[] = {
      {"bad checksum", [](std::vector<std::uint8_t>& b) { b[0] ^= 1; }},
      {"size beyond the data", [](std::vector<std::uint8_t>& b) {
         std::memcpy(&b[124], "77777777777", 11);
       }},
      {"no end blocks", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1024); }},
      {"truncated", [](std::vector<std::uint8_t>& b) { b.resize(700); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    c.change(bad);
    EXPECT_FALSE(deserializePackageDirectory(bad)) << c.what;
  }
  // A folder name, a link and a repeated name are refused even with a right checksum.
  for (const char* name : {"../x.png", "sub/x.png"}) {
    std::vector<std::uint8_t> bad = good;
    // The whole name field is cleared first, because the rest of a longer old name would otherwise
    // remain behind the new one.
    std::memset(&bad[0], 0, 100);
    std::memcpy(&bad[0], name, std::strlen(name));
    fixSum(bad, 0);
    EXPECT_FALSE(deserializePackageDirectory(bad)) << name;
  }
  std::vector<std::uint8_t> link = good;
  // Byte 156 of a ustar header is the member's type, and '2' means a symbolic link, which is no
  // regular file.
  link[156] = '2';
  fixSum(link, 0);
  EXPECT_FALSE(deserializePackageDirectory(link));
  EXPECT_FALSE(deserializePackageDirectory(serializePackageDirectory({{"a", {}}, {"a", {}}})));
  EXPECT_FALSE(directoryFromNativePackageData(std::vector<std::uint8_t>{1, 2, 3}));
  auto noArchive = ODDocumentData::create(nullptr);
  // The directory has a layer member but no archive, and without the archive there is nothing to
  // restore a document from.
  EXPECT_FALSE(readNativeDocumentPackage(noArchive.get(), {{"od_layer_0.png", {}}}));
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A saved selection of many runs (a magic pen's over a ragged area) is read back in time
// that grows with its runs: 16,384 one-pixel runs in well under twenty seconds even in
// an instrumented build on a busy machine (a fraction of a second optimised), where looking
// each archived object up from the start of the archive's list took half a minute.
TEST(NativePackage, ASelectionOfManyRunsReadsBackInTimeLinearInItsRuns) {
  // Done before anything is unarchived, as in the other test that calls the unarchiver on its own,
  // so that the stored class names are known.
  registerNativeArchiveClasses();
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{2048, 16});
  // Steps of two leave a one-pixel gap between neighbours, so runs cannot merge into longer ones:
  // 1024 in each of 16 rows.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 2048; x += 2) region->addRect(CGRectMake(x, y, 1, 1));
  const std::vector<std::uint8_t> data = KeyedArchiver::archivedDataWithRootObject(ArchivedSelectionRegion(region));
  // The clock starts after the region has been built and archived, so only the decoding counts. A
  // steady clock is not affected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  auto decoded = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedSelectionRegion>(data);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(decoded && decoded->region);
  EXPECT_LT(took.count(), 20.0);
  const CGRect bounds = decoded->region->bounds();
  // The last run starts at x = 2046 and is one pixel wide, so the bounds end at 2047 and are one
  // short of the region's full width of 2048.
  EXPECT_EQ(bounds.size.width, 2047);
  EXPECT_EQ(bounds.size.height, 16);
  // Looks at the first, an early and the last run of a middle row; the odd columns tested next are
  // gaps, with 2047 lying just beyond the bounds.
  for (int x : {0, 2, 2046}) EXPECT_TRUE(decoded->region->containsPixel(x, 7)) << x;
  for (int x : {1, 3, 2047}) EXPECT_FALSE(decoded->region->containsPixel(x, 7)) << x;
}

}  // namespace
}  // namespace od

