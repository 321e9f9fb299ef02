// A running slide show on the session bus as a media player ("org.mpris.MediaPlayer2.
// ordalith"), so that the desktop's media controls and tools such as playerctl step,
// pause and stop it. The calls reach the show as its media keys do, and only while the
// slide show preferences allow remote control ("ODSlideShowAllowsAppleRemoteControl").
#pragma once

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QString>

namespace od {

class ODSlideShowMediaPlayer : public QObject {
  Q_OBJECT

 public:
  /// Offers the running show on the bus; false when the bus or the name is not to be had.
  static bool publish();
  /// Takes the show off the bus again.
  static void withdraw();
  /// Hands a button (8 stop, 16 play or pause, 32 next, 64 previous) to the running show.
  static bool press(int button);
};

class ODMediaPlayerRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(bool CanQuit READ no)
  Q_PROPERTY(bool CanRaise READ no)
  Q_PROPERTY(bool HasTrackList READ no)

 public:
  explicit ODMediaPlayerRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  QString identity() const { return QStringLiteral("Ordalith"); }
  bool no() const { return false; }

 public Q_SLOTS:
  void Raise() {}
  void Quit() {}
};

class ODMediaPlayerPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(bool CanControl READ yes)
  Q_PROPERTY(bool CanGoNext READ yes)
  Q_PROPERTY(bool CanGoPrevious READ yes)
  Q_PROPERTY(bool CanPlay READ yes)
  Q_PROPERTY(bool CanPause READ yes)

 public:
  explicit ODMediaPlayerPlayerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  QString playbackStatus() const;
  bool yes() const { return true; }

 public Q_SLOTS:
  void Next() { ODSlideShowMediaPlayer::press(32); }
  void Previous() { ODSlideShowMediaPlayer::press(64); }
  void PlayPause() { ODSlideShowMediaPlayer::press(16); }
  void Play();
  void Pause();
  void Stop() { ODSlideShowMediaPlayer::press(8); }
};

}  // namespace od
