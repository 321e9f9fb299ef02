/*
 * Ties each file and effect method to its D-Bus signature and argument keys, and turns a bus call
 * into a command ready to run. scriptCommandOfCall finds the method in the table, compares the
 * signature, has makeScriptCommand create the command and stores the values under their keys;
 * running it is left to the caller. The table must hold one key fewer than the signature has
 * complete types, because value i + 1 is stored under key i.
 */
#include "Scripting/ODScriptCall.h"

#include <QDBusArgument>

namespace od {

// Keys stand in the order of the signature: in "asdb" for Lumacurve, "as" is the direct parameter,
// "d" is gamma and "b" is modifyFileGamma. The table is built at the first call and kept, so
// references and iterators into it stay valid.
const std::map<QString, ODScriptMethodShape>& scriptMethodShapes() {
  static const std::map<QString, ODScriptMethodShape> table = {
      {"GetFileIptc", {"s", {}}},
      {"SetFileIptc", {"sas", {"iptcText"}}},
      {"GetFileExif", {"s", {}}},
      {"GetDPXMetadata", {"s", {}}},
      {"GetFileImageinfo", {"s", {}}},
      {"RebuildExifPreview", {"s", {}}},
      {"Quarterturn", {"asi", {"angle"}}},
      {"QuarterturnByExif", {"as", {}}},
      {"Husker", {"as", {}}},
      {"SetDateFromContent", {"as", {}}},
      {"ConvertFile", {"sss", {"batch", "toFolder"}}},
      {"ConcatTIFF", {"ss", {"toFile"}}},
      {"SetMoveFolder", {"is", {"folder"}}},
      {"GetMoveFolder", {"i", {}}},
      {"SetNotifications", {"b", {}}},
      {"Opacifier", {"asi", {"actionKind"}}},
      {"Change", {"asi", {"depth"}}},
      {"Feathering", {"asii", {"pixels", "kind"}}},
      {"Convert", {"asi", {"format"}}},
      {"ConvertIntoJPEG", {"asi", {"quality"}}},
      {"Netpolish", {"asbi", {"removeMetadata", "quality"}}},
      {"ChangeContrastHueSaturation", {"asiii", {"contrast", "hue", "saturation"}}},
      {"Lumacurve", {"asdb", {"gamma", "modifyFileGamma"}}},
      {"Rotate", {"asibbb", {"angle", "isAddAlpha", "isErrorCorrection", "autocrop"}}},
      {"Crop", {"asi", {"cropKind"}}},
      {"Mirror", {"asi", {"direction"}}},
      {"Autolevel", {"as", {}}},
      {"VelcronAuto", {"as", {}}},
      {"ColorBlindness", {"asi", {"effect"}}},
      {"ChangeBrightnessContrast", {"asii", {"brightness", "contrast"}}},
      {"Sharpness", {"asib", {"sharpenPercent", "diagonal"}}},
      {"EnhanceLocalContrast", {"asdd", {"radius", "amount"}}},
      {"ChangeMargins", {"asaiai", {"margin", "background"}}},
      {"UnsharpMask", {"asdii", {"radius", "amount", "threshold"}}},
      {"Shadow", {"asi", {"shadowSize"}}},
      {"SwapColors", {"asaiai", {"color1", "color2"}}},
      {"CreateIcon", {"asibb", {"size", "withPreview", "sharpen"}}},
      {"Scale", {"asbiiiiiidd",
                 {"keepProportions", "newWidth", "widthType", "heightType", "newWidthValue", "newHeightValue",
                  "newAlgoValue", "xResolution", "yResolution"}}},
  };
  return table;
}

QStringList scriptSignatureTypes(const char* signature) {
  QStringList types;
  QString current;
  int depth = 0;
  for (const char* p = signature; *p; ++p) {
    current += QLatin1Char(*p);
    if (*p == '(' || *p == '{') ++depth;
    else if (*p == ')' || *p == '}') --depth;
    // An "a" is only the prefix of an array and never ends a type; any other character does, once
    // all brackets are closed. In "(qqq)b" the depth returns to 0 at ")", which gives "(qqq)" and
    // then "b".
    if (*p != 'a' && depth == 0) {
      types.push_back(current);
      current.clear();
    }
  }
  return types;
}

QVariant scriptCommandValue(const QVariant& value) {
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return value;
  const QDBusArgument argument = value.value<QDBusArgument>();
  // Only an integer array is unpacked; a D-Bus argument of another signature is handed on unread.
  if (argument.currentSignature() != QLatin1String("ai")) return value;
  QList<int> integers;
  argument >> integers;
  QVariantList list;
  list.reserve(integers.size());
  for (int v : integers) list.push_back(v);
  return list;
}

std::unique_ptr<ODScriptCommand> scriptCommandOfCall(const QString& member, const QString& signature,
                                                     const QList<QVariant>& values, QString* expected) {
  // Cleared first, so that after a null result a filled text means a wrong signature and an empty
  // one an unknown name or command.
  if (expected) expected->clear();
  const auto method = scriptMethodShapes().find(member);
  if (method == scriptMethodShapes().end()) return nullptr;
  // Compared as text without converting: "asx" is refused where "asi" is expected, though both
  // carry an integer.
  if (signature != QLatin1String(method->second.signature)) {
    if (expected) *expected = QLatin1String(method->second.signature);
    return nullptr;
  }
  std::unique_ptr<ODScriptCommand> command = makeScriptCommand(member);
  if (!command) return nullptr;
  // value() gives an invalid QVariant when the list is too short, where an index would run past
  // its end.
  command->setDirectParameter(values.value(0));
  QVariantMap arguments;
  for (std::size_t i = 0; i < method->second.keys.size(); ++i)
    arguments.insert(QLatin1String(method->second.keys[i]), scriptCommandValue(values.value(qsizetype(i) + 1)));
  command->setEvaluatedArguments(arguments);
  return command;
}

}  // namespace od
