// The number formatter behind a line edit: the typing check decides what may be typed,
// and leaving the field reads the text (rounded, clamped, postfix dropped) and shows it
// again in the formatter's form.
#pragma once

#include <QValidator>

#include "Extensions/FoundationCore/ODNumberFormatter.h"

namespace od {

class ODNumberValidator : public QValidator {
  Q_OBJECT

 public:
  /// The formatter takes the separators of the validator's locale.
  explicit ODNumberValidator(ODNumberFormatter formatter, QObject* parent = nullptr);

  ODNumberFormatter& formatter() { return formatter_; }
  const ODNumberFormatter& formatter() const { return formatter_; }

  /// Acceptable when the text reads as a value, Intermediate while it may still
  /// become one (a lone sign, an empty field without nil values), Invalid otherwise.
  State validate(QString& input, int& pos) const override;
  /// Replaces the text by the formatter's text of the value it reads as.
  void fixup(QString& input) const override;

  /// The value of a text (a real number, or null for an empty field when nil values
  /// are accepted); none when it does not read.
  std::optional<PropertyValue> valueForText(const QString& text) const;

 private:
  ODNumberFormatter formatter_;
};

}  // namespace od
