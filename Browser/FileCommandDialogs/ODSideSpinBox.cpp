/*
 * Lets a number field accept digits beyond its range while the user types, then pulls the value to
 * the nearer bound on commit. The two overrides rely on each other: validate lets the text through
 * as unfinished, and fixup turns it into a number in range.
 */
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"

#include <algorithm>

namespace od {

ODSideSpinBox::ODSideSpinBox(int minimum, int maximum, QWidget* parent) : QSpinBox(parent) {
  setRange(minimum, maximum);
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

QValidator::State ODSideSpinBox::validate(QString& input, int& pos) const {
  const QValidator::State state = QSpinBox::validate(input, pos);
  if (state != QValidator::Invalid) return state;
  // Digits out of range are still being typed; the commit clamps them.
  const QString trimmed = input.trimmed();
  // At nine digits the number still fits an int; a longer run keeps the refusal.
  if (trimmed.isEmpty() || trimmed.size() > 9) return state;
  for (const QChar c : trimmed)
    if (!c.isDigit()) return state;
  return QValidator::Intermediate;
}

void ODSideSpinBox::fixup(QString& input) const {
  bool ok = false;
  const long long typed = input.trimmed().toLongLong(&ok);
  if (!ok) return QSpinBox::fixup(input);
  input = QString::number(std::clamp<long long>(typed, minimum(), maximum()));
}

void disconnectChildrenFrom(QObject* dialog) {
  for (QObject* child : dialog->findChildren<QObject*>()) QObject::disconnect(child, nullptr, dialog, nullptr);
}

}  // namespace od
