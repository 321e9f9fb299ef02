#include "Extensions/Foundation/ODNumberValidator.h"

#include <QLocale>

namespace od {

ODNumberValidator::ODNumberValidator(ODNumberFormatter formatter, QObject* parent)
    : QValidator(parent), formatter_(std::move(formatter)) {
  // The separators are read once, here, from the locale the validator has at construction.
  QLocale locale = this->locale();
  formatter_.setDecimalSeparator(locale.decimalPoint().toStdString());
  formatter_.setGroupingSeparator(locale.groupSeparator().toStdString());
}

QValidator::State ODNumberValidator::validate(QString& input, int&) const {
  const std::string text = input.toStdString();
  if (!formatter_.isPartialStringValid(text)) return Invalid;
  return valueForText(input) ? Acceptable : Intermediate;
}

void ODNumberValidator::fixup(QString& input) const {
  std::optional<PropertyValue> value = valueForText(input);
  // Text with no value, such as a lone sign, stays as typed.
  if (!value) return;
  std::optional<std::string> text = formatter_.stringForObjectValue(*value);
  input = text ? QString::fromStdString(*text) : QString();
}

std::optional<PropertyValue> ODNumberValidator::valueForText(const QString& text) const {
  PropertyValue value;
  std::string error;
  const std::string plain = text.toStdString();
  // A lone sign is allowed while typing but is no value yet.
  if (plain == "-" || plain == "+") return std::nullopt;
  if (plain.empty() && !formatter_.acceptsNilValue()) return std::nullopt;
  if (!formatter_.getObjectValue(&value, plain, &error)) return std::nullopt;
  return value;
}

}  // namespace od
