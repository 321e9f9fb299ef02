#include "Backend/Formats/Raster/GIFReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Raster/GIFTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/FirstPictureJob.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::GIFBuilder;

struct Reader {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  bool decode(const Bytes& file, int mode = 1, bool preview = false, SInt32 pw = 0, SInt32 ph = 0) {
    return decodeGIFImage(context.get(), document.get(), file.data(), SInt64(file.size()), mode, preview, pw, ph);
  }
  const T_FrameRecS& frame(int i) { return rec()->FilmPtr->BildArr[i]; }
};

Bytes ramp(int w, int h, int levels) {
  Bytes b(std::size_t(w * h));
  for (int i = 0; i < w * h; ++i) b[std::size_t(i)] = UInt8((i * 7 + i / w) % levels);
  return b;
}

constexpr const char* kAnimations = R"PY(
import sys
from PIL import Image, ImageDraw
out = sys.argv[1]
W, H = 40, 30
def frame(i, bg):
    im = Image.new("RGBA", (W, H), bg)
    d = ImageDraw.Draw(im)
    d.rectangle([3 + 4 * i, 2 + 3 * i, 14 + 4 * i, 12 + 2 * i], fill=(200, 30 * i % 256, 40, 255))
    d.ellipse([20 - i, 5, 34 - i, 25], fill=(10, 90 + 20 * i, 200, 255))
    return im
for disp in (0, 1, 2, 3):
    frames = [frame(i, (255, 255, 255, 255) if i == 0 else (0, 0, 0, 0)) for i in range(4)]
    # Restoring after the first frame is left out: decoders differ on what lies before it.
    frames[0].save(f"{out}/disp{disp}.gif", save_all=True, append_images=frames[1:],
                   duration=[100, 50, 70, 120], loop=0, disposal=[1, disp, disp, disp] if disp == 3 else disp)
# A transparent first frame, frames of their own palettes placed by offsets, mixed disposals.
frames = []
for i in range(4):
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.rectangle([2 + 5 * i, 2 + i, 18 + 5 * i, 20 + i], fill=(50 * i, 255 - 60 * i, 30 + 40 * i, 255))
    if i % 2:
        d.ellipse([25, 3, 38, 28], fill=(255, 255 - 50 * i, 0, 255))
    frames.append(im)
frames[0].save(f"{out}/transparent.gif", save_all=True, append_images=frames[1:], duration=80, loop=3,
               disposal=[1, 2, 1, 2])
frames[0].save(f"{out}/previous.gif", save_all=True, append_images=frames[1:], duration=80, disposal=[1, 3, 3, 1])
# Opaque frames of different palettes (local tables), interlaced.
frames = [Image.new("P", (W, H)) for i in range(3)]
for i, im in enumerate(frames):
    im.putpalette([(c * (i + 3)) % 256 for c in range(768)])
    d = ImageDraw.Draw(im)
    for y in range(H):
        d.line([0, y, W, y], fill=(y * 5 + i * 17) % 256)
frames[0].save(f"{out}/local.gif", save_all=True, append_images=frames[1:], duration=40, interlace=True,
               optimize=False)
)PY";

TEST(GIFReader, FramesEqualImageMagicksCoalescedFrames) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, kAnimations, folder.path));
  for (const char* name : {"disp0.gif", "disp1.gif", "disp2.gif", "disp3.gif", "transparent.gif",
                           "previous.gif", "local.gif"}) {
    SCOPED_TRACE(name);
    const Bytes file = test::readFileBytes(folder.at(name));
    const auto oracle = test::coalescedFrames(folder.at(name), 40, 30);
    ASSERT_FALSE(oracle.empty());
    for (bool ownDecoder : {true, false}) {
      SCOPED_TRACE(ownDecoder ? "own decoder" : "through giflib");
      Reader r;
      ASSERT_TRUE(ownDecoder ? r.decode(file)
                             : readGIFImage(r.document.get(), file.data(), SInt64(file.size()), name, nullptr, false));
      ASSERT_EQ(r.rec()->Breite, 40);
      ASSERT_EQ(r.rec()->Hoehe, 30);
      const auto ours = test::documentFrames(r.document.get());
      ASSERT_EQ(ours.size(), oracle.size());
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const bool alpha = ODQHasBitmapContextAlpha(getFilmFrameContext(r.document.get(), SInt64(i)));
        EXPECT_EQ(test::compareFrame(ours[i], oracle[i], 40, alpha), "") << "frame " << i;
      }
      EXPECT_EQ(r.rec()->FilmAktBild, 0);
      EXPECT_EQ(test::compareFrame(test::documentRGBA(r.document.get()), ours[0], 40, true), "");
    }
  }
}

