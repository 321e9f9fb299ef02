/*
 * Holds the TIFF reader to what independent tools say of the same files. One group of tests runs a
 * Python script that writes pictures in many layouts beside a decoded reference, then reads the
 * files through TiffRead and compares pixels, inks or 16-bit samples. Another group builds small
 * files in memory with buildTiff and imagePage to pin down one rule, one refusal or one message.
 * Two pieces of state outlive a single read, the band limit and the mark for incomplete image
 * data, so the order of setting, reading, checking and clearing them matters.
 */
#include "Backend/Formats/TIFFFiles/TIFFReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/TIFFFiles/TIFFFilesTestSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFStrips.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/PropertyValue.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

#include <tiffio.h>

namespace od {
namespace {

/// Ends the suite, naming the file, when a read has not returned within a few seconds: a
/// decoder that loops on a damaged stream would otherwise hold it until ctest's time-out.
class ReadWatchdog {
 public:
  // The thread starts inside the initialiser list and at once uses the mutex, the condition and
  // the flag through this. It sleeps until finished_ is set or ten seconds have passed; the
  // predicate keeps a spurious wake-up from ending the wait early.
  explicit ReadWatchdog(std::string what) : what_(std::move(what)), watcher_([this] {
    std::unique_lock lock(mutex_);
    if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
      std::fprintf(stderr, "FAIL: reading %s has not returned after 10 s (it loops on this file)\n", what_.c_str());
      std::fflush(stderr);
      // _Exit ends the process without running destructors or exit handlers. The reading thread
      // may still be inside the decoder and cannot be unwound from here, so an orderly exit could
      // hang on it; that is also why stderr is flushed by hand just before.
      std::_Exit(1);
    }
  }) {}
  // Leaving the scope is the signal that the read came back. The order is fixed: set the flag
  // under the lock, release the lock, wake the watcher, then wait for it to end.
  ~ReadWatchdog() {
    {
      // The flag is written under the mutex the watcher holds while it tests the predicate.
      // Without that the write could fall between the test and the sleep, the wake-up would be
      // lost, and the destructor would block until the ten seconds were over.
      const std::lock_guard held(mutex_);
      finished_ = true;
    }
    // Sent after the inner block has released the mutex, so that the woken watcher can take it
    // without waiting again.
    done_.notify_one();
    // A std::thread destroyed while still joinable calls std::terminate, and the watcher reads
    // members of this object, so it has to be gone before they are.
    watcher_.join();
  }
  // The running thread holds a pointer to this object; a copy or a moved-to object would leave it
  // looking at the wrong flag.
  ReadWatchdog(const ReadWatchdog&) = delete;
  ReadWatchdog& operator=(const ReadWatchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_;
  // Read by the watcher and written by the destructor, in both places with mutex_ held.
  bool finished_ = false;
  // Kept as the last member: members are initialised in the order of their declaration, and the
  // thread may touch what_, mutex_, done_ and finished_ as soon as it exists. Moved further up, it
  // would run against members not yet constructed.
  std::thread watcher_;
};

using test::Bytes;
using test::buildTiff;
using test::imagePage;
using test::TiffPage;
using test::TiffRead;

// ---- Conformance: tiffcp's files against tiff2rgba ------------------------------------------

/// The Python both file matrices run after writing their files with tiffcp.
constexpr const char* kReadWholeScript = R"PY(
import os, subprocess
def readWhole(files):
    """Only what tiffcp wrote whole (its own reader reads every strip back): tiffinfo reads
    all the files in one run, and file by file only when one of them fails; the others are
    removed."""
    if files and subprocess.run(["tiffinfo", "-D"] + files, capture_output=True).returncode != 0:
        for f in files:
            if subprocess.run(["tiffinfo", "-D", f], capture_output=True).returncode != 0: os.remove(f)
    return [f for f in files if os.path.exists(f)]
)PY";

// Pillow makes one image of each kind; tiffcp rewrites each in every compression and layout
// that applies; tiff2rgba decodes every file into straight R, G, B, A bytes (".rgba").
constexpr const char* kMatrixScript = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 150, 101
base = Image.new("RGBA", (W, H))
px = base.load()
for y in range(H):
    for x in range(W):
        px[x, y] = ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, (y * 15 + x) % 256,
                    255 if (x + y) % 5 else 0)
smooth = Image.new("RGB", (W, H))
sp = smooth.load()
for y in range(H):
    for x in range(W):
        sp[x, y] = (x * 255 // W, y * 255 // H, (x + y) * 255 // (W + H))
# Bilevel tiles of 16 x 16 pixels speckled more densely from tile to tile, so that the
# Group 4 coding of one of them takes as many bytes as its pixels do.
import random
specks = Image.new("1", (320, 64), 1)
kp = specks.load()
for t in range(80):
    r = random.Random(t)
    for y in range(16):
        for x in range(16):
            if r.random() < t * 0.3 / 80: kp[t % 20 * 16 + x, t // 20 * 16 + y] = 0
kinds = {
    "rgb": base.convert("RGB"), "rgba": base, "l": base.convert("L"), "bw": base.convert("1"),
    "p": base.convert("RGB").quantize(60), "smooth": smooth, "smoothl": smooth.convert("L"), "specks": specks,
}
for name, im in kinds.items():
    im.save(os.path.join(out, name + ".src.tif"), compression="raw")
jobs = []
for name in kinds:
    src = os.path.join(out, name + ".src.tif")
    comps = ["none", "lzw", "zip", "packbits"]
    if name in ("rgb", "rgba", "l", "p"): comps += ["lzw:2", "zip:2"]
    if name in ("bw", "specks"): comps += ["g3", "g3:2d", "g4"]
    if name in ("smooth", "smoothl"): comps = ["jpeg"]
    layouts = {"strip": ["-r", "16"], "onestrip": ["-s", "-r", "1000"], "tile": ["-t", "-w", "64", "-l", "64"],
               "mm": ["-B", "-r", "16"]}
    if name in ("rgb", "rgba"): layouts["planar"] = ["-p", "separate", "-r", "16"]
    if name == "bw": layouts["lsb"] = ["-f", "lsb2msb", "-r", "16"]
    if name in ("bw", "specks"):
        layouts["tile16"] = ["-t", "-w", "16", "-l", "16"]
        layouts["tilelsb"] = ["-t", "-w", "32", "-l", "32", "-f", "lsb2msb"]
    for c in comps:
        for lname, largs in layouts.items():
            # tiff2rgba reads tiles of the reversed bit order in the fax codings only.
            if lname == "tilelsb" and not c.startswith("g"): continue
            dst = os.path.join(out, "%s_%s_%s.tif" % (name, c.replace(":", "p"), lname))
            planarSource = os.path.join(out, name + ".planar.src.tif")
            source = planarSource if lname == "planar" and os.path.exists(planarSource) else src
            r = subprocess.run(["tiffcp", "-c", c] + largs + [source, dst], capture_output=True)
            if r.returncode != 0 or not os.path.exists(dst):
                if os.path.exists(dst): os.remove(dst)
                continue
            jobs.append(dst)
jobs = readWhole(jobs)
assert 32 in Image.open(os.path.join(out, "specks_g4_tile16.tif")).tag_v2[325], "no Group 4 tile of its raw size"
for dst in jobs:
    ref = dst + ".ref.tif"
    subprocess.run(["tiff2rgba", "-c", "none", dst, ref + ".0"], check=True)
    subprocess.run(["tiffcp", "-f", "msb2lsb", ref + ".0", ref], check=True)
    im = Image.open(ref).convert("RGBA")
    os.remove(ref + ".0")
    open(dst + ".rgba", "wb").write(im.tobytes())
    os.remove(ref)
print(len(jobs))
)PY";

// The script leaves a .rgba file beside each .tif; the test pairs them by name and compares sample
// by sample. The matrix is thus defined in the script alone, and a layout added there is picked up
// here without a change.
TEST(TIFFReader, DecodesEveryTiffcpLayoutAsTiff2rgbaDoes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp") && test::haveTool("tiff2rgba"),
                       "Debian's python3-pil and libtiff-tools");
  test::ScratchFolder folder;
  // The two scripts are joined into one source, the helper first, because the matrix calls
  // readWhole, which the first one defines.
  ASSERT_TRUE(test::runPython(folder.path(), std::string(kReadWholeScript) + kMatrixScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    // The ".src." files are the raw pictures tiffcp started from and have no .rgba beside them, so
    // they must be passed over along with the references and the log.
    if (entry.path().extension() != ".tif" || name.find(".src.") != std::string::npos) continue;
    SCOPED_TRACE(name);
    ++files;
    const Bytes expected = test::readFileBytes(entry.path().string() + ".rgba");
    TiffRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(entry.path().string()), name)) << r.context->messageStr;
    const Bytes got = r.rgba();
    ASSERT_EQ(got.size(), expected.size());
    // File names are built as kind, compression, layout joined by underscores, for example
    // smooth_jpeg_strip.tif, so the coding can be told from the middle part.
    const bool jpeg = name.find("_jpeg_") != std::string::npos;
    // JPEG: the libjpeg layer decodes with the float DCT, tiff2rgba with the integer one;
    // nearly every sample is within 1, none beyond 2.
    int mismatches = 0, beyondOne = 0;
    // Kept for the failure text only: it tells a rounding difference of 2 from a picture that is
    // wrong altogether.
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
      const int a = got[i + 3];
      for (int c = 0; c < 4; ++c) {
        // tiff2rgba gives associated colours; the document keeps them straight.
        int mine = got[i + std::size_t(c)];
        // Brings the document's straight colour to the associated form of the reference, rounding
        // to nearest. A colour of 200 under alpha 128 becomes (25600 + 127) / 255 = 100, and under
        // alpha 0 every colour becomes 0, so what lies beneath a fully transparent pixel is not
        // judged here.
        if (c < 3 && a != 255) mine = (mine * a + 127) / 255;
        const int diff = std::abs(mine - int(expected[i + std::size_t(c)]));
        worst = std::max(worst, diff);
        if (diff > 1) ++beyondOne;
        // Three tolerances in one condition. Lossless opaque pixels and the alpha itself must
        // match exactly, JPEG samples may be off by 2, and a colour multiplied by a partial alpha
        // may be off by 1, since the two sides may round that product differently. A difference of
        // 1 at alpha 255 in an LZW file therefore counts, the same at alpha 128 does not.
        if (diff > (jpeg ? 2 : 0) && !(c < 3 && a != 255 && diff <= 1)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "largest difference " << worst;
    if (jpeg) {
      // Allows fewer than one sample in fifty to be off by more than 1. For the JPEG pictures of
      // 150 by 101 pixels that is 60,600 bytes and a limit of 1,212, so a decoder that is
      // generally off by 2 fails even though no single sample breaks its tolerance.
      EXPECT_LT(beyondOne, int(got.size() / 50));
    }
  }
  // The script silently drops combinations tiffcp does not write. This floor keeps the test from
  // passing on an almost empty folder when a tool refuses most of the matrix.
  EXPECT_GE(files, 100);
}

// ---- Strips and tiles side by side ------------------------------------------------------------

// Pillow makes a noisy RGB picture; tiffcp lays it out in many strips or tiles of each
// compression; one LZW file gets a strip of garbage in the middle.
constexpr const char* kBandsScript = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 517, 389
random.seed(5)
im = Image.frombytes("RGB", (W, H), bytes(random.randrange(256) if i % 7 else (i // 3) % 256 for i in range(W * H * 3)))
src = os.path.join(out, "src.tif")
im.save(src, compression="raw")
open(os.path.join(out, "src.rgba"), "wb").write(im.convert("RGBA").tobytes())
layouts = {
    "none_strips": ["-c", "none", "-r", "5"], "lzw_strips": ["-c", "lzw", "-r", "8"],
    "zip2_strips": ["-c", "zip:2", "-r", "16"], "packbits_strips": ["-c", "packbits", "-r", "3"],
    "lzw_planar": ["-c", "lzw", "-p", "separate", "-r", "8"],
    "none_tiles": ["-c", "none", "-t", "-w", "64", "-l", "48"], "lzw_tiles": ["-c", "lzw", "-t", "-w", "128", "-l", "16"],
    "zip_tiles": ["-c", "zip", "-t", "-w", "32", "-l", "32"],
    "jpeg_strips": ["-c", "jpeg", "-r", "16"], "jpeg_tiles": ["-c", "jpeg", "-t", "-w", "64", "-l", "64"],
}
for name, args in layouts.items():
    subprocess.run(["tiffcp"] + args + [src, os.path.join(out, name + ".tif")], check=True)
damaged = os.path.join(out, "lzw_strips.tif")
with Image.open(damaged) as t:
    offsets, counts = t.tag_v2[273], t.tag_v2[279]
data = bytearray(open(damaged, "rb").read())
middle = len(offsets) // 2
data[offsets[middle]:offsets[middle] + counts[middle]] = b"\xff" * counts[middle]
open(os.path.join(out, "damaged.tif"), "wb").write(bytes(data))
)PY";

// Strips and tiles decode side by side: the picture, and the message of a strip that
// fails, are the same on one band as on many; the lossless layouts give Pillow's pixels.
TEST(TIFFReader, StripsAndTilesDecodeTheSameOnOneBandAndOnMany) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp"), "Debian's python3-pil and libtiff-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kBandsScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes source = test::readFileBytes(folder.file("src.rgba"));
  // lossless says whether the file must also give Pillow's own pixels; the other files are held
  // only to agree with themselves from one band limit to the next.
  struct Case {
    const char* name;
    bool lossless;
  };
  const Case cases[] = {{"none_strips", true}, {"lzw_strips", true},  {"zip2_strips", true}, {"packbits_strips", true},
                        {"lzw_planar", true},  {"none_tiles", true},  {"lzw_tiles", true},   {"zip_tiles", true},
                        {"jpeg_strips", false}, {"jpeg_tiles", false}, {"damaged", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = test::readFileBytes(folder.file(std::string(c.name) + ".tif"));
    Bytes first;
    std::string firstMessage;
    // The limit 1 has to come first, since that pass fills first and firstMessage, which the later
    // passes are compared with. 0 lifts the limit, and 7 is a count that does not divide the
    // strips and tiles evenly.
    for (const unsigned bands : {1u, 0u, 7u}) {
      rowBandThreadLimit = bands;
      TiffRead r;
      const bool read = r.read(file, std::string(c.name) + ".tif");
      // Put back before the assertion below, which leaves the test function when it fails. Placed
      // after it, a failed read would leave the limit standing for the tests that follow.
      rowBandThreadLimit = 0;
      ASSERT_TRUE(read) << bands;
      const Bytes got = r.rgba();
      // The one-band pass is the reference, so it is checked against the source picture here and
      // then skips the comparison with itself.
      if (bands == 1) {
        first = got;
        firstMessage = r.context->messageStr;
        if (c.lossless) {
          EXPECT_TRUE(got == source);
        }
        continue;
      }
      EXPECT_TRUE(got == first) << bands << " bands";
      EXPECT_EQ(r.context->messageStr, firstMessage) << bands << " bands";
    }
    // The damaged file reads as true like the others, so its failure has to show in the message
    // and in where the right pixels stop.
    if (std::string(c.name) == "damaged") {
      // The strips before the damaged one are whole; decoding ends with it.
      EXPECT_FALSE(firstMessage.empty());
      // The arithmetic repeats the script's choice of strip: 389 rows at 8 a strip give (389 + 7)
      // / 8 = 49 strips, and half of that is strip 24. Rows 0 to 191 must be right, and the rows
      // from 200 on must differ from the source. Picture size and rows per strip have to be
      // changed in both places together.
      const std::size_t rowBytes = 517 * 4, damagedStrip = (389 + 7) / 8 / 2;
      ASSERT_EQ(first.size(), source.size());
      EXPECT_TRUE(std::equal(first.begin(), first.begin() + std::ptrdiff_t(damagedStrip * 8 * rowBytes), source.begin()));
      // Asks only that the rest differs somewhere, not what it holds. A decoder that went on with
      // the strips after the damaged one would restore them exactly and fail here.
      EXPECT_FALSE(std::equal(first.begin() + std::ptrdiff_t((damagedStrip + 1) * 8 * rowBytes), first.end(),
                              source.begin() + std::ptrdiff_t((damagedStrip + 1) * 8 * rowBytes)));
    }
  }
}

// A picture that goes to the writer unchanged keeps its RGB rows as the file holds them:
// the files written from it are the bytes the widened layer gives, in every compression
// of the writer, on one band and on many, and its layer (made when it is asked for) has
// the same pixels. Layouts that are not kept so read and write as before.
TEST(TIFFReader, PicturesPassingUnchangedWriteTheBytesOfTheWidenedLayer) {
  // Two documents are made from the same bytes, one with the layer widened to four bytes a pixel
  // and one allowed to keep its RGB rows. Whatever the writer makes of them has to be the same
  // file.
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp"), "Debian's python3-pil and libtiff-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kBandsScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    const char* name;
    bool kept;
  };
  // kept is the expectation for this very layout, not a wish: a layout that begins to be kept, or
  // ceases to be, fails the check on the deferred rows even if its pixels are right.
  const Case cases[] = {{"none_strips", true}, {"lzw_strips", true},   {"packbits_strips", true},
                        {"none_tiles", true},  {"lzw_tiles", true},    {"damaged", true},
                        {"zip2_strips", false}, {"lzw_planar", false}, {"jpeg_strips", false}};
  // Pairs of writer settings, not the full product: each compression is tried once with one number
  // format and one stripe setting. The names of the three fields match the option keys set below.
  const struct {
    int compression, numberFormat;
    bool stripes;
  } writes[] = {{1, 1, false}, {1, 0, true}, {2, 0, false}, {3, 1, true}, {4, 0, true}, {7, 1, false}};
  test::TestFolder out;
  const FSRef outRef = out.ref();
  for (const Case& c : cases) {
    const Bytes file = test::readFileBytes(folder.file(std::string(c.name) + ".tif"));
    for (const unsigned bands : {1u, 0u}) {
      SCOPED_TRACE(std::string(c.name) + (bands == 1 ? " on one band" : " on many"));
      rowBandThreadLimit = bands;
      TiffRead widened, kept;
      // Has to be set on the context before the read, because the reader decides while loading
      // whether the rows stay as they are. Set afterwards, both documents would be alike and the
      // comparison would say nothing.
      kept.context->picturePassesUnchanged = true;
      ASSERT_TRUE(widened.read(file, "in.tif"));
      ASSERT_TRUE(kept.read(file, "in.tif"));
      CGContextRef keptImage = getCurrentImageContext(kept.document.get());
      // A null pointer here means the layer already holds widened pixels. The comparison with
      // c.kept checks both directions, the layouts that must stay deferred and those that must
      // not.
      EXPECT_EQ(deferredRGBRowsOfContext(keptImage) != nullptr, c.kept);
      for (const auto& w : writes) {
        SCOPED_TRACE("compression " + std::to_string(w.compression));
        std::vector<Bytes> written;
        // Both documents are written under the same name, so the bytes have to be taken back right
        // after each write, before the second one replaces the first. The widened layer goes first
        // and ends up in written[0].
        for (TiffRead* r : {&widened, &kept}) {
          ODDictionaryUserDefaults options;
          // The defaults are registered first and the three settings laid over them, so the writer
          // finds a value for the options this test does not name.
          registerDefaultTIFFSaveOptions(&options);
          options.setInteger(w.compression, "ODSaveTIFFCompression");
          options.setInteger(w.numberFormat, "ODSaveTIFFNumberFormat");
          options.setBool(w.stripes, "ODSaveTIFFStripeStream");
          const std::string name = "out.tif";
          ASSERT_TRUE(writeTIFFImage(r->context.get(), r->document.get(), getCurrentImageContext(r->document.get()),
                                     517, 389, name, 72, 72, &outRef, &options, 1, nullptr, nullptr, &name));
          written.push_back(test::readFileBytes(out.at(name)));
        }
        // Whole files are compared, tags and all, not just decoded pixels: a different strip
        // layout or tag order would count as a difference.
        EXPECT_TRUE(written[0] == written[1]);
        // The writer took the rows as they were: the layer's pixels are still not made.
        EXPECT_EQ(deferredRGBRowsOfContext(keptImage) != nullptr, c.kept);
      }
      // Asking for the pixels is what makes the kept document widen its rows, so this has to come
      // after all the writes. Moved before them, the writer would see an ordinary layer and the
      // fast path would go untested.
      EXPECT_TRUE(kept.rgba() == widened.rgba());
      // Once the layer has been made the deferred rows are gone; two copies of the picture are not
      // held side by side.
      EXPECT_EQ(deferredRGBRowsOfContext(keptImage), nullptr);
      const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(getCurrentImageContext(widened.document.get())));
      const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(keptImage));
      // Compares the raw memory of both layers, including the byte of each pixel that holds no
      // colour, which a comparison of colours alone would pass over. It counts on rows of exactly
      // 517 * 4 = 2,068 bytes without padding.
      EXPECT_TRUE(std::equal(a, a + 517 * 4 * 389, b));
      // Lifted again at the end of each pass, so that the next pair of reads and the later tests
      // do not inherit a single band.
      rowBandThreadLimit = 0;
    }
  }
}

