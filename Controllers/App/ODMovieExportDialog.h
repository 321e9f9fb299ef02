// The question how a movie is turned into frames when it is saved or converted as
// images: one still frame (when offered), frames at an interval in milliseconds, or every
// frame of the movie. It opens with the stored choice and stores the confirmed one.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"
#include "SlideShow/ODMovieDocumentRules.h"

namespace od {

class ODMovieExportDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODMovieExportDialog();
  static std::unique_ptr<ODMovieExportDialog> movieExportDialog();

  bool allowsStillFrame() const { return settings_.allowsStillFrame; }
  void setAllowsStillFrame(bool allows);
  long movieFramesCount() const { return settings_.movieFramesCount; }
  void setMovieFramesCount(long count) { settings_.movieFramesCount = count; }
  long saveMode() const { return settings_.saveMode; }
  void setSaveMode(long mode);
  long speedRatio() const { return settings_.speedRatio; }
  void setSpeedRatio(long milliseconds);
  bool canEditSpeedRatio() const { return settings_.canEditSpeedRatio(); }

  /// Runs the dialog over the stored settings and stores them when confirmed: 1 when
  /// confirmed, 2 when cancelled.
  static int askAndStore(long movieFramesCount, bool allowsStillFrame, QWidget* host = nullptr);

 signals:
  void canEditSpeedRatioChanged(bool canEdit);

 protected:
  bool buildWindow(QDialog* window) override;
  void prepareToShow() override;
  void performOk() override;

 private:
  void showSettings();
  ODMovieExportSettings settings_;
  QPointer<QButtonGroup> modes_;
  QPointer<QLineEdit> interval_;
  QPointer<QLabel> framesLabel_;
};

}  // namespace od
