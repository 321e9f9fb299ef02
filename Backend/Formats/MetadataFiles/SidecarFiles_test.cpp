/*
 * Runs the sidecar routines against real files in scratch folders: a test writes a few small
 * files, calls one lookup, read or copy routine, and checks the name or bytes that come back.
 * Where content matters, a file holds its own name as text, so a packet shows which file it was
 * read from. Tests that need a decodable picture build it with outside tools and name those tools
 * through OD_REQUIRE_INSTALLED first. Folders, documents and handles are local to a test, so the
 * tests can run in any order.
 */
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace mdtest;

// Each row names one file, the sidecars beside it and the name the lookup should return. The row
// with img_1.MSH expects a miss because a lower-case extension asks for .msh, so the scratch
// folder must lie on a file system that tells upper from lower case.
TEST(SidecarFiles, ThumbnailSidecars) {
  struct Case {
    const char* file;
    std::vector<const char*> beside;
    bool withoutJPG;
    const char* found;  // null: none
  } cases[] = {
      {"IMG_1.CR2", {"IMG_1.THM", "IMG_1.JPG"}, false, "IMG_1.THM"},
      {"img_1.cr2", {"img_1.msh"}, false, "img_1.msh"},
      {"img_1.cr2", {"img_1.MSH"}, false, nullptr},
      {"clip.MOV", {"clip.JPG"}, false, "clip.JPG"},
      {"clip.MOV", {"clip.JPG"}, true, nullptr},
      {"#copy.nef", {"#copy.THM"}, false, nullptr},
      {"photo.png", {"photo.THM"}, false, nullptr},
  };
  for (const Case& c : cases) {
    // The trace prints the first sidecar name, so a row needs at least one entry in beside.
    SCOPED_TRACE(std::string(c.file) + " " + c.beside[0]);
    // A new folder for every row: the img_1.msh of the second row would otherwise turn the third
    // row's expected miss into a hit.
    test::ScratchFolder folder;
    ASSERT_TRUE(test::writeFileBytes(folder.file(c.file), {1}));
    for (const char* name : c.beside) ASSERT_TRUE(test::writeFileBytes(folder.file(name), {2}));
    const FSRef file = refOf(folder.file(c.file));
    FSRef out{};
    const bool found = findThumbnailSidecarFile(nullptr, &file, &out, c.withoutJPG, 0, 0);
    EXPECT_EQ(found, c.found != nullptr);
    // The name is asked for only after a hit, because a miss may leave out cleared.
    EXPECT_EQ(found ? getNameStringOfFSRef(&out) : std::string(), c.found ? c.found : "");
  }
}

// A raw file whose second directory is an embedded JPEG preview, written by tifffile
// and Pillow; with "none" the preview is left out.
constexpr const char* kPreviewDNGScript = R"PY(
import io, struct, sys, numpy as np, tifffile
from PIL import Image
out, with_preview = sys.argv[1], sys.argv[2] == "preview"
buf = io.BytesIO(); Image.new("RGB", (40, 30), (200, 40, 40)).save(buf, "JPEG"); jpeg = buf.getvalue()
cfa = (np.arange(48 * 32, dtype=np.uint16).reshape(32, 48) % 4000 + 100)
tags = [(33421, "H", 2, (2, 2), True), (33422, "B", 4, (0, 1, 1, 2), True), (50706, "B", 4, (1, 4, 0, 0), True),
        (50708, "s", 0, "Ordalith TestCam", True), (271, "s", 0, "Ordalith", True), (272, "s", 0, "TestCam", True)]
with tifffile.TiffWriter(out) as tw:
    tw.write(cfa, photometric=32803, compression=None, extratags=tags, subfiletype=0, software="", metadata=None)
    if with_preview:
        tw.write(np.zeros((30, 40, 3), np.uint8), photometric="rgb", subfiletype=1, software="", metadata=None)
data = bytearray(open(out, "rb").read())
if with_preview:
    # The second directory's strip becomes the JPEG preview (compression 7).
    at = len(data); data += jpeg
    ifd = struct.unpack_from("<I", data, 4)[0]
    ifd = struct.unpack_from("<I", data, ifd + 2 + 12 * struct.unpack_from("<H", data, ifd)[0])[0]
    for k in range(struct.unpack_from("<H", data, ifd)[0]):
        e = ifd + 2 + 12 * k
        tag, kind = struct.unpack_from("<HH", data, e)
        value = {259: 7, 273: at, 279: len(jpeg)}.get(tag)
        if value is not None: struct.pack_into("<H" if kind == 3 else "<I", data, e + 8, value)
