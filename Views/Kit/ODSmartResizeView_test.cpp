/*
 * Checks the smart-resize bar from its plain rules up to its widgets. The rule tests feed numbers
 * straight into the layout, sorting, arrow and slider functions and need no application. The
 * widget tests share a fixture that makes sure an application exists, then build real bars, groups
 * and controls and compare geometry, menu items and rendered pixels. The long bar test runs as one
 * sequence: each resize starts from the positions the previous layout left, and the menu checks
 * rely on the last, narrowest width.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODSmartResizeView.h"

namespace od {
namespace {

struct Group {
  double min;
  bool fixed;
};

// Builds the layout's input in the order given, since smartResizeLayout expects groups already
// sorted. left and y stay 0, so every expected frame sits at y 0 with height 20.
std::vector<ODSmartGroupLayout> groupsOf(std::initializer_list<Group> groups) {
  std::vector<ODSmartGroupLayout> out;
  for (const Group& g : groups) {
    ODSmartGroupLayout l;
    l.minSize = {g.min, 20};
    l.currentSize = {g.min, 20};
    l.fixedSize = g.fixed;
    out.push_back(l);
  }
  return out;
}

TEST(ODSmartResizeRules, StretchHideAndReserve) {
  // widths are the expected frame widths, hidden groups included; extra is what each stretchable
  // group gains. In the first case 300 − (50 + 40 + 30 + 60) = 120, shared by two stretchable
  // groups, gives 60 each.
  struct Case {
    const char* what;
    std::vector<ODSmartGroupLayout> groups;
    double width;
    std::vector<double> widths;
    std::vector<bool> hidden;
    double reserve, extra;
  };
  const Case cases[] = {
      {"wide enough: only stretchable groups grow, equally",
       groupsOf({{50, true}, {40, false}, {30, true}, {60, false}}), 300, {50, 100, 30, 120},
       {false, false, false, false}, 0, 60},
      {"exactly the sum is too narrow: the reserve hides the last group",
       groupsOf({{50, true}, {40, false}, {30, true}}), 120, {50, 40, 30}, {false, false, true}, 16, 0},
      {"narrower still: every group past width minus 16 is hidden",
       groupsOf({{50, true}, {40, false}, {30, true}}), 89, {50, 40, 30}, {false, true, true}, 16, 0},
      {"all fixed: nothing stretches, whatever the width",
       groupsOf({{50, true}, {30, true}}), 500, {50, 30}, {false, false}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The layout writes its results into the groups, so it works on a copy of the constant case.
    std::vector<ODSmartGroupLayout> groups = c.groups;
    const ODSmartLayoutResult r = smartResizeLayout(groups, c.width);
    EXPECT_EQ(r.reserve, c.reserve);
    EXPECT_EQ(r.extra, c.extra);
    // x also advances over hidden groups: they still get a frame after their neighbour. At width
    // 120 the limit is 120 − 16 = 104, and the third group, from 90 to 120, is hidden but keeps
    // that frame.
    double x = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].frame, CGRectMake(x, 0, c.widths[i], 20)) << i;
      EXPECT_EQ(groups[i].hidden, c.hidden[i]) << i;
      x += c.widths[i];
    }
  }
  // Ordered by the whole part of the left edge; equal keys keep their order.
  EXPECT_EQ(smartSortedOrder({30.9, 10.2, 30.1, -0.5, 0.7}), (std::vector<std::size_t>{3, 4, 1, 0, 2}));
  // The strip starts at 200 − 16 = 184 and the 9 wide image leaves 7 over, so x is 184 + 3.5 =
  // 187.5; y is (30 − 9) / 2.
  EXPECT_EQ(smartArrowRect({200, 30}, {9, 9}, 16), CGRectMake(200 - 12.5, 10.5, 9, 9));
}

TEST(ODSmartResizeRules, SliderSizesFromHalfToTwice) {
  const char* expected[] = {"64 x 64",   "77 x 77",   "90 x 90",   "102 x 102", "115 x 115", "128 x 128",
                            "149 x 149", "171 x 171", "192 x 192", "213 x 213", "235 x 235", "256 x 256"};
  // Tags 0–5 climb from 0.5 by 0.1 and tags 6–11 from 1 by 1/6. Tag 3 is 0.8 × 128 = 102.4, shown
  // as 102; tag 6 is 7/6 × 128, shown as 149.
  for (int tag = 0; tag < kODSmartSliderItemCount; ++tag)
    EXPECT_EQ(smartSliderTitle(smartSliderValue(tag, 0.5, 2)), expected[tag]) << tag;
}

// Both overloads reduce a colour to 8 bits per channel, so a rendered pixel can be compared
// exactly with a colour held in finer components. The reference must not be null.
QRgb rgb(const QColor& c) { return c.rgba(); }
QRgb rgb(const ODColorRef& c) { return toQColor(*c).rgba(); }

class ODSmartResizeWidgets : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is made.
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODSmartResizeWidgets, BarLaysOutGroupsAndOffersTheHiddenOnesInItsMenu) {
  ODSmartResizeView bar;
  bar.resize(600, 30);
  bar.show();  // resized while shown, the bar lays its groups out at once
  // Made out of order: the layout orders them by their left edge.
  auto* sizes = new ODSmartResizeSubview(&bar);
  sizes->setGeometry(300, 5, 60, 20);
  auto* slider = new ODSizeSlider(0.5, 2, sizes);
  slider->setTitle("Size");
  auto* label = new ODSmartResizeStretchSubview(QSize(80, 20), &bar);
  label->move(10, 5);
  new QLabel("::Zoom:", label);
  auto* spacer = new ODSmartResizeEmptyView(QSize(40, 20), &bar);
  spacer->move(100, 5);
  auto* toggle = new ODSmartResizeSubview(&bar);
  toggle->setGeometry(200, 5, 50, 20);
  auto* check = new QPushButton("Grid", toggle);
  check->setCheckable(true);
  check->setChecked(true);
  auto* supplied = new ODSmartResizeSubview(&bar);
  supplied->setGeometry(400, 5, 30, 20);
  // Declared after the bar, so it is destroyed first; the group holds it through a QPointer, which
  // then clears itself.
  QAction suppliedItem("Ready made");
  supplied->setMenuItem(&suppliedItem);

  bar.resizeSubviews();  // minimum 80 + 40 + 50 + 60 + 30 = 260; 340 over two stretchables
  EXPECT_EQ(bar.sortedSubviews(),
            (std::vector<ODSmartResizeSubview*>{label, spacer, toggle, sizes, supplied}));
  // 340 / 2 = 170 goes to each stretchable group: 80 + 170 = 250 and 40 + 170 = 210, which puts
  // the fixed group at 460. The y of 5 is kept.
  EXPECT_EQ(label->geometry(), QRect(0, 5, 250, 20));
  EXPECT_EQ(spacer->geometry(), QRect(250, 5, 210, 20));
  EXPECT_EQ(toggle->geometry(), QRect(460, 5, 50, 20));
  EXPECT_FALSE(bar.hasHiddenViews());
  EXPECT_EQ(bar.rightOffset(), 0);
  EXPECT_EQ(bar.menu()->actions().size(), 0);

  bar.resize(140, 30);  // 80 + 40 fit in 140 − 16; the rest is hidden
  EXPECT_TRUE(toggle->isHidden());
  EXPECT_FALSE(spacer->isHidden());
  EXPECT_EQ(bar.rightOffset(), 16);
  // The limit is now 100 − 16 = 84, so only the label's 80 fits.
  bar.resize(100, 30);  // the spacer is hidden too, but never listed
  ASSERT_TRUE(spacer->isHidden());
  // The second round shows that destroying the first menu leaves the supplied item alive and
  // usable.
  for (int round = 0; round < 2; ++round) {
    auto menu = bar.menu();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Grid");
    EXPECT_TRUE(items[0]->isChecked());
    // The group has no label, so its item has no text; the slider's own title does not replace it.
    EXPECT_EQ(items[1]->text(), "");
    ASSERT_NE(items[1]->menu(), nullptr);
    ASSERT_EQ(items[1]->menu()->actions().size(), 12);
    EXPECT_EQ(items[1]->menu()->actions()[11]->text(), "256 x 256");
    EXPECT_EQ(items[2], &suppliedItem);  // the same supplied item each time

    items[0]->trigger();  // clicks the button
    EXPECT_FALSE(check->isChecked());
    // The second click checks the button again, which the next round expects at its start.
    items[0]->trigger();
    items[1]->menu()->actions()[3]->trigger();
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);
  }
  // A bound slider takes its value through the binding.
  double bound = 0;
  slider->valueBinding = [&bound](double v) { bound = v; };
  QAction largest;
  largest.setData(11);
  // Tag 11 is the maximum, 2. It goes only to the binding, and as this one does not pass it on,
  // the slider stays at 0.8.
  sizes->setSliderValue(&largest);
  EXPECT_EQ(bound, 2);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);

  // The label's text without its colons titles its group's item.
  auto* only = new ODSmartResizeSubview;
  new QLabel("::Zoom:", only);
  // The group has no supplied item, so this one is new and belongs to the caller.
  std::unique_ptr<QAction> item(only->asMenuItem(nullptr));
  EXPECT_EQ(item->text(), "Zoom");
  delete only;
}

TEST_F(ODSmartResizeWidgets, ButtonStatesInTheMenu) {
  struct Case {
    bool checked;
    const char* alternate;
    const char* title;
    bool checkable;
    bool itemChecked;
  };
  // With an alternate title the item shows the state by its text and is not checkable: "Show"
  // while unchecked, "Hide" while checked. Without one the title stays and the check mark carries
  // the state.
  const Case cases[] = {
      {false, "Show", "Show", false, false},
      {false, "", "Hide", true, false},
      {true, "Show", "Hide", false, false},
      {true, "", "Hide", true, true},
  };
  for (const Case& c : cases) {
    ODSmartResizeSubview group;
    auto* button = new QPushButton("Hide", &group);
    button->setCheckable(true);
    button->setChecked(c.checked);
    button->setProperty("alternateTitle", QString(c.alternate));
    std::unique_ptr<QAction> item(group.asMenuItem(nullptr));
    EXPECT_EQ(item->text(), c.title);
    EXPECT_EQ(item->isCheckable(), c.checkable);
    EXPECT_EQ(item->isChecked(), c.itemChecked);
  }
}

TEST_F(ODSmartResizeWidgets, GradientOrFlatBarAndTheHeaderLine) {
  ODSmartResizeView bar;
  bar.resize(120, 30);
  QImage classic = kittest::renderWidget(&bar);
  EXPECT_EQ(rgb(classic.pixelColor(60, 0)), rgb(darkSmartDividerColor()));
  EXPECT_EQ(rgb(classic.pixelColor(60, 1)), rgb(lightSmartDividerColor()));
  EXPECT_NEAR(classic.pixelColor(60, 29).red(), toQColor(*bottomSmartGradientColor()).red(), 3);
  EXPECT_NEAR(classic.pixelColor(60, 2).red(), toQColor(*topSmartGradientColor()).red(), 3);

  // A new top colour drops the kept gradient; the same colour again keeps it.
  const ODGradientRef kept = bar.backgroundGradient();
  // The gradient is made once and kept, so a second call returns the same object.
  EXPECT_EQ(bar.backgroundGradient(), kept);
  EXPECT_EQ(kept->startingColor, bottomSmartGradientColor());
  bar.setTopColor(bar.topColor());
  EXPECT_EQ(bar.backgroundGradient(), kept);
  const ODColorRef red = ODColor::colorWithCalibratedRed(1, 0, 0, 1);
  bar.setTopColor(red);
  EXPECT_EQ(bar.backgroundGradient()->endingColor, red);
  EXPECT_GT(kittest::renderWidget(&bar).pixelColor(60, 2).red(), 235);  // near the top: red

  bar.setFlatAppearance(true);
  bar.setBackgroundColorFlatAppearance(smartResizerBackgroundColor());
  QImage flat = kittest::renderWidget(&bar);
  EXPECT_EQ(rgb(flat.pixelColor(60, 0)), rgb(darkSmartDividerColor()));
  // The flat bar has one divider, so the flat colour already starts in row 1, where the classic
  // bar has its light line.
  EXPECT_EQ(rgb(flat.pixelColor(60, 1)), rgb(smartResizerBackgroundColor()));
  EXPECT_EQ(rgb(flat.pixelColor(60, 29)), rgb(smartResizerBackgroundColor()));

  ODHeaderView header;
  header.resize(120, 24);
  for (bool flatLook : {true, false}) {
    // The override lasts for one pass of the loop, so the same header must pick its gradient anew
    // for each look.
    ODKitAppearanceOverride look(flatLook);
    const ODGradientRef gradient = header.backgroundGradient();
    EXPECT_EQ(gradient, flatLook ? grayGradientFlatAppearance() : grayGradient());
    QImage drawn = kittest::renderWidget(&header);
    // Row 23 is the last of 24: the header's line lies at the bottom, and row 0 already shows the
    // gradient's end colour.
    EXPECT_EQ(rgb(drawn.pixelColor(60, 23)), rgb(dividerColor()));
    EXPECT_NEAR(drawn.pixelColor(60, 0).green(), toQColor(*gradient->endingColor).green(), 3);
  }
}

}  // namespace
}  // namespace od
