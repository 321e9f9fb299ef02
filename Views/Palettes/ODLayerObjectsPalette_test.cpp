#include "Views/Palettes/ODLayerObjectsPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/Palettes/ODLayerSettingsPopup.h"

namespace od {
namespace {

using R = ODLayerRows;

class LayerPalette : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    ensureTestApplication();
    DataBridgeCommands::SetUp();
    // Top, Middle, and the picture as the bottom layer.
    data = picture(12, 8);
    data->objectInLayersAtIndex(0)->setName("Bottom");
    for (const char* name : {"Middle", "Top"}) {
      auto layer = data->newBitmapLayer();
      layer->setName(name);
      data->insertObjectInLayersAtIndex(layer, 0);
    }
    controller.setDocumentData(data);
    controller.setActions(ODLayerArrayActions{
        [this](const std::string& action, const R& rows) {
          validated.emplace_back(action, rows);
          return ODLayerArrayActions::ItemState{true, {}, {}};
        },
        [this](const std::string& action, const R& rows) {
          performed.emplace_back(action, rows);
          return true;
        },
        [this](const R& rows, long row) { drops.emplace_back(rows, row); },
        {}});
    palette = ODLayerObjectsPalette::sharedInstance();
    palette->setLayerArrayController(&controller);
    palette->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));
  }
  void TearDown() override {
    ODLayerSettingsPopup::hide();
    palette->setLayerArrayController(nullptr);
    palette->hide();
    DataBridgeCommands::TearDown();
  }
  std::vector<std::string> names() {
    std::vector<std::string> list;
    for (int r = 0; r < controller.rowCount(); ++r)
      list.push_back(controller.index(r, ODLayerArrayController::stringColumn).data().toString().toStdString());
    return list;
  }
  QPoint cellCentre(int row, int column) {
    return palette->tableView()->visualRect(controller.index(row, column)).center();
  }

  std::shared_ptr<ODImageDocumentDataBridge> data;
  ODLayerArrayController controller;
  ODLayerObjectsPalette* palette = nullptr;
  std::vector<std::pair<std::string, R>> validated, performed;
  std::vector<std::pair<R, long>> drops;
};

// The rows are the layers, top first; the first selected row is the current layer; rows
// follow insertions (the new layer selected) and removals (the selection kept).
TEST_F(LayerPalette, RowsFollowTheLayersAndTheSelectionTheCurrentLayer) {
  EXPECT_EQ(names(), (std::vector<std::string>{"Top", "Middle", "Bottom"}));
  controller.setSelectionIndexes({1, 2});
  EXPECT_EQ(data->currentLayerIndex(), 1u);
  EXPECT_TRUE(controller.canMerge());
  EXPECT_FALSE(controller.canMergeDown());

  auto added = data->newBitmapLayer();
  added->setName("New");
  data->insertObjectInLayersAtIndex(added, 1);
  EXPECT_EQ(names(), (std::vector<std::string>{"Top", "New", "Middle", "Bottom"}));
  EXPECT_EQ(controller.selectionIndexes(), (R{1}));

  controller.setSelectionIndexes({2, 3});
  data->removeLayersAtIndexes({0});
  EXPECT_EQ(controller.selectionIndexes(), (R{1, 2})) << "Middle and Bottom stay selected";
  data->objectInLayersAtIndex(1)->setName("Renamed");
  EXPECT_EQ(names()[1], "Renamed");
}

// Clicking the visibility or opacity icon of a row leaves the selection alone; the
// visibility click is the image window's show-or-hide command for that row.
TEST_F(LayerPalette, IconClicksNeverSelect) {
  controller.setSelectionIndexes({0});
  QWidget* viewport = palette->tableView()->viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, ODLayerArrayController::visibleColumn));
  EXPECT_EQ(performed, (std::vector<std::pair<std::string, R>>{{"hideShowLayers:", {2}}}));
  EXPECT_EQ(controller.selectionIndexes(), (R{0}));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, ODLayerArrayController::opacityColumn));
  EXPECT_EQ(controller.selectionIndexes(), (R{0}));
  EXPECT_TRUE(QTest::qWaitFor([] { return ODLayerSettingsPopup::currentLayerSettingsPopup() != nullptr; }));
  EXPECT_EQ(ODLayerSettingsPopup::currentLayerSettingsPopup()->layerObject(), data->objectInLayersAtIndex(1));
  // A click on a name selects.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, ODLayerArrayController::stringColumn));
  EXPECT_EQ(controller.selectionIndexes(), (R{2}));
}

// The context menu of a row outside the selection validates and acts on that row alone
// and leaves the selection as it was; of a selected row, on the selection.
TEST_F(LayerPalette, ContextMenuTargetsTheClickedRow) {
  controller.setSelectionIndexes({0, 1});
  std::unique_ptr<QMenu> menu(palette->contextMenuForRow(2));
  ASSERT_FALSE(validated.empty());
  EXPECT_EQ(validated.back().second, (R{2}));
  QAction* remove = nullptr;
  for (QAction* a : menu->actions())
    if (a->data().toString() == QLatin1String("deleteLayers:")) remove = a;
  ASSERT_TRUE(remove);
  remove->trigger();
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed.back(), (std::pair<std::string, R>{"deleteLayers:", {2}}));
  EXPECT_EQ(controller.selectionIndexes(), (R{0, 1}));
  menu.reset(palette->contextMenuForRow(1));
  EXPECT_EQ(validated.back().second, (R{0, 1}));
}

