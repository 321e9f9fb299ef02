// The small dialogs of the browser's EXIF file commands: the orientation value written
// into the files (1 to 8), the maker, model, software and date written or added (the
// selected file's own values offered first), and the tags kept when the others are
// deleted (a button appends the date and time tags). Each stores its values in the
// preferences the command reads, on OK only.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QLineEdit;
class QSpinBox;

namespace od {

class ODBrowserChangeOrientationValueDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODBrowserChangeOrientationValueDialog(QWidget* host = nullptr);
  long orientationValue() const;
  /// Brought into 1 to 8.
  void setOrientationValue(long value);
  void prepareToShow();
  void performOk();
  bool runModalForHostWindow();

 private:
  QSpinBox* value_ = nullptr;
};

class ODBrowserEditAddEXIFDataDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODBrowserEditAddEXIFDataDialog(QWidget* host = nullptr);
  /// Maker, model, software and date, in that order (missing ones empty).
  void setEXIFData(const std::vector<std::string>& values);
  std::vector<std::string> exifData() const;
  /// Stores the four; without a date the stored date goes, so that no earlier date is
  /// written by mistake.
  void performOk();
  bool runModalForHostWindow(const std::vector<std::string>& values);

 private:
  std::array<QLineEdit*, 4> fields_{};
};

class ODBrowserDeleteEXIFTagsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ODBrowserDeleteEXIFTagsDialog(QWidget* host = nullptr);
  std::string keptTags() const;
  void setKeptTags(const std::string& tags);
  /// The date and time tags appended to the kept ones.
  void addDateAndTimeTags();
  void prepareToShow();
  void performOk();
  bool runModalForHostWindow();

 private:
  QLineEdit* kept_ = nullptr;
};

}  // namespace od
