/*
 * Checks the Photoshop reader in two ways: against what Pillow, ImageMagick, psd-tools and
 * tifffile make of the same documents, and against small documents whose bytes the tests lay out
 * themselves. The bytes go through a PSDReaderHarness, whose argument picks the road: none for the
 * merged image at the file's depth, 1 for layers, 2 for film frames. The tests then look at the
 * image record, the pixel and alpha contexts, the layer list and the message text. The program
 * tests instead run the built ordalith as a process and compare the picture it writes. Files made
 * by other tools live in a scratch folder, and scripts must have run before their results are
 * read.
 */
#include "Backend/Formats/Photoshop/PSDReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "Backend/Formats/Photoshop/PSDTestSupport.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::PSDBytesT;
using test::PSDReaderHarness;
using test::TestPSD;
using test::TestPSDLayer;

// Named in the requirement of the tests that use havePSDTools(), so it should list the same tools
// as that check.
constexpr const char* kPSDTools = "ImageMagick, Debian's python3-pil and python3-psd-tools";

// The scripts call ImageMagick through its convert command and import both Python modules, so one
// of the three missing is enough to make them fail.
bool havePSDTools() {
  return test::haveTool("convert") && test::havePillow() && test::havePythonModule("psd_tools");
}

/// The context's pixels as they lie, row after row without padding.
PSDBytesT contextBytes(CGContextRef c) {
  // A missing context gives no bytes rather than a failure. The 16-bit test relies on this: for a
  // document without alpha it expects the alpha context to yield size 0.
  if (!c) return {};
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  // The row length counts whole bytes of pixels: 13 pixels of 64 bits are 104 bytes, whatever the
  // row stride. The division rounds down, so this suits pixels of 8 bits and more; a 13-pixel row
  // of one-bit pixels would come out as 1 byte instead of 2.
  const std::size_t bytes = w * CGBitmapContextGetBitsPerPixel(c) / 8, rb = CGBitmapContextGetBytesPerRow(c);
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  PSDBytesT out;
  // Copies the used part of each row and steps by the stride, so that padding at the row ends,
  // whose content is not defined, cannot enter a comparison.
  for (std::size_t y = 0; y < h; ++y) out.insert(out.end(), p + y * rb, p + y * rb + bytes);
  return out;
}

// The test picture made into every kind of document by ImageMagick: RGB with and without
// alpha, grey, indexed, bitmap and CMYK, 8 and 16 bits, RLE and raw. The answers: Pillow's
// pixels at 8 bits; at 16 bits (which Pillow does not read) ImageMagick's samples of the
// document, or of the source where ImageMagick cannot read back its own document.
const std::string kMatrixScript = std::string(test::kPSDTestPictureScript) + R"PY(
def im(args, out):
    subprocess.check_call(['convert'] + args + [d + '/' + out])
for c, tag in [('RLE', 'rle'), ('None', 'raw')]:
    im([d + '/rgb.png', '-type', 'TrueColor', '-compress', c], 'rgb_' + tag + '.psd')
    im([d + '/rgba.png', '-type', 'TrueColorMatte', '-compress', c], 'rgba_' + tag + '.psd')
    im([d + '/rgb.png', '-colorspace', 'Gray', '-type', 'Grayscale', '-compress', c], 'grey_' + tag + '.psd')
    im([d + '/rgba.png', '-colorspace', 'Gray', '-type', 'GrayscaleAlpha', '-compress', c], 'greya_' + tag + '.psd')
    im([d + '/rgb.png', '-colors', '20', '-type', 'Palette', '-compress', c], 'indexed_' + tag + '.psd')
    im([d + '/rgb.png', '-threshold', '50%', '-type', 'Bilevel', '-depth', '1', '-compress', c], 'bitmap_' + tag + '.psd')
    im([d + '/rgb.png', '-colorspace', 'CMYK', '-compress', c], 'cmyk_' + tag + '.psd')
    im([d + '/rgb.png', '-depth', '16', '-type', 'TrueColor', '-compress', c], 'rgb16_' + tag + '.psd')
    im([d + '/rgba.png', '-depth', '16', '-type', 'TrueColorAlpha', '-compress', c], 'rgba16_' + tag + '.psd')
    im([d + '/rgb.png', '-depth', '16', '-colorspace', 'Gray', '-type', 'Grayscale', '-compress', c],
       'grey16_' + tag + '.psd')
    # Pillow does not read grey and alpha: the picture ImageMagick wrote it from is the reference.
    subprocess.check_call(['convert', d + '/rgba.png', '-colorspace', 'Gray', '-depth', '8',
                           'RGBA:' + d + '/greya_' + tag + '.ref'])
    for name in ['rgb_', 'rgba_', 'grey_', 'indexed_', 'bitmap_', 'cmyk_']:
        p = Image.open(d + '/' + name + tag + '.psd')
        if name == 'bitmap_':
            # Pillow takes a bitmap document's set bits as white; Photoshop, psd-tools and
            # ImageMagick take them as black.
            p = Image.eval(p.convert('L'), lambda v: 255 - v)
        data = p.tobytes() if p.mode == 'CMYK' else p.convert('RGBA').tobytes()
        open(d + '/' + name + tag + '.ref', 'wb').write(data)
    for name, source, kind in [('rgb16_', 'rgb16_' + tag + '.psd[0]', 'rgb'),
                               ('grey16_', 'grey16_' + tag + '.psd[0]', 'gray'),
                               ('rgba16_', 'rgba.png', 'rgba')]:
        subprocess.check_call(['convert', d + '/' + source, '-depth', '16', '-endian', 'MSB',
                               kind + ':' + d + '/' + name + tag + '.ref'])
)PY";