// Only this controller's own drag, of rows inside the list, reaches the image window.
TEST_F(LayerPalette, DropsOnlyFromTheOwnTable) {
  std::unique_ptr<QMimeData> own(controller.mimeDataForRows({2}));
  EXPECT_TRUE(controller.acceptDrop(own.get(), 0));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops.back(), (std::pair<R, long>{{2}, 0}));

  ODLayerArrayController other;
  other.setDocumentData(data);
  std::unique_ptr<QMimeData> foreign(other.mimeDataForRows({2}));
  EXPECT_FALSE(controller.acceptDrop(foreign.get(), 0)) << "another table's rows";
  QMimeData forged;
  forged.setData(QString::fromLatin1(kLayerIndexesMimeType),
                 QByteArray::fromStdString(encodeLayerDrag("no-such-table", {1})));
  EXPECT_FALSE(controller.acceptDrop(&forged, 0));
  const QByteArray ownPayload = own->data(QString::fromLatin1(kLayerIndexesMimeType));
  QMimeData pastTheList;
  pastTheList.setData(QString::fromLatin1(kLayerIndexesMimeType), ownPayload.left(ownPayload.lastIndexOf(' ')) + " 7");
  EXPECT_FALSE(controller.acceptDrop(&pastTheList, 0));
  QMimeData text;
  text.setText(QStringLiteral("0"));
  EXPECT_FALSE(controller.acceptDrop(&text, 0));
  EXPECT_EQ(drops.size(), 1u);
}

// One pop-over at a time; its field sets the opacity with one undo step per value.
TEST_F(LayerPalette, OpacityPopover) {
  auto first = ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup(manager);
  first->setLayerObject(data->objectInLayersAtIndex(0));
  first->showNearRect(QRect(100, 100, 18, 18));
  QPointer<ODLayerSettingsPopup> firstOpen = first;
  auto second = ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup(manager);
  second->setLayerObject(data->objectInLayersAtIndex(1));
  second->showNearRect(QRect(300, 100, 18, 18));
  EXPECT_EQ(ODLayerSettingsPopup::currentLayerSettingsPopup(), second);
  EXPECT_TRUE(!firstOpen || !firstOpen->isVisible());
  // Hung under the rectangle, its arrow (the middle) under the rectangle's centre.
  EXPECT_EQ(second->frameNearRect(QRect(300, 100, 18, 18)),
            QRect(QPoint(int(std::lround(309 - second->sizeHint().width() / 2.0)), 118), second->sizeHint()));
  EXPECT_GT(second->sizeHint().width(), 100);

  second->field()->setValue(50);
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 0.5);
  EXPECT_EQ(second->slider()->value(), 50);
  second->field()->setValue(20);
  ASSERT_TRUE(manager->undo());
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 0.5);
  EXPECT_EQ(second->slider()->value(), 50) << "the controls follow the undo";
  ASSERT_TRUE(manager->undo());
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 1.0);
  ASSERT_TRUE(manager->redo());
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 0.5);

  // A drag edits live and leaves one step, back to the opacity before the drag.
  QSlider* slider = second->slider();
  slider->setSliderDown(true);
  for (int v : {40, 30, 25}) slider->setValue(v);
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 0.25);
  slider->setSliderDown(false);
  EXPECT_EQ(second->field()->value(), 25);
  ASSERT_TRUE(manager->undo());
  EXPECT_DOUBLE_EQ(data->objectInLayersAtIndex(1)->opacity(), 0.5);
  ODLayerSettingsPopup::hide();
  EXPECT_EQ(ODLayerSettingsPopup::currentLayerSettingsPopup(), nullptr);
}

// A tool panel coming forward, closing or hiding closes the pop-over; the layers
// palette that opened it does not.
TEST_F(LayerPalette, ToolPanelsClosePopover) {
  auto popup = ODLayerOpacitySettingsPopup::layerOpacitySettingsPopup(manager);
  popup->setLayerObject(data->objectInLayersAtIndex(0));
  popup->showNearRect(QRect(100, 100, 18, 18));
  QHideEvent hidden;
  QCoreApplication::sendEvent(palette, &hidden);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ODLayerSettingsPopup::currentLayerSettingsPopup(), popup);
  ODNotBecomeKeyPanel panel;
  QCoreApplication::sendEvent(&panel, &hidden);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(ODLayerSettingsPopup::currentLayerSettingsPopup(), nullptr);
}

TEST(LayerTextCell, CentredTextAndLightOnlyWhenSelectedAndNotEditing) {
  EXPECT_EQ(ODLayerTextCell::textRectForBounds(QRect(10, 20, 100, 44), 16), QRect(10, 34, 100, 16));
  EXPECT_EQ(ODLayerTextCell::textRectForBounds(QRect(0, 0, 50, 17), 12), QRect(0, 2, 50, 13));
  EXPECT_TRUE(ODLayerTextCell::textShouldBeLight(true, false));
  EXPECT_FALSE(ODLayerTextCell::textShouldBeLight(true, true));
  EXPECT_FALSE(ODLayerTextCell::textShouldBeLight(false, false));
}

}  // namespace
}  // namespace od
