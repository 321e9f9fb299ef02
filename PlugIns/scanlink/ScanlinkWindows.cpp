/*
 * Builds two dialogs: one lists scanner identities and answers questions about the selected row,
 * the other drives an owner through a scan of several pages. In the second, scan() starts the
 * owner's exchange with a message, and waitForNextPage() later holds that exchange in a nested
 * event loop. Scan and Done then end that loop instead of starting anything new, with nextPage_
 * carrying the answer. busy_, reading_ and the loop's running state together decide what a button
 * does, so their tests must stay in order. Done, the close box and Escape all go through
 * doneScanning().
 */
#include "PlugIns/scanlink/ScanlinkWindows.h"

#include <QCloseEvent>
#include <algorithm>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"

namespace od::scanlink {

// ---- Chooser -----------------------------------------------------------------------

ScanlinkSourceWindowController::ScanlinkSourceWindowController(std::vector<ScanlinkIdentity> sources,
                                                               std::string defaultSource, QWidget* parent)
    : QDialog(parent), default_(std::move(defaultSource)) {
  setWindowTitle(tr("Select Scanner"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  table_ = new QTableWidget(0, 1, this);
  table_->setAccessibleName(tr("Scanners"));
  table_->setHorizontalHeaderLabels({tr("Scanner")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(table_);
  empty_ = new QLabel(tr("No scanner was found."), this);
  searchAgain_ = new QPushButton(tr("Search Again"), this);
  auto* emptyRow = new QHBoxLayout;
  emptyRow->addWidget(empty_, 1);
  emptyRow->addWidget(searchAgain_);
  layout->addLayout(emptyRow);
  // An empty std::function would throw when called, so the button does nothing until setSearch()
  // has given one.
  connect(searchAgain_, &QPushButton::clicked, this, [this] {
    if (search_) setSources(search_());
  });
  auto* labels = new QFormLayout;
  manufacturer_ = new QLabel(this);
  family_ = new QLabel(this);
  product_ = new QLabel(this);
  labels->addRow(tr("Manufacturer:"), manufacturer_);
  labels->addRow(tr("Product family:"), family_);
  labels->addRow(tr("Product:"), product_);
  layout->addLayout(labels);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(tr("Cancel"), this);
  select_ = new QPushButton(tr("Select"), this);
  select_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(select_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
  connect(select_, &QPushButton::clicked, this, [this] { done(1); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { updateLabels(); });
  // Comes last, since it touches the button, the labels and the empty row made above.
  setSources(std::move(sources));
}

// sources_ is replaced before the table is rebuilt, because row numbers are indexes into it.
// Pointers from selectedDataSource() are invalid afterwards.
void ScanlinkSourceWindowController::setSources(std::vector<ScanlinkIdentity> sources) {
  sources_ = std::move(sources);
  updateTable();
  validateWithReason(select_, !sources_.empty(), tr("No scanner is found: connect one and search again"));
  empty_->setVisible(sources_.empty());
  searchAgain_->setVisible(sources_.empty());
  // Called directly as well, since a table whose selection did not change sends no signal.
  updateLabels();
}

// Joins only the parts that are there. Vendor "V", product "M1" and device "net:1" give "V M1
// (net:1)"; without a vendor it is "M1 (net:1)", and a device name alone stands without
// parentheses. A device name equal to the product name is not repeated.
std::string ScanlinkSourceWindowController::rowText(const ScanlinkIdentity& source) {
  std::string text = source.manufacturer();
  if (!source.productName().empty()) text += (text.empty() ? "" : " ") + source.productName();
  if (!source.deviceName().empty() && source.deviceName() != source.productName())
    text += text.empty() ? source.deviceName() : " (" + source.deviceName() + ")";
  return text;
}

// Row i shows sources_[i]; selectedDataSource() relies on this, so sorting the table would break
// it.
void ScanlinkSourceWindowController::updateTable() {
  table_->clearSelection();
  table_->setRowCount(int(sources_.size()));
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const ScanlinkIdentity& s = sources_[i];
    auto* item = new QTableWidgetItem(QString::fromStdString(rowText(s)));
    item->setToolTip(QString::fromStdString(s.deviceName()));
    // The table takes ownership of the item and deletes the one it replaces.
    table_->setItem(int(i), 0, item);
  }
  if (default_.empty()) return;
  // The stored device, else the first of its product name.
  int row = -1;
  // Two passes, so that an exact device name further down wins over an earlier row that matches by
  // product name alone. The row < 0 test stops at the first match and skips the second pass after
  // a hit.
  for (std::size_t i = 0; i < sources_.size() && row < 0; ++i)
    if (sources_[i].deviceName() == default_) row = int(i);
  for (std::size_t i = 0; i < sources_.size() && row < 0; ++i)
    if (sources_[i].productName() == default_) row = int(i);
  if (row >= 0) {
    // Selecting the row sends itemSelectionChanged, which fills the labels.
    table_->selectRow(row);
    table_->scrollToItem(table_->item(row, 0));
  }
}

void ScanlinkSourceWindowController::updateLabels() {
  manufacturer_->setText(QString::fromStdString(manufacturer()));
  family_->setText(QString::fromStdString(productFamily()));
  product_->setText(QString::fromStdString(productName()));
}

// The pointer leads into sources_ and lasts until the next setSources(). The range test covers a
// signal that arrives while table and list differ in length.
const ScanlinkIdentity* ScanlinkSourceWindowController::selectedDataSource() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  if (items.isEmpty()) return nullptr;
  const int row = items.front()->row();
  return row >= 0 && std::size_t(row) < sources_.size() ? &sources_[std::size_t(row)] : nullptr;
}

// Empty without a selection, as are the two below, which clears the labels.
std::string ScanlinkSourceWindowController::manufacturer() const {
  const ScanlinkIdentity* s = selectedDataSource();
  return s ? s->manufacturer() : std::string();
}
std::string ScanlinkSourceWindowController::productFamily() const {
  const ScanlinkIdentity* s = selectedDataSource();
  return s ? s->productFamily() : std::string();
}
std::string ScanlinkSourceWindowController::productName() const {
  const ScanlinkIdentity* s = selectedDataSource();
  return s ? s->productName() : std::string();
}

// Only Select ends with 1; Cancel, Escape and the close box all give 0.
int ScanlinkSourceWindowController::runModal() { return exec() == 1 ? 1 : 0; }

// ---- Settings window ------------------------------------------------------------------

ScanlinkScanWindow::ScanlinkScanWindow(ScanlinkInterface& owner, ScanlinkDevice& device, const std::string& title)
    : owner_(owner) {
  setWindowTitle(title.empty() ? tr("Scanner") : QString::fromStdString(title));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  settings_ = new ScanlinkSettingsView(&device, this);
  layout->addWidget(settings_);
  auto* buttons = new QHBoxLayout;
  previewButton_ = new QPushButton(tr("Preview"), this);
  scanButton_ = new QPushButton(tr("Scan"), this);
  doneButton_ = new QPushButton(tr("Done"), this);
  scanButton_->setDefault(true);
  buttons->addWidget(previewButton_);
  buttons->addWidget(scanButton_);
  buttons->addWidget(doneButton_);
  buttons->addStretch();
  // Shown while a page is read, with its progress; the read stops within a moment.
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setVisible(false);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  progress_ = new QProgressBar(this);
  progress_->setAccessibleName(tr("Scan progress"));
  progress_->setVisible(false);
  layout->addWidget(progress_);
  // Its text is its accessible name: "2 pages scanned".
  status_ = new QLabel(this);
  layout->addWidget(status_);
  // One button serves two readers: the view stops its own preview, the owner stops a page. The
  // false here differs from the true that doneScanning() passes to end the scan.
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    if (settings_->reading())
      settings_->cancelReading();
    else
      owner_.cancelPage(false);
  });
  // A preview is read as a page is: its progress and Cancel show meanwhile.
  connect(settings_, &ScanlinkSettingsView::readingChanged, this, [this](bool reading) {
    // Taken before setReading(), which overwrites the status with its scanning text. A count such
    // as "2 pages scanned" thus returns after the preview.
    const QString before = status_->text();
    setReading(reading);
    if (reading) statusBeforePreview_ = before;
    else status_->setText(statusBeforePreview_);
  });
  connect(settings_, &ScanlinkSettingsView::readingProgress, this,
          [this](std::uint64_t rows, std::uint64_t lines) { setProgress(std::size_t(rows), std::size_t(lines)); });
  connect(previewButton_, &QPushButton::clicked, this, [this] { preview(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { scan(); });
  connect(doneButton_, &QPushButton::clicked, this, [this] { doneScanning(); });
}

ScanlinkScanWindow::~ScanlinkScanWindow() {
  if (loop_.isRunning()) loop_.exit(0);
}

void ScanlinkScanWindow::reloadFromDevice() { settings_->reloadFromDevice(); }

void ScanlinkScanWindow::applySettings() { settings_->applySettings(); }

// The count is built first and appended to the outcome: three pages and a failure give "Page
// failed: reason; 3 pages scanned". An empty reason is replaced by kPageFailedReason.
void ScanlinkScanWindow::setPagesScanned(int pages, ScanlinkInterface::PageEnd last, const std::string& reason) {
  const QString count = pages == 1 ? tr("1 page scanned") : tr("%1 pages scanned").arg(pages);
  switch (last) {
    case ScanlinkInterface::PageEnd::whole: status_->setText(count); break;
    case ScanlinkInterface::PageEnd::cancelled: status_->setText(tr("Page cancelled; %1").arg(count)); break;
    case ScanlinkInterface::PageEnd::failed:
      status_->setText(tr("Page failed: %1; %2").arg(QString::fromStdString(reason.empty() ? kPageFailedReason : reason), count));
      break;
  }
}

// Done stays enabled, as it can also end a read, and Cancel lies outside the disabled settings
// view. When reading ends the scanning text remains until the caller sets another.
void ScanlinkScanWindow::setReading(bool reading) {
  reading_ = reading;
  const QString scanning = tr("Wait for the scan to end");
  validateWithReason(settings_, !reading, scanning);
  validateWithReason(scanButton_, !reading, scanning);
  validateWithReason(previewButton_, !reading, scanning);
  cancelButton_->setVisible(reading);
  progress_->setVisible(reading);
  if (reading) {
    progress_->setRange(0, 100);
    progress_->setValue(0);
    status_->setText(tr("Scanning\u2026"));
  }
}

void ScanlinkScanWindow::setProgress(std::size_t rows, std::size_t lines) {
  // Zero lines leaves the bar alone and avoids a division by zero. Multiplying first keeps the
  // fraction: 50 of 200 rows gives 25, and 230 of 200 is held at 100.
  if (lines > 0) progress_->setValue(int(std::min<std::size_t>(rows, lines) * 100 / lines));
}

bool ScanlinkScanWindow::waitForNextPage() {
  // Cleared first, or the previous page's true would still stand if the loop ended without Scan.
  nextPage_ = false;
  validateWithReason(previewButton_, false, tr("Scan the next page or end the scan first"));
  loop_.exec();
  validateWithReason(previewButton_, true, QString());
  return nextPage_;
}

void ScanlinkScanWindow::scan() {
  // Busy without a waiting loop means a page or a preview is under way, so the click is dropped.
  // Busy with the loop running means the scan is waiting for this very click.
  if (busy_ && !loop_.isRunning()) return;
  // Applied on both paths, so changes made between two pages reach the next one.
  applySettings();
  if (loop_.isRunning()) {
    nextPage_ = true;
    loop_.quit();
    return;
  }
  busy_ = true;
  // The message may run a whole scan, in which the window can be deleted; busy_ is written only if
  // it still exists.
  QPointer<ScanlinkScanWindow> self(this);
  owner_.processMessage(kMsgXferReady);
  if (self) busy_ = false;
}

void ScanlinkScanWindow::doneScanning() {
  // Tested before reading_, which a preview sets too through readingChanged; the other order would
  // cancel a page at the owner instead of the preview.
  if (settings_->reading()) {
    // Done or closing during a preview stops it; the window goes once it has ended.
    hide();
    closeAfterPreview_ = true;
    settings_->cancelReading();
    return;
  }
  if (reading_) {
    // Done or closing while a page is read stops it; the pages before it are kept.
    hide();
    owner_.cancelPage(true);
    return;
  }
  if (loop_.isRunning()) {
    // The window goes now; what the scan's end asks (where to save) comes after it.
    hide();
    // Makes waitForNextPage() return false, which ends the scan.
    nextPage_ = false;
    loop_.quit();
    return;
  }
  // Busy with nothing to stop or release: the exchange already running is left to finish.
  if (busy_) return;
  owner_.processMessage(kMsgCloseDSReq);
}

void ScanlinkScanWindow::closeEvent(QCloseEvent* event) {
  // Ignored so that Qt does not close the window itself; doneScanning() decides when it goes.
  event->ignore();
  doneScanning();
}

// QDialog's own reject() would hide the window without telling the owner.
void ScanlinkScanWindow::reject() { doneScanning(); }

void ScanlinkScanWindow::preview() {
  if (busy_) return;
  // The view handles events while it reads, so busy_ keeps a second Preview or a Scan out.
  busy_ = true;
  settings_->preview();
  busy_ = false;
  // busy_ must be false by now, or doneScanning() would return before sending the close request.
  // The flag is cleared so that a later preview does not close the window.
  if (closeAfterPreview_) {
    closeAfterPreview_ = false;
    doneScanning();
  }
}

}  // namespace od::scanlink
