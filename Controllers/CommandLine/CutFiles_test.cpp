// Files of independent writers cut as a transfer cuts them (at 10, 50 and 99 % of their
// length) and damaged in one header bit, converted by the real program as users run it:
// each conversion fails, says that the file is damaged or ends early, writes nothing, and
// ends quickly within a few hundred megabytes. The whole files convert. Every reader the
// registry names has a row: the file it reads here, or why there is none.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::cutfiles {
namespace {

using namespace ::od::hostileinput;

/// A "LinS" (run-length) MSP page of 64 × 48: each row one literal run of its bytes.
Bytes linsPage() {
  constexpr unsigned kWidth = 64, kHeight = 48, kRowBytes = kWidth / 8;
  Bytes b = {'L', 'i', 'n', 'S'};
  put16le(b, kWidth), put16le(b, kHeight);
  b.resize(32, 0);
  for (unsigned y = 0; y < kHeight; ++y) put16le(b, 1 + kRowBytes);
  for (unsigned y = 0; y < kHeight; ++y) {
    b.push_back(kRowBytes);
    for (unsigned x = 0; x < kRowBytes; ++x) b.push_back(std::uint8_t((x * 37 + y * 11) ^ 0x5A));
  }
  return b;
}

/// A ZX Spectrum screen: 6,144 bytes of bitmap, 768 of attributes.
Bytes spectrumScreen() {
  Bytes b(6912);
  std::uint32_t seed = 7;
  for (std::uint8_t& v : b) v = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

using Outcome = test::RunWithErrors;

Outcome convertToPNG(const test::ScratchFolder& folder, const std::string& source, const std::string& destination) {
  return test::runProgramWithErrors({"-convert", source, "-format", "PNG", "-to", destination},
                                    folder.file("stderr.txt"));
}

/// The conversion's messages name the damage: the file is damaged (or corrupt), its data
/// end before the picture does, or it is refused for what it holds.
bool saysDamage(const std::string& errors) {
  for (const char* word : {"damaged", "corrupt", "ends before", "cut short", "does not read"})
    if (errors.find(word) != std::string::npos) return true;
  return false;
}

TEST(CutFiles, CutAndFlippedFilesOfEveryFormatFailSayingSo) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("pnmtorle") && test::haveTool("ppmtopict") &&
                           test::haveTool("cwebp") && test::haveTool("c44") && test::haveTool("gs") &&
                           test::haveTool("ppmtoilbm") && test::haveTool("pbmtomacp") && test::haveTool("pbmtojbg") &&
                           test::haveTool("dwebp") && test::havePillow() && test::haveTool("img2pdf") &&
                           test::haveTool("pdftocairo") && test::haveTool("rsvg-convert") && test::haveTool("JxrEncApp") && test::haveTool("gimp-console"),
                       "imagemagick, netpbm, webp, djvulibre-bin, ghostscript, jbigkit-bin, python3-pil, img2pdf, "
                       "poppler-utils, librsvg2-bin, libjxr-tools and gimp");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand(
      "convert -seed 4 -size 64x48 plasma:red-blue " + f("src.png") + " && convert " + f("src.png") + " " +
          f("src.ppm") + " && convert " + f("src.png") + " " + f("a.png") + " && convert " + f("src.png") +
          " -compress lzw " + f("a.tif") + " && convert " + f("src.png") + " " + f("a.xpm") + " && convert " +
          f("src.png") + " " + f("a.xwd") + " && convert " + f("src.png") + " -depth 10 " + f("a.dpx") +
          " && pnmtorle " + f("src.ppm") + " > " + f("a.rle") + " && pnmquant 256 " + f("src.ppm") +
          " | ppmtopict > " + f("a.pict") + " && cwebp -quiet " + f("src.png") + " -o " + f("a.webp") + " && c44 " +
          f("src.ppm") + " " + f("a.djvu") + " && pnmtops -noturn " + f("src.ppm") +
          " | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile=" + f("a.eps") + " -",
      f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  // The other formats an installed tool writes, each from the same picture.
  std::string more = "cd " + folder.path() + " && convert src.png bmp3:a.bmp && convert src.png a.gif && convert src.png "
                     "-depth 8 -compress RLE a.psd && convert src.png -quality 90 a.jpg && ppmtoilbm src.ppm > a.iff && "
                     "convert src.png -monochrome pbm:- | pbmtomacp > a.mac && convert src.png -monochrome a.wbmp && "
                     "convert src.png -resize 32x32 a.ico && convert src.png -compress RLE a.tga && cp src.ppm a.ppm && "
                     "convert src.png -monochrome cals:a.cal && convert src.png -monochrome pbm:- | pbmtojbg > a.jbg && "
                     "convert src.png a.otb && convert src.png a.palm && convert src.png -type palette -compress RLE "
                     "rle.palm";
  for (const char* name : {"a.pcx", "a.sgi", "a.ras", "a.xbm", "a.pam", "a.pfm", "a.hdr", "a.jp2", "a.sixel", "a.dds",
                           "a.exr", "a.cin", "a.dcx"})
    more += std::string(" && convert src.png ") + name;
  // Pillow writes an icon's every size as a PNG stream (here 16 × 12 and 48 × 36).
  more += " && /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], "
          "sizes=[(16, 16), (48, 48)])' src.png png.ico";
  // ImageMagick writes the FITS file whole and still exits 1 (it warns of the header's
  // keyword it cannot set): the file's size tells.
  more += " && { convert src.png a.fits; test -s a.fits; }";
  ASSERT_TRUE(test::runCommand(more, f("make.log"))) << test::captureCommand("cat " + f("make.log"));
  // PDF by img2pdf, JPEG XR by jxrlib's encoder, XCF by GIMP (one layer of an early
  // version's modes) and an SVG drawing by hand.
  ASSERT_TRUE(test::runCommand(
      "cd " + folder.path() + " && img2pdf src.png -o a.pdf && convert src.png -type TrueColor bmp3:jxr.bmp && "
      "JxrEncApp -i jxr.bmp -o a.jxr && gimp-console -i -d -f -b '(let* ((i (car (gimp-image-new 64 48 RGB))) (l (car "
      "(gimp-layer-new i 64 48 RGB-IMAGE \"Back\" 100 LAYER-MODE-NORMAL-LEGACY)))) (gimp-image-insert-layer i l 0 0) "
      "(gimp-context-set-foreground (quote (250 10 80))) (gimp-context-set-background (quote (10 240 120))) "
      "(gimp-drawable-edit-gradient-fill l GRADIENT-LINEAR 0 FALSE 1 0 FALSE 0 0 64 48) (gimp-xcf-save 0 i l "
      "\"a.xcf\" \"a.xcf\"))' -b '(gimp-quit 0)' && test -s a.xcf",
      f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">\n"
      "  <rect width=\"64\" height=\"48\" fill=\"#204080\"/>\n"
      "  <circle cx=\"20\" cy=\"24\" r=\"14\" fill=\"#e0c020\"/>\n"
      "  <path d=\"M36 8 L60 8 L48 40 Z\" fill=\"#c02040\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n"
      "  <rect x=\"4\" y=\"40\" width=\"56\" height=\"4\" fill=\"#40c080\" opacity=\"0.5\"/>\n"
      "</svg>\n";
  ASSERT_TRUE(test::writeFileBytes(f("a.svg"), Bytes(svg.begin(), svg.end())));
  ASSERT_TRUE(test::writeFileBytes(f("a.msp"), linsPage()));
  ASSERT_TRUE(test::writeFileBytes(f("a.scr"), spectrumScreen()));

  struct Format {
    const char* file;
    std::vector<std::size_t> flips;  // header bytes whose lowest bit is flipped, one file each
    std::vector<int> percents = {10, 50, 99};
    // 64 bytes in the middle written twice: the program fails saying so, or writes what
    // the judge (ImageMagick unless named) reads from the same bytes. Off where the
    // readings part: ImageMagick refuses a CALS or FITS file the program reads.
    bool duplicate = true;
    // The judge's command: %s the damaged file, %o the PNG it writes.
    const char* judge = nullptr;
    // The cut files are judged as the duplicated slice is: a format whose decoders read
    // a file cut in its trailing index (PDF) may open it.
    bool judgedCuts = false;
  } formats[] = {
      {"a.png", {18}},      // IHDR's width: its CRC no longer matches
      {"a.tif", {7}},       // the directory's offset beyond the file
      {"a.webp", {6}, {10, 50, 99}, true, "dwebp -quiet %s -o %o"},  // the RIFF size beyond the file
      {"a.djvu", {9}},      // the FORM size beyond the file
      {"a.xwd", {22}},      // 256 rows more than the data
      {"a.dpx", {778}},     // 256 lines more than the data
      {"a.msp", {7}},       // 256 rows more than the row table
      {"a.xpm", {}},   {"a.rle", {}}, {"a.pict", {}}, {"a.eps", {}},
      // A Spectrum screen is known by its 6,912 bytes alone: a longer file is none.
      {"a.scr", {}, {10, 50, 99}, false},
      // Compression 1 (run-length) on 24-bit pixels. ImageMagick refuses a file longer
      // than its header says; Pillow reads it as the program does.
      {"a.bmp", {30}, {10, 50, 99}, true,
       "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])' %s %o"},
      {"a.psd", {17}},      // 49 rows: the run-length counts no longer match them
      {"a.gif", {}},   {"a.jpg", {}}, {"a.iff", {}}, {"a.mac", {}}, {"a.wbmp", {}},
      {"a.ico", {}}, {"a.tga", {}},
      // Pillow's reading of the entry the conversion takes, the first.
      {"png.ico", {57}, {10, 50, 99}, true,
       "/usr/bin/python3 -c 'import io, sys; from PIL.IcoImagePlugin import IcoFile; d = open(sys.argv[1], \"rb\").read(); "
       "IcoFile(io.BytesIO(d)).getimage((d[6] or 256, d[7] or 256)).save(sys.argv[2])' %s %o"},
      {"a.palm", {3}},  {"rle.palm", {3}},  // one row more than the data
      {"a.pdf", {}, {10, 50, 99}, true, "pdftocairo -r 150 -singlefile -png %s %o.page && mv %o.page.png %o", true},
      // The drawing at the program's 150 dots an inch, as librsvg draws it.
      {"a.svg", {}, {10, 50, 99}, true, "rsvg-convert -z 1.5625 %s -o %o"},
      {"a.jxr", {}, {10, 50, 99}, true, "JxrDecApp -i %s -o %o.bmp > /dev/null && convert %o.bmp %o"},
      {"a.xcf", {}, {10, 50, 99}, true,
       "gimp-console -i -d -f -b '(let* ((i (car (gimp-file-load 1 \"%s\" \"%s\"))) (d (car (gimp-image-flatten i)))) "
       "(file-png-save2 1 i d \"%o\" \"%o\" 0 9 0 0 0 0 0 0 0))' -b '(gimp-quit 0)'"},  // the first PNG entry's width: its header's CRC no longer matches
      {"a.ppm", {}},   {"a.pcx", {}}, {"a.sgi", {}}, {"a.ras", {}}, {"a.xbm", {}}, {"a.pam", {}}, {"a.pfm", {}},
      {"a.hdr", {}},   {"a.jp2", {}}, {"a.dds", {}}, {"a.exr", {}}, {"a.cin", {}}, {"a.dcx", {}}, {"a.jbg", {}},
      // ImageMagick's reading written out first: compared straight from the file its
      // colours are taken as two.
      {"a.sixel", {}, {10, 50, 99}, true, "convert %s %o"}, {"a.cal", {}, {10, 50, 99}, false},
      // An OTA bitmap longer than its bits is none.
      {"a.otb", {}, {10, 50, 99}, false},
      // FITS pads its data to blocks of 2,880 bytes: a cut at 99 % loses only padding,
      // and the picture is whole.
      {"a.fits", {}, {10, 50}, false},
  };
  for (const Format& format : formats) {
    const Bytes whole = test::readFileBytes(f(format.file));
    ASSERT_GT(whole.size(), 300u) << format.file;
    {
      SCOPED_TRACE(format.file);
      const Outcome r = convertToPNG(folder, f(format.file), f(format.file) + ".png");
      EXPECT_EQ(r.status, 0) << r.errors;
    }
    std::vector<std::pair<std::string, Bytes>> damaged;
    for (int percent : format.percents)
      damaged.emplace_back(std::to_string(percent) + "-" + format.file,
                           Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * percent / 100)));
    for (std::size_t at : format.flips) {
      Bytes b = whole;
      b[at] ^= 1;
      damaged.emplace_back("flip" + std::to_string(at) + "-" + format.file, b);
    }
    // A judged conversion fails saying so, or writes what the judge reads from the same
    // bytes.
    const auto judged = [&](const std::string& source, const std::string& output, const Outcome& r) {
      if (r.status != 0) {
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_TRUE(saysDamage(r.errors)) << r.errors;
        EXPECT_FALSE(std::filesystem::exists(output));
        return;
      }
      std::string reference = source;
      if (format.judge) {
        reference = source + ".judged.png";
        std::string judge = format.judge;
        for (const auto& [mark, value] : {std::pair{"%s", source}, std::pair{"%o", reference}})
          for (std::size_t at; (at = judge.find(mark)) != std::string::npos;) judge.replace(at, 2, value);
        ASSERT_TRUE(test::runCommand(judge, f("judge.log"))) << test::captureCommand("cat " + f("judge.log"));
      }
      // compare says the count of pixels that differ on its error stream.
      std::string differing =
          test::captureCommand("(compare -fuzz 3% -metric AE " + output + " " + reference + " null: 2>&1)");
      while (!differing.empty() && std::isspace(static_cast<unsigned char>(differing.back()))) differing.pop_back();
      EXPECT_EQ(differing, "0") << "the program wrote a picture its judge does not read from the same bytes";
    };
    if (format.duplicate) {
      SCOPED_TRACE(std::string("duplicated slice of ") + format.file);
      const std::ptrdiff_t middle = std::ptrdiff_t(whole.size() / 2);
      Bytes b(whole.begin(), whole.begin() + middle);
      b.insert(b.end(), whole.begin() + middle - 64, whole.end());
      const std::string source = f(std::string("dup-") + format.file), output = source + ".png";
      ASSERT_TRUE(test::writeFileBytes(source, b));
      judged(source, output, convertToPNG(folder, source, output));
    }
    for (const auto& [name, data] : damaged) {
      SCOPED_TRACE(name);
      const std::string source = f(name), output = source + ".png";
      ASSERT_TRUE(test::writeFileBytes(source, data));
      const Outcome r = convertToPNG(folder, source, output);
      if (format.judgedCuts && name.rfind("flip", 0) != 0) {
        judged(source, output, r);
      } else {
        EXPECT_EQ(r.status, 1) << r.errors;
        EXPECT_TRUE(saysDamage(r.errors)) << r.errors;
        EXPECT_FALSE(std::filesystem::exists(output));
      }
      EXPECT_LT(r.busy().count(), 2 * kSlowdown) << r.took.count() << " s, " << r.processor.count() << " s busy";
      EXPECT_LE(r.peakBytes, kPeakBound) << r.peakBytes / kMiB << " MiB";
    }
  }
}

// Damage a reader used to pass off as the picture: a PNG whose image data's checksum is
// wrong (its chunk's CRC right or wrong), an XPM colour that names no colour, an XWD
// file of bit planes and a BMP of an unknown compression, which are refused in words
// rather than opened black, TIFF strips shorter than their streams, pages cut off, a
// PSD or Utah RLE run stream broken inside, a JPEG libjpeg calls corrupt, a cut JPEG XR
// file, said once, and an icon's PNG entry that PNG does not allow.
TEST(CutFiles, DamageInsideAWholeFileFailsItsConversion) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::havePillow() && test::haveTool("pnmtorle") &&
                           test::haveTool("JxrEncApp") && test::haveTool("img2dcm"),
                       "imagemagick, python3-pil, netpbm, libjxr-tools and dcmtk");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  std::string make = "cd " + folder.path() + " && convert -size 64x48 gradient:red-blue -swirl 90 a.png && convert "
                     "a.png a.xwd && convert a.png bmp3:a.bmp && convert a.png -depth 8 -compress RLE a.psd && convert "
                     "a.png -quality 90 a.jpg && convert a.png a.ppm && pnmtorle a.ppm > a.rle && convert a.png a.png "
                     "-negate -compress lzw pages.tif && convert a.png -type TrueColor bmp3:jxr.bmp && JxrEncApp -i jxr.bmp -o "
                     "a.jxr";
  for (const char* compression : {"lzw", "rle", "zip"})
    make += std::string(" && convert a.png -compress ") + compression + " -define tiff:rows-per-strip=8 strips-" +
            compression + ".tif";
  ASSERT_TRUE(test::runCommand(make, f("make.log"))) << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import struct, sys, zlib
