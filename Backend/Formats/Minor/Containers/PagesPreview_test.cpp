/*
 * Checks reading and exporting of Pages previews on documents that a Python script builds in a
 * scratch folder. One test runs both routes in turn: the reader on good, missing and oversized
 * previews and on a wrong extension, then the export over an existing file and from a document
 * without a preview. The export part reuses the documents made for the reader part, so the script
 * has to run first.
 */
#include "Backend/Formats/Minor/Containers/PagesPreview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A Pages document with an img2pdf preview, one without, and one whose preview claims
// 3.75 GB in a few hundred bytes (its sizes rewritten in both headers).
constexpr const char* kPagesFixtures = R"(
import sys, os, subprocess, zipfile, struct
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (40, 30), (30, 160, 90)).save(os.path.join(d, 'p.png'))
subprocess.check_call(['img2pdf', '-o', os.path.join(d, 'p.pdf'), os.path.join(d, 'p.png')])
pdf = open(os.path.join(d, 'p.pdf'), 'rb').read()
with zipfile.ZipFile(os.path.join(d, 'letter.pages'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('index.xml', '<document/>')
    z.writestr('QuickLook/Preview.pdf', pdf)
with zipfile.ZipFile(os.path.join(d, 'plain.pages'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('index.xml', '<document/>')
with zipfile.ZipFile(os.path.join(d, 'bomb.pages'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('QuickLook/Preview.pdf', b'%PDF' + bytes(100000))
b = bytearray(open(os.path.join(d, 'bomb.pages'), 'rb').read())
struct.pack_into('<I', b, 22, 0xF0000000)
c = b.find(b'PK\x01\x02')
struct.pack_into('<I', b, c + 24, 0xF0000000)
open(os.path.join(d, 'bomb.pages'), 'wb').write(b)
)";

TEST(PagesPreview, TheQuickLookPDFReadInMemory) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("img2pdf"), "Debian's img2pdf");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kPagesFixtures, folder.path()));
  const Bytes letter = test::readFileBytes(folder.file("letter.pages"));
  {
    test::CodecHarness h;
    ASSERT_TRUE(readPagesPreview(h.args(letter, "letter.pages")));
    EXPECT_GT(h.rec()->Breite, 0);
    const Bytes rgba = h.rgba();
    ASSERT_GE(rgba.size(), 4u);
    // The fixture picture is filled with (30, 160, 90); the tolerance of 3 leaves room for
    // rounding when the PDF is rendered.
    EXPECT_NEAR(rgba[0], 30, 3);
    EXPECT_NEAR(rgba[1], 160, 3);
  }
  // The first has no member of the preview's name. The second declares 0xF0000000, or
  // 4,026,531,840 bytes, against a limit of 268,435,456 at most, so it is refused by its declared
  // size although it holds only about 100,000 bytes.
  for (const char* name : {"plain.pages", "bomb.pages"}) {
    test::CodecHarness h;
    EXPECT_FALSE(readPagesPreview(h.args(test::readFileBytes(folder.file(name)), name))) << name;
  }
  test::CodecHarness other;
  // The same bytes that were read above are refused here by their extension alone.
  EXPECT_FALSE(readPagesPreview(other.args(letter, "letter.zip")));

  // The batch's copy: the preview under the document's name, an existing one replaced whole.
  std::filesystem::create_directory(folder.file("out"));
  // Ten bytes of filler stand where the export will write, so the comparison below also proves
  // that nothing of the old file remains.
  test::writeFileBytes(folder.file("out/letter.pdf"), Bytes(10, 'x'));
  FSRef source{}, target{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("letter.pages"), &source), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("out"), &target), noErr);
  ASSERT_TRUE(exportPagesPreviewPDF(&source, &target));
  // Compared with the PDF that went into the archive, byte for byte: the export copies the member
  // and does not render it again.
  EXPECT_EQ(test::readFileBytes(folder.file("out/letter.pdf")), test::readFileBytes(folder.file("p.pdf")));
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("plain.pages"), &source), noErr);
  EXPECT_FALSE(exportPagesPreviewPDF(&source, &target));
  // A refused export must leave no file under the name it would have used.
  EXPECT_FALSE(std::filesystem::exists(folder.file("out/plain.pdf")));
}

}  // namespace
}  // namespace od
