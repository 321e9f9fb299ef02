#include "Bridge/LoadSave/ODLoaderBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Editing/CalculatorKernels.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using testsupport::pixelsOf;

class LoaderTest : public testsupport::LoadSaveFixture {
 protected:
  void TearDown() override {
    ODBAlertsManager::stopRoutingCoreAlerts();
    ODBAlertsManager::sharedInstance().resetLastResults();
    LoadSaveFixture::TearDown();
  }
  /// A host whose alerts answer the given button and are counted, routed through the
  /// alerts manager as the application routes them.
  void alertHostAnswering(int button) {
    HostServices host;
    host.alert = [this, button](const HostAlert&) {
      ++alertsShown;
      return button;
    };
    installHostServices(host);
    ODBAlertsManager::routeCoreAlerts();
  }
  int alertsShown = 0;
};

// Files written by an independent tool open, save and open again to the same pixels.
TEST_F(LoaderTest, OpenSaveReopenKeepsThePixels) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
im = Image.new('RGB', (17, 9))
im.putdata([((x * 15) % 256, (y * 28) % 256, (x * y * 3) % 256) for y in range(9) for x in range(17)])
d = sys.argv[1]
im.save(d + '/in.png'); im.save(d + '/in.tif'); im.save(d + '/in.bmp')
im.quantize(16).save(d + '/in.gif')
)", folder.path));
  struct Case {
    const char* source;
    std::int32_t format;
    const char* saved;
  } cases[] = {{"in.png", 26, "out.png"}, {"in.tif", 3, "out.tif"}, {"in.gif", 4, "out.gif"}, {"in.bmp", 9, "out.bmp"}};
  for (const Case& c : cases) {
    std::int64_t code = -1;
    auto opened = ODLoaderBridge::documentDataForURL(folder.at(c.source), &code);
    ASSERT_TRUE(opened) << c.source;
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(ODSaverBridge::writeDocumentData(opened.get(), folder.at(c.saved), c.format)) << c.saved;
    auto reopened = ODLoaderBridge::documentDataForURL(folder.at(c.saved), nullptr);
    ASSERT_TRUE(reopened) << c.saved;
    EXPECT_EQ(pixelsOf(reopened.get()), pixelsOf(opened.get())) << c.saved;
  }
}

// A JPEG written through the bridge reads back as libjpeg-turbo's own decoder reads it
// (with the floating-point transform our reader asks for).
// The preferences are the application's own: the JPEG options are to be asked for, which
// with no interface to ask must not stop the save.
TEST_F(LoaderTest, SavedJPEGReopensAsDjpegDecodesIt) {
  ASSERT_TRUE(hasSaveWriter(11));
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg"), "libjpeg-turbo-progs");
  defaults->setBool(true, "ODJPEGAskBeforeSavingStandard");
  defaults->setInteger(90, "ODSaveOptionJPEGQuality");
  auto model = imageModel(24, 16);
  ASSERT_TRUE(ODSaverBridge::writeDocumentData(model.get(), folder.at("out.jpg"), 11));
  auto reopened = ODLoaderBridge::documentDataForURL(folder.at("out.jpg"), nullptr);
  ASSERT_TRUE(reopened);
  ASSERT_TRUE(test::runCommand("djpeg -dct float -pnm -outfile " + folder.at("djpeg.ppm") + " " + folder.at("out.jpg")));
  const std::string ppm = folder.read("djpeg.ppm");
  const std::string header = "P6\n24 16\n255\n";
  ASSERT_EQ(ppm.compare(0, header.size(), header), 0);
  CGContextRef c = getCurrentImageContext(reopened->docData().get());
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(c), 32u);
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  std::string ours;
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 24; ++x) {
      const std::uint8_t* px = p + y * CGBitmapContextGetBytesPerRow(c) + x * 4;
      ours.append({char(px[1]), char(px[2]), char(px[3])});
    }
  EXPECT_EQ(ours, ppm.substr(header.size()));
}

// A packet a reader ignores (its tree would outgrow the XMP budget) is the opened
// picture's notice, which its window shows; a packet read whole leaves none.
TEST_F(LoaderTest, AnIgnoredXMPPacketIsTheOpenedPicturesNotice) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image, PngImagePlugin
def png(name, items):
    xmp = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:subject><rdf:Bag>' +
           "<rdf:li>a</rdf:li>" * items + '</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>')
    info = PngImagePlugin.PngInfo()
    info.add_itxt("XML:com.adobe.xmp", xmp, zip=True)
    Image.new("RGB", (8, 6), (10, 20, 30)).save(sys.argv[1] + "/" + name, pnginfo=info)
png("vast.png", 900000)
png("plain.png", 20)
)", folder.path));
  auto vast = ODLoaderBridge::documentDataForURL(folder.at("vast.png"), nullptr);
  ASSERT_TRUE(vast);
  EXPECT_EQ(vast->takeOpenNotice(), "The XMP packet is ignored: it would take more memory than a packet may (64 MB)");
  auto plain = ODLoaderBridge::documentDataForURL(folder.at("plain.png"), nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->takeOpenNotice(), "");
}

TEST_F(LoaderTest, FullLoadCodesTellAFailureFromTheUsersRefusal) {
  // A gzip file is offered for unpacking ("Unarchive" / "Cancel"); winmail.dat that no
  // reader takes gets an OK-only alert.
  std::string gzip = "\x1F\x8B\x08";
  gzip.resize(200, 'x');
  folder.write("archive.dat", gzip);
  folder.write("winmail.dat", std::string(64, 'z'));
  context->messageNormal = true;
  struct Case {
    const char* file;
    int button;
    std::int64_t code;
    int alerts;
  } cases[] = {{"archive.dat", 1, 3072, 1}, {"winmail.dat", 0, 256, 1}};
  for (const Case& c : cases) {
    alertsShown = 0;
    alertHostAnswering(c.button);
    std::int64_t code = 0;
    EXPECT_EQ(ODLoaderBridge::documentDataForURL(folder.at(c.file), &code), nullptr) << c.file;
    EXPECT_EQ(code, c.code) << c.file;
    EXPECT_EQ(alertsShown, c.alerts) << c.file;
    ODBAlertsManager::stopRoutingCoreAlerts();
  }
  context->messageNormal = false;

  // A missing file: 256 at once, no alert, and the last answer (the refusal above) is
  // not reset.
  alertsShown = 0;
  alertHostAnswering(1);
  ODBAlertsManager::sharedInstance().showStandardAlertWithTitle("q", "m", "OK", "Cancel", std::nullopt);
  alertsShown = 0;
  std::int64_t code = 0;
  EXPECT_EQ(ODLoaderBridge::documentDataForURL(folder.at("missing.png"), &code), nullptr);
  EXPECT_EQ(code, 256);
  EXPECT_EQ(alertsShown, 0);
  EXPECT_EQ(ODBAlertsManager::sharedInstance().lastAlertResult(), ODBAlertsManager::kAlternateButton);
  EXPECT_EQ(ODLoaderBridge::documentDataForURL("", &code), nullptr);
}

