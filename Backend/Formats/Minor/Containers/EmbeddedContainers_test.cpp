/*
 * Tests the signature scan on hand-built bytes, and the container reader on files put together
 * from small pictures that a Python script writes. A fixture object runs the script and loads the
 * results; a second helper pairs a reader call with the document it fills, so a test can check
 * pixels, page numbers, film fields and format names. Pixel checks compare with the RGBA data
 * decoded by Pillow. Tests that need Python imaging or command-line tools state that before
 * building anything.
 */
#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Containers/ContainersTestSupport.h"
#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

Bytes containerText(const std::string& s) { return Bytes(s.begin(), s.end()); }
void appendTo(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Three PNG pictures (a marked corner and noise each, sizes 20 × 10, 30 × 12, 40 × 14), their
// RGBA decodes by Pillow, and a JPEG, a PDF and a cabinet holding the second PNG.
constexpr const char* kContainerFixtures = R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(3)
for i, (w, h) in enumerate([(20, 10), (30, 12), (40, 14)]):
    im = Image.new('RGBA', (w, h), (10 * i, 100, 200 - 10 * i, 255))
    for k in range(200):
        im.putpixel((random.randrange(w), random.randrange(h)), (random.randrange(256), 50, 60, 255))
    im.putpixel((0, 0), (255, 0, 0, 255))
    im.putpixel((w - 1, h - 1), (0, 255, 0, 128))
    im.save(os.path.join(d, 'p%d.png' % i))
    open(os.path.join(d, 'p%d.rgba' % i), 'wb').write(Image.open(os.path.join(d, 'p%d.png' % i)).convert('RGBA').tobytes())
Image.new('RGB', (24, 16), (40, 120, 220)).save(os.path.join(d, 'c.jpg'), quality=95)
Image.new('RGB', (24, 16), (200, 30, 30)).save(os.path.join(d, 'q.jpg'), quality=95)
)";

// The base constructor runs the script first, so the files exist when the members are loaded.
// Paths in the folder are good only while the fixture lives.
struct ContainerFixtures : test::ScriptFixtures {
  Bytes png[3], rgba[3], jpeg, jpeg2;
  ContainerFixtures() : test::ScriptFixtures(kContainerFixtures) {
    // If the script failed, all byte vectors stay empty, and the tests stop at their check of
    // ready.
    if (!ready) return;
    for (int i = 0; i < 3; ++i) {
      png[i] = file("p" + std::to_string(i) + ".png");
      rgba[i] = file("p" + std::to_string(i) + ".rgba");
    }
    jpeg = file("c.jpg");
    jpeg2 = file("q.jpg");
    // Running is not enough: ready also requires the last PNG and the first JPEG to have been read
    // back with content.
    ready = !png[2].empty() && !jpeg.empty();
  }
  /// Filler of a container: bytes that start no signature.
  static Bytes filler(std::size_t n) { return Bytes(n, 0x20); }
};

// Holds the document a read fills, so results are examined through the same object after the call.
// Without a path no file is passed, which is enough for everything but cabinets.
struct ContainerRead : test::PagedRead {
  bool read(const Bytes& bytes, const std::string& name, SInt32 page = 0, const std::string& path = "") {
    return readEmbeddedImageContainer(args(bytes, name, page, path));
  }
};

