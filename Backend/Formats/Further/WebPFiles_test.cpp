#include "Backend/Formats/Further/WebPFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/UndoTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A noisy RGBA picture with an alpha ramp (opaque on the left third), its RGB twin, an
// EXIF block naming a camera and an XMP packet; cwebp and webpmux make the files, and
// dwebp and ffmpeg decode them as references (RGBA bytes).
constexpr const char* kWebPFilesScript = R"PY(
import os, random, subprocess, sys
from PIL import Image
out, icc = sys.argv[1], sys.argv[2]
W, H = 67, 41
random.seed(5)
px = []
for y in range(H):
    for x in range(W):
        a = 255 if x < W // 3 else (x * 255) // W
        px += [(x * 3 + random.randrange(40)) % 256, (y * 5 + random.randrange(40)) % 256, random.randrange(256), a]
rgba = Image.frombytes("RGBA", (W, H), bytes(px))
rgba.save(os.path.join(out, "src_rgba.png"))
rgba.convert("RGB").save(os.path.join(out, "src_rgb.png"))
def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def f(name):
    return os.path.join(out, name)
run("cwebp", "-quiet", "-q", "70", f("src_rgb.png"), "-o", f("lossy.webp"))
run("cwebp", "-quiet", "-lossless", f("src_rgba.png"), "-o", f("lossless_alpha.webp"))
run("cwebp", "-quiet", "-q", "70", "-alpha_q", "100", f("src_rgba.png"), "-o", f("lossy_alpha.webp"))
exif = Image.Exif()
exif[0x010F] = "WebPTestCamera"
exif[0x0102] = 8
exif[0x8769] = {0xA002: 1000, 0xA003: 1000}
exif = exif.tobytes()
open(f("exif.bin"), "wb").write(exif[6:] if exif.startswith(b"Exif") else exif)
open(f("xmp.xml"), "wb").write(b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><!-- webp test --></x:xmpmeta>')
run("webpmux", "-set", "icc", icc, f("lossy.webp"), "-o", f("m1.webp"))
run("webpmux", "-set", "exif", f("exif.bin"), f("m1.webp"), "-o", f("m2.webp"))
run("webpmux", "-set", "xmp", f("xmp.xml"), f("m2.webp"), "-o", f("meta.webp"))
open(f("exif_heading.bin"), "wb").write(b"Exif\0\0" + open(f("exif.bin"), "rb").read())
run("webpmux", "-set", "exif", f("exif_heading.bin"), f("lossy.webp"), "-o", f("heading.webp"))
for name in ("lossy", "lossy_alpha", "meta"):
    run("dwebp", "-quiet", "-pam", f(name + ".webp"), "-o", f(name + ".pam"))
    data = open(f(name + ".pam"), "rb").read()
    open(f(name + ".ref"), "wb").write(data[data.index(b"ENDHDR\n") + 7:])
run("ffmpeg", "-v", "error", "-i", f("lossless_alpha.webp"), "-f", "rawvideo", "-pix_fmt", "rgba", f("lossless_alpha.ref"))
)PY";

bool haveWebPTools() {
  return test::havePillow() && test::haveTool("cwebp") && test::haveTool("dwebp") && test::haveTool("webpmux") &&
         test::haveTool("ffmpeg");
}
constexpr const char* kWebPToolsNote = "Debian's python3-pil, webp and ffmpeg";

std::string sRGBProfilePath() { return std::string(OD_SOURCE_DIR) + "/Resources/Profiles/sRGB.icc"; }

struct WebPRead {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(const Bytes& bytes, const std::string& name) {
    return readWebPImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), name, 1);
  }
};

// Translucent colours pass through the layer's premultiplied form: the same colour
// premultiplied, within one level; opaque colours exactly.
bool sameStraightColour(const UInt8* got, const UInt8* ref) {
  const int a = ref[3];
  for (int c = 0; c < 3; ++c) {
    const int mine = (got[c] * a + 127) / 255, theirs = (ref[c] * a + 127) / 255;
    if (a == 255 ? got[c] != ref[c] : std::abs(mine - theirs) > 1) return false;
  }
  return true;
}

