/*
 * Lets the user switch on and enter a file's type and creator codes, or take them from a reference
 * file. choice_ holds the data: edits reach it through the signal connections, and show() copies
 * it back into the widgets. A run goes through setFilename(), prepareToShow(), exec() and, after
 * OK, performOk().
 */
#include "Browser/FileCommandDialogs/ODBrowserChangeFileTypeCreatorDialog.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <filesystem>

namespace od {

ODBrowserChangeFileTypeCreatorDialog::ODBrowserChangeFileTypeCreatorDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(tr("Change Type and Creator"));
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  changeType_ = new QCheckBox(tr("Change type:"));
  changeCreator_ = new QCheckBox(tr("Change creator:"));
  type_ = new QLineEdit;
  creator_ = new QLineEdit;
  type_->setAccessibleName(tr("Type"));
  creator_->setAccessibleName(tr("Creator"));
  for (QLineEdit* e : {type_, creator_}) {
    e->setMaxLength(4);
    // Four characters of the system encoding's printable range.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7e]{0,4}")), e));
  }
  form->addRow(changeType_, type_);
  form->addRow(changeCreator_, creator_);
  column->addLayout(form);
  auto* reference = new QHBoxLayout;
  shown_ = new QLabel;
  shown_->setObjectName(QStringLiteral("typeCreatorStr"));
  auto* use = new QPushButton(tr("Use Values"));
  auto* other = new QPushButton(tr("Other File\u2026"));
  // Push buttons in a QDialog are auto-default, so without this Enter could press one of these
  // instead of OK.
  for (QPushButton* b : {use, other}) b->setAutoDefault(false);
  reference->addWidget(new QLabel(tr("File:")));
  reference->addWidget(shown_, 1);
  reference->addWidget(use);
  reference->addWidget(other);
  column->addLayout(reference);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  column->addWidget(buttons);
  // Accepting just closes the dialog; the choice is stored afterwards by performOk().
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Each switch enables its field at once.
  connect(changeType_, &QCheckBox::toggled, this, [this](bool on) {
    // The choice is updated first, because the next line asks it whether the field is enabled.
    choice_.changeType = on ? 1 : 0;
    validateWithReason(type_, choice_.enabledType(), tr("Check Change type first"));
  });
  connect(changeCreator_, &QCheckBox::toggled, this, [this](bool on) {
    choice_.changeCreator = on ? 1 : 0;
    validateWithReason(creator_, choice_.enabledCreator(), tr("Check Change creator first"));
  });
  // textChanged also fires when show() sets the text, which then writes the same string back into
  // choice_.
  connect(type_, &QLineEdit::textChanged, this, [this](const QString& t) { choice_.changeTypeStr = t.toStdString(); });
  connect(creator_, &QLineEdit::textChanged, this,
          [this](const QString& t) { choice_.changeCreatorStr = t.toStdString(); });
  connect(use, &QPushButton::clicked, this, [this] { useValueFirstFile(); });
  connect(other, &QPushButton::clicked, this, [this] { setValueFile(); });
  chooseFile = [this](const std::string& folder) -> std::optional<std::string> {
    const QString path = QFileDialog::getOpenFileName(this, tr("Choose a File"), QString::fromStdString(folder));
    // A cancelled picker returns an empty path; as nullopt it makes setValueFile() leave the
    // choice alone.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  };
}

// Fills the widgets from choice_ and, unlike QWidget::show(), which it hides, does not put the
// window on screen; exec() does that.
void ODBrowserChangeFileTypeCreatorDialog::show() {
  changeType_->setChecked(choice_.enabledType());
  changeCreator_->setChecked(choice_.enabledCreator());
  // Called directly because setChecked() emits toggled only when the state changes, so a box that
  // stays as it was would not update its field.
  validateWithReason(type_, choice_.enabledType(), tr("Check Change type first"));
  validateWithReason(creator_, choice_.enabledCreator(), tr("Check Change creator first"));
  type_->setText(QString::fromStdString(choice_.changeTypeStr));
  creator_->setText(QString::fromStdString(choice_.changeCreatorStr));
  shown_->setText(QString::fromStdString(choice_.typeCreatorStr()));
}

// Has to run before exec(), since the constructor leaves the fields unfilled. An empty filename
// skips the reference file.
void ODBrowserChangeFileTypeCreatorDialog::prepareToShow() {
  choice_.load();
  if (!filename_.empty()) choice_.readReferenceFile(filename_);
  show();
}

void ODBrowserChangeFileTypeCreatorDialog::performOk() { choice_.store(); }

// The choice knows nothing of the widgets, so show() must follow to display the values it took
// over.
void ODBrowserChangeFileTypeCreatorDialog::useValueFirstFile() {
  choice_.useValueFirstFile();
  show();
}

void ODBrowserChangeFileTypeCreatorDialog::setValueFile() {
  if (!chooseFile) return;
  // The picker opens in the first file's folder. filename_ is not changed by the pick, so the next
  // one starts there too.
  const std::string folder = filename_.empty() ? std::string() : std::filesystem::path(filename_).parent_path().string();
  const std::optional<std::string> chosen = chooseFile(folder);
  if (!chosen) return;
  choice_.readReferenceFile(*chosen);
  // Only the label is refreshed; the two fields keep their text until Use Values is pressed.
  shown_->setText(QString::fromStdString(choice_.typeCreatorStr()));
}

// Returns true after OK, once performOk() has run; Cancel skips that step and returns false.
bool runBrowserChangeFileTypeCreatorDialog(const std::string& firstFile, QWidget* host) {
  ODBrowserChangeFileTypeCreatorDialog dialog(host);
  dialog.setFilename(firstFile);
  dialog.prepareToShow();
  if (dialog.exec() != QDialog::Accepted) return false;
  dialog.performOk();
  return true;
}

}  // namespace od
