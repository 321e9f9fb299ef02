#include "Controllers/App/ODScriptingService.h"

#include "Platform/CarbonCore/PathKinds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTimer>
#include <QUrl>

#include "Backend/Formats/Document/EditorNotifications.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/HostServices.h"
#include "Controllers/App/ODAboutBox.h"
#include "Controllers/App/ODScriptWindows.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Scripting/ODScriptCall.h"
#include "Scripting/ODScriptCommand.h"
#include "Scripting/ODApplicationScripting.h"
#include "Scripting/ODWindowScripting.h"

namespace od {
namespace {

/// A call whose answer waits (for a file another program holds, for a suspended command).
struct WaitingCall {
  QDBusMessage message;
  QDBusConnection connection;
};

/// The calls not answered yet: each is answered once, by its own road, or with a failure
/// naming the quit when the program ends first.
std::map<std::uint64_t, WaitingCall>& waitingCalls() {
  static std::map<std::uint64_t, WaitingCall> calls;
  return calls;
}

std::uint64_t holdCall(const QDBusMessage& message, const QDBusConnection& connection) {
  static std::uint64_t last = 0;
  waitingCalls().emplace(++last, WaitingCall{message, connection});
  return last;
}

/// Sends the answer of a held call, unless it was answered already (at the quit).
void answerHeldCall(std::uint64_t id, const QDBusMessage& reply) {
  const auto found = waitingCalls().find(id);
  if (found == waitingCalls().end()) return;
  QDBusConnection connection = found->second.connection;
  waitingCalls().erase(found);
  connection.send(reply);
}


/// The windows a running window method names in its arguments, kept alive while it runs.
std::vector<std::shared_ptr<ODScriptWindow>>& heldWindows() {
  static std::vector<std::shared_ptr<ODScriptWindow>> held;
  return held;
}

// ---- Editor clients ------------------------------------------------------------------------

/// The programs that handed a file over for editing (OpenForEditing), by the sender code
/// each file's document carries: the program's unique bus name and its token.
struct EditorClient {
  QString busName;
  QString token;
};
struct EditorClients {
  std::mutex lock;
  std::map<OSType, EditorClient> bySender;
  UInt32 next = 0;
};
EditorClients& editorClients() {
  static EditorClients clients;
  return clients;
}

/// A new sender code ("E" and three digits, never four blanks) for the client.
OSType addEditorClient(const QString& busName, const QString& token) {
  EditorClients& c = editorClients();
  const std::lock_guard<std::mutex> held(c.lock);
  const UInt32 n = c.next++ % 1000;
  const OSType sender = FOUR_CHAR_CODE("E000") + ((n / 100) << 16) + (((n / 10) % 10) << 8) + n % 10;
  c.bySender[sender] = {busName, token};
  return sender;
}

/// The save of a file handed over: the signal FileModified (the file's URI and, after a
/// save to another file, the new one's) to the program that handed it over, and to no
/// other.
OSErr deliverEditorNotification(SInt16 /*kind*/, OSType eventID, const std::string& fileURI,
                                const std::string& newURI, OSType sender) {
  if (eventID != FOUR_CHAR_CODE("FMod")) return -1708;
  EditorClient client;
  {
    EditorClients& c = editorClients();
    const std::lock_guard<std::mutex> held(c.lock);
    const auto found = c.bySender.find(sender);
    if (found == c.bySender.end()) return -1708;
    client = found->second;
  }
  QDBusMessage signal = QDBusMessage::createTargetedSignal(client.busName, QLatin1String(kScriptingObjectPath),
                                                           QLatin1String(kScriptingInterface),
                                                           QStringLiteral("FileModified"));
  signal << QString::fromStdString(fileURI) << QString::fromStdString(newURI);
  return QDBusConnection::sessionBus().send(signal) ? OSErr(0) : OSErr(-1708);
}

/// The name the interface gives a command's direct parameter: the files it works on,
/// else what it is.
QString directParameterName(const QString& type) {
  if (type == QLatin1String("as")) return QStringLiteral("files");
  if (type == QLatin1String("s")) return QStringLiteral("file");
  if (type == QLatin1String("i")) return QStringLiteral("index");
  return QStringLiteral("enabled");
}

QVariant windowArgumentValue(const QVariant& value);
QVariant windowAnswerValue(ODScriptAnswer answer, const QVariant& value);
const char* answerSignature(ODScriptAnswer answer);

QString introspection() {
  QString xml = QStringLiteral("<interface name=\"%1\">").arg(QLatin1String(kScriptingInterface));
  for (const auto& [name, shape] : scriptMethodShapes()) {
    xml += QStringLiteral("<method name=\"%1\">").arg(name);
    // Each argument under the key the command reads it by, so that an introspection
    // tells a script what to pass where.
    const QStringList types = scriptSignatureTypes(shape.signature);
    for (qsizetype n = 0; n < types.size(); ++n) {
      const QString argumentName = n == 0 ? directParameterName(types[0])
                                   : std::size_t(n) <= shape.keys.size()
                                       ? QLatin1String(shape.keys[std::size_t(n - 1)])
                                       : QStringLiteral("value%1").arg(n);
      xml += QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"in\"/>").arg(argumentName, types[n]);
    }
    xml += QStringLiteral(
        "<arg name=\"result\" type=\"as\" direction=\"out\"/><arg name=\"error\" type=\"n\" direction=\"out\"/>"
        "<arg name=\"text\" type=\"s\" direction=\"out\"/></method>");
  }
  for (const ODApplicationScriptMethod& method : applicationScriptMethods()) {
    xml += QStringLiteral("<method name=\"%1\">").arg(QLatin1String(method.name));
    int n = 0;
    for (const QString& type : scriptSignatureTypes(method.signature)) {
      const bool named = n < int(method.keys.size()) && *method.keys[std::size_t(n)];
      xml += QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"in\"/>")
                 .arg(named ? QLatin1String(method.keys[std::size_t(n)]) : QStringLiteral("value"), type);
      ++n;
    }
    if (*answerSignature(method.answer))
      xml += QStringLiteral("<arg name=\"result\" type=\"%1\" direction=\"out\"/>")
                 .arg(QLatin1String(answerSignature(method.answer)));
    xml += QStringLiteral(
        "<arg name=\"error\" type=\"n\" direction=\"out\"/><arg name=\"text\" type=\"s\" direction=\"out\"/></method>");
  }
  xml += QStringLiteral(
      "<method name=\"OpenForEditing\"><arg name=\"path\" type=\"s\" direction=\"in\"/>"
      "<arg name=\"token\" type=\"s\" direction=\"in\"/><arg name=\"error\" type=\"n\" direction=\"out\"/>"
      "<arg name=\"text\" type=\"s\" direction=\"out\"/></method>"
      "<signal name=\"FileModified\"><arg name=\"uri\" type=\"s\"/><arg name=\"newUri\" type=\"s\"/></signal>");
  xml += QStringLiteral(
      "<method name=\"Windows\"><arg name=\"result\" type=\"as\" direction=\"out\"/>"
      "<arg name=\"error\" type=\"n\" direction=\"out\"/><arg name=\"text\" type=\"s\" direction=\"out\"/>"
      "</method>");
  return xml + QStringLiteral("</interface>");
}