TEST(EmbeddedSignatureScan, HitsTheirSpacingAndTheirLimit) {
  Bytes data = containerText("xx");
  // Starts at offset 2, after the two letters, and ends at 10; with the 50 filler bytes the JPEG
  // start falls on 60.
  appendTo(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  appendTo(data, ContainerFixtures::filler(50));
  appendTo(data, {0xFF, 0xD8, 0xFF});  // within 200 bytes of the PNG: the same hit
  appendTo(data, ContainerFixtures::filler(300));
  appendTo(data, containerText("GIF8"));
  appendTo(data, ContainerFixtures::filler(300));
  appendTo(data, containerText("%PDF"));
  appendTo(data, ContainerFixtures::filler(300));
  appendTo(data, {'M', 'M', 0, '*'});
  appendTo(data, ContainerFixtures::filler(300));
  appendTo(data, {'I', 'I', '*', 0});  // little-endian TIFF is no signature
  appendTo(data, ContainerFixtures::filler(300));
  // Only four bytes are left here, so the eight-byte comparison must be refused by the length
  // check and not read past the end.
  appendTo(data, {0x89, 'P', 'N', 'G'});  // a cut PNG signature neither
  const std::vector<EmbeddedHit> hits = scanEmbeddedImages(data.data(), SInt64(data.size()));
  // The JPEG at 60 lies before 202, where the search resumes after the PNG. The GIF at 363 is the
  // second hit.
  ASSERT_EQ(hits.size(), 4u);
  const EmbeddedPicture kinds[] = {EmbeddedPicture::PNG, EmbeddedPicture::GIF, EmbeddedPicture::PDF,
                                   EmbeddedPicture::TIFF};
  EXPECT_EQ(hits[0].offset, 2);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hits[i].kind, kinds[i]) << i;
  // The last start and a tail of fewer than four bytes end the search.
  SInt64 at = 3;
  // Starting at 3 skips the PNG, and the last start of 60 is exclusive, so the JPEG exactly at 60
  // is not found.
  EXPECT_FALSE(findEmbeddedImageSignature(data.data(), SInt64(data.size()), &at, 60));
  const Bytes tail = {0xFF, 0xD8, 0xFF};
  at = 0;
  EXPECT_FALSE(findEmbeddedImageSignature(tail.data(), 3, &at, 3));

  // 1,200 small JPEG starts: only the first 999 are recorded.
  Bytes many;
  // The starts are 253 bytes apart, more than the spacing of 200, so each would be a hit if there
  // were no limit.
  for (int i = 0; i < 1200; ++i) {
    appendTo(many, {0xFF, 0xD8, 0xFF});
    appendTo(many, ContainerFixtures::filler(250));
  }
  EXPECT_EQ(scanEmbeddedImages(many.data(), SInt64(many.size())).size(), kEmbeddedMaxHits);
}

TEST(EmbeddedContainers, SlidesDocumentsAndArchivesGiveAPagePerPicture) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ContainerFixtures f;
  ASSERT_TRUE(f.ready);
  // An OLE document and a stored zip, each holding the three PNGs.
  Bytes ole = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // Fills the 8-byte OLE signature up to 512 bytes; the first PNG begins there.
  appendTo(ole, ContainerFixtures::filler(504));
  for (const Bytes& p : f.png) appendTo(ole, p), appendTo(ole, ContainerFixtures::filler(300));
  const std::string zipPath = f.folder.file("pack.themepack");
  // The members must be stored: deflated ones would hide their PNG signatures from the scan. No
  // filler separates them, so each PNG has to be long enough that the next signature lies at least
  // 200 bytes after its own.
  ASSERT_TRUE(test::runPython(f.folder.path(),
                              "import sys, zipfile\n"
                              "z = zipfile.ZipFile(sys.argv[1] + '/pack.themepack', 'w', zipfile.ZIP_STORED)\n"
                              "for i in range(3): z.write(sys.argv[1] + '/p%d.png' % i, 'DesktopBackground/p%d.png' % i)\n"
                              "z.close()\n",
                              f.folder.path()));
  const Bytes zip = test::readFileBytes(zipPath);
  for (const auto& [data, name] : {std::pair{ole, std::string("talk.ppt")}, std::pair{zip, std::string("pack.themepack")}}) {
    SCOPED_TRACE(name);
    ContainerRead r;
    // Pages count from 0, so page 1 is the second PNG, whose pixels are compared below. Both
    // containers must give the same page numbers and the same name.
    ASSERT_TRUE(r.read(data, name, 1));
    EXPECT_EQ(r.h.rec()->Seiten, 3);
    EXPECT_EQ(r.h.rec()->AktSeite, 1);
    EXPECT_EQ(r.h.rgba(), f.rgba[1]);
    EXPECT_EQ(r.h.verfahren(), "PPT (PowerPoint)");
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE("****"));
  }
  // The names by extension; a listed extension without a picture, and others, decline.
  struct Case {
    std::string name, verfahren;
  } names[] = {{"song.mp3", "mp3 Cover"}, {"a.LFP", "Lytra - LFP"}, {"a.shs", "Scrapbook"},
               {"a.cwk", "AppleWorks"},   {"winmail.dat", "Winmail.dat"}, {"a.webarchive", "PPT (PowerPoint)"}};
  // A signature at offset 64, so the picture is found by scanning and not at the start of the
  // data.
  Bytes one = ContainerFixtures::filler(64);
  appendTo(one, f.png[0]);
  for (const Case& c : names) {
    ContainerRead r;
    ASSERT_TRUE(r.read(one, c.name)) << c.name;
    EXPECT_EQ(r.h.verfahren(), c.verfahren);
  }
  ContainerRead none;
  // The first call has a listed extension but only filler; the second has a real PNG but an
  // extension that is not listed. Either condition alone must decline.
  EXPECT_FALSE(none.read(ContainerFixtures::filler(4096), "letter.doc"));
  EXPECT_FALSE(none.read(one, "picture.bin"));
}