// GIF films as three encoders write them (Pillow, ImageMagick, gifsicle: every disposal,
// transparency, colour tables of their own, frames placed by offsets, interlaced and
// plain, a long film of 150 frames), and Pillow's frames of each: one line per file in
// manifest.txt (name, width, height, frame count, then each frame's delay and disposal)
// and its frames as R, G, B, A bytes in <name>.rgba.
constexpr const char* kEncodedFilms = R"PY(
import sys, subprocess
from PIL import Image, ImageDraw, ImageSequence
out = sys.argv[1]
W, H = 48, 32
def shapes(i, bg):
    im = Image.new("RGBA", (W, H), bg)
    d = ImageDraw.Draw(im)
    d.rectangle([2 + 5 * i, 3 + 2 * i, 16 + 5 * i, 14 + 3 * i], fill=(220, 40 * i % 256, 60, 255))
    d.ellipse([24 - 2 * i, 4, 40 - 2 * i, 28], fill=(20, 100 + 30 * i, 210, 255))
    return im
def run(*words):
    subprocess.run(words, check=True, cwd=out)
names = []
# Pillow: each disposal over a white first frame and transparent later ones; Pillow crops
# later frames to what changed, so they are placed by offsets.
for disp in range(4):
    frames = [shapes(i, (255, 255, 255, 255) if i == 0 else (0, 0, 0, 0)) for i in range(4)]
    name = f"pillow-disposal{disp}.gif"
    frames[0].save(f"{out}/{name}", save_all=True, append_images=frames[1:], duration=[100, 50, 70, 120], loop=0,
                   disposal=[1, disp, disp, disp] if disp == 3 else disp)
    names.append(name)
# Pillow: opaque frames of palettes of their own, interlaced.
frames = [Image.new("P", (W, H)) for i in range(3)]
for i, im in enumerate(frames):
    im.putpalette([(c * (i + 3)) % 256 for c in range(768)])
    d = ImageDraw.Draw(im)
    for y in range(H):
        d.line([0, y, W, y], fill=(y * 5 + i * 17) % 256)
frames[0].save(f"{out}/pillow-local-interlaced.gif", save_all=True, append_images=frames[1:], duration=40,
               interlace=True, optimize=False)
names.append("pillow-local-interlaced.gif")
# ImageMagick: frames placed on the page with each disposal, a transparent one, colour
# tables of their own (gradients), plain and interlaced.
for interlace in ("None", "Line"):
    name = f"magick-{interlace.lower()}.gif"
    run("convert", "-dispose", "None", "-delay", "10", "-size", f"{W}x{H}", "gradient:yellow-navy",
        "-dispose", "Background", "-delay", "25", "-page", f"{W}x{H}+6+4", "-size", "14x10", "gradient:red-lime",
        "-dispose", "Previous", "-delay", "7", "-page", "+18+12", "(", "-size", "20x12", "xc:none", "-fill", "green",
        "-draw", "circle 10,6 10,1", ")",
        "-dispose", "None", "-delay", "13", "-page", "+30+2", "-size", "10x20", "gradient:red-blue",
        "-dispose", "None", "-delay", "5", "-page", "+2+20", "-size", "16x8", "xc:orange",
        "-loop", "2", "-interlace", interlace, name)
    names.append(name)
# gifsicle: full frames optimised into changed rectangles with transparency, each
# disposal, interlaced, a reduced palette.
for i in range(4):
    shapes(i, (255, 255, 255, 255)).convert("RGB").save(f"{out}/part{i}.gif")
run("gifsicle", "--loopcount=3", "--delay", "12", "--disposal", "none", "part0.gif", "--disposal", "background",
    "part1.gif", "--disposal", "previous", "part2.gif", "--disposal", "asis", "part3.gif", "-o", "gifsicle-plain.gif")
names.append("gifsicle-plain.gif")
run("gifsicle", "-O2", "--interlace", "--colors", "64", "--delay", "30", "part0.gif", "part1.gif", "part2.gif",
    "part3.gif", "-o", "gifsicle-optimised.gif")
names.append("gifsicle-optimised.gif")
run("gifsicle", "-O3", "--disposal", "background", "--delay", "9", "part0.gif", "part1.gif", "part2.gif",
    "part3.gif", "-o", "gifsicle-background.gif")
names.append("gifsicle-background.gif")
# A long film: 150 frames that Pillow writes whole, which gifsicle optimises into the
# rectangles they change, transparent where nothing changes.
frames = [shapes(i % 8, (255, 255, 255, 255)).convert("RGB") for i in range(150)]
frames[0].save(f"{out}/long.gif", save_all=True, append_images=frames[1:], duration=20, optimize=False)
run("gifsicle", "-O2", "long.gif", "-o", "gifsicle-long.gif")
names.append("gifsicle-long.gif")
# Pillow's frames of every file: count, delay and disposal of each, its R, G, B, A bytes.
with open(f"{out}/manifest.txt", "w") as manifest:
    for name in names:
        im = Image.open(f"{out}/{name}")
        raw = bytearray()
        rows = []
        for frame in ImageSequence.Iterator(im):
            rows.append(f"{frame.info.get('duration', 0)} {frame.disposal_method}")
            raw += frame.convert("RGBA").tobytes()
        open(f"{out}/{name}.rgba", "wb").write(raw)
        manifest.write(f"{name} {im.size[0]} {im.size[1]} {len(rows)} " + " ".join(rows) + "\n")
)PY";