// Runs one script that writes all documents and their reference pixels, then reads them in two
// passes: seven kinds at up to 8 bits on the default road, and three 16-bit kinds on both the
// default and the layer road. Both passes take every kind in RLE and raw, so a fault in one
// unpacking path shows by its tag in the trace.
TEST(PSDReaderMerged, MergedImageOfEveryKindEqualsTheOtherReaders) {
  OD_REQUIRE_INSTALLED(havePSDTools(), kPSDTools);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMatrixScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  // The name is the stem of the files the script wrote: "rgb" with "_rle" gives rgb_rle.psd and
  // its reference rgb_rle.ref. A new kind needs a line here and its document and reference in the
  // script.
  struct Case {
    const char* name;
    SInt64 bits;  // BitsProPixel after the read
    bool alpha, cmyk;
  } cases[] = {
      {"rgb", 32, false, false},    {"rgba", 32, true, false},   {"grey", 8, false, false},
      {"greya", 32, true, false},  // grey and its alpha, in colour pixels
      {"indexed", 8, false, false}, {"bitmap", 1, false, false}, {"cmyk", 32, false, true},
  };
  for (const Case& c : cases)
    for (const char* tag : {"_rle", "_raw"}) {
    const std::string name = std::string(c.name) + tag;
    SCOPED_TRACE(name);
    // A new harness for every document, so that no record or context of the previous read can
    // satisfy the checks.
    PSDReaderHarness h;
    ASSERT_TRUE(h.read(test::readFileBytes(folder.file(name + ".psd"))));
    EXPECT_EQ(h.rec()->Breite, 13);
    EXPECT_EQ(h.rec()->Hoehe, 7);
    EXPECT_EQ(h.rec()->BitsProPixel, c.bits);
    const PSDBytesT want = test::readFileBytes(folder.file(name + ".ref"));
    if (c.cmyk) {
      // Ink amounts as they stand, for the conversion after the read.
      EXPECT_EQ(h.rec()->QuellDatenSindCMYK, 1);
      // CMYK is compared byte for byte with Pillow's CMYK pixels, not through documentRGBA,
      // because a conversion to RGB would hide swapped or inverted plates.
      EXPECT_EQ(contextBytes(getCurrentImageContext(h.document.get())), want);
    } else {
      const PSDBytesT got = test::documentRGBA(h.document.get());
      if (std::string(c.name) == "greya") {
        // Against the picture it was written from: grey levels within the writer's rounding.
        ASSERT_EQ(got.size(), want.size());
        // One level of tolerance, for this kind only: its reference is made from the source
        // picture and not from the document, so the two were rounded separately.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1) << i;
      } else {
        EXPECT_EQ(got, want);
      }
      // The alpha context has to be absent, not merely opaque, for documents that have no alpha.
      EXPECT_EQ(getCurrentAlphaContext(h.document.get()) != nullptr, c.alpha);
    }
  }
  // 16 bits per sample stay 16 bits on the default road (the alpha too) and become their
  // high bytes on the layer road.
  for (const char* kind : {"rgb16", "rgba16", "grey16"})
    for (const char* tag : {"_rle", "_raw"}) {
      const std::string name = std::string(kind) + tag;
      SCOPED_TRACE(name);
      // The kind is read off the letters of the name: "grey16_rle" starts with g; at index 3
      // "rgba16_rle" has a, while "rgb16_rle" has 1 and "grey16_rle" has y.
      const bool grey = name[0] == 'g', alpha = name[3] == 'a';
      // Samples per pixel in the reference file, which has no filler: 1 for grey, 3 for RGB, 4
      // with alpha. The context differs, holding four samples for every colour pixel.
      const std::size_t components = grey ? 1 : alpha ? 4 : 3;
      const PSDBytesT file = test::readFileBytes(folder.file(name + ".psd"));
      const PSDBytesT want = test::readFileBytes(folder.file(name + ".ref"));
      PSDReaderHarness deep;
      ASSERT_TRUE(deep.read(file));
      EXPECT_EQ(deep.rec()->BitsProPixel, grey ? 16 : 64);
      const PSDBytesT got = contextBytes(getCurrentImageContext(deep.document.get()));
      const PSDBytesT inverted = contextBytes(getCurrentAlphaContext(deep.document.get()));
      // The alpha lies in its own context with one 16-bit sample per pixel, so 13 × 7 pixels take
      // 182 bytes.
      ASSERT_EQ(inverted.size(), alpha ? 13u * 7u * 2u : 0u);
      PSDBytesT samples;  // as ImageMagick writes them: big-endian
      // Bytes per pixel in the image context: 2 for 16-bit grey, 8 for colour. Of the 8, the first
      // 6 are red, green and blue; the last 2 are stepped over, since alpha is taken from the
      // other context.
      const std::size_t step = grey ? 2 : 8;
      for (std::size_t i = 0, p = 0; i + step <= got.size(); i += step, ++p) {
        // The context holds samples low byte first, the reference high byte first, so each pair is
        // swapped: 0x1234 lies as 34 12 and is appended as 12 34. The limit of 3 keeps the fourth
        // component for the alpha step below.
        for (std::size_t k = 0; k < std::min<std::size_t>(components, 3); ++k)
          samples.insert(samples.end(), {got[i + 2 * k + 1], got[i + 2 * k]});
        // The alpha context stores the inverse of the alpha. Inverting the two bytes separately is
        // the same as 65535 minus the sample, because no borrow can occur: 0x1234 becomes 0xED and
        // 0xCB, which is 0xEDCB.
        if (alpha) samples.insert(samples.end(), {UInt8(255 - inverted[2 * p + 1]), UInt8(255 - inverted[2 * p])});
      }
      EXPECT_EQ(samples, want);
      // The same bytes on the layer road, where samples are cut to 8 bits.
      PSDReaderHarness shallow(1);
      ASSERT_TRUE(shallow.read(file));
      EXPECT_EQ(shallow.rec()->BitsProPixel, grey ? 8 : 32);
      const PSDBytesT rgba = test::documentRGBA(shallow.document.get());
      ASSERT_EQ(rgba.size(), 13u * 7u * 4u);
      for (std::size_t i = 0; i < 13 * 7; ++i) {
        // Offset of pixel i in the big-endian 16-bit reference, where the high byte of a sample
        // comes first. For RGBA and i = 2 it is 16: red's high byte is at 16, blue's at 20 and
        // alpha's at 22.
        const std::size_t s = 2 * components * i;
        ASSERT_EQ(rgba[4 * i], want[s]) << i;
        // A grey pixel has a single 2-byte sample, so s + 4 would already belong to another pixel.
        if (!grey) {
          ASSERT_EQ(rgba[4 * i + 2], want[s + 4]) << i;
        }
        ASSERT_EQ(rgba[4 * i + 3], alpha ? want[s + 6] : 255) << i;
      }
    }
}

