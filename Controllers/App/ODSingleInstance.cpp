/*
 * Makes one process per session bus take the launches of the later ones, and turns a launch's raw
 * arguments into files, URLs and folders to open. A launch tries to own the bus name; if another
 * process owns it, the arguments and working folder go there in a blocking "Open" call, and the
 * reply decides whether this launch may end. In the owning process, LaunchReceiver checks each
 * call, queues a request, answers, and lets the event loop pass the queue to the handler. Requests
 * that arrive before setLaunchRequestHandler stay queued until it runs. launchIntentOfRequest is a
 * separate step that works on a request alone and touches neither the bus nor the queue.
 */
#include "Controllers/App/ODSingleInstance.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

#include "Controllers/AppCore/LaunchArguments.h"

namespace od {
namespace {

constexpr const char* kOpenMethod = "Open";
constexpr const char* kOpenURLMethod = "OpenURL";
// A callback URL carries a token and a verifier; nothing of ours is longer.
constexpr int kMaxURLLength = 8192;
// A request is a handful of paths; anything longer is no launch of ours.
constexpr int kMaxArguments = 4096;

std::function<void(const ODLaunchRequest&)>& requestHandler() {
  static std::function<void(const ODLaunchRequest&)> handler;
  return handler;
}

std::deque<ODLaunchRequest>& pendingRequests() {
  static std::deque<ODLaunchRequest> pending;
  return pending;
}

// Without a handler the queue is left as it is, so early requests are kept. Each request leaves
// the queue before the handler sees it: a handler that runs a nested event loop can re-enter this
// function, and would otherwise be given the same request again.
void deliverPending() {
  if (!requestHandler()) return;
  while (!pendingRequests().empty()) {
    const ODLaunchRequest request = std::move(pendingRequests().front());
    pendingRequests().pop_front();
    requestHandler()(request);
  }
}

/// The object that takes later launches' requests on the bus.
class LaunchReceiver final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"%1\"><method name=\"%2\"><arg name=\"arguments\" type=\"as\" "
                          "direction=\"in\"/><arg name=\"folder\" type=\"s\" direction=\"in\"/></method>"
                          "<method name=\"%3\"><arg name=\"url\" type=\"s\" direction=\"in\"/></method></interface>")
        .arg(QLatin1String(kSingleInstanceInterface), QLatin1String(kOpenMethod), QLatin1String(kOpenURLMethod));
  }
  // Returning false tells Qt that the call was not handled here; returning true means that a
  // reply, good or bad, has already been sent. Every path that returns true must therefore send
  // exactly one reply, or the calling launch waits until its timeout.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    if (message.member() == QLatin1String(kOpenURLMethod)) return handleOpenURL(message, connection);
    if (message.member() != QLatin1String(kOpenMethod)) return false;
    const QList<QVariant> values = message.arguments();
    if (values.size() != 2 || !values[0].canConvert<QStringList>() || values[1].typeId() != QMetaType::QString) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (as, s)")));
      return true;
    }
    const QStringList arguments = values[0].toStringList();
    if (arguments.size() > kMaxArguments) {
      connection.send(message.createErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many arguments")));
      return true;
    }
    ODLaunchRequest request;
    for (const QString& argument : arguments) request.arguments.push_back(argument.toStdString());
    request.workingFolder = values[1].toString().toStdString();
    pendingRequests().push_back(std::move(request));
    connection.send(message.createReply(true));
    // The request is served from the event loop, after the answer went out.
    QTimer::singleShot(0, [] { deliverPending(); });
    return true;
  }

 private:
  static bool handleOpenURL(const QDBusMessage& message, const QDBusConnection& connection) {
    const QList<QVariant> values = message.arguments();
    if (values.size() != 1 || values[0].typeId() != QMetaType::QString) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (s)")));
      return true;
    }
    const QString url = values[0].toString();
    // The length is tested first, so an overlong string is neither converted nor parsed.
    if (url.size() > kMaxURLLength || !isHandedURLArgument(url.toStdString())) {
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a URL of ours")));
      return true;
    }
    // The URL travels as the single argument of an ordinary request with no working folder.
    // launchIntentOfRequest recognises it again with the same isHandedURLArgument test and does
    // not treat it as a path.
    pendingRequests().push_back(ODLaunchRequest{{url.toStdString()}, {}});
    connection.send(message.createReply(true));
    QTimer::singleShot(0, [] { deliverPending(); });
    return true;
  }
};

}  // namespace

