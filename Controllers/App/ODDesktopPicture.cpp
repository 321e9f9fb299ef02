#include "Controllers/App/ODDesktopPicture.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <cstdlib>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr const char* kLastDesktopPictureKey = "ODLastDesktopPictureURI";
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

std::string desktopText(const char* english) { return getLocalizedString(english); }

/// The desktop portal's answer: set (0), declined by the user (1), failed (2), or no
/// portal that answered at all.
enum class PortalAnswer { set, declined, failed, absent };

PortalAnswer setThroughPortal(const QString& uri, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return PortalAnswer::absent;
  // Every request's Response is heard from before the call: the portal may answer before
  // its reply names the request (and an older portal names another path than the token's).
  ODPortalResponses responses;
  bus.connect(kPortal, QString(), kRequest, QStringLiteral("Response"), &responses, SLOT(response(QDBusMessage)));
  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Wallpaper"),
                                                     QStringLiteral("SetWallpaperURI"));
  QVariantMap options;
  options.insert(QStringLiteral("show-preview"), false);
  options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
  options.insert(QStringLiteral("handle_token"), QStringLiteral("ordalith%1").arg(QRandomGenerator::global()->generate()));
  call << QString() << uri << options;
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
  PortalAnswer answer = PortalAnswer::failed;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    const QString error = reply.errorName();
    answer = error.endsWith(QLatin1String("ServiceUnknown")) || error.endsWith(QLatin1String("UnknownMethod")) ||
                     error.endsWith(QLatin1String("UnknownInterface")) || error.endsWith(QLatin1String("UnknownObject"))
                 ? PortalAnswer::absent
                 : PortalAnswer::failed;
  } else {
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().front()).path();
    // Until the request's own Response, or the time-out.
    QEventLoop wait;
    QObject::connect(&responses, &ODPortalResponses::answered, &wait, [&] {
      if (responses.responseOf(handle)) wait.quit();
    });
    QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
    if (!responses.responseOf(handle)) wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (const std::optional<unsigned> code = responses.responseOf(handle))
      answer = *code == 0 ? PortalAnswer::set : *code == 1 ? PortalAnswer::declined : PortalAnswer::failed;
  }
  bus.disconnect(kPortal, QString(), kRequest, QStringLiteral("Response"), &responses, SLOT(response(QDBusMessage)));
  return answer;
}

/// Whether the session's desktop (XDG_CURRENT_DESKTOP, a colon-separated list) names one
/// of these.
bool desktopIs(std::initializer_list<const char*> names) {
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  if (!value) return false;
  for (const QString& part : QString::fromUtf8(value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
    for (const char* name : names)
      if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
  return false;
}

/// Runs a tool with its arguments (no shell between); true when it ended with status 0.
bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) return false;
  QProcess process;
  process.start(found, arguments);
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished(2000);
    return false;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool setGSettingsKey(const QString& schema, const QString& key, const QString& value) {
  return runTool(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value});
}

bool setPlasmaWallpaper(const QString& uri) {
  // Plasma's own scripting: every desktop of every screen takes the image.
  const QString script = QStringLiteral(
                             "for (const d of desktops()) { d.wallpaperPlugin = 'org.kde.image';"
                             " d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                             " d.writeConfig('Image', %1); }")
                             .arg(QStringLiteral("'") + QString(uri).replace(QLatin1Char('\''), QStringLiteral("%27")) +
                                  QStringLiteral("'"));
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
                                                     QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
  call << script;
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool setXfceWallpaper(const QString& path) {
  QString listing;
  if (!runTool(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")},
               &listing))
    return false;
  bool set = false;
  for (const QString& property : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (property.endsWith(QLatin1String("/last-image")))
      set = runTool(QStringLiteral("xfconf-query"),
                    {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property,
                     QStringLiteral("-s"), path}) ||
            set;
  return set;
}

/// The desktop's own road where the portal did not set the picture; false with the
/// reason when none took it.
bool setWithoutPortal(const QString& uri, std::string* reason) {
  const QString path = QUrl(uri).toLocalFile();
  if (desktopIs({"GNOME", "Unity", "Budgie", "Pantheon"})) {
    if (setGnomeDesktopBackground(uri.toStdString())) return true;
    *reason = desktopText("GNOME's background settings could not be changed.");
    return false;
  }
  if (desktopIs({"X-Cinnamon", "Cinnamon"})) {
    if (setGSettingsKey(QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"), uri)) return true;
    *reason = desktopText("Cinnamon's background settings could not be changed.");
    return false;
  }
  if (desktopIs({"MATE"})) {
    if (setGSettingsKey(QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"), path)) return true;
    *reason = desktopText("MATE's background settings could not be changed.");
    return false;
  }
  if (desktopIs({"KDE"})) {
    if (setPlasmaWallpaper(uri)) return true;
    *reason = desktopText("Plasma did not take the picture.");
    return false;
  }
  if (desktopIs({"XFCE"})) {
    if (setXfceWallpaper(path)) return true;
    *reason = desktopText("Xfce's desktop settings could not be changed.");
    return false;
  }
  // A window manager alone: the X root window, through a tool made for it.
  if (std::getenv("DISPLAY")) {
    if (runTool(QStringLiteral("feh"), {QStringLiteral("--no-fehbg"), QStringLiteral("--bg-fill"), path})) return true;
    if (runTool(QStringLiteral("xwallpaper"), {QStringLiteral("--zoom"), path})) return true;
  }
  *reason = desktopText("This desktop offers no way to set its picture: no desktop portal answered, and neither feh nor "
                 "xwallpaper is installed for the X root window.");
  return false;
}

}  // namespace

std::optional<unsigned> ODPortalResponses::responseOf(const QString& path) const {
  const auto it = responses_.find(path);
  return it == responses_.end() ? std::nullopt : std::optional<unsigned>(it->second);
}

void ODPortalResponses::response(const QDBusMessage& message) {
  const QVariantList arguments = message.arguments();
  if (arguments.isEmpty()) return;
  responses_[message.path()] = arguments.front().toUInt();
  emit answered();
}

bool setDesktopPicture(const std::string& uri, std::string* reason, int timeoutMs) {
  std::string why;
  const QString value = QString::fromStdString(uri);
  const PortalAnswer portal = setThroughPortal(value, timeoutMs);
  bool set = portal == PortalAnswer::set;
  if (portal == PortalAnswer::declined) {
    why = desktopText("The desktop declined the picture.");
  } else if (!set) {
    if (portal == PortalAnswer::failed)
      hostServices().log("The desktop portal did not set the desktop picture; trying the desktop's own settings.");
    set = setWithoutPortal(value, &why);
  }
  if (set) {
    UserDefaults::standardUserDefaults().setObject(PropertyValue(uri), kLastDesktopPictureKey);
    return true;
  }
  if (reason) *reason = why;
  return false;
}

std::string currentDesktopPicture() {
  const std::string last = UserDefaults::standardUserDefaults().stringForKey(kLastDesktopPictureKey).value_or(std::string());
  return last.empty() ? gnomeDesktopBackground() : last;
}

}  // namespace od