// Layers made by ImageMagick (one reaching past the canvas), one hidden and one half
// opaque by psd-tools: each comes as psd-tools' topil() shows it, at its offset. The
// channels are stored as ImageMagick compresses them (raw, PackBits, Deflate), or
// Deflate over rows of differences as psd-tools stores them; the script checks that
// every channel of the file has that compression.
constexpr const char* kLayersScript = R"PY(
import subprocess, sys
from PIL import Image
from psd_tools import PSDImage
from psd_tools.constants import Compression
d, compression = sys.argv[1], sys.argv[2]
subprocess.check_call(['convert', '-size', '12x9', 'xc:rgb(200,30,40)', '-fill', 'rgb(10,220,30)',
                       '-draw', 'rectangle 3,2 8,6', d + '/base.png'])
# 16-bit samples whose two bytes differ
subprocess.check_call(['convert', '-size', '5x4', 'xc:', '-channel', 'R', '-fx', '0.13+i*0.171', '-channel', 'G',
                       '-fx', '0.6-j*0.123', '-channel', 'B', '-fx', 'i*j/12.3', '+channel', '-depth', '16',
                       d + '/l1.png'])
subprocess.check_call(['convert', '-size', '6x3', 'xc:rgba(0,128,255,0.5)', d + '/l2.png'])
subprocess.check_call(['convert', d + '/base.png', '(', d + '/base.png', '-set', 'label', 'Bottom', ')',
                       '(', d + '/l1.png', '-set', 'page', '+2+1', '-set', 'label', 'one', ')',
                       '(', d + '/l2.png', '-set', 'page', '+8+7', '-set', 'label', 'two', ')',
                       '-type', 'TrueColorMatte', '-compress',
                       'RLE' if compression == 'ZipPrediction' else compression] + sys.argv[3:] + [d + '/made.psd'])
p = PSDImage.open(d + '/made.psd')
p[1].visible = False
p[2].opacity = 128
info = p._record.layer_and_mask_information.layer_info
if compression == 'ZipPrediction':
    for record, channels in zip(info.layer_records, info.channel_image_data):
        w, h = record.right - record.left, record.bottom - record.top
        for c in channels:
            raw = c.get_data(w, h, p.depth)
            c.compression = Compression.ZIP_WITH_PREDICTION
            c.set_data(raw, w, h, p.depth)
p.save(d + '/layers.psd')
want = {'None': Compression.RAW, 'RLE': Compression.RLE, 'Zip': Compression.ZIP,
        'ZipPrediction': Compression.ZIP_WITH_PREDICTION}[compression]
info = PSDImage.open(d + '/layers.psd')._record.layer_and_mask_information.layer_info
assert all(c.compression == want for channels in info.channel_image_data for c in channels)
)PY";

// Layers made by GIMP: a half-opaque one at an offset over the bottom one, RLE and raw.
std::string gimpLayersScript(const std::string& folder) {
  // Builds one shell command with a Scheme batch for each of the two compressions and a last batch
  // that quits. The second layer is inserted at position 0 after the first and so lies above it.
  std::string script;
  for (int compression : {1, 0}) {
    const std::string out = folder + (compression ? "/gimp_rle.psd" : "/gimp_raw.psd");
    // The Scheme text stands in single quotes for the shell and the file name in double quotes for
    // Scheme, so the folder's path must contain neither kind of quote.
    script += " -b '(let* ((img (car (gimp-image-new 12 9 RGB)))"
              " (l1 (car (gimp-layer-new img 12 9 RGBA-IMAGE \"Bottom\" 100 LAYER-MODE-NORMAL)))"
              " (l2 (car (gimp-layer-new img 5 4 RGBA-IMAGE \"one\" 50 LAYER-MODE-NORMAL))))"
              " (gimp-image-insert-layer img l1 0 0) (gimp-image-insert-layer img l2 0 0)"
              " (gimp-context-set-foreground (list 200 30 40)) (gimp-drawable-fill l1 FILL-FOREGROUND)"
              " (gimp-context-set-foreground (list 10 220 30)) (gimp-drawable-fill l2 FILL-FOREGROUND)"
              " (gimp-layer-set-offsets l2 2 1)"
              " (file-psd-save RUN-NONINTERACTIVE img l2 \"" + out + "\" \"" + out + "\" " +
              std::to_string(compression) + " 0))'";
  }
  // The quit batch must come last: gimp-console would otherwise go on waiting for input after the
  // saves, and the test with it.
  return "gimp-console -i -d -f" + script + " -b '(gimp-quit 0)'";
}

/// Our layers of a 12 × 9 document (import kind 1) as psd-tools lists them: names,
/// visibility, opacity, and at each layer's offset its topil() pixels, transparent around.
void expectLayersAsPsdToolsShowsThem(const test::ScratchFolder& folder, const std::string& psd, std::size_t count) {
  // This script has to run first: it writes layers.txt, with one line per layer, and the pictures
  // layer0.png, layer1.png and so on, which the loop below compares with.
  ASSERT_TRUE(test::runPython(folder.path(), test::kPSDToolsLayersScript,
                              psd + " " + folder.file("layers.txt") + " " + folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  PSDReaderHarness h(1);
  ASSERT_TRUE(h.read(test::readFileBytes(psd)));
  const auto layers = h.readLayers();
  ASSERT_EQ(layers.size(), count);
  std::istringstream listed(test::captureCommand("cat " + folder.file("layers.txt")));
  // The listing runs from the bottom layer up while the reader's list runs from the top down, so
  // the index is mirrored: of three layers, entry 0 is compared with layers[2].
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    int left = 0, top = 0, lw = 0, lh = 0, visible = 0, opacity = 0;
    // Fields are split at white space, so layer names in these documents must be single words, as
    // "Bottom", "one" and "two" are. A listing shorter than count ends the check here.
    ASSERT_TRUE(bool(listed >> name >> left >> top >> lw >> lh >> visible >> opacity));
    SCOPED_TRACE(name);
    // The list holds the top-most layer first.
    const auto& layer = layers[count - 1 - i];
    EXPECT_EQ(layer->name(), name);
    EXPECT_EQ(layer->visible(), visible == 1);
    // The file's opacity byte becomes a fraction of 255: 128 gives about 0.50196. The narrow
    // tolerance would catch a division by 256, which gives 0.5.
    EXPECT_NEAR(layer->opacity(), opacity / 255.0, 1e-9);
    const PSDBytesT got = test::contextRGBA(layer->imageContext(), layer->imageAlphaContext());
    // A layer's context has the size of the whole document, not of the layer's rectangle: 12 × 9
    // pixels of 4 bytes are 432 bytes, also for a layer of 5 × 4.
    ASSERT_EQ(got.size(), 12u * 9u * 4u);
    const PSDBytesT want = test::pillowRGBA(folder, folder.file("layer" + std::to_string(i) + ".png"));
    ASSERT_EQ(want.size(), std::size_t(lw * lh * 4));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const UInt8* g = &got[std::size_t((y * 12 + x) * 4)];
        // From document to layer coordinates. For a 6 × 3 layer at (8, 7), document pixel (8, 7)
        // is the layer's (0, 0) and the last one, (11, 8), is its (3, 1). The layer's columns 4
        // and 5 and its row 2 lie past the canvas and are never looked up.
        const int lx = x - left, ly = y - top;
        if (lx < 0 || ly < 0 || lx >= lw || ly >= lh) {
          ASSERT_EQ(g[3], 0) << x << "," << y;  // outside the layer: transparent
          continue;
        }
        const UInt8* w = &want[std::size_t((ly * lw + lx) * 4)];
        ASSERT_EQ(g[3], w[3]) << x << "," << y;
        // Colours are compared only where something shows; under zero alpha two readers may hold
        // different values for the same picture.
        if (w[3]) {
          ASSERT_TRUE(g[0] == w[0] && g[1] == w[1] && g[2] == w[2]) << x << "," << y;
        }
      }
  }
}