// ---- Every sample kind against independent decoders -------------------------------------------

// numpy builds one uncompressed image of each sample kind (grey, grey and alpha, RGB, RGBA at 8
// and 16 bits, 12-bit grey, CMYK with and without alpha, 16-bit CMYK); ImageMagick premultiplies the RGBA
// ones into associated alpha; tiffcp rewrites each in every lossless compression (JPEG where
// the kind allows) as strips, tiles, separate planes and big-endian strips; a bilevel image
// with few changes per row goes through the three CCITT codings. Each file is decoded by an
// independent decoder: tiff2rgba for 8-bit colours (".rgba"), ImageMagick for
// 16-bit ones (".rgba16", straight) and for inks (".cmyka"). Arguments: the folder, the CMYK
// profile and the sRGB profile, for lcms2's perceptual rendering of the inks (cmyk8.srgb).
constexpr const char* kSampleKindsScript = R"PY(
import os, struct, subprocess, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
W, H = 75, 53
y, x = np.mgrid[0:H, 0:W]

def tiff(path, samples, bits, photometric, extra=None, planar=False):
    """A one-strip (one per plane), uncompressed, big-endian TIFF of an H x W x S array."""
    h, w, spp = samples.shape
    if planar: samples = np.ascontiguousarray(np.moveaxis(samples, 2, 0)).reshape(h * spp, w, 1)
    if bits == 8: data = samples.astype('u1').tobytes()
    elif bits == 16: data = samples.astype('>u2').tobytes()
    else:  # 12 bits, packed most significant first, rows padded to bytes
        rows = []
        for r in samples.reshape(h, w * spp).astype(int):
            v = 0
            for s in r: v = v << 12 | int(s)
            n = len(r) * 12
            pad = (-n) % 8
            rows.append((v << pad).to_bytes((n + pad) // 8, 'big'))
        data = b''.join(rows)
    n = spp if planar else 1
    entries = [(256, 4, [w]), (257, 4, [h]), (258, 3, [bits] * spp), (259, 3, [1]), (262, 3, [photometric]),
               (273, 4, [8 + i * len(data) // n for i in range(n)]), (277, 3, [spp]), (278, 4, [h]),
               (279, 4, [len(data) // n] * n), (284, 3, [2 if planar else 1])]
    if extra is not None: entries.append((338, 3, [extra]))
    entries.sort()
    ifd = 8 + len(data) + (len(data) & 1)
    head = b'MM\0\x2a' + struct.pack('>I', ifd)
    body = bytearray(data + b'\0' * (len(data) & 1))
    after = ifd + 2 + 12 * len(entries) + 4
    blob = bytearray()
    dirb = struct.pack('>H', len(entries))
    for tag, typ, vals in entries:
        size = 2 if typ == 3 else 4
        raw = b''.join(struct.pack('>H' if typ == 3 else '>I', v) for v in vals)
        if len(raw) <= 4:
            dirb += struct.pack('>HHI', tag, typ, len(vals)) + raw.ljust(4, b'\0')
        else:
            dirb += struct.pack('>HHII', tag, typ, len(vals), after + len(blob))
            blob += raw
    open(path, 'wb').write(head + bytes(body) + dirb + b'\0\0\0\0' + bytes(blob))

def wave(k, top):
    return ((x * (37 + 11 * k) + y * (23 + 5 * k) + (x * y) % (61 + k)) * 977 % (top + 1)).astype(np.int64)

alpha8 = np.where((x + y) % 7 == 0, 0, (x * 5 + y * 3) % 256)
alpha16 = np.where((x + y) % 7 == 0, 0, wave(9, 65535))
kinds = {}
# name: (samples, bits, photometric, extra, compressions)
lossless = ["none", "lzw", "lzw:2", "zip", "zip:2", "packbits"]
kinds["l8"] = (wave(0, 255)[..., None], 8, 1, None, lossless)
kinds["la8"] = (np.dstack([wave(0, 255), alpha8]), 8, 1, 2, lossless)
kinds["rgb8"] = (np.dstack([wave(k, 255) for k in range(3)]), 8, 2, None, lossless + ["jpeg"])
kinds["rgba8"] = (np.dstack([wave(k, 255) for k in range(3)] + [alpha8]), 8, 2, 2, lossless)
kinds["l16"] = (wave(0, 65535)[..., None], 16, 1, None, lossless)
kinds["la16"] = (np.dstack([wave(0, 65535), alpha16]), 16, 1, 2, lossless)
kinds["rgb16"] = (np.dstack([wave(k, 65535) for k in range(3)]), 16, 2, None, lossless)
kinds["rgba16"] = (np.dstack([wave(k, 65535) for k in range(3)] + [alpha16]), 16, 2, 2, lossless)
kinds["l12"] = (wave(0, 4095)[..., None], 12, 1, None, ["none", "lzw", "zip", "packbits"])
cmyk = np.dstack([wave(k, 255) for k in range(4)])
cmyk[:4, :4] = 0  # paper white
cmyk[:4, 4:8] = [255, 0, 0, 0]  # pure cyan
kinds["cmyk8"] = (cmyk, 8, 5, None, lossless + ["jpeg"])
kinds["cmyka8"] = (np.dstack([cmyk, alpha8]), 8, 5, 2, lossless)
kinds["cmyk16"] = (np.dstack([wave(k, 65535) for k in range(4)]), 16, 5, None, lossless)
for name, (samples, bits, photometric, extra, comps) in kinds.items():
    tiff(os.path.join(out, name + ".src.tif"), samples, bits, photometric, extra)
    # tiffcp separates only 8-bit samples itself: deeper ones start out planar.
    if bits > 8 and samples.shape[2] > 1:
        tiff(os.path.join(out, name + ".planar.src.tif"), samples, bits, photometric, extra, True)
# Associated alpha: ImageMagick premultiplies the colours as it writes them.
for name in ("rgba8", "rgba16"):
    subprocess.run(["convert", os.path.join(out, name + ".src.tif"), "-define", "tiff:alpha=associated",
                    "-compress", "none", os.path.join(out, name.replace("rgba", "rgbaa") + ".src.tif")], check=True)
    kinds[name.replace("rgba", "rgbaa")] = (None, 0, 0, 0, lossless)
# Bilevel rows with few changes: two-dimensional rows of a handful of bits.
bw = np.zeros((65, 129), np.uint8)
for r in range(65):
    bw[r, (r // 9) * 3 % 120: (r // 9) * 3 % 120 + 5 + r % 3] = 1
    if r % 13 == 5: bw[r, 60:129] = 1
Image.fromarray(((1 - bw) * 255).astype(np.uint8)).convert("1").save(os.path.join(out, "bw.src.tif"), compression="raw")
kinds["bw"] = (None, 0, 0, 0, ["g3", "g3:2d", "g4"])

jobs = []
for name, (_, _, _, _, comps) in kinds.items():
    src = os.path.join(out, name + ".src.tif")
    layouts = {"strip": ["-r", "16"], "tile": ["-t", "-w", "32", "-l", "32"], "mm": ["-B", "-r", "7"]}
    if name not in ("l8", "l16", "l12", "bw"): layouts["planar"] = ["-p", "separate", "-r", "16"]
    if name == "bw": layouts = {"strip": ["-r", "16"], "mm": ["-B", "-r", "16"], "lsb": ["-f", "lsb2msb", "-r", "16"], "one": ["-r", "1000"]}
    for c in comps:
        for lname, largs in layouts.items():
            if c == "jpeg" and (lname == "planar" or (lname == "tile" and name.startswith("cmyk"))): continue
            dst = os.path.join(out, "%s_%s_%s.tif" % (name, c.replace(":", "p"), lname))
            planarSource = os.path.join(out, name + ".planar.src.tif")
            source = planarSource if lname == "planar" and os.path.exists(planarSource) else src
            r = subprocess.run(["tiffcp", "-c", c] + largs + [source, dst], capture_output=True)
            if r.returncode != 0 or not os.path.exists(dst):
                if os.path.exists(dst): os.remove(dst)
                continue
            jobs.append((name, dst))
whole = readWhole([dst for _, dst in jobs])
jobs = [(name, dst) for name, dst in jobs if dst in whole]
def magick(settings, files, form):
    """One ImageMagick run writes each file's samples in the form beside it (".<form>" added)."""
    if not files: return
    args = ["convert"]
    for dst, suffix in files: args += ["(", dst] + settings + ["-write", form + ":" + dst + suffix, ")"]
    subprocess.run(args + ["null:"], check=True)
deep, inks, inks16 = [], [], []
for name, dst in jobs:
    if name.startswith("cmyk"):
        # ImageMagick: the inks and the alpha as they are (16-bit ones least significant
        # byte first).
        (inks16 if "16" in name else inks).append((dst, ".cmyka"))
    elif "16" in name or "12" in name:
        # ImageMagick: straight colours and alpha at 16 bits.
        deep.append((dst, ".rgba16"))
    else:
        # tiff2rgba: 8-bit colours with alpha, taken from its strips as they are (colours
        # associated, but for grey with alpha, which it leaves straight).
        ref = dst + ".ref.tif"
        subprocess.run(["tiff2rgba", "-c", "none", dst, ref + ".0"], check=True)
        subprocess.run(["tiffcp", "-f", "msb2lsb", ref + ".0", ref], check=True)  # for Pillow
        os.remove(ref + ".0")
        im = Image.open(ref)
        data = open(ref, "rb").read()
        strips = b"".join(data[o:o + n] for o, n in zip(im.tag_v2[273], im.tag_v2[279]))
        open(dst + ".rgba", "wb").write(strips)
        im.close()
        os.remove(ref)
magick(["-depth", "16", "-endian", "LSB"], deep, "rgba")
magick(["-depth", "8"], inks, "cmyka")
magick(["-depth", "16", "-endian", "LSB"], inks16, "cmyka")
# lcms2's perceptual transform of the CMYK samples (the profiles are the reader's).
from PIL import ImageCms
ink = Image.frombytes("CMYK", (W, H), np.ascontiguousarray(cmyk).astype(np.uint8).tobytes())
# Perceptual (intent 0) with the high-resolution precalculation (cmsFLAGS_HIGHRESPRECALC).
srgb = ImageCms.applyTransform(ink, ImageCms.buildTransform(sys.argv[2], sys.argv[3], "CMYK", "RGB",
                                                            renderingIntent=0, flags=0x0400))
open(os.path.join(out, "cmyk8.srgb"), "wb").write(srgb.tobytes())
print(len(jobs))
)PY";

/// The layer as straight R, G, B, A of 16 bits (8-bit contexts scaled by 257).
std::vector<UInt16> documentRGBA16(ODDocumentData* document) {
  // The context's depth decides how its bytes are read, so one function serves grey and colour at
  // 8 and 16 bits. An absent image gives an empty vector, which the callers notice through their
  // size checks.
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!image) return {};
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), rb = CGBitmapContextGetBytesPerRow(image);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  // Starts out at 65535 throughout, which makes a document without an alpha context opaque with no
  // further step.
  std::vector<UInt16> out(w * h * 4, 65535);
  // Puts the word together low byte first, the order the contexts hold their samples in,
  // independent of the machine's own order and of the alignment of p.
  const auto le16 = [](const UInt8* p) { return UInt16(p[0] | p[1] << 8); };
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* p = base + y * rb;
    for (std::size_t x = 0; x < w; ++x) {
      UInt16* o = &out[(y * w + x) * 4];
      // 16 bits are one grey word, 64 bits are colour words with the first three taken, 32 bits
      // are bytes with the colours at 1 to 3 and byte 0 passed over, and 8 bits are one grey byte.
      // Multiplying by 257 spreads a byte over the full range: 255 becomes 65535 and 128 becomes
      // 32896.
      if (bpp == 16) o[0] = o[1] = o[2] = le16(p + 2 * x);
      else if (bpp == 64) o[0] = le16(p + 8 * x), o[1] = le16(p + 8 * x + 2), o[2] = le16(p + 8 * x + 4);
      else if (bpp == 32) o[0] = UInt16(p[4 * x + 1] * 257), o[1] = UInt16(p[4 * x + 2] * 257), o[2] = UInt16(p[4 * x + 3] * 257);
      else if (bpp == 8) o[0] = o[1] = o[2] = UInt16(p[x] * 257);
    }
  }
  // The alpha context holds the complement, 0 for opaque, so it is turned round here: a stored
  // byte of 0 gives 65535 and a stored 255 gives 0. Its depth is looked at separately, since it
  // need not be that of the image.
  if (alpha) {
    const std::size_t abpp = CGBitmapContextGetBitsPerPixel(alpha), arb = CGBitmapContextGetBytesPerRow(alpha);
    const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        out[(y * w + x) * 4 + 3] = UInt16(65535 - (abpp == 16 ? le16(a + y * arb + 2 * x) : a[y * arb + x] * 257));
  }
  return out;
}

/// The image context's four bytes per pixel as they are: C, M, Y, K of a CMYK document
/// before its inks are matched.
Bytes documentInks(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  // Any depth but four bytes a pixel gives an empty result. The callers compare the size with the
  // reference before indexing, so a wrong depth ends in a failed assertion and not in a read past
  // the end.
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 32) return {};
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  Bytes out;
  // Takes 4 * w bytes of each row and steps by the row length, so padding at the end of a row does
  // not get among the inks.
  for (std::size_t y = 0; y < h; ++y) out.insert(out.end(), base + y * rb, base + y * rb + 4 * w);
  return out;
}

/// The same of a 16-bit CMYK document: C, M, Y, K of 16 bits each.
std::vector<UInt16> documentInks16(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  // 64 bits are the four inks of 16 bits; a document brought down to 8 bits would give an empty
  // vector and fail the size check.
  if (!image || CGBitmapContextGetBitsPerPixel(image) != 64) return {};
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t rb = CGBitmapContextGetBytesPerRow(image);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  std::vector<UInt16> out(4 * w * h);
  // Copies whole rows as words in the machine's byte order, 8 bytes for each pixel, again leaving
  // out any padding.
  for (std::size_t y = 0; y < h; ++y) std::memcpy(out.data() + 4 * w * y, base + y * rb, 8 * w);
  return out;
}

/// The ordalith program of the build tree these tests run in; empty when it is not built.
std::filesystem::path builtProgram() { return test::ordalithProgram(); }

// Gathers the result of all files of one sample kind, so that a kind that is wrong throughout
// gives one line and not thousands.
struct KindTally {
  int files = 0;
  int worst = 0;
  int mismatches = 0;
  std::string first;  // where the first mismatch was seen
  void see(int diff, int tolerance, const std::string& file, std::size_t at) {
    // Takes in tolerated differences too, so the report can name a largest difference that is no
    // mismatch.
    worst = std::max(worst, diff);
    // The counter is raised only when the tolerance is exceeded, because && stops before it
    // otherwise, and its old value 0 marks the first case. Later mismatches count but do not
    // replace the place already noted.
    if (diff > tolerance && mismatches++ == 0) first = file + " at sample " + std::to_string(at);
  }
};

// The first part of the file name picks the reference and the tolerance, and the samples are
// compared at the depth the document must keep. Afterwards the same CMYK inks are matched into
// sRGB, once through finishLoadedDocument and once through the whole program.
TEST(TIFFReader, EverySampleKindLayoutAndCompressionMatchesAnIndependentDecoder) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::havePillow() && test::haveTool("tiffcp") &&
                           test::haveTool("tiff2rgba") && test::haveTool("convert"),
                       "Debian's python3-numpy, python3-pil, libtiff-tools and ImageMagick");
  const std::string cmykProfile = ColorSyncGenericCMYKProfilePath();
  OD_REQUIRE_INSTALLED(!cmykProfile.empty(), "a CMYK profile (libgs-common)");
  // The folder has to be set before sRGB.icc is looked up, and the path found is handed to the
  // script. The reference conversion must use the same two profiles as the reader, otherwise the
  // comparison of matched colours would measure the profiles.
  ColorSyncSetResourceFolder(std::string(OD_SOURCE_DIR) + "/Resources/Profiles");
  installProfileLocations({});
  const std::string srgbProfile = ColorSyncResourceProfilePath("sRGB.icc");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), std::string(kReadWholeScript) + kSampleKindsScript,
                              folder.path() + " " + cmykProfile + " " + srgbProfile))
      << test::captureCommand("cat " + folder.file("python.log"));

  std::map<std::string, KindTally> tallies;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".tif" || name.find(".src.") != std::string::npos) continue;
    SCOPED_TRACE(name);
    // Everything before the first underscore: cmyk8_lzwp2_strip.tif gives cmyk8. A kind name in
    // the script must therefore not hold an underscore itself.
    const std::string kind = name.substr(0, name.find('_'));
    const bool jpeg = name.find("_jpeg_") != std::string::npos;
    const std::string path = entry.path().string();
    // Neither tool reads grey with alpha in separate planes or tiles as in strips
    // (tiff2rgba premultiplies there alone, ImageMagick loses the alpha of planes): the
    // same samples' reference from chunky strips.
    const std::string reference = kind.rfind("la", 0) == 0 && (name.find("_planar") != std::string::npos ||
                                                              name.find("_tile") != std::string::npos)
                                      ? folder.file(kind + "_none_strip.tif")
                                      : path;
    TiffRead r;
    // References into a std::map stay valid while other kinds are added. The file is counted
    // before it is read, so the tally also covers files that fail to open.
    KindTally& tally = tallies[kind];
    ++tally.files;
    if (!r.read(test::readFileBytes(path), name)) {
      // Noted as a failure without leaving the test, so that one unreadable file does not hide the
      // result of the rest of the matrix.
      ADD_FAILURE() << "not read: " << r.context->messageStr;
      continue;
    }
    // Has to stand before the next branch, whose test for the prefix cmyk would take this kind as
    // well and look for 8-bit inks.
    if (kind == "cmyk16") {
      // 16-bit inks kept at 16 bits, as read.
      EXPECT_EQ(r.rec()->QuellDatenSindCMYK, 1);
      EXPECT_EQ(r.rec()->BitsProPixel, 64);
      const std::vector<UInt16> inks = documentInks16(r.document.get());
      const Bytes expected = test::readFileBytes(path + ".cmyka");
      // The reference has five words a pixel, the four inks and an alpha, which makes ten bytes:
      // 75 * 53 = 3,975 pixels and 39,750 bytes. The document's vector holds the four inks alone,
      // hence the division by 4.
      ASSERT_EQ(inks.size() / 4 * 10, expected.size());
      for (std::size_t i = 0; i < inks.size() / 4; ++i)
        for (std::size_t c = 0; c < 4; ++c)
          tally.see(std::abs(int(inks[4 * i + c]) - int(expected[10 * i + 2 * c] | expected[10 * i + 2 * c + 1] << 8)),
                    0, name, 4 * i + c);
    } else if (kind.rfind("cmyk", 0) == 0) {
      // The inks as read, and the alpha of the fifth sample; JPEG within its rounding.
      EXPECT_EQ(r.rec()->QuellDatenSindCMYK, 1);
      const Bytes expected = test::readFileBytes(path + ".cmyka");
      // Inks and alpha are taken from the freshly read document, before any finishing. After the
      // inks have been matched the same bytes would hold screen colours.
      const Bytes inks = documentInks(r.document.get());
      const Bytes rgba = r.rgba();
      // Serves both cmyk8 and cmyka8: the reference holds five bytes a pixel either way, and for
      // the kind without alpha the fifth byte has to agree with the opaque alpha the document
      // reports.
      ASSERT_EQ(inks.size() / 4 * 5, expected.size());
      for (std::size_t i = 0; i < inks.size() / 4; ++i) {
        for (int c = 0; c < 4; ++c)
          tally.see(std::abs(inks[4 * i + c] - expected[5 * i + c]), jpeg ? 2 : 0, name, 4 * i + c);
        tally.see(std::abs(rgba[4 * i + 3] - expected[5 * i + 4]), 0, name, 4 * i + 3);
      }
    } else if (kind.find("16") != std::string::npos || kind.find("12") != std::string::npos) {
      // Kept at 16 bits: 16-bit grey or 64-bit colour, compared at 16 bits. Associated
      // colours are made straight here and by ImageMagick alike, one level apart at most.
      EXPECT_EQ(r.rec()->BitsProPixel, kind[0] == 'l' && kind.size() == 3 ? 16 : 64);
      const std::vector<UInt16> got = documentRGBA16(r.document.get());
      const Bytes raw = test::readFileBytes(reference + ".rgba16");
      // Four words a pixel on one side, eight bytes on the other. Checked before the loop, which
      // indexes the reference by the size of the document's vector.
      ASSERT_EQ(got.size() * 2, raw.size());
      const bool associated = kind.find("rgbaa") == 0;
      for (std::size_t i = 0; i < got.size(); i += 4) {
        // Reads a sample of the current pixel low byte first, as ImageMagick was told to write it.
        const auto ref = [&](std::size_t c) { return int(raw[2 * (i + c)] | raw[2 * (i + c) + 1] << 8); };
        const int a = ref(3);
        tally.see(std::abs(int(got[i + 3]) - a), 0, name, i + 3);
        // At alpha 0 an associated colour is 0 whatever it was before, so no decoder can bring it
        // back and the two may fill it differently. For straight alpha the colours are still
        // compared.
        if (associated && a == 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
          tally.see(std::abs(int(got[i + c]) - ref(c)), associated ? 1 : 0, name, i + c);
      }
    } else {
      // tiff2rgba's colours (associated but for grey) against the document's straight ones.
      const Bytes expected = test::readFileBytes(reference + ".rgba");
      const Bytes got = r.rgba();
      ASSERT_EQ(got.size(), expected.size());
      // True for rgba8 and for rgbaa8, since tiff2rgba gives both with associated colours. rgb8
      // does not begin with rgba, and grey with alpha is left straight by the tool, so those are
      // compared as they are.
      const bool associated = kind.rfind("rgba", 0) == 0;
      for (std::size_t i = 0; i < got.size(); i += 4) {
        const int a = got[i + 3];
        for (std::size_t c = 0; c < 4; ++c) {
          int mine = got[i + c];
          const bool premultiplied = associated && c < 3 && a != 255;
          // For example a straight 100 under alpha 64 becomes (6400 + 127) / 255 = 25. One level
          // of tolerance covers the other tool's rounding of the same product.
          if (premultiplied) mine = (mine * a + 127) / 255;
          tally.see(std::abs(mine - int(expected[i + c])), jpeg ? 3 : premultiplied ? 1 : 0, name, i + c);
        }
      }
    }
  }
  // The verdict comes after all files have been read, one line a kind, with the number of files,
  // the largest difference and the place of the first mismatch.
  for (const auto& [kind, tally] : tallies)
    EXPECT_EQ(tally.mismatches, 0) << kind << ": " << tally.files << " files, largest difference " << tally.worst
                                   << ", first in " << tally.first;
  // The script makes 15 kinds: twelve built from arrays, two with associated alpha and one
  // bilevel. At least 14 of them have to have left files behind, otherwise whole kinds went
  // unchecked without a word.
  EXPECT_GE(tallies.size(), 14u);

  // The inks matched into sRGB under the preferred (perceptual) intent, as lcms2 does it:
  // paper white is white, not the paper colour of absolute colorimetric.
  const Bytes srgb = test::readFileBytes(folder.file("cmyk8.srgb"));
  // Strips, tiles and separate planes of the same inks. The reader has to hand the same four bytes
  // to the matching whichever way they were laid out.
  for (const char* file : {"cmyk8_none_strip.tif", "cmyk8_lzw_tile.tif", "cmyk8_zip_planar.tif"}) {
    SCOPED_TRACE(file);
    TiffRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(file)), file));
    // The reader leaves the inks as they are; this step turns them into colours. Without it the
    // comparison below would set ink amounts against sRGB values.
    ASSERT_TRUE(finishLoadedDocument(r.context.get(), r.document.get(), 0, true, 1, false));
    const Bytes got = r.rgba();
    // The reference holds three bytes a pixel, the document's pixels four with the alpha.
    ASSERT_EQ(got.size() / 4 * 3, srgb.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size() / 4; ++i)
      for (std::size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[4 * i + c] - srgb[3 * i + c]));
    EXPECT_LE(worst, 2);
    // The script sets the inks of the first four by four pixels to 0, so pixel 0 is bare paper.
    // Checked on its own because a tint of the paper is the plainest sign that the wrong intent
    // was used.
    EXPECT_GE(std::min({got[0], got[1], got[2]}), 250) << "paper white";
  }

  // Through the program itself, read back by Pillow: paper white stays white and cyan
  // ink stays cyan whatever the layout.
  const std::filesystem::path program = builtProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  for (const char* file : {"cmyk8_lzwp2_strip.tif", "cmyk8_packbits_tile.tif", "cmyk8_none_planar.tif"}) {
    SCOPED_TRACE(file);
    const std::string png = folder.file(std::string(file) + ".png");
    ASSERT_TRUE(test::runCommand(program.string() + " -convert " + folder.file(file) + " -to " + png,
                                 folder.file("ordalith.log")))
        << test::captureCommand("cat " + folder.file("ordalith.log"));
    const std::string dump = png + ".rgb";
    // Pillow turns the PNG into plain RGB bytes, so the check does not depend on any reading code
    // of this program.
    ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                                 png + " " + dump));
    const Bytes got = test::readFileBytes(dump);
    // Four rows of 75 pixels, 900 bytes, which covers both pixels looked at below and keeps their
    // addresses inside the buffer.
    ASSERT_GE(got.size(), 3u * 75 * 4);
    // The picture is 75 pixels wide, so pixel (1, 1) is number 76 and starts at byte 228. It lies
    // one pixel inside the white corner and (5, 1) one inside the cyan one, away from the
    // picture's edge.
    const UInt8* white = &got[3 * (75 + 1)];  // pixel (1, 1): no ink
    const UInt8* cyan = &got[3 * (75 + 5)];   // pixel (5, 1): full cyan ink
    EXPECT_GE(std::min({white[0], white[1], white[2]}), 230);  // absolute colorimetric gives 216
    EXPECT_LE(cyan[0], 100);
    EXPECT_GE(cyan[2], 180);
  }
}

