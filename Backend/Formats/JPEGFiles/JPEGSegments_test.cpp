// The metadata segments of JPEG data taken into a document: resolution, comments, XMP
// with its extended parts, ICC chunks, the frame and its kind, Olympus lines, EXIF.
#include "Backend/Formats/JPEGFiles/JPEGSegments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using jpegtest::Bytes;
using jpegtest::join;
using jpegtest::text;

// Builds JPEG data in memory, one marker segment at a time, runs parseJPEGMetadataSegments over it
// and checks what reaches the picture record and the output values. Most inputs are kStartMarker,
// the segments under test and then kSOF0, since the walk returns 1 only once it has met a frame.
// The fixture's parse starts each walk with a new document and zeroed outputs, while user
// defaults, profile locations and the time zone outlast a call, so tests set those before parsing.
// Some tests use files made by Pillow or exiftool instead, to compare with other writers and
// readers.
const Bytes kStartMarker = {0xFF, 0xD8};
/// A baseline frame header of 3 components, 40 x 30.
const Bytes kSOF0 = jpegtest::segment(0xC0, {8, 0, 30, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});

// Both densities go in as 16 bits, high byte first: 300 becomes 01 2C. The two zeros at the end
// are the thumbnail's width and height, so no thumbnail bytes follow.
Bytes jfif(int units, int x, int y) {
  return jpegtest::segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 2, UInt8(units), UInt8(x >> 8), UInt8(x), UInt8(y >> 8), UInt8(y), 0, 0});
}

// The length comes from the block itself, not from a closing NUL. A null comment reads as an empty
// string, so the tests can't tell a missing comment from an empty one.
std::string commentText(const T_BildRecS* rec) {
  const void* block = rec->KommentarPtr;
  return block ? std::string(static_cast<const char*>(block), getSizedBlockSize(block)) : std::string();
}

std::string handleText(Handle h) { return h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string(); }

// Keeps the document of the latest walk alive in doc, so that rec() can be read after parse
// returns. Call rec() again after each parse: it goes through doc, which by then holds another
// document.
class JPEGSegmentsTest : public testsupport::CoreFixture {
 protected:
  /// The walk with text, APP1 and ICC taking on, into a new document.
  int parse(const Bytes& data, SInt16 mode = 1, const std::string& name = "", OSType type = 0) {
    // The outputs are cleared before each walk because a walk without a usable frame may leave
    // them alone. Without this, the "progressive, no hint" case in FrameKinds would still show the
    // 24 x 8 of the case before it.
    doc = ODDocumentData::create(context);
    components = width = height = 0;
    progressive = cmyk = 0;
    // The same document is passed for the metadata and for the comment text, so both are found
    // through rec().
    return parseJPEGMetadataSegments(context, doc.get(), data.data(), SInt32(data.size()), name, &components,
                                     &progressive, &cmyk, doc.get(), true, true, true, mode, 0, &width, &height,
                                     type);
  }
  T_BildRecS* rec() { return doc->bildPtr(); }
  std::shared_ptr<ODDocumentData> doc;
  SInt64 components = 0, width = 0, height = 0;
  UInt8 progressive = 0, cmyk = 0;
  test::ScratchFolder scratch;
};

TEST_F(JPEGSegmentsTest, JFIFResolution) {
  struct Case {
    int units, x, y;
    bool unknownUnit;
    double xdpi, ydpi;
  };
  // Unit 0 gives no real unit: its numbers count as dpi only while the unknownUnit default is on,
  // otherwise the result is 72. Unit 1 is dots per inch and unit 2 dots per centimetre, where
  // 299.72 comes out as a whole 300. Out of range values don't all end alike: 9000 falls back to
  // 72, but 5 is raised to 10. Unit 3 gives 72 here with the default off.
  const Case cases[] = {
      {2, 118, 118, false, 300, 300},  // 118 x 2.54 = 299.72
      {0, 300, 300, true, 300, 300},   {0, 72, 72, true, 72, 72},       {0, 300, 300, false, 72, 72},
      {1, 300, 1, false, 300, 300},    // y <= 10 follows x
      {1, 9000, 9000, false, 72, 72},  {1, 5, 5, false, 10, 10},        {3, 300, 300, false, 72, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + ": " + std::to_string(c.x) + " x " + std::to_string(c.y));
    // Set for each case, before the walk, so that a true from one row doesn't carry over into the
    // next.
    context->userDefaults()->setValueForKey(PropertyValue(c.unknownUnit), "unknownUnit");
    ASSERT_EQ(parse(join({kStartMarker, jfif(c.units, c.x, c.y), kSOF0})), 1);
    EXPECT_DOUBLE_EQ(rec()->Xdpi, c.xdpi);
    EXPECT_DOUBLE_EQ(rec()->Ydpi, c.ydpi);
  }
  // Only the first APP0 counts.
  ASSERT_EQ(parse(join({kStartMarker, jfif(1, 200, 200), jfif(1, 300, 300), kSOF0})), 1);
  EXPECT_DOUBLE_EQ(rec()->Xdpi, 200);
}

