/*
 * Saves pictures, layers and metadata as PSD files and checks them with independent programs:
 * Pillow for pixels, psd-tools for layers and exiftool for resources. Most tests run on one
 * fixture that makes source pictures in a folder, opens them as documents and sends them down the
 * save road. What a save does depends on shared state, the defaults store and the parameter
 * record, so a test sets its options there before it calls save. Expected pixels come from the
 * source picture, the document or its contexts. The last test leaves the save road out and fills
 * the writer's arguments by hand.
 */
#include "Backend/Formats/Photoshop/PSDWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Photoshop/PSDTestSupport.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

constexpr const char* kWriterTools = "ImageMagick, Debian's python3-pil, python3-psd-tools and exiftool";

// Each probe stands for one package listed in kWriterTools, so a tool added here needs its name
// there too, or the message about what is not installed would be incomplete.
bool haveWriterTools() {
  return test::haveTool("convert") && test::havePillow() && test::havePythonModule("psd_tools") &&
         test::haveTool("exiftool");
}

// Pictures of every kind the save road hands over (a 16-bit one it reduces first), made by
// Pillow and ImageMagick.
const std::string kSourcesScript = std::string(test::kPSDTestPictureScript) + R"PY(
img.convert('L').save(d + '/grey.png')
img.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=12).save(d + '/palette.png')
img.convert('L').point(lambda v: 255 if v > 100 else 0).convert('1').save(d + '/bilevel.png')
subprocess.check_call(['convert', d + '/rgba.png', '-depth', '16', 'PNG64:' + d + '/rgba16.png'])
)PY";

/// The save road over the sources of kSourcesScript, made in its folder.
class PSDWriterRoad : public testsupport::SaveRoadFixture {
 protected:
  // The base class goes first because the steps after it use the folder and the params that it
  // supplies.
  void SetUp() override {
    testsupport::SaveRoadFixture::SetUp();
    OD_REQUIRE_INSTALLED(haveWriterTools(), kWriterTools);
    // The script gets the picture folder as its argument, while its log lands in the scratch
    // folder, from where a failure prints it.
    ASSERT_TRUE(test::runPython(scratch.path(), kSourcesScript, folder.path))
        << test::captureCommand("cat " + scratch.file("python.log"));
    // Index 12 is the file type that the table of cases further down pairs with out.psd. A test
    // that writes another type overwrites it before saving.
    params->lastSaveFileTypeIndex = 12;
  }
  // Takes only the document and the file name. Compression, layers, resources and the file type
  // are not parameters, so they must already be set in defaults and params when this is called.
  bool save(testsupport::Doc& doc, const std::string& name) {
    return saveImageDocument(context, doc.get(), name, nullptr, nullptr, nullptr, folder.ref(), true, false, false,
                             false, 1, true, context->savePrefsPtr(), defaults.get());
  }
  // Holds logs, lists and decoded pixels, apart from the folder with the source pictures and the
  // saved files.
  test::ScratchFolder scratch;
};
using PSDWriterSaveRoad = PSDWriterRoad;
using PSDWriterLayersRoad = PSDWriterRoad;
using PSDWriterResourcesRoad = PSDWriterRoad;