int countColourMismatches(const Bytes& got, const Bytes& ref) {
  if (got.size() != ref.size()) return -1;
  int mismatches = 0;
  for (std::size_t i = 0; i < got.size(); i += 4)
    mismatches += got[i + 3] != ref[i + 3] || !sameStraightColour(&got[i], &ref[i]);
  return mismatches;
}

FSRef folderRef(const std::string& path) {
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
  return ref;
}

// Every cwebp kind decodes as libwebp's own tool (lossy) and ffmpeg's own decoder
// (lossless) decode it; the container's alpha flag decides whether an alpha context is
// kept. For a job that writes the picture unchanged an opaque one stays in its 24-bit
// rows until its pixels are asked for, then gives the same pixels.
TEST(WebPFiles, ReadsCwebpFilesAsTheReferenceDecodersDo) {
  OD_REQUIRE_INSTALLED(haveWebPTools(), kWebPToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    const char* file;
    bool alpha;
    bool unchanged;
  };
  for (const Case& c : {Case{"lossy", false, false}, Case{"lossless_alpha", true, false},
                        Case{"lossy_alpha", true, false}, Case{"lossy", false, true},
                        Case{"lossy_alpha", true, true}}) {
    SCOPED_TRACE(std::string(c.file) + (c.unchanged ? ", written unchanged" : ""));
    WebPRead r;
    r.context->picturePassesUnchanged = c.unchanged;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file(std::string(c.file) + ".webp")), "Pic.WebP"));
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("webp"));
    EXPECT_EQ(r.rec()->BitsProPixel, 32);
    EXPECT_EQ(getCurrentAlphaContext(r.document.get()) != nullptr, c.alpha);
    EXPECT_EQ(deferredRGBRowsOfContext(getCurrentImageContext(r.document.get())) != nullptr, c.unchanged && !c.alpha);
    const Bytes got = test::documentRGBA(r.document.get());
    const Bytes ref = test::readFileBytes(folder.file(std::string(c.file) + ".ref"));
    ASSERT_EQ(got.size(), 67u * 41 * 4);
    EXPECT_EQ(countColourMismatches(got, ref), 0);
  }

  // The same bytes under another name are left to the other readers.
  WebPRead other;
  const OSType before = other.rec()->Format;
  EXPECT_FALSE(other.read(test::readFileBytes(folder.file("lossy.webp")), "lossy.png"));
  EXPECT_EQ(other.rec()->Format, before);
}

// The chunks webpmux sets arrive in the document: the profile, the XMP packet as it is,
// the EXIF record; a file without them brings none.
TEST(WebPFiles, TakesTheProfileXMPAndEXIFChunks) {
  OD_REQUIRE_INSTALLED(haveWebPTools(), kWebPToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  WebPRead r;
  ASSERT_TRUE(r.read(test::readFileBytes(folder.file("meta.webp")), "meta.webp"));
  EXPECT_EQ(r.rec()->ProfileValid, 1);
  EXPECT_FALSE(r.document->profileURL().empty());
  const Bytes xmp = test::readFileBytes(folder.file("xmp.xml"));
  ASSERT_NE(r.rec()->XMPHdl, nullptr);
  ASSERT_EQ(std::size_t(GetHandleSize(r.rec()->XMPHdl)), xmp.size());
  EXPECT_EQ(std::memcmp(*r.rec()->XMPHdl, xmp.data(), xmp.size()), 0);
  ASSERT_NE(r.rec()->EXIFDataPtr, nullptr);
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(r.rec()->EXIFDataPtr, kEXIFSectionMain, 0x010F, &length, &data, &type);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), std::strlen(reinterpret_cast<const char*>(data))),
            "WebPTestCamera");

  // Earlier versions put the JPEG segment's "Exif" heading before the TIFF structure.
  WebPRead headed;
  ASSERT_TRUE(headed.read(test::readFileBytes(folder.file("heading.webp")), "heading.webp"));
  data = nullptr;
  findEXIFEntryData(headed.rec()->EXIFDataPtr, kEXIFSectionMain, 0x010F, &length, &data, &type);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "WebPTestCamera");

  WebPRead plain;
  ASSERT_TRUE(plain.read(test::readFileBytes(folder.file("lossy.webp")), "lossy.webp"));
  EXPECT_EQ(plain.rec()->ProfileValid, 0);
  EXPECT_EQ(plain.rec()->XMPHdl, nullptr);
  EXPECT_EQ(plain.rec()->EXIFDataPtr, nullptr);
}