open(out, "wb").write(data)
open(out + ".jpg", "wb").write(jpeg)
)PY";

// Making a THM: the raw decoder's JPEG preview becomes base.THM beside the raw file,
// where the sidecar lookup finds it; a raw file without a preview makes none.
TEST(SidecarFiles, THMFromTheRawPreview) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("tifffile") && test::havePillow() && test::haveTool("dcraw"),
                       "python3-tifffile, python3-pil and dcraw");
  struct Case {
    const char* file;
    const char* kind;
    const char* thm;  // null: none made
  };
  // The two preview rows differ only in letter case: the base name keeps its case while the new
  // extension is THM in capitals both times.
  for (const Case& c : {Case{"cam.dng", "preview", "cam.THM"}, Case{"CAM.DNG", "preview", "CAM.THM"},
                        Case{"bare.dng", "none", nullptr}}) {
    SCOPED_TRACE(c.file);
    test::ScratchFolder folder;
    // The script also saves the bare preview as cam.dng.jpg. That name has the base cam.dng, not
    // cam, so the sidecar lookup further down cannot mistake it for a sidecar.
    ASSERT_TRUE(test::runPython(folder.path(), kPreviewDNGScript, folder.file(c.file) + " " + c.kind));
    const FSRef raw = refOf(folder.file(c.file));
    EXPECT_EQ(createTHMForRawFile(nullptr, &raw, 0, 0), c.thm != nullptr);
    if (!c.thm) {
      // The name is spelled out because thm is null in this row and cannot supply it.
      EXPECT_FALSE(std::filesystem::exists(folder.file("bare.THM")));
      continue;
    }
    // The decoder writes the preview with the raw file's EXIF block after its start.
    const std::vector<UInt8> thm = test::readFileBytes(folder.file(c.thm));
    const std::vector<UInt8> preview = test::readFileBytes(folder.file(c.file) + ".jpg");
    // Must come before the comparison: it keeps the iterator counted back from the end inside thm,
    // and shows that something was inserted.
    ASSERT_GT(thm.size(), preview.size());
    // Everything but the two start bytes must close the THM unchanged. With a preview of 700
    // bytes, its bytes 2 to 699 have to equal the last 698 bytes of the THM, whatever the length
    // of the inserted block.
    EXPECT_TRUE(std::equal(preview.begin() + 2, preview.end(), thm.end() - std::ptrdiff_t(preview.size() - 2)));
    EXPECT_EQ(thm[0], 0xFF);
    EXPECT_EQ(thm[1], 0xD8);
    FSRef found{};
    // Called with withoutJPG set, so a hit can only come from the THM or MSH name.
    ASSERT_TRUE(findThumbnailSidecarFile(nullptr, &raw, &found, true, 0, 0));
    EXPECT_EQ(getNameStringOfFSRef(&found), c.thm);
  }
}

TEST(SidecarFiles, XMPSidecarLookupAndRead) {
  test::ScratchFolder folder;
  for (const char* name : {"photo.jpg", "photo.xmp", "raw.NEF"}) ASSERT_TRUE(test::writeFileBytes(folder.file(name), text(name)));
  const FSRef jpg = refOf(folder.file("photo.jpg"));
  const FSRef raw = refOf(folder.file("raw.NEF"));
  FSRef out{};
  // photo.xmp does exist, yet rawOnly ends the search at once because jpg is not a raw or media
  // extension.
  EXPECT_EQ(findXMPSidecarFile(&jpg, &out, true), 0);
  EXPECT_EQ(findXMPSidecarFile(&jpg, &out, false), 1);
  EXPECT_EQ(getNameStringOfFSRef(&out), "photo.xmp");

  // An existing handle is passed in, so that the failing calls have something to leave alone and
  // the successful one something to replace.
  Handle packet = NewHandle(3);
  EXPECT_EQ(readXMPSidecarFile(&jpg, &packet, true), fnfErr);
  // A raw file without a sidecar: the lookup's error, the handle untouched.
  const Handle before = packet;
  EXPECT_EQ(readXMPSidecarFile(&raw, &packet, true), fnfErr);
  EXPECT_EQ(packet, before);
  // Success disposes the handle that was passed in and stores a new one with the 9 bytes of
  // photo.xmp, so one DisposeHandle at the end is enough.
  EXPECT_EQ(readXMPSidecarFile(&jpg, &packet, false), noErr);
  EXPECT_EQ(std::string(*packet, std::size_t(GetHandleSize(packet))), "photo.xmp");
  DisposeHandle(packet);
}