// ---- Services -----------------------------------------------------------------------------

using ServiceMethod = void (ODDocumentController::*)(const std::vector<std::string>&);

const std::map<QString, ServiceMethod>& serviceMethods() {
  static const std::map<QString, ServiceMethod> table = {
      {"OpenInOrdalith", &ODDocumentController::serviceOpenInOrdalith},
      {"ShowInOrdalithBrowser", &ODDocumentController::serviceShowInOrdalithBrowser},
      {"ShowInOrdalithSlideshow", &ODDocumentController::serviceShowInOrdalithSlideshow},
      {"CreateIconPreview", &ODDocumentController::serviceCreateIconPreview},
      {"Husker", &ODDocumentController::serviceHusker},
      {"SetFileDateToExifDate", &ODDocumentController::serviceSetFileDateToExifDate},
      {"RotateFileToExif", &ODDocumentController::serviceRotateFileToExif},
      {"RemoveMetadata", &ODDocumentController::serviceRemoveMetadata},
  };
  return table;
}

QString servicesIntrospection() {
  QString xml = QStringLiteral("<interface name=\"%1\">").arg(QLatin1String(kServicesInterface));
  for (const auto& entry : serviceMethods())
    xml += QStringLiteral("<method name=\"%1\"><arg name=\"uris\" type=\"as\" direction=\"in\"/></method>")
               .arg(entry.first);
  return xml + QStringLiteral("</interface>");
}