// Makes eight documents, two depths by four compressions, and takes each down three roads: as
// layers, as film frames and as a batch that splits layers.
TEST(PSDReaderLayers, LayersOfEveryCompressionAndDepthEqualPsdTools) {
  OD_REQUIRE_INSTALLED(havePSDTools(), kPSDTools);
  for (const char* depth : {"8", "16"}) {
    for (const char* compression : {"RLE", "None", "Zip", "ZipPrediction"}) {
      SCOPED_TRACE(std::string(compression) + " " + depth);
      test::ScratchFolder folder;
      // The words after the compression are passed on to the convert call that writes the
      // document, so "-depth 16" there decides the sample size of the file.
      ASSERT_TRUE(test::runPython(folder.path(), kLayersScript, folder.path() + " " + compression + " -depth " + depth))
          << test::captureCommand("cat " + folder.file("python.log"));
      expectLayersAsPsdToolsShowsThem(folder, folder.file("layers.psd"), 3);
      const PSDBytesT file = test::readFileBytes(folder.file("layers.psd"));
      // As film frames: one per layer.
      PSDReaderHarness film(2);
      ASSERT_TRUE(film.read(file));
      EXPECT_EQ(film.rec()->FilmBilderAnz, 3);
      EXPECT_EQ(film.rec()->FilmTyp, FOUR_CHAR_CODE("GIFf"));
      ASSERT_NE(film.rec()->FilmPtr, nullptr);
      EXPECT_NE(getFilmFrameContext(film.document.get(), 2), nullptr);
      // A batch that splits layers takes the next layer on each run.
      SubImageState sub{};
      // The runs expect the names from the bottom layer up. Harness and context are new in each
      // round, and of the objects here only sub outlives a run, so it must be declared outside the
      // loop for the second run to go on to "one".
      for (const char* name : {"Bottom", "one", "two"}) {
        PSDReaderHarness run(1);
        run.context->setConvertAndModifyPhotoshopLayersSeparately(true);
        ASSERT_TRUE(run.read(file, 1, true, &sub));
        // LayerName is a length-prefixed string: byte 0 holds the count and the characters start
        // at byte 1, so "one" lies as 3, 'o', 'n', 'e'.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(run.rec()->LayerName + 1), run.rec()->LayerName[0]), name);
        // In a splitting run the chosen layer is the picture itself, so no layer list is built
        // beside it.
        EXPECT_TRUE(run.readLayers().empty());
      }
    }
  }
}

TEST(PSDReaderLayers, GimpLayersEqualPsdToolsTopil) {
  OD_REQUIRE_INSTALLED(havePSDTools() && test::haveTool("gimp-console"), "GIMP (gimp-console) and python3-psd-tools");
  test::ScratchFolder folder;
  // Success is judged by the two files, which the loop looks for before reading them; if one is
  // absent, the log kept here is printed.
  test::runCommand(gimpLayersScript(folder.path()), folder.file("gimp.log"));
  for (const char* name : {"gimp_rle.psd", "gimp_raw.psd"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(folder.file(name))) << test::captureCommand("cat " + folder.file("gimp.log"));
    expectLayersAsPsdToolsShowsThem(folder, folder.file(name), 2);
  }
}

/// A layer of w × h pixels at (left, top) whose colour planes hold `value`, opaque.
TestPSDLayer solidLayer(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h, UInt8 value,
                        std::string name = "L") {
  // Right and bottom are exclusive: a layer of 5 × 5 at (2, 1) gets right 7 and bottom 6. Negative
  // positions are allowed and put part of the layer outside the canvas.
  TestPSDLayer l;
  l.left = left;
  l.top = top;
  l.right = left + w;
  l.bottom = top + h;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  // The transparency plane comes first, filled with 255 for opaque, then the three colour planes.
  // Callers that change ids must keep the planes in the same order.
  l.planes = {PSDBytesT(n, 255), PSDBytesT(n, value), PSDBytesT(n, value), PSDBytesT(n, value)};
  l.name = std::move(name);
  return l;
}

