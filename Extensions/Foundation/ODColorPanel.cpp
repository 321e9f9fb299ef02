/*
 * Keeps one colour dialog behind a guarded pointer that turns null when the dialog is deleted, so
 * the next request builds a fresh one.
 */
#include "Extensions/Foundation/ODColorPanel.h"

#include <QColorDialog>
#include <QPointer>

namespace od {
namespace {

QPointer<QColorDialog>& panel() {
  static QPointer<QColorDialog> shared;
  return shared;
}

}  // namespace

QColorDialog* sharedColorPanel() {
  if (!panel()) {
    auto* dialog = new QColorDialog();
    dialog->setOption(QColorDialog::NoButtons, true);
    panel() = dialog;
  }
  return panel();
}

QColorDialog* sharedColorPanelIfExists() { return panel(); }

}  // namespace od