/// The local paths of the file URIs, in their order; anything that is not a file URI
/// with an absolute path is left out and named in refused.
std::vector<std::string> servicePaths(const QStringList& uris, QStringList* refused) {
  std::vector<std::string> paths;
  paths.reserve(std::size_t(uris.size()));
  for (const QString& uri : uris) {
    const QUrl url(uri, QUrl::StrictMode);
    const QString path = url.isValid() && url.isLocalFile() ? url.toLocalFile() : QString();
    if (path.startsWith(QLatin1Char('/'))) {
      paths.push_back(path.toStdString());
      continue;
    }
    refused->push_back(QStringLiteral("\"%1\" names no file: give a file URI with an absolute path "
                                      "(file:///folder/name).")
                           .arg(uri));
  }
  return paths;
}

/// Runs the service on the files; one that opens windows waits while a question (the
/// first-steps dialog, an alert) is up, where its windows would be turned away, and runs
/// when it has closed: a file handed over then is opened, not lost.
void runServiceWhenNoQuestionWaits(const QString& name, ServiceMethod method, const std::vector<std::string>& paths) {
  const bool opensWindows = name == QLatin1String("OpenInOrdalith") || name == QLatin1String("ShowInOrdalithBrowser") ||
                            name == QLatin1String("ShowInOrdalithSlideshow");
  const auto& services = interfaceServices();
  if (opensWindows && services.hasModalWindow && services.hasModalWindow()) {
    QTimer::singleShot(250, [name, method, paths] { runServiceWhenNoQuestionWaits(name, method, paths); });
    return;
  }
  if (ODDocumentController* controller = ODDocumentController::sharedDocumentController()) (controller->*method)(paths);
}

