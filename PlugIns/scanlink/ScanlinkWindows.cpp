#include "PlugIns/scanlink/ScanlinkWindows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "PlugIns/scanlink/ScanlinkDevice.h"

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
  setSources(std::move(sources));
}

void ScanlinkSourceWindowController::setSources(std::vector<ScanlinkIdentity> sources) {
  sources_ = std::move(sources);
  updateTable();
  select_->setEnabled(!sources_.empty());
  updateLabels();
}

void ScanlinkSourceWindowController::updateTable() {
  table_->clearSelection();
  table_->setRowCount(int(sources_.size()));
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const ScanlinkIdentity& s = sources_[i];
    auto* item = new QTableWidgetItem(QString::fromStdString(s.productName()));
    item->setToolTip(QString::fromStdString(s.deviceName()));
    table_->setItem(int(i), 0, item);
  }
  if (default_.empty()) return;
  // The stored device, else the first of its product name.
  int row = -1;
  for (std::size_t i = 0; i < sources_.size() && row < 0; ++i)
    if (sources_[i].deviceName() == default_) row = int(i);
  for (std::size_t i = 0; i < sources_.size() && row < 0; ++i)
    if (sources_[i].productName() == default_) row = int(i);
  if (row >= 0) {
    table_->selectRow(row);
    table_->scrollToItem(table_->item(row, 0));
  }
}

void ScanlinkSourceWindowController::updateLabels() {
  manufacturer_->setText(QString::fromStdString(manufacturer()));
  family_->setText(QString::fromStdString(productFamily()));
  product_->setText(QString::fromStdString(productName()));
}

const ScanlinkIdentity* ScanlinkSourceWindowController::selectedDataSource() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  if (items.isEmpty()) return nullptr;
  const int row = items.front()->row();
  return row >= 0 && std::size_t(row) < sources_.size() ? &sources_[std::size_t(row)] : nullptr;
}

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

int ScanlinkSourceWindowController::runModal() { return exec() == 1 ? 1 : 0; }

// ---- Settings window ------------------------------------------------------------------

namespace {

const char* const kAreaOptions[4] = {"tl-x", "tl-y", "br-x", "br-y"};

void fillStrings(QComboBox* box, const std::vector<std::string>& choices, const std::optional<std::string>& value) {
  box->clear();
  for (const std::string& c : choices) box->addItem(QString::fromStdString(c));
  if (value) box->setCurrentText(QString::fromStdString(*value));
  box->setEnabled(!choices.empty() && value.has_value());
}

}  // namespace

ScanlinkScanWindow::ScanlinkScanWindow(ScanlinkInterface& owner, ScanlinkDevice& device, const std::string& title)
    : owner_(owner), device_(device) {
  setWindowTitle(title.empty() ? tr("Scanner") : QString::fromStdString(title));
  setModal(false);
  auto* layout = new QHBoxLayout(this);
  auto* form = new QFormLayout;
  auto named = [](QWidget* w, const QString& name) {
    w->setAccessibleName(name);
    return w;
  };
  mode_ = new QComboBox(this);
  depth_ = new QComboBox(this);
  source_ = new QComboBox(this);
  resolution_ = new QDoubleSpinBox(this);
  resolution_->setDecimals(0);
  resolution_->setSuffix(tr(" dpi"));
  form->addRow(tr("Mode:"), named(mode_, tr("Mode")));
  form->addRow(tr("Depth:"), named(depth_, tr("Depth")));
  form->addRow(tr("Resolution:"), named(resolution_, tr("Resolution")));
  form->addRow(tr("Source:"), named(source_, tr("Source")));
  const QString areaNames[4] = {tr("Left"), tr("Top"), tr("Right"), tr("Bottom")};
  for (int i = 0; i < 4; ++i) {
    area_[i] = new QDoubleSpinBox(this);
    area_[i]->setDecimals(1);
    area_[i]->setSuffix(tr(" mm"));
    form->addRow(areaNames[i] + ":", named(area_[i], areaNames[i]));
  }
  auto* left = new QVBoxLayout;
  left->addLayout(form);
  auto* buttons = new QHBoxLayout;
  previewButton_ = new QPushButton(tr("Preview"), this);
  scanButton_ = new QPushButton(tr("Scan"), this);
  doneButton_ = new QPushButton(tr("Done"), this);
  scanButton_->setDefault(true);
  buttons->addWidget(previewButton_);
  buttons->addWidget(scanButton_);
  buttons->addWidget(doneButton_);
  left->addLayout(buttons);
  // Its text is its accessible name: "2 pages scanned".
  status_ = new QLabel(this);
  left->addWidget(status_);
  layout->addLayout(left);
  previewImage_ = new QLabel(this);
  previewImage_->setAccessibleName(tr("Preview"));
  previewImage_->setMinimumSize(160, 200);
  previewImage_->setAlignment(Qt::AlignCenter);
  layout->addWidget(previewImage_);
  connect(previewButton_, &QPushButton::clicked, this, [this] { preview(); });
  connect(scanButton_, &QPushButton::clicked, this, [this] { scan(); });
  connect(doneButton_, &QPushButton::clicked, this, [this] { doneScanning(); });
  // A new mode may change the depths and other options the device offers.
  connect(mode_, &QComboBox::textActivated, this, [this](const QString& mode) {
    device_.setString("mode", mode.toStdString());
    reloadFromDevice();
  });
  connect(source_, &QComboBox::textActivated, this, [this](const QString& source) {
    device_.setString("source", source.toStdString());
    reloadFromDevice();
  });
  reloadFromDevice();
}

