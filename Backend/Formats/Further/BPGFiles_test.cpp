/*
 * Checks reading, writing and saving of BPG files against pixels worked out apart from the code
 * under test. A Python script makes .bpg files and matching .ref files of raw pixels; the fixture
 * tests read a .bpg into a fresh document and compare it with its .ref through documentPixels,
 * referencePixels and countFarValues. The writer test needs no outside tools: it encodes computed
 * pictures, parses the container and reads the file back. The last two tests go through the
 * converter program and the save path. A test that uses the script's files must call makeFiles
 * before file, because the shared folder does not exist until then.
 */
#include "Backend/Formats/Further/BPGFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Further/BPGContainer.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

// libx265 3.5 does not free a little of every encoder it closes (its frame filter's
// buffers); the leak checker of the sanitizer builds is told so.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// BPG files made as the format's published layout describes, independently of the
// reader: x265 encodes the planes (pinned options), a small writer written from that
// layout takes its parameter sets apart into the compact headers and wraps the
// streams; ffmpeg decodes the same HEVC streams and the format's colour matrices turn
// them into the reference pixels (RGBA, 8 or 16 bits, nearest chroma sample).
constexpr const char* kBPGFilesScript = R"PY(
import os, random, subprocess, sys
import numpy as np
out = sys.argv[1]
def f(name): return os.path.join(out, name)
def run(*args):
    subprocess.run(list(args), check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)

class Bits:
    def __init__(s, d): s.d, s.p = d, 0
    def u(s, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((s.d[s.p >> 3] >> (7 - (s.p & 7))) & 1); s.p += 1
        return v
    def ue(s):
        z = 0
        while s.u(1) == 0: z += 1
        return (1 << z) - 1 + s.u(z)

class W:
    def __init__(s): s.b = []
    def u(s, v, n): s.b += [(v >> (n - 1 - i)) & 1 for i in range(n)]
    def ue(s, v):
        v += 1; n = v.bit_length(); s.u(0, n - 1); s.u(v, n)
    def data(s):
        b = s.b + [0] * ((-len(s.b)) % 8)
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))

def ue7(v):
    o = [v & 0x7F]; v >>= 7
    while v: o.append((v & 0x7F) | 0x80); v >>= 7
    return bytes(reversed(o))

def units(data):
    starts, i = [], 0
    while i + 2 < len(data):
        if data[i] == 0 and data[i + 1] == 0 and data[i + 2] == 1: starts.append(i + 3); i += 3
        else: i += 1
    res = []
    for k, s in enumerate(starts):
        u = data[s:(starts[k + 1] - 3) if k + 1 < len(starts) else len(data)]
        while u and u[-1] == 0: u = u[:-1]
        res.append(bytes(u))
    return res

def rbsp(u):
    o, z = bytearray(), 0
    for b in u[2:]:
        if z >= 2 and b == 3: z = 0; continue
        z = z + 1 if b == 0 else 0; o.append(b)
    return bytes(o)

def compact_header(sps):
    # The fields of the SPS a BPG file keeps; the fixed ones are checked.
    r = Bits(rbsp(sps))
    r.u(4); assert r.u(3) == 0; r.u(1); r.u(96); r.ue()
    cf = r.ue()
    if cf == 3: r.u(1)
    r.ue(); r.ue()
    if r.u(1): [r.ue() for _ in range(4)]
    r.ue(); r.ue(); assert r.ue() == 4
    r.u(1); r.ue(); r.ue(); r.ue()
    fields = [r.ue() for _ in range(4)]
    inter, intra = r.ue(), r.ue(); assert inter == intra
    assert r.u(1) == 0
    amp = r.u(1); sao = r.u(1); assert r.u(1) == 0
    assert r.ue() == 0 and r.u(1) == 0
    assert r.u(1) == 1
    strong = r.u(1)
    if r.u(1):
        if r.u(1) and r.u(8) == 255: r.u(32)
        if r.u(1): r.u(1)
        if r.u(1):
            r.u(4)
            if r.u(1): r.u(24)
        if r.u(1): r.ue(); r.ue()
        r.u(3)
        if r.u(1): [r.ue() for _ in range(4)]
        if r.u(1):
            r.u(64)
            if r.u(1): r.ue()
            assert r.u(1) == 0
        if r.u(1): r.u(3); [r.ue() for _ in range(5)]
    ext = r.u(1); rng = 0; flags = []
    if ext: rng = r.u(1); assert r.u(7) == 0
    if rng: flags = [r.u(1) for _ in range(9)]
    w = W()
    for v in fields + [intra]: w.ue(v)
    w.u(sao, 1); w.u(0, 1); w.u(strong, 1); w.u(ext, 1)
    if ext: w.u(rng, 1); w.u(0, 7)
    for v in flags: w.u(v, 1)
    d = w.data()
    return ue7(len(d)) + d, amp

def encode(name, planes, size, csp, depth, frames=1):
    raw = f(name + ".yuv")
    with open(raw, "wb") as fh:
        for fr in planes:
            for p in fr: fh.write(p.astype("<u2" if depth > 8 else "u1").tobytes())
    args = ["x265", "--input", raw, "--input-res", "%dx%d" % size, "--input-csp", csp, "--fps", "25",
            "--frames", str(frames), "--bframes", "0", "--ref", "1", "--rect", "--amp", "--ctu", "32",
            "--preset", "ultrafast", "--qp", "20", "--no-info", "--pools", "none", "-o", f(name + ".hevc")]
    if depth > 8: args += ["--input-depth", str(depth), "--output-depth", str(depth)]
    run(*args)
    data = open(f(name + ".hevc"), "rb").read()
    us = units(data)
    sps = [u for u in us if (u[0] >> 1) & 63 == 33][0]
    rest = [u for u in us if (u[0] >> 1) & 63 not in (32, 33, 35, 39)]
    header, amp = compact_header(sps)
    assert frames == 1 or amp == 1
    return header, rest