TEST(SidecarFiles, DocumentPacketFromSidecarOrResourceFork) {
  test::ScratchFolder folder;
  for (const char* name : {"#scan.psd", "#scan.xmp", "#copy.TIF", "#copy.xmp", "plain.psd", "plain.xmp", "fork.psd"})
    ASSERT_TRUE(test::writeFileBytes(folder.file(name), text(name)));
  // Each source has an .xmp beside it, so a missing packet comes from the rule and not from a
  // missing file: #copy.TIF is ruled out by its extension, plain.psd by the absent '#'.
  struct Case {
    const char* source;
    const char* packet;
  } cases[] = {{"#scan.psd", "#scan.xmp"}, {"#copy.TIF", "<none>"}, {"plain.psd", "<none>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto document = ODDocumentData::create(nullptr);
    const FSRef source = refOf(folder.file(c.source));
    readXMPSidecarIntoDocument(document.get(), &source);
    // The handle is only looked at and not disposed here, since it has become the document's
    // packet.
    const Handle h = document->bildPtr()->XMPHdl;
    EXPECT_EQ(h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string("<none>"), c.packet);
  }
  const FSRef fork = refOf(folder.file("fork.psd"));
  ResourceMapFile* map = nullptr;
  ASSERT_EQ(openResourceMapFile(&fork, 3, &map), noErr);
  // The length 12 counts the text without its closing null, so the packet compared below has no
  // extra byte.
  ASSERT_EQ(addResourceToMapFile(map, FOUR_CHAR_CODE("8BIM"), 1060, "", "<x:xmpmeta/>", 12), noErr);
  // Closed before the read, because readXMPFromResourceFork gets only the file reference and must
  // find the resource in the file itself.
  ASSERT_EQ(closeResourceMapFile(&map), noErr);
  auto document = ODDocumentData::create(nullptr);
  readXMPFromResourceFork(nullptr, document.get(), &fork);
  const Handle h = document->bildPtr()->XMPHdl;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, std::size_t(GetHandleSize(h))), "<x:xmpmeta/>");
}

TEST(SidecarFiles, CRLineEnds) {
  const UInt8 in[] = {0x61, 0x0A, 0x62, 0x0D};
  UInt8 out[4] = {};
  // The length stays the same: the line feed at index 1 turns into 0x0D, and the carriage return
  // already at index 3 is copied as it is.
  copyWithCRLineEnds(in, 4, out);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x61, 0x0D, 0x62, 0x0D}));
}

// A source's IPTC goes into the first companion of the table only.
TEST(SidecarFiles, CompanionCopyWritesTheFirstCompanion) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  ASSERT_TRUE(xmpInitialize());
  test::ScratchFolder source, destination;
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + source.file("A.psd") +
                               " && exiftool -q -overwrite_original -IPTC:Headline=Carried " + source.file("A.psd")));
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + destination.file("A.tif")));
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + destination.file("A.jpg")));
  // Kept to prove that the JPEG is left alone: base.TIF stands before base.JPG in the search
  // order, so only the TIFF may change.
  const std::vector<std::uint8_t> jpegBefore = test::readFileBytes(destination.file("A.jpg"));
  const FSRef sourceFolder = refOf(source.path());
  const FSRef folder = refOf(destination.path());
  // The routine takes the source folder as a volume and a folder ID, not as a reference, so both
  // are fetched from the catalog first.
  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&sourceFolder, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr),
            noErr);
  // A Pascal string: the leading 5 is the length of A.psd.
  Str255 name = {5, 'A', '.', 'p', 's', 'd'};
  EXPECT_TRUE(copyMetadataToCompanionFile(nullptr, info.volume, info.nodeID, name, &folder));
  EXPECT_EQ(exifToolValue(destination.file("A.tif"), "IPTC:Headline"), "Carried");
  // The source was given the headline as IPTC only, so finding it here shows that the companion's
  // XMP is brought into line with the record.
  EXPECT_EQ(exifToolValue(destination.file("A.tif"), "XMP-photoshop:Headline"), "Carried");
  EXPECT_EQ(test::readFileBytes(destination.file("A.jpg")), jpegBefore);
}

}  // namespace
}  // namespace od
