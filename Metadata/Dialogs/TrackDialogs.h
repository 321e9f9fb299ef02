// The windows of geotagging from a track: the track window, which lists the points of
// the process's track (a double click shows a point in the map service), and the
// dialog that asks for the camera clock's time zone.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QAbstractTableModel>
#include <QTableView>

#include "Controllers/Windows/ODWindowController.h"
#include "Metadata/GPS/TrackFiles.h"

namespace od {

/// The track window over ODGPXWindowController's points (one window per process).
class ODGPXWindow : public ODWindowController {
  Q_OBJECT

 public:
  /// The columns' identifiers, which are point keys.
  static const std::vector<std::string>& columnIdentifiers();

  static ODGPXWindow* sharedInstance();
  explicit ODGPXWindow(QObject* parent = nullptr);
  ~ODGPXWindow() override;

  /// The points' table: its model answers each shown cell from the points (a track of
  /// millions of points makes no item per cell).
  QTableView* tableView() const { return tableView_; }
  /// Refills the table from the points.
  void reloadData();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QPointer<QTableView> tableView_;
  QPointer<QAbstractTableModel> model_;
};

/// The time zone dialog: its value is ODTimeZoneDialog's, in hundredths of an hour.
class ODTimeZoneWindow : public ODWindowController {
  Q_OBJECT

 public:
  explicit ODTimeZoneWindow(QObject* parent = nullptr);
  /// The zones offered: -1200 to +1400 in quarter hours.
  SInt32 timeZone() const { return value_.timeZone; }
  void setTimeZone(SInt32 hundredths);
  SInt64 timeIntervalFromGMT() const { return value_.timeIntervalFromGMT(); }
  QComboBox* zoneMenu() const { return zoneMenu_; }

  /// Runs the dialog preset with "ODGPXLastTimeZone"; after OK stores the choice back
  /// and answers true.
  bool runForHost(QWidget* host);

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  ODTimeZoneDialog value_;
  QPointer<QComboBox> zoneMenu_;
};

}  // namespace od
