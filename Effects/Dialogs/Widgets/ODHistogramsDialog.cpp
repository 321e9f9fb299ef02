/*
 * Builds the histograms window and keeps its graph, fact line and count table fed from three
 * callbacks: the counts, the pixel total and the grey test. The callbacks are stored first and
 * handed to the view's state when the dialog is prepared; computing the values there brings the
 * counts back to fill the table. Later changes in the state reach the fact line through its change
 * callback. The view has to exist before any of this, so preparing does nothing further until the
 * window is built.
 */
#include "Effects/Dialogs/Widgets/ODHistogramsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Effects/Dialogs/States/ODCurveDialogRules.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

// The flag picks the name given to the base class, and later decides whether the channel menu, the
// colour columns and the line of means appear.
ODHistogramsDialog::ODHistogramsDialog(bool grayscale)
    : ODWindowController(grayscale ? QStringLiteral("ODHistogramsGrayscaleDialog") : QStringLiteral("ODHistogramsDialog")),
      grayscale_(grayscale) {}

std::unique_ptr<ODHistogramsDialog> ODHistogramsDialog::histogramsDialog() {
  return std::make_unique<ODHistogramsDialog>(false);
}
std::unique_ptr<ODHistogramsDialog> ODHistogramsDialog::histogramsGrayscaleDialog() {
  return std::make_unique<ODHistogramsDialog>(true);
}

void ODHistogramsDialog::setSources(
    std::function<void(ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&,
                       ODHistogramsViewState::Histogram&, ODHistogramsViewState::Histogram&)>
        histogram,
    std::function<std::int64_t()> pixels, std::function<bool()> gray) {
  histogram_ = std::move(histogram);
  pixels_ = std::move(pixels);
  gray_ = std::move(gray);
  // With the window already built, new sources are computed and shown at once. Before that they
  // are only kept for the first prepareToShow.
  if (view_) prepareToShow();
}

bool ODHistogramsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Histograms"));
  ODDialogLayout layout(window);
  view_ = new ODHistogramsView;
  layout.addRow({}, view_);
  if (!grayscale_) {
    channel_ = new QComboBox;
    // The order of the titles is a rule: the item's index goes unchanged to the state as the curve
    // index, and the view picks its pen colour by the same index (0 luminance, 1 red, 2 green, 3
    // blue).
    for (const char* title : {"Luminance", "Red", "Green", "Blue"}) channel_->addItem(QObject::tr(title));
    QObject::connect(channel_, qOverload<int>(&QComboBox::activated), view_, [this](int index) {
      view_->state().setCurrentCurveIndex(index);
      refreshTexts();
    });
    layout.addRow(QObject::tr("Channel:"), channel_);
  }
  facts_ = layout.addText({});
  facts_->setObjectName(QStringLiteral("facts"));
  // The table starts with no rows, which updateTableView takes to mean that it hasn't been filled
  // yet.
  table_ = new QTableWidget(0, grayscale_ ? 2 : 5);
  table_->setObjectName(QStringLiteral("counts"));
  table_->setHorizontalHeaderLabels(grayscale_ ? QStringList{QObject::tr("Level"), QObject::tr("Grey")}
                                               : QStringList{QObject::tr("Level"), QObject::tr("Grey"),
                                                             QObject::tr("Red"), QObject::tr("Green"),
                                                             QObject::tr("Blue")});
  table_->verticalHeader()->setVisible(false);
  // Each column as wide as its largest count or its title, never cut.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A stretched last section would make the header's length follow the table's width.
  // updateTableView needs that length to be the sum of the columns' own widths.
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setMinimumHeight(160);
  layout.addRow({}, table_);
  clipPeaks_ = layout.addCheckBox(QObject::tr("Clip peaks"));
  // The box is set before its signal is connected, so building the window doesn't write the
  // default into the user defaults.
  clipPeaks_->setChecked(clipPeaks());
  QObject::connect(clipPeaks_, &QCheckBox::toggled, view_, [this](bool on) { setClipPeaks(on); });
  auto* copies = new QWidget;
  auto* row = new QHBoxLayout(copies);
  row->setContentsMargins(0, 0, 0, 0);
  auto* copyGraph = new QPushButton(QObject::tr("Copy Graph"));
  auto* copyTable = new QPushButton(QObject::tr("Copy Table"));
  QObject::connect(copyGraph, &QPushButton::clicked, view_, [this] { view_->copyGraphToClipboard(); });
  QObject::connect(copyTable, &QPushButton::clicked, view_, [this] { view_->copyTableToClipboard(); });
  row->addWidget(copyGraph);
  row->addWidget(copyTable);
  row->addStretch();
  layout.addRow({}, copies);
  layout.addButtons(this, false);
  return true;
}

void ODHistogramsDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (!view_) return;
  ODHistogramsViewState& s = view_->state();
  s.histogramSource = histogram_;
  s.pixelsSource = pixels_;
  s.isGrayImage = gray_;
  s.updateTableView = [this](const std::array<ODHistogramsViewState::Histogram, 4>& counts) { updateTableView(counts); };
  // The callback is wrapped only once. Without the flag each showing would wrap the previous
  // wrapper, and by the third one every change would refresh the texts three times.
  if (!followsView_) {
    followsView_ = true;
    // This copy holds the handler set by the view's constructor, which repaints the graph. The
    // wrapper has to keep calling it, or the graph would no longer follow the state.
    const auto changed = s.changed;
    s.changed = [this, changed] {
      if (changed) changed();
      refreshTexts();
    };
  }
  // The values are computed only after the sources and the table callback are in place, since both
  // are used in the process.
  s.updateValues();
  refreshTexts();
}

void ODHistogramsDialog::updateTableView(const std::array<ODHistogramsViewState::Histogram, 4>& counts) {
  // The rows are made once: later histograms (a refresh for clipped peaks) add nothing.
  if (!table_ || table_->rowCount() > 0) return;
  const std::vector<ODHistogramTableRow> rows = histogramTableRows(counts);
  table_->setRowCount(int(rows.size()));
  for (const ODHistogramTableRow& r : rows) {
    // The cells follow the order of the column titles. The grey table has two columns, so the loop
    // stops after the level and the grey count.
    const std::int64_t cells[] = {r.index, r.gray, r.red, r.green, r.blue};
    for (int c = 0; c < table_->columnCount(); ++c) {
      auto* item = new QTableWidgetItem;
      // The count is stored as a number, not as text, so it can be read back as one. The table
      // owns the item once it is set.
      item->setData(Qt::DisplayRole, qlonglong(cells[c]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(r.index, c, item);
    }
  }
  // The table is at least as wide as its columns, so the dialog shows every one whole
  // rather than a cut third column over a scroll bar.
  table_->resizeColumnsToContents();
  // This has to follow the resizing, as it reads the resulting header length. Columns of 300 with
  // a scroll bar of 15 and a frame of 1 give 300 + 15 + 2 = 317.
  table_->setMinimumWidth(table_->horizontalHeader()->length() + table_->verticalScrollBar()->sizeHint().width() +
                          2 * table_->frameWidth());
}

// Until the view exists the answer is true, and the user defaults aren't consulted.
bool ODHistogramsDialog::clipPeaks() const { return view_ ? view_->clipPeaks() : true; }

void ODHistogramsDialog::setClipPeaks(bool on) {
  // The value is stored first because the view reads it from the user defaults when it paints.
  UserDefaults::standardUserDefaults().setBool(on, "ODHistogramClipPeaks");
  // Changing the box fires its signal, which calls this method again. By then the box agrees with
  // the value, so the nesting ends after one call. After a user's click the box already agrees and
  // nothing nests.
  if (clipPeaks_ && clipPeaks_->isChecked() != on) clipPeaks_->setChecked(on);
  if (view_) {
    view_->state().refresh();
    view_->update();
  }
}

void ODHistogramsDialog::refreshTexts() {
  if (!facts_ || !view_) return;
  const ODHistogramsViewState& s = view_->state();
  // Each arg call fills the lowest marker still left, so the calls have to stay in the order
  // start, end, count, pixels.
  QString text = QObject::tr("Levels %1 to %2: %3 of %4 pixels")
                     .arg(s.startLevel())
                     .arg(s.endLevel())
                     .arg(s.count())
                     .arg(s.pixels());
  // The means are fractions of the full level: shown on the picture's scale of levels
  // (0 to 255), "176.9" where the fraction read "0.7".
  if (!grayscale_)
    text += QObject::tr("\nMean red %1, green %2, blue %3")
                .arg(s.red() * 255, 0, 'f', 1)
                .arg(s.green() * 255, 0, 'f', 1)
                .arg(s.blue() * 255, 0, 'f', 1);
  facts_->setText(text);
}

}  // namespace od