// Saving: lossless keeps every pixel (dwebp as the judge); with the metadata option the
// chunks go along (webpmux lists them) and the EXIF block describes the saved size
// without the strip tags (exiftool); without it, or for a CMYK source's profile, none.
TEST(WebPFiles, WritesLosslessPixelsAndTheChunksTheOptionsAsk) {
  OD_REQUIRE_INSTALLED(haveWebPTools() && test::haveTool("exiftool"), "webp, ffmpeg, python3-pil and exiftool");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const FSRef out = folderRef(folder.path());

  struct Case {
    const char* name;
    bool storeMetadata;
    bool cmyk;
    const char* features;  // what webpmux -info lists
  };
  const Case cases[] = {
      {"all.webp", true, false, "Features present: ICC profile EXIF metadata XMP metadata"},
      {"cmyk.webp", true, true, "Features present: EXIF metadata XMP metadata"},
      {"none.webp", false, false, "No features present."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebPRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file("meta.webp")), "meta.webp"));
    r.rec()->QuellDatenSindCMYK = c.cmyk ? 1 : 0;
    ODDictionaryUserDefaults options;
    for (const char* key : {"ODWEBPStoreICC", "ODWEBPStoreXMP", "ODWEBPStoreEXIF"}) options.setBool(true, key);
    options.setBool(c.storeMetadata, "ODWEBPStoreMetadata");
    options.setBool(true, "ODWEBPLossless");
    FSRef written{};
    ASSERT_TRUE(writeWebPImage(r.context.get(), r.document.get(), getCurrentImageContext(r.document.get()),
                               getCurrentAlphaContext(r.document.get()), 67, 41, c.name, &out, &options, 1,
                               &written));
    const std::string path = folder.file(c.name);
    EXPECT_NE(test::captureCommand("webpmux -info " + path).find(c.features), std::string::npos)
        << test::captureCommand("webpmux -info " + path);

    ASSERT_TRUE(test::runCommand("dwebp -quiet -pam " + path + " -o " + path + ".pam"));
    Bytes pam = test::readFileBytes(path + ".pam");
    const std::string header(pam.begin(), pam.begin() + std::min<std::size_t>(pam.size(), 80));
    pam.erase(pam.begin(), pam.begin() + std::ptrdiff_t(header.find("ENDHDR\n") + 7));
    Bytes got = test::documentRGBA(r.document.get());
    for (std::size_t i = 3; i < got.size(); i += 4) got[i] = 255;  // written without alpha
    EXPECT_EQ(pam, got);

    if (c.storeMetadata) {
      // The chunk holds the TIFF structure directly: exiftool has no warning, and the
      // program's own reader takes the record back.
      const std::string tags = test::captureCommand("exiftool -s -s -s -EXIF:ExifImageWidth -EXIF:ExifImageHeight "
                                                    "-EXIF:Make -EXIF:BitsPerSample -Warning " + path);
      EXPECT_EQ(tags, "67\n41\nWebPTestCamera\n");
      WebPRead back;
      ASSERT_TRUE(back.read(test::readFileBytes(path), c.name));
      EXPECT_TRUE(hasEXIFEntry(back.rec()->EXIFDataPtr, kEXIFSectionMain, 0x010F));
    }
  }
}

