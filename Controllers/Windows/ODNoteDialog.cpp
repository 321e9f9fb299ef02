/*
 * Shows a note in a dialog whose height follows its text. buildWindow creates an empty label one
 * line high, and prepareToShow later measures title_, resizes label and window by the same amount
 * and fills in the text.
 */
#include "Controllers/Windows/ODNoteDialog.h"

#include <QDialog>
#include <QFontMetrics>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {
namespace {

constexpr int kNoteFieldWidth = 360;

}  // namespace

ODNoteDialog::ODNoteDialog(QString title, QObject* parent)
    : ODWindowController(QStringLiteral("ODNoteDialog"), parent), title_(std::move(title)) {
  window();
}

bool ODNoteDialog::buildWindow(QDialog* window) {
  ODDialogLayout layout(window);
  textField_ = layout.addText(QString());
  textField_->setFixedWidth(kNoteFieldWidth);
  textField_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // As built, the field holds one line.
  textField_->setFixedHeight(QFontMetrics(textField_->font()).lineSpacing() + 6);
  checkBox_ = layout.addCheckBox(QString::fromStdString(getLocalizedString("Do not show this message again")));
  layout.addButtons(this, false);
  window->adjustSize();
  return true;
}

// Without a check box this answers false, so shouldShowNextTime answers true.
bool ODNoteDialog::dontShowThisDialogAgain() const { return checkBox_ && checkBox_->isChecked(); }

void ODNoteDialog::setDontShowThisDialogAgain(bool on) {
  if (checkBox_) checkBox_->setChecked(on);
}

void ODNoteDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  QDialog* w = window();
  if (!w || !textField_) return;
  // The note laid out at the field's width, plus a margin of 6.
  const QFontMetrics metrics(textField_->font());
  // The height of 1 << 20 is just ample room; the field's width decides where lines wrap.
  const int textHeight =
      metrics.boundingRect(QRect(0, 0, textField_->width(), 1 << 20), Qt::TextWordWrap, title_).height();
  const int newHeight = textHeight + 6;
  // With a field of 22 and text measuring 48, newHeight is 54 and the window grows by 32. A second
  // call finds 54 already set, so the change is 0.
  const int change = newHeight - textField_->height();
  textField_->setFixedHeight(newHeight);
  textField_->setText(title_);
  // The window grows (or shrinks) by as much, its origin kept.
  const QRect frame = w->geometry();
  // A minimum height left in place could stop the window from shrinking when the change is
  // negative.
  w->setMinimumHeight(0);
  w->resize(frame.width(), frame.height() + change);
}

bool ODNoteDialog::runNoteDialogWithString(const QString& text, bool* shouldShowNextTime) {
  ODNoteDialog dialog(text);
  const bool ok = dialog.runModalForHostWindow(nullptr);
  // Written whether or not the dialog ended with OK; a null pointer means the caller doesn't want
  // it.
  if (shouldShowNextTime) *shouldShowNextTime = dialog.shouldShowNextTime();
  return ok;
}

}  // namespace od
