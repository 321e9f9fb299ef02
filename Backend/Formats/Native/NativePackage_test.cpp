#include "Backend/Formats/Native/NativePackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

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

namespace od {
namespace {

/// The unused byte of xRGB and the unused component of RGBx 16 carry nothing (PNG
/// keeps no such byte).
bool isUnusedByte(CGContextRef c, std::size_t x) {
  const CGImageAlphaInfo info = CGBitmapContextGetAlphaInfo(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  return (bpp == 4 && info == kCGImageAlphaNoneSkipFirst && x % 4 == 0) ||
         (bpp == 8 && info == kCGImageAlphaNoneSkipLast && x % 8 >= 6);
}

/// A context of the kind with every byte set from its position and a seed.
CGContextRef patterned(CGContextRef c, int seed) {
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  const std::size_t row = CGBitmapContextGetBytesPerRow(c), h = CGBitmapContextGetHeight(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c) / 8;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c) * bpp; ++x) {
      p[y * row + x] = std::uint8_t(x * 7 + y * 13 + seed);
    }
  return c;
}

bool samePixels(CGContextRef a, CGContextRef b) {
  if (!a || !b) return a == b;
  if (CGBitmapContextGetWidth(a) != CGBitmapContextGetWidth(b) ||
      CGBitmapContextGetHeight(a) != CGBitmapContextGetHeight(b) ||
      CGBitmapContextGetBitsPerPixel(a) != CGBitmapContextGetBitsPerPixel(b))
    return false;
  const std::size_t n = CGBitmapContextGetWidth(a) * CGBitmapContextGetBitsPerPixel(a) / 8;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(a); ++y)
    for (std::size_t x = 0; x < n; ++x) {
      if (isUnusedByte(a, x)) continue;
      if (static_cast<std::uint8_t*>(CGBitmapContextGetData(a))[y * CGBitmapContextGetBytesPerRow(a) + x] !=
          static_cast<std::uint8_t*>(CGBitmapContextGetData(b))[y * CGBitmapContextGetBytesPerRow(b) + x])
        return false;
    }
  return true;
}

void setPascal(UInt8* field, const std::string& s) {
  field[0] = UInt8(s.size());
  std::memcpy(field + 1, s.data(), s.size());
}

std::string pascal(const UInt8* field) { return std::string(reinterpret_cast<const char*>(field + 1), field[0]); }

std::string handleText(Handle h) { return h ? std::string(*h + 1, std::size_t(UInt8((*h)[0]))) : std::string(); }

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
  auto doc = ODDocumentData::create(nullptr);
  T_BildRecS* r = doc->bildPtr();
  ODLayerList& layers = *getLayerList(doc.get());
  layers[0]->setName("Top");
  layers[0]->setOpacity(0.5);
  layers[0]->setPosition(CGPoint{3, 4});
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
  r->currentLayer = 1;
  r->Breite = 12;
  r->Hoehe = 5;
  r->BitsProPixel = 32;
  r->VolleBreite = 12;
  r->VolleHoehe = 5;
  r->VFarbe = {1, 2, 65535};
  r->HFarbe = {40000, 3, 9};
  for (int i = 0; i < 256; ++i) r->Palette[i] = {UInt16(i * 257), UInt16(65535 - i), UInt16(i * 3)};
  setPascal(r->Verfahren, "PNG-Method");
  setPascal(r->OrgNameStr, "orig");
  r->Xdpi = 300;
  r->Ydpi = 150.5;
  r->Format = FOUR_CHAR_CODE("PNGf");

  r->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
  r->FilmPtr->Tempo = 12;
  r->FilmBilderAnz = 3;
  r->FilmTyp = FOUR_CHAR_CODE("GIFf");
  r->FilmAktBild = 2;
  for (int i = 0; i < 3; ++i) {
    T_FrameRecS& f = r->FilmPtr->BildArr[i];
    f.FrameRect = {0, 0, 6 + i, 4};
    f.DelayZeit = 100 * (i + 1);
    f.DisposalMethod = i;
    f.FrameTransparentIndex = -1;
    if (i < 2) {
      CGPtr<CGContext> c(patterned(ODQCreateXRGBBitmapContext(std::size_t(6 + i), 4), 10 + i));
      setFilmFrameContext(doc.get(), i, c.get());
    }
  }
  r->FilmPtr->BildArr[1].FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * 256));
  r->FilmPtr->BildArr[1].FramePalettePtr[5] = {5, 6, 7};

  CGPtr<CGContext> sel(patterned(ODQCreateXRGBBitmapContext(4, 3), 20));
  CGPtr<CGContext> selMask(patterned(ODQCreateGrayBitmapContext(4, 3, 8), 21));
  setSelectionContext(doc.get(), sel.get());
  setSelectionMaskContext(doc.get(), selMask.get());
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{12, 5});
  region->addRect(CGRectMake(1, 1, 3, 2));
  region->addRect(CGRectMake(5, 0, 2, 2));
  doc->setSelectionRegion(region);

  r->SliceAnz = 2;
  r->SliceArr[0].FrameRect = {1, 2, 3, 4};  // top, left, bottom, right
  r->SliceArr[0].NameStr = pascalHandle("head");
  r->SliceArr[0].URLStr = pascalHandle("https://example.org/");
  r->SliceArr[1].FrameRect = {0, 0, 5, 12};
  r->PathAnz = 1;
  r->PathArr[0].NameHdl = pascalHandle("Path 1");
  r->PathArr[0].DataHdl = NewHandle(3);
  std::memcpy(*r->PathArr[0].DataHdl, "\x01\x02\x03", 3);
  r->PathArr[0].DataLen = 3;
  r->PathArr[0].ResIndex = 2000;

  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  r->XMPHdl = NewHandle(Size(xmp.size()));
  std::memcpy(*r->XMPHdl, xmp.data(), xmp.size());
  r->KommentarPtr = allocateSizedBlock(6);
  std::memcpy(r->KommentarPtr, "hello", 6);
  r->SonderPktAnz = 2;
  r->SonderArr[1] = {7, -3};  // v, h
  r->Goniometer[7] = -42;

  auto t1 = std::make_shared<ODText>();
  t1->setString("first");
  auto t2 = std::make_shared<ODText>();
  t2->setString("edited");
  t2->setFrame(CGRectMake(1, 2, 30, 40));
  t2->setAngle(15);
  doc->setTextObjects(std::make_shared<ODTextList>(ODTextList{t1}));
  doc->setEditedText(t2);
  r->editedTextIndex = -1;
  doc->setDisplayName("rich.odimgd");
  return doc;
}