TEST(EmbeddedContainers, CoverArtOfAnMP3) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ContainerFixtures f;
  ASSERT_TRUE(f.ready);
  // An ID3v2.3 tag with an APIC frame (text encoding, MIME type, picture type, description).
  Bytes frame = {0};
  appendTo(frame, containerText("image/jpeg"));
  appendTo(frame, {0, 3, 0});
  appendTo(frame, f.jpeg);
  Bytes tag = containerText("ID3");
  appendTo(tag, {3, 0, 0});
  // The tag's size leaves out its own 10-byte header but includes the frame's 10: four for the
  // name, four for the size, two for flags.
  const std::size_t size = 10 + frame.size();
  // The tag size uses seven bits per byte: 1000 is stored as 0, 0, 7, 104, since 7 × 128 + 104 =
  // 1000. The frame size below uses all eight bits.
  appendTo(tag, {UInt8(size >> 21 & 0x7F), UInt8(size >> 14 & 0x7F), UInt8(size >> 7 & 0x7F), UInt8(size & 0x7F)});
  appendTo(tag, containerText("APIC"));
  appendTo(tag, {UInt8(frame.size() >> 24), UInt8(frame.size() >> 16), UInt8(frame.size() >> 8), UInt8(frame.size()), 0, 0});
  appendTo(tag, frame);
  // An MPEG audio frame header: it shares the first byte with JPEG, but its second byte is not
  // 0xD8, so it is no hit.
  appendTo(tag, {0xFF, 0xFB, 0x90, 0x00});
  appendTo(tag, Bytes(2000, 0));
  ContainerRead r;
  ASSERT_TRUE(r.read(tag, "track.MP3"));
  EXPECT_EQ(r.h.rec()->Breite, 24);
  EXPECT_EQ(r.h.verfahren(), "mp3 Cover");
}

TEST(EmbeddedContainers, MPOAndNPOBecomeFilms) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ContainerFixtures f;
  ASSERT_TRUE(f.ready);
  const Bytes mpo = mdtest::makeMPO({f.jpeg, f.jpeg2}, true);
  {
    // An MPO stream behind other data: a two-frame stereo film.
    Bytes wrapped = ContainerFixtures::filler(100);
    // The stream now starts at 100 while its index still counts from its own start, so the second
    // frame appears only if the reader adds the shift.
    appendTo(wrapped, mpo);
    ContainerRead r;
    ASSERT_TRUE(r.read(wrapped, "pair.MPO"));
    ASSERT_EQ(r.h.rec()->FilmBilderAnz, 2);
    EXPECT_EQ(r.h.rec()->FilmPtr->BildArr[1].DelayZeit, 500);
    EXPECT_EQ(r.h.rec()->_is3D, 1);
    EXPECT_EQ(r.h.rec()->FilmLoop, 1);
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".MPO"));
    EXPECT_EQ(r.h.verfahren(), "MPO");
  }
  {
    // A plain MPO file is left to the JPEG reader.
    ContainerRead r;
    // The same bytes without the filler begin with a JPEG signature, which makes the reader
    // decline before it scans.
    EXPECT_FALSE(r.read(mpo, "pair.mpo"));
  }
  // Unlike MPO, an NPO file may begin directly with its first JPEG. The filler keeps the second
  // one beyond the scan's spacing.
  Bytes npo = f.jpeg;
  appendTo(npo, ContainerFixtures::filler(300));
  appendTo(npo, f.jpeg2);
  ContainerRead r;
  ASSERT_TRUE(r.read(npo, "shots.npo"));
  ASSERT_EQ(r.h.rec()->FilmBilderAnz, 2);
  EXPECT_EQ(r.h.rec()->FilmPtr->BildArr[0].DelayZeit, 50);
  // Two frames alone do not make a stereo picture: only the MPO road asks for the flag.
  EXPECT_EQ(r.h.rec()->_is3D, 0);
  EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".NPO"));
}