// The first comment goes in front of text the document already has and later ones behind it, with
// a carriage return between the parts. The AppleMark comment leaves no trace, not even an empty
// line.
TEST_F(JPEGSegmentsTest, CommentsGoAroundTheExistingText) {
  const Bytes data = join({kStartMarker, jpegtest::segment(0xFE, text("first comment A")), jpegtest::segment(0xFE, text("AppleMark\0")),
                           jpegtest::segment(0xFE, text("second comment B")), kSOF0});
  // This calls the walk directly because parse would replace the document and lose the "X" put in
  // beforehand.
  for (SInt16 mode : {SInt16(1), SInt16(4)}) {
    doc = ODDocumentData::create(context);
    appendStringToComment("X", false, &rec()->KommentarPtr, false);
    ASSERT_EQ(parseJPEGMetadataSegments(context, doc.get(), data.data(), SInt32(data.size()), "", &components,
                                        &progressive, &cmyk, doc.get(), true, true, true, mode, 0, &width, &height, 0),
              1);
    // Browser previews take no comments.
    EXPECT_EQ(commentText(rec()), mode == 4 ? "X" : "first comment A\rX\rsecond comment B");
  }
}

// A comment longer than a segment holds comes in full segments and a last shorter one:
// they read back as one text, where segments of their own are lines of the comment.
TEST_F(JPEGSegmentsTest, FullCommentSegmentsGoOnInTheNext) {
  // A different letter at each 997th byte makes lost, repeated or swapped stretches visible, which
  // a run of equal letters would hide.
  std::string whole(100000, 'c');
  for (std::size_t i = 0; i < whole.size(); i += 997) whole[i] = char('a' + i % 23);
  // 65533 is the most a segment can carry, as its 16-bit length counts its own two bytes. The
  // first segment is full, so the next 34467 bytes join it without a separator. That second
  // segment is not full, so "own line" starts a new line.
  const Bytes data = join({kStartMarker, jpegtest::segment(0xFE, text(whole.substr(0, 65533))),
                           jpegtest::segment(0xFE, text(whole.substr(65533))),
                           jpegtest::segment(0xFE, text("own line")), kSOF0});
  ASSERT_EQ(parse(data), 1);
  EXPECT_EQ(commentText(rec()), whole + "\rown line");
  // A segment ended up to three bytes early, where a UTF-8 character ends, goes on too.
  const std::string utf8 = std::string(65531, 'c') + "\xE2\x82\xAC" + "d";
  // The text has 65531 + 3 + 1 = 65535 bytes. A cut at 65533 would fall after the second byte of
  // the three-byte character, so the first segment stops two bytes short of full. The reader must
  // still join the parts without a carriage return.
  ASSERT_EQ(parse(join({kStartMarker, jpegtest::segment(0xFE, text(utf8.substr(0, 65531))),
                        jpegtest::segment(0xFE, text(utf8.substr(65531))), kSOF0})),
            1);
  EXPECT_EQ(commentText(rec()), utf8);
}