std::shared_ptr<ODDocumentData> reopened(const std::vector<std::uint8_t>& file) {
  auto dir = directoryFromNativePackageData(file);
  if (!dir) return nullptr;
  auto doc = ODDocumentData::create(nullptr);
  return readNativeDocumentPackage(doc.get(), *dir) ? doc : nullptr;
}

TEST(NativePackage, RoundTripKeepsLayersFramesSelectionSlicesAndMetadata) {
  auto doc = richDocument();
  const std::vector<std::uint8_t> file = createNativePackageData(doc.get());
  ASSERT_GT(file.size(), 18u);
  EXPECT_EQ(file[0], 0x1F);
  EXPECT_EQ(file[1], 0x8B);

  auto dir = directoryFromNativePackageData(file);
  ASSERT_TRUE(dir);
  std::vector<std::string> names;
  for (const auto& m : *dir) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"od_layer_0.png", "od_layer_1.png", "od_layeralpha_1.png",
                                             "od_frame_0.png", "od_frame_1.png", "od_selection.png",
                                             "od_selectionalpha.png", "od_imagedata.dat"}));

  auto back = reopened(file);
  ASSERT_TRUE(back);
  const T_BildRecS* a = doc->bildPtr();
  const T_BildRecS* b = back->bildPtr();
  ODLayerList& la = *getLayerList(doc.get());
  ODLayerList& lb = *getLayerList(back.get());
  ASSERT_EQ(lb.size(), 2u);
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
  EXPECT_EQ(b->SliceArr[1].NameStr, nullptr);
  ASSERT_EQ(b->PathAnz, 1);
  EXPECT_EQ(handleText(b->PathArr[0].NameHdl), "Path 1");
  EXPECT_EQ(b->PathArr[0].DataLen, 3);
  EXPECT_EQ(b->PathArr[0].ResIndex, 2000);

  ASSERT_TRUE(b->XMPHdl);
  EXPECT_EQ(std::string(*b->XMPHdl, std::size_t(GetHandleSize(b->XMPHdl))), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  ASSERT_TRUE(b->KommentarPtr);
  EXPECT_STREQ(static_cast<const char*>(b->KommentarPtr), "hello");
  EXPECT_EQ(b->SonderPktAnz, 2);
  EXPECT_EQ(b->SonderArr[1], (Point{7, -3}));
  EXPECT_EQ(b->Goniometer[7], -42);

  // The text being edited (index -1) goes first.
  ASSERT_TRUE(back->textObjects());
  ASSERT_EQ(back->textObjects()->size(), 2u);
  EXPECT_EQ((*back->textObjects())[0]->string(), "edited");
  EXPECT_EQ((*back->textObjects())[0]->frame(), CGRectMake(1, 2, 30, 40));
  EXPECT_EQ((*back->textObjects())[1]->string(), "first");
  EXPECT_EQ(back->displayName(), "rich.odimgd");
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
  for (const Case& c : cases) {
    CGPtr<CGContext> original(patterned(c.make(), 5));
    PackageDirectory dir;
    auto doc = ODDocumentData::create(nullptr);
    getCurrentLayer(doc.get())->setImageContext(original.get());
    writeToFileWrapper(doc.get(), &dir);
    ASSERT_EQ(dir.front().name, "od_layer_0.png") << c.name;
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
  const std::vector<std::uint8_t>& png = source.front().data;
  struct Case {
    const char* name;
    bool isLayer0;
  };
  const Case cases[] = {{"od_layer_0.png", true},  {"od_layer_0.PNG", true},  {"OD_LAYER_0.PNG", false},
                        {"od_layer_00.png", true}, {"od_layer_0x.png", false}, {"od_layer_1.png", false},
                        {"od_layer_0.dat", false}, {"od_layer_.png", false}};
  for (const Case& k : cases) {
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
  const Case cases[] = {
      {"current layer beyond the layers", [](ODDocumentData* d) { d->bildPtr()->currentLayer = 2; }},
      {"depth unlike the layers", [](ODDocumentData* d) { d->bildPtr()->BitsProPixel = 8; }},
      {"width unlike the current layer", [](ODDocumentData* d) { d->bildPtr()->Breite = 13; }},
      {"frame rectangle unlike its pixels", [](ODDocumentData* d) { d->bildPtr()->FilmPtr->BildArr[0].FrameRect.right = 60; }},
      {"current frame beyond the frames", [](ODDocumentData* d) { d->bildPtr()->FilmAktBild = 3; }},
      {"too many special points", [](ODDocumentData* d) { d->bildPtr()->SonderPktAnz = 11; }},
      {"transparent index beyond the palette", [](ODDocumentData* d) { d->bildPtr()->TransparentIndex = 256; }},
      {"selection beyond the image", [](ODDocumentData* d) {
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
  std::vector<std::uint8_t> archive = KeyedArchiver::archivedDataWithTopLevelKeys([&](KeyedArchiver& c) {
    c.encodeBool(true, "FilmPtr");
    std::vector<std::shared_ptr<const ArchivableObject>> frames{shared, shared};
    T_FrameRecS f{};
    while (frames.size() < std::size_t(kMaxFilmFrames) + 4) frames.push_back(ODFrameObject::frameFromSpec(f));
    frames.push_back(shared);  // beyond the table
    c.encodeObjectArray(frames, "FilmPtr.BildArr");
  });
  freeSizedBlock(&withPalette.FramePalettePtr);
  auto doc = ODDocumentData::create(nullptr);
  ASSERT_TRUE(KeyedUnarchiver::decodeTopLevelKeys(archive, [&](KeyedUnarchiver& u) {
    decodeNativeImageData(doc.get(), u);
  }));
  const T_BildRecS* r = doc->bildPtr();
  EXPECT_EQ(r->FilmBilderAnz, kMaxFilmFrames);
  ASSERT_TRUE(r->FilmPtr->BildArr[0].FramePalettePtr && r->FilmPtr->BildArr[1].FramePalettePtr);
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
  fs::create_symlink(home / "secret", home / "icc" / "link.icc");

  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / "mine.icc").string()), (home / "icc" / "mine.icc").string());
  EXPECT_EQ(acceptedArchivedProfilePath((home / "secret").string()), "");
  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / ".." / "secret").string()), "");
  EXPECT_EQ(acceptedArchivedProfilePath((home / "icc" / "link.icc").string()), "");
  EXPECT_EQ(acceptedArchivedProfilePath("relative.icc"), "");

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
  const std::vector<std::uint8_t> good = serializePackageDirectory(dir);
  ASSERT_TRUE(deserializePackageDirectory(good));
  EXPECT_EQ(deserializePackageDirectory(good)->at(1).data, dir[1].data);

  struct Case {
    const char* what;
    void (*change)(std::vector<std::uint8_t>&);
  };
  auto fixSum = [](std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : b[at + i];
    std::snprintf(reinterpret_cast<char*>(&b[at + 148]), 8, "%06o", sum);
    b[at + 155] = ' ';
  };
  (void)fixSum;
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
    std::memset(&bad[0], 0, 100);
    std::memcpy(&bad[0], name, std::strlen(name));
    fixSum(bad, 0);
    EXPECT_FALSE(deserializePackageDirectory(bad)) << name;
  }
  std::vector<std::uint8_t> link = good;
  link[156] = '2';
  fixSum(link, 0);
  EXPECT_FALSE(deserializePackageDirectory(link));
  EXPECT_FALSE(deserializePackageDirectory(serializePackageDirectory({{"a", {}}, {"a", {}}})));
  EXPECT_FALSE(directoryFromNativePackageData(std::vector<std::uint8_t>{1, 2, 3}));
  auto noArchive = ODDocumentData::create(nullptr);
  EXPECT_FALSE(readNativeDocumentPackage(noArchive.get(), {{"od_layer_0.png", {}}}));
}

}  // namespace
}  // namespace od