// A WebP has neither an IPTC block nor a comment: the IPTC fields go into the XMP,
// and the comment becomes the XMP description where that is free, else the EXIF user
// comment (exiftool the judge).
TEST(WebPFiles, TheIPTCAndTheCommentGoIntoTheXMPAndTheEXIF) {
  OD_REQUIRE_INSTALLED(haveWebPTools() && test::haveTool("exiftool"), "webp, ffmpeg, python3-pil and exiftool");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const FSRef out = folderRef(folder.path());
  struct Case {
    const char* name;
    const char* caption;  // none: nullptr
    const char* read;     // Headline, Description, Subject, City, UserComment, Make
  };
  const Case cases[] = {
      {"caption.webp", "Cap", "HL\nCap\na;b|c,d\nTown\nNote \xC3\xBC\nWebPTestCamera\n"},
      {"nocaption.webp", nullptr, "HL\nNote \xC3\xBC\na;b|c,d\nTown\nWebPTestCamera\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebPRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(folder.file("meta.webp")), "meta.webp"));
    createIPTCRecordIfNeeded(&r.rec()->IPTCPtr);
    T_IPTCRecS* iptc = r.rec()->IPTCPtr;
    setIPTCValueFromString(&iptc->headline, "HL");
    if (c.caption) setIPTCValueFromString(&iptc->caption, c.caption);
    setIPTCValueFromString(&iptc->city, "Town");
    for (const char* keyword : {"a;b", "c,d"})
      ASSERT_TRUE(appendIPTCListEntry(&iptc->keywords, &iptc->keywordCount, keyword, std::strlen(keyword)));
    appendStringToComment("Note \xC3\xBC", false, &r.rec()->KommentarPtr, false);
    ODDictionaryUserDefaults options;
    for (const char* key : {"ODWEBPStoreMetadata", "ODWEBPStoreXMP", "ODWEBPStoreEXIF"}) options.setBool(true, key);
    FSRef written{};
    ASSERT_TRUE(writeWebPImage(r.context.get(), r.document.get(), getCurrentImageContext(r.document.get()),
                               getCurrentAlphaContext(r.document.get()), 67, 41, c.name, &out, &options, 1,
                               &written));
    EXPECT_EQ(test::captureCommand("exiftool -s3 -sep '|' -XMP:Headline -XMP:Description -XMP:Subject -XMP:City "
                                   "-EXIF:UserComment -EXIF:Make " + folder.file(c.name)),
              c.read);
    // The document's own EXIF is left without the user comment.
    EXPECT_FALSE(hasEXIFEntry(r.rec()->EXIFDataPtr, kEXIFSectionExif, 37510));
  }
}

// Grey and indexed pictures are written as RGB without alpha; an encoding that fails
// (a side beyond WebP's 16,383) leaves the file that had the name as it was.
TEST(WebPFiles, GreyGoesAsRGBAndAFailedEncodingKeepsTheOldFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("dwebp") && test::haveTool("webpmux"), "Debian's webp");
  test::ScratchFolder folder;
  const FSRef out = folderRef(folder.path());
  auto context = test::makeCoreContext();
  auto document = ODDocumentData::create(context.get());
  CGContextRef grey = ODQCreateGrayBitmapContextWithInfo(9, 5, 8, kCGImageAlphaNone);
  ASSERT_NE(grey, nullptr);
  auto* g = static_cast<UInt8*>(CGBitmapContextGetData(grey));
  for (std::size_t y = 0; y < 5; ++y)
    for (std::size_t x = 0; x < 9; ++x) g[y * CGBitmapContextGetBytesPerRow(grey) + x] = UInt8(x * 28 + y);
  document->bildPtr()->BitsProPixel = 8;
  ODDictionaryUserDefaults options;
  options.setBool(true, "ODWEBPLossless");
  FSRef written{};
  ASSERT_TRUE(writeWebPImage(context.get(), document.get(), grey, nullptr, 9, 5, "grey.webp", &out, &options, 1,
                             &written));
  CGContextRelease(grey);
  const std::string path = folder.file("grey.webp");
  EXPECT_EQ(test::captureCommand("webpmux -info " + path).find("transparency"), std::string::npos);
  ASSERT_TRUE(test::runCommand("dwebp -quiet -pam " + path + " -o " + path + ".pam"));
  Bytes pam = test::readFileBytes(path + ".pam");
  ASSERT_GE(pam.size(), 9u * 5 * 4);
  const UInt8* p = pam.data() + pam.size() - 9 * 5 * 4;
  for (std::size_t i = 0; i < 45; ++i) {
    const UInt8 v = UInt8((i % 9) * 28 + i / 9);
    EXPECT_EQ(p[4 * i], v);
    EXPECT_EQ(p[4 * i + 2], v);
  }

  const Bytes old = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(test::writeFileBytes(folder.file("wide.webp"), old));
  CGContextRef wide = ODQCreateXRGBBitmapContext(16384, 1);
  ASSERT_NE(wide, nullptr);
  document->bildPtr()->BitsProPixel = 32;
  EXPECT_FALSE(writeWebPImage(context.get(), document.get(), wide, nullptr, 16384, 1, "wide.webp", &out, &options, 1,
                              &written));
  CGContextRelease(wide);
  EXPECT_EQ(test::readFileBytes(folder.file("wide.webp")), old);
}