struct PillowFilm {
  std::string name;
  std::size_t width = 0, height = 0;
  std::vector<SInt32> delays, disposals;
};

std::vector<PillowFilm> readPillowManifest(const std::string& path) {
  std::vector<PillowFilm> films;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(test::readFileBytes(path).data()),
                                       test::readFileBytes(path).size()));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    PillowFilm f;
    std::size_t count = 0;
    words >> f.name >> f.width >> f.height >> count;
    for (std::size_t i = 0; i < count; ++i) {
      SInt32 delay = 0, disposal = 0;
      words >> delay >> disposal;
      f.delays.push_back(delay);
      f.disposals.push_back(disposal);
    }
    films.push_back(f);
  }
  return films;
}

TEST(GIFReader, FramesDelaysAndDisposalsEqualPillowsOnFilmsOfThreeEncoders) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("gifsicle"), "gifsicle");
  test::TestFolder folder;
  ASSERT_TRUE(test::runPython(folder.path, kEncodedFilms, folder.path));
  const std::vector<PillowFilm> films = readPillowManifest(folder.at("manifest.txt"));
  ASSERT_EQ(films.size(), 11u);
  // Pillow fills what a frame disposes of to the background with the background colour;
  // viewers (and ImageMagick) clear it to transparent, as the giflib road does. Films
  // that dispose so are compared with ImageMagick's frames (one run for all of them).
  std::vector<test::FramesOf> clearing;
  for (const PillowFilm& film : films)
    if (std::count(film.disposals.begin(), film.disposals.end(), 2))
      clearing.push_back({folder.at(film.name), film.width, film.height});
  const std::vector<std::vector<Bytes>> coalesced = test::coalescedFramesOfFiles(clearing);
  std::size_t clearingIndex = 0;
  for (const PillowFilm& film : films) {
    SCOPED_TRACE(film.name);
    const Bytes file = test::readFileBytes(folder.at(film.name));
    const bool clears = std::count(film.disposals.begin(), film.disposals.end(), 2) != 0;
    const std::vector<Bytes> oracle =
        clears ? coalesced[clearingIndex++]
               : test::splitFrames(test::readFileBytes(folder.at(film.name + ".rgba")), film.width, film.height);
    ASSERT_EQ(oracle.size(), film.delays.size());
    for (bool ownDecoder : {false, true}) {
      SCOPED_TRACE(ownDecoder ? "own decoder" : "through giflib");
      Reader r;
      ASSERT_TRUE(ownDecoder ? r.decode(file)
                             : readGIFImage(r.document.get(), file.data(), SInt64(file.size()), film.name, nullptr,
                                            false));
      ASSERT_EQ(std::size_t(r.rec()->Breite), film.width);
      ASSERT_EQ(std::size_t(r.rec()->Hoehe), film.height);
      ASSERT_EQ(std::size_t(r.rec()->FilmBilderAnz), oracle.size());
      const auto ours = test::documentFrames(r.document.get());
      for (std::size_t i = 0; i < oracle.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(r.frame(int(i)).DelayZeit, film.delays[i]);
        // The giflib road hands over composed frames; the own decoder keeps how each
        // frame is disposed of, and composes a frame disposed to the background with the
        // background colour, as its film composition does.
        if (ownDecoder) {
          EXPECT_EQ(r.frame(int(i)).DisposalMethod, film.disposals[i]);
          if (clears) continue;
        }
        const bool alpha = ODQHasBitmapContextAlpha(getFilmFrameContext(r.document.get(), SInt64(i)));
        EXPECT_EQ(test::compareFrame(ours[i], oracle[i], film.width, alpha), "");
      }
    }
  }
}

/// R, G, B, A of pixel (x, y) of a frame context.
Bytes gifFramePixel(CGContextRef frame, std::size_t x, std::size_t y) {
  const Bytes all = test::contextRGBA(frame);
  const std::size_t at = (y * CGBitmapContextGetWidth(frame) + x) * 4;
  return Bytes(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + 4));
}

/// The film read through giflib, or through the own decoder (which reads what giflib
/// refuses, such as a file that breaks off).
bool readFilm(Reader& r, const Bytes& file, bool ownDecoder) {
  return ownDecoder ? r.decode(file)
                    : readGIFImage(r.document.get(), file.data(), SInt64(file.size()), "film.gif", nullptr, false);
}

