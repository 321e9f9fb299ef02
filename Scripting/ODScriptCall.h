// A bus call of the file and effect methods turned into its command: the method's D-Bus
// signature checked, the direct parameter and the arguments under their keys, each value
// as the command reads it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "Scripting/ODScriptCommand.h"

namespace od {

/// How a method's arguments become the command's: the D-Bus signature, then what each
/// argument is (the direct parameter first, then the argument keys in order).
struct ODScriptMethodShape {
  const char* signature;
  std::vector<const char*> keys;  // keys of the arguments after the direct parameter
};

/// A D-Bus signature split into its complete types ("asi" → "as", "i"; "(qqq)b" →
/// "(qqq)", "b"): the arguments of a method in the interface's order.
QStringList scriptSignatureTypes(const char* signature);

/// The file and effect methods by name.
const std::map<QString, ODScriptMethodShape>& scriptMethodShapes();

/// A value as the command reads it: an array of integers ("ai", which arrives as a
/// D-Bus argument still to be read) becomes a list of integers.
QVariant scriptCommandValue(const QVariant& value);

/// The command of a call with its direct parameter and arguments set, not yet run. None
/// when no method or command has the name, or when the call's signature is not the
/// method's: then expected (when given) holds the method's signature, for the answer.
std::unique_ptr<ODScriptCommand> scriptCommandOfCall(const QString& member, const QString& signature,
                                                     const QList<QVariant>& values, QString* expected = nullptr);

}  // namespace od
