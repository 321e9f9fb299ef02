// The desktop picture: handed to the desktop portal, whose answer comes later as the
// Response of a request object; where the portal is missing or refuses, to the desktop
// the session runs (GNOME, Cinnamon, MATE, KDE Plasma, Xfce), else to the X root window
// through feh or xwallpaper. Each road says why it could not set the picture.
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace od {

/// The Response signals of portal requests, kept by request path until asked for: the
/// portal may answer before its method's reply has told the request's path.
class ODPortalResponses final : public QObject {
  Q_OBJECT
 public:
  explicit ODPortalResponses(QObject* parent = nullptr) : QObject(parent) {}
  /// The response code of the request, once it came.
  std::optional<unsigned> responseOf(const QString& path) const;
 public Q_SLOTS:
  void response(const QDBusMessage& message);
 Q_SIGNALS:
  /// A Response came (of any request).
  void answered();

 private:
  std::map<QString, unsigned> responses_;
};

/// Sets the desktop picture to the file URI; false with the reason when no road took
/// it. The portal's answer is waited for (at most timeoutMs).
bool setDesktopPicture(const std::string& uri, std::string* reason, int timeoutMs = 30000);

/// The picture this program set last (the portal tells no picture back), else GNOME's
/// background where its keys exist.
std::string currentDesktopPicture();

}  // namespace od
