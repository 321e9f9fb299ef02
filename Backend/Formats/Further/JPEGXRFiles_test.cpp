// JPEG XR files written by jxrlib's own encoder (JxrEncApp, lossless) read back through
// the decoder process with their samples as jxrlib's decoder (JxrDecApp) gives them:
// 8-bit colour and grey, 16-bit grey and colour, alpha, floating-point samples over the
// 16-bit range, and CMYK of 8 and 16 bits, with and without alpha, kept at its depth. Damaged files end the decoder, never the program: forty mutants of one
// file each end with a message or a picture of its size, and none with a signal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Further/JPEGXRFiles.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fixtures as TIFF (or PNM) files for the encoder, made by tifffile, and the
// decoder's own answer for each as raw samples in the decoder process's layout: 8-bit
// samples as they are, deeper ones 16-bit little-endian, floating-point ones from 0 to 1
// over the 16-bit range.
constexpr const char* kFixtures = R"(
import sys, numpy as np, tifffile
folder = sys.argv[1]
h, w = 21, 37
y, x = np.mgrid[0:h, 0:w]
rgb8 = np.stack([(x * 9 + y) % 256, (y * 11) % 256, (x * y) % 256], -1).astype(np.uint8)
rgb8[0, 0] = (255, 0, 0)
alpha8 = ((x * 7 + y * 3) % 256).astype(np.uint8)
rgb16 = np.stack([(x * 1031 + y * 77) % 65536, (y * 3111 + 5) % 65536, (x * y * 13 + 258) % 65536], -1).astype(np.uint16)
alpha16 = ((x * 2000 + y * 517 + 1) % 65536).astype(np.uint16)
sources = {
    'rgb8': (rgb8, 'rgb', None),
    'grey8': (rgb8[..., 1].copy(), 'minisblack', None),
    'grey16': (rgb16[..., 0].copy(), 'minisblack', None),
    'rgba8': (np.concatenate([rgb8, alpha8[..., None]], -1), 'rgb', ['unassalpha']),
    'rgb16': (rgb16, 'rgb', None),
    'rgba16': (np.concatenate([rgb16, alpha16[..., None]], -1), 'rgb', ['unassalpha']),
    'rgbfloat': (np.stack([x / w, y / h, (x + y) / (w + h) * 1.2 - 0.1], -1).astype(np.float32), 'rgb', None),
    'greyfloat': ((x / w * 0.9).astype(np.float32), 'minisblack', None),
}
for name, (data, photometric, extra) in sources.items():
    tifffile.imwrite(folder + '/' + name + '.tif', data, photometric=photometric, extrasamples=extra)
# CMYK for jxrlib's encoder itself (see JXRFixtureWriter.cpp): interleaved samples.
cmyk8 = np.concatenate([rgb8, ((x * 5 + y * 13) % 256).astype(np.uint8)[..., None]], -1)
cmyk16 = np.concatenate([rgb16, ((x * 911 + y * 2503 + 7) % 65536).astype(np.uint16)[..., None]], -1)
for name, data in {'cmyk8': cmyk8, 'cmyka8': np.concatenate([cmyk8, alpha8[..., None]], -1),
                   'cmyk16': cmyk16, 'cmyka16': np.concatenate([cmyk16, alpha16[..., None]], -1)}.items():
    open(folder + '/' + name + '.samples', 'wb').write(data.astype(data.dtype.newbyteorder('<')).tobytes())
)";

constexpr const char* kOracle = R"(
import sys, numpy as np, tifffile
decoded = tifffile.imread(sys.argv[1])
if decoded.dtype.kind == 'f':
    decoded = np.round(np.clip(decoded, 0, 1) * 65535).astype('<u2')
elif decoded.dtype.itemsize == 2:
    decoded = decoded.astype('<u2')
open(sys.argv[2], 'wb').write(decoded.tobytes())
)";

struct Kind {
  const char* name;
  int components;
  bool alpha;
  int sampleBytes;
  SInt64 layerBits;  // of the document's layer
};