// What the preview loads ask of the readers, seen by a reader in the PNG row.
struct SeenByReader {
  SInt32 width = 0, height = 0;
  int reportMode = 0;
  bool progress = false;
};
SeenByReader gSeen;
bool recordingPNGReader(DetectionRequest& request) {
  gSeen = {request.previewWidth, request.previewHeight, request.reportMode, request.progress != nullptr};
  return readPNGImageRequest(request);
}

struct ProgressLog {
  int ends = 0, calls = 0;
};
void logProgress(SInt16 code, void* context, const std::string*, UInt8*) {
  auto* log = static_cast<ProgressLog*>(context);
  ++log->calls;
  log->ends += code == 255;
}

TEST_F(LoaderTest, PreviewLoadsRoundTheSizeAndFinishTheirProgressOnce) {
  auto model = imageModel(20, 10);
  ASSERT_TRUE(ODSaverBridge::writeDocumentData(model.get(), folder.at("p.png"), 26));
  folder.write("broken.png", "\x89PNG\r\n\x1A\n broken");
  registerProbeReader(3, recordingPNGReader);

  std::int64_t code = 0;
  ASSERT_TRUE(ODLoaderBridge::documentPreviewDataForURL(folder.at("p.png"), nullptr, CGSize{100.5, 99.5}, &code));
  EXPECT_EQ(gSeen.width, 101);
  EXPECT_EQ(gSeen.height, 100);
  EXPECT_EQ(gSeen.reportMode, 3);
  EXPECT_EQ(code, -19);  // success leaves the code alone
  EXPECT_EQ(ODLoaderBridge::documentPreviewDataForURL(folder.at("none.png"), nullptr, CGSize{1, 1}, &code), nullptr);

  struct Case {
    const char* file;
    bool withContext;
    bool loads;
    int ends;
  } cases[] = {{"p.png", false, true, 0}, {"p.png", true, true, 1}, {"broken.png", true, false, 1}};
  for (const Case& c : cases) {
    ProgressLog log;
    code = 0;
    auto preview = ODLoaderBridge::documentPreviewDataForURL(folder.at(c.file), nullptr, CGSize{8, 4}, logProgress,
                                                             c.withContext ? &log : nullptr, &code);
    EXPECT_EQ(bool(preview), c.loads) << c.file;
    EXPECT_EQ(gSeen.reportMode, 1);
    EXPECT_EQ(gSeen.progress, c.withContext);
    EXPECT_EQ(log.ends, c.ends) << c.file;
    if (!c.withContext) {
      EXPECT_EQ(log.calls, 0);
    }
    EXPECT_EQ(code, -19);
  }

  gSeen = {};
  auto frame = ODLoaderBridge::documentDataForPictureFrameWithFile(folder.at("p.png"));
  ASSERT_TRUE(frame);
  EXPECT_EQ(gSeen.width, 200);
  EXPECT_EQ(gSeen.reportMode, 1);
  EXPECT_EQ(ODLoaderBridge::documentDataForPictureFrameWithFile(folder.at("none.png")), nullptr);
}

TEST_F(LoaderTest, DerivedImagesFromCoreRoutines) {
  auto source = imageModel(6, 4);
  const auto before = pixelsOf(source.get());
  auto dithered = ODLoaderBridge::duplicateDocumentDataByDither(source.get(), 3);
  ASSERT_TRUE(dithered);
  EXPECT_EQ(getImageWidth(dithered->docData().get()), 24);  // 4 x 4 cells
  EXPECT_EQ(pixelsOf(source.get()), before);
  // An image without alpha has no mask; one with alpha gets its mask, linked both ways,
  // showing the alpha as it is (white transparent, a fresh installation's choice).
  EXPECT_EQ(ODLoaderBridge::documentDataWithAlphaMaskForMasterImage(source), nullptr);
  EXPECT_EQ(source->childMaskDocumentData(), nullptr);
  CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(6, 4, 8));
  static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()))[0] = 255;  // one transparent pixel
  getLayerList(source->docData().get())->front()->setImageAlphaContext(alpha.get());
  auto mask = ODLoaderBridge::documentDataWithAlphaMaskForMasterImage(source);
  ASSERT_TRUE(mask);
  EXPECT_EQ(source->childMaskDocumentData(), mask);
  EXPECT_EQ(mask->masterDocumentData(), source);
  CGContextRef shown = getCurrentImageContext(mask->docData().get());
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(shown), 8u);
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(shown))[0], 255);
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(shown))[1], 0);
  // With the default off the mask is shown inverted: white is opaque.
  defaults->setBool(false, "ODShowAlphaWhiteAsTransparent");
  auto inverted = ODLoaderBridge::documentDataWithAlphaMaskForMasterImage(source);
  ASSERT_TRUE(inverted);
  CGContextRef shownInverted = getCurrentImageContext(inverted->docData().get());
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(shownInverted))[0], 0);
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(shownInverted))[1], 255);
  // A join gives a new image only when one was made: a split in the same window joins
  // back in place.
  ASSERT_TRUE(splitChannelsSideBySide(context, source->docData().get(), 0, 1));
  EXPECT_EQ(ODLoaderBridge::documentDataByChannelsJoin(source.get()), nullptr);
  EXPECT_EQ(getImageWidth(source->docData().get()), 6);
}

TEST_F(LoaderTest, ResourceFilesListAndLoadTheirPictures) {
  const std::string path = folder.at("pictures");
  { std::FILE* f = std::fopen(path.c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
  FSRef file;
  ASSERT_EQ(FSRefFromPOSIXPath(path, &file), noErr);
  std::int16_t error = -1;
  EXPECT_TRUE(ODLoaderBridge::imageResourcesOfResourceFile(file, &error).empty());  // no fork yet
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 3, &fork), noErr);
  // A one-bit picture of 6 x 1 pixels, and a text the loader does not list.
  const std::uint8_t pict[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 6, 0x11, 0x01, 0x90, 0, 2, 0, 0, 0, 0, 0, 1, 0, 6,
                               0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 1, 0, 6, 0, 0, 0xFF, 0xFF, 0xFF};
  addResourceToMapFile(fork, FOUR_CHAR_CODE("PICT"), 300, "", pict, sizeof pict);
  addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 1, "", "words", 5);
  ASSERT_EQ(closeResourceMapFile(&fork), noErr);

  const auto list = ODLoaderBridge::imageResourcesOfResourceFile(file, &error);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, 300);
  auto data = ODLoaderBridge::documentDataFromResourceFile(list[0], file);
  ASSERT_TRUE(data);
  EXPECT_EQ(getImageWidth(data->docData().get()), 6);
  EXPECT_EQ(ODLoaderBridge::documentDataFromResourceFile({FOUR_CHAR_CODE("PICT"), 301}, file), nullptr);
  EXPECT_EQ(ODLoaderBridge::documentDataFromResourceFile(list[0], FSRef{}), nullptr);
}

