/*
 * Feeds small XMP packets to the layer and checks what lands in the IPTC record, and fills records
 * to check which packet comes out. Packets come either from packetWith, which wraps a body in a
 * fixed RDF frame, or from ExifTool, so a second program confirms both directions. Scope owns the
 * object, record and packet handle of a test, and its read runs parse and mapping in one step. The
 * fixture starts the toolkit and then the core once for the suite. Checks on error lines capture
 * standard output around the call, because that is where the layer reports.
 */
#include "Backend/Formats/Metadata/XMPLayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::bytesOf;
using test::entries;
using test::setText;

// The length comes from the handle because packet handles carry no terminating NUL. A null handle
// gives an empty string, so a packet that was never made fails a text check instead of being
// dereferenced.
std::string handleText(Handle h) { return h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string(); }

// A packet with the given properties in one description.
std::string packetWith(const std::string& body) {
  // The body is pasted in unescaped, so it must be well-formed XML and may use only the prefixes
  // declared here. A test that needs another schema has to add its xmlns first, or the toolkit
  // cannot parse the packet.
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'"
         " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
         " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'"
         " xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'"
         " xmlns:mediapro='http://ns.iview-multimedia.com/mediapro/1.0/'"
         " xmlns:MP='http://ns.microsoft.com/photo/1.2/'"
         " xmlns:MPRI='http://ns.microsoft.com/photo/1.2/t/RegionInfo#'"
         " xmlns:MPReg='http://ns.microsoft.com/photo/1.2/t/Region#'>" +
         body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// Objects, records and handles freed at the end of a test.
struct Scope {
  // May start null: storeIPTCRecordInXMP then creates the object and puts it here, and Scope
  // releases it like a parsed one.
  XMPMetaObject* xmp = nullptr;
  // Stays null until a read or createIPTCRecordIfNeeded makes it, so a test that sets fields
  // directly must create it first.
  T_IPTCRecS* rec = nullptr;
  // Serialising disposes the handle found here and stores a new one, so only the last packet is
  // left to free. Do not keep a copy of the handle across such a call.
  Handle packet = nullptr;
  // The release functions take the address of each pointer. Members a test never filled are still
  // null here; the resolution test, for one, never makes a record.
  ~Scope() {
    releaseXMPObject(&xmp);
    freeIPTCRecord(&rec);
    freeHandleAndClearRef(&packet);
  }
  // Parses the packet and reads it into the record (overwrite mode 1).
  void read(const std::string& text) {
    // Releasing first lets one Scope read several packets without leaking the previous object. The
    // record is not reset, so values from before stay unless the reading overwrites them.
    releaseXMPObject(&xmp);
    xmp = makeXMPObjectFromPacket(text.data(), text.size());
    // A failed ASSERT returns from read only, not from the test that called it. Tests that go on
    // to use the record therefore check the pointer themselves or create the record beforehand.
    ASSERT_NE(xmp, nullptr) << text;
    // The text is passed again beside the parsed object because face regions are scanned from the
    // raw packet bytes, not taken from the object.
    fillIPTCRecordFromXMP(nullptr, xmp, &rec, 1, 0, text.data(), text.size());
  }
};

// The XMP tags ExifTool reads from a file, as "group:name" -> value (lists joined by "|").
std::map<std::string, std::string> exiftoolXMP(const test::ScratchFolder& folder, const std::string& path) {
  // ExifTool's JSON is an array with one object per file, hence the [0]. Lists become "S1|S2", and
  // str turns numbers into text, so a rating compares as "3". The stream is a temporary, closed at
  // the end of the statement, so the script is complete on disk before the command below runs it.
  std::ofstream(folder.file("flatten.py"))
      << "import json, sys\n"
         "for k, v in json.load(sys.stdin)[0].items():\n"
         "    print(k + '\\t' + ('|'.join(map(str, v)) if isinstance(v, list) else str(v)))\n";
  bool ok = false;
  // -G1 names the schema as the group, giving keys such as "XMP-dc:Title", and -XMP:all keeps
  // other metadata out of the map. The quotes keep a path with blanks in one piece.
  const std::string out = test::captureCommand(
      "exiftool -j -G1 -XMP:all '" + path + "' | /usr/bin/python3 '" + folder.file("flatten.py") + "'", &ok);
  std::map<std::string, std::string> tags;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first tab, so later tabs stay in the value. A line without a tab, such as the
    // second line of a value with a line break, is dropped.
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) tags[line.substr(0, tab)] = line.substr(tab + 1);
  }
  // ExifTool adds the file name by itself, and the toolkit tag names the writing library. Neither
  // is a mapped property, and with both gone a packet without properties compares equal to an
  // empty map.
  tags.erase("SourceFile");
  tags.erase("XMP-x:XMPToolkit");
  return tags;
}

// A packet written by ExifTool with the given tag assignments.
std::string exiftoolPacket(const test::ScratchFolder& folder, const std::string& assignments) {
  const std::string path = folder.file("made.xmp");
  // ExifTool's -o does not overwrite an existing file, so a packet left by an earlier call in the
  // same folder would make this one fail.
  std::filesystem::remove(path);
  // The assignments go to the shell as they stand: blanks separate arguments, and a caller using
  // braces or bars must quote them. EXPECT is used because ASSERT needs a function that returns
  // void.
  EXPECT_TRUE(test::runCommand("exiftool -q -o '" + path + "' " + assignments)) << assignments;
  const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class XMPLayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must succeed before anything else. It also registers the mediapro, MP and od namespaces,
    // which the tests then use by URI. On failure the ASSERT returns and the core is not started.
    ASSERT_TRUE(xmpInitialize());
    test::startCoreAsInstalled();
  }
};

