/*
 * Holds the two ways of applying an adjustment set against each other: applyImageEffects on the
 * bridge, and the set's own applyToBildPtr on the document record. The first test runs one set
 * through both on equal pictures and compares size and pixels, then narrows the bridge's way by a
 * type list. The second uses the core way alone on a film and compares a hash of each frame before
 * and after. Pictures, parameters, context and undo manager come from the shared fixture.
 */
#include <gtest/gtest.h>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

using namespace testsupport;

class ImageDataAdjustments : public DataBridgeCommands {};

// The open image's form of a set and the core's give the same pixels and size; the
// open image records its steps, and a type list leaves the other effects out.
TEST_F(ImageDataAdjustments, OpenImageAndCoreRecordAgree) {
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  // The order is settled once, before either run, so both ways walk the same sequence of effects.
  set.sortInDefaultOrder();
  auto* color = static_cast<ODImageEffectBrightnessContrast*>(set.fetchEffectOfType(kEffectBrightnessContrast));
  color->brightnessAll = 115;
  color->hueR = 12;
  auto* levels = static_cast<ODImageEffectLevels*>(set.fetchEffectOfType(kEffectLevels));
  levels->low = 15;
  levels->medium = 0.8;
  auto* balance = static_cast<ODImageEffectColorBalance*>(set.fetchEffectOfType(kEffectColorBalance));
  balance->midtonesCyanRed = 0.3;
  auto* white = static_cast<ODImageEffectWhiteCorrection*>(set.fetchEffectOfType(kEffectWhiteCorrection));
  white->color = ArchivedColor::colorWithCalibratedRed(0.9, 0.95, 0.8, 1);
  // These three fractions, with the other crop values left as the default set has them, keep half
  // of each side: 20 by 16 becomes 10 by 8, as asserted below.
  auto* crop = set.cropEffect();
  crop->topX = 0.25;
  crop->bottomX = 0.75;
  crop->rightX = 0.5;

  // Each way gets its own fresh picture, as both change the pixels in place.
  auto open = picture(20, 16);
  open->applyImageEffects(set);
  auto core = picture(20, 16);
  set.applyToBildPtr(core->docData().get(), context);

  ODDocumentData* a = open->docData().get();
  ODDocumentData* b = core->docData().get();
  // The sizes are asserted and not merely expected: the pixel loop below runs to 10 by 8 and must
  // not start on a picture of another size.
  ASSERT_EQ(getDocImageWidth(a), 10);
  ASSERT_EQ(getDocImageHeight(a), 8);
  ASSERT_EQ(getDocImageWidth(b), 10);
  ASSERT_EQ(getDocImageHeight(b), 8);
  CGContextRef ca = getCurrentImageContext(a), cb = getCurrentImageContext(b);
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 10; ++x) ASSERT_EQ(rgbAt(ca, x, y), rgbAt(cb, x, y)) << x << "," << y;
  EXPECT_TRUE(manager->canUndo());

  // The set still holds the crop, so a width that stays 20 shows that the type list kept it out.
  auto onlyLevels = picture(20, 16);
  const std::set<unsigned> types{kEffectLevels};
  onlyLevels->applyImageEffects(set, &types);
  EXPECT_EQ(getDocImageWidth(onlyLevels->docData().get()), 20);
}

// On a GIF-like film with the all-frames setting, the levels effect's core form changes
// every frame and leaves the frame that was current current.
TEST_F(ImageDataAdjustments, LevelsChangeEveryFrameOfAFilm) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Frame k holds (23x + 7y + 60k) mod 256, so the frames differ: the pixel at x = 1, y = 2 is 37,
  // 97 and 157 in turn.
  pillow("y, x = np.mgrid[0:6, 0:10]\n"
         "frames = [Image.fromarray(((x * 23 + y * 7 + 60 * k) % 256).astype(np.uint8), 'L') for k in range(3)]\n"
         "frames[0].save(d + '/film.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)\n");
  auto bridge = open("film.gif");
  ASSERT_TRUE(bridge);
  ODDocumentData* d = bridge->docData().get();
  ASSERT_EQ(getDocFilmFrameCount(d), 3);
  // Every call starts from the same seed, so two hashes of one frame can be compared directly.
  auto frameHash = [&](SInt64 frame) {
    std::uint64_t h = 1469598103934665603ULL;
    hashContext(&h, getDocFilmFrameContext(d, frame));
    return h;
  };
  const std::uint64_t before[3] = {frameHash(0), frameHash(1), frameHash(2)};
  // The middle frame is chosen because a loop that ended on the first or last frame would then
  // fail the check of the current frame.
  bridge->doFilmSelectFrame(1);
  // The setting is on only around the apply and is put back to 0 before the checks.
  setParamAppliesLevelsForAllFrames(params, 1);
  ODImageEffects set;
  auto levels = std::make_shared<ODImageEffectLevels>();
  levels->low = 40;
  levels->high = 200;
  set.addEffect(levels);
  set.applyToBildPtr(d, context);
  setParamAppliesLevelsForAllFrames(params, 0);
  EXPECT_EQ(getDocCurrentFilmFrame(d), 1);
  for (SInt64 frame = 0; frame < 3; ++frame) EXPECT_NE(frameHash(frame), before[frame]) << frame;
}

}  // namespace
}  // namespace od