TEST_F(JPEGSegmentsTest, XMPPacketsUnderEitherSignatureStart) {
  const std::string packet = "<x:xmpmeta>packet</x:xmpmeta>";
  // The second identifier has a NUL inside, so its length of 28 is given; without it the string
  // would end after "XMP". Both identifiers are 28 bytes long, so the packet starts at the same
  // place in either segment.
  for (const std::string& id : {std::string("http://ns.adobe.com/xap/1.0/"), std::string("XMP\0://ns.adobe.com/xap/1.0/", 28)}) {
    ASSERT_EQ(parse(join({kStartMarker, jpegtest::segment(0xE1, join({text(id), {0}, text(packet)})), kSOF0})), 1);
    EXPECT_EQ(handleText(rec()->XMPHdl), packet);
  }
}

/// An extended-XMP segment: signature, NUL, GUID, full length, offset, chunk bytes.
Bytes extendedChunk(const std::string& guid, UInt32 full, UInt32 offset, const std::string& bytes) {
  // With a GUID of 32 characters the chunk bytes start at offset 75 of the payload: 34 for the
  // signature, 1 for the NUL, 32 for the GUID and 4 each for full length and offset. Neither
  // number is checked against the bytes given, which lets the tests build chunks that contradict
  // themselves.
  Bytes b = text("http://ns.adobe.com/xmp/extension/");
  b.push_back(0);
  const Bytes id = text(guid);
  b.insert(b.end(), id.begin(), id.end());
  for (UInt32 v : {full, offset})
    b.insert(b.end(), {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)});
  const Bytes chunk = text(bytes);
  b.insert(b.end(), chunk.begin(), chunk.end());
  return jpegtest::segment(0xE1, b);
}

/// The value of a simple property of the packet, or "(none)".
std::string propertyOf(Handle packet, const char* ns, const char* name) {
  // "(none)" stands for a packet that doesn't parse as well as for a property that isn't there. A
  // check for "(none)" therefore proves something only next to one that finds another property in
  // the same packet.
  const std::string bytes = handleText(packet);
  XMPMetaObject* xmp = makeXMPObjectFromPacket(bytes.data(), bytes.size());
  char value[kXMPValueBufferSize] = {};
  const bool found = xmp && XMPGetValAsCString(xmp, ns, name, value) == 1;
  // The value has been copied into the local buffer by now, so the object can go before the result
  // is built.
  releaseXMPObject(&xmp);
  return found ? value : "(none)";
}