/// A Services call: the work is done inside the call, then an empty answer (the caller
/// hears of no failure).
bool handleServiceMethod(const QDBusMessage& message, const QDBusConnection& connection) {
  const auto method = serviceMethods().find(message.member());
  if (method == serviceMethods().end()) return false;
  if (message.signature() != QLatin1String("as")) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (as)")));
    return true;
  }
  QStringList refused;
  std::vector<std::string> paths = servicePaths(message.arguments().value(0).toStringList(), &refused);
  // The services that read each file take only files that can be read, told by their
  // status: a pipe or a device would hold the whole program in its open. Each file
  // refused is named in the answer; the others are still served.
  const QString name = method->first;
  const bool showsItems = name == QLatin1String("OpenInOrdalith") || name == QLatin1String("ShowInOrdalithBrowser") ||
                          name == QLatin1String("ShowInOrdalithSlideshow");
  // Opening a file in a window reads it as well; a folder is shown in a browser. The slide
  // show reads each file it is given (a folder's files are its own to look at): a missing
  // file or a pipe is refused here, named, and the call is answered before the show
  // starts, so that no alert of the show holds the caller.
  const bool opensFiles = name == QLatin1String("OpenInOrdalith");
  const bool slideShow = name == QLatin1String("ShowInOrdalithSlideshow");
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [&refused, showsItems, opensFiles, slideShow](const std::string& path) {
                               std::string problem = inputFileProblem(path);
                               if (showsItems && (!opensFiles || problem == "it is a folder")) {
                                 // What names something may be shown as what it is.
                                 struct stat st {};
                                 if (problem == "it is a folder" || (!slideShow && ::lstat(path.c_str(), &st) == 0))
                                   problem.clear();
                               }
                               if (!problem.empty())
                                 refused.push_back(QString::fromStdString(inputFileProblemText(path, problem)));
                               return !problem.empty();
                             }),
              paths.end());
  // A service that changes files runs inside the call: what it left as it was is the answer,
  // and a dialog the user cancelled is answered as the cancel, never as an empty success.
  auto replyTo = [message, name, showsItems](QStringList refused, bool inUse = false) {
    bool cancelled = false;
    QStringList unchanged;
    if (ODDocumentController* controller = ODDocumentController::sharedDocumentController(); controller && !showsItems) {
      cancelled = controller->takeServiceCancelled();
      for (const std::string& failure : controller->takeServiceFailures())
        refused.push_back(QString::fromStdString(failure));
      for (const std::string& left : controller->takeServiceUnchanged()) unchanged.push_back(QString::fromStdString(left));
    }
    if (cancelled)
      return message.createErrorReply(
          QLatin1String(kServicesUserCanceledError),
          QStringLiteral("-128 userCanceled: the dialog of %1 was cancelled; no file was changed from there on.%2")
              .arg(name, refused.isEmpty() ? QString() : QLatin1Char(' ') + refused.join(QLatin1Char(' '))));
    if (refused.isEmpty() && unchanged.isEmpty()) return message.createReply();
    if (refused.isEmpty())
      return message.createErrorReply(QLatin1String(kServicesLeftUnchangedError), unchanged.join(QLatin1Char(' ')));
    refused += unchanged;
    // A file held elsewhere is no wrong argument: the caller may try again.
    if (inUse)
      return message.createErrorReply(QLatin1String(kServicesFileInUseError),
                                      QStringLiteral("%1 fBsyErr: %2").arg(fBsyErr).arg(refused.join(QLatin1Char(' '))));
    return message.createErrorReply(QDBusError::InvalidArgs, refused.join(QLatin1Char(' ')));
  };
  if (!paths.empty() && !showsItems) {
    // A file another program holds (a backup or sync tool) is waited for on a worker,
    // never here: the answer waits, and this thread goes on answering other calls.
    message.setDelayedReply(true);
    const std::uint64_t held = holdCall(message, connection);
    auto answer = [held, replyTo](const QStringList& refused, bool inUse = false) {
      answerHeldCall(held, replyTo(refused, inUse));
    };
    const ServiceMethod run = method->second;
    runWhenFileLocksAreFree(
        paths,
        [name, run, paths, answer, refused] {
          runServiceWhenNoQuestionWaits(name, run, paths);
          answer(refused);
        },
        [answer, refused](const std::vector<std::string>& inUse) {
          // Still held: no file of the call is changed, and the held ones are named.
          QStringList failures = refused;
          for (const std::string& path : inUse) failures.push_back(QString::fromStdString(fileInUseText(path)));
          answer(failures, true);
        },
        hostServices().postToMain);
    return true;
  }
  if (!paths.empty() && !slideShow) runServiceWhenNoQuestionWaits(method->first, method->second, paths);
  connection.send(replyTo(refused));
  if (!paths.empty() && slideShow) {
    const ServiceMethod run = method->second;
    QTimer::singleShot(0, [name, run, paths] { runServiceWhenNoQuestionWaits(name, run, paths); });
  }
  return true;
}

QString windowObjectPath(std::uint64_t id) {
  return QStringLiteral("%1/%2").arg(QLatin1String(kScriptingWindowsPath)).arg(id);
}


/// A call of an application method as a command: the handler runs as its implementation
/// and keeps its value for the answer. Handlers do not work on the shared context through
/// the command, so a silent job does not hold them back.
class ApplicationCall final : public ODScriptCommand {
 public:
  explicit ApplicationCall(const ODApplicationScriptMethod& method) : method_(method) {}
  const QVariant& value() const { return value_; }

 protected:
  bool usesSharedContext() const override { return false; }
  QStringList performDefaultImplementation() override {
    value_ = runApplicationScriptMethod(method_, *this, scriptApplication());
    return {};
  }

 private:
  const ODApplicationScriptMethod& method_;
  QVariant value_;
};

/// The calls whose handler suspended them, until they answer.
std::map<ODScriptCommand*, std::unique_ptr<ApplicationCall>>& pendingApplicationCalls() {
  static std::map<ODScriptCommand*, std::unique_ptr<ApplicationCall>> pending;
  return pending;
}