TEST_F(PSDWriterSaveRoad, MergedImageOfEveryModeOpensInPillowEqual) {
  // Every file is written first; one Pillow run then decodes sources and outputs alike.
  std::vector<std::string> names, decoded;
  for (const char* name : {"rgb", "rgba", "grey", "palette", "bilevel", "rgba16"}) {
    // The source goes in once, ahead of its two outputs: six names give 18 paths to decode but
    // only 12 entries in names.
    decoded.push_back(folder.at(std::string(name) + ".png"));
    for (bool packBits : {false, true}) {
      SCOPED_TRACE(std::string(name) + (packBits ? " PackBits" : " raw"));
      testsupport::Doc doc = open(std::string(name) + ".png");
      ASSERT_TRUE(doc.data);
      // The option is set anew for each file, since the store keeps the value from the round
      // before.
      defaults->setBool(packBits, "ODSavePSDCompression");
      const std::string out = std::string(name) + (packBits ? "-rle.psd" : "-raw.psd");
      ASSERT_TRUE(save(doc, out));
      names.push_back(out);
      decoded.push_back(folder.at(out));
    }
  }
  std::string list;
  // The paths are joined with blanks into one argument string, so a path must not contain a blank
  // itself.
  for (const std::string& path : decoded) list += " " + path;
  // Converting everything to RGBA makes the kinds comparable: a palette or bilevel source equals
  // its output when the visible colours match, whatever mode the file was stored in. The pixels of
  // each path go to the same path with .rgba added.
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                              "    open(p + '.rgba', 'wb').write(Image.open(p).convert('RGBA').tobytes())\n",
                              list))
      << test::captureCommand("cat " + scratch.file("python.log"));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const Bytes file = test::readFileBytes(folder.at(names[i]));
    // 26 bytes is the length of the fixed PSD header. The check also stops the test before the
    // next line reads four bytes from a file that is too short.
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "8BPS");
    // Cutting at the first dash leads back to the source: "grey-rle.psd" gives "grey" and then
    // "grey.png". A source name with a dash in it would break this.
    const std::string source = names[i].substr(0, names[i].find('-')) + ".png";
    const Bytes want = test::readFileBytes(folder.at(source) + ".rgba");
    EXPECT_EQ(test::readFileBytes(folder.at(names[i]) + ".rgba"), want);
    // Our own reader agrees.
    test::PSDReaderHarness back;
    ASSERT_TRUE(back.read(file));
    // Comparing with the same expected bytes means that the writer and the reader cannot agree on
    // a shared mistake unnoticed, because Pillow has judged the file as well.
    EXPECT_EQ(test::documentRGBA(back.document.get()), want);
  }
}

/// A layer of the document's size whose pixels are one colour, with an alpha context of
/// the level (inverted alpha: 255 transparent) where given.
std::shared_ptr<ODBitmapLayer> colourLayer(std::size_t w, std::size_t h, UInt8 r, UInt8 g, UInt8 b, int alphaLevel,
                                           const std::string& name, const std::shared_ptr<ODImageDocumentData>& model) {
  auto layer = std::make_shared<ODBitmapLayer>();
  CGPtr<CGContext> image(ODQCreateXRGBBitmapContext(w, h));
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(image.get());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // Byte 0 of a pixel is unused and red, green and blue follow. Red grows with x and green
      // with y, so a shifted or mirrored layer shows up: with the base 10, 20, 30 the pixel at (3,
      // 2) is 13, 22, 30.
      UInt8* px = p + y * rb + 4 * x;
      px[1] = UInt8(r + x);
      px[2] = UInt8(g + y);
      px[3] = b;
    }
  layer->setImageContext(image.get());
  // A negative level means no alpha context at all, which is a different case from an alpha that
  // is 0 everywhere.
  if (alphaLevel >= 0) {
    CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(w, h, 8));
    auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
    const std::size_t arb = CGBitmapContextGetBytesPerRow(alpha.get());
    // Filled row by row, because a row of the context may be longer than w bytes.
    for (std::size_t y = 0; y < h; ++y) std::memset(a + y * arb, alphaLevel, w);
    // Level 255 gets no opaque corner: that layer has to stay wholly transparent to count as one
    // that shows nothing.
    if (alphaLevel < 255) a[0] = 0;  // one opaque corner
    layer->setImageAlphaContext(alpha.get());
  }
  layer->setName(name);
  layer->setImageData(model);
  return layer;
}

