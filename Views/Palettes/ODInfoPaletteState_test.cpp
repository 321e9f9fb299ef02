#include "Views/Palettes/ODInfoPaletteState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Backend/Utils/SizedBlock.h"

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using namespace testsupport;

class InfoPaletteState : public DataBridgeCommands {
 protected:
  // Records "will key" / "did key" of the palette's keys while it lives.
  std::vector<std::string> events;
  void watch(ODInfoPaletteState& state) {
    std::vector<std::string> keys = ODInfoPaletteState::informationKeys();
    for (const char* k : {"EXIF", "XMP", "EXIFToolInfo", "selectedTag", "commentText", "GPSPreview"}) keys.push_back(k);
    for (const std::string& key : keys)
      state.addObserver(key, [this](const std::string& k, KeyValueChange c) {
        events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
      });
  }
  std::size_t count(const std::string& event) const { return std::size_t(std::count(events.begin(), events.end(), event)); }
};

// A grey JPEG that Pillow wrote and ExifTool gave a position: the palette names its
// colours and shows the latitude ExifTool reads back.
TEST_F(InfoPaletteState, GreyJPEGWithGPS) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  pillow("Image.new('L', (64, 48), 90).save(d + '/grey.jpg', quality=90)\n");
  const std::string file = folder.path + "/grey.jpg";
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=48.8583701 -GPSLatitudeRef=S "
                               "-GPSLongitude=2.2944813 -GPSLongitudeRef=E '" + file + "'"));
  bool ok = false;
  const double latitude = std::stod(test::captureCommand("exiftool -n -s3 -GPSLatitude '" + file + "'", &ok));
  ASSERT_TRUE(ok);
  auto bridge = open("grey.jpg");
  ASSERT_TRUE(bridge);
  ODInfoPaletteState state;
  state.setDocumentData(bridge);
  EXPECT_EQ(state.colors(), "256 Grays (8 Bit)");
  const ODInfoPaletteState::GPSPreview& gps = state.GPSPreviewValues();
  ASSERT_TRUE(gps.hasGPSCoordinate);
  EXPECT_NEAR(gps.direction1 == 2 ? -gps.latitude : gps.latitude, latitude, 1e-6);
  EXPECT_EQ(gps.direction1, 2);
  EXPECT_FALSE(gps.hasLocation);
  EXPECT_EQ(state.fileFormat(), bridge->infoForKey(6));
  EXPECT_FALSE(state.EXIF().string.empty());

  state.setDocumentData(nullptr);
  EXPECT_EQ(state.colors(), "");
  EXPECT_FALSE(state.GPSPreviewValues().hasGPSCoordinate);
}

TEST_F(InfoPaletteState, CompressionOfTheFileLength) {
  auto bridge = modelOf(solidContext(1000, 500, 1, 2, 3));  // 32 bits: 2,000,000 bytes
  bridge->docData()->bildPtr()->Quelllaenge = 100000;
  ODInfoPaletteState state;
  state.setDocumentData(bridge);
  EXPECT_EQ(state.compression(), "1:20");
  EXPECT_EQ(state.valueForKey("compression"), "1:20");
}

// The user's typing keeps the page and becomes the comment with an undo step; a
// comment set elsewhere selects the "Comment" page and shows its end.
TEST_F(InfoPaletteState, CommentTypingAndCommentsFromElsewhere) {
  auto bridge = picture();
  ODInfoPaletteState state;
  state.setDocumentData(bridge);
  state.selectTab(ODInfoPaletteState::kEXIF);
  state.textDidChange("typed");
  EXPECT_EQ(bridge->comment().value_or(""), "typed");
  EXPECT_EQ(state.selectedTag(), ODInfoPaletteState::kEXIF);
  EXPECT_EQ(state.commentText(), "typed");
  EXPECT_FALSE(state.settingComment());
  EXPECT_TRUE(manager->canUndo());

  bridge->setComment(std::string("distance 12 px"));
  EXPECT_EQ(state.selectedTag(), ODInfoPaletteState::kComment);
  EXPECT_EQ(state.commentText(), "distance 12 px");
  EXPECT_TRUE(state.scrollCommentToEnd());
  state.selectTab(9);
  EXPECT_EQ(state.selectedTag(), ODInfoPaletteState::kComment) << "an unknown tag selects nothing";
}