// A layer table is taken whole or not at all: in each failing case the read still succeeds and
// shows the merged image, but no layer is built, not even from the sound records.
TEST(PSDReaderLayers, LayerTablesThatCannotBeTrustedLeaveTheMergedImageOnly) {
  struct Case {
    const char* what;
    std::vector<TestPSDLayer> layers;
    std::int16_t countField = 0x7FFF;
    std::size_t expected;
  };
  // The two sides of kPSDMaxLayerRecords: 200 records are all built, while 201 give no layers
  // rather than the first 200.
  std::vector<TestPSDLayer> many(200, solidLayer(0, 0, 1, 1, 9));
  std::vector<TestPSDLayer> tooMany(201, solidLayer(0, 0, 1, 1, 9));
  // Stands after a sound record in its case, to show that one bad record also discards the good
  // one before it.
  TestPSDLayer noChannels = solidLayer(0, 0, 2, 2, 1);
  noChannels.ids.clear();
  noChannels.planes.clear();
  // PSDLayerRecord has room for 20 channels, so a record that claims 21 must be refused before its
  // entries are stored.
  TestPSDLayer channels21 = solidLayer(0, 0, 2, 2, 1);
  channels21.ids.assign(21, 0);
  channels21.planes.clear();
  // The rectangle claims 60000 × 60000, or 3.6 billion pixels per channel, over planes of one
  // byte. Buffers must not be sized from such a rectangle.
  TestPSDLayer huge = solidLayer(0, 0, 1, 1, 1);
  huge.right = 60000;
  huge.bottom = 60000;
  huge.planes.assign(4, PSDBytesT(1, 1));  // far less data than the rectangle claims
  std::vector<Case> cases;
  // A negative count is legal in the format, and its absolute value is the number of records, so
  // -3 must give three layers.
  cases.push_back({"count -3 reads three records", {solidLayer(0, 0, 1, 1, 1), solidLayer(0, 0, 1, 1, 2),
                                                    solidLayer(0, 0, 1, 1, 3)}, -3, 3});
  cases.push_back({"200 layers", many, 0x7FFF, 200});
  cases.push_back({"201 layers", tooMany, 0x7FFF, 0});
  cases.push_back({"a record of 0 channels", {solidLayer(0, 0, 1, 1, 1), noChannels}, 0x7FFF, 0});
  cases.push_back({"a record of 21 channels", {channels21}, 0x7FFF, 0});
  cases.push_back({"a rectangle beyond the data's budget", {huge}, 0x7FFF, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPSD d;
    d.layers = c.layers;
    d.layerCountField = c.countField;
    // Six pixels in three planes, all 77: a value none of the layers use, so a first byte of 77
    // proves that the merged image is what shows.
    d.merged = PSDBytesT(3 * 2 * 3, 77);
    PSDReaderHarness h(1);
    ASSERT_TRUE(h.read(test::psdFile(d)));
    EXPECT_EQ(h.readLayers().size(), c.expected);
    const PSDBytesT rgba = test::documentRGBA(h.document.get());
    ASSERT_FALSE(rgba.empty());
    EXPECT_EQ(rgba[0], 77);
  }
  // A channel length pointing past the file: no layers either.
  TestPSD lying;
  lying.layers = {solidLayer(0, 0, 2, 2, 5)};
  PSDBytesT file = test::psdFile(lying);
  // The first channel's length field follows the record's rectangle and count.
  const std::size_t record = 26 + 4 + 4 + 4 + 4 + 2;
  // The record starts at byte 44: header 26, three lengths of 4 for the empty colour data, the
  // empty resources and the layer section, 4 for the layer info, 2 for the count. Rectangle 16,
  // channel count 2 and the first channel's ID 2 lead to its length at byte 64.
  const std::size_t lengthField = record + 16 + 2 + 2;
  // Lengths are big-endian, so this is the highest byte: the channel now claims at least
  // 0x7F000000 bytes, more than two billion, while the value stays positive in 32 signed bits.
  file[lengthField] = 0x7F;
  PSDReaderHarness h(1);
  ASSERT_TRUE(h.read(file));
  EXPECT_TRUE(h.readLayers().empty());
  // Each layer becomes a picture of the image's size: 200 one-pixel records over a
  // 3000 × 3000 image of blank PackBits rows would buy gigabytes. The merged image only.
  TestPSD large;
  large.columns = large.rows = 3000;
  large.compression = 1;
  // Small records are chosen on purpose: judged by their own rectangles they cost nothing. At the
  // image's size, 200 layers of 3000 × 3000 pixels and 4 bytes come to 7.2 billion bytes.
  large.layers.assign(200, solidLayer(0, 0, 1, 1, 9));
  PSDBytesT blankRow;
  // In PackBits a byte n above 128 repeats the next one 257 - n times. 0x81 gives 128 zeros, so 23
  // pairs make 2944, and 0xC9 adds the remaining 56 of the 3000 columns.
  for (int i = 0; i < 23; ++i) blankRow.insert(blankRow.end(), {0x81, 0});
  blankRow.insert(blankRow.end(), {0xC9, 0});
  // The table of packed row lengths, one 16-bit entry for each of the 9000 rows of the three
  // planes, has to precede all row data. Every entry is 48, the size of the 24 pairs.
  for (int i = 0; i < 3 * 3000; ++i) test::psdPut16(large.merged, std::uint32_t(blankRow.size()));
  for (int i = 0; i < 3 * 3000; ++i) large.merged.insert(large.merged.end(), blankRow.begin(), blankRow.end());
  PSDReaderHarness few(1);
  ASSERT_TRUE(few.read(test::psdFile(large)));
  EXPECT_EQ(few.rec()->Breite, 3000);
  EXPECT_TRUE(few.readLayers().empty());
}

// Three layers on a canvas of 4 × 3: one with too many channels to be drawn, one over the lower
// right edge and one over the upper left. The undrawn layer comes first in the file, so the other
// two come out right only if its channel data is stepped over exactly.
TEST(PSDReaderLayers, LayersAreDrawnClippedAndPastLayersTheyCannotDraw) {
  TestPSD d;
  d.columns = 4;
  d.rows = 3;
  TestPSDLayer seven = solidLayer(0, 0, 2, 2, 50, "seven");
  // Seven channels are one more than decodePSDLayerChannels draws. The layer still appears in the
  // list, with its name but fully transparent.
  seven.ids = {-1, 0, 1, 2, 3, 3, 3};
  // solidLayer made four planes; this adds three of 4 bytes, so that there is one for each ID.
  seven.planes.resize(7, PSDBytesT(4, 50));
  // Of its 25 pixels only columns 2 and 3 in rows 1 and 2 of the canvas remain.
  TestPSDLayer edge = solidLayer(2, 1, 5, 5, 200, "edge");  // reaches past the right and the bottom
  // Only the layer's last pixel, its (1, 1), falls on the canvas, at (0, 0). A reader that clipped
  // without moving the source start would still show the right colour here, but the wrong pixels
  // as opaque. Byte 0x8E is é, expected back as the UTF-8 bytes C3 A9.
  TestPSDLayer grey = solidLayer(-1, -1, 2, 2, 100, "corn\x8Er");  // Mac OS Roman, as Photoshop writes names
  grey.opacity = 128;
  // Bit 1 of the record's flags marks a hidden layer, hence the check for visible() being false.
  grey.flags = 2;
  // Records are stored from the bottom up, so the last one, grey, becomes layers[0].
  d.layers = {seven, edge, grey};
  PSDReaderHarness h(1);
  ASSERT_TRUE(h.read(test::psdFile(d)));
  const auto layers = h.readLayers();
  ASSERT_EQ(layers.size(), 3u);
  const auto& top = layers[0];
  EXPECT_EQ(top->name(), "corn\xC3\xA9r");
  EXPECT_FALSE(top->visible());
  EXPECT_NEAR(top->opacity(), 128 / 255.0, 1e-9);
  const PSDBytesT corner = test::contextRGBA(top->imageContext(), top->imageAlphaContext());
  const PSDBytesT edgeRGBA = test::contextRGBA(layers[1]->imageContext(), layers[1]->imageAlphaContext());
  const PSDBytesT sevenRGBA = test::contextRGBA(layers[2]->imageContext(), layers[2]->imageAlphaContext());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::size_t i = std::size_t((y * 4 + x) * 4);
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(corner[i + 3], x == 0 && y == 0 ? 255 : 0);
      EXPECT_EQ(edgeRGBA[i + 3], x >= 2 && y >= 1 ? 255 : 0);
      if (x >= 2 && y >= 1) {
        EXPECT_EQ(edgeRGBA[i], 200);
      }
      EXPECT_EQ(sevenRGBA[i + 3], 0);  // seven channels: not drawn
    }
  EXPECT_EQ(corner[0], 100);
}