/// A method of the application object: its value (when it has one), the error number
/// and the error text, at once or when a suspended handler resumes.
bool handleApplicationMethod(const ODApplicationScriptMethod& method, const QDBusMessage& message,
                             const QDBusConnection& connection) {
  if (message.signature() != QLatin1String(method.signature)) {
    connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                             QStringLiteral("expected (%1)").arg(QLatin1String(method.signature))));
    return true;
  }
  auto call = std::make_unique<ApplicationCall>(method);
  const QList<QVariant> values = message.arguments();
  QVariantMap arguments;
  for (std::size_t i = 0; i < method.keys.size() && qsizetype(i) < values.size(); ++i) {
    const QVariant v = windowArgumentValue(values[qsizetype(i)]);
    if (*method.keys[i] == 0) call->setDirectParameter(v);
    else arguments.insert(QLatin1String(method.keys[i]), v);
  }
  call->setEvaluatedArguments(arguments);
  ApplicationCall* running = call.get();
  pendingApplicationCalls()[running] = std::move(call);
  const std::uint64_t held = holdCall(message, connection);
  const ODScriptAnswer answer = method.answer;
  running->execute([message, held, running, answer](const ODScriptCommand& done, const QStringList&) {
    QList<QVariant> reply;
    if (answer != ODScriptAnswer::none) reply.push_back(windowAnswerValue(answer, running->value()));
    reply.push_back(QVariant::fromValue(qint16(done.scriptErrorNumber())));
    reply.push_back(done.scriptErrorString());
    answerHeldCall(held, message.createReply(reply));
    // The call may still be on the stack of its own completion.
    QTimer::singleShot(0, [running] { pendingApplicationCalls().erase(running); });
  });
  return true;
}

class ScriptingObject final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return introspection() + servicesIntrospection(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.interface() == QLatin1String(kServicesInterface)) return handleServiceMethod(message, connection);
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kScriptingInterface)) return false;
    if (message.member() == QLatin1String("Windows") && message.signature().isEmpty()) {
      QStringList paths;
      for (const ODScriptWindowEntry& entry : scriptWindowsFrontToBack()) paths.push_back(windowObjectPath(entry.id));
      connection.send(message.createReply({QVariant(paths), QVariant::fromValue(qint16(0)), QVariant(QString())}));
      return true;
    }
    if (message.member() == QLatin1String("OpenForEditing") && message.signature() == QLatin1String("ss")) {
      // A file handed over for editing: opened as a document whose saves are told to
      // the caller alone.
      const std::string path = message.arguments().value(0).toString().toStdString();
      // Only a file with something to edit: missing, empty (0 bytes), a folder, a pipe or
      // a device is refused with its name and kind, never answered as opened.
      if (const std::string problem = inputFileProblem(path); !problem.empty()) {
        const bool missing = problem == "it does not exist" || problem == "it is not an absolute path";
        connection.send(message.createReply({QVariant::fromValue(qint16(missing ? -43 : -50)),
                                             QVariant(QString::fromStdString(inputFileProblemText(path, problem)))}));
        return true;
      }
      // It opens a window: while a question waits for the user, nothing is opened and the
      // caller hears so, as every other method that opens a window answers.
      if (scriptApplication().hasModalWindow()) {
        connection.send(message.createReply({QVariant::fromValue(qint16(kScriptErrorTaskInProgress)),
                                             QVariant(questionWaitsText(QStringLiteral("OpenForEditing")))}));
        return true;
      }
      registerEditorFile(path, addEditorClient(message.service(), message.arguments().value(1).toString()));
      scriptApplication().openFiles({path});
      connection.send(message.createReply({QVariant::fromValue(qint16(0)), QVariant(QString())}));
      return true;
    }
    if (const ODApplicationScriptMethod* handler = findApplicationScriptMethod(message.member()))
      return handleApplicationMethod(*handler, message, connection);
    QString expected;
    std::unique_ptr<ODScriptCommand> command =
        scriptCommandOfCall(message.member(), message.signature(), message.arguments(), &expected);
    if (!command && !expected.isEmpty()) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (%1)").arg(expected)));
      return true;
    }
    if (!command) return false;

    ODScriptCommand* running = command.get();
    pending_[running] = std::move(command);
    const std::uint64_t held = holdCall(message, connection);
    running->execute([this, message, held, running](const ODScriptCommand& done, const QStringList& result) {
      answerHeldCall(held, message.createReply({QVariant(result), QVariant::fromValue(qint16(done.scriptErrorNumber())),
                                                QVariant(done.scriptErrorString())}));
      // The command may still be on the stack of its own completion.
      QTimer::singleShot(0, [this, running] { pending_.erase(running); });
    });
    return true;
  }

 private:
  std::map<ODScriptCommand*, std::unique_ptr<ODScriptCommand>> pending_;
};