// Pillow makes a noisy RGB picture larger than the size from which files are mapped
// rather than read; tiffcp lays it out as one strip, as strips, tiles and planes.
constexpr const char* kLargeLayoutsScript = R"PY(
import os, random, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 1811, 1733
random.seed(11)
im = Image.frombytes("RGB", (W, H), random.randbytes(W * H * 3))
src = os.path.join(out, "one_strip.tif")
im.save(src, compression="raw")
open(os.path.join(out, "src.rgb"), "wb").write(im.tobytes())
layouts = {"strips": ["-c", "none", "-r", "37"], "tiles": ["-c", "none", "-t", "-w", "128", "-l", "64"],
           "planes": ["-c", "none", "-p", "separate", "-r", "100"], "lzw": ["-c", "lzw", "-r", "64"]}
for name, args in layouts.items():
    subprocess.run(["tiffcp"] + args + [src, os.path.join(out, name + ".tif")], check=True)
)PY";

// A large file is read from its mapped pages, which the decoding gives back as it goes:
// every layout gives Pillow's pixels through the program.
TEST(TIFFReader, LargeFilesDecodeFromTheirMappedPages) {
  // Goes through the program and not through TiffRead, because TiffRead gets its bytes in memory
  // while here the way the program opens a file is what matters.
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp"), "Debian's python3-pil and libtiff-tools");
  const std::filesystem::path program = builtProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kLargeLayoutsScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes source = test::readFileBytes(folder.file("src.rgb"));
  // Makes sure the file is past 8 MiB, 8,388,608 bytes. The pixels alone are 1811 * 1733 * 3 =
  // 9,415,389 bytes; a smaller picture would be read in the ordinary way and the test would pass
  // without touching mapped pages.
  ASSERT_GT(std::filesystem::file_size(folder.file("one_strip.tif")), std::uintmax_t(8) << 20);
  const char* const names[] = {"one_strip", "strips", "tiles", "planes", "lzw"};
  // Collects the paths as arguments, each with a space before it, for the single Python call after
  // the loop.
  std::string outputs;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string out = folder.file(std::string(name) + ".out.tif");
    ASSERT_TRUE(test::runCommand(program.string() + " -convert " + folder.file(std::string(name) + ".tif") +
                                     " -format TIF -to " + out,
                                 folder.file("ordalith.log")))
        << test::captureCommand("cat " + folder.file("ordalith.log"));
    outputs += " " + out;
  }
  // One Python run reads every file the program wrote.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image\n"
                               "for p in sys.argv[1:]: open(p + '.rgb', 'wb').write(Image.open(p).convert('RGB').tobytes())\"" +
                               outputs));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // The picture is random noise, so a strip, tile or plane put in the wrong place, or a page
    // given back too early, cannot pass unnoticed as it might in a smooth picture.
    EXPECT_TRUE(test::readFileBytes(folder.file(std::string(name) + ".out.tif.rgb")) == source);
  }
}

// Rows read from the file's pages only as the steps come to them: a file another program
// shortened meanwhile gives zeros for the pages that went, and the load is then marked
// damaged (a conversion does not keep what it wrote); a file left whole is not.
TEST(TIFFReader, RowsReadFromAFileShortenedMeanwhileMarkTheLoadDamaged) {
  constexpr UInt32 kSide = 256;
  // Values run from 1 to 251 and are never 0, so a zero among the decoded rows can only stand for
  // a page that went.
  Bytes strip(std::size_t(kSide) * kSide * 3);
  for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = UInt8(1 + i % 251);
  const Bytes file = buildTiff({imagePage(kSide, kSide, {8, 8, 8}, 2, strip)});
  // The whole file runs through the same steps as the shortened one. It shows that the mark comes
  // from the shortening and not from reading rows late.
  for (const bool shortened : {true, false}) {
    SCOPED_TRACE(shortened ? "shortened" : "whole");
    test::TestFolder folder;
    folder.write("rows.tif", std::string(file.begin(), file.end()));
    const FSRef ref = folder.ref("rows.tif");
    TiffRead r;
    // Set before the read: it allows the reader to leave the rows in the file until they are asked
    // for.
    r.context->pictureRowsInOrder = true;
    // The mark is shared by all reads, so one left by an earlier test would make the first check
    // fail.
    clearIncompleteImageData();
    // A copy, because the reader may rewrite the bytes it is given, and file is needed again for
    // the second pass.
    Bytes bytes = file;
    // Called directly and not through TiffRead::read, since the reader needs the reference to the
    // file on disk to fetch rows from it later.
    ASSERT_TRUE(readTIFFImage(r.context.get(), r.document.get(), bytes.data(), SInt64(bytes.size()), &ref, "rows.tif",
                              1, nullptr, false, 0, 0, nullptr, &r.shown));
    CGContextRef image = getCurrentImageContext(r.document.get());
    // The condition the whole test rests on. Had the rows been decoded already, shortening the
    // file now would change nothing and the checks after it would be about something else.
    ASSERT_TRUE(CGBitmapContextHasPendingRows(image)) << "the rows are read as they are asked for";
    EXPECT_FALSE(incompleteImageDataReported());
    if (shortened) {
      // Leaves 4,096 bytes of a file that holds 256 * 256 * 3 = 196,608 bytes of pixels, so almost
      // all rows lose their source.
      ASSERT_EQ(::truncate(folder.at("rows.tif").c_str(), 4096), 0);
    }
    // Asking for the pixels makes the pending rows be read, so the mark can be set no earlier than
    // here. The pointer has to be valid in both passes: lost pages give zeros, not a failure.
    const auto* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(incompleteImageDataReported(), shortened);
    if (shortened) {
      EXPECT_NE(incompleteImageDataReason().find("shortened by another program"), std::string::npos);
    }
    // Cleared again so that the damage made on purpose here is not charged to the next test.
    clearIncompleteImageData();
  }
}