TEST_F(PSDWriterLayersRoad, LayersAreWrittenBottomUpAsPsdToolsReadsThem) {
  testsupport::Doc doc = open("rgb.png");
  ASSERT_TRUE(doc.data);
  ODLayerList* list = getLayerList(doc.get());
  // The document must start with exactly one layer, so that after the insertion its own layer is
  // the last in the list, which is the bottom.
  ASSERT_EQ(list->size(), 1u);
  // Top first: a hidden half-opaque layer named "abc", a layer whose alpha shows nothing,
  // a visible one named "abcé" (four letters in Mac OS Roman), then the document's own
  // (bottom) layer.
  auto top = colourLayer(4, 3, 10, 20, 30, 128, "abc", doc.bridge);
  top->setVisible(false);
  top->setOpacity(0.5);
  top->setPosition(CGPointMake(2, 1));
  auto empty = colourLayer(5, 5, 1, 2, 3, 255, "none", doc.bridge);
  auto middle = colourLayer(13, 7, 100, 110, 120, -1, "abc\xC3\xA9", doc.bridge);
  // The list runs from top to bottom, so inserting at the front puts the three above the
  // document's layer in the order given.
  list->insert(list->begin(), {top, empty, middle});
  // Layers are switched on in two places, on the document here and in the save options below.
  setUseLayers(doc.get(), true);
  defaults->setBool(true, "ODSavePSDStoreLayers");
  defaults->setBool(true, "ODSavePSDCompression");
  ASSERT_TRUE(save(doc, "layers.psd"));
  // The script gets the file, the list to write and the folder for one PNG per layer, numbered in
  // the order of the list.
  ASSERT_TRUE(test::runPython(scratch.path(), test::kPSDToolsLayersScript,
                              folder.at("layers.psd") + " " + scratch.file("list.txt") + " " + scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));
  std::istringstream listed(test::captureCommand("cat " + scratch.file("list.txt")));
  // The expected records in file order, the lower layer first. The opacity of 0.5 is expected as
  // 128, since 0.5 × 255 is 127.5 and rounds up.
  struct Want {
    const char* name;
    int left, top, width, height, visible, opacity;
    const std::shared_ptr<ODBitmapLayer>* layer;
  } wants[] = {{"abc\xC3\xA9", 0, 0, 13, 7, 1, 255, &middle}, {"abc", 2, 1, 4, 3, 0, 128, &top}};
  for (int i = 0; i < 2; ++i) {
    const Want& w = wants[i];
    SCOPED_TRACE(w.name);
    std::string name;
    int left = -1, topY = -1, width = 0, height = 0, visible = -1, opacity = -1;
    // The fields are split at white space, so the layer names of this test must not contain
    // blanks. The -1 and 0 starting values cannot pass for a result, because a failed read ends
    // the test here.
    ASSERT_TRUE(bool(listed >> name >> left >> topY >> width >> height >> visible >> opacity));
    EXPECT_EQ(name, w.name);
    EXPECT_EQ(left, w.left);
    EXPECT_EQ(topY, w.top);
    EXPECT_EQ(visible, w.visible);
    EXPECT_EQ(opacity, w.opacity);
    // The PNG is matched with the layer's colour and alpha contexts put together, so an alpha
    // written without turning it round would fail at the half-transparent layer.
    EXPECT_EQ(test::pillowRGBA(scratch, scratch.file("layer" + std::to_string(i) + ".png")),
              test::contextRGBA((*w.layer)->imageContext(), (*w.layer)->imageAlphaContext()));
  }
  std::string extra;
  EXPECT_FALSE(bool(listed >> extra)) << "the bottom layer and the empty one are left out";
  // The names' lengths: 3 characters take 4 bytes, 4 take 8 (the extra data length is
  // 8 plus the padded name); é is the one byte 0x8E of Mac OS Roman.
  const Bytes file = test::readFileBytes(folder.at("layers.psd"));
  const std::string bytes(file.begin(), file.end());
  // The padded size counts the length byte: "abc" takes 1 + 3 = 4 bytes and needs no padding,
  // while four letters take 5 and are filled up to 8.
  for (const auto& [name, padded] : {std::pair<std::string, int>{"abc\x8E", 8}, {"abc", 4}}) {
    // The name is searched with its length byte in front. That keeps the search for "abc" from
    // stopping at the longer name, whose length byte is 4 and not 3.
    const std::size_t at = bytes.find(std::string(1, char(name.size())) + name);
    ASSERT_NE(at, std::string::npos) << name;
    // Two four-byte length fields, for the mask and the blending ranges, stand right before the
    // name when both are empty. The extra data length is the field before them, 12 bytes ahead of
    // the name. It is 8 + 4 = 12 for "abc" and 8 + 8 = 16 for the other.
    const Bytes lengthField(file.begin() + std::ptrdiff_t(at - 12), file.begin() + std::ptrdiff_t(at - 8));
    EXPECT_EQ(lengthField, Bytes({0, 0, 0, UInt8(8 + padded)})) << name;
  }
}