TEST(EmbeddedContainers, CabinetMembersAndPDFsThroughTheirReaders) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("gcab"), "Debian's gcab");
  OD_REQUIRE_INSTALLED(test::haveTool("img2pdf"), "Debian's img2pdf");
  ContainerFixtures f;
  ASSERT_TRUE(f.ready);
  const std::string cab = f.folder.file("theme.cab");
  ASSERT_TRUE(test::runCommand("cd " + f.folder.path() + " && gcab -c -n " + cab + " p1.png"));
  {
    ContainerRead r;
    // The path is needed besides the bytes, because cabinet members are extracted from the file
    // itself. The document must then name the cabinet, not the member.
    ASSERT_TRUE(r.read(test::readFileBytes(cab), "theme.cab", 0, cab));
    EXPECT_EQ(r.h.rgba(), f.rgba[1]);
    EXPECT_EQ(r.h.rec()->Seiten, 1);
    EXPECT_EQ(r.h.document->fileURL(), cab);
  }
  // A document whose only picture is a PDF: rendered by the PDF reader, its temporary
  // copy removed afterwards.
  const std::string pdf = f.folder.file("c.pdf");
  ASSERT_TRUE(test::runCommand("img2pdf -o " + pdf + " " + f.folder.file("c.jpg")));
  Bytes doc = ContainerFixtures::filler(700);
  appendTo(doc, test::readFileBytes(pdf));
  const std::string temp = getAppTempFolderURL();
  // Counts files whose names begin with the prefix used for embedded copies. The error code keeps
  // a missing folder from throwing; the count is then 0.
  auto embeddedCopies = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(temp, ec))
      n += e.path().filename().string().rfind("embedded-", 0) == 0;
    return n;
  };
  // Compared with the count after the read and not with 0, so copies that were already in the
  // folder do not disturb the test.
  const std::size_t before = embeddedCopies();
  ContainerRead r;
  ASSERT_TRUE(r.read(doc, "report.doc"));
  EXPECT_GT(r.h.rec()->Breite, 0);
  EXPECT_EQ(r.h.verfahren(), "PPT (PowerPoint)");
  EXPECT_EQ(embeddedCopies(), before);
}

TEST(EmbeddedContainers, SignaturesInRandomDataAreDeclined) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes data(1 << 20);
  for (UInt8& b : data) b = UInt8(random());
  // OLE, PDF and JPEG starts with nothing valid behind them.
  for (std::size_t at = 0; at + 8 < data.size(); at += 4099) {
    // Every third position gets the OLE bytes and the others a PDF start; every fifth is then
    // turned into a JPEG start. Offset 0 is among these, so the .mpo name is declined before the
    // scan, while .npo tries a JPEG that does not decode.
    std::memcpy(data.data() + at, at % 3 ? "%PDF-1." : "\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7);
    if (at % 5 == 0) data[at] = 0xFF, data[at + 1] = 0xD8, data[at + 2] = 0xFF;
  }
  ContainerRead r;
  EXPECT_FALSE(r.read(data, "noise.ppt", 3));
  EXPECT_FALSE(r.read(data, "noise.npo"));
  EXPECT_FALSE(r.read(data, "noise.mpo"));
}

}  // namespace
}  // namespace od