// JPEG holds CMYK with alpha only in separate planes, one stream a plane: the alpha of the
// fifth plane is kept, and inks and alpha are what libtiff decodes (its decode written out
// uncompressed by tiffcp and read by ImageMagick; tiff2rgba refuses separate CMYK planes).
TEST(TIFFReader, JPEGCMYKWithAlphaKeepsItsAlpha) {
  // The script keeps two copies of each picture: the JPEG file for the reader, and libtiff's
  // decoding of it written without compression. The comparison is therefore with the decoded JPEG
  // and not with the original samples, and the loss of the coding does not count.
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy") && test::haveTool("tiffcp") && test::haveTool("convert"),
                       "Debian's python3-numpy, libtiff-tools and ImageMagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import os, subprocess, sys
import numpy as np
out = sys.argv[1]
y, x = np.mgrid[0:40, 0:56]
samples = np.dstack([(x * 4) % 256, (y * 6) % 256, (x + y) * 2 % 256, x * y % 256, (x * 9 + y * 5) % 256])
open(os.path.join(out, "src.cmyka"), "wb").write(samples.astype(np.uint8).tobytes())
subprocess.run(["convert", "-size", "56x40", "-depth", "8", "cmyka:" + os.path.join(out, "src.cmyka"),
                "-compress", "none", os.path.join(out, "src.tif")], check=True)
for name, layout in (("strips", ["-r", "16"]), ("tiles", ["-t", "-w", "32", "-l", "32"])):
    dst = os.path.join(out, name + ".tif")
    subprocess.run(["tiffcp", "-c", "jpeg", "-p", "separate"] + layout + [os.path.join(out, "src.tif"), dst], check=True)
    subprocess.run(["tiffcp", "-c", "none", dst, dst + ".plain.tif"], check=True)
    subprocess.run(["convert", dst + ".plain.tif", "-depth", "8", "cmyka:" + dst + ".cmyka"], check=True)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"strips.tif", "tiles.tif"}) {
    SCOPED_TRACE(name);
    TiffRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name)) << r.context->messageStr;
    EXPECT_EQ(r.rec()->QuellDatenSindCMYK, 1);
    // Needed before the samples are compared: without an alpha context the document would report
    // opaque pixels and the message would be about levels, not about a plane that was dropped.
    ASSERT_NE(getCurrentAlphaContext(r.document.get()), nullptr);
    const Bytes expected = test::readFileBytes(folder.file(std::string(name) + ".cmyka"));
    const Bytes inks = documentInks(r.document.get());
    const Bytes rgba = r.rgba();
    // Four inks a pixel in the document against five bytes in the reference, as in the larger CMYK
    // comparison above.
    ASSERT_EQ(inks.size() / 4 * 5, expected.size());
    int worstInk = 0, worstAlpha = 0;
    for (std::size_t i = 0; i < inks.size() / 4; ++i) {
      for (int c = 0; c < 4; ++c) worstInk = std::max(worstInk, std::abs(inks[4 * i + c] - expected[5 * i + c]));
      // The fifth plane is its own JPEG stream and so has its own small error. Kept apart from the
      // inks so a failure tells which of the two went wrong.
      worstAlpha = std::max(worstAlpha, std::abs(rgba[4 * i + 3] - expected[5 * i + 4]));
    }
    // Both decoders' inverse DCTs round alike within a level or two.
    EXPECT_LE(worstInk, 2);
    EXPECT_LE(worstAlpha, 2);
  }
}

// ---- Edge cases of the reader -----------------------------------------------------------------

Bytes grey8(UInt32 w, UInt32 h, UInt8 seed = 0) {
  // A pattern that can be computed again anywhere: byte i is i * 7 + seed modulo 256, so byte 5 is
  // 35 with seed 0. Neighbours always differ, which shows a pixel shifted by one.
  Bytes b(std::size_t(w) * h);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = UInt8(i * 7 + seed);
  return b;
}

TiffPage greyPage(UInt32 w, UInt32 h, UInt8 seed = 0) { return imagePage(w, h, {8}, 1, grey8(w, h, seed)); }

// The same bytes are read under two names, so the extension alone decides. The refusal must also
// be silent: shown stays 0, which leaves the caller free to try another reader before any message
// is given.
TEST(TIFFReader, ExtensionRW2IsRefusedAtOnce) {
  const Bytes file = buildTiff({greyPage(4, 3)});
  TiffRead a, b;
  EXPECT_FALSE(a.read(file, "photo.rw2"));
  EXPECT_EQ(a.shown, 0);
  EXPECT_TRUE(b.read(file, "photo.tif"));
  // Pixel 5 of a picture four wide is the second one of the second row, with the value 35. Being
  // off the first row it also catches a wrong row length.
  EXPECT_EQ(b.rgba()[4 * 5], grey8(4, 3)[5]);
}

// The header's version word: TIFF's and the camera raw files' built on its layout read,
// any other (a flipped bit among them) is no TIFF file.
TEST(TIFFReader, VersionWordsOfTheLayoutReadAndNoOther) {
  const struct Case {
    bool littleEndian;
    UInt8 version[2];  // as stored
    const char* name;
    bool reads;
  } cases[] = {
      {true, {42, 0}, "a.tif", true},       {false, {0, 42}, "a.tif", true},
      {true, {'R', 'O'}, "a.orf", true},    {true, {'R', 'S'}, "a.orf", true},
      {false, {'O', 'R'}, "a.orf", true},   {true, {0x55, 0}, "a.rwl", true},
      {true, {42 ^ 0x10, 0}, "a.tif", false}, {true, {42, 1}, "a.tif", false},
      {false, {42, 0}, "a.tif", false},     {true, {0, 0}, "a.orf", false},
  };
  for (const Case& c : cases) {
    Bytes file = buildTiff({greyPage(4, 3)}, c.littleEndian);
    // buildTiff has written a regular file in the wanted byte order; the two bytes after the order
    // mark are then replaced as they are stored. The rest of the file stays sound, so the version
    // word alone decides the outcome.
    file[2] = c.version[0], file[3] = c.version[1];
    TiffRead r;
    // The name goes along because its extension may matter: the raw variants are tried under their
    // own extensions, the plain TIFF word under tif.
    EXPECT_EQ(r.read(file, c.name), c.reads) << c.name << " " << int(c.version[0]) << "," << int(c.version[1]);
    if (c.reads) {
      EXPECT_EQ(r.rgba()[4 * 5], grey8(4, 3)[5]) << c.name;
    }
  }
}

TEST(TIFFReader, PageChoiceByPreferenceAndThumbnailPairs) {
  // sizes are the pages in file order, kind is the value of multipageOpenKindTIFF. The pages
  // differ in width, so the width of the document tells which one was opened.
  struct Case {
    std::vector<std::pair<UInt32, UInt32>> sizes;
    std::int64_t kind;
    bool preview;
    SInt64 wantWidth;
    SInt32 wantPages;
  };
  const Case cases[] = {
      {{{30, 20}, {31, 20}, {32, 20}}, 2, false, 30, 0},             // middle of three: page 0
      {{{30, 20}, {31, 20}, {32, 20}, {33, 20}}, 2, false, 31, 0},   // middle of four: page 1
      {{{30, 20}, {31, 20}, {32, 20}}, 3, false, 32, 0},             // last
      {{{30, 20}, {31, 20}, {32, 20}}, 4, false, 31, 0},             // multipageOpenPage 2
      {{{16, 16}, {640, 480}}, 0, false, 640, 0},                    // icon and image: one page
      {{{800, 600}, {100, 75}}, 0, false, 800, 0},                   // image and thumbnail
      {{{800, 600}, {199, 149}}, 0, true, 199, 0},                   // thumbnail serves a preview
      {{{30, 20}, {31, 20}, {32, 20}}, 1, false, 30, 0},             // first
  };
  for (const Case& c : cases) {
    // Labels the case by its page count and kind, so three pages with kind 2 show as 32 in a
    // failure.
    SCOPED_TRACE(c.sizes.size() * 10 + std::size_t(c.kind));
    std::vector<TiffPage> pages;
    for (auto [w, h] : c.sizes) pages.push_back(greyPage(w, h));
    TiffRead r;
    // Both preferences have to be in place before the read, which is when the page is chosen. The
    // page number is set in all cases but counts for kind 4 only, and it counts from 1: the value
    // 2 opens the page 31 pixels wide.
    r.context->userDefaults()->setValueForKey(PropertyValue(c.kind), "multipageOpenKindTIFF");
    r.context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(2)), "multipageOpenPage");
    // The preview size is passed whether or not a preview is asked for. With 800 and 199 pixels in
    // the file, the preview flag alone decides that the small page is good enough for 100 by 100.
    ASSERT_TRUE(r.read(buildTiff(pages), "p.tif", c.preview, 100, 100));
    EXPECT_EQ(getImageWidth(r.document.get()), c.wantWidth);
    // Expected to be 0 in all these cases: a page picked by preference, or a picture with its
    // thumbnail, is opened as a single picture and the count of pages is not set.
    EXPECT_EQ(r.rec()->Seiten, c.wantPages);
  }
}

TEST(TIFFReader, ResolutionUnits) {
  struct Case {
    double unit, x;
    double want;
  };
  // Unit 3 is the centimetre and 2 the inch, so 100 a centimetre gives 254 dpi and 300 an inch
  // stays 300. Very small values are replaced: 3 a centimetre would be 7.62 dpi and 5 an inch just
  // 5, yet both come out at about 72, the first as 28.346 * 2.54.
  for (const Case& c : {Case{3, 3, 28.346 * 2.54}, Case{2, 5, 72}, Case{2, 300, 300}, Case{3, 100, 254}}) {
    TiffPage p = greyPage(4, 4);
    // The resolutions are rationals, numerator then denominator, here over 1. X and Y get the same
    // value, and both are checked.
    p.set(282, 5, {c.x, 1}).set(283, 5, {c.x, 1}).set(296, 3, {c.unit});
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({p})));
    EXPECT_NEAR(r.rec()->Xdpi, c.want, 1e-6);
    EXPECT_NEAR(r.rec()->Ydpi, c.want, 1e-6);
  }
}

TEST(TIFFReader, OldAndNewStyleLZWAndAMisplacedStripOffset) {
  const Bytes pixels = grey8(300, 40, 3);
  // The two styles differ in how the codes are packed, and the file does not say which it uses, so
  // the reader has to find out from the data. The pixels are the same both times.
  for (bool oldStyle : {false, true}) {
    SCOPED_TRACE(oldStyle);
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({imagePage(300, 40, {8}, 1, test::encodeLZW(pixels, oldStyle), 5)})));
    const Bytes got = r.rgba();
    int wrong = 0;
    // Grey comes back as equal red, green and blue, so looking at the red byte of each pixel is
    // enough. Mismatches are counted so that a broken decoder gives one failure and not 12,000.
    for (std::size_t i = 0; i < pixels.size(); ++i) wrong += got[4 * i] != pixels[i];
    EXPECT_EQ(wrong, 0);
  }
  // StripOffsets holding the offset of a LONG that holds the strip's offset.
  const Bytes codes = test::encodeLZW(pixels, false);
  TiffPage p = imagePage(300, 40, {8}, 1, codes, 5);
  // A second blob of four zero bytes, filled in once the layout of the file is known. StripOffsets
  // is then made to point at it instead of at the strip.
  p.blobs.push_back({0, 0, 0, 0});
  p.tags[273].blob = 1;
  Bytes file = buildTiff({p});
  // The pointer block is the second blob: find it and point it at the strip.
  std::size_t stripAt = 0, pointerAt = 0;
  // The builder chooses where blobs go, so the strip is found by searching for its own codes, from
  // 8 on to step over the header.
  for (std::size_t i = 8; i + codes.size() <= file.size(); ++i)
    if (std::equal(codes.begin(), codes.end(), file.begin() + std::ptrdiff_t(i))) {
      stripAt = i;
      break;
    }
  // Blobs follow one another at even offsets, so an odd length is rounded up by one: a strip at 8
  // with 101 bytes puts the pointer at 110.
  pointerAt = stripAt + codes.size() + (codes.size() % 2);
  // Writes the low two bytes of a little-endian LONG and leaves the upper two at 0, so the strip
  // has to begin below 65,536.
  file[pointerAt] = UInt8(stripAt), file[pointerAt + 1] = UInt8(stripAt >> 8);
  TiffRead r;
  ASSERT_TRUE(r.read(file));
  // Pixel 1000 is 7000 + 3 modulo 256, which is 91. It lies in the fourth row, so the strip was
  // really decoded from its true place.
  EXPECT_EQ(r.rgba()[4 * 1000], pixels[1000]);
}

TEST(TIFFReader, FloatGreyTilesMapThroughTheSampleRange) {
  // A 16 × 16 tile of floats 0.5, with 2.0 and NaN in the first two pixels. With both
  // range values set the own tile decoder maps them; with SMinSampleValue 0 the platform
  // reader takes the samples as 0 to 1.
  Bytes tile(16 * 16 * 4);
  // Pixel 0 lies above both ranges tried here and pixel 1 is no number; they have to end at full
  // white and at black, not at a wrapped or arbitrary value.
  for (int i = 0; i < 256; ++i) {
    float f = i == 0 ? 2.0f : i == 1 ? std::nanf("") : 0.5f;
    std::memcpy(&tile[std::size_t(4 * i)], &f, 4);
  }
  // The two ranges take different roads to the same answer. For 0.25 to 0.75 the value 0.5 maps to
  // (0.5 - 0.25) / 0.5 = 0.5, and for 0 to 1 it is 0.5 already, so either way about 32767 at 16
  // bits and 127 at 8.
  for (auto [low, high] : {std::pair{0.25, 0.75}, std::pair{0.0, 1.0}}) {
    SCOPED_TRACE(low);
    TiffPage p;
    p.set(256, 4, {16}).set(257, 4, {16}).set(258, 3, {32}).set(259, 3, {1}).set(262, 3, {1}).set(277, 3, {1});
    // Tag 339 with the value 3 says the samples are floating point; 340 and 341 are the lowest and
    // highest sample value, stored as floats themselves.
    p.set(339, 3, {3}).set(340, 11, {low}).set(341, 11, {high}).set(322, 3, {16}).set(323, 3, {16});
    p.set(325, 4, {double(tile.size())});
    p.blob(324, tile);
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({p}))) << r.context->messageStr;
    CGContextRef image = getCurrentImageContext(r.document.get());
    // Float samples have to arrive as 16-bit grey; a document cut down to 8 bits would pass the
    // comparisons below and lose its depth unnoticed.
    ASSERT_EQ(CGBitmapContextGetBitsPerPixel(image), 16u);
    const Bytes got = r.rgba();
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(got[4], 0);
    EXPECT_NEAR(got[8], 127, 1) << "0.5 becomes about 32767";
  }
  // The same tile LZW-compressed with horizontal differencing of the 32-bit samples.
  Bytes differenced = tile;
  for (int y = 0; y < 16; ++y)
    for (int x = 15; x >= 1; --x) {
      UInt32 a, b;
      std::memcpy(&a, &tile[std::size_t(4 * (16 * y + x))], 4);
      std::memcpy(&b, &tile[std::size_t(4 * (16 * y + x - 1))], 4);
      // The difference is taken on the bit patterns as whole numbers and may wrap below 0; adding
      // it up again modulo 2^32 restores the pattern exactly. Two neighbours of 0.5 have the same
      // pattern, so from the fourth pixel of the first row on the stored difference there is 0.
      const UInt32 d = a - b;
      std::memcpy(&differenced[std::size_t(4 * (16 * y + x))], &d, 4);
    }
  const Bytes codes = test::encodeLZW(differenced, false);
  TiffPage p;
  p.set(256, 4, {16}).set(257, 4, {16}).set(258, 3, {32}).set(259, 3, {5}).set(262, 3, {1}).set(277, 3, {1});
  p.set(339, 3, {3}).set(340, 11, {0.25}).set(341, 11, {0.75}).set(322, 3, {16}).set(323, 3, {16});
  // Predictor 2 is horizontal differencing. Left out, the reader would take the differences for
  // the samples themselves and almost all pixels would come out black.
  p.set(317, 3, {2}).set(325, 4, {double(codes.size())});
  p.blob(324, codes);
  TiffRead r;
  ASSERT_TRUE(r.read(buildTiff({p}))) << r.context->messageStr;
  const Bytes got = r.rgba();
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[8], 127);
  // Pixel 200 lies in row 12 of 16. A predictor that carried its sum over from one row to the next
  // would be wrong there although the first row looks right.
  EXPECT_EQ(got[4 * 200], 127);
}

