/*
 * Builds the duplicate search options and carries them between the widgets and an
 * ODFindDuplicateSettings. setSettings fills the widgets and settings() reads them back; the
 * toggle handler set up in the constructor decides whether the similarity fields can be used.
 * runStored makes the full round trip from the stored settings through the modal dialog and back.
 */
#include "Browser/Views/ODEditFindDuplicateFilesDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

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
    // The button's id is also the findKind value, 0 for exact and 1 for similar, so the order of
    // the texts matters.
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
      validateWithReason(w, similar, duplicatesText("Choose Similar images first"));
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Comes last because it needs every field and the connection above; it also gives the group its
  // first checked button.
  setSettings({});
}

void ODEditFindDuplicateFilesDialog::setSettings(const ODFindDuplicateSettings& s) {
  if (QAbstractButton* button = kind_->button(s.findKind == 1 ? 1 : 0)) button->setChecked(true);
  // The spin box clamps to 0..100 and rounds to one decimal, so settings() may answer a different
  // number than was given.
  tolerance_->setValue(s.duplicateTolerance);
  moreMemory_->setChecked(s.duplicateUseMoreMemory != 0);
  grey_->setChecked(s.compareGrayscale != 0);
  // setChecked sends nothing when the button is already checked. Sending the signal by hand runs
  // the handler in that case too.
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
  // What is stored can differ from what was shown: a tolerance of 7.9 comes back as 7.
  dialog.settings().store();
  return true;
}

}  // namespace od