TEST(GIFReader, FramesThatChangeNothingCostNoCanvas) {
  // A 2,048² canvas (16 MiB a frame) whose file of some 5 KB buys a film of 4 canvases:
  // 39 frames of one transparent pixel over it and one frame that changes a pixel are all
  // kept, on two canvases, by both roads.
  constexpr int kSide = 2048;
  GIFBuilder film(kSide, kSide, 2);
  film.image(0, 0, kSide, kSide, Bytes(std::size_t(kSide) * kSide, 1), 2);
  for (int i = 1; i < 40; ++i) {
    if (i == 20) film.control(1).image(7, 3, 1, 1, Bytes{2}, 2);
    else film.control(1, 0, 0).image(7, 3, 1, 1, Bytes{0}, 2);
  }
  const Bytes file = film.end();
  ASSERT_LT(file.size(), 8000u);
  for (bool ownDecoder : {false, true}) {
    SCOPED_TRACE(ownDecoder ? "own decoder" : "through giflib");
    Reader r;
    ASSERT_TRUE(readFilm(r, file, ownDecoder));
    ASSERT_EQ(r.rec()->FilmBilderAnz, 40);
    for (int i = 1; i < 40; ++i)
      EXPECT_EQ(getFilmFrameContext(r.document.get(), i) == getFilmFrameContext(r.document.get(), i - 1), i != 20)
          << "frame " << i;
    if (!ownDecoder) {
      EXPECT_FALSE(ODQHasBitmapContextAlpha(getFilmFrameContext(r.document.get(), 39))) << "an opaque film has no alpha";
    }
    EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), 19), 7, 3), (Bytes{40, 254, 3, 255}));
    EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), 39), 7, 3), (Bytes{80, 253, 6, 255}));
    EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), 39), 8, 3), (Bytes{40, 254, 3, 255}));
  }
  // The own decoder reads the film that breaks off in its last frame: what arrived is kept
  // on the same two canvases.
  Reader cut;
  ASSERT_TRUE(cut.decode(Bytes(file.begin(), file.end() - 3)));
  EXPECT_GE(cut.rec()->FilmBilderAnz, 39);
  for (int i = 1; i < cut.rec()->FilmBilderAnz; ++i)
    EXPECT_EQ(getFilmFrameContext(cut.document.get(), i) == getFilmFrameContext(cut.document.get(), i - 1), i != 20)
        << "frame " << i;
}

TEST(GIFReader, ShowingAnotherFrameKeepsTheFirstFramesPixels) {
  // The image shows the first frame; showing the second and then the first again gives
  // the first frame's pixels back on both roads (the image has its own copy of them).
  GIFBuilder film(8, 8, 2);
  film.image(0, 0, 8, 8, Bytes(64, 1), 2);
  film.control(1).image(0, 0, 8, 8, Bytes(64, 2), 2);
  const Bytes file = film.end();
  for (bool ownDecoder : {false, true}) {
    SCOPED_TRACE(ownDecoder ? "own decoder" : "through giflib");
    Reader r;
    ASSERT_TRUE(readFilm(r, file, ownDecoder));
    ASSERT_EQ(r.rec()->FilmBilderAnz, 2);
    const Bytes first = gifFramePixel(getCurrentImageContext(r.document.get()), 3, 3);
    selectFilmFrame(r.document.get(), 1);
    EXPECT_NE(gifFramePixel(getCurrentImageContext(r.document.get()), 3, 3), first);
    selectFilmFrame(r.document.get(), 0);
    EXPECT_EQ(gifFramePixel(getCurrentImageContext(r.document.get()), 3, 3), first);
  }
}

TEST(GIFReader, AJobOfTheFirstPictureComposesNoLaterFrameYetChecksEveryCodeStream) {
  // A conversion into a format of one picture opens the first frame alone: no film, no
  // canvas for the frames after it. A code stream that does not decode in a later frame
  // still keeps the file from this road, as for a whole film: the document's own reader
  // opens it and says so.
  GIFBuilder film(8, 8, 2);
  film.image(0, 0, 8, 8, Bytes(64, 1), 2);
  for (int i = 0; i < 3; ++i) film.control(1).image(0, 0, 8, 8, Bytes(64, UInt8(2 + i % 2)), 2);
  const Bytes file = film.end();
  GIFBuilder broken(8, 8, 2);
  broken.image(0, 0, 8, 8, Bytes(64, 1), 2).control(1).rawImage(0, 0, 4, 3, 0, 2, {2, 0xC4, 0x01, 0});
  const Bytes damaged = broken.end();
  Reader whole;
  ASSERT_TRUE(readFilm(whole, file, false));
  ASSERT_EQ(whole.rec()->FilmBilderAnz, 4);
  FirstPictureJobScope firstPicture;
  Reader first;
  ASSERT_TRUE(readFilm(first, file, false));
  EXPECT_EQ(first.rec()->FilmBilderAnz, 0);
  EXPECT_EQ(first.rec()->FilmPtr, nullptr);
  EXPECT_EQ(gifFramePixel(getCurrentImageContext(first.document.get()), 3, 3),
            gifFramePixel(getCurrentImageContext(whole.document.get()), 3, 3));
  Reader refused;
  EXPECT_FALSE(readFilm(refused, damaged, false));
}