// Damaged files end in a decline, never a crash or an allocation of their claimed size.
TEST(WebPFiles, DamagedFilesAreDeclined) {
  OD_REQUIRE_INSTALLED(haveWebPTools(), kWebPToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes good = test::readFileBytes(folder.file("lossless_alpha.webp"));
  const Bytes meta = test::readFileBytes(folder.file("meta.webp"));
  ASSERT_GT(good.size(), 40u);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto with = [](Bytes b, std::size_t at, std::initializer_list<UInt8> values) {
    std::size_t i = at;
    for (UInt8 v : values) b.at(i++) = v;
    return b;
  };
  auto followed = [](Bytes b, const Bytes& tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 12)},
      {"truncated", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))},
      {"RIFF size beyond the data", with(good, 4, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"chunk size beyond the data", with(good, 16, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"VP8X canvas of 2^24 x 2^24", with(meta, 24, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      // dwebp decodes these; webpmux cannot take their chunks apart, and without them
      // the picture would be read with no alpha and no metadata.
      {"2 bytes after the RIFF chunk", followed(meta, Bytes(2, 0))},
      {"54 stray bytes after the RIFF chunk", followed(good, Bytes(54, 0x5A))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebPRead r;
    const OSType before = r.rec()->Format;
    EXPECT_FALSE(r.read(c.bytes, "bad.webp"));
    EXPECT_EQ(r.rec()->Format, before);
  }
}

// Animations of four frames (the third repeating the second, the last half translucent
// in the files with alpha) by Pillow (lossless and lossy), img2webp (mixed, frames cut to
// what changed) and gif2webp (a GIF's palette frames); Pillow's composed frames, their
// durations and the loop count are the reference.
constexpr const char* kAnimatedWebPScript = R"PY(
import os, subprocess, sys
from PIL import Image, ImageSequence
out = sys.argv[1]
W, H = 40, 30
def f(n):
    return os.path.join(out, n)
def run(*args):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
frames = []
for k in range(4):
    im = Image.new("RGBA", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            a = 255 if k < 3 or x < W // 2 else 40 + (x * 200) // W
            px[x, y] = ((x * 6 + k * 50) % 256, (y * 8 + (k if y > H // 2 else 0) * 20) % 256, (x * y + k * 30) % 256, a)
    px[0, 0] = (255, 0, 0, 255)
    frames.append(im)
frames[2] = frames[1].copy()
durations = [70, 120, 50, 40]
frames[0].save(f("pil_lossless.webp"), save_all=True, append_images=frames[1:], duration=durations, loop=3, lossless=True)
frames[0].save(f("pil_lossy.webp"), save_all=True, append_images=frames[1:], duration=durations, loop=0, quality=80)
args = ["img2webp", "-loop", "2", "-mixed"]
for k, im in enumerate(frames):
    im.convert("RGB").save(f("f%d.png" % k))
    args += ["-d", str(durations[k]), f("f%d.png" % k)]
run(*args, "-o", f("img2webp.webp"))
pal = [im.convert("RGB").quantize(64) for im in frames]
pal[0].save(f("a.gif"), save_all=True, append_images=pal[1:], duration=durations, loop=0)
run("gif2webp", "-quiet", f("a.gif"), "-o", f("gif2webp.webp"))
for name in ("pil_lossless", "pil_lossy", "img2webp", "gif2webp"):
    im = Image.open(f(name + ".webp"))
    data, delays = b"", []
    for frame in ImageSequence.Iterator(im):
        data += frame.convert("RGBA").tobytes()
        delays.append(str(frame.info.get("duration", 0)))
    open(f(name + ".ref"), "wb").write(data)
    open(f(name + ".info"), "w").write(" ".join([str(im.info.get("loop", 0))] + delays))
)PY";

bool haveAnimationTools() {
  return test::havePillow() && test::haveTool("img2webp") && test::haveTool("gif2webp");
}

std::vector<int> readNumbers(const std::string& path) {
  std::vector<int> numbers;
  const Bytes text = test::readFileBytes(path);
  std::string word;
  for (char c : std::string(text.begin(), text.end()) + " ") {
    if (c >= '0' && c <= '9') word += c;
    else if (!word.empty()) numbers.push_back(std::stoi(word)), word.clear();
  }
  return numbers;
}

// Every writer's animation becomes a film of the frames Pillow composes, with their
// durations and the loop count; the picture is the first frame. A job that takes only the
// first picture keeps no film.
TEST(WebPFiles, AnimationsReadToTheFramesPillowComposes) {
  OD_REQUIRE_INSTALLED(haveAnimationTools(), "Debian's python3-pil and webp");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kAnimatedWebPScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"pil_lossless", "pil_lossy", "img2webp", "gif2webp"}) {
    SCOPED_TRACE(name);
    const Bytes file = test::readFileBytes(folder.file(std::string(name) + ".webp"));
    const Bytes ref = test::readFileBytes(folder.file(std::string(name) + ".ref"));
    const std::vector<int> info = readNumbers(folder.file(std::string(name) + ".info"));
    ASSERT_GE(info.size(), 3u);
    const std::size_t frameBytes = 40 * 30 * 4, count = info.size() - 1;
    ASSERT_EQ(ref.size(), count * frameBytes);
    const auto refFrame = [&](std::size_t i) {
      return Bytes(ref.begin() + std::ptrdiff_t(i * frameBytes), ref.begin() + std::ptrdiff_t((i + 1) * frameBytes));
    };
    clearIncompleteImageData();
    WebPRead r;
    ASSERT_TRUE(r.read(file, "anim.webp"));
    EXPECT_FALSE(incompleteImageDataReported());
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("webp"));
    EXPECT_EQ(countColourMismatches(test::documentRGBA(r.document.get()), refFrame(0)), 0);
    ASSERT_TRUE(r.rec()->FilmPtr);
    ASSERT_EQ(std::size_t(r.rec()->FilmBilderAnz), count);
    EXPECT_EQ(r.rec()->FilmLoopAnz, info[0] == 0 ? 32000 : info[0]);
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(countColourMismatches(test::contextRGBA(getFilmFrameContext(r.document.get(), SInt64(i))),
                                      refFrame(i)),
                0);
      EXPECT_EQ(r.rec()->FilmPtr->BildArr[i].DelayZeit, info[i + 1]);
    }

    FirstPictureJobScope firstOnly;
    WebPRead still;
    ASSERT_TRUE(still.read(file, "anim.webp"));
    EXPECT_EQ(still.rec()->FilmBilderAnz, 0);
    EXPECT_EQ(countColourMismatches(test::documentRGBA(still.document.get()), refFrame(0)), 0);
  }
}

// The offset of the payload of the last chunk named id at the file's top level.
std::size_t lastChunkPayload(const Bytes& file, const char* id) {
  std::size_t found = 0;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::size_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | std::size_t(file[at + 7]) << 24;
    if (std::memcmp(&file[at], id, 4) == 0) found = at + 8;
    at += 8 + size + (size & 1);
  }
  return found;
}

// Damage Pillow refuses (a cut, a later frame's coded data smashed) is damage here too,
// whether the job keeps the film or only the first picture: refused with a message, or
// read with the frames before it and the load marked damaged.
TEST(WebPFiles, DamagedAnimationsAreDamage) {
  OD_REQUIRE_INSTALLED(haveAnimationTools(), "Debian's python3-pil and webp");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kAnimatedWebPScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const Bytes good = test::readFileBytes(folder.file("pil_lossless.webp"));
  const std::size_t last = lastChunkPayload(good, "ANMF");
  ASSERT_GT(last, 0u);
  Bytes smashed = good;
  for (std::size_t i = last + 30; i < last + 46 && i < smashed.size(); ++i) smashed[i] = UInt8(i * 37);
  struct Case {
    std::string what;
    Bytes bytes;
    bool keepsFrames;
  };
  std::vector<Case> cases = {{"the last frame smashed", smashed, true}};
  for (int percent : {10, 50, 99})
    cases.push_back({"cut at " + std::to_string(percent) + " %",
                     Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() * std::size_t(percent) / 100)),
                     false});
  for (const Case& c : cases) {
    for (bool firstOnly : {false, true}) {
      SCOPED_TRACE(c.what + (firstOnly ? ", first picture only" : ""));
      ASSERT_TRUE(test::writeFileBytes(folder.file("bad.webp"), c.bytes));
      EXPECT_FALSE(test::runCommand("/usr/bin/python3 -c 'import sys; from PIL import Image, ImageSequence; "
                                    "[f.load() for f in ImageSequence.Iterator(Image.open(sys.argv[1]))]' " +
                                    folder.file("bad.webp")))
          << "Pillow reads it";
      std::optional<FirstPictureJobScope> scope;
      if (firstOnly) scope.emplace();
      clearIncompleteImageData();
      WebPRead r;
      const bool read = r.read(c.bytes, "bad.webp");
      EXPECT_TRUE(incompleteImageDataReported());
      EXPECT_EQ(read, c.keepsFrames);
      if (read && !firstOnly) {
        EXPECT_GE(r.rec()->FilmBilderAnz, 2);
      }
    }
  }
}