/// The grey level of the pixel (x, y), Quartz coordinates, of a model's current image
/// (grey 8 or 16: the top byte; xRGB: the red byte).
int levelAt(const ODDataBridgePtr& model, std::size_t x, std::size_t y) {
  CGContextRef c = getCurrentImageContext(model->docData().get());
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c);
  const std::uint8_t* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) +
                          (CGBitmapContextGetHeight(c) - 1 - y) * CGBitmapContextGetBytesPerRow(c) + x * bpp / 8;
  return bpp == 8 ? p[0] : bpp == 16 ? p[1] : p[1];
}

/// A model of a w x h xRGB picture whose pixels colour(x, y) gives (Quartz coordinates).
template <typename Colour>
ODDataBridgePtr pictureModel(std::size_t w, std::size_t h, Colour colour, const std::string& name = "pic.png") {
  CGPtr<CGContext> c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get())) +
                (h - 1 - y) * CGBitmapContextGetBytesPerRow(c.get()) + 4 * x;
      const auto rgb = colour(x, y);
      p[1] = std::uint8_t(rgb[0]), p[2] = std::uint8_t(rgb[1]), p[3] = std::uint8_t(rgb[2]);
    }
  return ODLoaderBridge::documentDataWithContext(c.get(), name, 72, 72);
}

using RGB = std::array<int, 3>;