// With the interface's document model over the document, the layers point back to it
// and the document holds the file's layers alone, top first, the top one current: the
// cleared merged image leaves no empty layer above them.
TEST(PSDReaderLayers, UnderTheInterfaceTheDocumentHoldsTheFilesLayersAlone) {
  TestPSD d;
  d.layers = {solidLayer(0, 0, 3, 2, 40, "bottom"), solidLayer(0, 0, 3, 2, 80, "top")};
  // Merged image 99, bottom layer 40 and top layer 80 all differ, so the value shown at the end
  // tells which of them the current context holds.
  d.merged = PSDBytesT(3 * 2 * 3, 99);
  PSDReaderHarness h(1);
  auto model = std::make_shared<testsupport::FakeBridge>();
  // The model has to be attached before the read, because the reader is to hand it to the layers
  // it creates.
  h.document->setImageDataBackRef(model);
  ASSERT_TRUE(h.read(test::psdFile(d)));
  const ODLayerList* list = h.document->layers().get();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0]->name(), "top");
  EXPECT_EQ((*list)[1]->name(), "bottom");
  for (const auto& layer : *list) EXPECT_EQ(layer->imageData(), model);
  EXPECT_EQ(getCurrentLayerIndex(h.document.get()), 0u);
  const PSDBytesT shown = test::documentRGBA(h.document.get());
  ASSERT_EQ(shown.size(), 3u * 2u * 4u);
  // The top layer covers all six pixels. A leftover cleared merged image on top would show as 0
  // with no alpha instead of 80 and 255.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(shown[4 * i] == 80 && shown[4 * i + 3] == 255) << i;
}