ScriptingObject* scriptingObject = nullptr;

// ---- Window objects -----------------------------------------------------------------------

/// The D-Bus type of an answer.
const char* answerSignature(ODScriptAnswer answer) {
  switch (answer) {
    case ODScriptAnswer::none: return "";
    case ODScriptAnswer::integer: return "i";
    case ODScriptAnswer::count: return "x";
    case ODScriptAnswer::real: return "d";
    case ODScriptAnswer::flag: return "b";
    case ODScriptAnswer::text: return "s";
    case ODScriptAnswer::texts: return "as";
    case ODScriptAnswer::integers: return "ai";
    case ODScriptAnswer::reals: return "ad";
    case ODScriptAnswer::rectangle: return "(iiii)";
    case ODScriptAnswer::colour: return "(qqq)";
    case ODScriptAnswer::variant: return "v";
  }
  return "";
}

QString windowIntrospection() {
  QString xml = QStringLiteral("<interface name=\"%1\">").arg(QLatin1String(kScriptingWindowInterface));
  for (const ODWindowScriptMethod& method : windowScriptMethods()) {
    xml += QStringLiteral("<method name=\"%1\">").arg(QLatin1String(method.name));
    int n = 0;
    for (const QString& type : scriptSignatureTypes(method.signature)) {
      const QString name = n < int(method.keys.size()) && *method.keys[std::size_t(n)]
                               ? QLatin1String(method.keys[std::size_t(n)])
                               : QStringLiteral("value");
      xml += QStringLiteral("<arg name=\"%1\" type=\"%2\" direction=\"in\"/>").arg(name, type);
      ++n;
    }
    if (*answerSignature(method.answer))
      xml += QStringLiteral("<arg name=\"result\" type=\"%1\" direction=\"out\"/>")
                 .arg(QLatin1String(answerSignature(method.answer)));
    xml += QStringLiteral(
        "<arg name=\"error\" type=\"n\" direction=\"out\"/><arg name=\"text\" type=\"s\" direction=\"out\"/></method>");
  }
  return xml + QStringLiteral("</interface>");
}

/// An argument as the handlers read it: arrays and structures of numbers become lists,
/// an object path the window it names (null for none).
QVariant windowArgumentValue(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
    const QString path = value.value<QDBusObjectPath>().path();
    const QString prefix = QLatin1String(kScriptingWindowsPath) + QLatin1Char('/');
    ODScriptWindow* window = nullptr;
    bool ok = false;
    if (path.startsWith(prefix)) {
      const std::uint64_t id = path.mid(prefix.size()).toULongLong(&ok);
      if (ok) heldWindows().push_back(scriptWindowWithId(id)), window = heldWindows().back().get();
    }
    return QVariant::fromValue(static_cast<void*>(window));
  }
  if (value.userType() != qMetaTypeId<QDBusArgument>()) return value;
  const QDBusArgument argument = value.value<QDBusArgument>();
  QVariantList list;
  const QString signature = argument.currentSignature();
  if (signature == QLatin1String("ai")) {
    QList<int> v;
    argument >> v;
    for (int i : v) list.push_back(i);
  } else if (signature == QLatin1String("ad")) {
    QList<double> v;
    argument >> v;
    for (double d : v) list.push_back(d);
  } else if (signature.startsWith(QLatin1Char('('))) {
    argument.beginStructure();
    while (!argument.atEnd()) {
      const QVariant item = argument.asVariant();
      list.push_back(item.toLongLong());
    }
    argument.endStructure();
  } else {
    return value;
  }
  return list;
}