d = sys.argv[1]
b = bytearray(open(d + '/a.png', 'rb').read())
i = 8
while b[i + 4:i + 8] != b'IDAT':
    i += 12 + struct.unpack('>I', b[i:i + 4])[0]
n = struct.unpack('>I', b[i:i + 4])[0]
c = bytearray(b)
c[i + 8 + n - 1] ^= 1  # the zlib checksum's last byte
open(d + '/checksum.png', 'wb').write(c)
c[i + 8 + n:i + 12 + n] = struct.pack('>I', zlib.crc32(bytes(c[i + 4:i + 8 + n])))
open(d + '/checksum-crc-right.png', 'wb').write(c)
open(d + '/colour.xpm', 'w').write('/* XPM */\nstatic char *c[] = {\n"2 1 2 1",\n"a c red",\n"b c nosuchcolour",\n"ab"\n};\n')
x = bytearray(open(d + '/a.xwd', 'rb').read())
x[8:12] = struct.pack('>I', 1)  # pixmap format: XY pixmap
open(d + '/planes.xwd', 'wb').write(x)
# Each TIFF's third strip given half its bytes: its stream ends before its rows do.
for c in ('lzw', 'rle', 'zip'):
    t = bytearray(open(d + '/strips-%s.tif' % c, 'rb').read())
    ifd = struct.unpack('<I', t[4:8])[0]
    for i in range(struct.unpack('<H', t[ifd:ifd + 2])[0]):
        e = ifd + 2 + 12 * i
        tag, kind, count, value = struct.unpack('<HHII', t[e:e + 12])
        if tag == 279:
            size, form = (4, '<I') if kind == 4 else (2, '<H')
            at = value + 2 * size
            t[at:at + size] = struct.pack(form, struct.unpack(form, t[at:at + size])[0] // 2)
    open(d + '/short-%s.tif' % c, 'wb').write(t)
# Two pages, cut after the first page's directory: the second's lies beyond the end.
t = open(d + '/pages.tif', 'rb').read()
first = struct.unpack('<I', t[4:8])[0]
entries = struct.unpack('<H', t[first:first + 2])[0]
second = struct.unpack('<I', t[first + 2 + 12 * entries:first + 6 + 12 * entries])[0]
open(d + '/pages-cut.tif', 'wb').write(t[:max(first + 6 + 12 * entries, second - 16)])
b = bytearray(open(d + '/a.bmp', 'rb').read())
b[30:34] = struct.pack('<I', 255)
open(d + '/compression.bmp', 'wb').write(b)
# The PSD's tenth row of its first plane: its first run-length code takes five bytes more.
p = bytearray(open(d + '/a.psd', 'rb').read())
at = 26
for _ in range(3):
    at += 4 + struct.unpack('>I', p[at:at + 4])[0]
channels, rows = struct.unpack('>H', p[12:14])[0], struct.unpack('>I', p[14:18])[0]
counts = struct.unpack('>%dH' % (channels * rows), p[at + 2:at + 2 + 2 * channels * rows])
code = at + 2 + 2 * channels * rows + sum(counts[:10])
p[code] = (p[code] + 5) & 0x7F if p[code] < 128 else p[code] - 3
open(d + '/row.psd', 'wb').write(p)
j = open(d + '/a.jpg', 'rb').read()
open(d + '/bytes.jpg', 'wb').write(j[:-2] + bytes(40) + b'\xff\xd9')
# An opcode (4) Utah RLE does not have, in place of the stream's first opcode.
r = bytearray(open(d + '/a.rle', 'rb').read())
ncolors, flags = r[11], r[10]
at = 15 + (1 if flags & 2 else ncolors + (1 - ncolors % 2))
if flags & 8:
    n = struct.unpack('<H', r[at:at + 2])[0]
    at += 2 + n + (n & 1)
r[at] = 4
open(d + '/opcode.rle', 'wb').write(r)
# An icon whose PNG entry names a colour type PNG does not have (its CRC made right).
from PIL import Image
Image.open(d + '/a.png').save(d + '/entry.ico', sizes=[(32, 32)])
i = bytearray(open(d + '/entry.ico', 'rb').read())
at = struct.unpack('<I', i[18:22])[0] + 8
i[at + 17] = 5
i[at + 21:at + 25] = struct.pack('>I', zlib.crc32(bytes(i[at + 4:at + 21])))
open(d + '/entry.ico', 'wb').write(i)
x = open(d + '/a.jxr', 'rb').read()
open(d + '/cut.jxr', 'wb').write(x[:len(x) // 2])
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  // dcmtk's encapsulation of that JPEG: the frame's warning names the DICOM file.
  ASSERT_TRUE(test::runCommand("img2dcm " + f("bytes.jpg") + " " + f("bytes.dcm"), f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  struct Case {
    const char* file;
    const char* said;
  } cases[] = {{"checksum.png", "ends before"},
               {"checksum-crc-right.png", "ends before"},
               {"colour.xpm", "is damaged: its colour \"nosuchcolour\" is no colour Ordalith knows"},
               {"planes.xwd", "bit planes (XY pixmap), which Ordalith does not read"},
               {"short-lzw.tif", "is damaged: its LZW data does not decode"},
               {"short-rle.tif", "is damaged: its PackBits data does not decode"},
               {"short-zip.tif", "is damaged: its Deflate data does not decode"},
               {"pages-cut.tif", "is damaged: it ends before its page 2"},
               {"compression.bmp", "is compressed in a way (255) at 24 bits a pixel, which Ordalith does not read"},
               {"row.psd", "is damaged: a run-length row does not match its byte count"},
               {"bytes.jpg", "may be damaged: Corrupt JPEG data: "},
               {"opcode.rle", "is damaged: its run-length stream holds opcode 4"},
               {"cut.jxr", "is damaged: its JPEG XR data could not be decoded."},
               {"entry.ico", "is damaged: its PNG picture (entry 1) does not decode."},
               {"bytes.dcm", "The file \"bytes.dcm\" may be damaged: Corrupt JPEG data: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = f(c.file), output = source + ".out.png";
    const Outcome r = convertToPNG(folder, source, output);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    // The reader's reason alone: no other reader's refusal after it (the TIFF reader's,
    // whose signature JPEG XR shares).
    EXPECT_EQ(r.errors.find("TIFF file because"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// Why a reader has no file in the tables above.
constexpr const char* kNoWriter =
    "no tool installed here writes the format (old, rare or one program's own): its reader's tests build files "
    "from the format's layout";
constexpr const char* kOwnTable = "DICOMReader_test cuts and damages dcmtk's and pydicom's files";
constexpr const char* kCameraOnly = "raw files come from cameras: no tool installed here writes one";
constexpr const char* kSecondRoad = "the second road of GIF files, whose table row a.gif takes through the first";
constexpr const char* kNoSize =
    "raw fax data hold no picture size: a cut file is a shorter fax, as the independent decoders read it";
constexpr const char* kNoPicture = "a notice, a question or resources, not a picture decoder";
constexpr const char* kOwnFormat = "the program's own document package, whose tests damage it";

// Every reader the open dispatch or the detection chain names, with the tables' file it
// reads or the reason it has none: a reader without a row fails the test below, and so
// does a row whose reader the registry no longer names.
const std::map<std::string, std::string>& readerRows() {
  static const std::map<std::string, std::string> rows = [] {
    std::map<std::string, std::string> m = {
      {"readCALSImage", "a.cal"},
      {"readJBIGImage", "a.jbg"},
      {"readNokiaOTABitmap", "a.otb"},
      {"readBMPImage", "a.bmp"},
      {"readDCXImage", "a.dcx"},
      {"readDDSImage", "a.dds"},
      {"readDPXImage", "a.dpx, a.cin"},
      {"readDjVuImage", "a.djvu"},
      {"readFITSImage", "a.fits"},
      {"readGIFImage", "a.gif"},
      {"readIFFImage", "a.iff"},
      {"readIconFileImage", "a.ico, png.ico"},
      {"readJPEG2000Image", "a.jp2"},
      {"readJPEGImage", "a.jpg"},
      {"readMSPaintImage", "a.msp"},
      {"readMacPaintImage", "a.mac"},
      {"readOpenEXRImage", "a.exr"},
      {"readPAMImage", "a.pam"},
      {"readPCXImage", "a.pcx"},
      {"readPFMImage", "a.pfm"},
      {"readPICTImage", "a.pict"},
      {"readPNGImage", "a.png"},
      {"readPNMImage", "a.ppm"},
      {"readPhotoshopImage", "a.psd"},
      {"readRadianceHDRImage", "a.hdr"},
      {"readSGIImage", "a.sgi"},
      {"readSeparationsImage", "a.eps"},
      {"readSinclairScreenImage", "a.scr"},
      {"readSixelImage", "a.sixel"},
      {"readSunRasterImage", "a.ras"},
      {"readTGAImage", "a.tga"},
      {"readTIFFImage", "a.tif"},
      {"readUtahRLEImage", "a.rle"},
      {"readWBMPImage", "a.wbmp"},
      {"readWebPImage", "a.webp"},
      {"readXBMImage", "a.xbm"},
      {"readXPMImage", "a.xpm"},
      {"readXWDImage", "a.xwd"},
      {"askAndImportRawData", kNoPicture},
      {"readCameraRawImage", kCameraOnly},
      {"readDICOMImage", kOwnTable},
      {"readFaxG3Image", kNoSize},
      {"readGIFFullImage", kSecondRoad},
      {"readGimpXCFImage", "a.xcf"},
      {"readJPEGXRImage", "a.jxr"},
      {"readMacResourceImage", kNoPicture},
      {"readNativeDocumentPackage", kOwnFormat},
      {"readPDFImage", "a.pdf"},
      {"readPalmStreamBitmap", "a.palm, rle.palm"},
      {"readSVGImage", "a.svg"},
      {"reportFlashPixNotice", kNoPicture},
      {"reportLDFNotice", kNoPicture},
      {"reportLWFNotice", kNoPicture},
    };
    for (const char* reader : {
      "readACEImage", "readASCIIChannelsImage", "readAliasPIXImage", "readAmberImage", "readAnalyzeHeaderImage",
      "readAnimatedCursorImage", "readAppleIIgsImage", "readArtRagePreviewImage", "readB3DImage", "readBAYOImage",
      "readBLDImage", "readBLPImage", "readBPGImage", "readBSBChartImage", "readBUFImage", "readBioRadPICImage",
      "readC64ClutImage", "readC64Image", "readCCDImageImage", "readCGMImage", "readCPBitmapImage", "readCVPImage",
      "readCalamusCVGImage", "readCasioCAMImage", "readChyronIMImage", "readColoRIXImage", "readCybookT2BImage",
      "readDFileImage", "readDJ10Image", "readDLAnimationImage", "readDNoteImage", "readDegasImage",
      "readDeltaVisionImage", "readDrHaloImage", "readDrawItDatabase", "readDuneAAIImage", "readECWImage",
      "readEMFImage", "readEMZImage", "readESMImage", "readESRIGridImage", "readElectricImageFile",
      "readEmbeddedImageContainer", "readFLICImage", "readFPFImage", "readFaceSaverImage", "readFaxExpressImage",
      "readFaxSTFImage", "readFujiBASFileImage", "readFujiBASImage", "readFujiResourceImage", "readGEMImageImage",
      "readGEMMetafileImage", "readGFXImage", "readGRPImage", "readGSHNImage", "readGatanImageImage",
      "readGimpCSourceImage", "readGrayPaintDatabase", "readHPGLImage", "readHPIImage", "readHTCSplash",
      "readIBLQTLImage", "readIBMPICImage", "readIMQImage", "readIPLabImage", "readIPTCRecordFileImage",
      "readIPodImage", "readIRISImage", "readISSImage", "readITHMBImage", "readIXVImage", "readIcnsIntoDocument",
      "readImageLabImage", "readJ6IImage", "readJedmicsC4Image", "readKiSSCelImage", "readLogoImage",
      "readLotusPICImage", "readMAKIImage", "readMBMFile", "readMHTImage", "readMRCImage", "readMSXScreenImage",
      "readMTFImage", "readMacDrawImage", "readMagicLantern422Image", "readMathPadImage", "readMayaIFFImage",
      "readMeteosatImage", "readMinoltaMDCImage", "readMonkeyDatabase", "readMrSIDImage", "readNIFImage",
      "readNISTPCTImage", "readNasaRasterMetafile", "readNeoAnimationImage", "readNeoChromeImage",
      "readNokiaGroupImage", "readONCORImage", "readPCPaintImage", "readPDNThumbnail", "readPDSImageImage",
      "readPFSArtImage", "readPGCImage", "readPGPFImage", "readPIC32KImage", "readPIC411Image", "readPICTBundleImage",
      "readPICTResourceImage", "readPMViewImage", "readPRNImage", "readPSXTIMImage", "readPWPSFWImage",
      "readPagesPreview", "readPalmImageViewer", "readPalmPhotoDatabase", "readPaperPortMAX", "readPhotoCDImage",
      "readPhotoLineBitmapImage", "readPhotoLineJPEGImage", "readPhotoshopBrushImage", "readPhotoshopPatternImage",
      "readPhotoshopResourcesImage", "readPictResourceFileImage", "readPrincetonSPEImage", "readPsionPIC",
      "readPsionSketch", "readQDVImage", "readQNTImage", "readRIFFRasterImage", "readRISCOSSprite", "readRLAImage",
      "readRaw16RGBImage", "readRawWithResourceImage", "readRiscDrawImage", "readSFFImage", "readSFWImage",
      "readSHPImage", "readSNXImage", "readSRTMImage", "readSTADImage", "readSTXImage", "readSWSImage",
      "readScitexImage", "readScreenShotHackDatabase", "readSinclairQLImage", "readSketchUpPreviewImage",
      "readSnagitProjectImage", "readSoftimageImage", "readSpectrum512Image", "readSuperHires3200Image",
      "readTBCPlusImage", "readTCLImage", "readTRS80Image", "readTealPaintDatabase", "readThreeDFImage",
      "readTinyImage", "readVBMImage", "readVFFImage", "readVGHB600Image", "readVICARImage", "readVPBImage",
      "readVitronicImage", "readVoxelImage", "readWBINImage", "readWMFImage", "readWebshotsImage", "readWinFaxImage",
      "readWordPerfectGraphicsImage", "readXFIGImage", "readXFaceImage", "readXPSImage", "readYUVImage",
      "readZeigSMirImage", "readZeissZVIImage", "readPaintShopProImage",
         })
      m.emplace(reader, kNoWriter);
    return m;
  }();
  return rows;
}

TEST(CutFiles, EveryReaderOfTheRegistryHasARow) {
  // The names the rows give (a few rows' readers are the load routine's own, decided
  // before the table is asked, and have no registration).
  std::set<std::string> named;
  for (const OpenDispatchRow& row : openDispatchRows()) {
    for (const char* reader : {row.reader, row.secondReader})
      if (std::string(reader) != "none") named.insert(reader);
  }
  for (const auto& rows : {probeChainRows(), fallbackProbeRows()})
    for (const ProbeRow& row : rows)
      if (std::string(row.reader) != "none") named.insert(row.reader);
  const auto& table = readerRows();
  for (const std::string& reader : named) EXPECT_EQ(table.count(reader), 1u) << reader << " has no row";
  for (const auto& [reader, row] : table) EXPECT_EQ(named.count(reader), 1u) << reader << " is named by no row";
}

}  // namespace
}  // namespace od::cutfiles
