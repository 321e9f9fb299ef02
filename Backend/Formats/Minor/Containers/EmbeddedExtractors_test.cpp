/*
 * Feeds the container readers data built in memory or by a Python script and compares the pixels
 * with what Pillow decodes from the same pictures. Tests that need pictures first require the
 * tools, then build their own ExtractorFixtures and check ready before they take files from it.
 * ExtractorRead supplies the read arguments for a byte block, a name and a page, and gives access
 * to the record and pixels afterwards. The refusal cases mostly repeat a good call with one thing
 * changed, such as the extension, an offset or a length.
 */
#include "Backend/Formats/Minor/Containers/EmbeddedExtractors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Backend/Formats/Minor/Containers/ContainersTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// Copies by iterator and not as a C string, so zero bytes inside the text survive, which the PDN
// header needs.
Bytes extractorText(const std::string& s) { return Bytes(s.begin(), s.end()); }
void appendPart(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// Two PNGs and a GIF with marked corners and their RGBA by Pillow; a web archive of the
// email package with the first PNG in base64 and the second in quoted-printable, and
// one whose only part is an octet stream; two PCX pages by netpbm.
constexpr const char* kExtractorFixtures = R"(
import sys, os, subprocess
from PIL import Image
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.image import MIMEImage
from email.mime.application import MIMEApplication
from email.mime.base import MIMEBase
import binascii
d = sys.argv[1]
for i, (w, h) in enumerate([(20, 10), (30, 12)]):
    im = Image.new('RGB', (w, h), (10 + 50 * i, 100, 200))
    im.putpixel((0, 0), (255, 0, 0))
    im.save(os.path.join(d, 'p%d.png' % i))
    open(os.path.join(d, 'p%d.rgba' % i), 'wb').write(im.convert('RGBA').tobytes())
    im.save(os.path.join(d, 'p%d.ppm' % i))
    subprocess.check_call('ppmtopcx %s > %s' % (os.path.join(d, 'p%d.ppm' % i), os.path.join(d, 'p%d.pcx' % i)), shell=True, stderr=subprocess.DEVNULL)
    open(os.path.join(d, 'x%d.rgba' % i), 'wb').write(Image.open(os.path.join(d, 'p%d.pcx' % i)).convert('RGBA').tobytes())
Image.new('P', (9, 7), 3).save(os.path.join(d, 'g.gif'))
m = MIMEMultipart('related')
m.attach(MIMEText('<html><img src="p0.png"></html>', 'html'))
a = MIMEImage(open(os.path.join(d, 'p0.png'), 'rb').read(), 'png')
m.attach(a)
b = MIMEBase('image', 'png')
b.set_payload(binascii.b2a_qp(open(os.path.join(d, 'p1.png'), 'rb').read(), True, False).decode('ascii'))
b['Content-Transfer-Encoding'] = 'quoted-printable'
m.attach(b)
open(os.path.join(d, 'talk.mht'), 'wb').write(m.as_bytes())
o = MIMEMultipart('related')
o.attach(MIMEApplication(open(os.path.join(d, 'p1.png'), 'rb').read()))
open(os.path.join(d, 'octet.mht'), 'wb').write(o.as_bytes())
)";

// The script calls b2a_qp with istext off, so line feeds in the binary PNG become "=0A"; left as
// hard breaks, decodeQuotedPrintable would turn them into CR LF and spoil the picture. The two
// PNGs differ in size and in their red value (10 and 60), so a mixed-up page cannot match.
struct ExtractorFixtures : test::ScriptFixtures {
  ExtractorFixtures() : test::ScriptFixtures(kExtractorFixtures) {}
};

using ExtractorRead = test::PagedRead;

TEST(QuotedPrintable, EscapesSoftBreaksAndLineEnds) {
  // Both sides are std::string because the second case holds a zero byte, which needs an explicit
  // length of 3; its "=0d" also checks lower-case digits. In the last case neither "=G1" nor the
  // final "=" is an escape, so the text comes back unchanged.
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"a=3Db", "a=b"},
      {"=FF=00=0d", std::string("\xFF\0\r", 3)},
      {"long=\r\nline=\nend", "longlineend"},
      {"two\r\nlines\n", "two\r\nlines\r\n"},
      {"bad=G1 and =", "bad=G1 and ="},
  };
  for (const auto& c : cases) {
    const std::vector<UInt8> out = decodeQuotedPrintable(c.text);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
}