// Every creating member hands its new model to its routine and answers the model when
// the routine made an image, none when it could not.
TEST_F(LoaderTest, CreatingMembersMakeTheirImages) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ODBContextManager* shared = ODImageDocumentDataBridge::sharedContext();
  auto source = pictureModel(6, 4, [](std::size_t x, std::size_t y) { return RGB{int(40 * x), int(60 * y), 7}; });
  auto grey = pictureModel(16, 16, [](std::size_t, std::size_t) { return RGB{128, 128, 128}; }, "grey.png");
  auto dark = pictureModel(8, 8, [](std::size_t, std::size_t) { return RGB{10, 10, 10}; });
  auto lighter = pictureModel(8, 8, [](std::size_t, std::size_t) { return RGB{25, 25, 25}; });
  // Floyd-Steinberg dots of mid grey: an 8-bit picture of palette indices 0 and 255.
  auto dots = ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(grey.get(), true);
  ASSERT_TRUE(dots);
  auto white = ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(
      pictureModel(16, 16, [](std::size_t, std::size_t) { return RGB{255, 255, 255}; }).get(), true);
  ASSERT_TRUE(white);
  auto tall = pictureModel(2, 4, [](std::size_t, std::size_t) { return RGB{0, 0, 0}; });
  auto selected = pictureModel(6, 4, [](std::size_t x, std::size_t y) { return RGB{int(40 * x), int(60 * y), 7}; });
  addRectToSelection(shared, selected->docData().get(), CGRectMake(2, 1, 3, 2));
  auto flir = pictureModel(2, 2, [](std::size_t, std::size_t) { return RGB{0, 0, 0}; });
  auto shortFLIR = pictureModel(2, 2, [](std::size_t, std::size_t) { return RGB{0, 0, 0}; });
  const auto attachFLIR = [](const ODDataBridgePtr& model, SInt32 length) {
    T_BildRecS* r = model->docData()->bildPtr();
    r->flirDataPtr = newSizedBlock(UInt64(length));
    r->flirDataLen = length;
    auto* block = static_cast<std::uint8_t*>(r->flirDataPtr);
    for (SInt32 i = 0; i < length; ++i) block[i] = std::uint8_t(i * 7 + i / 251);
    block[552] = 0x34, block[553] = 0x12;  // the first sample, little-endian
  };
  attachFLIR(flir, 42270);
  attachFLIR(shortFLIR, 42269);
  auto longFLIR = pictureModel(2, 2, [](std::size_t, std::size_t) { return RGB{0, 0, 0}; });
  attachFLIR(longFLIR, 42271);
  setParamImageCalculatorMode(shared->paramPtr(), kCalculatorAdd);
  defaults->setInteger(64, "ODDefaultWidth");
  defaults->setInteger(48, "ODDefaultHeight");
  std::vector<std::uint8_t> png;
  {
    CGPtr<CGImage> image(CGBitmapContextCreateImage(getCurrentImageContext(source->docData().get())));
    CGImageDestinationRef d = CGImageDestinationCreateWithData(&png, "public.png", 1);
    CGImageDestinationAddImage(d, image.get(), nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(d));
    CGImageDestinationRelease(d);
  }
  auto board = std::make_shared<ODMemoryPasteboard>();
  board->writeItems({{kODPasteboardTypePNG, png}});
  installGeneralPasteboard(board);

  struct Case {
    const char* what;
    std::function<ODDataBridgePtr()> make;
    std::int64_t width, height, bitsPerPixel;  // width 0: no model
    const char* name;                         // none: not checked; an unnamed image is "Untitled"
    std::function<void(const ODDataBridgePtr&)> check;
  } cases[] = {
      {"new 8-bit", [] { return ODLoaderBridge::imageNewDocumentData(30, 20, 8, 150, false, nullptr); }, 30, 20, 8,
       "Untitled",
       [](const ODDataBridgePtr& m) {
         EXPECT_EQ(m->docData()->bildPtr()->Xdpi, 150);
         EXPECT_EQ(levelAt(m, 29, 19), 255);  // white
         EXPECT_FALSE(getCurrentAlphaContext(m->docData().get()));
       }},
      {"new 16-bit grey", [] { return ODLoaderBridge::imageNewDocumentData(5, 5, 16, 72, false, nullptr); }, 5, 5,
       16, "Untitled", [](const ODDataBridgePtr& m) {
         EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(m->docData().get())), 16u);
       }},
      {"new transparent", [] { return ODLoaderBridge::imageNewDocumentData(4, 3, 32, 72, true, nullptr); }, 4, 3, 32,
       "Untitled",
       [](const ODDataBridgePtr& m) {
         CGContextRef alpha = getCurrentAlphaContext(m->docData().get());
         ASSERT_TRUE(alpha);
         EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha))[0], 255);  // transparent
       }},
      {"new without a size", [] { return ODLoaderBridge::imageNewDocumentData(0, 3, 32, 72, false, nullptr); }, 0, 0,
       0, nullptr, nullptr},
      {"new from the defaults", [] { return ODLoaderBridge::imageNewDocumentData(); }, 64, 48, 32, "Untitled", nullptr},
      {"QR code", [] { return ODLoaderBridge::documentDataWithQRCode("HELLO", 3); }, 63, 63, 32, "Untitled",
       [](const ODDataBridgePtr& m) {
         EXPECT_DOUBLE_EQ(m->docData()->bildPtr()->Ydpi, 72.2);
         EXPECT_EQ(levelAt(m, 0, 62), 0);  // the finder pattern's dark corner
       }},
      {"QR code of nothing", [] { return ODLoaderBridge::documentDataWithQRCode("", 3); }, 0, 0, 0, nullptr, nullptr},
      {"QR code at scale 0", [] { return ODLoaderBridge::documentDataWithQRCode("x", 0); }, 0, 0, 0, nullptr,
       nullptr},
      {"data", [&] { return ODLoaderBridge::documentDataFromData(png); }, 6, 4, 32, "Scan",
       [&](const ODDataBridgePtr& m) { EXPECT_EQ(pixelsOf(m.get()), pixelsOf(source.get())); }},
      {"data that is no picture", [] { return ODLoaderBridge::documentDataFromData({1, 2, 3}); }, 0, 0, 0, nullptr,
       nullptr},
      {"clipboard", [] { return ODLoaderBridge::documentDataFromClipboard(); }, 6, 4, 32, nullptr,
       [&](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 5, 3), levelAt(source, 5, 3)); }},
      {"selection", [&] { return ODLoaderBridge::makeDocumentDataFromSelection(selected.get(), "x"); }, 3, 2, 32, "Untitled",
       [&](const ODDataBridgePtr& m) {
         EXPECT_EQ(levelAt(m, 0, 0), 80);  // source column 2
         EXPECT_EQ(m->docData()->bildPtr()->Format, FOUR_CHAR_CODE("PICT"));
         // Pillow's crop of the source is the new picture (the rectangle's rows 1 to 3
         // from the bottom are rows 1 to 3 from the top of a picture 4 high).
         ASSERT_TRUE(ODSaverBridge::writeDocumentData(selected.get(), folder.at("selected.png"), 26));
         ASSERT_TRUE(ODSaverBridge::writeDocumentData(m.get(), folder.at("selection.png"), 26));
         EXPECT_TRUE(test::runPython(folder.path, "import sys\n"
                                                  "from PIL import Image\n"
                                                  "d = sys.argv[1]\n"
                                                  "s = Image.open(d + '/selected.png').convert('RGB')\n"
                                                  "p = Image.open(d + '/selection.png').convert('RGB')\n"
                                                  "assert p.size == (3, 2), p.size\n"
                                                  "assert list(s.crop((2, 1, 5, 3)).getdata()) == list(p.getdata())\n",
                                     folder.path));
       }},
      {"selection without one", [&] { return ODLoaderBridge::makeDocumentDataFromSelection(source.get(), ""); }, 0,
       0, 0, nullptr, nullptr},
      {"FLIR", [&] { return ODLoaderBridge::doNewDocumentDataByFLIRData(flir.get()); }, 160, 120, 16, "FLIR",
       [&](const ODDataBridgePtr& m) {
         CGContextRef c = getCurrentImageContext(m->docData().get());
         const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
         // Every sample as numpy reads the block (little-endian 16-bit from byte 552),
         // its range spread over 0..65,025 as the raw import maps deep grey samples.
         const auto* block = static_cast<const std::uint8_t*>(flir->docData()->bildPtr()->flirDataPtr);
         test::writeFileBytes(folder.at("flir.bin"), std::vector<std::uint8_t>(block, block + 42270));
         ASSERT_TRUE(test::runPython(folder.path, "import sys, numpy\n"
                                                  "a = numpy.frombuffer(open(sys.argv[1] + '/flir.bin', 'rb').read(),"
                                                  " '<u2', count=160 * 120, offset=552)\n"
                                                  "a = a.astype(float); x = (a - a.min()) * (255.0 / (a.max() - a.min()))\n"
                                                  "m = numpy.floor(x * 255 + 0.5).astype('=u2')\n"
                                                  "open(sys.argv[1] + '/flir.u16', 'wb').write(m.tobytes())\n",
                                     folder.path));
         const auto expected = test::readFileBytes(folder.at("flir.u16"));
         ASSERT_EQ(expected.size(), 160u * 120u * 2u);
         for (std::size_t y = 0; y < 120; ++y)
           ASSERT_EQ(std::memcmp(p + y * CGBitmapContextGetBytesPerRow(c), expected.data() + y * 320, 320), 0) << y;
       }},
      {"FLIR block a byte short", [&] { return ODLoaderBridge::doNewDocumentDataByFLIRData(shortFLIR.get()); }, 0, 0,
       0, nullptr, nullptr},
      {"FLIR block a byte long", [&] { return ODLoaderBridge::doNewDocumentDataByFLIRData(longFLIR.get()); }, 0, 0,
       0, nullptr, nullptr},
      {"EXIF thumbnail without one", [&] { return ODLoaderBridge::doNewDocumentDataByEXIFThumbnail(source.get()); }, 0,
       0, 0, nullptr, nullptr},
      {"Floyd-Steinberg", [&] { return ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(grey.get(), true); }, 16,
       16, 8, "grey.png (Floyd-Steinberg)",
       [](const ODDataBridgePtr& m) {
         int black = 0;
         for (std::size_t y = 0; y < 16; ++y)
           for (std::size_t x = 0; x < 16; ++x) {
             const int v = levelAt(m, x, y);
             EXPECT_TRUE(v == 0 || v == 255) << v;
             black += v == 0;
           }
         EXPECT_NEAR(black, 128, 16);  // mid grey: about half the dots
       }},
      {"Atkinson", [&] { return ODLoaderBridge::duplicateDocumentDataByFloydSteinberg(dark.get(), false); }, 8, 8, 8,
       "pic.png (Atkinson)", [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 3, 3), 0); }},
      {"ordered dither", [&] { return ODLoaderBridge::duplicateDocumentDataByOrderedDither(dark.get(), 4); }, 8, 8, 8,
       "pic.png (Ordered-Dither)", [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 3, 3), 1); }},
      {"ordered dither of another kind", [&] { return ODLoaderBridge::duplicateDocumentDataByOrderedDither(dark.get(), 3); },
       0, 0, 0, nullptr, nullptr},
      {"image calculator", [&] { return ODLoaderBridge::documentDataByImageCalculator(dark.get(), grey.get()); }, 8, 8,
       32, nullptr, [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 4, 4), 138); }},
      {"images side by side", [&] { return ODLoaderBridge::makeDocumentDataFromImages({dark.get(), tall.get()}, 4, 4, 0); },
       8, 4, 32, "Concat Result",
       [](const ODDataBridgePtr& m) {
         EXPECT_EQ(levelAt(m, 0, 0), 10);   // the first scaled into its cell
         EXPECT_EQ(levelAt(m, 4, 0), 255);  // the second, narrower, is centred: white on its left
         EXPECT_EQ(levelAt(m, 5, 0), 0);
       }},
      {"images stacked", [&] { return ODLoaderBridge::makeDocumentDataFromImages({dark.get(), tall.get()}, 4, 4, 1); },
       4, 8, 32, "Concat Result", [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 0, 0), 10); }},
      {"compared pictures", [&] { return ODLoaderBridge::documentDataForComparePicture(dark.get(), lighter.get()); },
       8, 8, 32, "pic.png (compared)",
       [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 2, 2), 15); }},  // |10 - 25|, factor 1
      {"a picture compared with itself", [&] { return ODLoaderBridge::documentDataForComparePicture(dark.get(), dark.get()); },
       8, 8, 32, nullptr, [](const ODDataBridgePtr& m) { EXPECT_EQ(levelAt(m, 0, 0), 0); }},  // equal: black
      {"an 8-bit picture compared with itself", [&] { return ODLoaderBridge::documentDataForComparePicture(dots.get(), dots.get()); },
       16, 16, 8, "grey.png (Floyd-Steinberg) (compared)",
       [](const ODDataBridgePtr& m) {
         // Equal pixels are index 255 of a white-to-black ramp: black. The record's grey
         // ramp runs from black, so the picture holds the level that index shows.
         EXPECT_EQ(m->docData()->bildPtr()->Palette[255].red, 65535);
         for (std::size_t y = 0; y < 16; ++y)
           for (std::size_t x = 0; x < 16; ++x) ASSERT_EQ(levelAt(m, x, y), 0) << x << "," << y;
       }},
      {"8-bit black and white dots compared with white", [&] { return ODLoaderBridge::documentDataForComparePicture(dots.get(), white.get()); },
       16, 16, 8, nullptr,
       [&](const ODDataBridgePtr& m) {
         // A black dot differs by the whole range (index 0, white); a white one is equal.
         for (std::size_t y = 0; y < 16; ++y)
           for (std::size_t x = 0; x < 16; ++x)
             ASSERT_EQ(levelAt(m, x, y), levelAt(dots, x, y) == 0 ? 255 : 0) << x << "," << y;
       }},
      {"pictures of other sizes compared", [&] { return ODLoaderBridge::documentDataForComparePicture(dark.get(), grey.get()); },
       0, 0, 0, nullptr, nullptr},
      {"movie of a still picture", [&] { return ODLoaderBridge::makeDocumentDataFromMovie(source.get()); }, 0, 0, 0,
       nullptr, nullptr},
      {"merged folder that does not exist", [&] { return ODLoaderBridge::imageNewDocumentDataForMergedFolder(folder.at("none"), nullptr, nullptr, 0); },
       0, 0, 0, nullptr, nullptr},
      {"frames of a still picture", [&] { return ODLoaderBridge::documentDataByMoveAllFrame(source.get()); }, 0, 0, 0,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ODDataBridgePtr made = c.make();
    if (c.width == 0) {
      EXPECT_EQ(made, nullptr);
      continue;
    }
    ASSERT_TRUE(made);
    ODDocumentData* d = made->docData().get();
    EXPECT_EQ(getImageWidth(d), c.width);
    EXPECT_EQ(getImageHeight(d), c.height);
    EXPECT_EQ(d->bildPtr()->BitsProPixel, c.bitsPerPixel);
    if (c.name) {
      EXPECT_EQ(d->fileURL(), c.name);
    }
    if (c.check) c.check(made);
  }
  installGeneralPasteboard(nullptr);
}

