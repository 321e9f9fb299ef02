/*
 * Puts a single player object on the session bus between publish and withdraw, and turns bus calls
 * into the show's button presses. Both work on one shared pointer, which is set only once the
 * object and the name are registered. The adaptors hold no show: each call looks up the running
 * one afresh, so without one the status reads Stopped and presses do nothing.
 */
#include "Controllers/App/ODSlideShowMediaPlayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

constexpr const char* kServiceName = "org.mpris.MediaPlayer2.ordalith";
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

ODSlideShowMediaPlayer*& published() {
  static ODSlideShowMediaPlayer* player = nullptr;
  return player;
}

ODSlideShowController::Ptr runningShow() {
  ODSlideShowController::Ptr c = ODSlideShowController::sharedSlideShowControllerIfExist();
  return c && c->isSlideShowRunning() ? c : nullptr;
}

}  // namespace

bool ODSlideShowMediaPlayer::publish() {
  if (published()) return true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  auto* player = new ODSlideShowMediaPlayer;
  // The adaptors are children of the player: ExportAdaptors finds them through it, and deleting
  // the player deletes them too.
  new ODMediaPlayerRootAdaptor(player);
  new ODMediaPlayerPlayerAdaptor(player);
  if (!bus.registerObject(kObjectPath, player, QDBusConnection::ExportAdaptors)) {
    delete player;
    return false;
  }
  if (!bus.registerService(kServiceName)) {
    // Another copy of the program holds the name: its show is the one the desktop sees.
    bus.unregisterObject(kObjectPath);
    delete player;
    return false;
  }
  published() = player;
  return true;
}

void ODSlideShowMediaPlayer::withdraw() {
  if (!published()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(kServiceName);
  bus.unregisterObject(kObjectPath);
  delete published();
  published() = nullptr;
}

bool ODSlideShowMediaPlayer::press(int button) {
  const ODSlideShowController::Ptr c = runningShow();
  if (!c || !c->allowsAppleRemote()) return false;
  c->remoteButton(button, true);
  return true;
}

QString ODMediaPlayerPlayerAdaptor::playbackStatus() const {
  const ODSlideShowController::Ptr c = runningShow();
  if (!c) return QStringLiteral("Stopped");
  return c->isPaused ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

void ODMediaPlayerPlayerAdaptor::Play() {
  // Button 16 toggles, so it is pressed only when the show is paused; Play on a playing show would
  // otherwise pause it.
  if (const auto c = runningShow(); c && c->isPaused) ODSlideShowMediaPlayer::press(16);
}

void ODMediaPlayerPlayerAdaptor::Pause() {
  if (const auto c = runningShow(); c && !c->isPaused) ODSlideShowMediaPlayer::press(16);
}

}  // namespace od