TEST(JPEGXRFiles, EachKindOfSampleReadsAsJxrlibDecodesIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("JxrEncApp") && test::haveTool("JxrDecApp"), "libjxr-tools");
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile"), "Debian's python3-tifffile");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kFixtures, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  std::ofstream(folder.file("oracle.py")) << kOracle;
  const Kind kinds[] = {
      {"rgb8", 3, false, 1, 32},   {"grey8", 1, false, 1, 32},  {"grey16", 1, false, 2, 16},
      {"rgba8", 3, true, 1, 32},   {"rgb16", 3, false, 2, 64},  {"rgba16", 3, true, 2, 64},
      {"rgbfloat", 3, false, 2, 64}, {"greyfloat", 1, false, 2, 16},
      {"cmyk8", 4, false, 1, 32},  {"cmyka8", 4, true, 1, 32},  {"cmyk16", 4, false, 2, 64},
      {"cmyka16", 4, true, 2, 64},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string source = folder.file(std::string(k.name) + ".tif"), jxr = folder.file(std::string(k.name) + ".jxr");
    const std::string decoded = folder.file(std::string(k.name) + ".dec.tif"), raw = folder.file(std::string(k.name) + ".raw");
    if (k.components == 4)
      ASSERT_TRUE(test::runCommand(std::string(OD_JXR_FIXTURE_WRITER) + " " + jxr + " " +
                                   std::to_string(8 * k.sampleBytes) + (k.alpha ? " 1" : " 0") + " 37 21 < " +
                                   folder.file(std::string(k.name) + ".samples")));
    else
      ASSERT_TRUE(test::runCommand("JxrEncApp -i " + source + " -o " + jxr + " -q 1"));
    ASSERT_TRUE(test::runCommand("JxrDecApp -i " + jxr + " -o " + decoded));
    ASSERT_TRUE(test::runCommand("/usr/bin/python3 " + folder.file("oracle.py") + " " + decoded + " " + raw));
    JXRPicture picture;
    ASSERT_EQ(decodeJXRFile(jxr, &picture), JXRDecodeResult::decoded);
    EXPECT_EQ(picture.width, 37);
    EXPECT_EQ(picture.height, 21);
    EXPECT_EQ(picture.components, k.components);
    EXPECT_EQ(picture.alpha, k.alpha);
    EXPECT_EQ(picture.sampleBytes, k.sampleBytes);
    EXPECT_TRUE(picture.samples == test::readFileBytes(raw)) << "the samples differ from JxrDecApp's";

    // The reader's layer keeps the depth, and the alpha goes beside it.
    test::CodecHarness h;
    FSRef ref{};
    ASSERT_EQ(FSRefFromPOSIXPath(jxr, &ref), noErr);
    DetectionRequest request;
    request.context = h.context.get();
    request.document = h.document.get();
    request.file = &ref;
    request.reportMode = 1;
    ASSERT_TRUE(readJPEGXRImageRequest(request));
    EXPECT_EQ(h.rec()->BitsProPixel, k.layerBits);
    EXPECT_EQ(getCurrentAlphaContext(h.document.get()) != nullptr, k.alpha);
    if (k.components == 4) {
      // CMYK keeps its samples as they are, for the conversion after loading.
      EXPECT_EQ(h.rec()->QuellDatenSindCMYK, 1);
      CGContextRef image = getCurrentImageContext(h.document.get());
      ASSERT_NE(image, nullptr);
      const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
      const Bytes want = test::readFileBytes(raw);
      const std::size_t pixel = std::size_t(4 * k.sampleBytes), from = pixel + (k.alpha ? k.sampleBytes : 0);
      std::size_t differing = 0;
      for (std::size_t y = 0; y < 21; ++y)
        for (std::size_t x = 0; x < 37; ++x)
          differing += std::memcmp(base + y * CGBitmapContextGetBytesPerRow(image) + x * pixel,
                                   want.data() + (y * 37 + x) * from, pixel) != 0;
      EXPECT_EQ(differing, 0u) << "pixels whose CMYK samples differ from JxrDecApp's";
    }
  }
  // Through the program: the colour picture equal to the one encoded, the alpha kept.
  for (const char* name : {"rgb8", "rgba8"}) {
    const std::string png = folder.file(std::string(name) + ".png"), log = folder.file("log.txt");
    ASSERT_TRUE(test::convertWithProgram(folder.file(std::string(name) + ".jxr"), png, "PNG", log))
        << test::captureCommand("cat " + log);
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import numpy as np, tifffile\nfrom PIL import Image\n"
                                   "a = np.asarray(Image.open('" + png + "'))\nb = tifffile.imread('" +
                                   folder.file(std::string(name) + ".tif") + "')\nprint(a.shape == b.shape and (a == b).all())\""),
              "True\n")
        << name;
  }
}

TEST(JPEGXRFiles, DamagedFilesEndWithAMessageOrThePicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("JxrEncApp"), "libjxr-tools");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                               "im = Image.new('RGB', (640, 480))\n"
                               "im.putdata([((x * 3 + y) % 256, (y * 5) % 256, (x ^ y) % 256) for y in range(480) for x in range(640)])\n"
                               "im.save('" + folder.file("big.bmp") + "')\""));
  ASSERT_TRUE(test::runCommand("JxrEncApp -i " + folder.file("big.bmp") + " -o " + folder.file("big.jxr") + " -q 1"));
  const Bytes whole = test::readFileBytes(folder.file("big.jxr"));
  ASSERT_GT(whole.size(), 1000u);
  // The picture the whole file gives, as the program writes it.
  ASSERT_TRUE(test::convertWithProgram(folder.file("big.jxr"), folder.file("whole.png"), "PNG", folder.file("log.txt")));
  const std::string wholePixels = test::sha256Of(folder.file("whole.png"));
  std::mt19937 random(20270102);
  int damaged = 0, pictures = 0;  // the last: equal to the whole file's
  for (int i = 0; i < 40; ++i) {
    Bytes mutant = whole;
    // One byte of the coded data changed (past the container's first directory).
    const std::size_t at = 200 + random() % (mutant.size() - 200);
    mutant[at] = std::uint8_t(mutant[at] ^ (1 + random() % 255));
    const std::string path = folder.file("m" + std::to_string(i) + ".jxr"), out = folder.file("m.png"),
                      log = folder.file("m.txt");
    ASSERT_TRUE(test::writeFileBytes(path, mutant));
    std::filesystem::remove(out);
    const int status = std::system(("'" + test::ordalithProgram() + "' -convert '" + path + "' -to '" + out +
                                    "' -format PNG >'" + log + "' 2>&1").c_str());
    const std::string said = test::captureCommand("cat '" + log + "'");
    SCOPED_TRACE("byte " + std::to_string(at) + ": " + said);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    if (WEXITSTATUS(status) == 0) {
      // The format has no checksum: a changed sample jxrlib decodes without a word gives
      // a picture of the file's size, which is all the file can say.
      EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + out +
                                     "').size)\""),
                "(640, 480)\n");
      pictures += test::sha256Of(out) == wholePixels;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_NE(said.find("is damaged"), std::string::npos);
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 0);
  std::printf("%d mutants damaged, %d gave the whole picture, %d another\n", damaged, pictures, 40 - damaged - pictures);
}

}  // namespace
}  // namespace od
