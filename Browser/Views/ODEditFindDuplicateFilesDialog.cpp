#include "Browser/Views/ODEditFindDuplicateFilesDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"

namespace od {

namespace {

QString duplicatesText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

ODEditFindDuplicateFilesDialog::ODEditFindDuplicateFilesDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(duplicatesText("Find Duplicate Files"));
  setObjectName(QStringLiteral("ODEditFindDuplicateFilesDialog"));
  auto* layout = new QVBoxLayout(this);
  kind_ = new QButtonGroup(this);
  const char* kinds[2] = {"Exact duplicates", "Similar images"};
  for (int i = 0; i < 2; ++i) {
    auto* button = new QRadioButton(duplicatesText(kinds[i]), this);
    kind_->addButton(button, i);
    layout->addWidget(button);
  }
  auto* form = new QFormLayout;
  tolerance_ = new QDoubleSpinBox(this);
  tolerance_->setRange(0, 100);
  tolerance_->setDecimals(1);
  tolerance_->setAccessibleName(duplicatesText("Tolerance"));
  form->addRow(duplicatesText("Tolerance:"), tolerance_);
  layout->addLayout(form);
  moreMemory_ = new QCheckBox(duplicatesText("Compare with more memory"), this);
  grey_ = new QCheckBox(duplicatesText("Compare in grayscale"), this);
  layout->addWidget(moreMemory_);
  layout->addWidget(grey_);
  // The similarity settings matter only for similar images.
  connect(kind_, &QButtonGroup::idToggled, this, [this](int, bool) {
    const bool similar = kind_->checkedId() == 1;
    for (QWidget* w : {static_cast<QWidget*>(tolerance_), static_cast<QWidget*>(moreMemory_), static_cast<QWidget*>(grey_)})
      w->setEnabled(similar);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setSettings({});
}

void ODEditFindDuplicateFilesDialog::setSettings(const ODFindDuplicateSettings& s) {
  if (QAbstractButton* button = kind_->button(s.findKind == 1 ? 1 : 0)) button->setChecked(true);
  tolerance_->setValue(s.duplicateTolerance);
  moreMemory_->setChecked(s.duplicateUseMoreMemory != 0);
  grey_->setChecked(s.compareGrayscale != 0);
  emit kind_->idToggled(kind_->checkedId(), true);
}

ODFindDuplicateSettings ODEditFindDuplicateFilesDialog::settings() const {
  ODFindDuplicateSettings s;
  s.findKind = kind_->checkedId() == 1 ? 1 : 0;
  s.duplicateTolerance = tolerance_->value();
  s.duplicateUseMoreMemory = moreMemory_->isChecked() ? 1 : 0;
  s.compareGrayscale = grey_->isChecked() ? 1 : 0;
  return s;
}

bool ODEditFindDuplicateFilesDialog::runStored(QWidget* parent) {
  ODEditFindDuplicateFilesDialog dialog(parent);
  dialog.setSettings(ODFindDuplicateSettings::stored());
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.settings().store();
  return true;
}

ODEditFindDuplicateResultsDialog::ODEditFindDuplicateResultsDialog(const ODDuplicateGroups& groups, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(duplicatesText("Duplicate Files"));
  setObjectName(QStringLiteral("ODEditFindDuplicateResultsDialog"));
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(groups.empty() ? duplicatesText("No duplicate files were found.")
                                              : duplicatesText("Files with the same contents:"),
                               this));
  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  tree_->setAccessibleName(duplicatesText("Duplicate Files"));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    auto* branch = new QTreeWidgetItem(tree_);
    branch->setText(0, duplicatesText("Group %1 (%2 files)").arg(g + 1).arg(groups[g].size()));
    for (const std::string& path : groups[g]) {
      auto* leaf = new QTreeWidgetItem(branch);
      leaf->setText(0, QString::fromStdString(path));
    }
  }
  tree_->expandAll();
  layout->addWidget(tree_, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void findDuplicateFilesInFolder(const std::string& folder, QWidget* window) {
  if (folder.empty() || !ODEditFindDuplicateFilesDialog::runStored(window)) return;
  if (tellUserIfProgressListenerIsBusy()) return;
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  auto groups = std::make_shared<ODDuplicateGroups>();
  ODProgressListener* shared = &listener;
  QPointer<QWidget> host(window);
  listener.performSelectorInBackground(
      [folder, groups, shared] {
        std::atomic<bool> stop{false};
        SInt16 shown = -1;
        *groups = exactDuplicateGroups(folder, &stop, [&stop, &shown, shared](std::size_t read, std::size_t total) {
          const SInt16 percent = SInt16(total ? read * 100 / total : 100);
          if (percent == shown) return;
          shown = percent;
          UInt8 cancel = 0;
          ODProgressListener::progressCallback()(percent, shared->progressCallbackContext(), nullptr, &cancel);
          if (cancel) stop = true;
        });
      },
      nullptr, getLocalizedString("Finding duplicate files"), true,
      [groups, host](bool stopped, const std::shared_ptr<void>&) {
        if (stopped) return;
        ODEditFindDuplicateResultsDialog results(*groups, host);
        results.exec();
      },
      groups, std::nullopt, true);
}

}  // namespace od
