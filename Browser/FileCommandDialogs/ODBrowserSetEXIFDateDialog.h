// The EXIF date the browser writes into the selected files, stepped from file to file:
// six element fields (year to second), each over the whole date, so that an edit
// replaces its own component only (May typed into 2004-02-24 gives 2004-05-24); the step
// in seconds and whether the file dates follow. Stored on OK only.
#pragma once

#include <QDialog>

#include <array>
#include <optional>

#include "Backend/Utils/FoundationDates.h"

class QCheckBox;
class QDateTimeEdit;
class QSpinBox;

namespace od {

class ODBrowserSetEXIFDateDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODBrowserSetEXIFDateDialog(QWidget* host = nullptr);
  ~ODBrowserSetEXIFDateDialog() override;

  Date date() const { return date_; }
  void setDate(Date date);
  /// The six elements, each answering the whole date; a setter takes its own component
  /// of the date given.
  Date dateYYYY() const { return date_; }
  Date dateMM() const { return date_; }
  Date dateDD() const { return date_; }
  Date timeHH() const { return date_; }
  Date timeMM() const { return date_; }
  Date timeSec() const { return date_; }
  void setElement(int element, Date given);
  long incrementSeconds() const;
  void setIncrementSeconds(long seconds);
  bool fileDateToExif() const;
  void setFileDateToExif(bool on);

  /// The preset date, or the stored one; the step and the flag from the preferences.
  void prepareToShow(std::optional<Date> preset);
  void performOk();
  bool runModalForHostWindow(std::optional<Date> preset);

 private:
  void showDate();
  Date date_{};
  std::array<QDateTimeEdit*, 6> elements_{};
  QSpinBox* step_ = nullptr;
  QCheckBox* fileDates_ = nullptr;
};

}  // namespace od