TEST(MHTImage, PartsInBase64AndQuotedPrintableAreThePages) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopcx"), "Debian's netpbm");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  const Bytes mht = f.file("talk.mht");
  // Page 0 is the base64 part and page 1 the quoted-printable one. The HTML part ahead of them has
  // another content type and is not counted, hence 2 pages.
  for (SInt32 page : {0, 1}) {
    ExtractorRead r;
    ASSERT_TRUE(readMHTImage(r.args(mht, "talk.mht", page))) << page;
    EXPECT_EQ(r.h.rec()->Seiten, 2);
    EXPECT_EQ(r.h.rec()->AktSeite, page);
    EXPECT_EQ(r.h.rgba(), f.file("p" + std::to_string(page) + ".rgba"));
    EXPECT_EQ(r.h.verfahren(), "MHT");
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE(".MHT"));
  }
  // An archive whose only part is an octet stream is still tried as a picture.
  ExtractorRead octet;
  // The extension is in upper case here and in lower case above, and both have to be accepted.
  ASSERT_TRUE(readMHTImage(octet.args(f.file("octet.mht"), "octet.MHT")));
  EXPECT_EQ(octet.h.rgba(), f.file("p1.rgba"));
  // Other extensions, and archives without picture parts, are declined.
  ExtractorRead other;
  // These are the bytes that were read above, so the extension alone decides.
  EXPECT_FALSE(readMHTImage(other.args(mht, "talk.eml")));
  EXPECT_FALSE(readMHTImage(other.args(extractorText("Content-Type: text/html\r\n\r\n<p>"), "page.mht")));
  // The part decoded into a file of the private temporary folder, removed with its holder.
  std::string written;
  {
    ODTemporaryFile holder;
    FSRef file{};
    const std::string text(mht.begin(), mht.end());
    // The text has to start inside the part's headers, hence the cut at its Content-Type line. The
    // temporary string from substr lives to the end of the full expression, so the view into it
    // stays valid during the call.
    ASSERT_TRUE(decodeMIMEPartToFile(&holder, &file, text.substr(text.find("Content-Type: image/"))));
    // The path is copied out because it is needed after the holder is gone.
    written = holder.path;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(written.rfind(getAppTempFolderURL(), 0), 0u);
    EXPECT_EQ(test::readFileBytes(written), f.file("p0.png"));
  }
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST(MHTImage, ConvertedByTheProgram) {
  OD_REQUIRE_INSTALLED(!test::ordalithProgram().empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopcx"), "Debian's netpbm");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  const std::string out = f.folder.file("x.png"), log = f.folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(f.folder.file("talk.mht"), out, "PNG", log)) << test::captureCommand("cat " + log);
  // Pillow decodes the written PNG, so the check does not depend on the program's own PNG reader.
  ASSERT_TRUE(test::runPython(f.folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "open(sys.argv[1] + '/x.rgba', 'wb').write(Image.open(sys.argv[1] + '/x.png').convert('RGBA').tobytes())\n",
                              f.folder.path()));
  // No page was asked for, and the first one is expected.
  EXPECT_EQ(f.file("x.rgba"), f.file("p0.rgba"));
  // A web archive without a picture fails as one: a message and a failing status.
  const std::string empty = f.folder.file("empty.mht");
  ASSERT_TRUE(test::writeFileBytes(empty, extractorText("Content-Type: text/html\r\n\r\n<p>\r\n")));
  EXPECT_FALSE(test::convertWithProgram(empty, f.folder.file("y.png"), "PNG", log));
  // The failed conversion must not leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(f.folder.file("y.png")));
}

TEST(MHTImage, ManyPartsAreBounded) {
  // 100,000 parts: the first 1,000 count, each without a body.
  std::string text;
  // Each round adds a complete header block and a boundary line, so the searched header text
  // occurs 100,000 times.
  for (int i = 0; i < 100000; ++i) text += "Content-Type: image/png\r\n\r\n--b\r\n";
  const Bytes mht = extractorText(text);
  ExtractorRead r;
  // Page 999 is the last index the limit of 1,000 parts leaves.
  EXPECT_FALSE(readMHTImage(r.args(mht, "many.mht", 999)));
}

TEST(PDNThumbnail, TheBase64PNGOfTheHeader) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopcx"), "Debian's netpbm");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  const Bytes png = f.file("p0.png");
  // The explicit length of 7 keeps the zero byte, which would otherwise end the literal early. The
  // search for the thumbnail has to pass over these binary bytes to reach the XML.
  const std::string header = std::string("PDN3\x10\x02\0", 7) + "<pdnImage width=\"20\"><custom><thumb png=\"" +
                             base64EncodedString(png.data(), png.size()) + "\" /></custom></pdnImage>";
  ExtractorRead r;
  ASSERT_TRUE(readPDNThumbnail(r.args(extractorText(header), "art.pdn")));
  EXPECT_EQ(r.h.rgba(), f.file("p0.rgba"));
  EXPECT_EQ(r.h.verfahren(), "Preview of PDN");
  // Signature and extension fit, but there is no thumb element to find.
  EXPECT_FALSE(readPDNThumbnail(r.args(extractorText("PDN3<pdnImage width=\"20\" />"), "art.pdn")));
  EXPECT_FALSE(readPDNThumbnail(r.args(extractorText(header), "art.png")));
}

