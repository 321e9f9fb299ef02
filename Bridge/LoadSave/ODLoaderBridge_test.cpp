#include "Bridge/LoadSave/ODLoaderBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Backend/Formats/Native/PackageObjects.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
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
  // A join gives a new image only when one was made: a split in the same window joins
  // back in place.
  ASSERT_TRUE(splitChannelsSideBySide(context, source->docData().get(), 0, 1));
  EXPECT_EQ(ODLoaderBridge::documentDataByChannelsJoin(source.get()), nullptr);
  EXPECT_EQ(getImageWidth(source->docData().get()), 6);
  // Routines the core does not offer yet fail the common way.
  EXPECT_TRUE(ODLoaderBridge::documentDatasByChannelsSplit(source.get()).empty());
  EXPECT_EQ(ODLoaderBridge::documentDataFromResourceFile(), nullptr);
  EXPECT_EQ(ODLoaderBridge::documentDataFromClipboard(), nullptr);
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
  CGContextRef image = getCurrentImageContext(d);
  ASSERT_NE(image, grey.get());  // the caller keeps its bitmap
  EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(image))[2], 77);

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

}  // namespace
}  // namespace od