TEST(GIFReader, FramesThatCannotPayForTheirCanvasesEndTheFilm) {
  // 1,000 frames of one pixel that each change the 2,048² canvas: each costs a canvas of
  // 16 MiB, which the file's 20 KB pay for a few times; on both roads the film ends
  // there, its frames as they were drawn.
  constexpr int kSide = 2048;
  GIFBuilder film(kSide, kSide, 2);
  film.image(0, 0, kSide, kSide, Bytes(std::size_t(kSide) * kSide, 1), 2);
  for (int i = 1; i < 1000; ++i) film.control(1).image(0, 0, 1, 1, Bytes{UInt8(2 + i % 2)}, 2);
  const Bytes file = film.end();
  for (bool ownDecoder : {false, true}) {
    SCOPED_TRACE(ownDecoder ? "own decoder" : "through giflib");
    clearShortenedFilm();
    Reader r;
    ASSERT_TRUE(readFilm(r, file, ownDecoder));
    const SInt32 kept = r.rec()->FilmBilderAnz;
    ASSERT_GT(kept, 1);
    // The film is not passed off as whole.
    SInt64 reportedKept = 0, reportedTotal = 0;
    EXPECT_TRUE(shortenedFilmReported(&reportedKept, &reportedTotal));
    EXPECT_EQ(reportedKept, kept);
    EXPECT_EQ(reportedTotal, 1000);
    EXPECT_LE(kept, decodeBudgetForData(SInt64(file.size())) / (SInt64(kSide) * kSide * 4));
    const SInt32 last = kept - 1;
    EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), last), 0, 0),
              last % 2 ? (Bytes{120, 252, 9, 255}) : (Bytes{80, 253, 6, 255}));
    EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), last), 1, 0), (Bytes{40, 254, 3, 255}));
  }
}

TEST(GIFReader, LongFilmsOpenWholeOrAreReportedAsShortened) {
  // Films of 2 × 2 frames that each change the picture, opened as the window opens them
  // (report mode 0): 4,096 frames, all a film holds, open whole on both roads (a count
  // of its own once cut the giflib road at 1,000); of 4,097 the first 4,096 open and the
  // film is reported as shortened, once, by name.
  std::vector<std::pair<std::string, int>> reports;
  FileServices services;
  services.reportMessage = [&](ODBContextManager*, const std::string& message, int mode) {
    reports.emplace_back(message, mode);
  };
  installFileServices(services);
  const std::string notice =
      "The film of file \"film.gif\" was shortened to 4096 of 4097 frames: the frames beyond do not fit into one film.";
  for (const int images : {4096, 4097})
    for (const bool ownDecoder : {false, true}) {
      SCOPED_TRACE(std::to_string(images) + (ownDecoder ? " images, own decoder" : " images, through giflib"));
      GIFBuilder many(2, 2, 1);
      for (int i = 0; i < images; ++i) many.control(1).image(0, 0, 2, 2, Bytes(4, UInt8(i % 2)), 2);
      // A comment after the last image is no frame left out.
      const Bytes file = many.comment("end").end();
      auto* data = static_cast<UInt8*>(allocateSizedBlock(SInt64(file.size())));
      ASSERT_NE(data, nullptr);
      std::copy(file.begin(), file.end(), data);
      SInt64 length = SInt64(file.size());
      Reader r;
      DetectionRequest request;
      request.context = r.context.get();
      request.document = r.document.get();
      request.data = &data;
      request.length = &length;
      request.name = "film.gif";
      request.reportMode = 0;
      reports.clear();
      clearShortenedFilm();
      const bool read = ownDecoder ? decodeGIFImageRequest(request) : readGIFImageRequest(request);
      freeSizedBlock(&data);
      ASSERT_TRUE(read);
      ASSERT_EQ(r.rec()->FilmBilderAnz, 4096);
      // The last frame kept is the file's frame 4,095 (index 1: (40, 254, 3)).
      EXPECT_EQ(gifFramePixel(getFilmFrameContext(r.document.get(), 4095), 1, 1), (Bytes{40, 254, 3, 255}));
      SInt64 kept = 0, total = 0;
      EXPECT_EQ(shortenedFilmReported(&kept, &total), images > 4096);
      if (images > 4096) {
        EXPECT_EQ(reports, (std::vector<std::pair<std::string, int>>{{notice, 0}}));
        EXPECT_EQ(kept, 4096);
        EXPECT_EQ(total, 4097);
      } else {
        EXPECT_TRUE(reports.empty());
      }
    }
  resetFileServices();
}