// The same image twice sends nothing; new EXIF data refreshes the metadata pages but
// not the "Image" page; other changes refresh every information key.
TEST_F(InfoPaletteState, NoticesFollowTheirCauses) {
  auto bridge = picture();
  ODInfoPaletteState state;
  watch(state);
  state.setDocumentData(bridge);
  EXPECT_EQ(count("did size"), 1u);
  EXPECT_EQ(count("did EXIF"), 1u);
  events.clear();
  state.setDocumentData(bridge);
  EXPECT_TRUE(events.empty());

  bridge->sendChangePair("exifDataPtr");
  EXPECT_EQ(count("did EXIF"), 1u);
  EXPECT_EQ(count("did EXIFToolInfo"), 1u);
  EXPECT_EQ(count("did size"), 0u);
  events.clear();
  bridge->sendChangePair("imageXDpi");
  EXPECT_EQ(count("did size"), 1u);
  EXPECT_EQ(count("did spotlightComment"), 1u);
  EXPECT_EQ(count("did EXIF"), 0u);
  // A save gave the image another file: its length is read again.
  events.clear();
  bridge->docData()->bildPtr()->Quelllaenge = 2048;
  bridge->sendChangePair("fileLength");
  EXPECT_EQ(count("did fileLength"), 1u);
  EXPECT_EQ(state.fileLength(), bridge->infoForKey(7));
  EXPECT_NE(state.fileLength(), "");

  // An image that closes leaves the palette empty.
  bridge.reset();
  manager.reset();
  EXPECT_EQ(state.size(), "");
  state.setDocumentData(nullptr);
}

// The ExifTool report is read once per image and once more after new EXIF data, not at
// every read of the page.
TEST_F(InfoPaletteState, ExifToolTextIsReadOncePerEXIFChange) {
  auto bridge = picture();
  T_BildRecS* r = bridge->docData()->bildPtr();
  const auto setReport = [r](const std::string& text) {
    freeSizedBlock(&r->EXIFTOOLPtr);
    r->EXIFTOOLPtr = allocateSizedBlock(text.size() + 1);
    std::memcpy(r->EXIFTOOLPtr, text.c_str(), text.size() + 1);
    r->EXIFTOOLValid = 1;
  };
  setReport("File\nFile Name\tharbour.jpg\n");
  ODInfoPaletteState state;
  state.setDocumentData(bridge);
  EXPECT_NE(state.EXIFToolInfo().string.find("harbour.jpg"), std::string::npos);
  setReport("File\nFile Name\tchanged.jpg\n");
  EXPECT_NE(state.EXIFToolInfo().string.find("harbour.jpg"), std::string::npos) << "kept, not read again";
  bridge->sendChangePair("exifDataPtr");
  EXPECT_EQ(r->EXIFTOOLValid, 0) << "new EXIF data: the report is made again at the next read";
  EXPECT_EQ(state.EXIFToolInfo().string.find("harbour.jpg"), std::string::npos);
}

TEST_F(InfoPaletteState, FollowsTheMainWindowOnlyWhenAsked) {
  const std::vector<CGRect> screens{CGRectMake(0, 40, 1000, 700)};
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(false, "ODInfoFollowMainWindow");
  EXPECT_FALSE(ODInfoPaletteState::toolboxTopLeft(CGPointMake(100, 500), 300, screens));
  defaults.setBool(true, "ODInfoFollowMainWindow");
  struct Case {
    CGPoint p;
    CGPoint expected;
  };
  const Case cases[] = {
      {{100, 500}, {100, 500}},  // the palette's bottom at 200 stays on the screen
      {{100, 200}, {100, 300}},  // it would reach below 40 (and below 0): raised onto the lowest edge
  };
  for (const Case& c : cases) {
    const auto got = ODInfoPaletteState::toolboxTopLeft(c.p, 300, screens);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected) << c.p.y;
  }
  // Beside the window: under it when it fits, else right of it, else left of it, else
  // raised onto the lowest edge.
  struct Beside {
    CGRect window;
    CGPoint expected;
  };
  const Beside beside[] = {
      {CGRectMake(100, 400, 300, 200), {100, 396}},  // room below (the palette is 200 x 300)
      {CGRectMake(100, 100, 300, 600), {404, 700}},  // a tall window: right of it
      {CGRectMake(600, 100, 300, 600), {396, 700}},  // no room on the right: left of it
      {CGRectMake(0, 40, 1000, 700), {0, 300}},       // the whole screen: the lowest edge, as above
  };
  for (const Beside& c : beside) {
    const auto got = ODInfoPaletteState::paletteTopLeftBesideWindow(c.window, CGSizeMake(200, 300), screens);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.expected) << c.window.origin.x << "," << c.window.size.height;
  }
  defaults.removeObjectForKey("ODInfoFollowMainWindow");
}

}  // namespace
}  // namespace od