TEST(DCXImage, PagesThroughThePCXReader) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopcx"), "Debian's netpbm");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  const Bytes pages[] = {f.file("p0.pcx"), f.file("p1.pcx")};
  // The offsets are stored low byte first: 16 becomes the bytes 10 00 00 00 in hex.
  auto le32 = [](UInt32 v) { return Bytes{UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)}; };
  Bytes dcx = le32(0x3ADE68B1);
  // The first page lies behind the magic number and three list entries, two offsets and the
  // closing zero: 4 + 3 * 4 = 16.
  const UInt32 first = 4 + 3 * 4;
  appendPart(dcx, le32(first));
  appendPart(dcx, le32(first + UInt32(pages[0].size())));
  appendPart(dcx, le32(0));
  appendPart(dcx, pages[0]);
  appendPart(dcx, pages[1]);
  for (SInt32 page : {0, 1}) {
    ExtractorRead r;
    ASSERT_TRUE(readDCXImage(r.args(dcx, "fax.dcx", page)));
    // The expected pixels are Pillow's reading of the PCX files themselves, so they cover what
    // ppmtopcx really wrote.
    EXPECT_EQ(r.h.rgba(), f.file("x" + std::to_string(page) + ".rgba"));
    EXPECT_EQ(r.h.rec()->Seiten, 2);
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE("DCXx"));
    EXPECT_EQ(r.h.verfahren(), "DCX");
  }
  // A second offset at another byte than 0x0A, a list without its end: declined. A
  // second offset beyond the file (the file was cut there): the first page is read, and
  // the load is marked damaged, so that no conversion takes it for the whole file.
  {
    Bytes broken = dcx;
    // Byte 8 is the second list entry, behind the magic number and the first offset. The new
    // offset of 17 points at the second byte of the first page instead of a page start.
    std::memcpy(broken.data() + 8, le32(first + 1).data(), 4);
    ExtractorRead r;
    EXPECT_FALSE(readDCXImage(r.args(broken, "fax.dcx")));
  }
  {
    Bytes cut = dcx;
    // The offset lies 10 bytes beyond the end and the first page is already listed, so the reader
    // takes the file as cut instead of declining it.
    std::memcpy(cut.data() + 8, le32(UInt32(dcx.size() + 10)).data(), 4);
    // The damage mark is not tied to one read's arguments, so an earlier one is cleared first. It
    // is cleared again after the check, or later tests could see it.
    clearIncompleteImageData();
    ExtractorRead r;
    EXPECT_TRUE(readDCXImage(r.args(cut, "fax.dcx")));
    EXPECT_TRUE(damagedImageDataReported());
    clearIncompleteImageData();
  }
  Bytes endless = le32(0x3ADE68B1);
  for (int i = 0; i < 3; ++i) appendPart(endless, le32(4));
  ExtractorRead r;
  EXPECT_FALSE(readDCXImage(r.args(endless, "fax.dcx")));
}