ODLaunchIntent launchIntentOfRequest(const ODLaunchRequest& request) {
  ODLaunchIntent intent;
  std::error_code ec;
  // Resolves against the sender's folder, as this process may run in another one: "../b.png" from
  // "/home/u/pics" becomes "/home/u/b.png". The normalising is purely textual and does not need
  // the file to exist. With an empty working folder a relative path stays relative.
  auto absolute = [&](const std::string& path) {
    std::filesystem::path p(path);
    if (p.is_relative() && !request.workingFolder.empty()) p = std::filesystem::path(request.workingFolder) / p;
    return p.lexically_normal().string();
  };
  const std::vector<std::string>& a = request.arguments;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& argument = a[i];
    if (argument.empty()) continue;
    if (argument[0] != '-') {
      if (isHandedURLArgument(argument))
        intent.urls.push_back(argument);
      else if (const std::string file = fileOfLaunchArgument(argument); !file.empty())
        intent.files.push_back(absolute(file));
      continue;
    }
    // These switches stand alone. Without this line "-Log a.png" would be read as a key with its
    // value, and a.png would not be opened.
    if (argument == "-Log" || argument == "-LogBrowser" || argument == "-LogSlideShow") continue;
    if (i + 1 >= a.size()) break;
    // An unknown key uses up its value too: "-foo bar c.png" yields c.png alone. A key in last
    // place has no value and ends the loop above.
    const std::string& value = a[++i];  // "-key value"
    if (argument == "-browser")
      intent.browser = absolute(value);
    else if (argument == "-slideshow")
      intent.slideShow = absolute(value);
  }
  return intent;
}

bool handOverToRunningProgram(int argc, char** argv) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The bus connection keeps a pointer to the receiver after this function returns, so it has
  // static lifetime.
  static LaunchReceiver receiver;
  // The object is registered before the name is claimed. In the opposite order a later launch
  // could find the name taken while nothing answered at the path.
  if (!bus.registerVirtualObject(QLatin1String(kSingleInstanceObjectPath), &receiver)) return false;
  if (bus.registerService(QLatin1String(kSingleInstanceBusName))) return false;  // the first program
  bus.unregisterObject(QLatin1String(kSingleInstanceObjectPath));

  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  char folder[4096];
  // If getcwd fails, the folder is sent empty and the arguments still go over.
  const QString cwd = ::getcwd(folder, sizeof folder) ? QString::fromLocal8Bit(folder) : QString();
  QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kSingleInstanceBusName),
                                                     QLatin1String(kSingleInstanceObjectPath),
                                                     QLatin1String(kSingleInstanceInterface), QLatin1String(kOpenMethod));
  call << arguments << cwd;
  // Waits at most 10 seconds. Any reply that is not an error counts as taken; its value is not
  // looked at.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  // The program that owned the name did not take the request (it is ending, or hangs):
  // this launch runs on its own.
  std::fprintf(stderr, "[OD] The running Ordalith did not take the launch (%s); starting another\n",
               reply.errorMessage().toLocal8Bit().constData());
  return false;
}

// The name goes before the object, the reverse of the registration, so the name is not left owned
// with no object behind it.
void releaseLaunchName() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.unregisterService(QLatin1String(kSingleInstanceBusName));
  bus.unregisterObject(QLatin1String(kSingleInstanceObjectPath));
}

// Requests already queued are handed over before this returns, so whatever the handler uses must
// be ready by then. An empty handler makes later requests wait again.
void setLaunchRequestHandler(std::function<void(const ODLaunchRequest&)> handler) {
  requestHandler() = std::move(handler);
  deliverPending();
}

}  // namespace od