// ---- Reading ------------------------------------------------------------------------

TEST_F(XMPLayerTest, ExiftoolPacketFillsEveryMappedField) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder folder;
  // Repeating an assignment adds an item to a list property, so dc:Creator, dc:Subject, People and
  // SupplementalCategories hold two items each. Two different locations are given on purpose, Hall
  // in the catalogue schema and Harbour in IPTC Core, to show which one the record takes.
  const std::string text = exiftoolPacket(
      folder,
      "-XMP-dc:Description=Cap -XMP-photoshop:CaptionWriter=Writer -XMP-photoshop:Headline=Head "
      "-XMP-photoshop:Instructions=Instr -XMP-xmp:Rating=4 -XMP-dc:Creator=Ann -XMP-dc:Creator=Bob "
      "-XMP-photoshop:AuthorsPosition=Chief -XMP-photoshop:Credit=Cred -XMP-photoshop:Source=Src "
      "-XMP-dc:Title=Obj -XMP-photoshop:DateCreated=2024:05:06 -XMP-photoshop:City=Bern "
      "-XMP-photoshop:State=BE -XMP-photoshop:Country=Switzerland -XMP-photoshop:TransmissionReference=Ref "
      "-XMP-photoshop:Category=CAT -XMP-photoshop:SupplementalCategories=S1 "
      "-XMP-photoshop:SupplementalCategories=S2 -XMP-photoshop:Urgency=3 -XMP-dc:Subject=sky "
      "-XMP-dc:Subject=sea -XMP-dc:Rights=Copy -XMP-xmpRights:WebStatement=https://example.org/rights "
      "-XMP-xmpRights:Marked=True -XMP-xmpRights:UsageTerms=Terms -XMP-mediapro:Event=Party "
      "-XMP-mediapro:People=Ann -XMP-mediapro:People=Bob -XMP-mediapro:Status=Final "
      "-XMP-mediapro:Location=Hall -XMP-iptcCore:Location=Harbour -XMP-iptcCore:CreatorCity=Thun "
      "-XMP-iptcCore:CreatorCountry=CH -XMP-iptcCore:CreatorAddress=Street "
      "-XMP-iptcCore:CreatorPostalCode=3600 -XMP-iptcCore:CreatorRegion=Oberland "
      "-XMP-iptcCore:CreatorWorkEmail=a@example.org -XMP-iptcCore:CreatorWorkTelephone=123 "
      "-XMP-iptcCore:CreatorWorkURL=https://example.org");
  Scope s;
  s.read(text);
  ASSERT_NE(s.rec, nullptr);
  const T_IPTCRecS* r = s.rec;
  // Collecting the texts in a map gives one comparison that shows all differing fields at once,
  // rather than one failure after another.
  const std::map<std::string, std::string> texts = {
      {"caption", bytesOf(r->caption)},         {"captionWriter", bytesOf(r->captionWriter)},
      {"headline", bytesOf(r->headline)},       {"specialInstructions", bytesOf(r->specialInstructions)},
      {"byLine", bytesOf(r->byLine)},           {"byLineTitle", bytesOf(r->byLineTitle)},
      {"credit", bytesOf(r->credit)},           {"source", bytesOf(r->source)},
      {"objectName", bytesOf(r->objectName)},   {"dateCreated", bytesOf(r->dateCreated)},
      {"city", bytesOf(r->city)},               {"state", bytesOf(r->state)},
      {"country", bytesOf(r->country)},         {"reference", bytesOf(r->reference)},
      {"category", bytesOf(r->category)},       {"copyright", bytesOf(r->copyright)},
      {"url", bytesOf(r->url)},                 {"rightsUsageTerms", bytesOf(r->rightsUsageTerms)},
      {"event", bytesOf(r->event)},             {"status", bytesOf(r->status)},
      {"location", bytesOf(r->location)},       {"contactCity", bytesOf(r->contactCity)},
      {"contactCountry", bytesOf(r->contactCountry)}, {"contactExtendedAddress", bytesOf(r->contactExtendedAddress)},
      {"contactPostalCode", bytesOf(r->contactPostalCode)}, {"contactRegion", bytesOf(r->contactRegion)},
      {"contactEMail", bytesOf(r->contactEMail)}, {"contactPhone", bytesOf(r->contactPhone)},
      {"contactURL", bytesOf(r->contactURL)},
  };
  // Values that change on the way: two creators are joined to "Ann; Bob", the date loses its
  // separators and becomes 20240506, and the IPTC Core location Harbour wins over the catalogue's
  // Hall. The url field is filled from xmpRights:WebStatement.
  const std::map<std::string, std::string> expected = {
      {"caption", "Cap"},          {"captionWriter", "Writer"},  {"headline", "Head"},
      {"specialInstructions", "Instr"}, {"byLine", "Ann; Bob"}, {"byLineTitle", "Chief"},
      {"credit", "Cred"},          {"source", "Src"},            {"objectName", "Obj"},
      {"dateCreated", "20240506"}, {"city", "Bern"},             {"state", "BE"},
      {"country", "Switzerland"},  {"reference", "Ref"},         {"category", "CAT"},
      {"copyright", "Copy"},       {"url", "https://example.org/rights"}, {"rightsUsageTerms", "Terms"},
      {"event", "Party"},          {"status", "Final"},          {"location", "Harbour"},
      {"contactCity", "Thun"},     {"contactCountry", "CH"},     {"contactExtendedAddress", "Street"},
      {"contactPostalCode", "3600"}, {"contactRegion", "Oberland"}, {"contactEMail", "a@example.org"},
      {"contactPhone", "123"},     {"contactURL", "https://example.org"},
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(entries(r->subCategories, r->subCategoryCount), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(entries(r->keywords, r->keywordCount), (std::vector<std::string>{"sky", "sea"}));
  EXPECT_EQ(entries(r->people, r->peopleCount), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(r->urgency, 3);
  EXPECT_EQ(r->rating, 4);
  // The marking has three states in the record: 0 for absent, 1 for False and 2 for True.
  EXPECT_EQ(r->copyrightStatus, 2);
}

// Each row reads one small body into its own record, so the rows do not depend on each other or on
// their order.
TEST_F(XMPLayerTest, ReadingEdgeCases) {
  struct Case {
    const char* name;
    std::string body;
    // Receives a record that is never null, as the loop creates it before reading. A failed ASSERT
    // inside leaves only this lambda, and the loop goes on with the next row.
    std::function<void(T_IPTCRecS*)> check;
  };
  const Case cases[] = {
      // The toolkit keeps photoshop:Caption as an alias of the description's x-default
      // item: with both in a packet the description's text is what both give.
      {"caption and description",
       "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>desc</rdf:li></rdf:Alt></dc:description>"
       "<photoshop:Caption>caption</photoshop:Caption>",
       [](T_IPTCRecS* r) { EXPECT_EQ(bytesOf(r->caption), "desc"); }},
      {"caption alone", "<photoshop:Caption>caption</photoshop:Caption>",
       [](T_IPTCRecS* r) { EXPECT_EQ(bytesOf(r->caption), "caption"); }},
      {"marked absent", "<photoshop:City>x</photoshop:City>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->copyrightStatus, 0); }},
      {"marked true", "<xmpRights:Marked>True</xmpRights:Marked>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->copyrightStatus, 2); }},
      {"marked false", "<xmpRights:Marked>False</xmpRights:Marked>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->copyrightStatus, 1); }},
      {"raw settings applied", "<crs:AlreadyApplied>True</crs:AlreadyApplied>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->rawSettingsNotApplied, 0); }},
      {"raw settings not applied", "<crs:AlreadyApplied>false</crs:AlreadyApplied>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->rawSettingsNotApplied, 1); }},
      {"crop without values", "<crs:HasCrop>True</crs:HasCrop>",
       [](T_IPTCRecS* r) {
         // The flag alone is enough to switch the crop on; edges missing from the packet are read
         // as 0.
         EXPECT_EQ(r->hasCrop, 1);
         EXPECT_EQ(r->cropLeft + r->cropTop + r->cropRight + r->cropBottom, 0.0);
       }},
      {"crop", "<crs:HasCrop>true</crs:HasCrop><crs:CropLeft>0.1</crs:CropLeft><crs:CropTop>0.2</crs:CropTop>"
               "<crs:CropRight>0.9</crs:CropRight><crs:CropBottom>0.75</crs:CropBottom>",
       [](T_IPTCRecS* r) {
         // Exact comparison is intended: the text "0.1" must parse to the same double as the
         // literal 0.1.
         EXPECT_EQ(r->hasCrop, 1);
         EXPECT_EQ(r->cropLeft, 0.1);
         EXPECT_EQ(r->cropTop, 0.2);
         EXPECT_EQ(r->cropRight, 0.9);
         EXPECT_EQ(r->cropBottom, 0.75);
       }},
      {"crop flag false", "<crs:HasCrop>False</crs:HasCrop><crs:CropLeft>0.1</crs:CropLeft>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->hasCrop, 0); }},
      {"list items keep their blanks and separators",
       "<dc:subject><rdf:Bag><rdf:li>a,b</rdf:li><rdf:li>two words</rdf:li><rdf:li>c</rdf:li></rdf:Bag></dc:subject>",
       [](T_IPTCRecS* r) {
         // Three items in must give three entries out. Splitting at commas would make four, and
         // trimming or splitting at blanks would break "two words".
         EXPECT_EQ(entries(r->keywords, r->keywordCount), (std::vector<std::string>{"a,b", "two words", "c"}));
       }},
      {"region rectangle begins with a blank",
       "<MP:RegionInfo rdf:parseType='Resource'><MPRI:Regions><rdf:Bag><rdf:li rdf:parseType='Resource'>"
       "<MPReg:Rectangle> 0.25, 0.5, 0.1, 0.2</MPReg:Rectangle><MPReg:PersonDisplayName>Eve</MPReg:PersonDisplayName>"
       "</rdf:li></rdf:Bag></MPRI:Regions></MP:RegionInfo>",
       [](T_IPTCRecS* r) {
         // Has to be an ASSERT, since the lines below index the face arrays.
         ASSERT_EQ(r->faceCount, 1);
         EXPECT_STREQ(r->faceNames[0], "Eve");
         // The leading blank ends an empty first number, which counts as 0 and shifts the rest by
         // one slot: left 0, top 0.25, width 0.5, height 0.1. The fifth number, 0.2, no longer has
         // a slot.
         EXPECT_EQ(r->faceLeft[0], 0.0);
         EXPECT_EQ(r->faceTop[0], 0.25);
         EXPECT_EQ(r->faceWidth[0], 0.5);
         EXPECT_EQ(r->faceHeight[0], 0.1);
       }},
      {"region without a name ends the scan",
       "<MP:RegionInfo rdf:parseType='Resource'><MPRI:Regions><rdf:Bag><rdf:li rdf:parseType='Resource'>"
       "<MPReg:Rectangle>0.25, 0.5, 0.1, 0.2</MPReg:Rectangle></rdf:li></rdf:Bag></MPRI:Regions></MP:RegionInfo>",
       [](T_IPTCRecS* r) { EXPECT_EQ(r->faceCount, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scope s;
    createIPTCRecordIfNeeded(&s.rec);
    s.rec->copyrightStatus = 2;  // reset by an absent marking
    s.read(packetWith(c.body));
    c.check(s.rec);
  }
}

TEST_F(XMPLayerTest, ExiftoolFaceRegionsAreFound) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder folder;
  // In ExifTool's structure syntax a bar escapes the next character, so "0.25|, 0.5" is the single
  // text "0.25, 0.5" and not two fields. The inner single quotes keep the shell from acting on the
  // bars and braces.
  const std::string text = exiftoolPacket(
      folder,
      "'-XMP-MP:RegionInfoMP={Regions=[{PersonDisplayName=Ann Lee,Rectangle=0.25|, 0.5|, 0.1|, 0.2},"
      "{PersonDisplayName=Bob,Rectangle=0.5|, 0.5|, 0.2|, 0.3}]}'");
  Scope s;
  s.read(text);
  ASSERT_NE(s.rec, nullptr);
  ASSERT_EQ(s.rec->faceCount, 2);
  EXPECT_STREQ(s.rec->faceNames[0], "Ann Lee");
  EXPECT_STREQ(s.rec->faceNames[1], "Bob");
  // The four numbers of a rectangle are left, top, width and height, in that order. The second row
  // differs from the first in three of them, so values stored under the wrong face would show.
  const double expected[2][4] = {{0.25, 0.5, 0.1, 0.2}, {0.5, 0.5, 0.2, 0.3}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.rec->faceLeft[i], expected[i][0]);
    EXPECT_EQ(s.rec->faceTop[i], expected[i][1]);
    EXPECT_EQ(s.rec->faceWidth[i], expected[i][2]);
    EXPECT_EQ(s.rec->faceHeight[i], expected[i][3]);
  }
  // Without the packet bytes the regions are not looked for.
  T_IPTCRecS* none = nullptr;
  // The same parsed object still holds the regions, so a count of 0 shows that only the raw bytes
  // are searched. A fresh record is used because the first one already counts two faces.
  fillIPTCRecordFromXMP(nullptr, s.xmp, &none, 1, 0, nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->faceCount, 0);
  freeIPTCRecord(&none);
}

TEST_F(XMPLayerTest, ToolkitErrorSkipsOnlyTheRestOfItsGroup) {
  Scope s;
  // Capturing has to start before the read, which is when the line is printed, and ends before the
  // first check so that failure messages are not swallowed.
  testing::internal::CaptureStdout();
  // mediapro:People must be an array: the error ends group 4 after the event.
  s.read(packetWith("<mediapro:Event>Party</mediapro:Event><mediapro:People>Ann</mediapro:People>"
                    "<mediapro:Status>Final</mediapro:Status>"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "The XMP toolkit returned an error (XMPReadIPTC): Named property must be non-alternate array\n");
  // The event is read before the people within the group, so it is already stored when the error
  // strikes. The people list is never created, and the status is read in another group that the
  // error does not touch.
  EXPECT_EQ(bytesOf(s.rec->event), "Party");
  EXPECT_EQ(s.rec->people, nullptr);
  EXPECT_EQ(bytesOf(s.rec->status), "Final");
}

TEST_F(XMPLayerTest, RegionNumbersAndTagScan) {
  struct Case {
    const char* text;
    double expected[4];
  };
  // Anything but digits and '.' separates numbers, the minus sign included. "-0.5,1" therefore
  // starts with an empty number and gives 0, 0.5, 1, and the missing fourth is 0; the sign is
  // lost.
  const Case cases[] = {
      {"0.25, 0.5, 0.1, 0.2", {0.25, 0.5, 0.1, 0.2}},
      {" 0.25, 0.5, 0.1, 0.2", {0, 0.25, 0.5, 0.1}},
      {"-0.5,1", {0, 0.5, 1, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Filled with 9 so that a slot the parser leaves unwritten differs from the 0 it must store
    // for a missing number.
    double n[4] = {9, 9, 9, 9};
    parseRegionNumbers(c.text, n);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], c.expected[i]) << c.text << " slot " << i;
  }

  const std::string text = "<a:Tag x='1'>value</a:Tag><a:Tag>";
  std::size_t position = 0;
  // The marker is found at offset 1 and the next '>' at 12, past the attribute, so position
  // becomes 13, where "value" starts.
  EXPECT_TRUE(findXMPTextAfterTag("a:Tag", text.data(), text.size(), &position));
  EXPECT_EQ(text.substr(position, 5), "value");
  // The scan does not tell opening from closing tags. This call stops at the marker in "</a:Tag>"
  // and moves to 26; the next finds the last tag, whose '>' is the final byte, and ends at the
  // text's size, 33.
  EXPECT_TRUE(findXMPTextAfterTag("a:Tag", text.data(), text.size(), &position));
  EXPECT_TRUE(findXMPTextAfterTag("a:Tag", text.data(), text.size(), &position));
  EXPECT_EQ(position, text.size());
  // The marker must end before the last byte.
  const std::string tail = "xxa:Tag";
  position = 0;
  // The marker starts at 2 and is 5 long; 2 + 5 = 7 is not below the length 7, so it does not
  // count as found. A failed search leaves position as it was.
  EXPECT_FALSE(findXMPTextAfterTag("a:Tag", tail.data(), tail.size(), &position));
  EXPECT_EQ(position, 0u);
}

// ---- Writing ------------------------------------------------------------------------

TEST_F(XMPLayerTest, UpdatedPacketReadsBackInExiftool) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  Scope s;
  createIPTCRecordIfNeeded(&s.rec);
  T_IPTCRecS* r = s.rec;
  setText(&r->caption, "Harbour");
  setText(&r->captionWriter, "Writer");
  setText(&r->headline, "Head");
  setText(&r->specialInstructions, "Instr");
  setText(&r->byLine, "Ann");
  setText(&r->byLineTitle, "Chief");
  setText(&r->credit, "Cred");
  setText(&r->source, "Src");
  setText(&r->objectName, "Obj");
  setText(&r->dateCreated, "20240506");
  setText(&r->city, "Bern");
  setText(&r->state, "BE");
  setText(&r->country, "Switzerland");
  setText(&r->reference, "Ref");
  setText(&r->category, "CAT");
  setText(&r->copyright, "Copy");
  setText(&r->url, "https://example.org/rights");
  setText(&r->rightsUsageTerms, "Terms");
  setText(&r->event, "Party");
  setText(&r->status, "Final");
  setText(&r->location, "Hall");
  setText(&r->contactCity, "Thun");
  setText(&r->contactEMail, "a@example.org");
  r->urgency = 2;
  r->rating = 3;
  r->copyrightStatus = 1;
  // The label is a Pascal string: the first byte holds the length and the characters follow
  // without a NUL, hence the copy of exactly 3 bytes.
  r->label[0] = 3;
  std::memcpy(r->label + 1, "Red", 3);
  // The second keyword holds a comma and two blanks, and the first person below starts with a
  // blank. They must survive as single, unchanged items.
  for (const char* k : {"sky", "sea,  sun", "two words"})
    appendIPTCListEntry(&r->keywords, &r->keywordCount, k, std::strlen(k));
  for (const char* p : {" Ann", "Bob"}) appendIPTCListEntry(&r->people, &r->peopleCount, p, std::strlen(p));
  for (const char* c : {"S1", "S2"}) appendIPTCListEntry(&r->subCategories, &r->subCategoryCount, c, std::strlen(c));

  // Both the object and the packet are null here, so the call has to create the object as well as
  // the packet handle.
  storeIPTCRecordInXMP(&s.xmp, s.rec, &s.packet);
  ASSERT_NE(s.xmp, nullptr);
  ASSERT_NE(s.packet, nullptr);
  test::ScratchFolder folder;
  const std::string text = handleText(s.packet);
  ASSERT_TRUE(test::writeFileBytes(folder.file("out.xmp"), std::vector<std::uint8_t>(text.begin(), text.end())));
  // The whole map is compared, so a property too many fails as well as one missing. The caption
  // appears only as dc:Description, status 1 as Marked False, and unset contact fields not at all.
  // Event and people are written here, into an object the layer created itself;
  // MirrorKeepsWhatTheRecordAgreesWith shows them left out of a parsed packet that lacks them.
  const std::map<std::string, std::string> expected = {
      {"XMP-dc:Description", "Harbour"},
      {"XMP-photoshop:CaptionWriter", "Writer"},
      {"XMP-photoshop:Headline", "Head"},
      {"XMP-photoshop:Instructions", "Instr"},
      {"XMP-dc:Creator", "Ann"},
      {"XMP-photoshop:AuthorsPosition", "Chief"},
      {"XMP-photoshop:Credit", "Cred"},
      {"XMP-photoshop:Source", "Src"},
      {"XMP-dc:Title", "Obj"},
      {"XMP-photoshop:DateCreated", "2024:05:06"},
      {"XMP-photoshop:City", "Bern"},
      {"XMP-photoshop:State", "BE"},
      {"XMP-photoshop:Country", "Switzerland"},
      {"XMP-photoshop:TransmissionReference", "Ref"},
      {"XMP-photoshop:Category", "CAT"},
      {"XMP-photoshop:SupplementalCategories", "S1|S2"},
      {"XMP-photoshop:Urgency", "2"},
      {"XMP-dc:Subject", "sky|sea,  sun|two words"},  // one entry, one item, commas and all
      {"XMP-dc:Rights", "Copy"},
      {"XMP-xmpRights:WebStatement", "https://example.org/rights"},
      {"XMP-xmpRights:Marked", "False"},
      {"XMP-xmpRights:UsageTerms", "Terms"},
      {"XMP-xmp:Rating", "3"},
      {"XMP-xmp:Label", "Red"},
      {"XMP-mediapro:Event", "Party"},
      {"XMP-mediapro:People", " Ann|Bob"},
      {"XMP-mediapro:Status", "Final"},
      // The location's mirror is IPTC Core's; the catalogue's own property is not added.
      {"XMP-iptcCore:Location", "Hall"},
      {"XMP-iptcCore:CreatorCity", "Thun"},
      {"XMP-iptcCore:CreatorWorkEmail", "a@example.org"},
  };
  std::map<std::string, std::string> got = exiftoolXMP(folder, folder.file("out.xmp"));
  EXPECT_EQ(got, expected);

  // The packet reads back into the same record.
  Scope back;
  // A second Scope keeps the result apart from the record that was written, so the values below
  // can only come from the packet.
  back.read(text);
  EXPECT_EQ(bytesOf(back.rec->caption), "Harbour");
  EXPECT_EQ(bytesOf(back.rec->dateCreated), "20240506");
  EXPECT_EQ(entries(back.rec->keywords, back.rec->keywordCount),
            (std::vector<std::string>{"sky", "sea,  sun", "two words"}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.rec->label + 1), back.rec->label[0]), "Red");
  // Keywords and supplemental categories are unordered bags in their schemas.
  for (const char* property : {"<dc:subject>", "<photoshop:SupplementalCategories>"}) {
    // ExifTool lists ordered and unordered arrays alike, so the array kind must be checked in the
    // text: the first "<rdf:" after the property's own tag has to begin the 9 characters
    // "<rdf:Bag>".
    const std::size_t at = text.find(property);
    ASSERT_NE(at, std::string::npos) << property;
    EXPECT_EQ(text.compare(text.find("<rdf:", at), 9, "<rdf:Bag>"), 0) << property;
  }
  EXPECT_EQ(back.rec->urgency, 2);
  EXPECT_EQ(back.rec->rating, 3);
  EXPECT_EQ(back.rec->copyrightStatus, 1);
}

TEST_F(XMPLayerTest, AbsentFieldsDeleteTheirProperties) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder folder;
  const std::string start = packetWith(
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>old</rdf:li></rdf:Alt></dc:description>"
      "<photoshop:Caption>old</photoshop:Caption><photoshop:City>Bern</photoshop:City>"
      "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"
      "<mediapro:People><rdf:Bag><rdf:li>Ann</rdf:li></rdf:Bag></mediapro:People>"
      "<xmpRights:Marked>True</xmpRights:Marked>");
  // Two ways to lose a property: a record whose field is empty or unset, and no record at all,
  // which clears all mapped properties.
  for (bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord);
    Scope s;
    s.xmp = makeXMPObjectFromPacket(start.data(), start.size());
    if (withRecord) {
      createIPTCRecordIfNeeded(&s.rec);
      // An empty text counts as absent: the description and the creator are deleted, not written
      // as empty properties. The people and the marking go because the new record says nothing of
      // them, while the city is replaced.
      setText(&s.rec->caption, "");
      setText(&s.rec->byLine, "");
      setText(&s.rec->city, "Thun");
    }
    storeIPTCRecordInXMP(&s.xmp, s.rec, &s.packet);
    const std::string text = handleText(s.packet);
    // Even with all mapped properties gone a packet must be serialised; an empty text would mean
    // that no handle was stored.
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(test::writeFileBytes(folder.file("out.xmp"), std::vector<std::uint8_t>(text.begin(), text.end())));
    std::map<std::string, std::string> expected;
    if (withRecord) expected["XMP-photoshop:City"] = "Thun";
    EXPECT_EQ(exiftoolXMP(folder, folder.file("out.xmp")), expected);
  }
}

// The record written into a packet another program wrote: photoshop:DateCreated keeps
// its time and zone while the record says the same day (its time created too), a new
// day takes the record's time created, and the catalogue's own properties (location,
// event, people) change only where the packet has them, never added.
TEST_F(XMPLayerTest, MirrorKeepsWhatTheRecordAgreesWith) {
  struct Row {
    const char* what;
    const char* held;      // the packet's photoshop:DateCreated
    const char* date;      // the record's date created
    const char* time;      // the record's time created, or null
    const char* expected;  // photoshop:DateCreated after
  };
  // The held value is rewritten only where the record disagrees. 20250601 with 101112+0200 matches
  // 2025-06-01T10:11:12.250+02:00 to the second, so the .250 stays; at 101113 the time is replaced
  // and the fraction goes. A new day without a time in the record drops the held time too, because
  // it belonged to the old day.
  const Row rows[] = {
      {"same day, no time in the record", "2025-06-01T10:11:12+02:00", "20250601", nullptr,
       "2025-06-01T10:11:12+02:00"},
      {"same day and time", "2025-06-01T10:11:12.250+02:00", "20250601", "101112+0200",
       "2025-06-01T10:11:12.250+02:00"},
      {"same day, the day alone held", "2025-06-01", "20250601", "101112+0200", "2025-06-01"},
      {"a new day takes the record's time", "2025-06-01T10:11:12+02:00", "20240304", "101112+0200",
       "2024-03-04T10:11:12+02:00"},
      {"a new day at the held time keeps its fractions", "2025-06-01T10:11:12.250+02:00", "20240304",
       "101112+0200", "2024-03-04T10:11:12.250+02:00"},
      {"a new day and a new time", "2025-06-01T10:11:12.250+02:00", "20240304", "101113+0200",
       "2024-03-04T10:11:13+02:00"},
      {"a new time", "2025-06-01T10:11:12+02:00", "20250601", "235900-0500", "2025-06-01T23:59:00-05:00"},
      {"a new day without a time", "2025-06-01T10:11:12+02:00", "20240304", nullptr, "2024-03-04"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Despite its name the flag adds the catalogue's event and people as well as its location, so
    // each date row runs with and without all three.
    for (bool catalogueLocation : {false, true}) {
      Scope s;
      const std::string start = packetWith(std::string("<photoshop:DateCreated>") + row.held +
                                           "</photoshop:DateCreated>" +
                                           (catalogueLocation ? "<mediapro:Location>Old</mediapro:Location>"
                                                                "<mediapro:Event>Old</mediapro:Event>"
                                                                "<mediapro:People><rdf:Bag><rdf:li>Old</rdf:li>"
                                                                "</rdf:Bag></mediapro:People>"
                                                              : ""));
      s.xmp = makeXMPObjectFromPacket(start.data(), start.size());
      ASSERT_NE(s.xmp, nullptr);
      createIPTCRecordIfNeeded(&s.rec);
      setText(&s.rec->dateCreated, row.date);
      setText(&s.rec->location, "Hall");
      setText(&s.rec->event, "Regatta");
      ASSERT_TRUE(appendIPTCListEntry(&s.rec->people, &s.rec->peopleCount, "Ann", 3));
      // For rows without a time the slot stays as the new record has it, which is how the record
      // says that no time is known.
      if (row.time) setText(&s.rec->otherDatasets[60], row.time);
      storeIPTCRecordInXMP(&s.xmp, s.rec, &s.packet);
      char value[256];
      // Storing changes the object as well as the packet, so the result can be read from it
      // without parsing again. The ASSERT ensures that value was filled for the comparison below.
      ASSERT_EQ(XMPGetValAsCString(s.xmp, "http://ns.adobe.com/photoshop/1.0/", "DateCreated", value, sizeof value), 1);
      EXPECT_STREQ(value, row.expected);
      // The expected return doubles as the presence check: 0 proves that the property was not
      // added. The text is compared only where the property exists.
      EXPECT_EQ(XMPGetValAsCString(s.xmp, kXMPNamespaceMediaPro, "Location", value, sizeof value),
                catalogueLocation ? 1 : 0);
      if (catalogueLocation) {
        EXPECT_STREQ(value, "Hall");
      }
      EXPECT_EQ(XMPGetValAsCString(s.xmp, kXMPNamespaceMediaPro, "Event", value, sizeof value),
                catalogueLocation ? 1 : 0);
      if (catalogueLocation) {
        EXPECT_STREQ(value, "Regatta");
      }
      const std::string written = handleText(s.packet);
      // People is an array and XMPGetValAsCString reads simple properties only, so the serialised
      // packet is searched instead. The second check makes sure that the item is the record's Ann
      // and not just the old entry left in place.
      EXPECT_EQ(written.find("mediapro:People") != std::string::npos, catalogueLocation) << written;
      EXPECT_EQ(written.find("<rdf:li>Ann</rdf:li>") != std::string::npos, catalogueLocation);
    }
  }
}

TEST_F(XMPLayerTest, ResolutionAndRawMaskSettings) {
  Scope s;
  // Exposure stands beside the two mask properties to show that the removal leaves other Camera
  // Raw settings alone.
  const std::string start = packetWith(
      "<crs:CorrectionMasks><rdf:Seq><rdf:li>m</rdf:li></rdf:Seq></crs:CorrectionMasks>"
      "<crs:PaintBasedCorrections><rdf:Seq><rdf:li>p</rdf:li></rdf:Seq></crs:PaintBasedCorrections>"
      "<crs:Exposure>0.5</crs:Exposure>");
  s.xmp = makeXMPObjectFromPacket(start.data(), start.size());
  ASSERT_NE(s.xmp, nullptr);
  // This changes the object only and yields no packet. The removal becomes visible in the text
  // once the resolution call below serialises the object.
  removeCameraRawMasksFromXMP(&s.xmp);
  s.packet = NewHandle(3);  // the old handle is disposed of
  setXMPObjectResolution(s.xmp, &s.packet, 300);
  const std::string text = handleText(s.packet);
  EXPECT_EQ(text.find("CorrectionMasks"), std::string::npos);
  EXPECT_EQ(text.find("PaintBasedCorrections"), std::string::npos);
  EXPECT_NE(text.find("Exposure"), std::string::npos);

  // Parsing the packet anew proves that the values reached the bytes and not just the object in
  // memory.
  Scope back;
  back.xmp = makeXMPObjectFromPacket(text.data(), text.size());
  // Must hold at least kXMPValueBufferSize bytes, because the calls below rely on the default
  // buffer size and pass none of their own.
  char value[kXMPValueBufferSize];
  const char* tiff = "http://ns.adobe.com/tiff/1.0/";
  ASSERT_EQ(XMPGetValAsCString(back.xmp, tiff, "XResolution", value), 1);
  EXPECT_STREQ(value, "300/1");
  ASSERT_EQ(XMPGetValAsCString(back.xmp, tiff, "YResolution", value), 1);
  EXPECT_STREQ(value, "300/1");
  ASSERT_EQ(XMPGetValAsCString(back.xmp, tiff, "ResolutionUnit", value), 1);
  EXPECT_STREQ(value, "2");
  // A missing property returns 0 and also empties the buffer, so the "2" from the call before does
  // not linger.
  EXPECT_EQ(XMPGetValAsCString(back.xmp, tiff, "Orientation", value), 0);
  EXPECT_STREQ(value, "");
}

// ---- Objects, values, errors --------------------------------------------------------

TEST_F(XMPLayerTest, ObjectsFromFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  test::ScratchFolder folder;
  // A file of no format the toolkit knows, with a packet inside: found by scanning.
  const std::string packet = exiftoolPacket(folder, "-XMP-dc:Title=Scanned");
  // The 4000 filler bytes put the packet well away from the start of the file, and those behind it
  // make sure that the scan also finds the packet's end.
  std::string bytes = std::string(4000, '\x01') + packet + std::string(3000, '\x02');
  ASSERT_TRUE(test::writeFileBytes(folder.file("data.bin"), std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  FSRef file;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.file("data.bin").c_str()), &file, nullptr), noErr);
  Scope s;
  // Output of the open attempts is caught and dropped; this test checks the object found, not what
  // is printed.
  testing::internal::CaptureStdout();
  s.xmp = makeXMPObjectFromFile(&file);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(s.xmp, nullptr);
  // No packet bytes are passed, which costs only the face regions; the title comes from the
  // object.
  fillIPTCRecordFromXMP(nullptr, s.xmp, &s.rec, 1, 0, nullptr, 0);
  EXPECT_EQ(bytesOf(s.rec->objectName), "Scanned");
  // The file is opened for reading, so its size must still be 4000 + packet + 3000 bytes.
  EXPECT_EQ(std::filesystem::file_size(folder.file("data.bin")), bytes.size());

  EXPECT_EQ(XMPInitAtPath(folder.file("missing.jpg").c_str()), nullptr);
}

TEST_F(XMPLayerTest, UnparseablePacketReportsAndGivesNull) {
  testing::internal::CaptureStdout();
  // The 10 is the length of the text without its NUL. The tag is never closed, so the parser
  // fails. The reported line names the operation XMPInit, not the function called here.
  EXPECT_EQ(makeXMPObjectFromPacket("<x:xmpmeta", 10), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "The XMP toolkit returned an error (XMPInit): XML parsing failure\n");
  XMPMetaObject* none = nullptr;
  // Covers both kinds of null, a reference to a null pointer and a null reference. These calls and
  // the one below carry no expectation: they pass by returning.
  releaseXMPObject(&none);
  releaseXMPObject(nullptr);
  XMPReadIPTC(nullptr, nullptr, nullptr, 1, 0, nullptr, 0);
}

// A flat packet within the element count but whose tree would take hundreds of
// megabytes (each item some 350 bytes in the toolkit) is ignored with its line; one of a
// tenth of the items is read.
TEST_F(XMPLayerTest, PacketWhoseTreeOutgrowsItsBudgetIsIgnored) {
  const auto packet = [](int items) {
    std::string p = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag>";
    for (int i = 0; i < items; ++i) p += "<rdf:li>a</rdf:li>";
    return p + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
  };
  // At some 350 bytes an item, 900000 items need about 315 MB, far over the 64 MB limit, although
  // the text itself is only about 16 MB. 20000 items need about 7 MB and pass, so it is the
  // estimated tree and not the text length that decides.
  const std::string vast = packet(900000), small = packet(20000);
  testing::internal::CaptureStdout();
  EXPECT_EQ(makeXMPObjectFromPacket(vast.data(), vast.size()), nullptr);
  // Gives the same reason as words but prints nothing itself. That is why the output checked at
  // the end holds exactly one line, from the refused parse above.
  EXPECT_EQ(xmpPacketProblem(vast.data(), vast.size()), "would take more memory than a packet may (64 MB)");
  XMPMetaObject* read = makeXMPObjectFromPacket(small.data(), small.size());
  EXPECT_NE(read, nullptr);
  releaseXMPObject(&read);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The XMP packet is ignored: it would take more memory than a packet may (64 MB)\n");
}

TEST_F(XMPLayerTest, LongValuesAreCutAtTheCallersBuffer) {
  Scope s;
  s.xmp = makeEmptyXMPObject();
  // The last character takes two bytes in UTF-8, which makes 298 + 2 = 300, longer than the
  // default limit of 256.
  const std::string longValue = std::string(298, 'v') + "é";  // 300 bytes
  XMPSetValAsCString(s.xmp, "http://ns.adobe.com/photoshop/1.0/", "City", longValue.c_str());
  char buffer[400];
  // The array is larger than the limit passed by default, and the filler shows where writing
  // stopped: 255 characters, the NUL at index 255, and index 256 still '#'.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(XMPGetValAsCString(s.xmp, "http://ns.adobe.com/photoshop/1.0/", "City", buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(255, 'v'));
  EXPECT_EQ(buffer[256], '#');
  // A cut never splits a character.
  const std::string wide = std::string(254, 'w') + "é";
  // Here 254 letters and a two-byte character make 256 bytes. Cutting at 255 would keep half of
  // the last character, so the value ends after the 254 letters.
  XMPSetValAsCString(s.xmp, "http://ns.adobe.com/photoshop/1.0/", "City", wide.c_str());
  ASSERT_EQ(XMPGetValAsCString(s.xmp, "http://ns.adobe.com/photoshop/1.0/", "City", buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(254, 'w'));
}

// ---- Installed services ------------------------------------------------------------

TEST_F(XMPLayerTest, ServicesWorkOnTheImageRecord) {
  installIPTCXMPServices();
  const MetadataServices& meta = metadataServices();
  // The services are function slots that are filled by the install call above; calling an empty
  // one would not work, so the test stops here if one is missing.
  ASSERT_TRUE(meta.makeXMPObjectFromPacket && meta.fillIPTCRecordFromXMP && meta.storeIPTCRecordInXMP &&
              meta.readXMPFromFileWithToolkit);
  auto doc = ODDocumentData::create(ODBContextManager::sharedInstance());
  T_BildRecS* r = doc->bildPtr();
  const std::string text = packetWith("<photoshop:Headline>Head</photoshop:Headline>");
  // Sized to the text exactly, with no room for a NUL, as packet handles are in this layer.
  r->XMPHdl = NewHandle(Size(text.size()));
  std::memcpy(*r->XMPHdl, text.data(), text.size());

  // Has to come before the filling: it parses the record's packet handle into the object that the
  // next two services work on.
  ASSERT_TRUE(meta.makeXMPObjectFromPacket(r));
  meta.fillIPTCRecordFromXMP(nullptr, r, 1, 1, true);
  ASSERT_NE(r->IPTCPtr, nullptr);
  EXPECT_EQ(bytesOf(r->IPTCPtr->headline), "Head");
  setText(&r->IPTCPtr->city, "Bern");
  meta.storeIPTCRecordInXMP(r);
  // The handle is read from the record again because storing replaces it; a copy taken before the
  // call would refer to a disposed handle.
  EXPECT_NE(handleText(r->XMPHdl).find("<photoshop:City>Bern</photoshop:City>"), std::string::npos);
  // The document frees the record and the object through the installed releasers.
}

}  // namespace
}  // namespace od
