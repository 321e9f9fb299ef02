/*
 * Asks where to save a scan in a modal dialog that also carries a check box for opening the file
 * afterwards. The box writes its user default as soon as it is toggled, so the choice is kept even
 * when the dialog is cancelled. The path goes back to the scan code, which reaches the dialog
 * through installed hooks.
 */
#include "Acquisition/Dialogs/ODSaveMultipageFromScannerAccessoryViewController.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStringList>

#include "Backend/Utils/PreferenceHooks.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

QString localized(const char* english) { return QString::fromStdString(localizedText(english)); }

}  // namespace

ODSaveMultipageFromScannerAccessoryViewController::ODSaveMultipageFromScannerAccessoryViewController(QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("saveMultipageFromScannerAccessoryView"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  open_ = new QCheckBox(localized("Open after saving"), this);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // A key that was never stored counts as on; a stored false is what clears the box.
  const bool on = defaults.objectForKey(kScanlinkMultipageOpenAfterSavingKey).isNull() ||
                  defaults.boolForKey(kScanlinkMultipageOpenAfterSavingKey);
  open_->setChecked(on);
  connect(open_, &QCheckBox::toggled, this, [](bool checked) {
    UserDefaults::standardUserDefaults().setBool(checked, kScanlinkMultipageOpenAfterSavingKey);
  });
  layout->addWidget(open_);
  layout->addStretch();
}

std::optional<std::string> runScanSavePanel(const ScanSaveRequest& request) {
  QFileDialog panel(nullptr, localized("Save Scanned Pages"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  // Qt's own dialog has a layout that the accessory can join; a native one offers none.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setDirectory(QDir::homePath());
  QStringList patterns;
  // The types "tiff" and "tif" become the filter "TIFF (*.tiff *.tif)", with "tiff" as the suffix
  // for a name typed without one.
  for (const std::string& t : request.fileTypes) patterns << QStringLiteral("*.") + QString::fromStdString(t);
  const bool pdf = !request.fileTypes.empty() && request.fileTypes.front() == "pdf";
  panel.setNameFilter((pdf ? localized("PDF") : localized("TIFF")) + " (" + patterns.join(' ') + ")");
  if (!request.fileTypes.empty()) panel.setDefaultSuffix(QString::fromStdString(request.fileTypes.front()));
  panel.selectFile(QString::fromStdString(request.suggestedName));
  auto* accessory = new ODSaveMultipageFromScannerAccessoryViewController(&panel);
  // rowCount() is the index of the first row below the existing ones, so the accessory gets a new
  // row across the full width.
  if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
    grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
  else if (panel.layout())
    panel.layout()->addWidget(accessory);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

void installScanSavePanel() {
  ScanSaveHooks hooks;
  hooks.folder = [] { return QDir::homePath().toStdString(); };
  hooks.run = runScanSavePanel;
  installScanSaveHooks(std::move(hooks));
}

}  // namespace od
