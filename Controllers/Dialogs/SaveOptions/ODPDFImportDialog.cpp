#include "Controllers/Dialogs/SaveOptions/ODPDFImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleValidator>
#include <QLineEdit>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {
namespace {

ODUserDefaultsStore* pdfImportStore() {
  ODBContextManager* context = ODBContextManager::sharedInstance();
  return context ? context->stdUserDefaults() : nullptr;
}

template <typename T, typename Read>
T storedOr(const ODUserDefaultsStore* d, const char* key, T fallback, Read read) {
  return d && !d->objectForKey(key).isNull() ? T(read(*d, key)) : fallback;
}

}  // namespace

ODPDFImportSettings ODPDFImportSettings::stored() {
  const ODUserDefaultsStore* d = pdfImportStore();
  const auto real = [](const ODUserDefaultsStore& s, const char* k) { return s.doubleForKey(k); };
  const auto whole = [](const ODUserDefaultsStore& s, const char* k) { return s.integerForKey(k); };
  const auto flag = [](const ODUserDefaultsStore& s, const char* k) { return s.boolForKey(k); };
  ODPDFImportSettings s;
  s.resolution = storedOr(d, "ODPDFImportResolution", 150.0, real);
  s.depth = storedOr(d, "ODPDFImportDepth", 2, whole);
  s.withAlpha = storedOr(d, "ODPDFImportOpacifier", true, flag);
  s.importOptions = storedOr(d, "ODPDFImportCropBoxKind", 0, whole);
  s.showImportDialog = storedOr(d, "ODPDFImportShowDialog", true, flag);
  s.pdfLibrary = storedOr(d, "ODPDFImportLibrary", 0, whole);
  s.imageDataOnly = storedOr(d, "ODPDFImportImageDataOnly", false, flag);
  return s;
}

void ODPDFImportSettings::store() const {
  ODUserDefaultsStore* d = pdfImportStore();
  if (!d) return;
  d->setDouble(pdfImportStoredResolution(resolution), "ODPDFImportResolution");
  d->setInteger(depth, "ODPDFImportDepth");
  d->setBool(withAlpha, "ODPDFImportOpacifier");
  d->setInteger(importOptions, "ODPDFImportCropBoxKind");
  d->setBool(showImportDialog, "ODPDFImportShowDialog");
  d->setInteger(pdfLibrary, "ODPDFImportLibrary");
  d->setBool(imageDataOnly, "ODPDFImportImageDataOnly");
}

ODPDFImportDialog::ODPDFImportDialog() : ODWindowController(QStringLiteral("ODPDFImportDialog")) {}

std::unique_ptr<ODPDFImportDialog> ODPDFImportDialog::PDFImportDialog() {
  return std::make_unique<ODPDFImportDialog>();
}

bool ODPDFImportDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(localizedText("PDF Import"));
  ODDialogLayout layout(window);
  resolution_ = new QLineEdit(window);
  resolution_->setAccessibleName(localizedText("Resolution"));
  auto* validator = new QDoubleValidator(0, 100000, 2, resolution_);
  validator->setNotation(QDoubleValidator::StandardNotation);
  validator->setLocale(QLocale::c());
  resolution_->setValidator(validator);
  layout.addRow(localizedText("Resolution (pixels/inch):"), resolution_);
  depth_ = new QComboBox(window);
  depth_->setAccessibleName(localizedText("Depth"));
  depth_->addItem(localizedText("Greyscale (8 Bits)"), 1);
  depth_->addItem(localizedText("Colour (32 Bits)"), 2);
  layout.addRow(localizedText("Depth:"), depth_);
  alpha_ = layout.addCheckBox(localizedText("Keep Transparency"));
  pageBox_ = new QComboBox(window);
  pageBox_->setAccessibleName(localizedText("Page area"));
  pageBox_->addItem(localizedText("Media Box"));
  pageBox_->addItem(localizedText("Crop Box"));
  layout.addRow(localizedText("Page area:"), pageBox_);
  library_ = new QComboBox(window);
  library_->setAccessibleName(localizedText("Renderer"));
  library_->addItem(localizedText("Poppler (Splash)"));
  library_->addItem(localizedText("Poppler (Cairo)"));
  layout.addRow(localizedText("Renderer:"), library_);
  imageDataOnly_ = layout.addCheckBox(localizedText("Embedded Image Data Only"));
  showAgain_ = layout.addCheckBox(localizedText("Show This Dialog for Every PDF"));
  layout.addButtons(this);
  return true;
}

void ODPDFImportDialog::showSettings() {
  if (!resolution_) return;
  resolution_->setText(settings_.resolution ? QString::number(*settings_.resolution, 'g', 8) : QString());
  depth_->setCurrentIndex(settings_.depth == 1 ? 0 : 1);
  alpha_->setChecked(settings_.withAlpha);
  pageBox_->setCurrentIndex(settings_.importOptions ? 1 : 0);
  library_->setCurrentIndex(settings_.pdfLibrary == 1 ? 1 : 0);
  imageDataOnly_->setChecked(settings_.imageDataOnly);
  showAgain_->setChecked(settings_.showImportDialog);
}

void ODPDFImportDialog::takeControls() {
  if (!resolution_) return;
  bool ok = false;
  const double typed = QLocale::c().toDouble(resolution_->text().trimmed(), &ok);
  settings_.resolution = ok ? std::optional<double>(typed) : std::nullopt;
  settings_.depth = depth_->currentIndex() == 0 ? 1 : 2;
  settings_.withAlpha = alpha_->isChecked();
  settings_.importOptions = pageBox_->currentIndex();
  settings_.pdfLibrary = library_->currentIndex();
  settings_.imageDataOnly = imageDataOnly_->isChecked();
  settings_.showImportDialog = showAgain_->isChecked();
}

void ODPDFImportDialog::setSettings(const ODPDFImportSettings& settings) {
  settings_ = settings;
  showSettings();
}

void ODPDFImportDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  settings_ = ODPDFImportSettings::stored();
  showSettings();
}

void ODPDFImportDialog::performOk() {
  takeControls();
  settings_.store();
  settings_.resolution = pdfImportStoredResolution(settings_.resolution);
  ODWindowController::performOk();
}

std::int64_t ODPDFImportDialog::ask() {
  const auto dialog = PDFImportDialog();
  if (dialog->runModalForHostWindow(nullptr)) return 1;
  ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
  return 2;
}

}  // namespace od
