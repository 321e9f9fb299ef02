// The brightness dialog on real documents: the fields show each value less 100, a grey
// image gets one brightness and one contrast row feeding all three channels, and the
// full-screen notice carries the values the image window applies.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class BrightnessDialogWindow : public testsupport::DataBridgeCommands {};

using S = ODBrightnessDialogState;

// Each row's slider and field carry the row's tag.
template <typename W>
W* tagged(QObject* window, int tag) {
  for (W* w : window->findChildren<W*>())
    if (w->property("tag").toInt() == tag) return w;
  return nullptr;
}

TEST_F(BrightnessDialogWindow, FieldsShowValuesLessOneHundredAndGreyImagesFeedThreeChannels) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ensureTestApplication();
  pillow("Image.new('L', (64, 48), 90).save(d + '/grey.png')\n"
         "Image.new('RGB', (64, 48), (90, 40, 20)).save(d + '/colour.png')\n");
  auto grey = open("grey.png");
  auto colour = open("colour.png");
  ASSERT_TRUE(grey && colour);

  ODBrightnessDialog c;
  c.setDocumentData(colour);
  ASSERT_TRUE(c.window());
  c.prepareToShow();
  ODBrightnessDialog g;
  g.setDocumentData(grey);
  ASSERT_TRUE(g.window());
  g.prepareToShow();
  ASSERT_TRUE(g.isMonochromeImage());
  ASSERT_FALSE(c.isMonochromeImage());
  EXPECT_LT(g.window()->sizeHint().height(), c.window()->sizeHint().height()) << "the grey dialog is shorter";

  QStringList greyLabels;
  for (QLabel* l : g.window()->findChildren<QLabel*>())
    if (l->isVisibleTo(g.window()) && l->buddy()) greyLabels << l->text();
  EXPECT_EQ(greyLabels, (QStringList{"Brightness", "Contrast"}));

  // Typing 50 into the brightness field stores 150 for all three channels of the grey
  // image; the colour image's red alone moves.
  for (ODBrightnessDialog* d : {&g, &c}) {
    auto* window = qobject_cast<QDialog*>(d->window());
    auto* slider = tagged<QSlider>(window, 100);
    auto* field = tagged<QLineEdit>(window, 100);
    ASSERT_TRUE(slider && field);
    EXPECT_EQ(field->text(), "0");
    field->setText("50");
    emit field->editingFinished();
    EXPECT_EQ(d->brightnessRed(), 150);
    EXPECT_EQ(slider->value(), 150);
    field->setText("180");  // beyond the range: 200 stored, 100 shown
    emit field->editingFinished();
    EXPECT_EQ(d->brightnessRed(), 200);
    EXPECT_EQ(field->text(), "100");
  }
  EXPECT_EQ(g.brightnessGreen(), 200);
  EXPECT_EQ(g.brightnessBlue(), 200);
  EXPECT_EQ(c.brightnessGreen(), 100);

  // The notice the full-screen preview sends: every value as an integer, posted once
  // per change and not at all for an arrow press at the range's end.
  int posts = 0;
  long long postedBlue = -1;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODBrightnessDidChange",
      ODNotificationCenter::InfoObserver([&](const ODNotificationCenter::Notification& n) {
        ++posts;
        if (const long long* v = userInfoValue<long long>(n.userInfo, "brightnessBlue")) postedBlue = *v;
      }),
      grey.get());
  g.setIsFullScreenPreview(true);
  posts = 0;
  g.sliderAskEncreaseValue(100, 10);
  EXPECT_EQ(posts, 0) << "at 200 the up arrow changes nothing";
  g.sliderAskDecreaseValue(100, 10);
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(postedBlue, 190);
  ODNotificationCenter::defaultCenter().removeObserver(token);
  g.setIsFullScreenPreview(false);
}

}  // namespace
}  // namespace od
