#include "Backend/Utils/FoundationDates.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace od {
namespace {

// ICU's calendar works within about +-5.8 million years; outside values are pinned
// there, and a non-number becomes the 1970 start rather than reaching integer casts.
double clampedMillis(Date d) {
  double ms = secondsSince1970(d) * 1000.0;
  if (!std::isfinite(ms)) return std::isnan(ms) ? 0.0 : (ms > 0 ? 1.8e17 : -1.8e17);
  if (ms > 1.8e17) return 1.8e17;
  if (ms < -1.8e17) return -1.8e17;
  return ms;
}

// The zone named by TZ (or the system's), detected again whenever TZ's text changes.
std::unique_ptr<icu::TimeZone> currentTimeZone() {
  static std::mutex mutex;
  static std::string lastKey;
  static std::unique_ptr<icu::TimeZone> cached;
  const char* tz = std::getenv("TZ");
  std::string key = tz ? std::string("=") + tz : std::string();
  std::lock_guard<std::mutex> lock(mutex);
  if (!cached || key != lastKey) {
    cached.reset(icu::TimeZone::detectHostTimeZone());
    lastKey = key;
  }
  return std::unique_ptr<icu::TimeZone>(cached ? cached->clone() : icu::TimeZone::createDefault());
}

std::unique_ptr<icu::GregorianCalendar> newCalendar() {
  UErrorCode status = U_ZERO_ERROR;
  auto cal = std::make_unique<icu::GregorianCalendar>(currentTimeZone().release(), icu::Locale::getDefault(), status);
  if (U_FAILURE(status)) return nullptr;
  return cal;
}

icu::DateFormat::EStyle icuStyle(DateFormatter::Style s) {
  switch (s) {
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    case DateFormatter::Style::none: break;
  }
  return icu::DateFormat::kNone;
}

}  // namespace

Date currentDate() {
  return std::chrono::time_point_cast<std::chrono::duration<double>>(std::chrono::system_clock::now());
}

double timeZoneOffsetAt(Date d) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t raw = 0, dst = 0;
  currentTimeZone()->getOffset(clampedMillis(d), false, raw, dst, status);
  if (U_FAILURE(status)) return 0;
  return (double(raw) + double(dst)) / 1000.0;
}

DateComponents gregorianComponents(Date d) {
  DateComponents c;
  auto cal = newCalendar();
  if (!cal) return c;
  UErrorCode status = U_ZERO_ERROR;
  cal->setTime(clampedMillis(d), status);
  auto get = [&](UCalendarDateFields f) { return cal->get(f, status); };
  c.era = get(UCAL_ERA);
  c.year = get(UCAL_YEAR);
  c.month = get(UCAL_MONTH) + 1;
  c.day = get(UCAL_DATE);
  c.hour = get(UCAL_HOUR_OF_DAY);
  c.minute = get(UCAL_MINUTE);
  c.second = get(UCAL_SECOND);
  c.weekday = get(UCAL_DAY_OF_WEEK);
  c.weekOfYear = get(UCAL_WEEK_OF_YEAR);
  if (U_FAILURE(status)) return {};
  return c;
}

std::optional<Date> gregorianDate(const DateComponents& c) {
  auto cal = newCalendar();
  if (!cal) return std::nullopt;
  cal->clear();
  // ICU resolves conflicting fields by the most recently set: week and weekday go
  // first so that a complete year-month-day decides the date.
  if (c.weekOfYear) cal->set(UCAL_WEEK_OF_YEAR, *c.weekOfYear);
  if (c.weekday) cal->set(UCAL_DAY_OF_WEEK, *c.weekday);
  if (c.era) cal->set(UCAL_ERA, *c.era);
  if (c.year) cal->set(UCAL_YEAR, *c.year);
  if (c.month) cal->set(UCAL_MONTH, *c.month - 1);
  if (c.day) cal->set(UCAL_DATE, *c.day);
  if (c.hour) cal->set(UCAL_HOUR_OF_DAY, *c.hour);
  if (c.minute) cal->set(UCAL_MINUTE, *c.minute);
  if (c.second) cal->set(UCAL_SECOND, *c.second);
  UErrorCode status = U_ZERO_ERROR;
  UDate ms = cal->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return dateFromSecondsSince1970(ms / 1000.0);
}

struct DateFormatter::Impl {
  std::string pattern;
  Style dateStyle = Style::none;
  Style timeStyle = Style::none;
  bool asciiDigits = false;
  std::unique_ptr<icu::DateFormat> format;

  void rebuild() {
    format.reset();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::getDefault();
    if (asciiDigits) locale.setKeywordValue("numbers", "latn", status);
    std::unique_ptr<icu::DateFormat> f;
    if (!pattern.empty()) {
      f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, status);
    } else if (dateStyle != Style::none || timeStyle != Style::none) {
      f.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), locale));
    }
    if (U_FAILURE(status) || !f) return;
    f->setLenient(false);
    f->adoptTimeZone(currentTimeZone().release());
    format = std::move(f);
  }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

void DateFormatter::setDateFormat(std::string_view pattern) {
  impl_->pattern = std::string(pattern);
  impl_->rebuild();
}
void DateFormatter::setDateStyle(Style s) {
  impl_->dateStyle = s;
  impl_->rebuild();
}
void DateFormatter::setTimeStyle(Style s) {
  impl_->timeStyle = s;
  impl_->rebuild();
}
void DateFormatter::setASCIIDigits(bool on) {
  impl_->asciiDigits = on;
  impl_->rebuild();
}

std::string DateFormatter::stringFromDate(Date d) const {
  if (!impl_ || !impl_->format) return {};
  icu::UnicodeString text;
  impl_->format->format(clampedMillis(d), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
  if (!impl_ || !impl_->format || text.empty()) return std::nullopt;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(std::min<size_t>(text.size(), INT32_MAX))));
  icu::ParsePosition pos(0);
  UDate ms = impl_->format->parse(u, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
  return dateFromSecondsSince1970(ms / 1000.0);
}

}  // namespace od
