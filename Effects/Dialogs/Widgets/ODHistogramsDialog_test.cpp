// The histograms dialog's table: the 256 levels with their counts, made once however often
// the histograms are computed again, and the clip-peaks switch stored and redrawn.
#include "Effects/Dialogs/Widgets/ODHistogramsDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QTableWidget>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

class HistogramsDialogTable : public testsupport::DataBridgeCommands {};

TEST_F(HistogramsDialogTable, TableHoldsEveryLevelOnceAndClipPeaksIsStored) {
  ensureTestApplication();
  pillow("Image.new('RGB', (16, 12), (200, 30, 90)).save(d + '/flat.png')");
  auto doc = open("flat.png");
  ASSERT_TRUE(doc);
  auto dialog = ODHistogramsDialog::histogramsDialog();
  dialog->setDocumentData(doc);
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  QTableWidget* table = dialog->table();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rowCount(), 256);
  ASSERT_EQ(table->columnCount(), 5);
  const auto& counts = dialog->histogramsView()->state().values();
  std::int64_t red = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(table->item(i, 0)->data(Qt::DisplayRole).toLongLong(), i);
    EXPECT_EQ(table->item(i, 2)->data(Qt::DisplayRole).toLongLong(), counts[1][std::size_t(i)]);
    red += table->item(i, 2)->data(Qt::DisplayRole).toLongLong();
  }
  EXPECT_EQ(red, 16 * 12);
  EXPECT_EQ(table->item(200, 2)->data(Qt::DisplayRole).toLongLong(), 16 * 12);
  // Every column shows whole in the dialog as laid out: titles and counts fit their
  // columns, and the columns fit the table without a horizontal scroll bar.
  dialog->window()->show();
  QCoreApplication::processEvents();
  const QFontMetrics metrics(table->font());
  int columns = 0;
  for (int c = 0; c < table->columnCount(); ++c) {
    const QString title = table->horizontalHeaderItem(c)->text();
    EXPECT_GE(table->columnWidth(c), metrics.horizontalAdvance(title)) << title.toStdString();
    EXPECT_GE(table->columnWidth(c), metrics.horizontalAdvance(QStringLiteral("192"))) << c;
    columns += table->columnWidth(c);
  }
  EXPECT_LE(columns, table->viewport()->width());
  dialog->window()->hide();

  // Computed again (a second showing, a clip-peaks refresh): still one row per level.
  dialog->setClipPeaks(false);
  EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("ODHistogramClipPeaks"));
  EXPECT_FALSE(dialog->window()->findChild<QCheckBox*>()->isChecked());
  dialog->prepareToShow();
  EXPECT_EQ(table->rowCount(), 256);
  dialog->setClipPeaks(true);

  auto grey = ODHistogramsDialog::histogramsGrayscaleDialog();
  grey->setDocumentData(picture(4, 4));
  ASSERT_TRUE(grey->window());
  grey->prepareToShow();
  EXPECT_EQ(grey->table()->columnCount(), 2);
  EXPECT_EQ(grey->table()->rowCount(), 256);
}

}  // namespace
}  // namespace od
