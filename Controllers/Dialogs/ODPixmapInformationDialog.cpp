/*
 * Builds a window of read-only labels, a unit box and a colour grid, and fills it from one
 * snapshot of the picture's facts. prepareToShow takes the snapshot from the document; a later
 * change of unit only formats the same snapshot again through refresh. The grid reads that
 * snapshot through a pointer into the dialog object, so the dialog must outlive any painting of
 * the grid.
 */
#include "Controllers/Dialogs/ODPixmapInformationDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {
namespace {

/// The colour table: 16 rows of 16 cells, read from the dialog's facts.
class PixmapColourTable final : public QWidget {
 public:
  PixmapColourTable(const ODPixmapInformation* info, QWidget* parent) : QWidget(parent), info_(info) {
    // The cells fill 16 × 12 = 192 pixels each way; the extra pixel holds the right and bottom
    // outline of the last column and row.
    setFixedSize(16 * kCell + 1, 16 * kCell + 1);
    setAccessibleName(QObject::tr("Colours"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QColor(128, 128, 128));
    for (int i = 0; i < 256; ++i) {
      const RGBColor c = info_->palette[std::size_t(i)];
      // Index 37 lands in column 5, row 2, so its cell starts at (60, 24).
      const QRect cell((i % 16) * kCell, (i / 16) * kCell, kCell, kCell);
      // The channels have 16 bits and QColor takes 0 to 255, so the high byte is used: 65535
      // becomes 255.
      p.fillRect(cell, QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
      p.drawRect(cell);
    }
  }

 private:
  static constexpr int kCell = 12;
  const ODPixmapInformation* info_;
};

}  // namespace

ODPixmapInformationDialog::ODPixmapInformationDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data)
    : ODWindowController(QStringLiteral("ODPixmapInformationDialog")), docData_(data) {}

std::unique_ptr<ODPixmapInformationDialog> ODPixmapInformationDialog::pixmapInformationDialogWithDocData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  return std::make_unique<ODPixmapInformationDialog>(data);
}

void ODPixmapInformationDialog::setSizeUnit(int unit) {
  if (unit == sizeUnit_) return;
  sizeUnit_ = unit;
  refresh();
}

void ODPixmapInformationDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // When the document is already gone, the facts of the previous call stay, or the defaults if
  // there was none.
  if (auto data = docData_.lock()) info_ = ODPixmapInformation::ofDocument(data->docData().get());
  // Set directly, because setSizeUnit returns early when the unit is already 1. The refresh below
  // must run in any case to show the new facts.
  sizeUnit_ = 1;
  refresh();
}

void ODPixmapInformationDialog::refresh() {
  // A unit set before the window exists is still kept, and the string methods already use it.
  if (!isWindowLoaded()) return;
  auto show = [](QLabel* label, const std::string& text) {
    if (label) label->setText(QString::fromStdString(text));
  };
  show(width_, widthString());
  show(height_, heightString());
  show(xResolution_, info_.horizontalResolutionString());
  show(yResolution_, info_.verticalResolutionString());
  show(depth_, info_.depthString());
  show(colours_, std::to_string(info_.colorUsed));
  show(memory_, info_.memoryUsedString());
  if (unit_) {
    // Keeps the box from reporting this change back as a user's choice. Its index counts from 0,
    // so unit 3 is index 2.
    const QSignalBlocker quiet(unit_);
    unit_->setCurrentIndex(sizeUnit_ - 1);
  }
  // The grid gets no text to set; it has to be told to repaint after the facts change.
  if (table_) table_->update();
}

bool ODPixmapInformationDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Pixmap Information"));
  ODDialogLayout layout(window);
  auto label = [window] {
    auto* l = new QLabel(window);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  unit_ = new QComboBox(window);
  unit_->setAccessibleName(QObject::tr("Unit"));
  unit_->addItems({QObject::tr("Pixels"), QObject::tr("Inches"), QObject::tr("Centimetres")});
  // Connected after the items are added, since filling an empty box selects its first item and
  // would call setSizeUnit. An index of -1 means no selection and is ignored.
  QObject::connect(unit_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) setSizeUnit(i + 1);
  });
  layout.addRow(QObject::tr("Unit:"), unit_);
  layout.addRow(QObject::tr("Width:"), width_ = label());
  layout.addRow(QObject::tr("Height:"), height_ = label());
  layout.addRow(QObject::tr("Horizontal resolution:"), xResolution_ = label());
  layout.addRow(QObject::tr("Vertical resolution:"), yResolution_ = label());
  layout.addRow(QObject::tr("Depth:"), depth_ = label());
  layout.addRow(QObject::tr("Colours used:"), colours_ = label());
  layout.addRow(QObject::tr("Memory used:"), memory_ = label());
  table_ = new PixmapColourTable(&info_, window);
  layout.addRow(QObject::tr("Colour table:"), table_);
  layout.addButtons(this, false);
  return true;
}

}  // namespace od