TEST(GIFReader, DelaysLoopsAndGraphicControl) {
  const Bytes px = ramp(4, 3, 4);
  struct Case {
    const char* what;
    Bytes file;
    std::vector<SInt32> delays;
  };
  const Case cases[] = {
      {"no extensions: 200 ms", GIFBuilder(4, 3, 2).image(0, 0, 4, 3, px, 2).image(0, 0, 4, 3, px, 2).end(),
       {200, 200}},
      {"first delay 5 carried", GIFBuilder(4, 3, 2).control(5).image(0, 0, 4, 3, px, 2).image(0, 0, 4, 3, px, 2).end(),
       {50, 50}},
      {"own delays", GIFBuilder(4, 3, 2).control(5).image(0, 0, 4, 3, px, 2).control(7).image(0, 0, 4, 3, px, 2).end(),
       {50, 70}},
      {"block size 6", GIFBuilder(4, 3, 2).control(9, 0, -1, 6).image(0, 0, 4, 3, px, 2).image(0, 0, 4, 3, px, 2).end(),
       {90, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r;
    ASSERT_TRUE(r.decode(c.file));
    ASSERT_EQ(r.rec()->FilmBilderAnz, SInt32(c.delays.size()));
    for (std::size_t i = 0; i < c.delays.size(); ++i) EXPECT_EQ(r.frame(int(i)).DelayZeit, c.delays[i]);
    EXPECT_EQ(test::documentFrames(r.document.get())[1], test::documentRGBA(r.document.get()));
  }
  // "NETSCAPE2.0" with 0 loops, comments without line feeds, the signature as format.
  Reader r;
  ASSERT_TRUE(r.decode(GIFBuilder(4, 3, 2).loop(0).comment("one\ntwo").image(0, 0, 4, 3, px, 2).end()));
  EXPECT_EQ(r.rec()->FilmLoop, 1);
  EXPECT_EQ(r.rec()->FilmLoopAnz, 0);
  ASSERT_NE(r.rec()->KommentarPtr, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(r.rec()->KommentarPtr), getSizedBlockSize(r.rec()->KommentarPtr))
                .c_str(),
            std::string("onetwo"));
  EXPECT_EQ(stringWithPascalString(r.rec()->Verfahren), "GIF89a");
  EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("GIFf"));
}

// The comment and the XMP are found wherever the file puts them: before the first image,
// after it (past its own colour table and code stream), or after a later frame.
TEST(GIFReader, CommentAndXMPAreReadWhereverTheyLie) {
  const Bytes px = ramp(4, 3, 4);
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>after</x:xmpmeta>";
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"before the image", GIFBuilder(4, 3, 2).comment("note").xmp(packet).image(0, 0, 4, 3, px, 2).end()},
      {"after the image", GIFBuilder(4, 3, 2).image(0, 0, 4, 3, px, 2).comment("note").xmp(packet).end()},
      {"after an image of its own colours",
       GIFBuilder(4, 3, 2).image(0, 0, 4, 3, px, 2, 2).xmp(packet).comment("note").end()},
      {"after the second frame",
       GIFBuilder(4, 3, 2).image(0, 0, 4, 3, px, 2).image(0, 0, 4, 3, px, 2, 2).comment("note").xmp(packet).end()},
  };
  for (const Case& c : cases) {
    for (bool ownDecoder : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (ownDecoder ? ", own decoder" : ", through giflib"));
      Reader r;
      ASSERT_TRUE(ownDecoder ? r.decode(c.file)
                             : readGIFImage(r.document.get(), c.file.data(), SInt64(c.file.size()), "m.gif", nullptr,
                                            false));
      const void* comment = r.rec()->KommentarPtr;
      EXPECT_EQ(comment ? std::string(static_cast<const char*>(comment), getSizedBlockSize(comment)) : "(none)",
                "note");
      if (ownDecoder) continue;  // the XMP is the metadata walk's
      Handle xmp = r.rec()->XMPHdl;
      EXPECT_EQ(xmp ? std::string(*xmp, std::size_t(GetHandleSize(xmp))) : "(none)", packet);
    }
  }
}

