// Files of independent writers cut as a transfer cuts them (at 10, 50 and 99 % of their
// length) and damaged in one header bit, converted by the real program as users run it:
// each conversion fails, says that the file is damaged or ends early, writes nothing, and
// ends quickly within a few hundred megabytes. The whole files convert. Every reader the
// registry names has a row: the file it reads here, or why there is none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "tests/ReaderFileSupport.h"
#include "tests/ToolSupport.h"

namespace od::cutfiles {
namespace {

using namespace ::od::hostileinput;

using Outcome = test::RunWithErrors;

Outcome convertToPNG(const test::ScratchFolder& folder, const std::string& source, const std::string& destination) {
  return test::runProgramWithErrors({"-convert", source, "-format", "PNG", "-to", destination},
                                    folder.file("stderr.txt"));
}

/// A peer's command with each %s replaced by the file it reads and each %o by the file it
/// writes, quoted for the shell unless the command quotes them itself (as a GIMP script's
/// strings do).
std::string peerCommand(std::string command, const std::string& source, const std::string& output,
                        bool quote = true) {
  for (const auto& [mark, value] : {std::pair{"%s", source}, std::pair{"%o", output}})
    for (std::size_t at; (at = command.find(mark)) != std::string::npos;)
      command.replace(at, 2, quote ? test::shellQuoted(value) : value);
  return command;
}

/// The conversion's messages name the damage: the file is damaged (or corrupt), its data
/// end before the picture does, or it is refused for what it holds (a TIFF directory's
/// compression of a number no method has).
bool saysDamage(const std::string& errors) {
  for (const char* word : {"damaged", "corrupt", "ends before", "cut short", "does not read", "unknown compression method"})
    if (errors.find(word) != std::string::npos) return true;
  return false;
}

TEST(CutFiles, CutAndFlippedFilesOfEveryFormatFailSayingSo) {
  OD_REQUIRE_INSTALLED(test::readerfiles::haveTheWriters() && test::haveTool("dwebp") && test::haveTool("pdftocairo") &&
                           test::haveTool("rsvg-convert") && test::haveTool("JxrDecApp"),
                       std::string(test::readerfiles::kWriterPackages) + ", poppler-utils and librsvg2-bin");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::readerfiles::writeToolFiles(folder.path(), f("make.log"))) << test::captureCommand("cat " + f("make.log"));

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
      // Pillow's reading of the entry the conversion takes, the first; the flip is the
      // first PNG entry's width, whose header's CRC then no longer matches.
      {"png.ico", {57}, {10, 50, 99}, true,
       "/usr/bin/python3 -c 'import io, sys; from PIL.IcoImagePlugin import IcoFile; d = open(sys.argv[1], \"rb\").read(); "
       "IcoFile(io.BytesIO(d)).getimage((d[6] or 256, d[7] or 256)).save(sys.argv[2])' %s %o"},
      {"a.palm", {3}},  {"rle.palm", {3}},  // one row more than the data
      {"i.pdf", {}, {10, 50, 99}, true, "pdftocairo -r 150 -singlefile -png %s %o.page && mv %o.page.png %o", true},
      // The drawing at its own size, as librsvg draws it.
      {"d.svg", {}, {10, 50, 99}, true, "rsvg-convert %s -o %o"},
      {"a.jxr", {}, {10, 50, 99}, true, "JxrDecApp -i %s -o %o.bmp > /dev/null && convert %o.bmp %o"},
      {"a.xcf", {}, {10, 50, 99}, true,
       "gimp-console -i -d -f -b '(let* ((i (car (gimp-file-load 1 \"%s\" \"%s\"))) (d (car (gimp-image-flatten i)))) "
       "(file-png-save2 1 i d \"%o\" \"%o\" 0 9 0 0 0 0 0 0 0))' -b '(gimp-quit 0)'"},
      {"a.ppm", {}},   {"a.pcx", {}}, {"a.sgi", {}}, {"a.ras", {}}, {"a.xbm", {}}, {"a.pam", {}}, {"a.pfm", {}},
      {"a.hdr", {}},   {"a.jp2", {}}, {"a.dds", {}}, {"a.exr", {}}, {"a.cin", {}}, {"a.dcx", {}}, {"a.jbg", {}},
      // ImageMagick's reading written out first: compared straight from the file its
      // colours are taken as two.
      {"a.sixel", {}, {10, 50, 99}, true, "convert %s %o"}, {"a.cal", {}, {10, 50, 99}, false},
      // An OTA bitmap longer than its bits is none.
      {"a.otb", {}, {10, 50, 99}, false},
      {"a.art", {}},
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
        const std::string judge = peerCommand(format.judge, source, reference, false);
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

/// A gradient picture, base.png, and its grey, grey.pgm (in the folder argv[1]).
constexpr const char* kGradientPicture = R"PY(
import struct, sys
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (67, 45))
im.putdata([(x * 255 // 66, y * 255 // 44, (x + y) * 7 % 256) for y in range(45) for x in range(67)])
im.save(d + '/base.png')
im.convert('L').save(d + '/grey.pgm')
)PY";

// Damage a reader used to pass off as the picture: a PNG whose image data's checksum is
// wrong (its chunk's CRC right or wrong), an XPM colour that names no colour, an XWD
// file of bit planes and a BMP of an unknown compression, which are refused in words
// rather than opened black, TIFF strips shorter than their streams, pages cut off, a
// PSD or Utah RLE run stream broken inside, a JPEG libjpeg calls corrupt, a cut JPEG XR
// file, said once, and an icon's PNG entry that PNG does not allow. Streams whose own
// decoders refuse them (OpenJPEG, pfmtopam, libXpm, libjpeg inside dcmtk), where a second
// decoder or a lenient reading would give a wrong picture: JPEG 2000 with a coding-style
// byte or a component's sampling flipped and with 16 bytes smashed mid-stream, PFM scales
// that are no number, an XPM 3 colour without its context key, a 16-bit lossless JPEG
// DICOM whose smashed data libjpeg calls corrupt.
// A suite of its own, so that its verdict comes in seconds and not after the sweep below.
/// A TIFF of one directory and one strip of single-sample pixels (the strip after the
/// header, the directory after it), for roads no writer here makes; and where the entries
/// of a little-endian TIFF's first directory stand, for the files damaged in place.
constexpr const char* kOneStripTIFF = R"PY(
import struct, sys
d = sys.argv[1]
def directory_entries(t):
    ifd = struct.unpack('<I', t[4:8])[0]
    return [ifd + 2 + 12 * i for i in range(struct.unpack('<H', t[ifd:ifd + 2])[0])]
def tiff(name, width, height, strip, bps=8, compression=1, fmt=1, spp=1):
    strip += bytes(len(strip) & 1)
    # Three or more samples: RGB, their BitsPerSample values after the strip.
    extra = struct.pack('<%dH' % spp, *[bps] * spp) if spp > 1 else b''
    tags = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, spp, 8 + len(strip) if spp > 1 else bps),
            (259, 3, 1, compression), (262, 3, 1, 2 if spp >= 3 else 1), (273, 4, 1, 8), (277, 3, 1, spp),
            (278, 3, 1, height), (279, 4, 1, len(strip)), (339, 3, 1, fmt)]
    ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', *t) for t in tags) + bytes(4)
    at = 8 + len(strip) + len(extra)
    open(d + '/' + name, 'wb').write(b'II*\0' + struct.pack('<I', at) + strip + extra + ifd)
)PY";