// The program opens a WebP file, as a user converts it, to PNG and to TIFF.
TEST(WebPFiles, TheProgramConvertsFromWebP) {
  OD_REQUIRE_INSTALLED(haveWebPTools(), kWebPToolsNote);
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kWebPFilesScript, folder.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string log = folder.file("ordalith.log");
  // The source converted by the program to the target, read back by Pillow as RGBA bytes.
  const auto convertedRGBA = [&](const std::string& source, const std::string& target, const std::string& format) {
    EXPECT_TRUE(test::runCommand(program + " -convert " + folder.file(source) + " -to " + folder.file(target) +
                                     " -format " + format,
                                 log))
        << test::captureCommand("cat " + log);
    EXPECT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                                 folder.file(target) + " " + folder.file(target + ".rgba")));
    return test::readFileBytes(folder.file(target + ".rgba"));
  };
  EXPECT_EQ(countColourMismatches(convertedRGBA("lossless_alpha.webp", "back.png", "PNG"),
                                  test::readFileBytes(folder.file("lossless_alpha.ref"))),
            0);
  // An opaque picture written unchanged as TIFF goes by its 24-bit rows: dwebp's pixels.
  EXPECT_EQ(convertedRGBA("lossy.webp", "lossy.tif", "TIF"), test::readFileBytes(folder.file("lossy.ref")));
}