TEST_F(PSDWriterResourcesRoad, ResourcesFollowTheirSettingsWhateverTheirSize) {
  // A picture with an EXIF record of its own.
  ASSERT_TRUE(test::runCommand("convert " + folder.at("rgb.png") + " " + folder.at("exif.jpg")));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Make=Harbourcam -Photoshop:CopyrightFlag=True "
                               "-Photoshop:GlobalAngle=45 -Photoshop:GlobalAltitude=20 " + folder.at("exif.jpg")));
  testsupport::Doc doc = open("exif.jpg");
  ASSERT_TRUE(doc.data);
  // Without EXIF data in the opened document the later check for the camera make would fail for a
  // reason that has nothing to do with the writer.
  ASSERT_NE(doc.rec()->EXIFDataPtr, nullptr);
  // Two different values show a mix-up of the directions. They are expected in both rounds below,
  // as no setting governs the resolution.
  doc.rec()->Xdpi = 300;
  doc.rec()->Ydpi = 150;
  // An XMP packet far larger than a fixed header buffer would hold.
  std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-"
                       "syntax-ns#'><rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>"
                       "image/vnd.adobe.photoshop</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
  // Blanks after the closing tag keep the packet readable as XML while making it large.
  packet += std::string(700000, ' ');
  // The old handle is disposed of first, because its only pointer in the record is overwritten on
  // the next line.
  DisposeHandle(doc.rec()->XMPHdl);
  doc.rec()->XMPHdl = NewHandle(Size(packet.size()));
  // No terminating zero is copied: the length of the packet is the size of its handle.
  std::memcpy(*doc.rec()->XMPHdl, packet.data(), packet.size());
  setDocumentProfileURL(doc.get(), ColorSyncResourceProfilePath("sRGB.icc"));
  // The record has to exist before its caption and url can be set. The carried resources added
  // below go through the same pointer.
  createIPTCRecordIfNeeded(&doc.rec()->IPTCPtr);
  setIPTCValueFromString(&doc.rec()->IPTCPtr->caption, "Harbour at dawn");
  setIPTCValueFromString(&doc.rec()->IPTCPtr->url, "http://example.org/");
  // The source's own resolution resource (96 dpi), which the picture's 300 replaces.
  const UInt8 dpi96[16] = {0, 96, 0, 0, 0, 1, 0, 1, 0, 96, 0, 0, 0, 1, 0, 1};
  addCarriedImageResource(1005, nullptr, dpi96, sizeof dpi96, &doc.rec()->IPTCPtr);
  // Resources between and past every one the writer makes (print scale, print flags), and
  // a path of the document.
  const UInt8 scale[14] = {0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0, 0x3F, 0x80, 0, 0};
  addCarriedImageResource(1062, nullptr, scale, sizeof scale, &doc.rec()->IPTCPtr);
  const UInt8 flags[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  addCarriedImageResource(10000, nullptr, flags, sizeof flags, &doc.rec()->IPTCPtr);
  T_BildRecS* picture = doc.rec();
  // The count covers the one entry filled in below, so the two must change together.
  picture->PathAnz = 1;
  picture->PathArr[0].NameHdl = NewHandle(7);
  // A Pascal string: the length byte 6 and six characters make the 7 bytes of the handle.
  std::memcpy(*picture->PathArr[0].NameHdl, "\x06Path 1", 7);
  // 26 bytes is the size of one record in a Photoshop path resource. DataLen repeats the size of
  // the handle and has to agree with it.
  picture->PathArr[0].DataHdl = NewHandle(26);
  std::memset(*picture->PathArr[0].DataHdl, 0, 26);
  picture->PathArr[0].DataLen = 26;
  picture->PathArr[0].ResIndex = 2000;
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    // The four settings are switched together, so the two rounds compare a file with none of them
    // on with a file that has them all.
    defaults->setBool(on, "ODSavePSDXMP");
    defaults->setBool(on, "ODSavePSDICC");
    defaults->setBool(on, "ODSavePSDIPTC");
    defaults->setBool(on, "ODSavePSDEXIF");
    const std::string out = on ? "on.psd" : "off.psd";
    ASSERT_TRUE(save(doc, out));
    // With -s twice exiftool prints one "Tag: value" line per tag, which is the form the searches
    // below rely on.
    const std::string tags = test::captureCommand("exiftool -s -s -XResolution -YResolution -Format "
                                                  "-ProfileDescription -Caption-Abstract -URL -Make -CopyrightFlag "
                                                  "-GlobalAngle -GlobalAltitude " + folder.at(out));
    EXPECT_NE(tags.find("XResolution: 300"), std::string::npos) << tags;
    EXPECT_NE(tags.find("YResolution: 150"), std::string::npos) << tags;
    // Comparing the result of the search with the setting checks both rounds at once: the text
    // must be there when it is on and must be missing when it is off.
    EXPECT_EQ(tags.find("Format: image/vnd.adobe.photoshop") != std::string::npos, on) << tags;
    EXPECT_EQ(tags.find("ProfileDescription") != std::string::npos, on) << tags;
    EXPECT_EQ(tags.find("Caption-Abstract: Harbour at dawn") != std::string::npos, on) << tags;
    EXPECT_EQ(tags.find("URL: http://example.org/") != std::string::npos, on) << tags;
    EXPECT_EQ(tags.find("Make: Harbourcam") != std::string::npos, on) << tags;
    // The source's other Photoshop resources come back with the IPTC ones.
    for (const char* carried : {"CopyrightFlag: True", "GlobalAngle: 45", "GlobalAltitude: 20"})
      EXPECT_EQ(tags.find(carried) != std::string::npos, on) << carried << " in " << tags;
    // What the writer makes itself is written once: the source's resolution resource
    // does not come back beside the picture's own.
    EXPECT_EQ(test::captureCommand("exiftool -a -s -s -s -Photoshop:XResolution " + folder.at(out)), "300\n");
    const Bytes psd = test::readFileBytes(folder.at(out));
    // Looks for the resource signature followed by the id with its high byte first. For 2000,
    // which is 0x07D0, that is "8BIM" and the bytes 07 and D0.
    const auto holds = [&](UInt16 id) {
      const UInt8 mark[6] = {'8', 'B', 'I', 'M', UInt8(id >> 8), UInt8(id)};
      return std::search(psd.begin(), psd.end(), mark, mark + 6) != psd.end();
    };
    EXPECT_EQ(holds(2000), on) << "the document's path";
    EXPECT_EQ(holds(1062), on) << "a carried resource between the ones the writer makes";
    EXPECT_EQ(holds(10000), on) << "a carried resource past the ones the writer makes";
    // The pixels must be the same in both rounds, whatever resources stand before them in the
    // file.
    EXPECT_EQ(test::pillowRGBA(scratch, folder.at(out)), test::documentRGBA(doc.get()));
  }
}