// The channels of an RGB picture become grey pictures of their own, in order, named
// after the picture and the channel, sharing one split index.
TEST_F(LoaderTest, ChannelSplitMakesOneGreyImagePerChannel) {
  auto source = pictureModel(5, 3, [](std::size_t x, std::size_t y) { return RGB{int(10 * x), int(20 * y), 99}; });
  const auto channels = ODLoaderBridge::documentDatasByChannelsSplit(source.get());
  ASSERT_EQ(channels.size(), 3u);
  const char* names[] = {"pic.png - Red", "pic.png - Green", "pic.png - Blue"};
  for (int k = 0; k < 3; ++k) {
    ODDocumentData* d = channels[std::size_t(k)]->docData().get();
    EXPECT_EQ(d->fileURL(), names[k]);
    EXPECT_EQ(d->bildPtr()->BitsProPixel, 8);
    EXPECT_EQ(d->bildPtr()->ChannelKind, k);
    EXPECT_EQ(d->bildPtr()->ChannelIndex, channels[0]->docData()->bildPtr()->ChannelIndex);
  }
  EXPECT_EQ(levelAt(channels[0], 4, 2), 40);
  EXPECT_EQ(levelAt(channels[1], 4, 2), 40);
  EXPECT_EQ(levelAt(channels[2], 4, 2), 99);
  EXPECT_TRUE(ODLoaderBridge::documentDatasByChannelsSplit(nullptr).empty());
}

// The QR code reads back as its text with an independent decoder; the EXIF thumbnail
// that exiftool embeds opens as a picture of its own.
TEST_F(LoaderTest, QRCodesAndEXIFThumbnailsAgreeWithIndependentTools) {
  OD_REQUIRE_INSTALLED(test::haveTool("zbarimg"), "zbar-tools");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string text = "Ordalith 2026 - a text of some length to need a larger version";
  auto code = ODLoaderBridge::documentDataWithQRCode(text, 4);
  ASSERT_TRUE(code);
  ASSERT_TRUE(ODSaverBridge::writeDocumentData(code.get(), folder.at("qr.png"), 26));
  EXPECT_EQ(test::captureCommand("zbarimg --quiet --raw " + folder.at("qr.png")), text + "\n");
  // At one pixel per module the picture is exactly as wide as the code: a quarter of the
  // above, and it reads back too (given a quiet zone and enlarged, as a scanner sees it).
  auto single = ODLoaderBridge::documentDataWithQRCode(text, 1);
  ASSERT_TRUE(single);
  EXPECT_EQ(getImageWidth(single->docData().get()) * 4, getImageWidth(code->docData().get()));
  EXPECT_EQ(getImageHeight(single->docData().get()), getImageWidth(single->docData().get()));
  EXPECT_DOUBLE_EQ(single->docData()->bildPtr()->Ydpi, 72.2);
  EXPECT_DOUBLE_EQ(single->docData()->bildPtr()->Xdpi, 72.0);
  ASSERT_TRUE(ODSaverBridge::writeDocumentData(single.get(), folder.at("qr1.png"), 26));

  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (64, 48), (200, 30, 30)).save(d + '/big.jpg', quality=95)
