// The note dialog: a modal note with a box for not showing it again, whose text field
// grows to fit the note.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QString>

#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODNoteDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// A note dialog for the text.
  explicit ODNoteDialog(QString title, QObject* parent = nullptr);

  /// Runs a note modally without a host; *shouldShowNextTime gets whether the box was
  /// left clear. Answers whether the dialog ended with OK.
  static bool runNoteDialogWithString(const QString& text, bool* shouldShowNextTime);

  const QString& title() const { return title_; }
  bool dontShowThisDialogAgain() const;
  void setDontShowThisDialogAgain(bool on);
  /// False when the box is ticked.
  bool shouldShowNextTime() const { return !dontShowThisDialogAgain(); }

  QLabel* textField() const { return textField_; }
  QCheckBox* checkBox() const { return checkBox_; }

  /// Grows or shrinks the field, and the window with it, to the note's height.
  void prepareToShow() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QString title_;
  QPointer<QLabel> textField_;
  QPointer<QCheckBox> checkBox_;
};

}  // namespace od
