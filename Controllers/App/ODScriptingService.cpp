#include "Controllers/App/ODScriptingService.h"

#include <cstdio>
#include <map>
#include <memory>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTimer>

#include "Acquisition/ScanlinkController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Scripting/ODScriptCommand.h"

namespace od {
namespace {

/// How a method's arguments become the command's: the D-Bus signature, then what each
/// argument is (the direct parameter first, then the argument keys in order).
struct MethodShape {
  const char* signature;
  std::vector<const char*> keys;  // keys of the arguments after the direct parameter
};

const std::map<QString, MethodShape>& methods() {
  static const std::map<QString, MethodShape> table = {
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
      // The scanner acquisition of File > Import > Acquire from Scanner… (appleScriptTWAINacquire:).
      {"TWAINAcquire", {"", {}}},
      {"Scale", {"asbiiiiiidd",
                 {"keepProportions", "newWidth", "widthType", "heightType", "newWidthValue", "newHeightValue",
                  "newAlgoValue", "xResolution", "yResolution"}}},
  };
  return table;
}

/// A value as the command reads it: an array of integers ("ai", which arrives as a
/// D-Bus argument still to be read) becomes a list of integers.
QVariant commandValue(const QVariant& value) {
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return value;
  const QDBusArgument argument = value.value<QDBusArgument>();
  if (argument.currentSignature() != QLatin1String("ai")) return value;
  QList<int> integers;
  argument >> integers;
  QVariantList list;
  list.reserve(integers.size());
  for (int v : integers) list.push_back(v);
  return list;
}

/// Each D-Bus signature split into its complete types ("asi" → "as", "i").
QStringList completeTypes(const char* signature) {
  QStringList types;
  QString current;
  for (const char* p = signature; *p; ++p) {
    current += QLatin1Char(*p);
    if (*p != 'a') {
      types.push_back(current);
      current.clear();
    }
  }
  return types;
}

QString introspection() {
  QString xml = QStringLiteral("<interface name=\"%1\">").arg(QLatin1String(kScriptingInterface));
  for (const auto& [name, shape] : methods()) {
    xml += QStringLiteral("<method name=\"%1\">").arg(name);
    int n = 0;
    for (const QString& type : completeTypes(shape.signature))
      xml += QStringLiteral("<arg name=\"a%1\" type=\"%2\" direction=\"in\"/>").arg(n++).arg(type);
    xml += QStringLiteral(
        "<arg name=\"result\" type=\"as\" direction=\"out\"/><arg name=\"error\" type=\"n\" direction=\"out\"/>"
        "<arg name=\"text\" type=\"s\" direction=\"out\"/></method>");
  }
  return xml + QStringLiteral("</interface>");
}

class ScriptingObject final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return introspection(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kScriptingInterface)) return false;
    const auto method = methods().find(message.member());
    if (method == methods().end()) return false;
    if (message.signature() != QLatin1String(method->second.signature)) {
      connection.send(message.createErrorReply(
          QDBusError::InvalidArgs, QStringLiteral("expected (%1)").arg(QLatin1String(method->second.signature))));
      return true;
    }
    if (message.member() == QLatin1String("TWAINAcquire")) {
      // Answered at once: the scan itself runs in the scanner's window, after the reply.
      connection.send(message.createReply({QVariant(QStringList()), QVariant::fromValue(qint16(0)), QVariant(QString())}));
      QTimer::singleShot(0, [] { twainController().acquire(); });
      return true;
    }
    std::unique_ptr<ODScriptCommand> command = makeScriptCommand(message.member());
    if (!command) return false;
    const QList<QVariant> values = message.arguments();
    command->setDirectParameter(values.value(0));
    QVariantMap arguments;
    for (std::size_t i = 0; i < method->second.keys.size(); ++i)
      arguments.insert(QLatin1String(method->second.keys[i]), commandValue(values.value(qsizetype(i) + 1)));
    command->setEvaluatedArguments(arguments);

    ODScriptCommand* running = command.get();
    pending_[running] = std::move(command);
    QDBusConnection bus = connection;
    running->execute([this, message, bus, running](const ODScriptCommand& done, const QStringList& result) mutable {
      QDBusMessage reply = message.createReply(
          {QVariant(result), QVariant::fromValue(qint16(done.scriptErrorNumber())), QVariant(done.scriptErrorString())});
      bus.send(reply);
      // The command may still be on the stack of its own completion.
      QTimer::singleShot(0, [this, running] { pending_.erase(running); });
    });
    return true;
  }

 private:
  std::map<ODScriptCommand*, std::unique_ptr<ODScriptCommand>> pending_;
};

ScriptingObject* scriptingObject = nullptr;

}  // namespace

bool registerScriptingService() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!scriptingObject) scriptingObject = new ScriptingObject;
  setScriptModalWindowTest([] {
    const auto& services = interfaceServices();
    return services.hasModalWindow && services.hasModalWindow();
  });
  if (!bus.registerVirtualObject(QLatin1String(kScriptingObjectPath), scriptingObject)) return false;
  if (!bus.registerService(QLatin1String(kScriptingBusName))) {
    std::fprintf(stderr, "[OD] The scripting name %s is another program's\n", kScriptingBusName);
    bus.unregisterObject(QLatin1String(kScriptingObjectPath));
    return false;
  }
  return true;
}

void unregisterScriptingService() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.unregisterService(QLatin1String(kScriptingBusName));
    bus.unregisterObject(QLatin1String(kScriptingObjectPath));
  }
  delete scriptingObject;
  scriptingObject = nullptr;
}

}  // namespace od