t = Image.new('RGB', (16, 12))
t.putdata([(15 * x, 20 * y, 220) for y in range(12) for x in range(16)])
t.save(d + '/thumb.jpg', quality=95)
q = Image.open(d + '/qr1.png').convert('L')
side = q.size[0]
framed = Image.new('L', (side + 8, side + 8), 255)
framed.paste(q, (4, 4))
framed.resize(((side + 8) * 4, (side + 8) * 4), Image.NEAREST).save(d + '/qr1-framed.png')
)", folder.path));
  EXPECT_EQ(test::captureCommand("zbarimg --quiet --raw " + folder.at("qr1-framed.png")), text + "\n");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + folder.at("thumb.jpg") + "' " +
                               folder.at("big.jpg")));
  auto photo = ODLoaderBridge::documentDataForURL(folder.at("big.jpg"), nullptr);
  ASSERT_TRUE(photo);
  auto thumbnail = ODLoaderBridge::doNewDocumentDataByEXIFThumbnail(photo.get());
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(getImageWidth(thumbnail->docData().get()), 16);
  EXPECT_EQ(getImageHeight(thumbnail->docData().get()), 12);
  // Pixel for pixel what Pillow decodes of the thumbnail ExifTool extracts (the two
  // decoders' colour upsampling may differ by a level or two).
  ASSERT_TRUE(test::runPython(folder.path, R"(
import io, subprocess, sys
from PIL import Image
d = sys.argv[1]
jpeg = subprocess.run(['exiftool', '-b', '-ThumbnailImage', d + '/big.jpg'], capture_output=True, check=True).stdout
open(d + '/extracted.rgb', 'wb').write(Image.open(io.BytesIO(jpeg)).convert('RGB').tobytes())
)", folder.path));
  const auto expected = test::readFileBytes(folder.at("extracted.rgb"));
  ASSERT_EQ(expected.size(), 16u * 12u * 3u);
  CGContextRef c = getCurrentImageContext(thumbnail->docData().get());
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  int worst = 0;
  for (std::size_t y = 0; y < 12; ++y)  // Quartz rows: the first row in memory is the top
    for (std::size_t x = 0; x < 16; ++x)
      for (std::size_t k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(int(base[y * CGBitmapContextGetBytesPerRow(c) + 4 * x + 1 + k]) -
                                         int(expected[(y * 16 + x) * 3 + k])));
  EXPECT_LE(worst, 2);
}

// The pictures of a folder merged sample by sample; a picture of another size and a file
// that is no picture are left out, and the average divides by the pictures merged.
TEST_F(LoaderTest, MergedFolderCombinesThePicturesOfTheFirstSize) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string pictures = folder.at("pictures");
  std::filesystem::create_directory(pictures);
  std::filesystem::create_directory(folder.at("empty"));
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (4, 3), (10, 20, 30)).save(d + '/a.png')
Image.new('RGB', (4, 3), (30, 60, 90)).save(d + '/b.png')
Image.new('RGB', (5, 3), (250, 250, 250)).save(d + '/c.png')
open(d + '/notes.txt', 'w').write('no picture')
)", pictures));
  struct Case {
    std::int32_t kind;
    RGB expected;
  } cases[] = {{0, {20, 40, 60}}, {1, {30, 60, 90}}, {2, {10, 20, 30}}, {4, {30, 60, 94}}, {5, {20, 40, 68}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ProgressLog log;
    auto merged = ODLoaderBridge::imageNewDocumentDataForMergedFolder(pictures, logProgress, &log, c.kind);
    ASSERT_TRUE(merged);
    EXPECT_EQ(getImageWidth(merged->docData().get()), 4);
    EXPECT_EQ(merged->docData()->bildPtr()->BitsProPixel, 32);
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(getCurrentImageContext(merged->docData().get())));
    EXPECT_EQ((RGB{p[1], p[2], p[3]}), c.expected);
    EXPECT_EQ(log.ends, 1);
  }
  EXPECT_EQ(ODLoaderBridge::imageNewDocumentDataForMergedFolder(folder.at("empty"), nullptr, nullptr, 0), nullptr);
}

// Every frame of a movie becomes a frame of an animation of the movie's size.
TEST_F(LoaderTest, MovieBecomesAnAnimation) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  ASSERT_TRUE(test::runCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=10 -t 0.5 "
                               "-c:v mpeg4 -y " + folder.at("clip.mov")));
  auto movie = ODLoaderBridge::documentDataForURL(folder.at("clip.mov"), nullptr);
  ASSERT_TRUE(movie);
  auto animation = ODLoaderBridge::makeDocumentDataFromMovie(movie.get());
  ASSERT_TRUE(animation);
  ODDocumentData* d = animation->docData().get();
  EXPECT_EQ(getImageWidth(d), 64);
  EXPECT_EQ(getImageHeight(d), 48);
  EXPECT_EQ(d->fileURL(), "clip.mov (Animation)");
  ASSERT_EQ(d->bildPtr()->FilmBilderAnz, 5);
  EXPECT_EQ(d->bildPtr()->DelayZeit, 60);
  // The test pattern moves: the first and the last frame differ, and the image shows the first.
  const auto bytesOf = [](CGContextRef c) {
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
    return std::vector<std::uint8_t>(p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c));
  };
  ASSERT_TRUE(getFilmFrameContext(d, 0) && getFilmFrameContext(d, 4));
  EXPECT_NE(bytesOf(getFilmFrameContext(d, 0)), bytesOf(getFilmFrameContext(d, 4)));
  EXPECT_EQ(bytesOf(getFilmFrameContext(d, 0)), bytesOf(getCurrentImageContext(d)));
  EXPECT_EQ(d->bildPtr()->FilmPtr->BildArr[4].DelayZeit, 60);

  // The same movie's frames on one sheet, three to a row: two rows, the first frame at
  // the top left.
  setParamFramesPerRowToMerge(ODImageDocumentDataBridge::sharedContext()->paramPtr(), 3);
  auto sheet = ODLoaderBridge::documentDataByMoveAllFrame(movie.get());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(getImageWidth(sheet->docData().get()), 192);
  EXPECT_EQ(getImageHeight(sheet->docData().get()), 96);
  CGContextRef drawn = getCurrentImageContext(sheet->docData().get());
  CGContextRef first = getFilmFrameContext(d, 0);
  const auto* a = static_cast<const std::uint8_t*>(CGBitmapContextGetData(drawn));
  const auto* b = static_cast<const std::uint8_t*>(CGBitmapContextGetData(first));
  EXPECT_EQ(std::vector<std::uint8_t>(a, a + 64 * 4), std::vector<std::uint8_t>(b, b + 64 * 4));
}