// The layer count of a file read from its section lengths alone: what the reader builds
// for a sound file, and -1 for files whose lengths lead outside them.
TEST(PSDReaderLayers, LayerCountOfAFileComesFromItsSectionLengths) {
  test::ScratchFolder folder;
  TestPSD flat;
  flat.merged = PSDBytesT(3 * 2 * 3, 99);
  TestPSD two = flat;
  two.layers = {solidLayer(0, 0, 3, 2, 40, "bottom"), solidLayer(0, 0, 3, 2, 80, "top")};
  const PSDBytesT twoBytes = test::psdFile(two);
  PSDBytesT longResources = test::psdFile(flat);
  // With empty colour data the resources' length fills bytes 30 to 33. Setting byte 31 makes it at
  // least 0xFF0000, over 16 million bytes in a file far smaller than that.
  longResources[26 + 4 + 1] = 0xFF;  // the resources' length far past the end
  struct Case {
    const char* name;
    PSDBytesT bytes;
    SInt32 expected;
  };
  // Zero and -1 must stay apart: the flat document is sound and has no layers, while the last
  // three cannot be followed. The cut one ends at 20 bytes, inside the 26-byte header, and the 64
  // letters A lack the '8BPS' signature.
  const Case cases[] = {
      {"flat", test::psdFile(flat), 0},
      {"two layers", twoBytes, 2},
      {"resources past the end", longResources, -1},
      {"cut in the header", PSDBytesT(twoBytes.begin(), twoBytes.begin() + 20), -1},
      {"not a Photoshop file", PSDBytesT(64, 0x41), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("count.psd");
    ASSERT_TRUE(test::writeFileBytes(path, c.bytes));
    EXPECT_EQ(psdLayerRecordCountOfFile(path), c.expected);
  }
  // A file that cannot be opened counts as not being a Photoshop document, so the caller gets -1
  // and not 0.
  EXPECT_EQ(psdLayerRecordCountOfFile(folder.file("missing.psd")), -1);
}

// A duotone document is read like a grey one from its first plane; further channels and the ink
// description do not affect the pixels.
TEST(PSDReaderMerged, DuotoneShowsItsFirstChannelAsGrey) {
  TestPSD d;
  d.mode = 8;
  d.channels = 2;
  // Planes follow one another: the first six values are the 3 × 2 pixels of channel one, the 9s
  // belong to channel two. Interleaved reading would show 0, 200, 20 at the start instead of 0,
  // 100, 200.
  d.merged = {0, 100, 200, 10, 20, 30, 9, 9, 9, 9, 9, 9};
  PSDReaderHarness h;
  ASSERT_TRUE(h.read(test::psdFile(d)));
  EXPECT_EQ(h.rec()->BitsProPixel, 8);
  const PSDBytesT rgba = test::documentRGBA(h.document.get());
  ASSERT_EQ(rgba.size(), 24u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(PSDBytesT(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 3),
                                                PSDBytesT(3, d.merged[i])) << i;
}

// Each case spoils one property of a good document and checks three things: the read fails, the
// message is the right one, and the handled flag tells whether the reader reported the failure
// itself.
TEST(PSDReaderDamage, DamagedAndRefusedFilesEndInTheirMessages) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so the table needs no
    // state; a change must work on the document it is given.
    void (*change)(TestPSD&);  // from a good 3 × 2 RGB document
    int cut;                   // bytes cut off the end
    const char* message;       // a part of the text; empty for none
    bool handled;
  };
  const Case cases[] = {
      {"version 2", [](TestPSD& d) { d.version = 2; }, 0, "undocumented version", true},
      {"compression 2", [](TestPSD& d) { d.compression = 2; }, 0, "unknown (2) compression", true},
      {"Lab mode", [](TestPSD& d) { d.mode = 9; }, 0, "modes HSL", false},
      {"bitmap of two channels", [](TestPSD& d) { d.mode = 0, d.depth = 1, d.channels = 2; }, 0,
       "is corrupt and can", false},
      {"RGB of two channels", [](TestPSD& d) { d.channels = 2; }, 0, "is corrupt and can", false},
      {"CMYK of three channels", [](TestPSD& d) { d.mode = 4; }, 0, "is corrupt and can", false},
      {"RGB of 25 channels", [](TestPSD& d) { d.channels = 25; }, 0, "is corrupt and can", false},
      {"32-bit samples", [](TestPSD& d) { d.depth = 32; }, 0, "modes HSL", false},
      // Depths outside each mode's own: rows shorter (or longer) than the pixels read.
      {"RGB at 1 bit", [](TestPSD& d) { d.depth = 1; }, 0, "is corrupt and can", false},
      {"grey at 1 bit", [](TestPSD& d) { d.mode = 1, d.channels = 1, d.depth = 1; }, 0, "is corrupt and can", false},
      {"CMYK at 1 bit", [](TestPSD& d) { d.mode = 4, d.channels = 4, d.depth = 1; }, 0, "is corrupt and can", false},
      {"indexed at 1 bit", [](TestPSD& d) { d.mode = 2, d.channels = 1, d.depth = 1; }, 0, "is corrupt and can",
       false},
      {"duotone at 1 bit", [](TestPSD& d) { d.mode = 8, d.channels = 1, d.depth = 1; }, 0, "is corrupt and can",
       false},
      {"RGB at 4 bits", [](TestPSD& d) { d.depth = 4; }, 0, "is corrupt and can", false},
      {"bitmap at 8 bits", [](TestPSD& d) { d.mode = 0, d.channels = 1, d.depth = 8; }, 0, "is corrupt and can",
       false},
      {"merged data missing", [](TestPSD&) {}, 20, "corrupt or incomplete", true},
      {"version 3", [](TestPSD& d) { d.version = 3; }, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPSD doc;
    c.change(doc);
    PSDBytesT file = test::psdFile(doc);
    file.resize(file.size() - std::size_t(c.cut));
    PSDReaderHarness h(1);
    // Emptied just before the read, so that the text found afterwards, or its absence, comes from
    // this read alone.
    h.context->messageStr.clear();
    EXPECT_FALSE(h.read(file));
    // An empty text means that the reader must stay silent, as for version 3, which it leaves to
    // the caller without a message or the handled flag.
    if (*c.message)
      EXPECT_NE(h.context->messageStr.find(c.message), std::string::npos) << h.context->messageStr;
    else
      EXPECT_TRUE(h.context->messageStr.empty()) << h.context->messageStr;
    EXPECT_EQ(h.handled, c.handled ? 1 : 0);
  }
  // Every shorter piece of a layered file ends without a read past its data.
  TestPSD layered;
  layered.layers = {solidLayer(0, 0, 2, 2, 5), solidLayer(1, 0, 2, 2, 6)};
  layered.compression = 0;
  const PSDBytesT whole = test::psdFile(layered);
  PSDReaderHarness pieces(1);
  // Covers every length from an empty buffer to one byte short of the whole. Results are not
  // compared, since some cuts may still leave a readable image; the point is to get through all of
  // them.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    // A new document for every piece keeps what an earlier piece left behind from being mixed into
    // the next; the context is kept.
    pieces.document = ODDocumentData::create(pieces.context.get());
    pieces.read(PSDBytesT(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
  }
}

TEST(PSDReaderMerged, BitmapRowsAreWholeBytes) {
  // 13 pixels: rows of 2 bytes, a set bit black.
  TestPSD d;
  d.mode = 0;
  d.depth = 1;
  d.channels = 1;
  d.columns = 13;
  d.rows = 2;
  // Bits run from the highest down. In row 0, 0x80 sets pixel 0 and 0x08 in the second byte sets
  // pixel 12. In row 1, 0x01 is bit 15, in the padding past the 13 columns, and must not show or
  // shift into another row.
  d.merged = {0x80, 0x08, 0x00, 0x01};
  // Layer records of a bitmap document cannot be drawn into its one-bit pixels: dropped.
  d.layers = {solidLayer(0, 0, 2, 2, 0)};
  PSDReaderHarness h(1);
  ASSERT_TRUE(h.read(test::psdFile(d)));
  EXPECT_TRUE(h.readLayers().empty());
  EXPECT_EQ(h.rec()->Breite, 13);
  EXPECT_EQ(h.rec()->BitsProPixel, 1);
  const PSDBytesT rgba = test::documentRGBA(h.document.get());
  ASSERT_EQ(rgba.size(), 13u * 2u * 4u);
  // Index 12 is the last pixel of row 0, and row 1 starts at 13. All of row 1 is white, although
  // its padding has a bit set.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(rgba[std::size_t(4 * i)], i == 0 || i == 12 ? 0 : 255) << i;
}

// 16-bit CMYK keeps its plates at 16 bits, ink amounts as ImageMagick reads them; the
// program converts such a document into a 16-bit CMYK TIFF whose plates tifffile reads
// the same.
TEST(PSDReaderMerged, SixteenBitCMYKKeepsItsPlates) {
  OD_REQUIRE_INSTALLED(havePSDTools() && test::havePythonModule("tifffile"), "ImageMagick, Pillow and python3-tifffile");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), test::kPSDTestPictureScript, folder.path()));
  const std::string dir = folder.path() + "/";
  for (const char* compression : {"RLE", "None"}) {
    SCOPED_TRACE(compression);
    ASSERT_TRUE(test::runCommand("convert " + dir + "rgb.png -colorspace CMYK -depth 16 -compress " + compression +
                                 " " + dir + "cmyk16.psd"));
    // The [0] picks the merged image. The samples are written low byte first, the order in which
    // the context holds them, so the two can be compared without swapping.
    ASSERT_TRUE(test::runCommand("convert " + dir + "cmyk16.psd[0] -depth 16 -endian LSB cmyk:" + dir + "cmyk16.raw"));
    const PSDBytesT want = test::readFileBytes(dir + "cmyk16.raw");
    PSDReaderHarness h;
    ASSERT_TRUE(h.read(test::readFileBytes(dir + "cmyk16.psd")));
    EXPECT_EQ(h.rec()->QuellDatenSindCMYK, 1);
    EXPECT_EQ(h.rec()->BitsProPixel, 64);
    EXPECT_EQ(contextBytes(getCurrentImageContext(h.document.get())), want);
  }
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  const std::string log = folder.file("ordalith.log");
  // Converts the document the loop left behind, the raw one of its last round; cmyk16.raw likewise
  // stems from that round, so the two belong together.
  ASSERT_TRUE(test::runCommand(program + " -convert " + dir + "cmyk16.psd -to " + dir + "out.tif", log))
      << test::captureCommand("cat " + log);
  // Photometric 5 is the TIFF code for separated inks, and an item size of 2 bytes means 16-bit
  // samples. The cast to '<u2' makes the output little-endian whatever the byte order of the TIFF,
  // to match cmyk16.raw.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys, tifffile; t = tifffile.TiffFile(sys.argv[1]); "
                               "p = t.pages[0]; assert p.photometric == 5 and p.dtype.itemsize == 2, p; "
                               "open(sys.argv[2], 'wb').write(p.asarray().astype('<u2').tobytes())\" " +
                               dir + "out.tif " + dir + "out.raw"));
  EXPECT_EQ(test::readFileBytes(dir + "out.raw"), test::readFileBytes(dir + "cmyk16.raw"));
}

