// The rules of the browser's date and EXIF dialogs without a toolkit: the set-file-date
// dialog's follow modes and enables, the ranges of the offsets, the calendar arithmetic
// of a shift, and the small EXIF dialogs' value rules (orientation, the kept tags'
// date-and-time list).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Backend/Utils/FoundationDates.h"

namespace od {

/// The set-file-date dialog's values: the two dates, the switches to set each, the two
/// follow modes (at most one on: the creation date follows the modification date, or
/// the other way round) and the step between successive files.
class ODSetFileDateDialogState {
 public:
  static constexpr long kMinimumOffset = 1, kMaximumOffset = 3600;

  const std::optional<Date>& fileCreationDate() const { return creation_; }
  const std::optional<Date>& fileModDate() const { return modification_; }
  /// Stores the date; with the modification date following, it takes the date too.
  void setFileCreationDate(std::optional<Date> date);
  /// Stores the date; with the creation date following, it takes the date too.
  void setFileModDate(std::optional<Date> date);

  bool creationDate() const { return setCreation_; }
  bool modificationDate() const { return setModification_; }
  bool alwaysMod() const { return alwaysMod_; }
  bool alwaysCreation() const { return alwaysCreation_; }
  void setCreationDate(bool on) { setCreation_ = on; }
  void setModificationDate(bool on) { setModification_ = on; }
  /// Switched on, the creation date follows the modification date: the other follow
  /// mode and the creation switch go off.
  void setAlwaysMod(bool on);
  /// Switched on, the modification date follows the creation date: the other follow
  /// mode and the modification switch go off.
  void setAlwaysCreation(bool on);

  long dateOffset() const { return offset_; }
  /// Brought into 1 to 3600.
  void setDateOffset(long seconds);
  /// Folders (Change Folder Date) have no step: the offset is not editable there.
  void setFolder(bool offsetEditable) { offsetEditable_ = offsetEditable; }

  bool enabledSetCreationDate() const { return !alwaysMod_; }
  bool enabledSetModificationDate() const { return !alwaysCreation_; }
  bool enabledAlwaysMod() const { return alwaysMod_ || !alwaysCreation_; }
  bool enabledAlwaysCreation() const { return alwaysCreation_ || !alwaysMod_; }
  bool enabledDateOffset() const { return offsetEditable_; }
  bool enabledOK() const { return setCreation_ || setModification_ || alwaysMod_ || alwaysCreation_; }

  /// The five settings from, and back to, the standard user defaults.
  void load();
  void store() const;

 private:
  std::optional<Date> creation_, modification_;
  bool setCreation_ = true, setModification_ = true, alwaysMod_ = false, alwaysCreation_ = false;
  long offset_ = 1;
  bool offsetEditable_ = true;
};

/// A shift offset brought into its field's range: ±10000 for file dates, ±32000 for
/// EXIF dates.
long clampedShiftOffset(long value, bool exif);

/// The date moved by years, months, days, hours, minutes and seconds, each added to its
/// component in the current calendar, which carries the overflow (13 months are a year
/// and a month; a day before March 1st of a leap year is February 29th). The fraction of
/// a second stays. Empty when the calendar cannot place the result.
std::optional<Date> shiftedDate(Date date, const std::array<long, 6>& amounts);

/// An EXIF orientation value brought into 1 to 8.
long clampedOrientation(long value);

/// The kept-tags list with DateTime, DateTimeOriginal, DateTimeDigitized and their
/// sub-second tags appended ("0132 9003 9004 9290 9291 9292"), after one blank when the
/// list is not empty.
std::string tagsWithDateAndTime(const std::string& tags);

}  // namespace od