TEST(TIFFReader, WhiteIsZeroAndTheInvertPreference) {
  // One byte of bits per row: 0b10000000 → first pixel set.
  const Bytes bits = {0x80, 0x00};
  for (bool invert : {false, true}) {
    TiffRead r;
    // Set before the read, since the reader applies it while finishing the picture. It is written
    // in both passes, so the outcome does not hang on a value left from elsewhere.
    r.context->stdUserDefaults()->setBool(invert, "ODTIFFInvertUponOpening");
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {1}, 0, bits)})));
    const Bytes got = r.rgba();
    // Two reversals can meet here. WhiteIsZero makes the set bit black, and the preference turns
    // the result round once more, so the same bit ends up white; checking the clear bit beside it
    // rules out a picture of one flat colour.
    EXPECT_EQ(got[0], invert ? 255 : 0) << "a set bit of WhiteIsZero is black";
    EXPECT_EQ(got[4], invert ? 0 : 255);
  }
}

TEST(TIFFReader, SixteenBitColourIsOwnDecodedUncompressedAndLZWAlike) {
  // Eight by two pixels of three samples of two bytes, 96 bytes. The low byte is set to i and the
  // high byte to i * 3, so beyond the first sample the two halves of a word can be told apart.
  Bytes samples(8 * 2 * 3 * 2);
  for (std::size_t i = 0; i < samples.size(); i += 2) samples[i] = UInt8(i), samples[i + 1] = UInt8(i * 3);
  {
    TiffRead r;
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {16, 16, 16}, 2, samples)})));
    // 64 and not 48: three 16-bit colours are held in a pixel of four words.
    EXPECT_EQ(r.rec()->BitsProPixel, 64);
    EXPECT_EQ(r.rgba()[0], samples[1]) << "the high byte of a little-endian sample";
  }
  {
    TiffRead r;
    // The same samples through LZW take another decoding path and must end in a document of the
    // same depth, not in one reduced to 8 bits.
    ASSERT_TRUE(r.read(buildTiff({imagePage(8, 2, {16, 16, 16}, 2, test::encodeLZW(samples, false), 5)})));
    EXPECT_EQ(r.rec()->BitsProPixel, 64) << "compressed samples keep their depth too";
    EXPECT_EQ(r.rgba()[0], samples[1]);
  }
}

// The roads beside the main one, each with the writer that makes its file: tifffile's
// BigTIFF, float samples of 16, 32 and 64 bits and tiles, and tiffcp's BigTIFF and PackBits read to
// the samples written (floats clamped to 0…1), and tiffcp's tiles, strips and G4 alike;
// their damaged copies (cuts, a smashed tile, a BitsPerSample of one value where it was
// an offset, RGB with one sample, a PackBits run past its strip, a Deflate stream whose
// check fails, a tile or strip missing or short, offsets of a type of no offsets) are
// reported damaged or refused, never read whole.
TEST(TIFFReader, EveryRoadReadsItsWritersFileAndReportsItsDamage) {
  // The script leaves two sorts of files: a .want beside a sound .tif, holding the RGB bytes it
  // must give, and a .bad file that must not pass as whole. For many of the damaged files it also
  // makes sure that libtiff or zlib refuses them, so the reader is not asked to be stricter than
  // they are.
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile") && test::haveTool("tiffcp"),
                       "Debian's python3-tifffile and libtiff-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import os, struct, subprocess, sys
import numpy as np, tifffile
out = sys.argv[1]
y, x = np.mgrid[0:40, 0:48]
rgb8 = np.stack([x * 5, y * 6, (x + y) * 2], -1).astype(np.uint8)
unit = np.stack([x / 47.0 * 1.2 - 0.1, y / 39.0, (x + y) / 86.0], -1)
def sound(name, array, want, **kw):
    tifffile.imwrite(os.path.join(out, name + ".tif"), array, **kw)
    open(os.path.join(out, name + ".want"), "wb").write(want.astype(np.uint8).tobytes())
def unit8(a):
    a = np.clip(a.astype(np.float64), 0, 1) * 255
    return np.floor(a + 0.5)
sound("bigtiff", rgb8, rgb8, bigtiff=True, photometric="rgb")
sound("float64-grey", unit[..., 0], np.stack([unit8(unit[..., 0])] * 3, -1))
sound("float16-rgb", unit.astype(np.float16), unit8(unit.astype(np.float16)), photometric="rgb")
sound("float32-rgb-deflate", unit.astype(np.float32), unit8(unit.astype(np.float32)), photometric="rgb",
      compression="zlib", rowsperstrip=8)
sound("float32-grey-tiles", unit[..., 1].astype(np.float32), np.stack([unit8(unit[..., 1].astype(np.float32))] * 3, -1),
      tile=(16, 16), compression="zlib")
sound("int32-rgb", (rgb8.astype(np.uint32) * 16843009), rgb8, photometric="rgb")
subprocess.run(["tiffcp", "-8", os.path.join(out, "float32-rgb-deflate.tif"), os.path.join(out, "bigtiff-tiffcp.tif")],
               check=True)
os.link(os.path.join(out, "float32-rgb-deflate.want"), os.path.join(out, "bigtiff-tiffcp.want"))
sound("rgb8-raw", rgb8, rgb8, photometric="rgb")
subprocess.run(["tiffcp", "-c", "packbits", os.path.join(out, "rgb8-raw.tif"), os.path.join(out, "rgb8-packbits.tif")],
               check=True)
os.link(os.path.join(out, "rgb8-raw.want"), os.path.join(out, "rgb8-packbits.want"))
sound("rgb8-deflate", rgb8, rgb8, photometric="rgb", compression="zlib")
sound("rgb8-deflate-predictor", rgb8, rgb8, photometric="rgb", compression="zlib", predictor=True)
grey = ((x + y) % 8).astype(np.uint8)
ramp = np.stack([np.arange(256) * 257, (255 - np.arange(256)) * 257, np.arange(256) * 128], 0).astype(np.uint16)
sound("palette8", grey, (ramp[:, grey].transpose(1, 2, 0) >> 8), photometric="palette", colormap=ramp)
dots = (x * 3 + y) % 7 < 3
sound("bilevel", dots, np.stack([dots * 255] * 3, -1), photometric="minisblack")

def entries(d):
    off = struct.unpack("<I", d[4:8])[0]
    n = struct.unpack("<H", d[off:off + 2])[0]
    return {struct.unpack("<H", d[off + 2 + 12 * i:off + 4 + 12 * i])[0]: off + 2 + 12 * i for i in range(n)}
def value(d, tag):
    e = entries(d)[tag]
    return struct.unpack("<I" if struct.unpack("<H", d[e + 2:e + 4])[0] == 4 else "<H", d[e + 8:e + (12 if struct.unpack("<H", d[e + 2:e + 4])[0] == 4 else 10)])[0]
def damaged(name, source, change):
    d = bytearray(open(os.path.join(out, source + ".tif"), "rb").read())
    d = change(d) or d
    open(os.path.join(out, name + ".bad"), "wb").write(d)
for source in ("float32-rgb-deflate", "float32-grey-tiles", "float16-rgb", "bigtiff-tiffcp"):
    for p in (10, 50, 99):
        damaged("%s-cut%d" % (source, p), source, lambda d, p=p: d[:len(d) * p // 100])
def smashTile(d):
    o = value(d, 324)
    for i in range(8): d[o + 20 + i] ^= 0xA5
damaged("float32-grey-tiles-smashed", "float32-grey-tiles", smashTile)
def oneBitsValue(d):
    e = entries(d)[258]
    d[e + 4:e + 8] = struct.pack("<I", 1)
damaged("rgb8-raw-bits-count", "rgb8-raw", oneBitsValue)
def oneSample(d):
    e = entries(d)[277]
    d[e + 8:e + 10] = struct.pack("<H", 1)
damaged("rgb8-raw-one-sample", "rgb8-raw", oneSample)
def runPastStrip(d):
    o, n = value(d, 273), value(d, 279)
    at, last = o, o
    while at < o + n:
        last = at
        at += 2 if d[at] >= 128 else d[at] + 2
    d[last] = 0x7F
damaged("rgb8-packbits-run", "rgb8-packbits", runPastStrip)
def adler(d):
    o, n = value(d, 273), value(d, 279)
    d[o + n - 2] ^= 0x55
damaged("rgb8-deflate-adler", "rgb8-deflate", adler)
# Deflate streams zlib refuses, on our own road and on libtiff's (float samples): one
# that stops two bytes short of its checksum, a strip whose checksum fails, a strip
# changed mid-stream.
import zlib
def element(d, tag, index):
    e = entries(d)[tag]
    kind, n = struct.unpack("<HI", d[e + 2:e + 8])
    size = 2 if kind == 3 else 4
    at = e + 8 if n * size <= 4 else struct.unpack("<I", d[e + 8:e + 12])[0]
    return at + index * size, struct.unpack("<H" if size == 2 else "<I", d[at + index * size:at + (index + 1) * size])[0], size
def zlibRefused(index, change):
    def smash(d):
        change(d, element(d, 273, index)[1], element(d, 279, index))
        o, n = element(d, 273, index)[1], element(d, 279, index)[1]
        try:
            zlib.decompress(bytes(d[o:o + n]))
            assert False, "zlib inflates the changed strip"
        except zlib.error:
            pass
    return smash
def shorter(d, o, count):
    d[count[0]:count[0] + count[2]] = struct.pack("<H" if count[2] == 2 else "<I", count[1] - 2)
def checksum(d, o, count):
    d[o + count[1] - 1] ^= 0x5A
def midStream(d, o, count):
    for i in range(6): d[o + count[1] // 2 + i] ^= 0xA5
damaged("rgb8-deflate-short", "rgb8-deflate", zlibRefused(0, shorter))
damaged("float32-rgb-deflate-short", "float32-rgb-deflate", zlibRefused(4, shorter))
damaged("float32-rgb-deflate-checksum", "float32-rgb-deflate", zlibRefused(2, checksum))
damaged("float32-rgb-deflate-mid-stream", "float32-rgb-deflate", zlibRefused(2, midStream))
# Directories libtiff refuses or its decoders cannot read: an entry's value, count or
# offset made wrong.
def setEntry(tag, count=None, number=None, at=None):
    def change(d):
        e = entries(d)[tag]
        if count is not None: d[e + 4:e + 8] = struct.pack("<I", count)
        if number is not None:
            d[e + 8:e + 10 if struct.unpack("<H", d[e + 2:e + 4])[0] == 3 else e + 12] = \
                struct.pack("<H" if struct.unpack("<H", d[e + 2:e + 4])[0] == 3 else "<I", number)
        if at is not None: d[e + 8:e + 12] = struct.pack("<I", at)
    return change
damaged("palette8-map-count", "palette8", setEntry(320, count=3))
damaged("palette8-map-offset", "palette8", setEntry(320, at=0x7FFFFFF0))
damaged("palette8-cut-before-map", "palette8", lambda d: d[:struct.unpack("<I", d[entries(d)[320] + 8:entries(d)[320] + 12])[0]])
damaged("float32-grey-tiles-compression", "float32-grey-tiles", setEntry(259, number=12345))
damaged("rgb8-deflate-predictor-value", "rgb8-deflate-predictor", setEntry(317, number=7))
damaged("rgb8-raw-planar", "rgb8-raw", setEntry(284, number=3))
damaged("rgb8-raw-length", "rgb8-raw", setEntry(257, number=80))
damaged("rgb8-raw-bits-none", "rgb8-raw", setEntry(258, count=0))
damaged("rgb8-raw-bits-size", "rgb8-raw", setEntry(258, count=1, number=200))
damaged("rgb8-raw-compression-count", "rgb8-raw", setEntry(259, count=2))
damaged("float32-grey-tiles-counts-none", "float32-grey-tiles", setEntry(325, count=0))
# A PhotometricInterpretation of no model, or of several samples given to one.
for source, model in (("palette8", 7), ("palette8", 5), ("palette8", 9), ("bilevel", 4), ("bilevel", 32803),
                      ("bilevel", 300), ("rgb8-raw", 11), ("rgb8-raw", 32844)):
    damaged("%s-photometric-%d" % (source, model), source, setEntry(262, number=model))
# A strip's byte count of 0, its offset kept.
def firstStripEmpty(d):
    e = entries(d)[279]
    kind, n = struct.unpack("<HI", d[e + 2:e + 8])
    at = e + 8 if n * (2 if kind == 3 else 4) <= 4 else struct.unpack("<I", d[e + 8:e + 12])[0]
    d[at:at + (2 if kind == 3 else 4)] = bytes(2 if kind == 3 else 4)
for source in ("rgb8-raw", "palette8", "bilevel", "rgb8-deflate"):
    damaged(source + "-strip-bytes-zero", source, firstStripEmpty)
# tiffcp's tiles and strips of several rows, and what libtiff refuses of them: a tile or
# strip of no bytes, of one byte where its rows take more, far beyond the file or at
# offset 0; arrays of a type of no offsets; a model its samples or its compression
# cannot be; a sample count of none. Each damaged copy is refused by libtiff too, by
# tiffcp or (where tiffcp only copies the samples) by tiff2rgba.
grey = (x * 5 + y).astype(np.uint8)
sound("grey8", grey, np.stack([grey] * 3, -1), photometric="minisblack")
for name, options in (("rgb8-tiles", ["-t", "-w", "16", "-l", "16", "-c", "none"]),
                      ("rgb8-tiles-deflate", ["-t", "-w", "16", "-l", "16", "-c", "zip"]),
                      ("rgb8-strips", ["-r", "8", "-c", "none"]), ("rgb8-lzw-strips", ["-r", "7", "-c", "lzw"])):
    subprocess.run(["tiffcp"] + options + [os.path.join(out, "rgb8-raw.tif"), os.path.join(out, name + ".tif")],
                   check=True)
    os.link(os.path.join(out, "rgb8-raw.want"), os.path.join(out, name + ".want"))
subprocess.run(["tiffcp", "-c", "g4", os.path.join(out, "bilevel.tif"), os.path.join(out, "bilevel-g4.tif")], check=True)
os.link(os.path.join(out, "bilevel.want"), os.path.join(out, "bilevel-g4.want"))
def setElement(tag, index, number):
    def change(d):
        e = entries(d)[tag]
        kind, n = struct.unpack("<HI", d[e + 2:e + 8])
        size = 2 if kind == 3 else 4
        at = e + 8 if n * size <= 4 else struct.unpack("<I", d[e + 8:e + 12])[0]
        d[at + index * size:at + (index + 1) * size] = struct.pack("<H" if size == 2 else "<I", number)
    return change
def setType(tag, kind):
    def change(d):
        e = entries(d)[tag]
        d[e + 2:e + 4] = struct.pack("<H", kind)
    return change
def refusedByLibtiff(name, source, change, tool="tiffcp"):
    damaged(name, source, change)
    p = os.path.join(out, name + ".bad")
    assert subprocess.run([tool, p, p + ".copy"], capture_output=True).returncode != 0, name + ": " + tool + " reads it"
    if os.path.exists(p + ".copy"): os.remove(p + ".copy")
refusedByLibtiff("rgb8-tiles-bytes-zero", "rgb8-tiles", setElement(325, 7, 0))
refusedByLibtiff("rgb8-tiles-bytes-one", "rgb8-tiles", setElement(325, 7, 1))
refusedByLibtiff("rgb8-tiles-offset-far", "rgb8-tiles", setElement(324, 7, 99999999))
refusedByLibtiff("rgb8-tiles-deflate-offset-zero", "rgb8-tiles-deflate", setElement(324, 7, 0))
refusedByLibtiff("rgb8-tiles-deflate-offset-far", "rgb8-tiles-deflate", setElement(324, 7, 99999999))
refusedByLibtiff("rgb8-strips-bytes-one", "rgb8-strips", setElement(279, 3, 1))
refusedByLibtiff("rgb8-strips-last-bytes-one", "rgb8-strips", setElement(279, 4, 1))
for kind in (0, 13):
    refusedByLibtiff("rgb8-lzw-strips-offsets-type-%d" % kind, "rgb8-lzw-strips", setType(273, kind))
refusedByLibtiff("grey8-photometric-32844", "grey8", setEntry(262, number=32844), "tiff2rgba")
refusedByLibtiff("rgb8-raw-photometric-5", "rgb8-raw", setEntry(262, number=5), "tiff2rgba")
refusedByLibtiff("palette8-samples-65520", "palette8", setEntry(277, number=65520))
refusedByLibtiff("bilevel-g4-samples-65520", "bilevel-g4", setEntry(277, number=65520), "tiff2rgba")
# The floating-point predictor over integer samples, tiled and in strips; and the file
# tiffcp leaves when asked for it (it stops with its one tile of no bytes at offset 0).
subprocess.run(["tiffcp", "-t", "-c", "zip:2", os.path.join(out, "rgb8-raw.tif"), os.path.join(out, "rgb8-tiles-zip2.tif")],
               check=True)
refusedByLibtiff("rgb8-tiles-predictor-float", "rgb8-tiles-zip2", setEntry(317, number=3), "tiff2rgba")
refusedByLibtiff("rgb8-deflate-predictor-float", "rgb8-deflate-predictor", setEntry(317, number=3), "tiff2rgba")
subprocess.run(["tiffcp", "-t", "-c", "zip:3", os.path.join(out, "rgb8-raw.tif"), os.path.join(out, "tiffcp-left.bad")],
               capture_output=True)
assert os.path.exists(os.path.join(out, "tiffcp-left.bad"))
)PY", folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  int sound = 0, bad = 0;
  // Walks the folder by extension. A .want leads to its .tif, a .bad is read itself; the other
  // files, sources and logs among them, match neither and are passed over.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string path = entry.path().string(), stem = entry.path().stem().string();
    if (entry.path().extension() == ".want") {
      SCOPED_TRACE(stem);
      ++sound;
      // The marks are shared by all reads; without clearing, one damaged file would make the sound
      // ones after it look damaged.
      clearIncompleteImageData();
      TiffRead r;
      {
        // Lives in a block of its own, so that it times the read alone and has ended before the
        // pixels are compared.
        const ReadWatchdog watchdog(stem + ".tif");
        ASSERT_TRUE(r.read(test::readFileBytes(folder.file(stem + ".tif")), stem + ".tif"));
      }
      // Right pixels are not enough: a sound file marked as incomplete would be treated as damaged
      // by whoever asks later.
      EXPECT_FALSE(incompleteImageDataReported()) << incompleteImageDataReason();
      const Bytes got = r.rgba(), want = test::readFileBytes(path);
      ASSERT_EQ(got.size() / 4 * 3, want.size());
      int worst = 0;
      // Index i runs over three bytes a pixel and has to skip the alpha in the four-byte layout: i
      // = 7 is pixel 2, channel 1, which is byte 9 of the document's pixels.
      for (std::size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(int(got[i / 3 * 4 + i % 3]) - int(want[i])));
      // One level is for float samples brought to 8 bits, where the script and the reader may
      // round differently.
      EXPECT_LE(worst, 1);
    } else if (entry.path().extension() == ".bad") {
      SCOPED_TRACE(stem);
      ++bad;
      clearIncompleteImageData();
      TiffRead r;
      // Guards the damaged files above all, since a decoder fed a broken stream is the likeliest
      // to loop. The name ends in .tif, as does the one given to the reader, because the reader
      // looks at the extension.
      const ReadWatchdog watchdog(stem + ".tif");
      const bool read = r.read(test::readFileBytes(path), stem + ".tif");
      // Three outcomes are accepted: refused, marked damaged, or marked incomplete. The one that
      // fails is a read that returns true and leaves no mark.
      EXPECT_TRUE(!read || damagedImageDataReported() || incompleteImageDataReported());
    }
  }
  // Exact counts and not lower bounds, so a case that silently drops out of the script is noticed.
  // Adding a sound picture or a damaged copy there means raising the matching number here.
  EXPECT_EQ(sound, 19);
  EXPECT_EQ(bad, 60);
  clearIncompleteImageData();
}

// The compressions a TIFF takes, one road each: every codec libtiff here decodes has a
// row, with the writer that makes its sound file (tiffcp, from an RGB or a bilevel
// picture) or the reason none does. A file of each reads to tiff2rgba's pixels (within
// the coding's loss), and its copies cut at 10, 50 and 99 % that libtiff refuses are
// refused or marked.
TEST(TIFFReader, EveryCompressionLibtiffDecodesIsARoadWithItsWriterOrItsReason) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("tiffcp") && test::haveTool("tiff2rgba"),
                       "python3-pil and libtiff-tools");
  // A row holds either tiffcp's options or the reason why there are none. tolerance is the largest
  // difference allowed in any colour sample, 0 unless the two sides decode with different code.
  const struct Road {
    int compression;
    const char* tiffcp;  // tiffcp's options, or null: see reason
    bool bilevel;
    int tolerance;
    const char* reason;
  } roads[] = {
      {1, "-r 16 -c none", false, 0, nullptr},
      {2, nullptr, false, 0, "CCITT RLE: libtiff decodes it only, no tool here writes it"},
      {3, "-r 16 -c g3", true, 0, nullptr},
      {4, "-r 16 -c g4", true, 0, nullptr},
      {5, "-r 16 -c lzw", false, 0, nullptr},
      {6, nullptr, false, 0, "old-style JPEG: libtiff decodes it only, no tool here writes it"},
      {7, "-r 16 -c jpeg", false, 6, nullptr},  // the own JPEG decoder against libtiff's libjpeg
      {8, "-r 16 -c zip", false, 0, nullptr},
      {32766, nullptr, false, 0, "NeXT 2-bit: libtiff decodes it only"},
      {32771, nullptr, false, 0, "CCITT RLE/W: libtiff decodes it only, no tool here writes it"},
      {32773, "-r 16 -c packbits", false, 0, nullptr},
      {32809, nullptr, false, 0, "ThunderScan: libtiff decodes it only"},
      {32909, nullptr, false, 0, "PixarLog: tiffcp here has no -c for it"},
      {32946, nullptr, false, 0, "the old Deflate code: the directory reads it as 8, whose row writes it"},
      {34661, "-c jbig", true, 0, nullptr},
      {34676, nullptr, false, 0, "SGILog: its samples are luminance in floats, which no RGB writer makes"},
      {34677, nullptr, false, 0, "SGILog24: as SGILog"},
      {34887, "-r 16 -c lerc", false, 0, nullptr},
      {34925, "-r 16 -c lzma", false, 0, nullptr},
      {50000, "-r 16 -c zstd", false, 0, nullptr},
      {50001, "-r 16 -c webp", false, 0, nullptr},  // lossy, but decoded by the same libwebp both ways
  };
  // A codec without a row fails here: a new road the table does not know.
  for (const int code : platformReaderCompressions()) {
    const bool known = std::any_of(std::begin(roads), std::end(roads), [code](const Road& r) { return r.compression == code; });
    EXPECT_TRUE(known) << "compression " << code << " has no road";
  }
  // The two pictures are small and uncompressed; tiffcp turns one or the other into the
  // compression of each row.
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image, ImageDraw\n"
                              "im = Image.new('RGB', (67, 45))\n"
                              "im.putdata([((x * 7) % 256, (y * 11) % 256, (x * y) % 256) for y in range(45) for x in range(67)])\n"
                              "im.save(sys.argv[1] + '/rgb.tif', compression='raw')\n"
                              "bw = Image.new('1', (67, 45), 1)\nd = ImageDraw.Draw(bw)\n"
                              "for i in range(0, 67, 9): d.line((i, 0, 66 - i, 44), fill=0)\n"
                              "bw.save(sys.argv[1] + '/bw.tif', compression='raw')\n",
                              folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  int written = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.compression);
    if (!road.tiffcp) {
      // Makes an untested compression a stated decision: a row with neither a writer nor a reason
      // fails.
      EXPECT_NE(road.reason, nullptr);
      continue;
    }
    // A row whose writer here makes no file (a codec this libtiff lacks) says so.
    const std::string file = folder.file("c" + std::to_string(road.compression) + ".tif");
    // The fax codings and JBIG take one bit a pixel and nothing else, so they start from the black
    // and white picture.
    const std::string source = folder.file(road.bilevel ? "bw.tif" : "rgb.tif");
    if (!test::runCommand("tiffcp " + std::string(road.tiffcp) + " " + source + " " + file)) {
      // A writer that fails is excused only if this libtiff lacks the codec for reading as well.
      // If the reader claims the compression, a missing file means its road went untested, and
      // that is a failure.
      EXPECT_FALSE(platformReaderDecodesCompression(road.compression)) << "tiffcp " << road.tiffcp << " failed";
      continue;
    }
    ++written;
    // libtiff's own decoding is the reference, reduced to RGB bytes by Pillow. tiff2rgba writes it
    // without compression, so no second codec comes between.
    ASSERT_TRUE(test::runCommand("tiff2rgba -c none " + file + " " + file + ".ref.tif && /usr/bin/python3 -c \"import sys; "
                                 "from PIL import Image; open(sys.argv[2], 'wb').write(Image.open(sys.argv[1])"
                                 ".convert('RGB').tobytes())\" " + file + ".ref.tif " + file + ".rgb"));
    const Bytes want = test::readFileBytes(file + ".rgb"), bytes = test::readFileBytes(file);
    clearIncompleteImageData();
    TiffRead r;
    ASSERT_TRUE(r.read(bytes, "c.tif"));
    EXPECT_FALSE(incompleteImageDataReported()) << incompleteImageDataReason();
    const Bytes got = r.rgba();
    ASSERT_EQ(got.size() / 4 * 3, want.size());
    int worst = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
      worst = std::max(worst, std::abs(int(got[i / 3 * 4 + i % 3]) - int(want[i])));
    // The limit is 6 for JPEG and 0 for the other rows that have a writer, the lossy WebP
    // included.
    EXPECT_LE(worst, road.tolerance);
    // Judged by libtiff: a cut it refuses (tiffinfo -D reads every strip) is refused or
    // marked here; one it reads whole (the cut took trailing tag values only) may read.
    for (const std::size_t percent : {10u, 50u, 99u}) {
      SCOPED_TRACE(percent);
      // Cuts by whole percent of the length, rounding down: of 9,000 bytes 10 percent leaves 900.
      // At 99 percent the pixels are often whole and just the end of the file is gone, which is
      // the hardest case to notice.
      const Bytes cutBytes(bytes.begin(), bytes.begin() + long(bytes.size() * percent / 100));
      // Written to disk because tiffinfo has to judge the same bytes the reader gets from memory.
      ASSERT_TRUE(test::writeFileBytes(file + ".cut", cutBytes));
      const bool libtiffRefuses = !test::runCommand("tiffinfo -D " + file + ".cut");
      clearIncompleteImageData();
      TiffRead cut;
      const bool read = cut.read(cutBytes, "c.tif");
      if (libtiffRefuses) {
        // Asked only where libtiff refuses. Where it reads the cut file whole no demand is made,
        // as the reader may then do either.
        EXPECT_TRUE(!read || incompleteImageDataReported());
      }
    }
  }
  clearIncompleteImageData();
  // Twelve rows have a writer, so two may drop out for codes this libtiff lacks. Below that the
  // table would hardly test anything.
  EXPECT_GE(written, 10);
}

