#include "Backend/Formats/Minor/XCFReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::put32;
using test::XCFLayer;
using test::at32;
using test::placedPixels;
using test::xcfFile;

Bytes pixelAt(const Bytes& rgba, SInt64 width, SInt64 x, SInt64 y) {
  const auto at = rgba.begin() + long(4 * (y * width + x));
  return Bytes(at, at + 4);
}

// The window's document model as far as the reader sees it: it hears of the layers.
struct LayerWatcher : ODImageDocumentData {
  int changes = 0;
  ODUndoManaging* undoManager() override { return nullptr; }
  void didChangeValueForKey(const std::string& key) override { changes += key == "layers"; }
};

Bytes layerRGBA(const std::shared_ptr<ODBitmapLayer>& l) {
  return test::contextRGBA(l->imageContext(), l->imageAlphaContext());
}

TEST(XCFReader, RunCodesAndChannelPlacement) {
  UInt8 palette[768];
  for (int k = 0; k < 256; ++k) palette[3 * k] = UInt8(k), palette[3 * k + 1] = 7, palette[3 * k + 2] = UInt8(255 - k);
  // 127 with a count of 0 passes over four bytes and writes nothing; 128 with a count
  // of 300 copies 300 literal bytes; 0-126 and 129-255 are short repeats and literals.
  Bytes code = {127, 0, 0, 99, 128, 1, 44};
  for (int i = 0; i < 300; ++i) code.push_back(UInt8(i));
  code.insert(code.end(), {2, 200, 253, 1, 2, 3});
  std::vector<UInt8> tile(64 * 64 * 4, 0xEE);
  EXPECT_EQ(decodeXCFTileRLE(code.data(), SInt64(code.size()), 306, 1, 1, 0, palette, tile.data()),
            XCFTileCode::whole);
  EXPECT_EQ(Bytes(tile.begin(), tile.begin() + 4), (Bytes{255, 0, 0xEE, 0xEE}));
  EXPECT_EQ(tile[4 * 299 + 1], UInt8(299));
  const Bytes after = {tile[4 * 300 + 1], tile[4 * 302 + 1], tile[4 * 303 + 1], tile[4 * 305 + 1]};
  EXPECT_EQ(after, (Bytes{200, 200, 1, 3}));

  struct Case {
    const char* what;
    SInt32 type;
    int channels;
    Bytes code;
    Bytes pixel;  // of the first of two pixels
    XCFTileCode result = XCFTileCode::whole;
  };
  const Case cases[] = {
      {"RGB", 0, 3, {1, 10, 1, 20, 1, 30}, {255, 10, 20, 30}},
      {"RGB with alpha in channel 3", 1, 4, {1, 10, 1, 20, 1, 30, 1, 40}, {40, 10, 20, 30}},
      {"grey", 2, 1, {1, 90}, {255, 90, 90, 90}},
      {"grey with alpha in channel 1", 3, 2, {1, 90, 1, 60}, {60, 90, 90, 90}},
      {"indexed through the palette", 4, 1, {1, 3}, {255, 3, 7, 252}},
      {"indexed with alpha", 5, 2, {1, 3, 1, 9}, {9, 3, 7, 252}},
      {"a fifth channel dropped", 1, 5, {1, 10, 1, 20, 1, 30, 1, 40, 1, 50}, {40, 10, 20, 30}},
      {"a code ending inside its channel", 0, 3, {1, 10, 0}, {255, 10, 0xEE, 0xEE}, XCFTileCode::ended},
      // Runs longer than the pixels left in their channel (GIMP calls the file corrupt).
      {"a repeat past the channel", 0, 1, {2, 10}, {0xEE, 0xEE, 0xEE, 0xEE}, XCFTileCode::overrun},
      {"a literal past the channel", 0, 1, {0, 10, 254, 1, 2}, {255, 10, 0xEE, 0xEE}, XCFTileCode::overrun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(tile.begin(), tile.end(), 0xEE);
    EXPECT_EQ(decodeXCFTileRLE(c.code.data(), SInt64(c.code.size()), 2, 1, c.channels, c.type, palette, tile.data()),
              c.result);
    EXPECT_EQ(Bytes(tile.begin(), tile.begin() + 4), c.pixel);
    EXPECT_EQ(tile[8], 0xEE);  // nothing beyond the tile's two pixels
  }
}

TEST(XCFReader, TilesPositionsAndTheCanvasEdges) {
  // A 100 × 70 layer has two tiles a row (the second 36 wide) and two rows of tiles.
  XCFLayer wide{1, "W", 100, 70, 4, placedPixels(100, 70, 4)};
  test::CodecHarness h;
  ASSERT_TRUE(readXCFImage(h.args(xcfFile(150, 80, {wide}), "w.xcf")));
  const Bytes rgba = h.rgba();
  for (auto [x, y] : {std::pair<SInt64, SInt64>{0, 0}, {63, 63}, {64, 0}, {99, 5}, {99, 69}, {70, 65}})
    EXPECT_EQ(pixelAt(rgba, 150, x, y), (Bytes{UInt8(x), UInt8(y), UInt8(x ^ y), 255})) << x << ", " << y;
  EXPECT_EQ(pixelAt(rgba, 150, 100, 0)[3], 0);
  EXPECT_EQ(pixelAt(rgba, 150, 0, 70)[3], 0);
  EXPECT_EQ(h.verfahren(), "XCF (GIMP)");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".xcf"));
  EXPECT_EQ(h.rec()->BitsProPixel, 32);
  EXPECT_EQ(h.rec()->Xdpi, 72);

  // At (-10, -10) the first ten rows and columns are lost; past the right and bottom
  // edges the layer is cut.
  for (auto [lx, ly] : {std::pair<SInt32, SInt32>{-10, -10}, {30, 20}}) {
    XCFLayer moved{1, "M", 40, 30, 4, placedPixels(40, 30, 4)};
    moved.x = lx, moved.y = ly;
    test::CodecHarness m;
    ASSERT_TRUE(readXCFImage(m.args(xcfFile(50, 40, {moved}), "m.xcf")));
    const Bytes p = m.rgba();
    for (SInt64 y = 0; y < 40; ++y)
      for (SInt64 x = 0; x < 50; ++x) {
        const SInt64 sx = x - lx, sy = y - ly;
        const bool inside = sx >= 0 && sx < 40 && sy >= 0 && sy < 30;
        ASSERT_EQ(pixelAt(p, 50, x, y), inside ? (Bytes{UInt8(sx), UInt8(sy), UInt8(sx ^ sy), 255}) : Bytes(4, 0))
            << x << ", " << y;
      }
  }
}