TEST_F(JPEGSegmentsTest, ExtendedXMPJoinsByGUIDAndOffsetIntoOnePacket) {
  ASSERT_TRUE(xmpInitialize());
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  const std::string other = "FEDCBA9876543210FEDCBA9876543210";
  const std::string rdf = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                          "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' ";
  const std::string mainPacket = rdf + "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
                                       "xmlns:dc='http://purl.org/dc/elements/1.1/' xmpNote:HasExtendedXMP='" +
                                 guid + "' dc:format='image/jpeg'/></rdf:RDF></x:xmpmeta>";
  // The headline is only in the extended packet and the format only in the standard one, so
  // finding both afterwards shows that neither half was dropped.
  const std::string extended = rdf + "xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
                                     "photoshop:Headline='Boats'/></rdf:RDF></x:xmpmeta>";
  const UInt32 full = UInt32(extended.size());
  // The second chunk runs from half to the end and so takes the odd byte when full is odd. The two
  // chunks cover the packet without gap or overlap.
  const UInt32 half = full / 2;
  const Bytes first = extendedChunk(guid, full, 0, extended.substr(0, half));
  const Bytes second = extendedChunk(guid, full, half, extended.substr(half));
  const Bytes main = jpegtest::segment(0xE1, join({text("http://ns.adobe.com/xap/1.0/"), {0}, text(mainPacket)}));
  const char* ps = "http://ns.adobe.com/photoshop/1.0/";
  const char* note = "http://ns.adobe.com/xmp/note/";
  const char* dc = "http://purl.org/dc/elements/1.1/";
  struct Case {
    const char* what;
    Bytes chunks;
    bool joined;
  };
  // In the rows that must not join, some check on the chunks fails. An offset of half + 1 with
  // full - half bytes ends at full + 1, one past the packet. The offset 0xFFFFFFF0 plus the
  // chunk's length would wrap round to a small number in 32 bits, so the end has to be worked out
  // in a wider type. A full length of 0xFFFFFF00 claims nearly 4 GB where only the one small
  // packet is there, so the cover is incomplete.
  const Case cases[] = {
      {"complete, out of order", join({second, first}), true},
      {"another packet's chunks in between", join({first, extendedChunk(other, full, 0, "<garbage"), second}), true},
      {"last chunk missing", first, false},
      {"only another packet's chunks", join({extendedChunk(other, full, 0, extended.substr(0, half)),
                                             extendedChunk(other, full, half, extended.substr(half))}),
       false},
      {"a chunk past the full length", join({first, extendedChunk(guid, full, half + 1, extended.substr(half))}), false},
      {"an offset far outside", join({first, extendedChunk(guid, full, 0xFFFFFFF0u, extended.substr(half))}), false},
      {"a full length beyond the data", join({extendedChunk(guid, 0xFFFFFF00u, 0, extended)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(parse(join({kStartMarker, main, c.chunks, kSOF0})), 1);
    // Never the bytes glued behind the packet: either one merged packet or the standard
    // packet as it was.
    if (c.joined) {
      EXPECT_EQ(propertyOf(rec()->XMPHdl, ps, "Headline"), "Boats");
      EXPECT_EQ(propertyOf(rec()->XMPHdl, dc, "format"), "image/jpeg");
      // The merged packet must not go on naming an extended packet, as its content is now inside.
      EXPECT_EQ(propertyOf(rec()->XMPHdl, note, "HasExtendedXMP"), "(none)");
    } else {
      EXPECT_EQ(handleText(rec()->XMPHdl), mainPacket);
    }
  }
}

TEST_F(JPEGSegmentsTest, ExtendedXMPOfExifToolReadsAsExifToolReadsIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(xmpInitialize());
  const std::string path = scratch.file("large.jpg");
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import sys\nfrom PIL import Image\nImage.new('RGB', (8, 8)).save(sys.argv[1])\n"
                              "open(sys.argv[2], 'w').write('word ' * 20000)\n",
                              path + " " + scratch.file("long.txt")));
  // Above 64 KB exiftool splits the packet into standard and extended XMP.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Description<=" + scratch.file("long.txt") +
                               "' -XMP-dc:Title=Harbour -XMP-photoshop:City=Bern " + path));
  // Makes sure the file really holds a split packet. Otherwise the comparison below could succeed
  // without any merging.
  ASSERT_NE(test::captureCommand("exiftool -s -s -s -XMP-xmpNote:HasExtendedXMP " + path), "");
  const Bytes data = test::readFileBytes(path);
  ASSERT_EQ(parse(data), 1);
  const std::string packet = handleText(rec()->XMPHdl);
  ASSERT_TRUE(test::writeFileBytes(scratch.file("merged.xmp"), Bytes(packet.begin(), packet.end())));
  // exiftool reads the merged packet as it reads the pair, less the note naming the pair.
  const std::string filter = " | grep -v HasExtendedXMP | grep -v XMPToolkit";
  EXPECT_EQ(test::captureCommand("exiftool -s -XMP:all " + scratch.file("merged.xmp") + filter),
            test::captureCommand("exiftool -s -XMP:all " + path + filter));
  // Two empty outputs would also compare equal above, so this looks for the title in the packet
  // itself.
  EXPECT_NE(packet.find("Harbour"), std::string::npos);
}