ScanlinkScanWindow::~ScanlinkScanWindow() {
  if (loop_.isRunning()) loop_.exit(0);
}

void ScanlinkScanWindow::reloadFromDevice() {
  fillStrings(mode_, device_.stringChoices("mode"), device_.stringValue("mode"));
  fillStrings(source_, device_.stringChoices("source"), device_.stringValue("source"));
  depth_->clear();
  for (double d : device_.numberChoices("depth")) depth_->addItem(QString::number(d, 'f', 0));
  if (auto d = device_.numberValue("depth")) depth_->setCurrentText(QString::number(*d, 'f', 0));
  depth_->setEnabled(device_.isActive("depth") && depth_->count() > 0);
  auto number = [this](QDoubleSpinBox* box, const char* name) {
    const auto range = device_.numberRange(name);
    const auto value = device_.numberValue(name);
    box->setEnabled(range && value);
    if (range) box->setRange(range->first, range->second);
    if (value) box->setValue(*value);
  };
  number(resolution_, "resolution");
  for (int i = 0; i < 4; ++i) number(area_[i], kAreaOptions[i]);
}

void ScanlinkScanWindow::applySettings() {
  if (mode_->isEnabled()) device_.setString("mode", mode_->currentText().toStdString());
  if (source_->isEnabled()) device_.setString("source", source_->currentText().toStdString());
  if (depth_->isEnabled()) device_.setNumber("depth", depth_->currentText().toDouble());
  if (resolution_->isEnabled()) device_.setNumber("resolution", resolution_->value());
  for (int i = 0; i < 4; ++i)
    if (area_[i]->isEnabled()) device_.setNumber(kAreaOptions[i], area_[i]->value());
}

void ScanlinkScanWindow::setPagesScanned(int pages) {
  status_->setText(pages == 1 ? tr("1 page scanned") : tr("%1 pages scanned").arg(pages));
}

bool ScanlinkScanWindow::waitForNextPage() {
  nextPage_ = false;
  previewButton_->setEnabled(false);
  loop_.exec();
  previewButton_->setEnabled(true);
  return nextPage_;
}

void ScanlinkScanWindow::scan() {
  if (busy_ && !loop_.isRunning()) return;
  applySettings();
  if (loop_.isRunning()) {
    nextPage_ = true;
    loop_.quit();
    return;
  }
  busy_ = true;
  QPointer<ScanlinkScanWindow> self(this);
  owner_.processMessage(kMsgXferReady);
  if (self) busy_ = false;
}

void ScanlinkScanWindow::doneScanning() {
  if (loop_.isRunning()) {
    // The window goes now; what the scan's end asks (where to save) comes after it.
    hide();
    nextPage_ = false;
    loop_.quit();
    return;
  }
  if (busy_) return;
  owner_.processMessage(kMsgCloseDSReq);
}

void ScanlinkScanWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  doneScanning();
}

// A quick look at the whole bed at low resolution, shown beside the settings; the
// settings themselves stay as they were.
void ScanlinkScanWindow::preview() {
  if (busy_) return;
  busy_ = true;
  applySettings();
  const auto resolution = device_.numberValue("resolution");
  const auto range = device_.numberRange("resolution");
  if (range) device_.setNumber("resolution", std::max(range->first, std::min(range->second, 30.0)));
  device_.setBool("preview", true);
  QImage image;
  SANE_Parameters p{};
  if (sane_start(device_.handle) == SANE_STATUS_GOOD && sane_get_parameters(device_.handle, &p) == SANE_STATUS_GOOD &&
      (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) && p.pixels_per_line > 0 && p.lines > 0 &&
      p.lines <= 4000 && p.pixels_per_line <= 4000 && p.bytes_per_line > 0 && p.bytes_per_line <= 4000 * 6) {
    const bool rgb = p.format == SANE_FRAME_RGB;
    image = QImage(p.pixels_per_line, p.lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    image.fill(Qt::white);
    std::vector<std::uint8_t> row(std::size_t(p.bytes_per_line));
    for (int y = 0; y < p.lines; ++y) {
      std::size_t got = 0;
      SANE_Status status = SANE_STATUS_GOOD;
      while (got < row.size() && status == SANE_STATUS_GOOD) {
        SANE_Int n = 0;
        status = sane_read(device_.handle, row.data() + got, SANE_Int(row.size() - got), &n);
        if (n > 0) got += std::size_t(n);
      }
      if (got < row.size()) break;
      uchar* out = image.scanLine(y);
      const int samples = rgb ? 3 : 1;
      for (int x = 0; x < p.pixels_per_line * samples; ++x) {
        if (p.depth == 8)
          out[x] = row[std::size_t(x)];
        else if (p.depth == 16)
          out[x] = row[std::size_t(x) * 2 + 1];  // the high byte (machine order)
        else if (p.depth == 1)
          out[x] = (row[std::size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    }
  }
  sane_cancel(device_.handle);
  device_.setBool("preview", false);
  if (resolution) device_.setNumber("resolution", *resolution);
  if (!image.isNull())
    previewImage_->setPixmap(QPixmap::fromImage(image).scaled(previewImage_->size(), Qt::KeepAspectRatio));
  busy_ = false;
}

}  // namespace od::scanlink