// An animation's frames laid out two to a row, the top row first.
TEST_F(LoaderTest, AllFramesOfAnAnimationOnOneSheet) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_TRUE(test::runPython(folder.path, R"(
import sys
from PIL import Image
d = sys.argv[1]
frames = [Image.new('RGB', (4, 3), c) for c in [(255, 0, 0), (0, 255, 0), (0, 0, 255)]]
frames[0].save(d + '/anim.gif', save_all=True, append_images=frames[1:], duration=100, loop=0, disposal=1)
)", folder.path));
  auto animation = ODLoaderBridge::documentDataForURL(folder.at("anim.gif"), nullptr);
  ASSERT_TRUE(animation);
  setParamFramesPerRowToMerge(ODImageDocumentDataBridge::sharedContext()->paramPtr(), 2);
  auto sheet = ODLoaderBridge::documentDataByMoveAllFrame(animation.get());
  ASSERT_TRUE(sheet);
  ASSERT_EQ(getImageWidth(sheet->docData().get()), 8);
  ASSERT_EQ(getImageHeight(sheet->docData().get()), 6);
  const auto colourAt = [&](std::size_t x, std::size_t y) {
    CGPtr<CGContext> c(ODQCreateBitmapContextForColorModel(8, 6, 32, kODQModelRGB, false));
    CGPtr<CGImage> image(CGBitmapContextCreateImage(getCurrentImageContext(sheet->docData().get())));
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 8, 6), image.get());
    const std::uint8_t* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get())) +
                            (5 - y) * CGBitmapContextGetBytesPerRow(c.get()) + 4 * x;
    return RGB{p[1], p[2], p[3]};
  };
  EXPECT_EQ(colourAt(0, 5), (RGB{255, 0, 0}));  // top left: the first frame
  EXPECT_EQ(colourAt(4, 5), (RGB{0, 255, 0}));
  EXPECT_EQ(colourAt(0, 0), (RGB{0, 0, 255}));  // bottom row: the third

  // A setting below 1 (unset or damaged) counts as one frame per row: a column of three.
  for (const SInt64 perRow : {SInt64(0), SInt64(-4)}) {
    setParamFramesPerRowToMerge(ODImageDocumentDataBridge::sharedContext()->paramPtr(), perRow);
    auto column = ODLoaderBridge::documentDataByMoveAllFrame(animation.get());
    ASSERT_TRUE(column) << perRow;
    EXPECT_EQ(getImageWidth(column->docData().get()), 4) << perRow;
    EXPECT_EQ(getImageHeight(column->docData().get()), 9) << perRow;
  }
}

// The sheet is at most 32,000 pixels tall: 30 frames of 100 x 4,000 by three per row
// give 300 x 32,000 holding 24 frames; frames 4,001 high give 300 x 28,007 holding 21.
// Each frame has a grey of its own, so the last cell shows which frame it holds.
TEST_F(LoaderTest, AllFramesSheetIsCutAtItsTallestHeight) {
  ODBContextManager* shared = ODImageDocumentDataBridge::sharedContext();
  struct Case {
    std::size_t frameHeight;
    SInt64 sheetHeight, framesShown;
  } cases[] = {{4000, 32000, 24}, {4001, 28007, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frameHeight);
    const auto black = [](std::size_t, std::size_t) { return RGB{0, 0, 0}; };
    auto animation = pictureModel(100, c.frameHeight, black);
    auto frame = pictureModel(100, c.frameHeight, black);
    ODDocumentData* d = animation->docData().get();
    ASSERT_TRUE(makeGIFAnimationFromDocument(shared, d));
    while (getDocFilmFrameCount(d) < 30) ASSERT_TRUE(appendFilmFrameFromDocument(d, frame->docData().get(), false));
    for (SInt64 k = 0; k < 30; ++k) {
      CGContextRef f = getDocFilmFrameContext(d, k);
      ASSERT_TRUE(f);
      std::memset(CGBitmapContextGetData(f), int(8 * k + 7), CGBitmapContextGetBytesPerRow(f) * c.frameHeight);
    }
    setParamFramesPerRowToMerge(shared->paramPtr(), 3);
    auto sheet = ODLoaderBridge::documentDataByMoveAllFrame(animation.get());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(getImageWidth(sheet->docData().get()), 300);
    ASSERT_EQ(getImageHeight(sheet->docData().get()), c.sheetHeight);
    // Quartz rows run up: the last row of cells is at the bottom, its last cell right.
    EXPECT_EQ(levelAt(sheet, 250, 10), int(8 * (c.framesShown - 1) + 7));
    EXPECT_EQ(levelAt(sheet, 50, std::size_t(c.sheetHeight) - 10), 7);  // the first frame, top left
  }
}

// A bitmap becomes an image of its depth, size, pixels and resolution under the given
// name; varying alpha becomes the alpha context. (A horizontal resolution twice the
// vertical one would be taken for a fax of half height and rescaled, as files are.)
TEST_F(LoaderTest, ImagesFromBitmaps) {
  CGPtr<CGContext> grey(ODQCreateGrayBitmapContext(5, 3, 8));
  static_cast<std::uint8_t*>(CGBitmapContextGetData(grey.get()))[2] = 77;
  std::vector<RGBColor> palette(256, RGBColor{1, 2, 3});
  auto fromGrey = ODLoaderBridge::documentDataWithContext(grey.get(), palette.data(), 150, 100);
  ASSERT_TRUE(fromGrey);
  ODDocumentData* d = fromGrey->docData().get();
  EXPECT_EQ(d->bildPtr()->BitsProPixel, 8);
  EXPECT_EQ(d->bildPtr()->Xdpi, 150);
  EXPECT_EQ(d->bildPtr()->Ydpi, 100);
  // With a palette the bitmap itself becomes the picture; the name stays as the new
  // model had it (none, which the finishing calls "Untitled").
  EXPECT_EQ(getCurrentImageContext(d), grey.get());
  EXPECT_EQ(d->fileURL(), "Untitled");

  auto source = imageModel(4, 2);
  CGContextRef rgb = getCurrentImageContext(source->docData().get());
  auto named = ODLoaderBridge::documentDataWithContext(rgb, "scan.png", 72, 72);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->docData()->fileURL(), "scan.png");
  EXPECT_EQ(pixelsOf(named.get()), pixelsOf(source.get()));
  EXPECT_EQ(getCurrentAlphaContext(named->docData().get()), nullptr);

  CGPtr<CGImage> snapshot(CGBitmapContextCreateImage(rgb));
  auto fromImage = ODLoaderBridge::documentDataWithImage(snapshot.get(), "", 72, 72);
  ASSERT_TRUE(fromImage);
  EXPECT_EQ(getImageWidth(fromImage->docData().get()), 4);
  EXPECT_EQ(ODLoaderBridge::documentDataWithContext(nullptr, "x", 72, 72), nullptr);

  // A bitmap whose alpha varies: an opaque picture with the alpha kept as the mask,
  // inverted (255 transparent).
  CGPtr<CGContext> argb(ODQCreateARGBBitmapContext(2, 1));
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(argb.get()));
  const std::uint8_t pixels[8] = {255, 200, 100, 50, 0, 0, 0, 0};  // opaque, then fully transparent
  std::memcpy(px, pixels, sizeof pixels);
  auto withAlpha = ODLoaderBridge::documentDataWithContext(argb.get(), "alpha.png", 72, 72);
  ASSERT_TRUE(withAlpha);
  CGContextRef mask = getCurrentAlphaContext(withAlpha->docData().get());
  ASSERT_TRUE(mask);
  const auto* m = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  EXPECT_EQ(m[0], 0);
  EXPECT_EQ(m[1], 255);
  EXPECT_EQ(withAlpha->docData()->bildPtr()->BitsProPixel, 32);
}