// A comment of a picture without an XMP packet of its own goes into the packet the
// writer makes as its description, and that packet is what the file holds.
TEST_F(PSDWriterResourcesRoad, ACommentWithoutAPacketOfItsOwnBecomesTheDescription) {
  // Starts from a JPEG made afresh, so the comment added below is the only text the test puts into
  // the document.
  ASSERT_TRUE(test::runCommand("convert " + folder.at("rgb.png") + " " + folder.at("plain.jpg")));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Make=Harbourcam " + folder.at("plain.jpg")));
  testsupport::Doc doc = open("plain.jpg");
  ASSERT_TRUE(doc.data);
  DisposeHandle(doc.rec()->XMPHdl);
  // The pointer is cleared after the disposal. Left as it was, it would still look like a packet
  // and point to freed memory.
  doc.rec()->XMPHdl = nullptr;
  appendStringToComment("Pier at dusk", false, &doc.rec()->KommentarPtr, false);
  defaults->setBool(true, "ODSavePSDXMP");
  defaults->setBool(true, "ODSavePSDEXIF");
  ASSERT_TRUE(save(doc, "comment.psd"));
  // With -s three times exiftool prints the bare value and a line end, so the comparison covers
  // the whole description and not just a part of it.
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -XMP-dc:Description " + folder.at("comment.psd")),
            "Pier at dusk\n");
}