TEST(TIFFReader, CIELabGoesToThePlatformReader) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp"), "libtiff-tools");
  // L* 100, a* b* 0 is white; L* 0 black.
  const Bytes lab = {255, 0, 0, 0, 0, 0};
  TiffRead r;
  // Set on purpose before the read, so the check after it shows that the reader puts the flag back
  // to 0 because the platform reader has already turned the colours into RGB. Starting from 0 it
  // would prove nothing.
  r.rec()->QuellDatenSindLab = 1;
  // Photometric 8 is CIELab. The two pixels have a* and b* at 0 and differ in lightness alone.
  ASSERT_TRUE(r.read(buildTiff({imagePage(2, 1, {8, 8, 8}, 8, lab)})));
  EXPECT_EQ(r.rec()->QuellDatenSindLab, 0);
  const Bytes got = r.rgba();
  // A few levels are allowed for the conversion from Lab. If the bytes were taken for RGB the
  // first pixel would come out red and its green and blue would be 0.
  EXPECT_GE(got[0], 250);
  EXPECT_LE(got[4], 5);
}

// Samples of 32 bits go to the platform reader, which gives the file's numbers: a file
// without a profile is sRGB there as everywhere, and the program's PNG holds
// ImageMagick's reading of it. Tagged with the uncalibrated profile (Adobe RGB), it came
// out up to 129 levels off.
TEST(TIFFReader, ThePlatformRoadGivesUntaggedPicturesAsSRGB) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile") && test::havePillow() && test::haveTool("convert"),
                       "Debian's python3-tifffile, python3-pil and ImageMagick");
  const std::filesystem::path program = builtProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nimport numpy as np, tifffile\n"
                              "y, x = np.mgrid[0:24, 0:40]\n"
                              "a = np.stack([x * 6 + 3, y * 10 + 5, (x + y) * 3 + 17], -1).astype(np.uint32)\n"
                              "a[0:4, 0:4] = (255, 0, 0)\n"  // the marked corner
                              "a[10:20, 20:30] = (222, 37, 60)\n"
                              "tifffile.imwrite(sys.argv[1], a * 16843009 + 12345, photometric='rgb')\n",
                              folder.file("wide.tif")))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string log = folder.file("ordalith.log");
  // The whole program is run, since the question is which profile the finished PNG is given,
  // something that shows only after the picture has been matched and written.
  ASSERT_TRUE(test::runCommand(program.string() + " -convert " + folder.file("wide.tif") + " -to " +
                                   folder.file("wide.png") + " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  // ImageMagick reduces the same file to 8-bit RGB without any profile, so both sides start from
  // one file and differ in the reading alone.
  ASSERT_TRUE(test::runCommand("convert " + folder.file("wide.tif") + " -depth 8 rgb:" + folder.file("want.rgb")));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" " +
                               folder.file("wide.png") + " " + folder.file("ours.rgb")));
  const Bytes ours = test::readFileBytes(folder.file("ours.rgb")), want = test::readFileBytes(folder.file("want.rgb"));
  // Both sizes are checked before the loop: 40 by 24 pixels of three bytes are 2,880, and a wrong
  // size would make the loop run past the shorter buffer.
  ASSERT_EQ(ours.size(), 40u * 24 * 3);
  ASSERT_EQ(ours.size(), want.size());
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(want[i])));
  EXPECT_LE(worst, 2);
}