/// The APP2 chunks of a profile cut into three parts, in the file order given by
/// sequence numbers.
Bytes iccChunks(const Bytes& profile, std::initializer_list<int> order, int count = 3) {
  // The third part takes what the division leaves over: 100 bytes are cut into 33, 33 and 34.
  // Sequence numbers start at 1, hence the sequence - 1 below. The cut is into three whatever
  // count says, so a count of 4 describes a profile with one chunk absent.
  const std::size_t third = profile.size() / 3;
  Bytes out;
  for (int sequence : order) {
    const std::size_t from = third * std::size_t(sequence - 1);
    const std::size_t to = sequence == 3 ? profile.size() : from + third;
    Bytes payload = text("ICC_PROFILE");
    payload.insert(payload.end(), {0, UInt8(sequence), UInt8(count)});
    payload.insert(payload.end(), profile.begin() + long(from), profile.begin() + long(to));
    const Bytes s = jpegtest::segment(0xE2, payload);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

TEST_F(JPEGSegmentsTest, ICCChunksJoinBySequenceAndTheNameStaysInTheProfilesFolder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // A Lab profile whose description tries to leave the profiles folder.
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import sys\nfrom PIL import ImageCms\n"
                              "b = ImageCms.ImageCmsProfile(ImageCms.createProfile('LAB')).tobytes()\n"
                              "b = b.replace(b'Lab identity built-in', b'../../../../tmp/evil!')\n"
                              "b = b.replace('Lab identity built-in'.encode('utf-16-be'), '../../../../tmp/evil!'.encode('utf-16-be'))\n"
                              "open(sys.argv[1] + '/p.icc', 'wb').write(b)\n",
                              "'" + scratch.path() + "'"));
  // The new description has 21 characters like the old one, in the single-byte and in the UTF-16
  // form, so the sizes and offsets inside the profile still hold.
  const Bytes profile = test::readFileBytes(scratch.file("p.icc"));
  ASSERT_GT(profile.size(), 100u);
  const std::string folder = scratch.file("profiles");
  std::filesystem::create_directories(folder);
  // The locations are shared by the whole process, so they are kept here and put back at the end
  // for the tests that follow.
  const ProfileLocations saved = profileLocations();
  ProfileLocations locations = saved;
  locations.profilesFolder = [folder] { return folder; };
  installProfileLocations(locations);

  ASSERT_EQ(parse(join({kStartMarker, iccChunks(profile, {2, 1, 3}), kSOF0})), 1);
  EXPECT_EQ(rec()->ProfileValid, 1);
  const std::string url = doc->profileURL();
  // The slashes and dots of the description must not act as a path: the file has to lie directly
  // in the profiles folder. The next check compares its bytes with the source, which holds only if
  // the chunks were put in the order 1, 2, 3.
  EXPECT_EQ(std::filesystem::path(url).parent_path(), std::filesystem::path(folder));
  EXPECT_EQ(test::readFileBytes(url), profile);
  // Incomplete numbers: file order, which is no profile here.
  ASSERT_EQ(parse(join({kStartMarker, iccChunks(profile, {2, 1, 3}, 4), kSOF0})), 1);
  EXPECT_EQ(rec()->ProfileValid, 0);
  installProfileLocations(saved);
}

TEST_F(JPEGSegmentsTest, FrameKinds) {
  Bytes sof1 = jpegtest::makeJPEG(scratch.path(), 24, 8, false);
  // This takes the first byte of value C0 after the start marker without following segment
  // lengths. It hits the frame marker only as long as no header byte before it has that value.
  const auto c0 = std::find(sof1.begin() + 2, sof1.end(), 0xC0);
  ASSERT_NE(c0, sof1.end());
  *c0 = 0xC1;  // extended sequential: the same data under another frame marker
  const Bytes sof2 = jpegtest::makeJPEG(scratch.path(), 24, 8, false, 80, 1);
  // A frame header gives the height before the width, so 0, 5, 0, 7 means 7 wide and 5 high. The
  // byte after them is the component count, and 4 sets the cmyk output.
  const Bytes cmykFrame = jpegtest::segment(0xC0, {8, 0, 5, 0, 7, 4, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0});
  struct Case {
    const char* what;
    Bytes data;
    std::string name;
    OSType type;
    int found;
    UInt8 progressive, cmyk;
    SInt64 width, height;
  };
  // Frames other than baseline count only with a hint, either the type 'JPEG' or a matching
  // extension. "a.JPEG" passes in capitals, while "a.jpe" does not and leaves all outputs at 0.
  // The zero width row returns 0 yet still reports the height of 30, so a caller has to go by the
  // result and not by a single output.
  const Case cases[] = {
      {"baseline", join({kStartMarker, kSOF0}), "", 0, 1, 0, 0, 40, 30},
      {"four components", join({kStartMarker, cmykFrame}), "", 0, 1, 0, 1, 7, 5},
      {"extended sequential", sof1, "", FOUR_CHAR_CODE("JPEG"), 1, 0, 0, 24, 8},
      {"progressive, embedded", sof2, "", FOUR_CHAR_CODE("JPEG"), 1, 1, 0, 24, 8},
      {"progressive, by extension", sof2, "a.JPEG", 0, 1, 1, 0, 24, 8},
      {"progressive, no hint", sof2, "a.jpe", 0, 0, 0, 0, 0, 0},
      {"zero width", join({kStartMarker, jpegtest::segment(0xC0, {8, 0, 30, 0, 0, 3})}), "", 0, 0, 0, 0, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.data, 1, c.name, c.type), c.found);
    EXPECT_EQ(progressive, c.progressive);
    EXPECT_EQ(cmyk, c.cmyk);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

TEST_F(JPEGSegmentsTest, OlympusLinesAndSlideShowMode) {
  // The time is written out in local time, so the zone is fixed to make the expected text the same
  // on all machines: 1000000000 seconds are 01:46:40 on 9 September 2001 in UTC. tzset makes the C
  // library take up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  const Bytes olympus = jpegtest::segment(
      0xEC, text("OLYMPUS OPTICAL CO.,LTD\r\n[picture info]\r\nTimeDate=1000000000\r\nResolution=1\r\n[diag info]\r\nx=1\r\n"));
  // Only the picture info section is taken: the signature line before it and everything from [diag
  // info] on are left out. Line ends become single carriage returns, and the seconds of TimeDate
  // turn into a readable date.
  ASSERT_EQ(parse(join({kStartMarker, olympus, kSOF0})), 1);
  EXPECT_EQ(commentText(rec()), "[picture info]\rDate Time Orginial: 2001:09:09 01:46:40\rResolution=1");
  ASSERT_EQ(parse(join({kStartMarker, olympus, kSOF0}), 2), 1);
  EXPECT_EQ(commentText(rec()), "");
}