using WebPSaveRoadTest = testsupport::SaveRoadFixture;

// Opened by format detection and saved through the save road (lossless): every pixel
// comes back.
TEST_F(WebPSaveRoadTest, OpenedAndSavedLosslessKeepsEveryPixel) {
  OD_REQUIRE_INSTALLED(haveWebPTools(), kWebPToolsNote);
  test::ScratchFolder scratch;
  ASSERT_TRUE(test::runPython(scratch.path(), kWebPFilesScript, scratch.path() + " " + sRGBProfilePath()))
      << test::captureCommand("cat " + scratch.file("python.log"));
  const Bytes file = test::readFileBytes(scratch.file("lossy.webp"));
  folder.write("in.webp", std::string(file.begin(), file.end()));
  testsupport::Doc original = open("in.webp");
  ASSERT_TRUE(original.data);
  EXPECT_EQ(original.get()->bildPtr()->Format, FOUR_CHAR_CODE("webp"));
  const Bytes before = test::documentRGBA(original.get());

  defaults->setBool(true, "ODWEBPLossless");
  params->lastSaveFileTypeIndex = 85;
  ASSERT_TRUE(saveImageDocument(context, original.get(), "out.webp", nullptr, nullptr, nullptr, folder.ref(), true,
                                false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  testsupport::Doc reopened = open("out.webp");
  ASSERT_TRUE(reopened.data);
  EXPECT_EQ(test::documentRGBA(reopened.get()), before);
}

}  // namespace
}  // namespace od