TEST(TIFFReader, RefusalsReportTheirMessage) {
  // Each page breaks one thing. text is a piece of the message that must appear, enough to tell
  // one refusal from another without fixing the full wording.
  struct Case {
    TiffPage page;
    const char* text;
  };
  TiffPage noStrips;
  // Size, depth and model are there, but nothing says where the pixels are; neither strip nor tile
  // arrays are set.
  noStrips.set(256, 4, {4}).set(257, 4, {4}).set(258, 3, {8}).set(262, 3, {1});
  TiffPage unknown = greyPage(4, 4);
  unknown.set(259, 3, {12345});
  TiffPage predictor = imagePage(4, 4, {8}, 1, test::encodeLZW(grey8(4, 4), false), 5);
  // The LZW data is sound, so the refusal can come only from the predictor value 7, which the
  // format does not define.
  predictor.set(317, 3, {7});
  TiffPage samples = imagePage(4, 1, {8, 8, 8}, 2, Bytes(4 * 40));
  // The count 40 contradicts the three depths given. The page carries 4 * 40 = 160 bytes, as many
  // as 40 samples a pixel would take, so that lack of data is not what gets it refused.
  samples.set(277, 3, {40});
  TiffPage ycbcr = imagePage(4, 2, {8, 8, 8}, 6, Bytes(48));
  // Tag 530 is the subsampling of the colour samples. Zeros there would be divisors when the size
  // of a block is worked out, so the page has to be turned away before that.
  ycbcr.set(530, 3, {0, 0});
  // A layout entry of two values: which the picture has cannot be told.
  TiffPage rows = greyPage(4, 4), width = greyPage(4, 4), compression = greyPage(4, 4);
  rows.set(278, 3, {4, 4});
  width.set(256, 4, {4, 8});
  compression.set(259, 3, {1, 1, 1});
  // Tile arrays of one tile for a grid of two, and strips none of which holds data.
  TiffPage tiles = greyPage(32, 16);
  // The strip entries have to go first, otherwise the page would have both layouts. A picture of
  // 32 by 16 needs two tiles of 16 by 16, and the arrays name one.
  tiles.tags.erase(273), tiles.tags.erase(279), tiles.tags.erase(278);
  tiles.set(322, 4, {16}).set(323, 4, {16}).blob(324, grey8(16, 16));
  tiles.set(325, 4, {256});
  TiffPage empty = greyPage(4, 4);
  // Offset and count both 0 mark a strip as sparse, which is accepted below as long as another
  // strip has data. Here it is the single strip, and nothing is left to show.
  empty.set(273, 4, {0}).set(279, 4, {0});
  const Case cases[] = {
      {rows, "corrupt (bad tags)"},
      {width, "corrupt (bad tags)"},
      {compression, "corrupt (bad tags)"},
      {tiles, "corrupt (bad tags)"},
      {empty, "corrupt (bad tags)"},
      {noStrips, "important tags are missing"},
      {unknown, "unknown compression method (12345)"},
      {predictor, "Predictor Tag"},
      {samples, "SamplesPerPixel = 40"},
      {ycbcr, "corrupt (bad tags)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TiffRead r;
    EXPECT_FALSE(r.read(buildTiff({c.page})));
    // The message is looked for in the context, which is where the reader leaves its text. On
    // failure the full text is printed, since the wrong refusal is the usual reason.
    EXPECT_NE(r.context->messageStr.find(c.text), std::string::npos) << r.context->messageStr;
  }
  // A sparse strip among strips of data (as GDAL writes them) is blank rows, no damage:
  // the first two rows from the page's data (written first, at 8), the last two sparse.
  TiffPage sparse = greyPage(4, 4);
  // Two rows a strip make two strips of a four-row picture. The first takes 8 bytes at offset 8,
  // the second has offset and count 0.
  sparse.set(278, 4, {2}).set(273, 4, {8, 0}).set(279, 4, {8, 0});
  TiffRead r;
  clearIncompleteImageData();
  ASSERT_TRUE(r.read(buildTiff({sparse})));
  // The blank rows must not set the mark, or a conversion would treat a valid sparse file as
  // damaged.
  EXPECT_FALSE(incompleteImageDataReported());
  // Pixel 5 lies in the second row, the last one that has data, and holds 35. It shows the first
  // strip was read in full although the other is empty.
  EXPECT_EQ(r.rgba()[4 * 5], grey8(4, 4)[5]);
}

TEST(TIFFReader, HostileSizesAndOffsetsNeverReachOutside) {
  // Every case must either fail or give an image of the header's size; ASan guards reads.
  std::vector<Bytes> files;
  {
    TiffPage p = greyPage(64, 64);
    p.set(279, 4, {1e9});  // byte count past the data
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = greyPage(64, 64);
    p.tags[273] = test::TiffEntry{4, {4e9}, -1};  // offset past the data
    files.push_back(buildTiff({p}));
  }
  {
    // Ten thousand million pixels claimed by 16 bytes. This page has to stay the third in the
    // list, because the end of the test picks it out by its index.
    TiffPage p = imagePage(100000, 100000, {8}, 1, Bytes(16), 5);  // a huge image from 16 bytes
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(70, 70, {8}, 1, Bytes(16));
    // 70 rows at 15 a strip make five strips, so each array has one value for each. Offsets and
    // counts are good, far beyond the file or too large in turn, and the sum of an offset and a
    // count can pass the 32-bit range.
    p.set(273, 4, {8, 9, 1e9, 4e9, 20}).set(279, 4, {1e9, 5, 5, 5, 4e9}).set(278, 4, {15});
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p;  // tiles far larger than the image, offsets and counts lying
    p.set(256, 4, {10}).set(257, 4, {10}).set(258, 3, {8}).set(262, 3, {1}).set(322, 4, {1e9}).set(323, 4, {16});
    p.set(324, 4, {8}).set(325, 4, {1e9});
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p;  // many tiles claimed, few stored
    // 1,000 pixels at 16 a tile take 63 tiles a side, 3,969 in all, while the arrays hold three.
    // Looking up tile 3 already has to be refused.
    p.set(256, 4, {1000}).set(257, 4, {1000}).set(258, 3, {8}).set(262, 3, {1}).set(322, 4, {16}).set(323, 4, {16});
    p.set(324, 4, {8, 9, 10}).set(325, 4, {100, 100, 100}).set(259, 3, {5});
    files.push_back(buildTiff({p}));
  }
  {
    Bytes codes = test::encodeLZW(grey8(200, 50), false);  // truncated LZW
    // Keeps the first third, so the code stream ends in the middle of the picture and very likely
    // within a code.
    codes.resize(codes.size() / 3);
    files.push_back(buildTiff({imagePage(200, 50, {8}, 1, codes, 5)}));
  }
  {
    TiffPage p = imagePage(16, 16, {8, 8, 8}, 2, Bytes(100), 7);  // JPEG strip of garbage
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(1728, 40, {1}, 0, Bytes(50, 0x55), 4);  // G4 nonsense
    files.push_back(buildTiff({p}));
  }
  {
    TiffPage p = imagePage(64, 64, {8, 8, 8}, 6, Bytes(50, 0x55));  // YCbCr, short data
    // Blocks of 4 by 4 with one pair of colour samples take 18 bytes, and 64 by 64 pixels are 256
    // of them, 4,608 bytes. The page brings 50.
    p.set(530, 3, {4, 4});
    files.push_back(buildTiff({p}));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    TiffRead r;
    const bool read = r.read(files[i]);
    // Both outcomes are allowed; what counts is that the call returns and reads inside its buffer.
    // If it says the picture was read, there has to be one with a width.
    if (read) {
      EXPECT_GT(getImageWidth(r.document.get()), 0);
    }
    // Cut copies of every file: each length from the header on.
    for (std::size_t n = 8; n < files[i].size(); n += std::max<std::size_t>(1, files[i].size() / 23)) {
      // Steps through about 23 lengths of each file, at least one byte apart, starting just after
      // the header. A short step is guaranteed by the maximum with 1, without which a file under
      // 23 bytes would loop for ever.
      TiffRead cut;
      // The result is not looked at, since a cut copy may read or not. A fresh buffer of exactly n
      // bytes is passed, so a read past the cut is a read past an allocation and a memory checker
      // sees it.
      cut.read(Bytes(files[i].begin(), files[i].begin() + std::ptrdiff_t(n)));
    }
  }
  TiffRead huge;
  // The picture of 100,000 by 100,000 is read once more on its own to fix the outcome: refused,
  // and with a message to the user, not in silence.
  EXPECT_FALSE(huge.read(files[2]));
  EXPECT_NE(huge.shown, 0) << "the memory failure was reported";
}

// Fax codes may repeat a row in one bit, so a byte of fax data buys eight rows; but only
// rows as wide as a fax row can be. A header that claims a row of 50 million pixels
// (found by fuzzing: 273 bytes that took seconds and a gigabyte) is refused by its size;
// a wide blank page whose rows are one bit each still opens.
TEST(TIFFReader, FaxPicturesAreHeldToEightRowsAByteOfFaxWidth) {
  struct Case {
    const char* name;
    UInt32 width, height;
    UInt16 compression;
    Bytes data;
    bool opens;
  };
  // Works on a copy of the page and sets bit 0 of tag 292, which announces two-dimensional rows in
  // Group 3. It is applied to the Group 4 pages as well, where the coding is two-dimensional
  // anyway.
  const auto twoDimensional = [](TiffPage p) {
    p.set(292, 4, {1});
    return p;
  };
  // By rows alone all three would pass: 117 bytes allow 936 rows and 14 are claimed, 40 allow 320
  // for 64, and 160 allow 1,280 for 1,200. The first two therefore have to fall to their width,
  // while the third, at 16,384 pixels, is the wide page that must go on opening.
  const Case cases[] = {
      {"Group 3, two-dimensional, 50,403,840 pixels wide", 50403840, 14, 3, Bytes(117, 0x55), false},
      {"Group 4, a million pixels wide", 1000000, 64, 4, Bytes(40, 0xFF), false},
      {"Group 4, 16,384 pixels wide, 1,200 blank rows of one bit", 16384, 1200, 4, Bytes(160, 0xFF), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffRead r;
    const bool read = r.read(buildTiff({twoDimensional(imagePage(c.width, c.height, {1}, 0, c.data, c.compression))}));
    EXPECT_EQ(read, c.opens) << r.context->messageStr;
    if (c.opens) {
      EXPECT_EQ(getImageWidth(r.document.get()), SInt64(c.width));
      // The height is checked too, because a reader that stops early on the short data could give
      // a picture of fewer rows and still report success.
      EXPECT_EQ(getImageHeight(r.document.get()), SInt64(c.height));
    } else {
      // Tied to this message so that the refusal comes from the size check, before memory is
      // taken, and not from a decoder that gave up later.
      EXPECT_NE(r.context->messageStr.find("larger than its data or the memory allows"), std::string::npos)
          << r.context->messageStr;
      EXPECT_NE(r.shown, 0);
    }
  }
}

TEST(TIFFReader, GeoTIFFAndPhotoshopPrefix) {
  TiffPage p = greyPage(4, 4);
  // Tag 33922 ties raster point (0, 0) to the map position 500000, 4000000, and 33550 gives the
  // size of a pixel on the map. The scales 10 and 20 differ, so that X and Y taken for one another
  // would show.
  p.set(33922, 12, {0, 0, 0, 500000, 4000000, 0}).set(33550, 12, {10, 20, 0});
  TiffRead r;
  ASSERT_TRUE(r.read(buildTiff({p})));
  EXPECT_EQ(r.rec()->GeoValid, 1);
  EXPECT_EQ(r.rec()->GeoScaleY, 20);
  EXPECT_EQ(r.rec()->GeoX1, 500000);
  EXPECT_EQ(r.verfahren(), "TIFF, GEO");
  // An 84-byte Photoshop prefix ("TIFF8BIM" at 32) in front of the file.
  Bytes prefixed(84, 0);
  std::memcpy(&prefixed[32], "TIFF8BIM", 8);
  // The file is built for itself and then set behind the prefix, so the offsets in it count from
  // its own header. The reader has to move its base by 84 bytes, not just find the header.
  const Bytes file = buildTiff({greyPage(40, 10)});
  prefixed.insert(prefixed.end(), file.begin(), file.end());
  prefixed.resize(std::max<std::size_t>(prefixed.size(), 257));
  TiffRead q;
  ASSERT_TRUE(q.read(prefixed));
  // The width 40 comes from the directory, which is found only if the offset in the header is
  // counted from the end of the prefix.
  EXPECT_EQ(getImageWidth(q.document.get()), 40);
}


// ---- What the file holds, in every compression and in BigTIFF ---------------------------------

// An RGB picture with an embedded profile (ImageMagick), 16-bit grey and RGBA of straight
// alpha (Pillow), each rewritten by tiffcp; Pillow reads back what each file holds.
constexpr const char* kHeldScript = R"PY(
import os, subprocess, sys
from PIL import Image
out = sys.argv[1]
W, H = 67, 45
rgb = Image.new("RGB", (W, H))
px = rgb.load()
for y in range(H):
    for x in range(W): px[x, y] = (x * 255 // 66, y * 255 // 44, (x + y) * 7 % 256)
rgb.save(os.path.join(out, "rgb.png"))
subprocess.run(["convert", os.path.join(out, "rgb.png"), "-profile", sys.argv[2], "-compress", "lzw",
                os.path.join(out, "icc.src.tif")], check=True)
grey = Image.new("I;16", (W, H))
gp = grey.load()
for y in range(H):
    for x in range(W): gp[x, y] = ((y * W + x) * 7 + 11) % 65536
grey.save(os.path.join(out, "g16.src.tif"))
rgba = Image.new("RGBA", (W, H))
ap = rgba.load()
for y in range(H):
    for x in range(W): ap[x, y] = (x * 3, 200, y * 5, (y * W + x) % 9)
rgba.save(os.path.join(out, "ua.src.tif"))
for kind in ("icc", "g16", "ua"):
    src = os.path.join(out, kind + ".src.tif")
    for name, args in (("lzw", ["-c", "lzw"]), ("zstd", ["-c", "zstd"]), ("lzma", ["-c", "lzma"]), ("big", ["-8"])):
        dst = os.path.join(out, "%s_%s.tif" % (kind, name))
        subprocess.run(["tiffcp"] + args + [src, dst], check=True)
    im = Image.open(src)
    if kind == "icc": open(os.path.join(out, "icc.icc"), "wb").write(im.info["icc_profile"])
    if kind == "g16": open(os.path.join(out, "g16.raw"), "wb").write(im.tobytes("raw", "I;16"))
    if kind == "ua":
        assert im.mode == "RGBA"
        open(os.path.join(out, "ua.rgba"), "wb").write(im.tobytes())
# The straight alpha in separate planes, and 16-bit grey beside a 16-bit straight alpha
# (tifffile, which reads back the samples), rewritten likewise.
import numpy as np, tifffile
i = np.arange(H * W).reshape(H, W)
ga = np.stack([(i * 7 + 11) % 65536, (i * 613 + 5) % 65536], axis=-1).astype(np.uint16)
tifffile.imwrite(os.path.join(out, "ga16.src.tif"), ga, photometric="minisblack", extrasamples=["unassalpha"])
assert (tifffile.imread(os.path.join(out, "ga16.src.tif")) == ga).all()
open(os.path.join(out, "ga16.raw"), "wb").write(ga.astype("<u2").tobytes())
# 16-bit RGB premultiplied by a 16-bit associated alpha (0 included), in strips, tiles
# and separate planes.
a = ((i * 613 + 5) % 65536) * ((i % 11) != 0)
straight = np.stack([(i * 7 + 11) % 65536, (i * 331 + 3) % 65536, (i * 97 + 40000) % 65536], axis=-1)
aa16 = np.dstack([straight * a[..., None] // 65535, a]).astype(np.uint16)
tifffile.imwrite(os.path.join(out, "aa16.src.tif"), aa16, photometric="rgb", extrasamples=["assocalpha"])
tifffile.imwrite(os.path.join(out, "aa16t.src.tif"), aa16, photometric="rgb", extrasamples=["assocalpha"],
                 tile=(16, 16))
tifffile.imwrite(os.path.join(out, "aa16p.src.tif"), aa16.transpose(2, 0, 1), photometric="rgb", extrasamples=["assocalpha"],
                 planarconfig="separate")
open(os.path.join(out, "aa16.raw"), "wb").write(aa16.astype("<u2").tobytes())
for name, args in (("lzw", ["-c", "lzw"]), ("zstd", ["-c", "zstd"]), ("lzma", ["-c", "lzma"]), ("big", ["-8"])):
    for kind in ("aa16", "aa16t", "aa16p"):
        subprocess.run(["tiffcp"] + args + [os.path.join(out, kind + ".src.tif"),
                        os.path.join(out, "%s_%s.tif" % (kind, name))], check=True)
    subprocess.run(["tiffcp"] + args + ["-p", "separate", os.path.join(out, "ua.src.tif"),
                    os.path.join(out, "uap_%s.tif" % name)], check=True)
    subprocess.run(["tiffcp"] + args + [os.path.join(out, "ga16.src.tif"), os.path.join(out, "ga16_%s.tif" % name)],
                   check=True)
)PY";

TEST(TIFFReader, KeepsProfileDeepGreyAndStraightAlphaInEveryCompression) {
  // A named profile from the system, unlike the ones the reader falls back on, so an embedded
  // profile that got lost is not hidden by a default that happens to be the same.
  const char* profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("tifffile") && test::haveTool("tiffcp") &&
                           test::haveTool("convert") && std::filesystem::exists(profile),
                       "Debian's python3-pil, python3-tifffile, libtiff-tools, imagemagick and icc-profiles-free");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kHeldScript, folder.path() + " " + profile))
      << test::captureCommand("cat " + folder.file("python.log"));
  // These references hold for every compression of a kind, as tiffcp changes the packing of the
  // samples and not their values.
  const Bytes icc = test::readFileBytes(folder.file("icc.icc"));
  const Bytes grey = test::readFileBytes(folder.file("g16.raw"));
  const Bytes straight = test::readFileBytes(folder.file("ua.rgba"));
  const Bytes greyAlpha = test::readFileBytes(folder.file("ga16.raw"));
  // With an empty reference the comparison of the profiles could pass on two missing files.
  ASSERT_FALSE(icc.empty());
  for (const char* compression : {"lzw", "zstd", "lzma", "big"}) {
    SCOPED_TRACE(compression);
    {
      TiffRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string("icc_") + compression + ".tif"))));
      std::string url = r.document->profileURL();
      // The document gives the profile as a file URL, and the seven characters of the scheme have
      // to go before it can be opened as a path.
      if (url.rfind("file://", 0) == 0) url = url.substr(7);
      EXPECT_EQ(test::readFileBytes(url), icc) << "the embedded profile, not " << url;
    }
    {
      TiffRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string("g16_") + compression + ".tif"))));
      CGContextRef image = getCurrentImageContext(r.document.get());
      ASSERT_TRUE(image);
      EXPECT_EQ(CGBitmapContextGetBitsPerPixel(image), 16u) << "16-bit grey stays 16-bit grey";
      // The check before this goes on after a failure, so the depth is asked again: with 8-bit
      // rows, taking 2 * w bytes from each would read past the context.
      if (CGBitmapContextGetBitsPerPixel(image) == 16) {
        const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(image));
        const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
        ASSERT_EQ(grey.size(), 2 * w * h);
        Bytes got;
        // Collects the rows without their padding, so that the result can be compared with the raw
        // samples in one step.
        for (std::size_t y = 0; y < h; ++y)
          got.insert(got.end(), data + y * CGBitmapContextGetBytesPerRow(image),
                     data + y * CGBitmapContextGetBytesPerRow(image) + 2 * w);
        EXPECT_EQ(got, grey);
      }
    }
    {
      TiffRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string("ua_") + compression + ".tif"))));
      // The alphas in this picture run from 0 to 8. Colours multiplied by so small an alpha and
      // divided again would keep only a few levels, and none at 0, so equality shows they were
      // never multiplied.
      EXPECT_EQ(r.rgba(), straight) << "straight colours under every alpha, 0 included";
      TiffRead planes;
      ASSERT_TRUE(planes.read(test::readFileBytes(folder.file(std::string("uap_") + compression + ".tif"))));
      // Separate planes are put together on another path, where the alpha is a plane of its own;
      // the pixels have to be the same to the byte.
      EXPECT_EQ(planes.rgba(), straight) << "and so in separate planes";
    }
    {
      // 16-bit grey and its 16-bit alpha: the grey in each 16-bit colour, the alpha
      // (inverted, as the layer keeps it) at 16 bits.
      TiffRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string("ga16_") + compression + ".tif"))));
      CGContextRef image = getCurrentImageContext(r.document.get());
      CGContextRef alpha = getCurrentAlphaContext(r.document.get());
      ASSERT_TRUE(image && alpha);
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(image), 64u);
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(alpha), 16u);
      const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
      ASSERT_EQ(greyAlpha.size(), 4 * w * h);
      // step is the number of bytes from one pixel to the next: 8 in the colour context, where the
      // first word is taken, and 2 in the alpha context.
      const auto word = [](CGContextRef c, std::size_t x, std::size_t y, std::size_t step) {
        const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
        return unsigned(row[step * x] | row[step * x + 1] << 8);
      };
      int wrong = 0;
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          // The raw file holds grey and alpha in turn, two bytes each, so a pixel takes four.
          const std::size_t at = 4 * (y * w + x);
          const unsigned g = unsigned(greyAlpha[at] | greyAlpha[at + 1] << 8);
          const unsigned a = unsigned(greyAlpha[at + 2] | greyAlpha[at + 3] << 8);
          // The alpha is compared with its complement: a sample of 65535 in the file is stored as
          // 0. Exact equality is asked of both, as nothing is computed on straight samples.
          wrong += word(image, x, y, 8) != g || word(alpha, x, y, 2) != 65535 - a;
        }
      EXPECT_EQ(wrong, 0) << "16-bit grey and alpha as tifffile reads them";
    }
    // 16-bit RGB with associated alpha, in strips, tiles and planes: the alpha at 16 bits
    // as it is, the colours made straight at 16 bits (premultiplied again, each within a
    // level of the file's sample).
    for (const char* layout : {"aa16", "aa16t", "aa16p"}) {
      // The three layouts were written from the same array, so the one raw file is the reference
      // for all of them.
      SCOPED_TRACE(layout);
      TiffRead r;
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string(layout) + "_" + compression + ".tif"))));
      CGContextRef image = getCurrentImageContext(r.document.get());
      CGContextRef alpha = getCurrentAlphaContext(r.document.get());
      ASSERT_TRUE(image && alpha);
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(image), 64u) << "16 bits a colour";
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(alpha), 16u) << "and a 16-bit alpha";
      const Bytes held = test::readFileBytes(folder.file("aa16.raw"));
      const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
      // Four words a pixel, three colours and the alpha, with the rows following one another
      // without padding.
      ASSERT_EQ(held.size(), 8 * w * h);
      const auto word = [](CGContextRef c, std::size_t y, std::size_t at) {
        const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
        return unsigned(row[at] | row[at + 1] << 8);
      };
      int wrong = 0;
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
          const std::size_t at = 8 * (y * w + x);
          const auto sample = [&](int k) { return unsigned(held[at + 2 * k] | held[at + 2 * k + 1] << 8); };
          const unsigned a = sample(3);
          bool bad = word(alpha, y, 2 * x) != 65535 - a;
          for (int c = 0; c < 3 && !bad; ++c) {
            // Multiplies the straight colour by the alpha again, rounded to nearest: 40000 under
            // 32768 gives 20000. Comparing this way round avoids asking for more than the file
            // holds, since under a small alpha many straight colours belong to one stored sample.
            const unsigned again = unsigned((std::uint64_t(word(image, y, 8 * x + 2 * c)) * a + 32767) / 65535);
            // Written with additions on both sides because the values are unsigned: sample(c) - 1
            // would wrap to a huge number for a sample of 0. At alpha 0 both sides are 0 and the
            // straight colour, which cannot be known, does not count.
            bad = again + 1 < sample(c) || again > sample(c) + 1;
          }
          wrong += bad;
        }
      EXPECT_EQ(wrong, 0) << "16-bit colours under a 16-bit associated alpha";
    }
  }
}