/// "Exif", two zero bytes and a big-endian TIFF block whose IFD0 holds Orientation and
/// Software.
Bytes orientationEXIF(int orientation) {
  // IFD0 starts at offset 8 and has two entries. Tag 0x0112 (274) is a 16-bit value, which in
  // big-endian data fills the first two bytes of the four-byte value field, so two zeros follow
  // it. Tag 0x0131 is text of four bytes, "abc" and its NUL, which fits the field without an
  // offset. The last four zeros say that no other directory follows.
  return join({text("Exif"), {0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0,
                              UInt8(orientation), 0, 0, 0x01, 0x31, 0, 2, 0, 0, 0, 4, 'a', 'b', 'c', 0, 0, 0, 0, 0}});
}

TEST_F(JPEGSegmentsTest, EXIFBlockOrientationAndFLIR) {
  const Bytes exif = orientationEXIF(6);
  const Bytes flir = text(std::string("FLIR\0\1payload", 13));
  for (bool rotate : {true, false}) {
    // The default decides only whether the orientation is applied to the picture. The parsed entry
    // stays 6 in both rounds, while Orientierung becomes 6 or stays at 1.
    context->userDefaults()->setValueForKey(PropertyValue(rotate), "EXIFRotatesDependingOnOrientation");
    ASSERT_EQ(parse(join({kStartMarker, jpegtest::segment(0xE1, exif), jpegtest::segment(0xE1, flir), kSOF0})), 1);
    ASSERT_NE(rec()->EXIFDataPtr, nullptr);
    UInt64 value = 0;
    EXPECT_EQ(getEXIFEntryValue(rec()->EXIFDataPtr, 0, 274, &value), 1);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(rec()->Orientierung, rotate ? 6 : 1);
    ASSERT_NE(rec()->orgEXIFPtr, nullptr);
    // The raw block is kept from "Exif" on, identifier included, and the FLIR data checked below
    // likewise starts with its own identifier.
    EXPECT_EQ(Bytes(static_cast<const UInt8*>(rec()->orgEXIFPtr),
                    static_cast<const UInt8*>(rec()->orgEXIFPtr) + getSizedBlockSize(rec()->orgEXIFPtr)),
              exif);
    ASSERT_EQ(rec()->flirDataLen, SInt32(flir.size()));
    EXPECT_EQ(std::memcmp(rec()->flirDataPtr, flir.data(), flir.size()), 0);
  }
}