// A Photoshop file's EXIF and its other resources (a copyright flag, a global angle...)
// go into every file written from it, as a JPEG's and a TIFF's do.
TEST_F(PSDWriterResourcesRoad, APhotoshopFilesResourcesGoIntoTheFilesWrittenFromIt) {
  ASSERT_TRUE(test::runCommand("convert -size 32x24 gradient:green-yellow -depth 8 " + folder.at("src.psd") +
                               " && exiftool -q -overwrite_original -IPTC:Headline=PHL -Photoshop:URL=http://p.ex "
                               "-Photoshop:CopyrightFlag=True -Photoshop:GlobalAngle=30 -Photoshop:GlobalAltitude=25 "
                               "-EXIF:Artist=PArt " + folder.at("src.psd")));
  defaults->setBool(true, "ODSavePSDEXIF");
  // One line per value, in the order in which the tags are asked for below. A tag that a file
  // lacks gives no line.
  const std::string all = "PArt\nTrue\n30\n25\n";
  const struct {
    int index;
    const char* name;
    const char* tags;
  } cases[] = {{11, "out.jpg", all.c_str()}, {3, "out.tif", all.c_str()}, {12, "out.psd", all.c_str()},
               {26, "out.png", "PArt\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source is opened again for every case, so nothing a previous save changed in a document
    // can reach the next file.
    testsupport::Doc doc = open("src.psd");
    ASSERT_TRUE(doc.data);
    // save() is not told the file type, so the index has to be set for each case.
    params->lastSaveFileTypeIndex = c.index;
    ASSERT_TRUE(save(doc, c.name));
    EXPECT_EQ(test::captureCommand("exiftool -s3 -Artist -CopyrightFlag -GlobalAngle -GlobalAltitude " +
                                   folder.at(c.name)),
              c.tags);
  }
}

// A document in the CMYK colour mode is written from its CMYK context: Pillow reads the
// inks as the context holds them, raw and PackBits alike.
TEST_F(PSDWriterSaveRoad, CMYKDocumentsKeepTheirInks) {
  testsupport::Doc doc = open("rgb.png");
  ASSERT_TRUE(doc.data);
  // Only the record's colour mode is changed. The picture itself was opened from an RGB file.
  doc.rec()->FarbModus = 5;
  for (bool packBits : {false, true}) {
    SCOPED_TRACE(packBits ? "PackBits" : "raw");
    defaults->setBool(packBits, "ODSavePSDCompression");
    ASSERT_TRUE(save(doc, "cmyk.psd"));
    // The context is fetched after the save, so the file is compared with the inks the document
    // holds at that point.
    CGContextRef cmyk = getCMYKContext(doc.get());
    // 32 bits are four inks of 8 bits each. The copy below takes 4 bytes per pixel and depends on
    // it.
    ASSERT_TRUE(cmyk && CGBitmapContextGetBitsPerPixel(cmyk) == 32);
    Bytes inks;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(cmyk); ++y) {
      // Each row is copied without the padding at its end, since Pillow returns its rows packed.
      const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(cmyk)) + y * CGBitmapContextGetBytesPerRow(cmyk);
      inks.insert(inks.end(), row, row + 4 * CGBitmapContextGetWidth(cmyk));
    }
    // The assertion inside the script makes the run fail if the file was written in another mode.
    // The inks are compared directly, as a conversion to RGB could hide differences between them.
    ASSERT_TRUE(test::runPython(scratch.path(),
                                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nassert im.mode == 'CMYK'\n"
                                "open(sys.argv[2], 'wb').write(im.tobytes())\n",
                                folder.at("cmyk.psd") + " " + scratch.file("inks")))
        << test::captureCommand("cat " + scratch.file("python.log"));
    EXPECT_EQ(test::readFileBytes(scratch.file("inks")), inks);
  }
}

