#include "Batch/Dialogs/ODCatalogOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <span>

#include "Backend/Shared/Batch/CatalogSettingsFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

struct CatalogNumberRow {
  const char* key;
  const char* label;
  double minimum, maximum;
};
constexpr CatalogNumberRow kCatalogNumberRows[] = {
    {"katalogXAnz", "Columns:", 1, 100},
    {"katalogYAnz", "Rows:", 1, 100},
    {"katalogThumbWidth", "Thumbnail width:", 8, 2000},
    {"katalogThumbHeight", "Thumbnail height:", 8, 2000},
    {"linkedImageWidth", "Largest picture width:", 16, 20000},
    {"linkedImageHeight", "Largest picture height:", 16, 20000},
};
struct CatalogSwitchRow {
  const char* key;
  const char* title;
};
constexpr CatalogSwitchRow kCatalogSwitchRows[] = {
    {"createImagesFolder", "Pictures in a folder of their own"},
    {"linkThumbsToImages", "Thumbnails link to the pictures"},
    {"katalogDisplayName", "Show the file name"},
    {"katalogDisplayDimension", "Show the dimensions"},
    {"katalogDisplayFileSize", "Show the file size"},
    {"katalogDisplayIPTCCaption", "Show the IPTC caption"},
};

// The picture catalogue's page: its size, the thumbnail box, the caption size and lines,
// the margin round the page and the page numbers' digits.
constexpr CatalogNumberRow kPictureCatalogNumberRows[] = {
    {"katalogWidth", "Page width:", 16, 32000},
    {"katalogHeight", "Page height:", 16, 32000},
    {"katalogThumbWidth", "Thumbnail width:", 8, 2000},
    {"katalogThumbHeight", "Thumbnail height:", 8, 2000},
    {"katalogFontSize", "Caption size:", 4, 200},
    {"katalogPictureAddMargin", "Margin (%):", 0, 100},
    {"katalogIndexDigits", "Page number digits:", 0, 9},
};
constexpr CatalogSwitchRow kPictureCatalogSwitchRows[] = {
    {"katalogDisplayName", "Show the file name"},
    {"katalogDisplayIPTCCaption", "Show the IPTC caption"},
    {"katalogDisplayDimension", "Show the dimensions"},
    {"katalogDisplayFileSize", "Show the file size"},
    {"katalogDisplayCreationDate", "Show the creation date"},
    {"katalogDisplayModificationDate", "Show the modification date"},
    {"katalogThumbFrame", "Frame the thumbnails"},
};

// The picture catalogue's page files: their format (save format index) and colours
// (the depth code: 3 grey, 5 colour).
struct CatalogChoice {
  const char* title;
  std::int64_t value;
};
constexpr CatalogChoice kPictureCatalogFormats[] = {{"JPEG", 11}, {"PNG", 26}, {"TIFF", 3}};
constexpr CatalogChoice kPictureCatalogDepths[] = {{"Colour", 5}, {"Grey", 3}};

QComboBox* choicePopup(QWidget* parent, std::span<const CatalogChoice> choices) {
  auto* popup = new QComboBox(parent);
  for (const CatalogChoice& c : choices) popup->addItem(QObject::tr(c.title), QVariant::fromValue(c.value));
  return popup;
}