/// The handler's value in the answer's D-Bus type; the type's zero value when the
/// handler answered nothing.
QVariant windowAnswerValue(ODScriptAnswer answer, const QVariant& value) {
  const auto structure = [](const QVariantList& items, std::size_t count, bool unsignedShort) {
    QDBusArgument out;
    out.beginStructure();
    for (std::size_t i = 0; i < count; ++i) {
      const qlonglong v = qsizetype(i) < items.size() ? items[qsizetype(i)].toLongLong() : 0;
      if (unsignedShort) out << quint16(std::clamp<qlonglong>(v, 0, 65535));
      else out << int(v);
    }
    out.endStructure();
    return out;
  };
  switch (answer) {
    case ODScriptAnswer::none: return {};
    case ODScriptAnswer::integer: return value.toInt();
    case ODScriptAnswer::count: return value.isValid() ? value.toLongLong() : qlonglong(-1);
    case ODScriptAnswer::real: return value.toDouble();
    case ODScriptAnswer::flag: return value.toBool();
    case ODScriptAnswer::text: return value.toString();
    case ODScriptAnswer::texts: return value.toStringList();
    case ODScriptAnswer::integers: {
      QList<int> v;
      for (const QVariant& item : value.toList()) v.push_back(item.toInt());
      return QVariant::fromValue(v);
    }
    case ODScriptAnswer::reals: {
      QList<double> v;
      for (const QVariant& item : value.toList()) v.push_back(item.toDouble());
      return QVariant::fromValue(v);
    }
    case ODScriptAnswer::rectangle: return QVariant::fromValue(structure(value.toList(), 4, false));
    case ODScriptAnswer::colour: return QVariant::fromValue(structure(value.toList(), 3, true));
    case ODScriptAnswer::variant:
      if (value.typeId() == QMetaType::QStringList) return QVariant::fromValue(QDBusVariant(value));
      return QVariant::fromValue(QDBusVariant(QVariant::fromValue(structure(value.toList(), 4, false))));
  }
  return {};
}

class WindowObjects final : public QDBusVirtualObject {
 public:
  QString introspect(const QString& path) const override {
    if (path == QLatin1String(kScriptingWindowsPath)) {
      QString nodes;
      for (const ODScriptWindowEntry& entry : scriptWindowsFrontToBack())
        nodes += QStringLiteral("<node name=\"%1\"/>").arg(entry.id);
      return nodes;
    }
    return windowIntrospection();
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kScriptingWindowInterface)) return false;
    const ODWindowScriptMethod* method = findWindowScriptMethod(message.member());
    if (!method) return false;
    const QString prefix = QLatin1String(kScriptingWindowsPath) + QLatin1Char('/');
    bool ok = false;
    const std::uint64_t id =
        message.path().startsWith(prefix) ? message.path().mid(prefix.size()).toULongLong(&ok) : 0;
    std::shared_ptr<ODScriptWindow> window = ok ? scriptWindowWithId(id) : nullptr;
    if (!window) {
      connection.send(message.createErrorReply(QDBusError::UnknownObject, QStringLiteral("No such window")));
      return true;
    }
    if (message.signature() != QLatin1String(method->signature)) {
      connection.send(message.createErrorReply(
          QDBusError::InvalidArgs, QStringLiteral("expected (%1)").arg(QLatin1String(method->signature))));
      return true;
    }
    ODWindowScriptCommand command;
    const QList<QVariant> values = message.arguments();
    QVariantMap arguments;
    for (std::size_t i = 0; i < method->keys.size() && qsizetype(i) < values.size(); ++i) {
      const QVariant v = windowArgumentValue(values[qsizetype(i)]);
      if (*method->keys[i] == 0) command.setDirectParameter(v);
      else arguments.insert(QLatin1String(method->keys[i]), v);
    }
    command.setEvaluatedArguments(arguments);
    const QVariant result = runWindowScriptMethod(*method, command, *window);
    heldWindows().clear();
    QList<QVariant> reply;
    if (method->answer != ODScriptAnswer::none) reply.push_back(windowAnswerValue(method->answer, result));
    reply.push_back(QVariant::fromValue(qint16(command.scriptErrorNumber())));
    reply.push_back(command.scriptErrorString());
    connection.send(message.createReply(reply));
    return true;
  }
};

