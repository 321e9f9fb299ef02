// For the tests: a value each argument rule refuses, in the shape its argument arrives in.
#pragma once

#include <limits>

#include <QVariant>

#include "Scripting/ODScriptArguments.h"

namespace od::testsupport {

/// A number beyond the rule (NaN where every number is taken), a relative folder, a
/// date of words, a plain path where a URI is wanted; a list of one for a list argument.
inline QVariant refusedValueOf(const ODScriptArgumentRule& rule, bool list) {
  using K = ODScriptArgumentKind;
  double number = std::numeric_limits<double>::quiet_NaN();
  switch (rule.kind) {
    case K::folder: return QStringLiteral("relative/folder");
    case K::date: return QStringLiteral("yesterday");
    case K::fileURI: return QStringLiteral("/plain/path");
    case K::file: return QStringLiteral("file:///nothere/photo.jpg");
    case K::format: number = 2147483647; break;
    case K::range: number = rule.high < 2147483647 ? rule.high + 1 : -2147483648.0; break;
    case K::choice: number = 7; break;
    case K::any: break;
  }
  return list ? QVariant(QVariantList{number}) : QVariant(number);
}

}  // namespace od::testsupport