TEST_F(JPEGSegmentsTest, OrientationOnlyEXIFOfPillowIsApplied) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  // Pillow writes an EXIF directory holding the orientation and nothing else.
  const std::string path = scratch.file("turned.jpg");
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import sys\nfrom PIL import Image\nexif = Image.Exif()\nexif[274] = 6\n"
                              "Image.new('RGB', (8, 4)).save(sys.argv[1], exif=exif)\n",
                              path));
  // Checks with a second reader that the file holds orientation 6, so a failure further down
  // points to the walk and not to the input.
  ASSERT_EQ(test::captureCommand("exiftool -s -s -s -n -IFD0:Orientation " + path), "6\n");
  context->userDefaults()->setValueForKey(PropertyValue(true), "EXIFRotatesDependingOnOrientation");
  ASSERT_EQ(parse(test::readFileBytes(path)), 1);
  ASSERT_NE(rec()->EXIFDataPtr, nullptr);
  UInt64 value = 0;
  EXPECT_EQ(getEXIFEntryValue(rec()->EXIFDataPtr, 0, 274, &value), 1);
  EXPECT_EQ(value, 6u);
  EXPECT_EQ(rec()->Orientierung, 6);
}

/// One image resource as a Photoshop segment holds it.
Bytes imageResource(UInt16 id, const std::string& name, const Bytes& data) {
  Bytes out = {'8', 'B', 'I', 'M', UInt8(id >> 8), UInt8(id), UInt8(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  // The name is a length byte and its characters, padded to an even total: "" takes 2 bytes, "ab"
  // takes 4 and "path" takes 6. Data of odd length gets a pad byte too, but the length field
  // doesn't count it. A reader that forgets either pad misses the next 8BIM.
  if ((1 + name.size()) % 2) out.push_back(0);
  const std::size_t n = data.size();
  out.insert(out.end(), {UInt8(n >> 24), UInt8(n >> 16), UInt8(n >> 8), UInt8(n)});
  out.insert(out.end(), data.begin(), data.end());
  if (n % 2) out.push_back(0);
  return out;
}

// The resources of the Photoshop segment the writer does not make anew stay in the
// picture's record, with their names and bytes, to go back into a file written from it;
// the IPTC, the URL and the paths are taken into their own fields; a resource claiming
// more bytes than are left ends the walk.
TEST_F(JPEGSegmentsTest, PhotoshopResourcesTheWriterDoesNotMakeAreCarried) {
  const Bytes iim = {0x1C, 2, 120, 0, 3, 'c', 'a', 'p'};
  Bytes block = text(std::string("Photoshop 3.0\0", 14));
  for (const Bytes& r : {imageResource(1034, "", {1}), imageResource(1028, "", iim),
                         imageResource(1035, "", text("http://x.y")), imageResource(1037, "ab", {0, 0, 0, 45}),
                         imageResource(2000, "path", {1, 2}), imageResource(1049, "", {0, 0, 0, 20})})
    block.insert(block.end(), r.begin(), r.end());
  Bytes cut = imageResource(1050, "", {9, 9, 9, 9});
  // With an empty name the length field is bytes 8 to 11, so this turns a length of 4 into 64
  // while only 4 bytes are left.
  cut[11] = 0x40;  // a length past the segment's end
  block.insert(block.end(), cut.begin(), cut.end());
  ASSERT_EQ(parse(join({kStartMarker, jpegtest::segment(0xED, block), kSOF0})), 1);
  const T_IPTCRecS* iptc = rec()->IPTCPtr;
  ASSERT_NE(iptc, nullptr);
  std::vector<std::tuple<SInt32, std::string, Bytes>> carried;
  for (SInt64 i = 0; i < iptc->resourceCount; ++i) {
    const auto* data = static_cast<const UInt8*>(iptc->resourceData[i]);
    // The names are held as Pascal strings: the first byte is the length and the characters start
    // after it.
    carried.emplace_back(iptc->resourceIDs[i],
                         std::string(reinterpret_cast<const char*>(iptc->resourceNames[i] + 1), iptc->resourceNames[i][0]),
                         Bytes(data, data + iptc->resourceLengths[i]));
  }
  // Resources stay in file order. 1028, 1035 and 2000 are absent because they went into the
  // caption, the URL and the path count checked below, and 1050 because its length runs past the
  // block.
  const std::vector<std::tuple<SInt32, std::string, Bytes>> expected = {
      {1034, "", {1}}, {1037, "ab", {0, 0, 0, 45}}, {1049, "", {0, 0, 0, 20}}};
  EXPECT_EQ(carried, expected);
  ASSERT_NE(iptc->caption, nullptr);
  EXPECT_EQ(std::string(iptc->caption, getSizedBlockSize(iptc->caption)), "cap");
  ASSERT_NE(iptc->url, nullptr);
  EXPECT_EQ(rec()->PathAnz, 1);
}

// A resource block longer than one segment holds goes on in the next APP13 segments,
// each starting with the signature again: the consecutive segments are read as one block.
TEST_F(JPEGSegmentsTest, PhotoshopBlockAcrossSegmentsIsReadWhole) {
  const std::string caption(40000, 'B'), instructions(33000, 'I');
  Bytes iim = {0x1C, 2, 105, 0, 2, 'H', 'L'};
  for (const auto& [number, value] : {std::pair{120, &caption}, std::pair{40, &instructions}}) {
    // A plain dataset length ends at 32767, so these use the extended form: 80 04 announces a
    // four-byte length. 40000 is written as 00 00 9C 40.
    iim.insert(iim.end(), {0x1C, 2, UInt8(number), 0x80, 0x04, 0, 0, UInt8(value->size() >> 8), UInt8(value->size())});
    iim.insert(iim.end(), value->begin(), value->end());
  }
  Bytes resources = imageResource(1028, "", iim);
  const Bytes url = imageResource(1035, "", text("http://x.y"));
  resources.insert(resources.end(), url.begin(), url.end());
  const Bytes signature = text(std::string("Photoshop 3.0\0", 14));
  // The signature takes 14 of the 65533 bytes, which leaves 65519 for resources. The cut falls
  // inside the instructions text, which starts at 40037 of the resource bytes. The second
  // signature must be dropped when joining, or 14 foreign bytes would land in that text and push
  // the URL resource off its place.
  const std::size_t first = 65533 - signature.size();
  ASSERT_GT(resources.size(), first);
  const Bytes head = join({signature, Bytes(resources.begin(), resources.begin() + std::ptrdiff_t(first))});
  const Bytes tail = join({signature, Bytes(resources.begin() + std::ptrdiff_t(first), resources.end())});
  ASSERT_EQ(parse(join({kStartMarker, jpegtest::segment(0xED, head), jpegtest::segment(0xED, tail), kSOF0})), 1);
  const T_IPTCRecS* iptc = rec()->IPTCPtr;
  ASSERT_NE(iptc, nullptr);
  ASSERT_NE(iptc->caption, nullptr);
  EXPECT_EQ(std::string(iptc->caption, getSizedBlockSize(iptc->caption)), caption);
  ASSERT_NE(iptc->specialInstructions, nullptr);
  EXPECT_EQ(getSizedBlockSize(iptc->specialInstructions), instructions.size());
  ASSERT_NE(iptc->headline, nullptr);
  EXPECT_EQ(std::string(iptc->headline, getSizedBlockSize(iptc->headline)), "HL");
  EXPECT_NE(iptc->url, nullptr);
}

TEST_F(JPEGSegmentsTest, DamagedSegmentsEndTheWalkQuietly) {
  const Bytes cases[] = {
      join({kStartMarker, {0xFF, 0xE1, 0x00, 0x01}, kSOF0}),             // a length below its own bytes
      join({kStartMarker, {0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f'}}),  // a segment past the end
      join({kStartMarker, {0xFF, 0xE2, 0x00, 0x20}, text("ICC_PROFILE")}),
      join({kStartMarker, {0xFF, 0xFE, 0x00, 0x40}, text("short")}),
      join({kStartMarker, {0xFF}}),
  };
  // Each input must give no frame and leave no half-read block behind. The first one does have a
  // whole frame header after the bad length, and the result is still 0: the walk stops there and
  // doesn't search for the next marker.
  for (const Bytes& data : cases) {
    EXPECT_EQ(parse(data), 0);
    EXPECT_EQ(rec()->EXIFDataPtr, nullptr);
    EXPECT_EQ(rec()->ProfileValid, 0);
  }
}

}  // namespace
}  // namespace od