TEST(XCFReader, LayersNamesOpacityAndAlpha) {
  // A file lists its layers from the top down; so does the document, under the
  // current layer, which is the transparent canvas.
  std::vector<XCFLayer> three;
  for (const char* name : {"A", "B", "C"}) {
    XCFLayer l{1, name, 4, 3, 4, Bytes(48, UInt8(name[0]))};
    l.opacity = name[0] == 'A' ? 128 : 255;
    three.push_back(l);
  }
  test::CodecHarness h;
  auto model = std::make_shared<LayerWatcher>();
  h.document->setImageDataBackRef(model);
  ASSERT_TRUE(readXCFImage(h.args(xcfFile(4, 3, three), "three.xcf")));
  ODLayerList* list = getLayerList(h.document.get());
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ(h.rgba(), Bytes(48, 0));
  for (std::size_t k = 1; k < 4; ++k) {
    const auto& l = (*list)[k];
    EXPECT_EQ(l->name(), std::string(1, char('A' + k - 1)));
    EXPECT_TRUE(l->visible());
    EXPECT_EQ(l->imageData(), model);
    EXPECT_EQ(model->changes, 1);
    EXPECT_DOUBLE_EQ(l->opacity(), k == 1 ? 128 / 255.0 : 1.0);
    EXPECT_EQ(pixelAt(layerRGBA(l), 4, 3, 2), Bytes(4, UInt8('A' + k - 1)));
  }
  // Read without a window (a conversion, a batch), the current layer shows the layers
  // composited: C, B over it, A over both at its opacity (each layer's value, alpha
  // included, is its letter).
  test::CodecHarness flat;
  ASSERT_TRUE(readXCFImage(flat.args(xcfFile(4, 3, three), "three.xcf")));
  ASSERT_EQ(getLayerList(flat.document.get())->size(), 4u);
  double alpha = 0, colour = 0;
  for (auto [value, a] : {std::pair<double, double>{'C', 'C' / 255.0}, {'B', 'B' / 255.0}, {'A', 'A' / 255.0 * 128 / 255.0}}) {
    const double under = alpha * (1 - a), out = a + under;
    colour = (value * a + colour * under) / out;
    alpha = out;
  }
  const Bytes composite = pixelAt(flat.rgba(), 4, 1, 1);
  EXPECT_NEAR(composite[0], colour, 1);
  EXPECT_NEAR(composite[3], alpha * 255, 1);

  // One opaque layer gives no alpha context, one with a transparent pixel one; a
  // name's length counts its closing zero.
  XCFLayer opaque{0, "Layer", 3, 2, 3, placedPixels(3, 2, 3)};
  test::CodecHarness o;
  ASSERT_TRUE(readXCFImage(o.args(xcfFile(3, 2, {opaque}), "o.xcf")));
  EXPECT_EQ(getCurrentAlphaContext(o.document.get()), nullptr);
  XCFLayer seeThrough{1, "Layer", 3, 2, 4, placedPixels(3, 2, 4)};
  seeThrough.pixels[3] = 0;
  test::CodecHarness t;
  ASSERT_TRUE(readXCFImage(t.args(xcfFile(3, 2, {seeThrough, seeThrough}), "t.xcf")));
  ASSERT_EQ(getLayerList(t.document.get())->size(), 3u);
  EXPECT_EQ((*getLayerList(t.document.get()))[1]->name(), "Layer");
  test::CodecHarness t1;
  ASSERT_TRUE(readXCFImage(t1.args(xcfFile(3, 2, {seeThrough}), "t.xcf")));
  ASSERT_NE(getCurrentAlphaContext(t1.document.get()), nullptr);
  EXPECT_EQ(t1.rgba()[3], 0);

  // Of 300 layer offsets the first 255 are read.
  std::vector<XCFLayer> many(300, XCFLayer{2, "g", 1, 1, 1, Bytes{9}});
  test::CodecHarness m;
  ASSERT_TRUE(readXCFImage(m.args(xcfFile(1, 1, many), "many.xcf")));
  EXPECT_EQ(getLayerList(m.document.get())->size(), 256u);
}

