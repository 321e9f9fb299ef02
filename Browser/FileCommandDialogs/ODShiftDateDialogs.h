// The offsets of the browser's date shifts: six signed amounts, years to seconds, each
// added to its own calendar component by the command. Shift File Date also says which
// of the two file dates move (OK only while one does); Shift EXIF Date whether the file
// dates follow the shifted EXIF date. The values travel through the preferences, stored
// on OK only.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QFormLayout;
class QPushButton;
class QSpinBox;

namespace od {

class ODBrowserShiftDateDialog : public QDialog {
  Q_OBJECT

 public:
  ~ODBrowserShiftDateDialog() override;

  /// The offset of a component: 0 years, 1 months, 2 days, 3 hours, 4 minutes, 5 seconds.
  long offset(int index) const;
  /// Brought into ±10000 (file dates) or ±32000 (EXIF dates).
  void setOffset(int index, long value);

  void prepareToShow();
  void performOk();
  /// prepareToShow, the modal run, performOk on OK; true for OK.
  bool runModalForHostWindow();

 protected:
  /// exif: the EXIF dialog's range and keys.
  ODBrowserShiftDateDialog(bool exif, const char* title, QWidget* host);
  virtual void loadFlags() = 0;
  virtual void storeFlags() = 0;
  QCheckBox* addFlag(const char* title);
  QPushButton* okButton() const { return ok_; }

 private:
  bool exif_;
  std::array<QSpinBox*, 6> steppers_{};
  QFormLayout* form_ = nullptr;
  QPushButton* ok_ = nullptr;
};

class ODBrowserShiftFileDateDialog : public ODBrowserShiftDateDialog {
  Q_OBJECT

 public:
  explicit ODBrowserShiftFileDateDialog(QWidget* host = nullptr);
  bool changeCreationDate() const;
  void setChangeCreationDate(bool on);
  bool changeModDate() const;
  void setChangeModDate(bool on);
  /// A shift that moves neither date is not offered.
  bool okEnabled() const { return changeCreationDate() || changeModDate(); }

 protected:
  void loadFlags() override;
  void storeFlags() override;

 private:
  void updateOK();
  QCheckBox* creation_ = nullptr;
  QCheckBox* modification_ = nullptr;
};

class ODBrowserShiftEXIFDateDialog : public ODBrowserShiftDateDialog {
  Q_OBJECT

 public:
  explicit ODBrowserShiftEXIFDateDialog(QWidget* host = nullptr);
  bool fileDatetoEXIF() const;
  void setFileDatetoEXIF(bool on);

 protected:
  void loadFlags() override;
  void storeFlags() override;

 private:
  QCheckBox* fileDates_ = nullptr;
};

}  // namespace od