WindowObjects* windowObjects = nullptr;

/// A whole introspection document of one interface.
std::string introspectionDocument(const QString& interfaceXML) {
  return (QStringLiteral(
              "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
              "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>") +
          interfaceXML + QStringLiteral("</node>\n"))
      .toStdString();
}

bool writeWhole(const std::filesystem::path& target, const std::string& text) {
  const std::filesystem::path part = target.string() + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) {
    std::filesystem::remove(part);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(part, target, error);
  if (error) std::filesystem::remove(part);
  return !error;
}

}  // namespace

std::string scriptingInterfaceXML() { return introspectionDocument(introspection()); }
std::string scriptingWindowInterfaceXML() { return introspectionDocument(windowIntrospection()); }
std::string servicesInterfaceXML() { return introspectionDocument(servicesIntrospection()); }

bool writeScriptingInterfaceFiles(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path base(folder);
  for (const auto& [name, text] : {std::pair<std::string, std::string>{kScriptingInterface, scriptingInterfaceXML()},
                                   {kScriptingWindowInterface, scriptingWindowInterfaceXML()}})
    if (!writeWhole(base / (name + ".xml"), text)) {
      std::fprintf(stderr, "[OD] The interface file %s could not be written into %s\n", name.c_str(), folder.c_str());
      return false;
    }
  return true;
}

bool registerScriptingService() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  if (!scriptingObject) scriptingObject = new ScriptingObject;
  setScriptModalWindowTest([] {
    // The launch's welcome is no dialog a script waits for: it gives way.
    launchWelcomeGivesWayToScripts();
    const auto& services = interfaceServices();
    return services.hasModalWindow && services.hasModalWindow();
  });
  if (!bus.registerVirtualObject(QLatin1String(kScriptingObjectPath), scriptingObject)) return false;
  if (!windowObjects) windowObjects = new WindowObjects;
  qDBusRegisterMetaType<QList<int>>();
  qDBusRegisterMetaType<QList<double>>();
  startFollowingScriptWindowOrder();
  if (!bus.registerVirtualObject(QLatin1String(kScriptingWindowsPath), windowObjects, QDBusConnection::SubPath)) {
    bus.unregisterObject(QLatin1String(kScriptingObjectPath));
    return false;
  }
  if (!bus.registerService(QLatin1String(kScriptingBusName))) {
    std::fprintf(stderr, "[OD] The scripting name %s is another program's\n", kScriptingBusName);
    bus.unregisterObject(QLatin1String(kScriptingObjectPath));
    bus.unregisterObject(QLatin1String(kScriptingWindowsPath));
    return false;
  }
  setEditorNotificationSink(deliverEditorNotification);
  return true;
}

void answerWaitingScriptCallsAtEnd() {
  std::map<std::uint64_t, WaitingCall> calls;
  calls.swap(waitingCalls());
  if (calls.empty()) return;
  for (auto& [id, call] : calls)
    call.connection.send(call.message.createErrorReply(
        QDBusError::Failed, QStringLiteral("The program quit before this call was done; what it had not done yet "
                                           "was left as it was.")));
  // The answers leave before the program does: a call to the bus after them, bounded,
  // goes out behind them.
  QDBusConnection bus = calls.begin()->second.connection;
  if (bus.isConnected())
    (void)bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                   QDBus::Block, 1000);
}

void unregisterScriptingService() {
  setEditorNotificationSink(nullptr);
  answerWaitingScriptCallsAtEnd();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    bus.unregisterService(QLatin1String(kScriptingBusName));
    bus.unregisterObject(QLatin1String(kScriptingObjectPath));
    bus.unregisterObject(QLatin1String(kScriptingWindowsPath));
  }
  delete scriptingObject;
  scriptingObject = nullptr;
  delete windowObjects;
  windowObjects = nullptr;
}

}  // namespace od