// ---- Alpha of every sample kind and of every extra-sample kind ------------------------------

/// One page libtiff writes: its samples, their kind and layout, and the kind its extra
/// sample says it is.
struct AlphaPage {
  const char* name;
  // The order of these fields is the order of the columns in the table of pages, which fills them
  // by position. All but samples hold values of libtiff's tags or go into them directly.
  std::uint16_t photometric, format, bits, samples, extra, compression;
  // big asks for a BigTIFF, planes for each sample in a plane of its own.
  bool big, planes;
};

/// Sample k of pixel i as a fraction j / 1024 (exact in every sample kind, half floats
/// included): colours of a ramp, an alpha with 0, 1 and what lies between. Associated
/// pages hold the colour times the alpha.
int alphaPageFraction(const AlphaPage& page, int i, int k) {
  // The last sample is the alpha, so a page of 4 samples has colours 0 to 2 and its alpha at 3.
  const int colours = page.samples - 1;
  // Of six pixels in a row the first is fully transparent and the second opaque; the others take a
  // scattered value from 0 to 1024. Pixel 2 gets (422 + 37) % 1025 = 459.
  const int a = i % 6 == 0 ? 0 : i % 6 == 1 ? 1024 : (i * 211 + 37) % 1025;
  if (k == colours) return a;
  const int c = (i * (37 + 29 * k) + 101 * k + 11) % 1025;
  // The product stays a whole number of 1024ths, rounded down. For pixel 2 colour 0 is 85 of 1024,
  // and under the alpha 459 the page holds 85 * 459 / 1024 = 38. The stored value is thus exact in
  // the file, though not the exact product.
  return page.extra == EXTRASAMPLE_ASSOCALPHA ? c * a / 1024 : c;
}

/// The fraction as the page's sample kind holds it, and as the reader widens it to 16 bits.
UInt16 alphaPageWidened(const AlphaPage& page, int j) {
  // The formulas differ by kind because the samples do. The fraction 512 comes out as 32768 for
  // floats, 32896 for 8 bits (128 * 257), 32767 for 32 bits and 32768 for 16 bits.
  if (page.format == SAMPLEFORMAT_IEEEFP) return UInt16(std::lround(j / 1024.0 * 65535.0));
  if (page.bits == 8) return UInt16((j * 255 + 512) / 1024 * 257);
  // 32-bit samples are cut to their upper half. The factor is chosen so that 1024 gives
  // 4,294,966,272, just inside 32 bits, whose upper half is 65535.
  if (page.bits == 32) return UInt16((std::uint64_t(j) * 4194303u) >> 16);
  // 1024 * 64 is 65536, one more than a word holds, so full scale is capped; without it an opaque
  // alpha would wrap to 0.
  return UInt16(std::min(j * 64, 65535));
}

void putAlphaPageSample(const AlphaPage& page, int j, UInt8* at) {
  // Computed once for the integer kinds of 8 and 16 bits, whose stored value follows from it.
  // Floats and 32-bit samples are built from j itself, because the widened value has lost
  // precision.
  const std::uint16_t wide = alphaPageWidened(page, j);
  if (page.format == SAMPLEFORMAT_IEEEFP && page.bits == 32) {
    const float f = float(j) / 1024.0f;
    std::memcpy(at, &f, 4);
  } else if (page.format == SAMPLEFORMAT_IEEEFP) {
    // A half float: j / 1024 is a normal number or 0.
    std::uint16_t h = 0;
    // Zero has no normalised form and stays all bits clear. For the rest the exponent field holds
    // e - 1 + 15 and the mantissa what is left above 1: j = 512 gives 0x3800 and j = 1024 gives
    // 0x3C00. The smallest, 1 / 1024, has the field 5, so no denormal is ever needed.
    if (j > 0) {
      int e = 0;
      const double m = std::frexp(j / 1024.0, &e);  // j / 1024 = m · 2^e, m in [0.5, 1)
      h = std::uint16_t((e - 1 + 15) << 10 | int(std::lround((m * 2 - 1) * 1024)));
    }
    std::memcpy(at, &h, 2);
  } else if (page.bits == 8) {
    // The widened value is the byte times 257, which is the byte repeated, so its upper half is
    // the byte itself.
    at[0] = UInt8(wide >> 8);
  } else if (page.bits == 32) {
    // Must stay the same factor as in alphaPageWidened, which is the upper half of this very
    // number. 1024 times it still fits in 32 bits.
    const std::uint32_t v = std::uint32_t(j) * 4194303u;
    std::memcpy(at, &v, 4);
  } else {
    // Signed samples are read shifted by half their range.
    const std::uint16_t v = page.format == SAMPLEFORMAT_INT ? std::uint16_t(wide ^ 0x8000) : wide;
    // Stored in the machine's byte order, which is what libtiff expects of the rows it is given to
    // write.
    std::memcpy(at, &v, 2);
  }
}

/// The page as libtiff writes it, in rows of 3 strips; empty when its codec is missing.
Bytes writeAlphaPage(const AlphaPage& page, const std::string& path, int w, int h) {
  // Asked before the file is opened, so a libtiff without this codec gives an empty result and
  // leaves no half-written file behind. The caller turns that into a message of its own.
  if (!TIFFIsCODECConfigured(page.compression)) return {};
  TIFF* t = TIFFOpen(path.c_str(), page.big ? "w8" : "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, page.format);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, page.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, page.compression);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(3));
  // libtiff takes the kinds of the extra samples as a count and a pointer, so the value is copied
  // into a variable whose address can be passed.
  std::uint16_t extra = page.extra;
  TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
  const std::size_t bytes = page.bits / 8;
  // Chunky pages need one pass with all samples of a pixel side by side, planar ones a pass for
  // each sample with one value a pixel. The same two loops serve both.
  const int planes = page.planes ? page.samples : 1, perPixel = page.planes ? 1 : page.samples;
  Bytes row(std::size_t(w) * perPixel * bytes);
  bool ok = true;
  // Planes on the outside and rows inside, because a compressed strip has to be written from its
  // first row to its last without a jump to another. ok ends both loops at the first row libtiff
  // refuses.
  for (int plane = 0; plane < planes && ok; ++plane)
    for (int y = 0; y < h && ok; ++y) {
      for (int x = 0; x < w; ++x)
        for (int s = 0; s < perPixel; ++s)
          putAlphaPageSample(page, alphaPageFraction(page, y * w + x, page.planes ? plane : s),
                             row.data() + (std::size_t(x) * perPixel + s) * bytes);
      ok = TIFFWriteScanline(t, row.data(), std::uint32_t(y), std::uint16_t(plane)) >= 0;
    }
  // Closing writes the last strip and the directory. Only after that is the file complete, so its
  // bytes are read back afterwards, and the handle is closed even when a row failed.
  TIFFClose(t);
  return ok ? test::readFileBytes(path) : Bytes{};
}

// Whatever road a page takes (our own strips, libtiff's, the wide samples'), its extra
// sample is its alpha: straight when it says so or says nothing, associated colours made
// straight. Judged premultiplied at 8 bits, so that colours under alpha 0 do not count.
TEST(TIFFReader, TheExtraSampleIsTheAlphaOfEverySampleKindAndRoad) {
  const std::uint16_t rgb = PHOTOMETRIC_RGB, grey = PHOTOMETRIC_MINISBLACK, cmyk = PHOTOMETRIC_SEPARATED;
  const std::uint16_t fp = SAMPLEFORMAT_IEEEFP, uint = SAMPLEFORMAT_UINT, sint = SAMPLEFORMAT_INT;
  const std::uint16_t straight = EXTRASAMPLE_UNASSALPHA, assoc = EXTRASAMPLE_ASSOCALPHA,
                      unsaid = EXTRASAMPLE_UNSPECIFIED;
  const std::uint16_t none = COMPRESSION_NONE, lzw = COMPRESSION_LZW, zip = COMPRESSION_ADOBE_DEFLATE,
                      zstd = COMPRESSION_ZSTD, lzma = COMPRESSION_LZMA;
  // name, photometric, sample format, bits, samples, extra sample, compression, BigTIFF, planes
  const AlphaPage pages[] = {
      {"float RGB, straight", rgb, fp, 32, 4, straight, none, false, false},
      {"float RGB, associated, LZW", rgb, fp, 32, 4, assoc, lzw, false, false},
      {"half RGB, straight, BigTIFF", rgb, fp, 16, 4, straight, none, true, false},
      {"half grey, associated, planes", grey, fp, 16, 2, assoc, none, false, true},
      {"float grey, straight, BigTIFF deflate", grey, fp, 32, 2, straight, zip, true, false},
      {"32-bit unsigned RGB, straight", rgb, uint, 32, 4, straight, none, false, false},
      {"16-bit signed RGB, straight, BigTIFF planes", rgb, sint, 16, 4, straight, none, true, true},
      {"float RGB, unspecified", rgb, fp, 32, 4, unsaid, none, false, false},
      {"8-bit RGB, unspecified, classic", rgb, uint, 8, 4, unsaid, none, false, false},
      {"8-bit RGB, unspecified, BigTIFF", rgb, uint, 8, 4, unsaid, none, true, false},
      {"8-bit RGB, unspecified, ZSTD", rgb, uint, 8, 4, unsaid, zstd, false, false},
      {"8-bit RGB, unspecified, LZMA planes", rgb, uint, 8, 4, unsaid, lzma, false, true},
      {"8-bit RGB, associated, ZSTD", rgb, uint, 8, 4, assoc, zstd, false, false},
      {"16-bit RGB, unspecified, BigTIFF", rgb, uint, 16, 4, unsaid, none, true, false},
      {"8-bit grey, unspecified, ZSTD", grey, uint, 8, 2, unsaid, zstd, false, false},
      {"8-bit grey, unspecified, BigTIFF", grey, uint, 8, 2, unsaid, none, true, false},
      {"8-bit CMYK and alpha, ZSTD", cmyk, uint, 8, 5, straight, zstd, false, false},
      {"8-bit CMYK and alpha, LZMA", cmyk, uint, 8, 5, straight, lzma, false, false},
      {"8-bit CMYK and alpha, BigTIFF", cmyk, uint, 8, 5, straight, none, true, false},
  };
  // 91 pixels in rows of 13, which is no multiple of 6, so transparent and opaque pixels move on
  // by one column from row to row. At 3 rows a strip the 7 rows make three strips, the last of a
  // single row.
  constexpr int W = 13, H = 7;
  test::ScratchFolder folder;
  // A lambda of its own, so that a failed assertion leaves this page alone and the loop goes on to
  // the next.
  const auto check = [&](const AlphaPage& page) {
    const Bytes file = writeAlphaPage(page, folder.file("page.tif"), W, H);
    ASSERT_FALSE(file.empty()) << "libtiff here does not write it";
    TiffRead r;
    ASSERT_TRUE(r.read(file)) << r.context->messageStr;
    // Asked first, because without an alpha context documentRGBA16 reports opaque pixels and the
    // failure would look like wrong values.
    ASSERT_TRUE(getCurrentAlphaContext(r.document.get())) << "read without its alpha";
    if (page.bits == 16 && page.format == SAMPLEFORMAT_UINT) {
      EXPECT_EQ(r.rec()->BitsProPixel, 64) << "its 16 bits kept";
    }
    const std::vector<UInt16> got = documentRGBA16(r.document.get());
    ASSERT_EQ(got.size(), std::size_t(4 * W * H));
    const bool inks = page.photometric == PHOTOMETRIC_SEPARATED;
    const int colours = page.samples - 1;
    int wrongAlpha = 0, wrongColour = 0;
    for (int i = 0; i < W * H; ++i) {
      const UInt16 a = alphaPageWidened(page, alphaPageFraction(page, i, colours));
      // 257 is one step of an 8-bit sample at 16 bits, so an alpha held in 8 bits passes and one
      // that is off by two such steps does not.
      wrongAlpha += std::abs(int(got[4 * i + 3]) - int(a)) > 257;
      for (int c = 0; c < 3; ++c) {
        // Inks (each row's on libtiff's road) as (1 - C)(1 - K), straight.
        const auto widened = [&](int k) { return alphaPageWidened(page, alphaPageFraction(page, i, k)); };
        // An ink document here has become RGB, so the expected colour is what paper is left by the
        // ink and by black: with C and K both 32768 that is 32767 * 32767 / 65535 = 16383. The
        // product fits in 32 bits. A page with a single colour sample gives its grey for all three
        // channels.
        const UInt16 held = inks ? UInt16(std::uint32_t(65535 - widened(c)) * std::uint32_t(65535 - widened(3)) / 65535)
                                 : widened(colours == 1 ? 0 : c);
        // Associated pages hold the premultiplied colour already, so it is just brought to the
        // scale 0 to 255; the others are multiplied by their alpha here. A full colour under an
        // alpha of 32768 is expected at about 127.5.
        const double expected =
            page.extra == EXTRASAMPLE_ASSOCALPHA ? held / 257.0 : held / 257.0 * a / 65535.0;
        // The document's colours are straight in every case and are multiplied by the alpha the
        // document itself reports. An associated page whose colours were left as stored would be
        // multiplied twice and come out too dark.
        const double mine = got[4 * i + c] / 257.0 * got[4 * i + 3] / 65535.0;
        // Two levels of 255 take up the 8-bit alpha and the rounding of colours made straight. An
        // alpha ignored or turned round is off by far more.
        wrongColour += std::abs(mine - expected) > 2.0;
      }
    }
    EXPECT_EQ(wrongAlpha, 0) << "alphas unlike the file's";
    EXPECT_EQ(wrongColour, 0) << "premultiplied colours unlike the file's";
  };
  for (const AlphaPage& page : pages) {
    SCOPED_TRACE(page.name);
    check(page);
  }
}

}  // namespace
}  // namespace od