void selectChoice(QComboBox* popup, std::int64_t value) {
  if (!popup) return;
  const int at = popup->findData(QVariant::fromValue(value));
  popup->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace

ODConvertAndModifyCatalogHTMLDialog::ODConvertAndModifyCatalogHTMLDialog()
    : ODConvertAndModifyCatalogHTMLDialog(QStringLiteral("ODConvertAndModifyCatalogHTMLDialog"), false) {}

ODConvertAndModifyCatalogHTMLDialog::ODConvertAndModifyCatalogHTMLDialog(const QString& name, bool picture)
    : ODActionOptionDialogBase(name), picture_(picture) {
  window();
}

ODConvertAndModifyCatalogPictureDialog::ODConvertAndModifyCatalogPictureDialog()
    : ODConvertAndModifyCatalogHTMLDialog(QStringLiteral("ODConvertAndModifyCatalogPictureDialog"), true) {}

std::unique_ptr<ODConvertAndModifyCatalogPictureDialog>
ODConvertAndModifyCatalogPictureDialog::convertAndModifyCatalogPictureDialog() {
  return std::make_unique<ODConvertAndModifyCatalogPictureDialog>();
}

std::unique_ptr<ODConvertAndModifyCatalogHTMLDialog> ODConvertAndModifyCatalogHTMLDialog::convertAndModifyCatalogHTMLDialog() {
  return std::make_unique<ODConvertAndModifyCatalogHTMLDialog>();
}

bool ODConvertAndModifyCatalogHTMLDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(picture_ ? tr("Picture Catalog") : tr("HTML Catalog"));
  ODDialogLayout layout(window);
  using NumberRows = std::span<const CatalogNumberRow>;
  using SwitchRows = std::span<const CatalogSwitchRow>;
  const NumberRows numberRows = picture_ ? NumberRows(kPictureCatalogNumberRows) : NumberRows(kCatalogNumberRows);
  const SwitchRows switchRows = picture_ ? SwitchRows(kPictureCatalogSwitchRows) : SwitchRows(kCatalogSwitchRows);
  for (const CatalogNumberRow& row : numberRows) {
    const std::size_t index = numbers_.size();
    numbers_.push_back({row.key, nullptr, 0});
    numbers_[index].field = numberField(window, row.minimum, row.maximum,
                                        [this, index](std::int64_t v) { numbers_[index].value = v; });
    numbers_[index].field->setAccessibleName(tr(row.label));
    layout.addRow(tr(row.label), numbers_[index].field);
  }
  if (picture_) {
    format_ = choicePopup(window, kPictureCatalogFormats);
    layout.addRow(tr("Page format:"), format_);
    depth_ = choicePopup(window, kPictureCatalogDepths);
    layout.addRow(tr("Page colours:"), depth_);
  }
  for (const CatalogSwitchRow& row : switchRows) switches_.push_back({row.key, layout.addCheckBox(tr(row.title))});

  auto* files = new QWidget(window);
  auto* row = new QHBoxLayout(files);
  row->setContentsMargins(0, 0, 0, 0);
  auto* load = new QPushButton(tr("Load Settings\u2026"), files);
  auto* save = new QPushButton(tr("Save Settings\u2026"), files);
  row->addWidget(load);
  row->addWidget(save);
  layout.addRow(QString(), files);
  connect(load, &QPushButton::clicked, this, [this, window] {
    const QString path = QFileDialog::getOpenFileName(window, tr("Load Settings"), QString(), QString(), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) loadSettings(path.toStdString());
  });
  connect(save, &QPushButton::clicked, this, [this, window] {
    const QString path = QFileDialog::getSaveFileName(window, tr("Save Settings"), tr("Catalog Settings"), QString(),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!path.isEmpty()) saveSettings(path.toStdString());
  });
  layout.addButtons(this);
  window->adjustSize();
  return true;
}

void ODConvertAndModifyCatalogHTMLDialog::setValuesFromGlobals() {
  for (NumberField& n : numbers_) {
    n.value = ODDialogState::recordInteger(n.key);
    if (n.field) n.field->setText(QString::number(n.value));
  }
  for (Switch& s : switches_)
    if (s.box) s.box->setChecked(ODDialogState::recordInteger(s.key) != 0);
  if (ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults())
    selectChoice(format_, d->integerForKey("ODKatalogFileFormatIndex"));
  // The stored depth code: 4 and below are grey pages.
  selectChoice(depth_, ODDialogState::recordInteger("katalogColorDepth") <= 4 ? 3 : 5);
}

void ODConvertAndModifyCatalogHTMLDialog::setGlobalsFromValues() {
  for (NumberField& n : numbers_) {
    if (n.field) emit n.field->editingFinished();  // a value typed but not yet left
    ODDialogState::setRecordValue(n.key, PropertyValue(n.value));
  }
  for (Switch& s : switches_)
    if (s.box) ODDialogState::setRecordValue(s.key, PropertyValue(std::int64_t(s.box->isChecked() ? 1 : 0)));
  ODUserDefaultsStore* d = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (format_ && d) d->setInteger(format_->currentData().toLongLong(), "ODKatalogFileFormatIndex");
  if (depth_)
    ODDialogState::setRecordValue("katalogColorDepth", PropertyValue(std::int64_t(depth_->currentData().toLongLong())));
  separateCatalogColors(ODBContextManager::sharedInstance());
}

bool ODConvertAndModifyCatalogHTMLDialog::loadSettings(const std::string& path) {
  FSRef ref{};
  // An unreadable file is told by the load itself.
  FSRefFromPOSIXPathUnchecked(path, &ref);
  if (!loadCatalogSettingsFile(ODBContextManager::sharedInstance(), &ref)) return false;
  setValuesFromGlobals();
  return true;
}

void ODConvertAndModifyCatalogHTMLDialog::saveSettings(const std::string& path) {
  setGlobalsFromValues();
  FSRef ref{};
  FSRefFromPOSIXPathUnchecked(path, &ref);
  saveCatalogSettingsFile(ODBContextManager::sharedInstance(), &ref);
}

}  // namespace od