// 5-5-5 pixels with an alpha: the fourth plane is the alpha, as Pillow reads it.
TEST(PSDWriter, SixteenBitPixelsCarryTheirAlpha) {
  // This test does not use the fixture, so it names its own requirement, and Pillow is the only
  // one.
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::PSDReaderHarness h;
  const std::size_t w = 5, hgt = 2;
  CGPtr<CGContext> image(ODQCreateRGB555BitmapContext(w, hgt));
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(w, hgt, 8));
  ASSERT_TRUE(image && alpha);
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  auto* a = static_cast<UInt8*>(CGBitmapContextGetData(alpha.get()));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(image.get()), arb = CGBitmapContextGetBytesPerRow(alpha.get());
  Bytes want;
  for (std::size_t y = 0; y < hgt; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      // All three values stay within the 5 bits of a channel: red goes from 0 to 28, green from 31
      // down to 27, and blue is 0 or 20. A larger value would spill into its neighbour.
      const UInt32 r = UInt32(x * 7), g = UInt32(31 - x), b = UInt32(y * 20);
      // For x = 1 and y = 1 the channels are 7, 30 and 20, which gives the word 0x1FD4, stored as
      // 1F and then D4.
      const UInt32 word = r << 10 | g << 5 | b;
      p[y * rb + 2 * x] = UInt8(word >> 8);
      p[y * rb + 2 * x + 1] = UInt8(word);
      a[y * arb + x] = UInt8(x * 50);
      // Five bits become eight by repeating the top bits below, so 31 becomes 255 and 7 becomes
      // 57. The context's alpha is inverted, so the 50 at x = 1 is expected as 205.
      want.insert(want.end(), {UInt8(r << 3 | r >> 2), UInt8(g << 3 | g >> 2), UInt8(b << 3 | b >> 2),
                               UInt8(255 - x * 50)});
    }
  setCurrentImageContext(h.document.get(), image.get());
  // The alpha is set on the document alone, while the image is also handed over in the arguments
  // below.
  setCurrentAlphaContext(h.document.get(), alpha.get());
  test::ScratchFolder folder;
  CodecWriteArgs args;
  args.context = h.context.get();
  args.document = h.document.get();
  args.image = image.get();
  args.width = SInt64(w);
  args.height = SInt64(hgt);
  args.fileName = "555.psd";
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.path().c_str()), &args.folder, nullptr), noErr);
  ASSERT_TRUE(writePSDImage(args));
  EXPECT_EQ(test::pillowRGBA(folder, folder.file("555.psd")), want);
}

}  // namespace
}  // namespace od