TEST(MTFImage, ThePartsAndTheirBounds) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "Debian's libjpeg-turbo-progs");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  ASSERT_TRUE(test::runCommand("cjpeg -outfile " + f.folder.file("p0.jpg") + " " + f.folder.file("p0.ppm")));
  const Bytes jpeg = f.file("p0.jpg"), gif = f.file("g.gif"), sound = extractorText("ID3sound-data");
  // The part lengths are stored high byte first, unlike the offsets of a DCX file.
  auto be32 = [](std::size_t v) { return Bytes{UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}; };
  // Builds a file from its parts. The extra value goes onto the declared length of the last part
  // only and adds no bytes, so 1 makes that part end one byte beyond the file.
  auto mtf = [&](const std::vector<Bytes>& parts, std::size_t extra) {
    Bytes b = extractorText("MTF");
    // This fills byte 3, so that the part count lands at byte 4, where the reader takes it from.
    b.push_back(0);
    b.push_back(UInt8(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) appendPart(b, be32(parts[i].size() + (i + 1 == parts.size() ? extra : 0)));
    for (const Bytes& p : parts) appendPart(b, p);
    return b;
  };
  ExtractorRead r;
  // The second part starts "ID3" and not "GI", so it goes to mp3DataPtr and the third is then
  // checked for a GIF.
  ASSERT_TRUE(readMTFImage(r.args(mtf({jpeg, sound, gif}, 0), "card.mtf")));
  // JPEG is lossy, so the pixels need not equal those of the PNG; the width of 20 shows that the
  // first picture was read.
  EXPECT_EQ(r.h.rec()->Breite, 20);
  EXPECT_EQ(r.h.verfahren(), "MTF");
  ASSERT_NE(r.h.rec()->mp3DataPtr, nullptr);
  ASSERT_NE(r.h.rec()->gifDataPtr, nullptr);
  // The block must have the part's exact 13 bytes, which shows that the copy stops where the GIF
  // begins.
  EXPECT_EQ(getSizedBlockSize(r.h.rec()->mp3DataPtr), sound.size());
  EXPECT_EQ(std::memcmp(r.h.rec()->gifDataPtr, gif.data(), gif.size()), 0);
  // A part reaching beyond the file, and part counts out of 1 to 10, are refused.
  ExtractorRead bad;
  // The JPEG before it is whole, yet one byte too many in the last length refuses the file.
  EXPECT_FALSE(readMTFImage(bad.args(mtf({jpeg, sound, gif}, 1), "card.mtf")));
  EXPECT_FALSE(readMTFImage(bad.args(mtf({}, 0), "card.mtf")));
  EXPECT_FALSE(readMTFImage(bad.args(mtf({jpeg}, 0), "card.jpg")));
}

TEST(WebshotsImage, NoticeOnlyAndNoPicture) {
  Bytes wbz = extractorText("WWBB");
  // The end marker FF D9 stands at byte 10, behind the four letters of the block, so the block
  // counts as a picture.
  appendPart(wbz, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xD9});
  // Only the first row expects the notice: the second has no end marker, and the third has the
  // right bytes under another extension.
  for (const auto& [bytes, name, notice] :
       {std::tuple{wbz, "beach.wbz", true}, std::tuple{extractorText("WWBB without an end"), "b.wbc", false},
        std::tuple{wbz, "beach.jpg", false}}) {
    ExtractorRead r;
    CodecReadArgs a = r.args(bytes, name);
    a.alertKind = 1;
    EXPECT_FALSE(readWebshotsImage(a)) << name;
    // A width of 0 shows that the record got no picture, with or without the notice.
    EXPECT_EQ(r.h.rec()->Breite, 0);
    EXPECT_EQ(r.h.context->messageStr.find("is in the webshot format") != std::string::npos, notice) << name;
  }
}

TEST(SnagitProject, TheFirstPNG) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtopcx"), "Debian's netpbm");
  ExtractorFixtures f;
  ASSERT_TRUE(f.ready);
  // The leading text moves the signature away from the start of the file. The PNGs are appended in
  // reverse order, so getting the pixels of p1 shows that position decides.
  Bytes project = extractorText("SNAGIT project header");
  appendPart(project, f.file("p1.png"));
  appendPart(project, f.file("p0.png"));
  ExtractorRead r;
  ASSERT_TRUE(readSnagitProjectImage(r.args(project, "capture.snagproj")));
  EXPECT_EQ(r.h.rgba(), f.file("p1.rgba"));
  EXPECT_EQ(r.h.verfahren(), "SNAGPROJ");
  // A signature within the last ten bytes starts no picture.
  Bytes tail = extractorText("header");
  // Two bytes follow the 8-byte signature, so exactly ten remain from its start, the longest tail
  // that is still declined.
  appendPart(tail, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  EXPECT_FALSE(readSnagitProjectImage(r.args(tail, "capture.snagproj")));
}

}  // namespace
}  // namespace od