TEST(WholeFileDamage, FailsItsConversionSayingWhat) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::havePillow() && test::haveTool("pnmtorle") &&
                           test::haveTool("tiffset") && test::haveTool("JxrEncApp") && test::haveTool("img2dcm") &&
                           test::haveTool("gdal_translate") && test::haveTool("opj_compress") &&
                           test::haveTool("gdcmimg") && test::haveTool("dcmcjpeg") && test::haveTool("pnmdepth"),
                       "imagemagick, python3-pil, netpbm, libjxr-tools, dcmtk, gdal-bin, libopenjp2-tools and "
                       "libgdcm-tools");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  std::string make = "cd " + folder.path() + " && convert -size 64x48 gradient:red-blue -swirl 90 a.png && convert "
                     "a.png a.xwd && convert a.png bmp3:a.bmp && convert a.png -depth 8 -compress RLE a.psd && convert "
                     "a.png -quality 90 a.jpg && convert a.png a.ppm && pnmtorle a.ppm > a.rle && convert a.png a.png "
                     "-negate -compress lzw pages.tif && convert a.png -type TrueColor bmp3:jxr.bmp && JxrEncApp -i jxr.bmp -o "
                     "a.jxr && convert a.png a.pfm && convert a.png '(' a.png -negate ')' '(' a.png -flip ')' three.dcx && "
                     "convert a.png '(' a.png -negate ')' -type palette palette.dcx && convert a.png -compress jpeg -define tiff:tile-geometry=32x32 tiles.tif && convert a.png -depth 8 "
                     "pgm:g.pgm && gdal_translate -q -of AAIGrid g.pgm a.asc && pnmtoplainpnm a.ppm > plain.ppm && "
                     "convert a.png -monochrome pbm:m.pbm && pbmtogem m.pbm > a.img && convert a.png -monochrome -compress "
                     "Group4 g4.tif && convert a.png a.sgi && pnmtopalm -depth 16 a.ppm > d16.palm && convert a.png "
                     "-depth 8 -compress none rgb.tif && tiffcp -c jpeg -r 16 rgb.tif rows.tif && tiffset -s 278 65535 "
                     "rows.tif && tiffcp -c zip -t -w 32 -l 32 rgb.tif tz.tif && convert a.png -define bmp:subtype=RGB565 b565.bmp && pnmquant 16 a.ppm > q16.ppm && pnmtopalm -depth 4 "
                     "-colormap q16.ppm > q16.palm && pnmtopalm -depth 4 -colormap -rle_compression q16.ppm > q16-rle.palm "
                     "&& pnmquant 256 a.ppm > q256.ppm && pnmtopalm -density 144 -depth 8 -colormap q256.ppm > v3.palm && "
                     "pnmtosgi -rle a.ppm > rle.sgi && convert -size 73x41 gradient:red-blue -fx 'u+0.3*sin(i/3)' wave.ppm && "
                     "tiffcp -c jpeg -r 16 rgb.tif grey.tif && tiffset -s 262 1 grey.tif && "
                     "tiffcp -c jpeg -p separate -r 16 rgb.tif ycbcr-planes.tif && cp a.png src.png";
  const std::string packBitsStrips = "cd " + folder.path() + " && tiffcp -c packbits -r 8 s8.tif pb8.tif";
  for (const char* compression : {"lzw", "rle", "zip"})
    make += std::string(" && convert a.png -compress ") + compression + " -define tiff:rows-per-strip=8 strips-" +
            compression + ".tif";
  ASSERT_TRUE(test::runCommand(make, f("make.log"))) << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::writeFileBytes(f("flc.py"), Bytes(test::readerfiles::kFLCWriter,
                                                      test::readerfiles::kFLCWriter + std::strlen(test::readerfiles::kFLCWriter))));
  ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && /usr/bin/python3 flc.py", f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::runPython(folder.path(), std::string(kOneStripTIFF) + R"PY(
import struct, sys, zlib
d = sys.argv[1]
# PackBits whose last run goes on past the strip's rows; samples that are complex numbers.
tiff('run.tif', 8, 2, bytes([7, 10, 40, 70, 100, 130, 160, 190, 220, 0xF8, 200]), compression=32773)
tiff('complex.tif', 4, 2, bytes(64), bps=64, fmt=6)
# PAM held to the maxval rule of every netpbm format (1 to 65,535, samples within it, 1
# for black and white).
def pam(name, width, head, data):
    open(d + '/' + name, 'wb').write(b'P7\nWIDTH %d\nHEIGHT 1\n' % width + head + b'ENDHDR\n' + data)
pam('above.pam', 2, b'DEPTH 1\nMAXVAL 100\nTUPLTYPE GRAYSCALE\n', bytes([0, 200]))
pam('above-rgba.pam', 2, b'DEPTH 4\nMAXVAL 100\nTUPLTYPE RGB_ALPHA\n', bytes([1, 2, 3, 4, 5, 6, 200, 8]))
pam('above-ga.pam', 2, b'DEPTH 2\nMAXVAL 100\nTUPLTYPE GRAYSCALE_ALPHA\n', bytes([1, 2, 101, 4]))
pam('bw5.pam', 4, b'DEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\n', bytes([0, 1, 5, 0]))
pam('bw255.pam', 4, b'DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\n', bytes([0, 255, 0, 255]))
for name, maxval in (('70000', b'70000'), ('2e32', b'4294967296')):
    pam('maxval%s.pam' % name, 2, b'DEPTH 1\nMAXVAL %s\nTUPLTYPE GRAYSCALE\n' % maxval, bytes(8))
for name, line in (('0', b'MAXVAL 0\n'), ('-5', b'MAXVAL -5\n'), ('abc', b'MAXVAL abc\n'), ('none', b'')):
    pam('maxval%s.pam' % name, 2, b'DEPTH 1\n' + line + b'TUPLTYPE GRAYSCALE\n', bytes(2))
# JPEG tiles whose JPEGTables entry is of type SHORT, not UNDEFINED.
t = bytearray(open(d + '/tiles.tif', 'rb').read())
for e in directory_entries(t):
    if struct.unpack('<H', t[e:e + 2])[0] == 347:
        t[e + 2:e + 4] = struct.pack('<H', 3)
open(d + '/tables.tif', 'wb').write(t)
# Tiles whose TileByteCounts entry counts none.
t = bytearray(open(d + '/tz.tif', 'rb').read())
for e in directory_entries(t):
    if struct.unpack('<H', t[e:e + 2])[0] == 325:
        t[e + 4:e + 8] = struct.pack('<I', 0)
open(d + '/tilecounts.tif', 'wb').write(t)
# A 16-bit direct-colour Palm bitmap whose green is not of 6 bits.
p = bytearray(open(d + '/d16.palm', 'rb').read())
p[17] ^= 0xFF
open(d + '/d16.palm', 'wb').write(p)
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
    for e in directory_entries(t):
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
# A PFM whose width is "6\xCB0": no number.
f = open(d + '/a.pfm', 'rb').read()
open(d + '/width.pfm', 'wb').write(f.replace(b'64 48', b'6\xCB0 48', 1))
# A TIFF whose StripByteCounts entry counts one value fewer than StripOffsets.
t = bytearray(open(d + '/strips-lzw.tif', 'rb').read())
for e in directory_entries(t):
    if struct.unpack('<H', t[e:e + 2])[0] == 279:
        t[e + 4:e + 8] = struct.pack('<I', struct.unpack('<I', t[e + 4:e + 8])[0] - 1)
open(d + '/counts.tif', 'wb').write(t)
# Three pages, cut inside the last.
x = open(d + '/three.dcx', 'rb').read()
last = struct.unpack('<I', x[12:16])[0]
open(d + '/pages-cut.dcx', 'wb').write(x[:last + (len(x) - last) // 2])
# Two 256-colour pages, the last cut inside its palette: its rows are whole.
x = open(d + '/palette.dcx', 'rb').read()
open(d + '/palette-cut.dcx', 'wb').write(x[:-100])
# A JPEG tile given half its bytes.
t = bytearray(open(d + '/tiles.tif', 'rb').read())
for e in directory_entries(t):
    tag, kind, count, value = struct.unpack('<HHII', t[e:e + 12])
    if tag == 325:
        t[value + 4:value + 8] = struct.pack('<I', struct.unpack('<I', t[value + 4:value + 8])[0] // 2)
open(d + '/tile-short.tif', 'wb').write(t)
# An ESRI grid with a cell that is no number, plain PNM with junk among its samples.
g = open(d + '/a.asc', 'rb').read().split(b'\n')
g[8] = b'12 1x2 ' + g[8]
open(d + '/junk.asc', 'wb').write(b'\n'.join(g))
p = open(d + '/plain.ppm', 'rb').read().split(b'\n')
p[5] = b'17 q ' + p[5]
open(d + '/junk.ppm', 'wb').write(b'\n'.join(p))
# GEM: a run of 0x85 solid bytes at a line's last byte; "00 00 01" (a replication that is none).
m = bytearray(open(d + '/a.img', 'rb').read())
head = struct.unpack('>H', m[2:4])[0] * 2
open(d + '/run.img', 'wb').write(bytes(m[:head]) + bytes([0x80, 7]) + bytes(7) + bytes([0x85]) + bytes(m[head:]))
open(d + '/rep.img', 'wb').write(bytes(m[:head]) + bytes([0, 0, 1, 2]) + bytes(m[head:]))
# A Group 4 TIFF whose StripByteCounts entry became one of a tag and a type no TIFF has:
# the counts must be estimated from where the entries' values lie, which it hides.
t = bytearray(open(d + '/g4.tif', 'rb').read())
for e in directory_entries(t):
    if struct.unpack('<H', t[e:e + 2])[0] == 279:
        t[e:e + 4] = struct.pack('<HH', 36942, 46185)
open(d + '/type.tif', 'wb').write(t)
# A PackBits Palm bitmap (8 x 2, 8 bits) whose second row's literal run is 10 bytes long.
rows = bytes([0xF9, 1, 9]) + bytes(range(10))
open(d + '/run.stream', 'wb').write(struct.pack('>HHHHBBHBBHH', 8, 2, 8, 0x8000, 8, 2, 0, 0, 2, 0, len(rows) + 2) + rows)
# Raw PPM samples up to the maxval under half of it; an SGI whose largest sample is 2^24 + 255.
p = open(d + '/a.ppm', 'rb').read()
magic, size, maxval, samples = p.split(b'\n', 3)
open(d + '/maxval.ppm', 'wb').write(b'\n'.join([magic, size, b'%d' % (int(maxval) // 2), samples]))
g = bytearray(open(d + '/a.sgi', 'rb').read())
g[16] = 1
open(d + '/pixmax.sgi', 'wb').write(g)
# Raw PPM of a maxval above 65,535; a run-length Palm bitmap (8 x 2, 8 bits) whose first
# run is 9 bytes long; JPEG tiles one column short of a picture one pixel wider.
open(d + '/maxval70000.ppm', 'wb').write(b'\n'.join([magic, size, b'70000', samples]))
rows = bytes([9, 1, 8, 2])
open(d + '/run-rle.stream', 'wb').write(struct.pack('>HHHHBBHBBHH', 8, 2, 8, 0x8000, 8, 2, 0, 0, 1, 0, len(rows) + 2) + rows)
t = bytearray(open(d + '/tiles.tif', 'rb').read())
for e in directory_entries(t):
    tag, kind = struct.unpack('<HH', t[e:e + 4])
    if tag == 256:
        fmt = '<H' if kind == 3 else '<I'
        width = struct.unpack(fmt, t[e + 8:e + 8 + struct.calcsize(fmt)])[0]
        t[e + 8:e + 8 + struct.calcsize(fmt)] = struct.pack(fmt, width + 1)
open(d + '/tile-column.tif', 'wb').write(t)
# Bit fields at 7 bits a pixel, a depth they do not describe.
b = bytearray(open(d + '/b565.bmp', 'rb').read())
b[28:30] = struct.pack('<H', 7)
open(d + '/bitfields7.bmp', 'wb').write(b)
# 4-bit Palm bitmaps whose colour table's first entry names index 15 in place of 0 (the
# pixels of index 0 then name none), rows as they are and run-length coded; an 8-bit one
# whose flags' high byte is inverted (direct colour set on colour-mapped pixels).
for name in ('q16', 'q16-rle'):
    p = bytearray(open(d + '/%s.palm' % name, 'rb').read())
    p[18] ^= 0x0F
    open(d + '/index-%s.palm' % name, 'wb').write(p)
# The 4-bit bitmap cut 20 bytes short: its rows would fit the data were there no table.
open(d + '/cut-q16.palm', 'wb').write(open(d + '/q16.palm', 'rb').read()[:-20])
p = bytearray(open(d + '/v3.palm', 'rb').read())
p[6] ^= 0xFF
open(d + '/direct8.palm', 'wb').write(p)
p = bytearray(open(d + '/v3.palm', 'rb').read())
p[11] = 0xFF  # a pixel format version 3 does not have
open(d + '/format255.palm', 'wb').write(p)
# A colour-mapped Targa whose map starts at entry 200: its pixels of lower indices name none.
Image.open(d + '/a.png').convert('P', palette=Image.ADAPTIVE).save(d + '/p8.tga')
p = bytearray(open(d + '/p8.tga', 'rb').read())
p[3:5] = struct.pack('<H', 200)
open(d + '/start200.tga', 'wb').write(p)
# A run-length SGI whose first row's end code became a literal run of 5.
g = bytearray(open(d + '/rle.sgi', 'rb').read())
ysize = struct.unpack('>H', g[8:10])[0]
start = struct.unpack('>I', g[512:516])[0]
size = struct.unpack('>I', g[512 + 12 * ysize:516 + 12 * ysize])[0]
assert g[start + size - 1] == 0
g[start + size - 1] = 0x85
open(d + '/unended.sgi', 'wb').write(g)
# A 256-colour PCX with 6 bytes smashed mid-stream: its rows no longer end at the
# palette's marker, which still stands 769 bytes before the end.
Image.open(d + '/wave.ppm').convert('P', palette=Image.ADAPTIVE).save(d + '/p8.pcx')
x = bytearray(open(d + '/p8.pcx', 'rb').read())
x[827:833] = bytes([0x0A, 0x65, 0x74, 0xC8, 0xA9, 0x03])
open(d + '/smashed.pcx', 'wb').write(x)
# A GIF whose global colour table was cut to its first 16 entries (its code size still
# 8): indices past them name no colour. The same GIF's image placed below its screen.
Image.open(d + '/a.png').save(d + '/p.gif')
x = bytearray(open(d + '/p.gif', 'rb').read())
table = 3 * 2 ** ((x[10] & 7) + 1)
cut = x[:13 + 48] + x[13 + table:]
cut[10] = (x[10] & 0xF8) | 3
open(d + '/table16.gif', 'wb').write(cut)
at = x.index(0x2C, 13 + table)
x[at + 4] = 0xF5
x[at + 5] = 0x08
open(d + '/below.gif', 'wb').write(x)
# The same GIF's screen one column narrower than its image, and its image moved one
# pixel right: the image reaches past the screen (giftopnm refuses both).
x = bytearray(open(d + '/p.gif', 'rb').read())
n = bytearray(x)
n[6] -= 1
open(d + '/narrow.gif', 'wb').write(n)
x[at + 1] = 1
open(d + '/right.gif', 'wb').write(x)
# A black-and-white GIF cut inside its last data sub-block, after every pixel's code:
# the sub-block claims one byte more than the file still holds.
Image.open(d + '/a.png').convert('1').save(d + '/m.gif')
x = bytearray(open(d + '/m.gif', 'rb').read())
i = 13 + (3 * 2 ** ((x[10] & 7) + 1) if x[10] & 0x80 else 0)
while x[i] == 0x21:
    i += 2
    while x[i]: i += x[i] + 1
    i += 1
i += 10 + (3 * 2 ** ((x[i + 9] & 7) + 1) if x[i + 9] & 0x80 else 0) + 1
while x[i + x[i] + 1]: i += x[i] + 1
x[i] += 1
open(d + '/subblock.gif', 'wb').write(x[:i + x[i]])
# An FLC film whose byte runs are smashed, and one whose header gives 72 x 176 pixels
# for frames of 64 x 48: runs cross their rows' ends (FFmpeg refuses both).
f = bytearray(open(d + '/a.flc', 'rb').read())
at = len(f) * 40 // 100
f[at:at + 24] = b'\x7f' * 24
open(d + '/runs.flc', 'wb').write(f)
f = bytearray(open(d + '/a.flc', 'rb').read())
f[8], f[10] = 72, 176
open(d + '/size.flc', 'wb').write(f)
# Signed 8-bit samples in PackBits strips of 8 rows; in the seventh strip a literal that
# runs past the strip's bytes.
tiff('s8.tif', 80, 64, bytes(((x + y) * 2) % 256 for y in range(64) for x in range(80)), fmt=2)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  ASSERT_TRUE(test::runCommand(packBitsStrips, f("make.log"))) << test::captureCommand("cat " + f("make.log"));
  {
    Bytes strips = test::readFileBytes(f("pb8.tif"));
    ASSERT_GT(strips.size(), 4140u);
    const std::uint8_t literal[] = {0xE7, 0xEE, 0xE7, 0x61, 0x5E};
    std::copy(std::begin(literal), std::end(literal), strips.begin() + 4135);
    ASSERT_TRUE(test::writeFileBytes(f("literal-s8.tif"), strips));
  }
  // dcmtk's encapsulation of that JPEG: the frame's warning names the DICOM file.
  ASSERT_TRUE(test::runCommand("img2dcm " + f("bytes.jpg") + " " + f("bytes.dcm"), f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  // dcmtk's progressive JPEG of the same picture, its PixelRepresentation element's length
  // made 3,339: the element runs past the end of the file.
  ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && img2dcm a.jpg y.dcm && dcmdjpeg y.dcm le.dcm && "
                               "dcmcjpeg +ep le.dcm progressive.dcm && dcmcjpeg +el le.dcm lossless.dcm && dcmcjpls le.dcm ls.dcm",
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  {
    // Its lossless JPEG (Process 14, RGB) with 16 bytes smashed mid-stream: libjpeg finds
    // the data segment ending early, as dcmtk does.
    Bytes lossless = test::readFileBytes(f("lossless.dcm"));
    const std::size_t at = lossless.size() * 45 / 100;
    for (std::size_t i = 0; i < 16; ++i) lossless[at + i] = std::uint8_t(i * 37 + 11);
    ASSERT_TRUE(test::writeFileBytes(f("lossless-smashed.dcm"), lossless));
  }
  {
    // Its JPEG-LS encoding, its Columns element one less than the frame's.
    Bytes ls = test::readFileBytes(f("ls.dcm"));
    const Bytes tag = {0x28, 0x00, 0x11, 0x00, 'U', 'S'};
    const auto at = std::search(ls.begin(), ls.end(), tag.begin(), tag.end());
    ASSERT_NE(at, ls.end());
    --at[8];
    ASSERT_TRUE(test::writeFileBytes(f("columns.dcm"), ls));
  }
  {
    Bytes set = test::readFileBytes(f("progressive.dcm"));
    const Bytes tag = {0x28, 0x00, 0x03, 0x01, 'U', 'S'};
    const auto at = std::search(set.begin(), set.end(), tag.begin(), tag.end());
    ASSERT_NE(at, set.end());
    at[6] = 3339 & 0xFF;
    at[7] = 3339 >> 8;
    ASSERT_TRUE(test::writeFileBytes(f("element.dcm"), set));
  }
  {
    // Compressed pixel data (JPEG-LS) followed by bytes that are no elements, and the
    // same file with its Sequence Delimitation Item smashed.
    const Bytes ls = test::readFileBytes(f("ls.dcm"));
    ASSERT_GT(ls.size(), 8u);
    Bytes after = ls;
    for (int i = 0; i < 3; ++i) after.insert(after.end(), {0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    ASSERT_TRUE(test::writeFileBytes(f("after-items.dcm"), after));
    Bytes delimiter = ls;
    for (std::size_t i = delimiter.size() - 8; i < delimiter.size(); ++i) delimiter[i] ^= 0x5A;
    ASSERT_TRUE(test::writeFileBytes(f("delimiter.dcm"), delimiter));
  }
  {
    // Set bits early in a long scan: a code no Huffman table holds, with many kilobytes of
    // the scan still to come (the library's fast decoder, which takes such a code for a
    // zero and says nothing, runs only while that much is at hand).
    ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && convert -seed 7 -size 256x192 plasma:red-blue -quality 90 "
                                 "long-scan.jpg", f("make.log")))
        << test::captureCommand("cat " + f("make.log"));
    Bytes jpeg = test::readFileBytes(f("long-scan.jpg"));
    std::size_t scan = 0;
    for (std::size_t at = 2; at + 3 < jpeg.size() && !scan; ++at)
      if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA) scan = at + 2 + std::size_t(jpeg[at + 2] << 8 | jpeg[at + 3]);
    ASSERT_GT(scan, 0u);
    ASSERT_GT(jpeg.size(), scan + 16384);
    std::size_t at = scan + 64;
    while (jpeg[at - 1] == 0xFF) ++at;
    for (std::size_t i = 0; i < 8; i += 2) jpeg[at + i] = 0xFF, jpeg[at + i + 1] = 0x00;
    ASSERT_TRUE(test::writeFileBytes(f("huffman.jpg"), jpeg));
  }
  {
    // Three stray bytes after the pixel data of an uncompressed file: its data set ends
    // inside an element.
    Bytes stray = test::readFileBytes(f("le.dcm"));
    stray.insert(stray.end(), 3, 0x01);
    ASSERT_TRUE(test::writeFileBytes(f("stray.dcm"), stray));
  }
  {
    // Its meta header's (0002,0002) element made 256 bytes longer than it is.
    Bytes meta = test::readFileBytes(f("bytes.dcm"));
    const Bytes tag = {0x02, 0x00, 0x02, 0x00, 'U', 'I'};
    const auto at = std::search(meta.begin(), meta.end(), tag.begin(), tag.end());
    ASSERT_NE(at, meta.end());
    ++at[7];
    ASSERT_TRUE(test::writeFileBytes(f("meta.dcm"), meta));
  }
  ASSERT_TRUE(test::runPython(folder.path(), kGradientPicture, folder.path())) << test::captureCommand("cat " + f("python.log"));
  ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && opj_compress -i base.png -o tiles.j2k -t 32,20 -n 3 -p RPCL && "
                               "opj_compress -i base.png -o one.j2k && opj_compress -i base.png -o lossy.jp2 -I -r 20 && "
                               "opj_compress -i base.png -o lossy-tiles.j2k -t 32,20 -n 3 -I -r 10 && "
                               "pnmdepth 65535 grey.pgm > g16.pgm && gdcmimg g16.pgm g16.dcm && dcmconv +te g16.dcm g16e.dcm && "
                               "dcmcjpeg +el g16e.dcm lossless16.dcm",
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import struct, sys
d = sys.argv[1]
def flip(source, target, at, value):
    b = bytearray(open(d + '/' + source, 'rb').read())
    b[at] = value
    open(d + '/' + target, 'wb').write(b)
def smash(source, target, percent):
    b = bytearray(open(d + '/' + source, 'rb').read())
    at = len(b) * percent // 100
    b[at:at + 16] = bytes((i * 37 + 11) & 0xFF for i in range(16))
    open(d + '/' + target, 'wb').write(b)
# The coding style's byte of a tiled stream; the third component's horizontal sampling.
flip('tiles.j2k', 'cod.j2k', 58, 0xFE)
flip('one.j2k', 'xrsiz.j2k', 49, 0xFE)
smash('lossy.jp2', 'smashed.jp2', 57)
smash('lossy-tiles.j2k', 'smashed-tiles.j2k', 54)
smash('lossless16.dcm', 'extraneous.dcm', 35)
head = b'Pf\n4 2\n'
samples = struct.pack('<8f', *[i / 8 for i in range(8)])
for name, scale in (('x', b'x1.000000'), ('empty', b''), ('nan', b'nan'), ('zero', b'0')):
    open(d + '/scale-' + name + '.pfm', 'wb').write(head + scale + b'\n' + samples)
open(d + '/context.xpm', 'w').write('/* XPM */\nstatic char *c[] = {\n"2 1 2 1",\n"a c red",\n"d #9C9CB0",\n"ad"\n};\n')
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  struct Case {
    const char* file;
    const char* said;
  } cases[] = {{"checksum.png", "its image data does not inflate"},
               {"checksum-crc-right.png", "its image data does not inflate"},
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
               {"bytes.dcm", "The file \"bytes.dcm\" may be damaged: Corrupt JPEG data: "},
               {"width.pfm", "is damaged: its header's size is not two numbers"},
               {"counts.tif", "can’t open the TIFF file \"counts.tif\" because it is corrupt (bad tags)"},
               {"pages-cut.dcx", "is damaged: pages of it are cut short or lost"},
               {"palette-cut.dcx", "is damaged: pages of it are cut short or lost"},
               {"tile-short.tif", "its data is damaged: its compressed data does not decode"},
               {"junk.asc", "is damaged: a cell of the grid holds no number"},
               {"junk.ppm", "is damaged: its plain text holds no sample where one must be"},
               {"run.img", "is damaged: a solid run goes on past its line's end"},
               {"rep.img", "is damaged: a vertical replication is not one"},
               {"type.tif", "because it is corrupt (bad tags)"},
               {"run.stream", "is damaged: a run of its coded rows goes on past its row's end"},
               {"maxval.ppm", "is damaged: a sample is above its maxval"},
               {"pixmax.sgi", "is damaged: its header's largest sample is above 65,535"},
               {"maxval70000.ppm", "is damaged: its header's maxval is above 65,535"},
               {"run-rle.stream", "is damaged: a run of its coded rows goes on past its row's end"},
               {"tile-column.tif", "because it is corrupt (bad tags)"},
               {"meta.dcm", "is damaged: an element of its meta header runs past the header's end"},
               {"run.tif", "is damaged: its PackBits data does not decode"},
               {"complex.tif", "complex numbers"},
               {"above.pam", "is damaged: a sample is above its maxval"},
               {"above-rgba.pam", "is damaged: a sample is above its maxval"},
               {"above-ga.pam", "is damaged: a sample is above its maxval"},
               {"bw5.pam", "is damaged: a sample is above its maxval"},
               {"bw255.pam", "is damaged: its BLACKANDWHITE tuples have a maxval other than 1"},
               {"maxval70000.pam", "is damaged: its header's maxval is above 65,535"},
               {"maxval2e32.pam", "is damaged: its header's maxval is above 65,535"},
               {"maxval0.pam", "is damaged: its header's maxval is missing, zero or not a number"},
               {"maxval-5.pam", "is damaged: its header's maxval is missing, zero or not a number"},
               {"maxvalabc.pam", "is damaged: its header's maxval is missing, zero or not a number"},
               {"maxvalnone.pam", "is damaged: its header's maxval is missing, zero or not a number"},
               {"d16.palm", "is damaged: its direct colours are not of 5, 6 and 5 bits"},
               {"rows.tif", "damaged"},
               {"tilecounts.tif", "because it is corrupt (bad tags)"},
               {"tables.tif", "damaged"},
               {"lossless-smashed.dcm", "is damaged: its pixel data compressed with lossless JPEG does not decode whole"},
               {"element.dcm", "is damaged: an element's length runs past the end of its data"},
               {"stray.dcm", "is damaged: its data set ends inside an element"},
               {"after-items.dcm", "is damaged: what follows its pixel data is no data element"},
               {"delimiter.dcm", "is damaged: its pixel data's fragments do not end with their delimiter"},
               {"huffman.jpg", "may be damaged: Corrupt JPEG data: bad Huffman code"},
               {"index-q16.palm", "is damaged: a pixel's colour index is not in its colour table"},
               {"index-q16-rle.palm", "is damaged: a pixel's colour index is not in its colour table"},
               {"direct8.palm", "is damaged: its header's direct-colour flag is set on colour-mapped pixels"},
               {"start200.tga", "is damaged: a pixel's index lies outside its colour map"},
               {"unended.sgi", "is damaged: a row's runs go on past its pixels"},
               {"smashed.pcx", "is damaged: its rows do not end at its 256-colour palette"},
               {"grey.tif", "its data is damaged: its compressed data does not decode"},
               {"columns.dcm", "is damaged: its header gives 63 x 48 pixels, its frame holds 64 x 48."},
               {"table16.gif", "is damaged: a pixel's index lies past its colour table"},
               {"below.gif", "is damaged: an image of it reaches past its screen"},
               {"narrow.gif", "is damaged: an image of it reaches past its screen"},
               {"right.gif", "is damaged: an image of it reaches past its screen"},
               {"subblock.gif", "ends before the image does"},
               {"runs.flc", "is damaged: a frame's chunks do not decode whole"},
               {"size.flc", "is damaged: a frame's chunks do not decode whole"},
               {"ycbcr-planes.tif", "holds JPEG-coded YCbCr samples in separate planes, which Ordalith does not read"},
               {"cut-q16.palm", "ends before the image does"},
               {"literal-s8.tif", "is damaged: libtiff could not decode it"},
               {"format255.palm", "is damaged: its version 3 header's pixel format is unknown"},
               {"bitfields7.bmp", "is compressed in a way (3) at 7 bits a pixel, which Ordalith does not read"},
               {"cod.j2k", "is corrupt or incomplete"},
               {"xrsiz.j2k", "is corrupt or incomplete"},
               {"smashed.jp2", "is corrupt or incomplete"},
               {"smashed-tiles.j2k", "is corrupt or incomplete"},
               {"scale-x.pfm", "is damaged: its header's scale is not a nonzero number"},
               {"scale-empty.pfm", "is damaged: its header's scale is not a nonzero number"},
               {"scale-nan.pfm", "is damaged: its header's scale is not a nonzero number"},
               {"scale-zero.pfm", "is damaged: its header's scale is not a nonzero number"},
               {"context.xpm", "is damaged: its colour entry 2 gives no colour"},
               {"extraneous.dcm", "is damaged: its pixel data compressed with lossless JPEG does not decode whole"}};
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

// Roads inside the readers that no sweep file takes, each sound file read by the
// format's own decoder: the conversion gives its picture. PackBits with no-op headers,
// TIFF samples of 64 bits, signed ones and samples in separate planes, Palm bitmaps of
// version 3 (whose header is 24 bytes), Targa pictures whose rows run from the right;
// DICOM YCbCr, full range, uncompressed and in RLE, and uncompressed with pairs of pixels
// sharing their chroma, and PALETTE COLOR with 16-bit lookup tables, each judged by
// dcmtk; JPEG 2000 streams (tiled, and lossy) judged by OpenJPEG.
TEST(CutFiles, SoundFilesOfEachRoadReadToTheirOwnDecodersPicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiff2rgba") && test::haveTool("pnmtopalm") &&
                           test::haveTool("palmtopnm") && test::haveTool("ffmpeg") && test::havePillow() &&
                           test::haveTool("opj_compress") && test::haveTool("opj_decompress") &&
                           test::haveTool("img2dcm") && test::haveTool("dcmcrle") && test::haveTool("dcm2pnm"),
                       "imagemagick, libtiff-tools, netpbm, ffmpeg, python3-pil, libopenjp2-tools and dcmtk");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  std::string make =
      "cd " + folder.path() +
      " && convert -seed 4 -size 40x56 plasma:red-blue src.png && convert src.png src.ppm && "
      "convert src.png -depth 32 -interlace plane u32planar.tif && "
      "convert src.png -define quantum:format=floating-point -depth 32 -interlace plane f32planar.tif && "
      "convert src.png -define quantum:format=floating-point -depth 32 -interlace plane -compress zip "
      "-define tiff:tile-geometry=16x16 f32planartiles.tif && "
      "convert src.png -define quantum:format=floating-point -depth 16 -interlace plane f16planar.tif && "
      "convert src.png -define quantum:format=floating-point -depth 64 -interlace plane -compress zip f64planar.tif && "
      "convert src.png -colorspace gray -depth 4 pgm:grey4.pgm && pnmquant 256 src.ppm > q.ppm && "
      "pnmtopalm -depth 4 -density 144 grey4.pgm > v3.palm && pnmtopalm -colormap -depth 8 -density 144 q.ppm > v3map.palm";
  for (const char* coding : {"scanline", "rle", "packbits"})
    make += std::string(" && pnmtopalm -depth 4 -density 144 -") + coding + "_compression grey4.pgm > v3" + coding + ".palm";
  make += " && ffmpeg -nostdin -y -v error -i src.png -pix_fmt bgr24 -c:v targa -rle 1 right.tga && ffmpeg -nostdin -y "
          "-v error -i src.png -pix_fmt rgb555le -c:v targa -rle 1 right16.tga && convert src.png -depth 8 -compress RLE "
          "a.psd && ffmpeg -nostdin -y -v error -i src.png -c:v jpegls -f image2 a.jls";
  ASSERT_TRUE(test::runCommand(make, f("make.log"))) << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::runPython(folder.path(), std::string(kOneStripTIFF) + R"PY(
# 8 x 2 grey, PackBits with no-op headers (0x80) between its runs.
tiff('noop.tif', 8, 2, bytes([0x80, 7, 10, 40, 70, 100, 130, 160, 190, 220, 0x80, 0xF9, 200]), compression=32773)
# 64-bit integer samples, grey and RGB, unsigned and signed (the signed shifted by half
# their range): each sample its 8-bit value repeated in all eight bytes.
from PIL import Image
im = Image.open(d + '/src.png').convert('RGB')
grey = im.convert('L')
grey.save(d + '/grey.png')
im.save(d + '/rgb.png')
wide = lambda values, signed: b''.join(struct.pack('<q' if signed else '<Q', v * 0x0101010101010101 - (1 << 63 if signed else 0)) for v in values)
for signed, kind in ((False, 'u'), (True, 'i')):
    tiff(kind + '64.tif', 40, 56, wide(grey.tobytes(), signed), bps=64, fmt=2 if signed else 1)
    tiff(kind + '64rgb.tif', 40, 56, wide(im.tobytes(), signed), bps=64, fmt=2 if signed else 1, spp=3)
import zlib
tiff('u64zip.tif', 40, 56, zlib.compress(wide(im.tobytes(), False)), bps=64, compression=8, spp=3)
# Signed samples of 8 and 16 bits, shifted by half their range as the wider ones are.
tiff('i8.tif', 40, 56, bytes((v - 128) & 0xFF for v in grey.tobytes()), fmt=2)
tiff('i16rgb.tif', 40, 56, b''.join(struct.pack('<h', v * 257 - 32768) for v in im.tobytes()), bps=16, fmt=2, spp=3)
# A PSD whose merged picture's first row starts with a no-op header (its byte count one more).
p = bytearray(open(d + '/a.psd', 'rb').read())
at = 26
for _ in range(3):
    at += 4 + struct.unpack('>I', p[at:at + 4])[0]
channels, rows = struct.unpack('>H', p[12:14])[0], struct.unpack('>I', p[14:18])[0]
p[at + 2:at + 4] = struct.pack('>H', struct.unpack('>H', p[at + 2:at + 4])[0] + 1)
p[at + 2 + 2 * channels * rows:at + 2 + 2 * channels * rows] = b'\x80'
open(d + '/noop.psd', 'wb').write(p)
# A palette PNG whose transparency table has one entry, of half alpha (not a colour key).
half = Image.new('P', (40, 40), 0)
half.putpalette([255, 0, 0, 0, 0, 255])
half.paste(1, (0, 0, 20, 40))
half.save(d + '/trns1.png', transparency=bytes([128]))
# Targa origins on the right: top right and bottom right.
for name, origin in (('right.tga', 0x30), ('right16.tga', 0x10)):
    t = bytearray(open(d + '/' + name, 'rb').read())
    t[17] = (t[17] & 0x0F) | origin
    open(d + '/' + name, 'wb').write(t)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  ASSERT_TRUE(test::runPython(folder.path(), kGradientPicture, folder.path())) << test::captureCommand("cat " + f("python.log"));
  ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && opj_compress -i base.png -o tiles.j2k -t 32,20 -n 3 -p RPCL && "
                               "opj_compress -i base.png -o lossy.jp2 -I -r 20 && convert base.png -type TrueColor BMP3:b24.bmp && "
                               "img2dcm -i BMP b24.bmp rgb.dcm && dcmcjpeg +eb rgb.dcm baseline.dcm && "
                               "dcmdjpeg +cn baseline.dcm ybr.dcm && dcmcrle ybr.dcm ybr-rle.dcm",
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  // 8-bit indices (x + y) mod 16 into three 16-entry tables of 16-bit entries.
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import struct, sys
d = sys.argv[1]
def el(g, e, vr, value):
    if vr in (b'OB', b'OW'):
        return struct.pack('<HH', g, e) + vr + b'\0\0' + struct.pack('<I', len(value)) + value
    return struct.pack('<HH', g, e) + vr + struct.pack('<H', len(value)) + value
us = lambda *v: struct.pack('<%dH' % len(v), *v)
sop = b'1.2.840.10008.5.1.4.1.1.7\0'
meta = el(2, 1, b'OB', b'\0\1') + el(2, 2, b'UI', sop) + el(2, 3, b'UI', b'1.2.3.4\0') + el(2, 0x10, b'UI', b'1.2.840.10008.1.2.1\0')
w, h = 67, 45
body = el(8, 0x16, b'UI', sop) + el(8, 0x18, b'UI', b'1.2.3.4\0')
body += el(0x28, 2, b'US', us(1)) + el(0x28, 4, b'CS', b'PALETTE COLOR ') + el(0x28, 0x10, b'US', us(h)) + el(0x28, 0x11, b'US', us(w))
body += el(0x28, 0x100, b'US', us(8)) + el(0x28, 0x101, b'US', us(8)) + el(0x28, 0x102, b'US', us(7)) + el(0x28, 0x103, b'US', us(0))
for e in (0x1101, 0x1102, 0x1103):
    body += el(0x28, e, b'US', us(16, 0, 16))
tables = ([k * 4369 for k in range(16)], [(15 - k) * 4369 for k in range(16)], [(k * 7 % 16) * 4369 for k in range(16)])
for e, t in zip((0x1201, 0x1202, 0x1203), tables):
    body += el(0x28, e, b'OW', us(*t))
pixels = bytes((x + y) % 16 for y in range(h) for x in range(w))
body += el(0x7FE0, 0x10, b'OW', pixels + b'\0' * (len(pixels) % 2))
open(d + '/palette.dcm', 'wb').write(bytes(128) + b'DICM' + el(2, 0, b'UL', struct.pack('<I', len(meta))) + meta + body)
# Uncompressed YBR_FULL_422: each pair of pixels Y Y Cb Cr.
w = 66
body = el(8, 0x16, b'UI', sop) + el(8, 0x18, b'UI', b'1.2.3.4\0')
body += el(0x28, 2, b'US', us(3)) + el(0x28, 4, b'CS', b'YBR_FULL_422') + el(0x28, 6, b'US', us(0)) + el(0x28, 0x10, b'US', us(h)) + el(0x28, 0x11, b'US', us(w))
body += el(0x28, 0x100, b'US', us(8)) + el(0x28, 0x101, b'US', us(8)) + el(0x28, 0x102, b'US', us(7)) + el(0x28, 0x103, b'US', us(0))
pixels = b''.join(bytes([(4 * x + y) % 256, (4 * x + 4 + y) % 256, x * 9 % 256, (255 - 5 * y) % 256]) for y in range(h) for x in range(0, w, 2))
body += el(0x7FE0, 0x10, b'OW', pixels)
open(d + '/ybr422.dcm', 'wb').write(bytes(128) + b'DICM' + el(2, 0, b'UL', struct.pack('<I', len(meta))) + meta + body)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  constexpr const char* kPalm = "palmtopnm %s > %o.pnm && pnmtopng %o.pnm > %o";
  constexpr const char* kPillow = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                  "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2])' %s %o";
  // No decoder here reads 64-bit integer samples (ImageMagick refuses them): those are
  // judged by the picture they were written from.
  const struct {
    const char* file;
    const char* decoder;
  } cases[] = {{"noop.tif", test::readerfiles::kLibTIFF},
               {"noop.psd", kPillow},
               {"u64.tif", "cp grey.png %o"},
               {"i64.tif", "cp grey.png %o"},
               {"u64rgb.tif", "cp rgb.png %o"},
               {"i64rgb.tif", "cp rgb.png %o"},
               {"u64zip.tif", "cp rgb.png %o"},
               {"i8.tif", "cp grey.png %o"},
               {"i16rgb.tif", "cp rgb.png %o"},
               {"u32planar.tif", test::readerfiles::kMagick},
               {"f32planar.tif", test::readerfiles::kMagick},
               {"f32planartiles.tif", test::readerfiles::kMagick},
               {"f16planar.tif", test::readerfiles::kMagick},
               {"f64planar.tif", test::readerfiles::kMagick},
               {"v3.palm", kPalm},
               {"v3scanline.palm", kPalm},
               {"v3rle.palm", kPalm},
               {"v3packbits.palm", kPalm},
               {"v3map.palm", kPalm},
               {"trns1.png", test::readerfiles::kPillowRGBA},
               {"right.tga", kPillow},
               {"right16.tga", kPillow},
               {"ybr.dcm", "dcm2pnm +on %s %o"},
               {"ybr-rle.dcm", "dcm2pnm +on %s %o"},
               {"palette.dcm", "dcm2pnm +on %s %o"},
               {"ybr422.dcm", "dcm2pnm +on %s %o"},
               {"tiles.j2k", "opj_decompress -i %s -o %o"},
               {"lossy.jp2", "opj_decompress -i %s -o %o"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string ours = f(c.file) + ".ours.png", theirs = f(c.file) + ".peer.png";
    const std::string command = peerCommand(c.decoder, f(c.file), theirs);
    ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && { " + command + "; }", f("peer.log"))) << test::captureCommand("cat " + f("peer.log"));
    const Outcome r = convertToPNG(folder, f(c.file), ours);
    EXPECT_EQ(r.status, 0) << r.errors;
    if (r.status != 0) continue;
    std::string differing = test::captureCommand("(compare -fuzz 3% -metric AE " + ours + " " + theirs + " null: 2>&1)");
    while (!differing.empty() && std::isspace(static_cast<unsigned char>(differing.back()))) differing.pop_back();
    EXPECT_EQ(differing, "0") << "not the picture its own decoder reads";
  }
  // A sound file of a variant no reader here decodes is refused by its name, not as
  // damaged: FFmpeg's JPEG-LS.
  const Outcome r = convertToPNG(folder, f("a.jls"), f("a.jls.png"));
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_NE(r.errors.find("is JPEG-LS, which Ordalith does not read"), std::string::npos) << r.errors;
  EXPECT_EQ(r.errors.find("damaged"), std::string::npos) << r.errors;
  EXPECT_FALSE(std::filesystem::exists(f("a.jls.png")));
}

// Header damage of three small readers, on the command line as users run it: each
// conversion fails within seconds naming what is wrong, and writes nothing. The
// boundaries: a maxval of 65,536 (one past the largest), a coded row's run one byte past
// its row (PackBits and the run-length scheme), a meta element one length past its group.
TEST(DamagedHeaders, AreRefusedQuicklySayingWhat) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("img2dcm") && test::haveTool("tiffset"),
                       "imagemagick, dcmtk and libtiff-tools");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand("cd " + folder.path() + " && convert -size 16x8 gradient:red-blue -quality 90 a.jpg && "
                               "img2dcm a.jpg a.dcm && convert -size 8x4 gradient:red-blue a.ras && "
                               "convert -size 8x4 gradient:red-blue a.sgi && convert -size 8x4 gradient:red-blue a.psd && "
                               "convert -size 16x8 pattern:checkerboard -monochrome -compress Group4 g4bits2.tif && "
                               "tiffset -s 258 2 g4bits2.tif && "
                               "convert -size 8x4 gradient:red-blue -colors 16 -compress RLE bmp3:a.bmp",
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import struct, sys
d = sys.argv[1]
open(d + '/maxval65536.ppm', 'wb').write(b'P6\n4 2\n65536\n' + bytes(4 * 2 * 3 * 2))
# Palm bitmaps of 8 x 2 at 8 bits: PackBits whose second row's literal run is 9 bytes,
# run-length whose first run is 9 bytes.
rows = bytes([0xF9, 1, 8]) + bytes(range(9))
open(d + '/packbits.palm', 'wb').write(struct.pack('>HHHHBBHBBHH', 8, 2, 8, 0x8000, 8, 2, 0, 0, 2, 0, len(rows) + 2) + rows)
rows = bytes([9, 1, 8, 2])
open(d + '/rle.palm', 'wb').write(struct.pack('>HHHHBBHBBHH', 8, 2, 8, 0x8000, 8, 2, 0, 0, 1, 0, len(rows) + 2) + rows)
# The meta header's (0002,0002) element made one past its group's end.
m = bytearray(open(d + '/a.dcm', 'rb').read())
at = m.find(b'\x02\x00\x02\x00UI')
group = struct.unpack('<I', m[140:144])[0]
length = struct.unpack('<H', m[at + 6:at + 8])[0]
m[at + 6:at + 8] = struct.pack('<H', length + group)
open(d + '/meta.dcm', 'wb').write(m)
# One header byte flipped: a Sun raster's type, an SGI channel count, a PSD channel count.
for source, target, at in (('a.ras', 'type.ras', 20), ('a.sgi', 'zsize.sgi', 10), ('a.psd', 'channels.psd', 12)):
    b = bytearray(open(d + '/' + source, 'rb').read())
    b[at] ^= 0xFF
    open(d + '/' + target, 'wb').write(b)
# A run-length (RLE8) bitmap given a top-down (negative) height.
b = bytearray(open(d + '/a.bmp', 'rb').read())
assert struct.unpack('<I', b[30:34])[0] == 1
b[22:26] = struct.pack('<i', -struct.unpack('<i', b[22:26])[0])
open(d + '/topdown.bmp', 'wb').write(b)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  const std::pair<const char*, const char*> cases[] = {
      {"maxval65536.ppm", "is damaged: its header's maxval is above 65,535"},
      {"packbits.palm", "is damaged: a run of its coded rows goes on past its row's end"},
      {"rle.palm", "is damaged: a run of its coded rows goes on past its row's end"},
      {"meta.dcm", "is damaged: an element of its meta header runs past the header's end"},
      {"type.ras", "is damaged: its type is none the format has"},
      {"zsize.sgi", "is damaged: its header's channel count is not a picture's"},
      {"channels.psd", "is corrupt and can\u2019t be opened"},
      {"g4bits2.tif", "because it is corrupt (bad tags)"},
      {"topdown.bmp", "is damaged: its run-length rows are given a top-down height"},
  };
  for (const auto& [file, said] : cases) {
    SCOPED_TRACE(file);
    const std::string output = f(file) + ".out.png";
    const Outcome r = convertToPNG(folder, f(file), output);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(said), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_LT(r.took, std::chrono::seconds(20));
  }
}

/// The damaged copies of a file: cut at 10, 50 and 99 %, a slice written twice, and per
/// round 8 bytes smashed past the header, 16 bytes set to one value in the middle half
/// and one bit of the first 64 bytes flipped, at places a fixed seed picks.
std::vector<std::pair<std::string, Bytes>> mutantsOf(const Bytes& whole, int rounds, std::uint32_t seed) {
  std::vector<std::pair<std::string, Bytes>> out;
  const std::size_t n = whole.size();
  for (int percent : {10, 50, 99})
    out.emplace_back("cut" + std::to_string(percent), Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n * percent / 100)));
  Bytes dup(whole.begin(), whole.begin() + std::ptrdiff_t(n / 2));
  dup.insert(dup.end(), whole.begin() + std::ptrdiff_t(n / 2 - 64), whole.end());
  out.emplace_back("dup", dup);
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int r = 0; r < rounds; ++r) {
    Bytes smash = whole;
    const std::size_t at = n / 8 + next() % (n - n / 8 - 8);
    for (std::size_t i = 0; i < 8; ++i) smash[at + i] = std::uint8_t(next());
    out.emplace_back("smash@" + std::to_string(at), smash);
    Bytes set = whole;
    const std::size_t mid = n / 4 + next() % (n / 2);
    std::fill(set.begin() + std::ptrdiff_t(mid), set.begin() + std::ptrdiff_t(std::min(mid + 16, n)), std::uint8_t(next()));
    out.emplace_back("set@" + std::to_string(mid), set);
    Bytes flip = whole;
    const std::size_t bit = next() % std::min<std::size_t>(n, 64);
    flip[bit] ^= std::uint8_t(1u << (next() % 8));
    out.emplace_back("flip@" + std::to_string(bit), flip);
  }
  return out;
}

// Every reader with a peer: its sound file converts to the picture the peer decodes, and
// each damaged copy the peer refuses fails its conversion saying it is damaged or cut.
// OD_SWEEP_ROUNDS sets the rounds of smashes, sets and flips (5 here; a longer run takes
// more, each with places of its own).
TEST(CutFiles, DamagedCopiesTheFormatsOwnDecoderRefusesFailTheirConversion) {
  OD_REQUIRE_INSTALLED(test::readerfiles::haveThePeers(), test::readerfiles::kPeerPackages);
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::readerfiles::writeSweepFiles(folder.path(), f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  const char* roundsText = std::getenv("OD_SWEEP_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 5;
  const auto decode = [&](const char* decoder, const std::string& source, const std::string& output) {
    return test::runCommand(peerCommand(std::string("{ ") + decoder + "; }", source, output), f("peer.log"));
  };
  int tried = 0, refused = 0;
  for (const auto& [reader, peers] : test::readerfiles::readerPeers()) {
    for (const test::readerfiles::PeerRow& peer : peers) {
      SCOPED_TRACE(reader + " " + peer.file);
      const Bytes whole = test::readFileBytes(f(peer.file));
      ASSERT_GT(whole.size(), 200u);
      {
        // The sound file: both read it, to the same picture.
        const std::string ours = f(peer.file) + ".ours.png", theirs = f(peer.file) + ".peer.png";
        ASSERT_TRUE(decode(peer.decoder, f(peer.file), theirs)) << test::captureCommand("cat " + f("peer.log"));
        const Outcome r = convertToPNG(folder, f(peer.file), ours);
        ASSERT_EQ(r.status, 0) << r.errors;
        std::string differing =
            test::captureCommand("(compare -fuzz 3% -metric AE " + ours + " " + theirs + " null: 2>&1)");
        while (!differing.empty() && std::isspace(static_cast<unsigned char>(differing.back()))) differing.pop_back();
        EXPECT_EQ(differing, "0") << "the sound file is not the picture its own decoder reads";
      }
      for (const auto& [tag, bytes] : mutantsOf(whole, rounds, 38u + std::uint32_t(whole.size()))) {
        const std::string ext = std::filesystem::path(peer.file).extension().string();
        const std::string source = f("mutant" + ext), output = source + ".png";
        std::filesystem::remove(output);
        ASSERT_TRUE(test::writeFileBytes(source, bytes));
        ++tried;
        if (decode(peer.decoder, source, f("mutant.peer.png"))) continue;
        ++refused;
        const Outcome r = convertToPNG(folder, source, output);
        EXPECT_EQ(r.status, 1) << tag << ": the decoder refuses it, the program converted it\n" << r.errors;
        // A flipped bit in the header may leave a file of no format the program knows
        // (its signature or its sizes no longer read), as a cut does a format known by
        // its size: refused, in those words.
        if (tag.rfind("flip", 0) != 0 && !(peer.knownBySize && tag.rfind("cut", 0) == 0)) {
          EXPECT_TRUE(r.status != 1 || saysDamage(r.errors)) << tag << "\n" << r.errors;
        }
        EXPECT_FALSE(std::filesystem::exists(output)) << tag;
      }
    }
  }
  std::printf("%zu readers with a peer; %d damaged copies, %d refused by their decoder\n",
              test::readerfiles::readerPeers().size(), tried, refused);

  // Each road's file is of its road: its header names the branch the reader takes.
  for (const auto& [reader, roads] : test::readerfiles::readerRoads())
    for (const auto& [road, row] : roads)
      if (row.file) {
        EXPECT_EQ(test::readerfiles::roadOfFile(reader, test::readFileBytes(f(row.file))), road)
            << reader << ": " << row.file << " is the file of another road";
      }

  // Each of JPEG's processes is a road: a row's file of it, or a reason for none, and no
  // reason where a row has the process.
  std::set<int> processes;
  for (const test::readerfiles::PeerRow& peer : test::readerfiles::readerPeers().at("readJPEGImage"))
    processes.insert(test::readerfiles::jpegFrameMarker(test::readFileBytes(f(peer.file))));
  for (int marker = 0xC0; marker <= 0xCF; ++marker) {
    if (marker == 0xC4 || marker == 0xC8 || marker == 0xCC) continue;
    const bool reason = test::readerfiles::jpegProcessReasons().count(marker) != 0;
    EXPECT_NE(processes.count(marker) != 0, reason) << "JPEG process 0x" << std::hex << marker
                                                     << (reason ? ": a row has it, its reason is stale"
                                                                : ": no row has it and no reason says why");
  }
}

// Every road a reader's dispatch takes (enumerated from the predicates it decides by) has
// a row: a file the sweep damages and proves whole, or the reason there is none; no row
// names a road the dispatch no longer has.
TEST(CutFiles, EveryRoadOfAReadersDispatchHasAFileOrAReason) {
  const auto dispatched = test::readerfiles::dispatchRoads();
  const auto& table = test::readerfiles::readerRoads();
  for (const auto& [reader, roads] : dispatched) {
    ASSERT_TRUE(table.count(reader)) << reader << " has roads and no table of them";
    std::set<std::string> swept;
    for (const test::readerfiles::PeerRow& peer : test::readerfiles::readerPeers().at(reader)) swept.insert(peer.file);
    for (const std::string& road : roads) {
      const auto row = table.at(reader).find(road);
      if (row == table.at(reader).end()) {
        ADD_FAILURE() << reader << ": the road \"" << road << "\" has no row";
        continue;
      }
      EXPECT_NE(row->second.file == nullptr, row->second.none == nullptr)
          << reader << ", " << road << ": a row has a file or a reason, not both";
      if (row->second.file) {
        EXPECT_TRUE(swept.count(row->second.file)) << reader << ", " << road << ": " << row->second.file
                                                   << " is no peer row's file, so the sweep never damages it";
      }
    }
  }
  for (const auto& [reader, rows] : table)
    for (const auto& [road, row] : rows)
      EXPECT_TRUE(dispatched.count(reader) && dispatched.at(reader).count(road))
          << reader << ": the row \"" << road << "\" names a road the dispatch does not take";
}

TEST(CutFiles, EveryReaderOfTheRegistryHasAPeerOrAReasonForNone) {
  for (const std::string& reader : test::readerfiles::registryReaders()) {
    if (test::readerfiles::readerPeers().count(reader)) continue;
    EXPECT_FALSE(test::readerfiles::noPeerReason(reader).empty()) << reader << " has no peer and no reason";
  }
  for (const auto& [reader, peers] : test::readerfiles::readerPeers())
    EXPECT_EQ(test::readerfiles::registryReaders().count(reader), 1u) << reader << " is named by no registry row";
}

// A reason that says no tool here writes the format goes stale when one does: each such
// reader's format names (its registry codes) are looked up among the formats ImageMagick
// writes and Pillow saves.
TEST(CutFiles, NoReasonSaysNoToolWritesAFormatAnInstalledToolWrites) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::runCommand("/usr/bin/python3 -c 'import PIL'"),
                       "imagemagick and python3-pil");
  std::set<std::string> writable;
  const std::string listed =
      test::captureCommand("convert -list format | awk '$3 ~ /^.w/ { sub(/[*+]$/, \"\", $1); print $1 }'; "
                           "/usr/bin/python3 -c 'from PIL import Image; Image.init(); print(*Image.SAVE, "
                           "*[e[1:] for e, f in Image.registered_extensions().items() if f in Image.SAVE])'");
  std::string word;
  for (char c : listed + " ") {
    if (!std::isspace(static_cast<unsigned char>(c))) word += char(std::tolower(static_cast<unsigned char>(c)));
    else if (!word.empty()) writable.insert(word), word.clear();
  }
  ASSERT_TRUE(writable.count("png") && writable.count("tiff")) << listed;
  int claims = 0;
  for (const std::string& reader : test::readerfiles::registryReaders()) {
    if (test::readerfiles::readerPeers().count(reader)) continue;
    const std::string reason = test::readerfiles::noPeerReason(reader);
    if (reason.find("no tool installed here writes") == std::string::npos) continue;
    ++claims;
    for (const std::string& name : test::readerfiles::registryFormatNames(reader))
      EXPECT_TRUE(!writable.count(name) || test::readerfiles::namesakeFormats().count({reader, name}))
          << reader << ": its reason says no tool here writes the format, but \"" << name << "\" is written here";
  }
  EXPECT_GT(claims, 0) << "no reason claims a missing writer: the phrase looked for has changed";
}

// Every call into a decoding library that answers damage by its return value is judged
// where it is made: the answer is not dropped (the call a statement of its own), nor met
// by a bare continue or break that goes on as if the rows had arrived whole, unless a
// comment just above says why the library's word is no damage there. libjpeg answers
// by its error exit and its warnings: a reader that sets up its error manager counts
// the warnings.
TEST(CutFiles, NoReaderDropsADecodingLibrarysAnswer) {
  static const char* const kCalls[] = {
      "TIFFReadTile(", "TIFFReadScanline(", "TIFFReadEncodedTile(", "TIFFReadEncodedStrip(", "TIFFReadRawStrip(",
      "TIFFReadRGBAImage", "TIFFReadRGBATile(", "TIFFReadRGBAStrip(", "WebPDecode(", "WebPDecodeRGB",
      "WebPAnimDecoderGetNext(", "opj_decode(", "opj_end_decompress(", "opj_read_header(", "grk_decompress(",
      "DGifGetLine(", "DGifSlurp(", "DGifGetCode(", "DGifGetCodeNext(", "inflate(", "libdeflate_zlib_decompress(",
      "libdeflate_deflate_decompress(", "de265_decode(", "heif_decode_image(", "avcodec_receive_frame(",
      "avcodec_send_packet(", "jpeg_read_scanlines(", "jpeg_read_raw_data(", "tjDecompress"};
  const std::filesystem::path root = std::filesystem::absolute(OD_SOURCE_DIR);
  int calls = 0;
  std::vector<std::string> dropped;
  for (const char* folder : {"Backend/Formats", "Backend/Utils", "Platform/ImageIO"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".cpp" || name.find("_test") != std::string::npos) continue;
      std::vector<std::string> lines;
      {
        const Bytes text = test::readFileBytes(entry.path().string());
        std::string line;
        for (char c : std::string(text.begin(), text.end()) + "\n") {
          if (c != '\n') line += c;
          else lines.push_back(line), line.clear();
        }
      }
      const auto trimmed = [](std::string t) {
        t.erase(0, t.find_first_not_of(" \t"));
        return t;
      };
      const std::string where = std::string(folder) + "/" +
                                std::filesystem::relative(entry.path(), root / folder).string();
      bool errorManager = false, warningsCounted = false;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.rfind("//", 0) == 0) continue;
        errorManager = errorManager || line.find("jpeg_create_decompress(") != std::string::npos;
        warningsCounted = warningsCounted || line.find("num_warnings") != std::string::npos ||
                          line.find("emit_message") != std::string::npos;
        for (const char* call : kCalls) {
          const std::size_t at = line.find(call);
          if (at == std::string::npos || (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) ||
                                                     line[at - 1] == '_')))
            continue;
          ++calls;
          bool explained = false;
          for (std::size_t k = i >= 3 ? i - 3 : 0; k < i && !explained; ++k)
            explained = trimmed(lines[k]).rfind("//", 0) == 0;
          const std::string next = i + 1 < lines.size() ? trimmed(lines[i + 1]) : "";
          const std::string after = line.substr(at);
          // A statement of its own: the line starts with the call after a line that ended one.
          std::string before = i > 0 ? trimmed(lines[i - 1]) : ";";
          while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back()))) before.pop_back();
          const bool starts = before.empty() || before.back() == ';' || before.back() == '{' ||
                              before.back() == '}' || before.rfind("//", 0) == 0;
          const bool discarded = starts && (at == 0 || line.rfind("api.", 0) == 0);
          const bool bare = after.find(") continue;") != std::string::npos ||
                            after.find(") break;") != std::string::npos ||
                            (after.back() == ')' && (next == "continue;" || next == "break;"));
          if ((discarded || bare) && !explained) dropped.push_back(where + ":" + std::to_string(i + 1) + ": " + line);
        }
      }
      if (errorManager && !warningsCounted) dropped.push_back(where + ": libjpeg's warnings are not counted");
    }
  }
  EXPECT_GT(calls, 20) << "the scan found too few calls: the sources moved";
  for (const std::string& d : dropped) ADD_FAILURE() << d;
}

TEST(CutFiles, EveryReaderOfTheRegistryHasARow) {
  const std::set<std::string> named = test::readerfiles::registryReaders();
  const auto& table = test::readerfiles::readerRows();
  for (const std::string& reader : named) EXPECT_EQ(table.count(reader), 1u) << reader << " has no row";
  for (const auto& [reader, row] : table) EXPECT_EQ(named.count(reader), 1u) << reader << " is named by no row";
}

}  // namespace
}  // namespace od::cutfiles