def decode(name, pixfmt, size, depth, frames=1):
    fmt = {"gray": "gray", "420": "yuv420p", "422": "yuv422p", "444": "yuv444p"}[pixfmt]
    if depth > 8: fmt += "%dle" % depth
    run("ffmpeg", "-v", "error", "-i", f(name + ".hevc"), "-f", "rawvideo", "-pix_fmt", fmt, f(name + ".dec"))
    a = np.fromfile(f(name + ".dec"), dtype="<u2" if depth > 8 else "u1").astype(np.float64)
    w, h = size
    cw, ch = {"gray": (0, 0), "420": (w // 2, h // 2), "422": (w // 2, h), "444": (w, h)}[pixfmt]
    per = w * h + 2 * cw * ch
    res = []
    for k in range(frames):
        fr = a[k * per:(k + 1) * per]
        y = fr[:w * h].reshape(h, w)
        if pixfmt == "gray": res.append((y, None, None)); continue
        cb = fr[w * h:w * h + cw * ch].reshape(ch, cw)
        cr = fr[w * h + cw * ch:].reshape(ch, cw)
        if pixfmt == "420": cb = cb.repeat(2, 0).repeat(2, 1); cr = cr.repeat(2, 0).repeat(2, 1)
        if pixfmt == "422": cb = cb.repeat(2, 1); cr = cr.repeat(2, 1)
        res.append((y, cb, cr))
    return res

def to_rgb(y, cb, cr, cs, limited, depth):
    mx = (1 << depth) - 1; half = 1 << (depth - 1); s = 1 << (depth - 8)
    if cb is None: return np.stack([y, y, y], -1)
    if cs == 1:
        rgb = np.stack([cr, y, cb], -1)
        if limited: rgb = (rgb - 16 * s) * 255.0 / 219
    elif cs == 2:
        cg, co = cb - half, cr - half; t = y - cg
        rgb = np.stack([t + co, y + cg, t - co], -1)
        if limited: rgb = (rgb - 16 * s) * 255.0 / 219
    else:
        kr, kb = {0: (0.299, 0.114), 3: (0.2126, 0.0722), 4: (0.2627, 0.0593)}[cs]
        kg = 1 - kr - kb
        u, v = cb - half, cr - half
        if limited: y = (y - 16 * s) * 255.0 / 219; u = u * 255.0 / 224; v = v * 255.0 / 224
        rgb = np.stack([y + 2 * (1 - kr) * v, y - 2 * kb * (1 - kb) / kg * u - 2 * kr * (1 - kr) / kg * v,
                        y + 2 * (1 - kb) * u], -1)
    return np.clip(rgb, 0, mx)

def reference(rgb, alpha, w, h, depth):
    mx = (1 << depth) - 1
    a = np.full(rgb.shape[:2], float(mx)) if alpha is None else alpha
    px = np.concatenate([rgb, a[..., None]], -1)[:h, :w]
    if depth > 8: return np.rint(px * 65535.0 / mx).astype("<u2").tobytes()
    return np.rint(px).astype("u1").tobytes()

def wrap(name, pixfmt, alpha1, depth, cs, limited, w, h, color, alpha=None, anim=None):
    ext = b""
    if anim: body = ue7(anim[0]) + ue7(anim[1]) + ue7(anim[2]); ext = ue7(5) + ue7(len(body)) + body
    pic = b""
    if alpha: pic += alpha[0]
    pic += color[0]
    us = ([bytes([u[0] & 0xFE, (u[1] & 7) | 8]) + u[2:] for u in alpha[1]] if alpha else []) + color[1]
    pic += b"\0\0\0\1".join(us)
    head = b"BPG\xfb" + bytes([(pixfmt << 5) | (alpha1 << 4) | (depth - 8),
                               (cs << 4) | ((1 if ext else 0) << 3) | (limited << 1) | (1 if anim else 0)])
    head += ue7(w) + ue7(h) + ue7(len(pic))
    if ext: head += ue7(len(ext)) + ext
    open(f(name + ".bpg"), "wb").write(head + pic)

rng = np.random.default_rng(7)
def picture(w, h, mx):
    yy, xx = np.mgrid[0:h, 0:w]
    return np.clip((xx * mx // w + yy * 3 + rng.integers(0, mx // 6, (h, w))) % (mx + 1), 0, mx)

# 4:2:0, BT 601, full range; coded 70 x 46, the picture 70 x 45.
W0, H0 = 70, 46
y, u, v = picture(W0, H0, 255), picture(W0 // 2, H0 // 2, 255), picture(W0 // 2, H0 // 2, 255)[::-1]
c = encode("yuv420", [[y, u, v]], (W0, H0), "i420", 8)
wrap("yuv420", 1, 0, 8, 0, 0, 70, 45, c)
# The same with its slice cut in half, the header's lengths telling the truth.
wrap("yuv420_cut", 1, 0, 8, 0, 0, 70, 45, (c[0], c[1][:-1] + [c[1][-1][:len(c[1][-1]) // 2]]))
(dy, dcb, dcr), = decode("yuv420", "420", (W0, H0), 8)
open(f("yuv420.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 0, 0, 8), None, 70, 45, 8))

# 4:4:4, BT 709, limited range.
y, u, v = picture(70, 45, 255), picture(70, 45, 255)[::-1], picture(70, 45, 255)[:, ::-1]
c = encode("bt709", [[y, u, v]], (70, 45), "i444", 8)
wrap("bt709", 3, 0, 8, 3, 1, 70, 45, c)
(dy, dcb, dcr), = decode("bt709", "444", (70, 45), 8)
open(f("bt709.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 3, 1, 8), None, 70, 45, 8))

# 10 bits, YCgCo, 4:2:0.
y, u, v = picture(64, 40, 1023), picture(32, 20, 1023), picture(32, 20, 1023)[::-1]
c = encode("ycgco10", [[y, u, v]], (64, 40), "i420", 10)
wrap("ycgco10", 1, 0, 10, 2, 0, 64, 40, c)
(dy, dcb, dcr), = decode("ycgco10", "420", (64, 40), 10)
open(f("ycgco10.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 2, 0, 10), None, 64, 40, 10))

# Grey, 8 bits.
y = picture(70, 45, 255)
c = encode("grey", [[y]], (70, 45), "i400", 8)
wrap("grey", 0, 0, 8, 0, 0, 70, 45, c)
(dy, _, _), = decode("grey", "gray", (70, 45), 8)
open(f("grey.ref"), "wb").write(reference(to_rgb(dy, None, None, 0, 0, 8), None, 70, 45, 8))

# 4:2:2 at 10 bits, BT 2020; coded 70 x 46, the picture 69 x 46.
y, u, v = picture(70, 46, 1023), picture(35, 46, 1023), picture(35, 46, 1023)[::-1]
c = encode("yuv422", [[y, u, v]], (70, 46), "i422", 10)
wrap("yuv422", 2, 0, 10, 4, 0, 69, 46, c)
(dy, dcb, dcr), = decode("yuv422", "422", (70, 46), 10)
open(f("yuv422.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 4, 0, 10), None, 69, 46, 10))

# 4:4:4 at 12 bits, BT 601; grey at 12 bits.
y, u, v = picture(64, 40, 4095), picture(64, 40, 4095)[::-1], picture(64, 40, 4095)[:, ::-1]
c = encode("yuv444_12", [[y, u, v]], (64, 40), "i444", 12)
wrap("yuv444_12", 3, 0, 12, 0, 0, 64, 40, c)
(dy, dcb, dcr), = decode("yuv444_12", "444", (64, 40), 12)
open(f("yuv444_12.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 0, 0, 12), None, 64, 40, 12))
c = encode("grey12", [[y]], (64, 40), "i400", 12)
wrap("grey12", 0, 0, 12, 0, 0, 64, 40, c)
(dy, _, _), = decode("grey12", "gray", (64, 40), 12)
open(f("grey12.ref"), "wb").write(reference(to_rgb(dy, None, None, 0, 0, 12), None, 64, 40, 12))

# RGB 4:4:4 with an alpha plane.
g, b, r, a = picture(70, 45, 255), picture(70, 45, 255)[::-1], picture(70, 45, 255)[:, ::-1], picture(70, 45, 255)
c = encode("rgba", [[g, b, r]], (70, 45), "i444", 8)
al = encode("rgba_alpha", [[a]], (70, 45), "i400", 8)
wrap("rgba", 3, 1, 8, 1, 0, 70, 45, c, al)
(dy, dcb, dcr), = decode("rgba", "444", (70, 45), 8)
(da, _, _), = decode("rgba_alpha", "gray", (70, 45), 8)
open(f("rgba.ref"), "wb").write(reference(to_rgb(dy, dcb, dcr, 1, 0, 8), da, 70, 45, 8))

# Two frames (the second predicted from the first), endless, 1/10 s each.
fr = [[picture(64, 48, 255), picture(32, 24, 255), picture(32, 24, 255)] for _ in range(2)]
fr[1][0] = np.roll(fr[0][0], 3, 1)
c = encode("film", fr, (64, 48), "i420", 8, 2)
wrap("film", 1, 0, 8, 0, 0, 64, 48, c, anim=(0, 1, 10))
films = decode("film", "420", (64, 48), 8, 2)
for k, (dy, dcb, dcr) in enumerate(films):
    open(f("film%d.ref" % k), "wb").write(reference(to_rgb(dy, dcb, dcr, 0, 0, 8), None, 64, 48, 8))

# The same two frames with an alpha plane each, looping twice.
al = [[picture(64, 48, 255)] for _ in range(2)]
al[1][0] = np.roll(al[0][0], 5, 0)
a = encode("film_alpha_a", al, (64, 48), "i400", 8, 2)
wrap("film_alpha", 1, 1, 8, 0, 0, 64, 48, c, a, anim=(2, 1, 25))
alphas = decode("film_alpha_a", "gray", (64, 48), 8, 2)
for k, (dy, dcb, dcr) in enumerate(films):
    open(f("film_alpha%d.ref" % k), "wb").write(reference(to_rgb(dy, dcb, dcr, 0, 0, 8), alphas[k][0], 64, 48, 8))
)PY";

// The script cannot run without any of the three: numpy builds the planes and the reference
// pixels, x265 encodes them and ffmpeg decodes the same streams. The tests ask here before
// makeFiles, so a missing tool is not mistaken for a script that failed.
bool haveBPGTools() {
  return test::havePythonModule("numpy") && test::haveTool("x265") && test::haveTool("ffmpeg");
}
constexpr const char* kBPGToolsNote = "Debian's x265, ffmpeg and python3-numpy";

/// The document's straight RGBA: 8-bit values for a 32-bit image, 16-bit for a 64-bit
/// one (each value in a UInt16).
std::vector<UInt16> documentPixels(ODDocumentData* document) {
  // The two contexts are separate: colours come from the image context and opacity from the alpha
  // context, which is null when the document has no alpha.
  CGContextRef image = getCurrentImageContext(document), alpha = getCurrentAlphaContext(document);
  std::vector<UInt16> out;
  // Without an image the result is empty, which countFarValues answers with -1 against a reference
  // that has pixels, so a check for 0 still fails.
  if (!image) return out;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  // The row length is asked of the context and not computed from the width, since rows may be
  // padded: 70 pixels of 32 bits fill 280 bytes, but the next row may start later.
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image), rb = CGBitmapContextGetBytesPerRow(image);
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  // Only 64 bits per pixel select the 16-bit path; any other depth is read as four bytes a pixel.
  const bool wide = bits == 64;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Full opacity at the scale of the output, which stays in place when there is no alpha
      // context.
      UInt16 a = wide ? 65535 : 255;
      if (alpha) {
        // The alpha context has its own row length, so its row address is worked out apart from
        // the image's.
        const auto* ap = static_cast<const UInt8*>(CGBitmapContextGetData(alpha)) +
                         y * CGBitmapContextGetBytesPerRow(alpha);
        // The alpha context stores the inverse of opacity, so it is turned round here to match the
        // straight alpha of the reference: a stored 0 becomes 255 and a stored 55 becomes 200. Its
        // sample width is asked of the alpha context itself.
        a = CGBitmapContextGetBitsPerPixel(alpha) == 16 ? UInt16(65535 - reinterpret_cast<const UInt16*>(ap)[x])
                                                        : UInt16(255 - ap[x]);
      }
      if (wide) {
        // The row offset is in bytes and the pixel offset in 16-bit words, so the cast has to
        // stand between the two additions. Colours are the first three words; the fourth is left
        // out because opacity comes from the alpha context.
        const auto* q = reinterpret_cast<const UInt16*>(p + y * rb) + x * 4;
        out.insert(out.end(), {q[0], q[1], q[2], a});
      } else {
        // Here the colours follow a leading byte, which is skipped for the same reason, so both
        // branches deliver red, green, blue, alpha.
        const UInt8* q = p + y * rb + x * 4;
        out.insert(out.end(), {q[1], q[2], q[3], a});
      }
    }
  return out;
}

/// The reference file as values (8-bit bytes or 16-bit little-endian words).
std::vector<UInt16> referencePixels(const Bytes& file, bool wide) {
  std::vector<UInt16> out;
  // Bytes are widened, not scaled: 200 stays 200, which matches what documentPixels gives for a
  // 32-bit image.
  if (!wide) return std::vector<UInt16>(file.begin(), file.end());
  // The low byte comes first, so 0x34 0x12 becomes 0x1234. The test on i + 1 keeps the read inside
  // the file if its length were odd.
  for (std::size_t i = 0; i + 1 < file.size(); i += 2) out.push_back(UInt16(file[i] | (file[i + 1] << 8)));
  return out;
}

/// Values further apart than tolerance; -1 when the sizes differ.
int countFarValues(const std::vector<UInt16>& got, const std::vector<UInt16>& ref, int tolerance) {
  // A negative answer cannot be taken for the 0 that the tests expect, so a wrong picture size
  // fails the same check as wrong colours.
  if (got.size() != ref.size()) return -1;
  int far = 0;
  // Each channel value counts by itself, so one bad pixel can add up to four. A difference equal
  // to the tolerance still passes.
  for (std::size_t i = 0; i < got.size(); ++i) far += std::abs(int(got[i]) - int(ref[i])) > tolerance;
  return far;
}

// One document and the context it is created on. The context is declared first because the
// document's initialiser uses it; it is therefore also destroyed last. The tests take a new
// BPGRead for each file, so nothing left by an earlier read can satisfy a later check.
struct BPGRead {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  // Reads from memory, so damaged and shortened files can be tried without writing them to disk.
  bool read(const Bytes& bytes) {
    return readBPGImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), 1);
  }
};

// The files are made once for the suite.
class BPGFilesTest : public ::testing::Test {
 protected:
  // Removes the shared folder once the last test of the suite has run. The pointer is null again
  // afterwards, so a repeated run of the suite in the same process makes the files anew.
  static void TearDownTestSuite() { shared().reset(); }
  void makeFiles() {
    // The folder is created before the script runs and stays set if the script fails. Later tests
    // then find it, do not run the script again, and fail at once on the remembered result.
    if (!shared()) {
      shared() = std::make_unique<test::ScratchFolder>();
      made() = test::runPython(shared()->path(), kBPGFilesScript, shared()->path());
    }
    // A failure prints the log from the shared folder, where the script's own error can be found.
    ASSERT_TRUE(made()) << test::captureCommand("cat " + shared()->file("python.log"));
  }
  // Reads a file of the shared folder by its bare name; makeFiles must have run before, since
  // shared() is dereferenced without a test.
  Bytes file(const std::string& name) { return test::readFileBytes(shared()->file(name)); }
  // The static lives inside the function, so it is made on first use and can be reached from the
  // static TearDownTestSuite as well as from the tests. A reference is returned because makeFiles
  // assigns through it.
  static std::unique_ptr<test::ScratchFolder>& shared() {
    static std::unique_ptr<test::ScratchFolder> folder;
    return folder;
  }
  // Outcome of the one script run, kept apart from the folder so that "not yet run" and "run and
  // failed" can be told from each other.
  static bool& made() {
    static bool ok = false;
    return ok;
  }
  // Scratch space of a single test: the framework builds a new fixture object for each test, so
  // files written here do not mix with the shared ones.
  test::ScratchFolder folder;
};

// Every kind the independent writer makes decodes as ffmpeg decodes its HEVC
// streams, through the format's colour matrices: grey and the three chroma formats,
// the colour spaces, the limited range, 10 and 12 bits (64-bit documents, within one
// level of the file's depth) and an alpha plane (an inverted alpha context); the
// picture is cropped to the header's size.
TEST_F(BPGFilesTest, ReadsIndependentlyMadeFilesAsFFmpegDecodesTheirStreams) {
  OD_REQUIRE_INSTALLED(haveBPGTools(), kBPGToolsNote);
  makeFiles();
  // What the reader must report for one of the script's files. The width and height are those
  // written in the file's header, bits is the document's depth per pixel, and depth is the file's
  // depth per sample.
  struct Case {
    const char* name;
    SInt64 width, height, bits;
    bool alpha;
    int depth;
  };
  // The rows have to agree with the script's wrap calls. For yuv420 the coded planes are 70 x 46
  // but the header says 45 rows; for yuv422 they are 70 wide but the header says 69, so these two
  // fail if the picture is not cropped.
  for (const Case& c : {Case{"grey", 70, 45, 32, false, 8}, Case{"yuv420", 70, 45, 32, false, 8},
                        Case{"yuv422", 69, 46, 64, false, 10}, Case{"bt709", 70, 45, 32, false, 8},
                        Case{"ycgco10", 64, 40, 64, false, 10}, Case{"yuv444_12", 64, 40, 64, false, 12},
                        Case{"grey12", 64, 40, 64, false, 12}, Case{"rgba", 70, 45, 32, true, 8}}) {
    SCOPED_TRACE(c.name);
    BPGRead r;
    // The test stops here on failure, because the checks below read the document that a successful
    // read fills.
    ASSERT_TRUE(r.read(file(std::string(c.name) + ".bpg")));
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE(".BPG"));
    EXPECT_EQ(r.rec()->BitsProPixel, c.bits);
    EXPECT_EQ(r.rec()->Breite, c.width);
    EXPECT_EQ(r.rec()->Hoehe, c.height);
    // Files without an alpha plane must leave no alpha context at all; a fully opaque one would
    // fail this check.
    EXPECT_EQ(getCurrentAlphaContext(r.document.get()) != nullptr, c.alpha);
    // One level of the file's depth, in the document's 8 or 16 bits.
    const bool wide = c.bits == 64;
    // A 10-bit file gives 65535 / 1023 + 1 = 64 + 1 = 65, a 12-bit file 65535 / 4095 + 1 = 16 + 1
    // = 17. The added 1 makes up for the division rounding down. For 8-bit files the values are
    // compared unscaled, so one level is 1.
    const int level = wide ? 65535 / ((1 << c.depth) - 1) + 1 : 1;
    EXPECT_EQ(countFarValues(documentPixels(r.document.get()),
                             referencePixels(file(std::string(c.name) + ".ref"), wide), level),
              0);
  }
  // The magic decides, never the name: the same bytes with another first byte are left.
  Bytes other = file("yuv420.bpg");
  // This is the last byte of the four-byte signature, changed from 0xFB. All that follows stays a
  // valid file, so only the signature can be the cause of the refusal.
  other[3] = 0xFA;
  BPGRead r;
  EXPECT_FALSE(r.read(other));
}

// An animation: both frames in the film, endless (5,000 plays), 1/10 s each; the
// second frame is the P picture ffmpeg decodes; so too with alpha planes.
TEST_F(BPGFilesTest, AnimationFillsTheFilm) {
  OD_REQUIRE_INSTALLED(haveBPGTools(), kBPGToolsNote);
  makeFiles();
  BPGRead r;
  ASSERT_TRUE(r.read(file("film.bpg")));
  // A fatal check, since the frame delays below are read through this pointer.
  ASSERT_NE(r.rec()->FilmPtr, nullptr);
  EXPECT_EQ(r.rec()->FilmTyp, FOUR_CHAR_CODE("GIFf"));
  // Also fatal: the second entry of BildArr may only be read once two frames are known to exist.
  ASSERT_EQ(r.rec()->FilmBilderAnz, 2);
  EXPECT_EQ(r.rec()->FilmLoop, 1);
  // The script writes a loop count of 0 for this film, so 5000 is the reader's own figure for
  // endless play and not a value from the file.
  EXPECT_EQ(r.rec()->FilmLoopAnz, 5000);
  // The script gives each frame a duration of 1 over a rate of 10. The delay is in milliseconds: 1
  // * 1000 / 10 = 100.
  EXPECT_EQ(r.rec()->FilmPtr->BildArr[0].DelayZeit, 100);
  EXPECT_EQ(r.rec()->FilmPtr->BildArr[1].DelayZeit, 100);
  // After the read, the document's current image is the first frame, so it can be compared like a
  // still picture.
  EXPECT_EQ(countFarValues(documentPixels(r.document.get()), referencePixels(file("film0.ref"), false), 1), 0);
  // Frames count from 0, so this is the second one. The script made its brightness plane by moving
  // the first frame's three columns sideways; a reader that returned the first frame twice would
  // fail the comparison below.
  CGContextRef second = getFilmFrameContext(r.document.get(), 1);
  ASSERT_NE(second, nullptr);
  const Bytes rgba = test::contextRGBA(second, nullptr);
  // The frame's bytes are widened to 16 bits only because countFarValues compares such values;
  // they are not rescaled.
  EXPECT_EQ(countFarValues(std::vector<UInt16>(rgba.begin(), rgba.end()), referencePixels(file("film1.ref"), false), 1),
            0);

  // With alpha planes: the first frame's alpha inverted in the layer's alpha context,
  // a later frame's straight in its pixels; two plays, 1/25 s a frame.
  BPGRead translucent;
  ASSERT_TRUE(translucent.read(file("film_alpha.bpg")));
  ASSERT_EQ(translucent.rec()->FilmBilderAnz, 2);
  // A loop count other than 0 is taken over as it stands: the script wrote 2.
  EXPECT_EQ(translucent.rec()->FilmLoopAnz, 2);
  // One unit at a rate of 25 a second: 1 * 1000 / 25 = 40 milliseconds.
  EXPECT_EQ(translucent.rec()->FilmPtr->BildArr[1].DelayZeit, 40);
  // The reference holds straight alpha. documentPixels undoes the inversion of the alpha context,
  // so the two can be compared directly.
  EXPECT_EQ(countFarValues(documentPixels(translucent.document.get()), referencePixels(file("film_alpha0.ref"), false),
                           1),
            0);
  // The second alpha plane is the first moved down by five rows, so colours paired with the wrong
  // frame's alpha would show up here.
  const Bytes later = test::contextRGBA(getFilmFrameContext(translucent.document.get(), 1), nullptr);
  EXPECT_EQ(countFarValues(std::vector<UInt16>(later.begin(), later.end()),
                           referencePixels(file("film_alpha1.ref"), false), 1),
            0);
}

// A smooth picture with an alpha ramp in an ARGB-first context.
CGContextRef makeBPGTestPicture(std::size_t w, std::size_t h) {
  // The caller has to release the returned context. Both sides must be at least 2, because the
  // ramps divide by w - 1 and h - 1.
  CGContextRef ctx = ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, true);
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(ctx));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(ctx);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      UInt8* q = p + y * rb + x * 4;
      // Alpha runs from 0 in the first column to 255 in the last; with a width of 71, column 35
      // gives 35 * 255 / 70 = 127. Green and blue are not tied to it, so clear pixels still carry
      // colour, and a lossless round trip that premultiplied them would lose it.
      q[0] = UInt8(x * 255 / (w - 1));
      q[1] = UInt8(x * 255 / (w - 1));
      q[2] = UInt8(y * 255 / (h - 1));
      // The largest sum of x and y is w + h - 2, so the last pixel reaches exactly 255 and nothing
      // wraps.
      q[3] = UInt8((x + y) * 255 / (w + h - 2));
    }
  return ctx;
}

// Our writer: lossless files are RGB 4:4:4 and come back exactly, alpha included;
// lossy files follow the chroma option (2 gives 4:4:4) and stay close to the picture;
// a grey picture is written grey.
TEST(BPGWriter, LosslessComesBackExactlyAndTheOptionsShapeTheFile) {
  // One setting of the writer and what it must lead to. The pixelFormat and colorSpace members are
  // the raw numbers of the file header, as the script above writes them too: format 0 is grey, 1
  // is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4; colour space 0 is BT 601 and 1 is RGB.
  struct Case {
    const char* what;
    BPGEncodeOptions options;
    UInt32 pixelFormat, colorSpace;
    int tolerance;
  };
  // The lossless rows carry chroma option 0, which gives 4:2:0 in a lossy file, and still expect
  // format 3 and colour space 1: lossless overrides the chroma choice. Lossy rows with reduced
  // chroma may differ by 12 a channel, the full-chroma one by 8.
  const Case cases[] = {
      {"lossless", {28, 0, 8, true, 1}, 3, 1, 0},
      {"lossless at 10 bits", {28, 0, 10, true, 1}, 3, 1, 0},
      {"lossless at 12 bits", {28, 0, 12, true, 1}, 3, 1, 0},
      {"4:2:2 at 10 bits", {10, 1, 10, false, 1}, 2, 0, 12},
      {"4:2:0", {10, 0, 8, false, 1}, 1, 0, 12},
      {"chroma option 2", {10, 2, 8, false, 1}, 3, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides are odd, so halving the chroma leaves a column, and for 4:2:0 also a row, that
    // has no partner.
    CGContextRef picture = makeBPGTestPicture(71, 37);
    Bytes file;
    // One extension with tag 3 and three bytes of content goes in along with the picture; it must
    // come back as the document's XMP data below.
    ASSERT_TRUE(encodeBPGContext(picture, nullptr, 71, 37, true, c.options, {{3, {'x', 'm', 'p'}}}, &file));
    BPGContainer container;
    // The container is parsed apart from the full read, so the choice of format is checked in the
    // file itself and not guessed from the decoded pixels.
    ASSERT_TRUE(parseBPGContainer(file.data(), SInt64(file.size()), &container));
    EXPECT_EQ(container.pixelFormat, c.pixelFormat);
    EXPECT_EQ(container.colorSpace, c.colorSpace);
    EXPECT_TRUE(container.alpha1);
    BPGRead r;
    ASSERT_TRUE(r.read(file));
    // Fatal, because the handle is dereferenced on the next line.
    ASSERT_NE(r.rec()->XMPHdl, nullptr);
    // The data in a handle has no closing zero, so the string is built with the handle's size.
    EXPECT_EQ(std::string(*r.rec()->XMPHdl, std::size_t(GetHandleSize(r.rec()->XMPHdl))), "xmp");
    // The source's colours are straight, as the ARGB bytes were written.
    const Bytes got = test::documentRGBA(r.document.get());
    // Makes the indexing below valid: 71 * 37 pixels of four bytes without row padding.
    ASSERT_EQ(got.size(), 71u * 37 * 4);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(picture));
    const std::size_t rb = CGBitmapContextGetBytesPerRow(picture);
    int far = 0;
    for (std::size_t y = 0; y < 37; ++y)
      for (std::size_t x = 0; x < 71; ++x) {
        const UInt8* s = p + y * rb + x * 4;
        const UInt8* g = &got[(y * 71 + x) * 4];
        // The document's bytes run red, green, blue, alpha and the source's alpha, red, green,
        // blue, hence the shifted indices. A pixel counts once however many of its channels are
        // off. Alpha must match exactly in a lossless file and may be off by up to 8 in a lossy
        // one.
        far += std::abs(g[0] - s[1]) > c.tolerance || std::abs(g[1] - s[2]) > c.tolerance ||
               std::abs(g[2] - s[3]) > c.tolerance || std::abs(g[3] - s[0]) > (c.tolerance ? 8 : 0);
      }
    EXPECT_EQ(far, 0);
    CGContextRelease(picture);
  }

  // A picture large enough to be converted in bands of rows on the pool.
  {
    CGContextRef picture = makeBPGTestPicture(640, 400);
    Bytes file;
    // Lossless at 8 bits, so an error at the seam between two bands cannot hide behind a
    // tolerance.
    ASSERT_TRUE(encodeBPGContext(picture, nullptr, 640, 400, true, {28, 0, 8, true, 1}, {}, &file));
    BPGRead r;
    ASSERT_TRUE(r.read(file));
    const Bytes got = test::documentRGBA(r.document.get());
    ASSERT_EQ(got.size(), 640u * 400 * 4);
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(picture));
    int far = 0;
    for (std::size_t y = 0; y < 400; ++y)
      for (std::size_t x = 0; x < 640; ++x) {
        const UInt8* s = p + y * CGBitmapContextGetBytesPerRow(picture) + x * 4;
        const UInt8* g = &got[(y * 640 + x) * 4];
        // Exact comparison with the same shifted byte order as in the cases above.
        far += g[0] != s[1] || g[1] != s[2] || g[2] != s[3] || g[3] != s[0];
      }
    EXPECT_EQ(far, 0);
    CGContextRelease(picture);
  }

  // A grey picture smaller than the encoder's blocks.
  CGContextRef grey = ODQCreateGrayBitmapContext(13, 9, 8);
  auto* g = static_cast<UInt8*>(CGBitmapContextGetData(grey));
  // The cast keeps the low eight bits: the pixel with i = 37 would be 259 and is stored as 3, so
  // the values run through the range several times with sharp steps in between.
  for (std::size_t i = 0; i < 13 * 9; ++i) g[i] = UInt8(i * 7);
  Bytes file;
  ASSERT_TRUE(encodeBPGContext(grey, nullptr, 13, 9, false, {28, 0, 8, true, 1}, {}, &file));
  // The source can go before the file is read back, since the expected values are computed again
  // from the formula.
  CGContextRelease(grey);
  BPGContainer container;
  ASSERT_TRUE(parseBPGContainer(file.data(), SInt64(file.size()), &container));
  // The source is a grey context passed as having no alpha, so the header must say grey and no
  // alpha plane.
  EXPECT_EQ(container.pixelFormat, 0u);
  EXPECT_FALSE(container.alpha1);
  BPGRead r;
  ASSERT_TRUE(r.read(file));
  const Bytes got = test::documentRGBA(r.document.get());
  ASSERT_EQ(got.size(), 13u * 9 * 4);
  // Only the green byte of each pixel is compared; the index in the message names the pixel that
  // failed.
  for (std::size_t i = 0; i < 13 * 9; ++i) EXPECT_EQ(got[i * 4 + 1], UInt8(i * 7)) << i;
}

// Damaged headers end in a decline, never a crash or an allocation of their claimed
// size.
TEST_F(BPGFilesTest, DamagedFilesAreDeclined) {
  OD_REQUIRE_INSTALLED(haveBPGTools(), kBPGToolsNote);
  makeFiles();
  const Bytes good = file("rgba.bpg");
  // The cases below take the first 20 bytes and cut at half the length and at three bytes before
  // the end, so the file has to be longer than that.
  ASSERT_GT(good.size(), 40u);
  // Puts the valid signature in front of the given bytes. They continue as the script's wrap
  // function writes them: a byte with pixel format, alpha bit and depth, a byte with colour space
  // and flags, then width, height and picture length in groups of seven bits. The first byte 0x20
  // thus means format 1 at 8 bits.
  auto header = [](std::initializer_list<UInt8> tail) {
    Bytes b = {0x42, 0x50, 0x47, 0xFB};
    b.insert(b.end(), tail);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each row breaks the field that it names. The pair 0x8F 0x00 reads as 15 * 128 + 0 = 1920, far
  // more than the few bytes that follow. The pair 0x80 0x08 is the value 8 with an empty leading
  // group. The bytes 0x84 0x80 0x80 0x80 0x00 give 4 * 2^28 = 2^30. A first byte of 0xE0 holds 7
  // in its top three bits.
  const Case cases[] = {
      {"magic only", header({})},
      {"ue7 of six bytes", header({0x20, 0x00, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01})},
      {"ue7 not the shortest form", header({0x20, 0x00, 0x80, 0x08, 0x08, 0x00})},
      {"width 0", header({0x20, 0x00, 0x00, 0x08, 0x00})},
      {"picture data beyond the file", header({0x20, 0x00, 0x08, 0x08, 0x8F, 0x00, 0x01, 0x00})},
      {"extension beyond the file", header({0x20, 0x08, 0x08, 0x08, 0x00, 0x8F, 0x00, 0x01})},
      {"header length beyond the file", header({0x20, 0x00, 0x08, 0x08, 0x00, 0x8F, 0x00})},
      {"2^30 x 2^30 pixels", header({0x20, 0x00, 0x84, 0x80, 0x80, 0x80, 0x00, 0x84, 0x80, 0x80, 0x80, 0x00,
                                     0x00, 0x01, 0x00, 0x00})},
      {"pixel format 7", header({0xE0, 0x00, 0x08, 0x08, 0x00, 0x01, 0x00, 0x00})},
      {"headers only", Bytes(good.begin(), good.begin() + 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BPGRead r;
    // Taken before the read, so that a refused file can be shown to leave the record's format
    // alone and not already marked as BPG.
    const OSType before = r.rec()->Format;
    EXPECT_FALSE(r.read(c.bytes));
    EXPECT_EQ(r.rec()->Format, before);
  }
  // Files cut short: the header's data length declines them; a slice cut short inside
  // a file whose lengths agree is damage the decoder finds, never a picture read.
  for (std::size_t cut : {good.size() / 2, good.size() - 3}) {
    BPGRead r;
    // The picture length in the header still describes the whole file, so even three missing bytes
    // at the end are enough for a refusal.
    EXPECT_FALSE(r.read(Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut))));
  }
  BPGRead cut;
  EXPECT_FALSE(cut.read(file("yuv420_cut.bpg")));
  // Decoding has begun by the time this damage is found, so it is checked that no half-decoded
  // picture stays behind in the document.
  EXPECT_EQ(getCurrentImageContext(cut.document.get()), nullptr);
}

// The program opens a BPG file, as a user converts it.
TEST_F(BPGFilesTest, TheProgramConvertsFromBPG) {
  // Pillow is needed besides the BPG tools, because the converted PNG is unpacked by it and not by
  // the code under test.
  OD_REQUIRE_INSTALLED(haveBPGTools() && test::havePillow(), "x265, ffmpeg, python3-numpy and python3-pil");
  const std::string program = test::ordalithProgram();
  // An empty path means that the program was not built; the check comes before makeFiles, so the
  // script is not run for nothing.
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  makeFiles();
  const std::string log = folder.file("ordalith.log");
  // The input comes from the shared folder, while the output and the log go to this test's own
  // folder.
  ASSERT_TRUE(test::runCommand(program + " -convert " + shared()->file("rgba.bpg") + " -to " + folder.file("back.png") +
                                   " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  // Unpacks the PNG to plain RGBA bytes, row after row without padding, which is the layout of the
  // .ref file.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                               folder.file("back.png") + " " + folder.file("back.rgba")));
  const Bytes got = test::readFileBytes(folder.file("back.rgba")), ref = file("rgba.ref");
  // Fatal, as both arrays are walked with one index.
  ASSERT_EQ(got.size(), ref.size());
  // Colours of translucent pixels pass through premultiplied forms: compared premultiplied.
  int far = 0;
  for (std::size_t i = 0; i < got.size(); i += 4) {
    // The reference's alpha weighs both sides, so a wrong alpha is counted once, by its own check,
    // and does not also distort the colours.
    const int a = ref[i + 3];
    far += got[i + 3] != ref[i + 3];
    // Adding 127 rounds the product to the nearest value. With alpha 10, the colours 200 and 180
    // become 2127 / 255 = 8 and 1927 / 255 = 7 and pass; with alpha 255 the same pair stays 20
    // apart and counts. At alpha 0 the colour does not matter.
    for (int k = 0; k < 3; ++k)
      far += std::abs((got[i + k] * a + 127) / 255 - (ref[i + k] * a + 127) / 255) > 2;
  }
  EXPECT_EQ(far, 0);
}

using BPGSaveRoadTest = testsupport::SaveRoadFixture;

// Saved through the save road as BPG (lossless from the user's defaults) and opened by
// format detection: every pixel comes back; a failed encoding keeps the old file.
TEST_F(BPGSaveRoadTest, SavedLosslessAndReopenedKeepsEveryPixel) {
  CGContextRef picture = makeBPGTestPicture(40, 30);
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(picture));
  for (std::size_t i = 0; i < 40 * 30; ++i) p[i * 4] = 255;  // opaque
  testsupport::Doc original{ODDocumentData::create(context), std::make_shared<testsupport::FakeBridge>()};
  original.get()->bildPtr()->BitsProPixel = 32;
  setImageDimensions(original.get(), 40, 30);
  setCurrentContextsFromBitmap(original.get(), picture, false, false);
  CGContextRelease(picture);
  // The expected pixels are taken from the document just before saving, so the comparison at the
  // end covers the save and the reopening, not the way the picture got in.
  const Bytes before = test::documentRGBA(original.get());

  // The settings go into the test's own defaults object, which is handed to saveImageDocument as
  // its last argument.
  defaults->setBool(true, "ODSaveBPGLosslessMode");
  defaults->setInteger(1, "ODSaveBPGCompressionLevel");
  // Chooses the file type for the save; the Format check after reopening shows that it really led
  // to a BPG file.
  params->lastSaveFileTypeIndex = 92;
  ASSERT_TRUE(saveImageDocument(context, original.get(), "out.bpg", nullptr, nullptr, nullptr, folder.ref(), true,
                                false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  testsupport::Doc reopened = open("out.bpg");
  // Fatal, because the reopened document is dereferenced right after.
  ASSERT_TRUE(reopened.data);
  EXPECT_EQ(reopened.get()->bildPtr()->Format, FOUR_CHAR_CODE(".BPG"));
  // Whole buffers are compared, so a different size fails as well as a single changed byte.
  EXPECT_EQ(test::documentRGBA(reopened.get()), before);

  // A picture the encoder cannot take (a 16-bit RGB context) leaves the file as it was.
  const std::string old = "keep";
  // A file with known content stands under the very name that the failing write is given.
  folder.write("old.bpg", old);
  CGContextRef unusable = ODQCreateRGB555BitmapContext(40, 30);
  FSRef written{};
  const FSRef where = folder.ref();
  // Refusing is not enough: the target must not be opened for writing or emptied before the
  // encoding has succeeded, or the content check below fails.
  EXPECT_FALSE(writeBPGImage(context, original.get(), unusable, nullptr, 40, 30, &where, "old.bpg", defaults.get(),
                             1, &written));
  CGContextRelease(unusable);
  EXPECT_EQ(folder.read("old.bpg"), old);
}

}  // namespace
}  // namespace od
