/*
 * Keeps the set-file-date values consistent and does the date arithmetic behind the browser's date
 * dialogs, with no widgets involved. The two follow modes exclude each other through their
 * setters, and each date setter passes its value on to the date that follows it. Loading and
 * storing go through the shared user defaults and do nothing when these are absent. The shift
 * functions hold no state: a date is split into components, changed and put together again.
 */
#include "Browser/FileCommands/ODDateDialogRules.h"

#include <algorithm>
#include <cmath>

#include "Browser/FileCommands/CommandPreferences.h"

namespace od {
namespace {

constexpr const char* kSetCreationKey = "ODBrowserSetFileDateSetCreationDate";
constexpr const char* kSetModificationKey = "ODBrowserSetFileDateSetModificationDate";
constexpr const char* kAlwaysModKey = "ODBrowserSetFileDateSetCreationDateFromModificationDate";
constexpr const char* kAlwaysCreationKey = "ODBrowserSetFileDateSetModificationDateFromCreationDate";
constexpr const char* kOffsetKey = "ODBrowserSetFileDateDateOffset";

/// The six components of a date, without the fields that would fight them.
DateComponents wholeComponents(Date date) {
  DateComponents c = gregorianComponents(date);
  c.era.reset();
  c.weekday.reset();
  c.weekOfYear.reset();
  return c;
}

double fractionOfSecond(Date date) {
  const double s = secondsSince1970(date);
  // Floor rounds towards the past, so the fraction stays in 0 to 1 before 1970 too: -0.25 gives
  // 0.75 above second -1.
  return s - std::floor(s);
}

}  // namespace

void ODSetFileDateDialogState::setFileCreationDate(std::optional<Date> date) {
  creation_ = date;
  // An empty date is handed on as well, so clearing the one clears its follower.
  if (alwaysCreation_) modification_ = creation_;
}

void ODSetFileDateDialogState::setFileModDate(std::optional<Date> date) {
  modification_ = date;
  if (alwaysMod_) creation_ = modification_;
}

void ODSetFileDateDialogState::setAlwaysMod(bool on) {
  alwaysMod_ = on;
  if (!on) return;
  alwaysCreation_ = false;
  setCreation_ = false;
  setFileModDate(creation_);
}

void ODSetFileDateDialogState::setAlwaysCreation(bool on) {
  alwaysCreation_ = on;
  if (!on) return;
  alwaysMod_ = false;
  setModification_ = false;
  setFileCreationDate(modification_);
}

void ODSetFileDateDialogState::setDateOffset(long seconds) { offset_ = std::clamp(seconds, kMinimumOffset, kMaximumOffset); }

void ODSetFileDateDialogState::load() {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  if (!defaults) return;
  const auto flag = [defaults](const char* key, bool fallback) {
    // A key without a value takes the fallback, while a stored false stays false.
    return defaults->objectForKey(key).isNull() ? fallback : defaults->boolForKey(key);
  };
  // In this order and through the setters, so that a follow mode switches its partner off.
  setCreationDate(flag(kSetCreationKey, true));
  setModificationDate(flag(kSetModificationKey, true));
  setDateOffset(defaults->objectForKey(kOffsetKey).isNull() ? 1 : long(defaults->integerForKey(kOffsetKey)));
  setAlwaysMod(flag(kAlwaysModKey, false));
  // Last, so it wins if both modes are stored on: it clears alwaysMod_, and both set switches end
  // up off.
  setAlwaysCreation(flag(kAlwaysCreationKey, false));
}

void ODSetFileDateDialogState::store() const {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  if (!defaults) return;
  defaults->setBool(setCreation_, kSetCreationKey);
  defaults->setBool(setModification_, kSetModificationKey);
  defaults->setInteger(offset_, kOffsetKey);
  defaults->setBool(alwaysMod_, kAlwaysModKey);
  defaults->setBool(alwaysCreation_, kAlwaysCreationKey);
}

long clampedShiftOffset(long value, bool exif) {
  const long bound = exif ? 32000 : 10000;
  return std::clamp(value, -bound, bound);
}

std::optional<Date> shiftedDate(Date date, const std::array<long, 6>& amounts) {
  DateComponents c = wholeComponents(date);
  c.year = c.year.value_or(1970) + int(amounts[0]);
  // Components may leave their range here: January 2020 plus 13 months is month 14, which
  // gregorianDate carries into February 2021.
  c.month = c.month.value_or(1) + int(amounts[1]);
  c.day = c.day.value_or(1) + int(amounts[2]);
  c.hour = c.hour.value_or(0) + int(amounts[3]);
  c.minute = c.minute.value_or(0) + int(amounts[4]);
  c.second = c.second.value_or(0) + int(amounts[5]);
  std::optional<Date> made = gregorianDate(c);
  // The components hold whole seconds, so the fraction is taken from the unshifted date and added
  // back.
  if (made) made = dateFromSecondsSince1970(secondsSince1970(*made) + fractionOfSecond(date));
  return made;
}

long clampedOrientation(long value) { return std::clamp(value, 1L, 8L); }

std::string tagsWithDateAndTime(const std::string& tags) {
  static const std::string kDateAndTime = "0132 9003 9004 9290 9291 9292";
  return tags.empty() ? kDateAndTime : tags + " " + kDateAndTime;
}

}  // namespace od