TEST(PSDReaderProgram, TheProgramConvertsALayeredDocument) {
  OD_REQUIRE_INSTALLED(havePSDTools(), kPSDTools);
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  // With an sRGB profile inside, the program keeps the samples as they are.
  ASSERT_TRUE(test::runPython(folder.path(), kLayersScript,
                              folder.path() + " RLE -profile " + ColorSyncResourceProfilePath("sRGB.icc")));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::runCommand(program + " -convert " + folder.file("layers.psd") + " -to " + folder.file("out.png") +
                                   " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  // Takes a picture and an output file as arguments and writes plain RGB bytes. It serves both
  // sides, so they are brought to the same form by the same code.
  const std::string pil = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" ";
  ASSERT_TRUE(test::runCommand(pil + folder.file("out.png") + " " + folder.file("out.rgb")));
  // Pillow opens a Photoshop document at its merged image, so the program has to deliver that
  // image and not a new composite of the layers.
  ASSERT_TRUE(test::runCommand(pil + folder.file("layers.psd") + " " + folder.file("want.rgb")));
  EXPECT_EQ(test::readFileBytes(folder.file("out.rgb")), test::readFileBytes(folder.file("want.rgb")));
}

// An RGB document whose header says 1 bit per sample (rows of a byte for eight pixels,
// read as a byte per pixel) is refused as corrupt: exit 1 with the message, no picture.
TEST(PSDReaderProgram, TheProgramRefusesADepthItsModeDoesNotHave) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  TestPSD doc;
  doc.columns = 40, doc.rows = 30, doc.depth = 1;
  // At 1 bit, 40 columns take 5 bytes, so the three planes of 30 rows are 450 bytes, complete for
  // the header's depth. Read as a byte per pixel, the same size would need 3600.
  doc.merged.assign(3 * 30 * 5, 0x5A);
  ASSERT_TRUE(test::writeFileBytes(folder.file("onebit.psd"), test::psdFile(doc)));
  const std::string log = folder.file("ordalith.log");
  EXPECT_EQ(test::runProgramStatus("-convert " + folder.file("onebit.psd") + " -to " + folder.file("out.png") +
                                       " -format PNG",
                                   log),
            1);
  const std::string text = test::captureCommand("cat " + log);
  // The message names the document by its file name alone, without the folder.
  EXPECT_NE(text.find("The Photoshop file \"onebit.psd\" is corrupt and can"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(folder.file("out.png")));
}

// Documents without a profile (every PSD ImageMagick writes) are sRGB, as Pillow,
// ImageMagick and psd-tools read them: RGB and indexed ones convert to Pillow's pixels
// (Pillow reads the merged image as it lies). Taken as Adobe RGB, (222, 37, 60) became
// (255, 32, 58).
TEST(PSDReaderProgram, DocumentsWithoutAProfileAreSRGB) {
  OD_REQUIRE_INSTALLED(havePSDTools(), kPSDTools);
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  // The pasted patch is a strong red, where a wrong source profile shows most clearly: 222 turned
  // into 255 is 33 levels off, far beyond the tolerance at the end.
  ASSERT_TRUE(test::runPython(folder.path(),
                              std::string(test::kPSDTestPictureScript) +
                                  "img = Image.open(d + '/rgb.png')\n"
                                  "img.paste((222, 37, 60), (4, 2, 10, 6))\n"
                                  "img.save(d + '/rgb.png')\n"
                                  "subprocess.check_call(['convert', d + '/rgb.png', '-type', 'TrueColor', "
                                  "d + '/rgb.psd'])\n"
                                  "subprocess.check_call(['convert', d + '/rgb.png', '-colors', '20', '-type', "
                                  "'Palette', d + '/indexed.psd'])\n",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string pil = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" ";
  for (const char* name : {"rgb", "indexed"}) {
    SCOPED_TRACE(name);
    const std::string psd = folder.file(std::string(name) + ".psd"), png = folder.file(std::string(name) + ".png");
    const std::string log = folder.file("ordalith.log");
    ASSERT_TRUE(test::runCommand(program + " -convert " + psd + " -to " + png + " -format PNG", log))
        << test::captureCommand("cat " + log);
    ASSERT_TRUE(test::runCommand(pil + png + " " + png + ".rgb"));
    ASSERT_TRUE(test::runCommand(pil + psd + " " + psd + ".rgb"));
    const PSDBytesT ours = test::readFileBytes(png + ".rgb"), want = test::readFileBytes(psd + ".rgb");
    // The size is fixed first, 273 bytes for 13 × 7 RGB pixels, so that two empty outputs cannot
    // pass as equal and the loop below stays within both.
    ASSERT_EQ(ours.size(), 13u * 7 * 3);
    ASSERT_EQ(ours.size(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(want[i])));
    // The largest difference of a single sample counts, not the average, so one small wrong area
    // is enough to fail. Two levels leave room for rounding in the colour conversion.
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace od