// The clipboard's data may come from any program: the placement rectangle is taken only
// at its exact size, the region archive only when it holds nothing but region classes.
TEST_F(LoaderTest, ClipboardDataIsCheckedBeforeUse) {
  const double rect[4] = {1, 2, 30, 40};
  std::vector<std::uint8_t> bytes(sizeof rect);
  std::memcpy(bytes.data(), rect, sizeof rect);
  ASSERT_TRUE(ODLoaderBridge::clipboardPlacementRect(bytes));
  EXPECT_EQ(ODLoaderBridge::clipboardPlacementRect(bytes)->size.height, 40);
  for (std::size_t size : {0u, 16u, 31u, 33u, 64u}) {
    std::vector<std::uint8_t> other(size, 0);
    EXPECT_FALSE(ODLoaderBridge::clipboardPlacementRect(other)) << size;
  }
  bytes[31] = 0x7F, bytes[30] = 0xF8;  // NaN height
  EXPECT_FALSE(ODLoaderBridge::clipboardPlacementRect(bytes));

  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{10, 10});
  region->addRect(CGRectMake(2, 3, 4, 5));
  const auto archive = KeyedArchiver::archivedDataWithRootObject(ArchivedSelectionRegion(region));
  auto decoded = ODLoaderBridge::clipboardRegion(archive);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bounds().size.width, 4);
  // A colour is a perfectly good archive, but not a region.
  const auto colour = KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::yellowColor());
  EXPECT_EQ(ODLoaderBridge::clipboardRegion(colour), nullptr);
  EXPECT_EQ(ODLoaderBridge::clipboardRegion({1, 2, 3}), nullptr);
}

// New images take the colour table of their kind (the resources' tables read in their
// big-endian layout); a depth no document has, or a size no picture may have, is refused
// before anything is allocated.
TEST_F(LoaderTest, NewDocumentPalettesAndRefusedShapes) {
  ODBContextManager* shared = ODImageDocumentDataBridge::sharedContext();
  const RGBColor sentinel{1, 2, 3}, white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  const auto web = [](int i) {  // the web table: white first, each channel down by 0x33
    const UInt16 step = 0x3333;
    return RGBColor{UInt16(0xFFFF - step * (i / 36)), UInt16(0xFFFF - step * (i / 6 % 6)),
                    UInt16(0xFFFF - step * (i % 6))};
  };
  struct Case {
    SInt32 depth, kind;
    std::vector<std::pair<int, RGBColor>> entries;  // index and colour
  };
  const Case cases[] = {
      {1, 3, {{0, web(0)}, {1, web(1)}, {100, web(100)}, {215, black}, {216, black}, {255, black}}},
      {8, 3, {{0, white}, {43, web(43)}, {250, black}}},
      {8, 4, {{0, black}, {7, RGBColor{0xC0C0, 0xC0C0, 0xC0C0}}, {10, black}, {255, white}}},
      // The handheld's system palette: green steps first (FFCCFF), as palmtopnm reads it.
      {8, 5, {{0, white}, {1, RGBColor{0xFFFF, 0xCCCC, 0xFFFF}}, {6, RGBColor{0xFFFF, 0xFFFF, 0xCCCC}}}},
      {1, 2, {{0, white}, {1, black}}},
      {8, 9, {{0, sentinel}, {255, sentinel}}},   // no such kind: the palette stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " bits, kind " << c.kind);
    std::vector<RGBColor> palette(256, sentinel);
    if (c.depth <= 8) loadNewDocumentPalette(c.depth, c.kind, palette.data());
    for (const auto& [index, colour] : c.entries) {
      const RGBColor& got = palette[std::size_t(index)];
      EXPECT_TRUE(got.red == colour.red && got.green == colour.green && got.blue == colour.blue)
          << index << ": " << got.red << " " << got.green << " " << got.blue;
    }
  }
  // 16 bits: a grey 16-bit picture and no palette.
  auto deep = ODImageDocumentDataBridge::create();
  ODDocumentData* d = deep->docData().get();
  std::fill(std::begin(d->bildPtr()->Palette), std::end(d->bildPtr()->Palette), sentinel);
  ASSERT_TRUE(createNewDocument(shared, d, 16, 3, 4, 3, 72, false));
  EXPECT_EQ(d->bildPtr()->BitsProPixel, 16);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d)), 16u);
  EXPECT_EQ(d->bildPtr()->Palette[255].blue, sentinel.blue);

  struct Refused {
    SInt32 depth;
    SInt64 width, height;
  };
  const Refused refused[] = {{3, 4, 4}, {24, 4, 4}, {0, 4, 4}, {128, 4, 4}, {32, 0, 4}, {32, 4, -1},
                             {64, SInt64(1) << 20, SInt64(1) << 20}, {32, SInt64(1) << 40, 1}};
  for (const Refused& r : refused) {
    auto model = ODImageDocumentDataBridge::create();
    ODDocumentData* d = model->docData().get();
    const SInt64 depthBefore = d->bildPtr()->BitsProPixel;
    EXPECT_FALSE(createNewDocument(shared, d, r.depth, 0, r.width, r.height, 72, false))
        << r.depth << " " << r.width << "x" << r.height;
    EXPECT_EQ(d->bildPtr()->BitsProPixel, depthBefore);
  }
}

}  // namespace
}  // namespace od