TEST(GIFReader, StillImagesTransparencyAndPlacement) {
  // Two colours are read as an 8-bit image with a palette of two entries.
  Reader two;
  ASSERT_TRUE(two.decode(GIFBuilder(5, 4, 1).image(0, 0, 5, 4, ramp(5, 4, 2), 2).end()));
  EXPECT_EQ(two.rec()->BitsProPixel, 8);
  EXPECT_EQ(two.rec()->Palette[1].green, 254 * 257);
  EXPECT_EQ(two.rec()->FilmPtr, nullptr);

  // A transparent colour in the first image gives a 32-bit image with alpha.
  Reader clear;
  Bytes px = ramp(6, 5, 4);
  ASSERT_TRUE(clear.decode(GIFBuilder(6, 5, 2).control(0, 0, 2).image(0, 0, 6, 5, px, 2).end()));
  EXPECT_EQ(clear.rec()->BitsProPixel, 32);
  ASSERT_NE(getCurrentAlphaContext(clear.document.get()), nullptr);
  const Bytes rgba = test::documentRGBA(clear.document.get());
  for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(rgba[i * 4 + 3], px[i] == 2 ? 0 : 255) << i;

  // The image opens at the first image's size, later frames placed relative to it;
  // interlaced rows land in place.
  Reader placed;
  const Bytes big = ramp(8, 9, 4);
  ASSERT_TRUE(placed.decode(GIFBuilder(30, 30, 2).image(10, 10, 8, 9, big, 2, 0, true)
                                .control(0, 1).image(12, 13, 2, 2, Bytes(4, 3), 2).end()));
  EXPECT_EQ(placed.rec()->Breite, 8);
  EXPECT_EQ(placed.rec()->Hoehe, 9);
  EXPECT_EQ(placed.frame(1).OrgFrameRect, (LongRectangleS{2, 3, 4, 5}));
  EXPECT_EQ(placed.frame(1).FrameRect, (LongRectangleS{0, 0, 8, 9}));
  const Bytes first = test::documentRGBA(placed.document.get());
  const Bytes second = test::documentFrames(placed.document.get())[1];
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 8; ++x) {
      const UInt8 index = (x >= 2 && x < 4 && y >= 3 && y < 5) ? 3 : big[std::size_t(y * 8 + x)];
      EXPECT_EQ(first[std::size_t(y * 8 + x) * 4], big[std::size_t(y * 8 + x)] * 40) << x << "," << y;
      EXPECT_EQ(second[std::size_t(y * 8 + x) * 4], index * 40) << x << "," << y;
    }
}

TEST(GIFReader, FilmLimitsAndPreview) {
  const Bytes px(4, 1);
  GIFBuilder many(2, 2, 1);
  for (int i = 0; i < 4100; ++i) many.image(0, 0, 2, 2, px, 2);
  Reader r;
  ASSERT_TRUE(r.decode(many.end()));
  EXPECT_EQ(r.rec()->FilmBilderAnz, 4096);

  const Bytes film = GIFBuilder(4, 4, 1).image(0, 0, 4, 4, Bytes(16, 1), 2).image(0, 0, 4, 4, Bytes(16, 0), 2).end();
  Reader preview;
  ASSERT_TRUE(preview.decode(film, 4, true, 256, 256));
  EXPECT_EQ(preview.rec()->FilmPtr, nullptr);
  EXPECT_EQ(preview.rec()->FilmBilderAnz, 0);
  Reader large;
  ASSERT_TRUE(large.decode(film, 4, true, 1024, 1024));
  EXPECT_EQ(large.rec()->FilmBilderAnz, 2);
}

// A few bytes of descriptor make frames of millions of pixels (the data ends at once, the
// rest is background): decoding them takes time in line with their pixels, not many
// times a plain pass over them. Frames of 1,088 x 4,153 interlaced pixels in a file of
// some 100 bytes.
TEST(GIFReader, FramesOfAFewBytesAndMillionsOfPixelsDecodeQuickly) {
  GIFBuilder film(1088, 4165, 1);
  film.image(0, 0, 24, 20, ramp(24, 20, 2), 2);
  for (int i = 0; i < 2; ++i) film.control(0).rawImage(0, 12, 1088, 4153, 0x40, 2, Bytes{2, 0x8C, 0x8F, 0});
  const Bytes file = film.end();
  Reader r;
  // The processor time the process spent, not the wall time: beside a busy run the
  // decode may wait for a core without doing more work.
  const auto spent = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  const double start = spent();
  ASSERT_TRUE(r.decode(file));
  EXPECT_LT(spent() - start, 2.0);
  EXPECT_EQ(r.rec()->FilmBilderAnz, 3);
}