TEST(XCFReader, ColourMapAndResolution) {
  XCFLayer indexed{4, "I", 2, 1, 1, Bytes{0, 2}};
  Bytes props = {0, 0, 0, 1, 0, 0, 0, 13, 0, 0, 0, 3, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  props.insert(props.end(), {0, 0, 0, 19, 0, 0, 0, 8, 0x43, 0x96, 0, 0, 0x43, 0x48, 0, 0});  // 300, 200
  test::CodecHarness h;
  ASSERT_TRUE(readXCFImage(h.args(xcfFile(2, 1, {indexed}, props), "i.xcf")));
  EXPECT_EQ(h.rgba(), (Bytes{10, 20, 30, 255, 70, 80, 90, 255}));
  EXPECT_EQ(h.rec()->Xdpi, 300);
  EXPECT_EQ(h.rec()->Ydpi, 200);
  // Without a colour map the indices read as grey levels.
  test::CodecHarness g;
  ASSERT_TRUE(readXCFImage(g.args(xcfFile(2, 1, {indexed}), "i.xcf")));
  EXPECT_EQ(g.rgba(), (Bytes{0, 0, 0, 255, 2, 2, 2, 255}));
}

TEST(XCFReader, DeclinedAndDamagedFiles) {
  const XCFLayer one{1, "L", 2, 2, 4, placedPixels(2, 2, 4)};
  const Bytes good = xcfFile(2, 2, {one});
  struct Declined {
    const char* what;
    Bytes file;
  };
  Bytes noWidth = good;
  at32(noWidth, 14, 0);
  Bytes negative = good;
  at32(negative, 18, 0xFFFFFFF0);
  const Declined declined[] = {
      {"a later version", xcfFile(2, 2, {one}, {}, "v011")},
      {"base type 3", xcfFile(2, 2, {one}, {}, "file", 3)},
      {"no width", noWidth},
      {"a negative height", negative},
      {"a header cut short", Bytes(good.begin(), good.begin() + 25)},
      {"another signature", Bytes(26, 'g')},
  };
  for (const Declined& c : declined) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_FALSE(readXCFImage(h.args(c.file, "d.xcf")));
    EXPECT_EQ(h.rec()->Breite, 0);
  }

  // Damage inside an otherwise sound file: the picture opens, the parts that could not
  // be decoded are transparent and the load is marked as damaged.
  struct Damaged {
    const char* what;
    Bytes file;
  };
  std::vector<Damaged> damaged;
  const std::size_t layerOffsetAt = 26 + 9 + 8;
  Bytes layerPastEnd = good;
  at32(layerPastEnd, layerOffsetAt, UInt32(good.size() + 100));
  damaged.push_back({"a layer past the end", layerPastEnd});
  Bytes hugeLevel = good;
  // The level's width (after the layer record, its properties and the hierarchy).
  const std::size_t layerAt = minorBE32(good.data() + layerOffsetAt);
  const std::size_t levelAt = layerAt + 16 + 2 + 16 + 8 + 8 + 20;
  ASSERT_EQ(minorBE32(good.data() + levelAt), 2u);
  at32(hugeLevel, levelAt, 0x7FFFFFFF);
  damaged.push_back({"a level whose tile table passes the end", hugeLevel});
  Bytes nameTooLong = good;
  at32(nameTooLong, layerAt + 12, 0xFFFFFF00);
  damaged.push_back({"a name longer than the file", nameTooLong});
  damaged.push_back({"no compression property: not decoded", xcfFile(2, 2, {one}, {}, "file", 0, false)});
  Bytes otherCompression = good;
  otherCompression[26 + 8] = 2;
  damaged.push_back({"compression 2: not decoded", otherCompression});
  for (const Damaged& c : damaged) {
    SCOPED_TRACE(c.what);
    clearIncompleteImageData();
    test::CodecHarness h;
    ASSERT_TRUE(readXCFImage(h.args(c.file, "d.xcf")));
    EXPECT_EQ(h.rgba(), Bytes(16, 0));
    EXPECT_TRUE(incompleteImageDataReported());
  }

  // A tile whose offset is 0, points back into the file's tables or past the end of the
  // file is transparent: it does not repeat the tile before.
  XCFLayer tiled{1, "T", 130, 1, 4, placedPixels(130, 1, 4)};
  for (UInt32 broken : {0u, 40u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(broken);
    XCFLayer l = tiled;
    l.tableOverrides = {{1, broken}};
    clearIncompleteImageData();
    test::CodecHarness h;
    ASSERT_TRUE(readXCFImage(h.args(xcfFile(130, 1, {l}), "t.xcf")));
    const Bytes p = h.rgba();
    EXPECT_EQ(pixelAt(p, 130, 63, 0), (Bytes{63, 0, 63, 255}));
    EXPECT_EQ(pixelAt(p, 130, 64, 0), Bytes(4, 0));
    EXPECT_EQ(pixelAt(p, 130, 127, 0), Bytes(4, 0));
    EXPECT_TRUE(incompleteImageDataReported());
  }
  clearIncompleteImageData();

  // 200 layers of 20,000 × 20,000 pixels in a few kilobytes are refused by their size
  // before anything of that size is made.
  std::vector<XCFLayer> huge(200, XCFLayer{2, "h", 1, 1, 1, Bytes{9}});
  test::CodecHarness big;
  EXPECT_FALSE(readXCFImage(big.args(xcfFile(20000, 20000, huge), "big.xcf")));
  EXPECT_EQ(getLayerList(big.document.get())->size(), 1u);
}

// GIMP's own files: each picture as GIMP exports it to PNG.
TEST(XCFReader, FilesOfGIMPEqualItsPNGExports) {
  OD_REQUIRE_INSTALLED(test::haveTool("gimp"), "gimp");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string dir = folder.file("");
  const std::string script = R"(
(define (save img name)
  (let ((d (car (gimp-image-get-active-drawable img))))
    (gimp-xcf-save 0 img d (string-append ")" + dir + R"(" name ".xcf") name)))
(define (png img name)
  (let* ((dup (car (gimp-image-duplicate img)))
         (d (car (gimp-image-merge-visible-layers dup CLIP-TO-IMAGE))))
    (file-png-save2 1 dup d (string-append ")" + dir + R"(" name ".png") name 0 9 0 0 0 0 0 0 0)))
(define (rect img d x y w h colour)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE x y w h)
  (gimp-context-set-foreground colour)
  (gimp-drawable-edit-fill d FILL-FOREGROUND)
  (gimp-selection-none img))
(define (blend img d)
  (gimp-context-set-foreground '(250 10 80))
  (gimp-context-set-background '(10 240 120))
  (gimp-drawable-edit-gradient-fill d GRADIENT-LINEAR 0 FALSE 1 0 FALSE 0 0 150 90))
(let* ((img (car (gimp-image-new 150 90 RGB)))
       (l (car (gimp-layer-new img 150 90 RGB-IMAGE "Back" 100 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer img l 0 0)
  (blend img l)
  (rect img l 0 0 5 5 '(255 255 255))
  (save img "rgb") (png img "rgb"))
(let* ((img (car (gimp-image-new 70 50 GRAY)))
       (l (car (gimp-layer-new img 70 50 GRAYA-IMAGE "Grey" 100 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer img l 0 0)
  (gimp-drawable-fill l FILL-TRANSPARENT)
  (rect img l 0 0 60 40 '(90 90 90))
  (rect img l 0 0 5 5 '(255 255 255))
  (save img "grey") (png img "grey"))
(let* ((img (car (gimp-image-new 150 90 RGB)))
       (l (car (gimp-layer-new img 150 90 RGB-IMAGE "Back" 100 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer img l 0 0)
  (blend img l)
  (rect img l 0 0 5 5 '(255 255 0))
  (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16 FALSE FALSE "")
  (save img "indexed") (png img "indexed"))
(let* ((img (car (gimp-image-new 130 90 RGB)))
       (c (car (gimp-layer-new img 130 90 RGB-IMAGE "C" 100 LAYER-MODE-NORMAL-LEGACY)))
       (b (car (gimp-layer-new img 100 70 RGBA-IMAGE "B" 100 LAYER-MODE-NORMAL-LEGACY)))
       (a (car (gimp-layer-new img 80 60 RGBA-IMAGE "A" 50.2 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer img c 0 0)
  (gimp-image-insert-layer img b 0 0)
  (gimp-image-insert-layer img a 0 0)
  (gimp-drawable-fill b FILL-TRANSPARENT)
  (gimp-drawable-fill a FILL-TRANSPARENT)
  (blend img c)
  (rect img c 0 0 6 6 '(255 255 0))
  (gimp-layer-set-offsets b 60 40)
  (rect img b 0 0 100 70 '(200 30 30))
  (rect img b 10 10 20 20 '(0 0 0))
  (gimp-layer-set-offsets a -10 -10)
  (rect img a 0 0 50 40 '(250 250 250))
  (save img "layers") (png img "layers"))
(gimp-quit 0)
)";
  ASSERT_TRUE(test::writeFileBytes(folder.file("make.scm"), Bytes(script.begin(), script.end())));
  ASSERT_TRUE(test::shell("cd " + dir + " && HOME=" + dir + " gimp -i -b - < make.scm > gimp.log 2>&1"))
      << test::captureCommand("cat " + folder.file("gimp.log"));
  const auto pillow = [&](const std::string& name) {
    const std::string out = folder.file(name + ".rgba");
    EXPECT_TRUE(test::shell("/usr/bin/python3 -c \"from PIL import Image; import sys; "
                            "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                            folder.file(name + ".png") + " " + out));
    return test::readFileBytes(out);
  };
  for (const char* name : {"rgb", "grey", "indexed"}) {
    SCOPED_TRACE(name);
    const Bytes file = test::readFileBytes(folder.file(std::string(name) + ".xcf"));
    ASSERT_GT(file.size(), 26u);
    const std::string version(file.begin() + 9, file.begin() + 13);
    ASSERT_TRUE(version == "file" || version == "v001" || version == "v002") << version;
    test::CodecHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readXCFImage(h.args(file, name)));
    EXPECT_FALSE(incompleteImageDataReported());
    const Bytes ours = h.rgba(), theirs = pillow(name);
    ASSERT_EQ(ours.size(), theirs.size());
    // Fully transparent pixels keep whatever colour; GIMP exports them black.
    for (std::size_t i = 0; i < ours.size(); i += 4) {
      if (theirs[i + 3] == 0) {
        ASSERT_EQ(ours[i + 3], 0) << "pixel " << i / 4;
        continue;
      }
      ASSERT_EQ(Bytes(ours.begin() + long(i), ours.begin() + long(i + 4)),
                Bytes(theirs.begin() + long(i), theirs.begin() + long(i + 4)))
          << "pixel " << i / 4;
    }
    if (std::string(name) != "indexed") {
      EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 4), (Bytes{255, 255, 255, 255}));
    }
  }

  // The layers, composited as a viewer does, make GIMP's flattened picture.
  const Bytes file = test::readFileBytes(folder.file("layers.xcf"));
  test::CodecHarness h;
  ASSERT_TRUE(readXCFImage(h.args(file, "layers.xcf")));
  ODLayerList* list = getLayerList(h.document.get());
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[1]->name(), "A");
  EXPECT_EQ((*list)[2]->name(), "B");
  EXPECT_EQ((*list)[3]->name(), "C");
  EXPECT_NEAR((*list)[1]->opacity(), 128 / 255.0, 1 / 255.0);
  // Read without a window, the current layer shows that picture.
  const Bytes current = h.rgba(), flat = pillow("layers");
  ASSERT_EQ(current.size(), flat.size());
  for (std::size_t i = 0; i < current.size(); ++i) ASSERT_LE(std::abs(int(current[i]) - int(flat[i])), 2) << "byte " << i;
  std::vector<double> composite(130 * 90 * 3, 0);
  for (std::size_t k = 4; k-- > 1;) {
    const Bytes p = layerRGBA((*list)[k]);
    ASSERT_EQ(p.size(), 130u * 90 * 4);
    const double opacity = (*list)[k]->opacity();
    for (std::size_t i = 0; i < 130 * 90; ++i) {
      const double a = p[4 * i + 3] / 255.0 * opacity;
      for (int c = 0; c < 3; ++c) composite[3 * i + c] = p[4 * i + c] * a + composite[3 * i + c] * (1 - a);
    }
  }
  ASSERT_EQ(flat.size(), 130u * 90 * 4);
  for (std::size_t i = 0; i < 130 * 90; ++i)
    for (int c = 0; c < 3; ++c)
      ASSERT_LE(std::abs(int(std::lround(composite[3 * i + c])) - int(flat[4 * i + c])), 2) << "pixel " << i;
  // The layers' places: A (half opaque white) over C's yellow corner at the top left,
  // B (red) from (60, 40) on.
  EXPECT_NEAR(composite[0], (255 + 250) / 2.0, 2);
  EXPECT_EQ(Bytes(flat.begin() + 4 * (50 * 130 + 80), flat.begin() + 4 * (50 * 130 + 80) + 3), (Bytes{200, 30, 30}));
}

}  // namespace
}  // namespace od