TEST(GIFReader, DamagedFilesStopAtTheirEnd) {
  const Bytes px = ramp(9, 9, 4);
  const Bytes good = GIFBuilder(9, 9, 2).loop(2).comment("c").control(3, 2, 1).image(0, 0, 9, 9, px, 2)
                         .control(4).image(1, 1, 5, 5, ramp(5, 5, 4), 2).end();
  // Every truncation: nothing read past the end; the first image counts once its
  // descriptor is there; frames read before the cut stay.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Reader r;
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    Bytes copy = cut;  // exactly n bytes on the heap: ASan sees any read beyond
    r.decode(copy);
  }
  // Code sizes the decoder has no tables for: the image is read, its pixels stay the
  // background index, and it is marked damaged (giftopnm refuses it).
  for (int codeSize : {0, 9, 12}) {
    SCOPED_TRACE(codeSize);
    Bytes file = GIFBuilder(4, 3, 2).image(0, 0, 4, 3, ramp(4, 3, 4), 2).end();
    file[13 + 12 + 10] = UInt8(codeSize);
    clearIncompleteImageData();
    Reader r;
    ASSERT_TRUE(r.decode(file));
    const Bytes rgba = test::documentRGBA(r.document.get());
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(rgba[i * 4], 0);  // entry 0 everywhere
    EXPECT_TRUE(damagedImageDataReported());
  }
  // Indices past a colour table smaller than the code size's literals (a global or a
  // local table of 2 entries, indices to 3): damaged; indices within it: sound.
  const struct {
    const char* name;
    Bytes file;
    bool damaged;
  } tables[] = {
      {"global table of 2", GIFBuilder(4, 3, 1).image(0, 0, 4, 3, ramp(4, 3, 4), 2).end(), true},
      {"local table of 2", GIFBuilder(4, 3, 2).image(0, 0, 4, 3, ramp(4, 3, 4), 2, 1).end(), true},
      {"indices within a table of 2", GIFBuilder(4, 3, 1).image(0, 0, 4, 3, ramp(4, 3, 2), 2).end(), false},
  };
  for (const auto& t : tables) {
    clearIncompleteImageData();
    Reader r;
    ASSERT_TRUE(r.decode(t.file)) << t.name;
    EXPECT_EQ(damagedImageDataReported(), t.damaged) << t.name;
  }
  clearIncompleteImageData();
  // After the first pixel of twelve (codes of 3 bits: clear, 0), an end code: the picture
  // is read and marked cut; a code past the newest entry (7, where 6 is the next): marked
  // damaged, as giftopnm and Pillow refuse it.
  const struct {
    const char* name;
    UInt8 codes[2];
    bool damaged;
  } stops[] = {{"an end code", {0x44, 0x01}, false}, {"a code past the table", {0xC4, 0x01}, true}};
  for (const auto& stop : stops) {
    clearIncompleteImageData();
    Reader early;
    ASSERT_TRUE(early.decode(GIFBuilder(4, 3, 2).rawImage(0, 0, 4, 3, 0, 2, {2, stop.codes[0], stop.codes[1], 0}).end()))
        << stop.name;
    EXPECT_TRUE(incompleteImageDataReported()) << stop.name;
    EXPECT_EQ(damagedImageDataReported(), stop.damaged) << stop.name;
    EXPECT_EQ(incompleteImageDataReason().find("damaged") != std::string::npos, stop.damaged)
        << stop.name << ": " << incompleteImageDataReason();
  }
  clearIncompleteImageData();
  // Zero and negative sizes are no image; a size the data cannot fill is refused.
  for (int size : {0, 0x8000, 0xFFFF}) {
    Reader r;
    EXPECT_FALSE(r.decode(GIFBuilder(4, 3, 2).rawImage(0, 0, size, 3, 0, 2, {2, 0x44, 0x01, 0}).end())) << size;
  }
  Reader huge;
  EXPECT_FALSE(huge.decode(GIFBuilder(4, 3, 2).rawImage(0, 0, 30000, 30000, 0, 2, {2, 0x44, 0x01, 0}).end()));
  EXPECT_FALSE(huge.context->messageStr.empty());
  // A colour table or an extension that runs past the end stops reading; the frames read
  // so far stay.
  Bytes tail = GIFBuilder(4, 3, 2).image(0, 0, 4, 3, ramp(4, 3, 4), 2).image(0, 0, 4, 3, ramp(4, 3, 4), 2).bytes;
  const Bytes truncatedTable = [&] {
    Bytes b = tail;
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0x87, 1, 2, 3});
    return b;
  }();
  Reader stopped;
  ASSERT_TRUE(stopped.decode(truncatedTable));
  EXPECT_EQ(stopped.rec()->FilmBilderAnz, 2);
  tail.insert(tail.end(), {0x21, 0xFE, 200, 'a', 'b'});
  Reader comment;
  ASSERT_TRUE(comment.decode(tail));
  EXPECT_EQ(comment.rec()->FilmBilderAnz, 2);
  // Other signatures are not read.
  Reader other;
  Bytes png = GIFBuilder(4, 3, 2).image(0, 0, 4, 3, ramp(4, 3, 4), 2).end();
  png[3] = '9';
  png[4] = '0';
  EXPECT_FALSE(other.decode(png));
}

TEST(GIFReader, JIFFileReadsLikeItsGIF) {
  Bytes jif = GIFBuilder(4, 3, 2, "JIF99a").bytes;
  const Bytes px = ramp(4, 3, 4);
  jif.insert(jif.end(), {0x2C, 0, 0, 0, 0, 4, 0, 3, 0, 0, 8});
  encodeJIFDeflateBlocks(8, 4, px.data(), 4, 3, [&](const UInt8* b, std::size_t n) {
    jif.insert(jif.end(), b, b + n);
    return true;
  });
  jif.insert(jif.end(), {0, 0x3B});
  Reader r;
  ASSERT_TRUE(r.decode(jif));
  EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("JIFf"));
  EXPECT_EQ(stringWithPascalString(r.rec()->Verfahren), "JIF99a");
  const Bytes rgba = test::documentRGBA(r.document.get());
  for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(rgba[i * 4], px[i] * 40) << i;
}

}  // namespace
}  // namespace od
