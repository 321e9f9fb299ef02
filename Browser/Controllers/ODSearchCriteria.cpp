#include "Browser/Controllers/ODSearchCriteria.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

#include "Browser/Caches/ODPreviewLoader.h"

namespace od {

namespace {

std::string foldCriterionText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month0) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month0 == 1 && isLeapYear(year) ? 29 : days[month0];
}

/// The instant shifted by whole units in the calendar; a day of month past the end of
/// the target month becomes its last day.
std::int64_t shiftedByUnits(std::int64_t t, long offset, int unit, const ODSearchCalendar& calendar) {
  std::tm local = calendar.toLocal(t);
  switch (ODDateUnit(unit)) {
    case ODDateUnit::kDays:
      local.tm_mday += int(offset);
      break;
    case ODDateUnit::kWeeks:
      local.tm_mday += int(offset * 7);
      break;
    case ODDateUnit::kMonths:
    case ODDateUnit::kYears: {
      const long months = long(local.tm_year) * 12 + local.tm_mon + (unit == int(ODDateUnit::kMonths) ? offset : offset * 12);
      local.tm_year = int(months >= 0 ? months / 12 : (months - 11) / 12);
      local.tm_mon = int(months - long(local.tm_year) * 12);
      local.tm_mday = std::min(local.tm_mday, daysInMonth(local.tm_year + 1900, local.tm_mon));
      break;
    }
    default:
      return t;
  }
  return calendar.fromLocal(local);
}

std::int64_t startOfDay(std::tm local, const ODSearchCalendar& calendar) {
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  return calendar.fromLocal(local);
}

ODDateRange between(std::int64_t a, std::int64_t b) { return {std::min(a, b), std::max(a, b), false}; }

bool textMatches(const std::string& candidate, const std::string& wanted, ODSearchCriterion::TextOperator op) {
  switch (op) {
    case ODSearchCriterion::TextOperator::kContains:
      return candidate.find(wanted) != std::string::npos;
    case ODSearchCriterion::TextOperator::kIs:
      return candidate == wanted;
    case ODSearchCriterion::TextOperator::kBeginsWith:
      return candidate.compare(0, wanted.size(), wanted) == 0;
    case ODSearchCriterion::TextOperator::kEndsWith:
      return candidate.size() >= wanted.size() &&
             candidate.compare(candidate.size() - wanted.size(), wanted.size(), wanted) == 0;
  }
  return false;
}

/// The keywords of a keyword text, each without the blanks around it.
std::vector<std::string> keywordsOfText(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";,", start);
    if (end == std::string::npos) end = text.size();
    const std::string keyword = text.substr(start, end - start);
    const std::size_t first = keyword.find_first_not_of(' ');
    if (first != std::string::npos) out.push_back(keyword.substr(first, keyword.find_last_not_of(' ') - first + 1));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> programMetadataTexts(const std::string& path, ODSearchCriterion::Attribute which) {
  using A = ODSearchCriterion::Attribute;
  std::vector<std::string> texts;
  const auto add = [&](const ODPreviewInformation& info, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
      if (auto it = info.find(key); it != info.end())
        if (const std::string* text = it->second.asString(); text && !text->empty()) texts.push_back(*text);
  };
  if (which == A::kAnyEXIF || which == A::kAnyMetadata) {
    add(ODPreviewLoader::exifInformationAtPath(path),
        {kODPreviewImagePropertyExifMakerKey, kODPreviewImagePropertyExifModelKey,
         kODPreviewImagePropertyExifSoftwareKey, kODPreviewImagePropertyExifShortKey});
    if (std::string date = ODPreviewLoader::exifDateAtPath(path, false); !date.empty()) texts.push_back(std::move(date));
  }
  if (which == A::kAnyIPTC || which == A::kAnyMetadata) {
    const ODPreviewInformation iptc = ODPreviewLoader::iptcInformationAtPath(path);
    add(iptc, {kODPreviewImagePropertyIPTCCaptionKey, kODPreviewImagePropertyIPTCTitleKey,
               kODPreviewImagePropertyIPTCCountryKey, kODPreviewImagePropertyIPTCCityKey});
    if (auto it = iptc.find(kODPreviewImagePropertyIPTCKeywordsKey); it != iptc.end())
      if (const std::string* keywords = it->second.asString())
        for (std::string& keyword : keywordsOfText(*keywords)) texts.push_back(std::move(keyword));
  }
  if (which == A::kAnyMetadata) {
    const ODPreviewInformation item = ODPreviewLoader::itemInformationAtPath(path);
    if (auto it = item.find(kODPreviewImagePropertyTags); it != item.end())
      if (const std::string* tags = it->second.asString())
        for (std::string& tag : keywordsOfText(*tags)) texts.push_back(std::move(tag));
  }
  return texts;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ODSearchCalendar ODSearchCalendar::local() {
  return {[](std::int64_t seconds) {
            std::tm out{};
            const std::time_t t = std::time_t(seconds);
            localtime_r(&t, &out);
            return out;
          },
          [](const std::tm& local) {
            std::tm copy = local;
            copy.tm_isdst = -1;
            return std::int64_t(mktime(&copy));
          }};
}

ODSearchCalendar ODSearchCalendar::fixedOffset(std::int64_t secondsEast) {
  return {[secondsEast](std::int64_t seconds) {
            std::tm out{};
            const std::time_t t = std::time_t(seconds + secondsEast);
            gmtime_r(&t, &out);
            return out;
          },
          [secondsEast](const std::tm& local) {
            std::tm copy = local;
            return std::int64_t(timegm(&copy)) - secondsEast;
          }};
}

std::optional<ODDateRange> dateRowRange(int type, std::int64_t now, long count, int unit, std::int64_t picked,
                                        const ODSearchCalendar& calendar) {
  constexpr std::int64_t kEndOfDay = 23 * 3600 + 59 * 60 + 59;
  const auto day = [&](std::int64_t t) {
    const std::int64_t start = startOfDay(calendar.toLocal(t), calendar);
    return ODDateRange{start, start + kEndOfDay, false};
  };
  const auto forward = [&](std::int64_t from, int byUnit) { return between(shiftedByUnits(from, 1, byUnit, calendar), from); };
  switch (ODDateRowType(type)) {
    case ODDateRowType::kWithinLast:
      return between(shiftedByUnits(now, -count, unit, calendar), now);
    case ODDateRowType::kIsDay:
      return day(picked);
    case ODDateRowType::kBefore:
      return ODDateRange{std::numeric_limits<std::int64_t>::min(), picked, true};
    case ODDateRowType::kAfter:
      return ODDateRange{picked, std::numeric_limits<std::int64_t>::max(), true};
    case ODDateRowType::kToday:
      return day(now);
    case ODDateRowType::kYesterday:
      return day(shiftedByUnits(now, -1, int(ODDateUnit::kDays), calendar));
    case ODDateRowType::kThisWeek: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday -= local.tm_wday;  // back to Sunday, into the previous month if need be
      return forward(startOfDay(local, calendar), int(ODDateUnit::kWeeks));
    }
    case ODDateRowType::kThisMonth: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday = 1;
      return forward(startOfDay(local, calendar), int(ODDateUnit::kMonths));
    }
    case ODDateRowType::kThisYear: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday = 1;
      local.tm_mon = 0;
      return forward(startOfDay(local, calendar), int(ODDateUnit::kYears));
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> instantOfExifDate(const std::string& text, const ODSearchCalendar& calendar) {
  int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &dayOfMonth, &hour, &minute, &second) != 6)
    return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > daysInMonth(year, month - 1) || hour > 23 ||
      minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  return localInstant(year, month, dayOfMonth, hour, minute, second, calendar);
}

std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second,
                          const ODSearchCalendar& calendar) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return calendar.fromLocal(local);
}

ODSearchFileReaders ODSearchFileReaders::program() {
  return {[](const std::string& path) { return ODPreviewLoader::iptcKeywordsAtPath(path); },
          [](const std::string& path) { return ODPreviewLoader::exifDateAtPath(path, false); },
          [](const std::string& path) -> std::optional<std::int64_t> {
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0) return std::nullopt;
            return std::int64_t(info.st_mtim.tv_sec);
          },
          programMetadataTexts};
}

std::vector<std::string> searchTextTerms(const std::string& text) {
  const auto isWord = [](unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c); };
  std::vector<std::string> terms;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(char(c), i + 1);
      if (close != std::string::npos) {
        terms.push_back(close == i + 1 ? text.substr(i, 2) : text.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    }
    if (isWord(c)) {
      std::size_t end = i;
      while (end < text.size() && isWord(static_cast<unsigned char>(text[end]))) ++end;
      terms.push_back(text.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
  }
  return terms;
}

std::vector<std::string> foldedTerms(const std::vector<std::string>& terms) {
  std::vector<std::string> out;
  for (const std::string& term : terms) out.push_back(foldCriterionText(term));
  return out;
}

bool nameHoldsTerms(const std::string& name, const std::vector<std::string>& terms) {
  const std::string folded = foldCriterionText(name);
  return std::all_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return folded.find(term) != std::string::npos; });
}

bool criterionIsActive(const ODSearchCriterion& row) {
  return row.isDateRow() ? row.dateType >= 0 && row.dateType <= int(ODDateRowType::kThisYear) : !row.text.empty();
}

std::function<bool(const std::string& path)> searchMatcher(const std::vector<ODSearchCriterion>& rows,
                                                           std::int64_t now, ODSearchFileReaders readers,
                                                           ODSearchCalendar calendar) {
  struct Test {
    ODSearchCriterion row;
    std::string wanted;
    std::optional<ODDateRange> range;
  };
  std::vector<Test> tests;
  for (const ODSearchCriterion& row : rows) {
    if (!criterionIsActive(row)) continue;
    Test test{row, foldCriterionText(row.text), std::nullopt};
    if (row.isDateRow()) test.range = dateRowRange(row.dateType, now, row.count, row.unit, row.picked, calendar);
    tests.push_back(std::move(test));
  }
  return [tests = std::move(tests), readers = std::move(readers), calendar = std::move(calendar)](const std::string& path) {
    for (const Test& test : tests) {
      bool passed = false;
      switch (test.row.attribute) {
        case ODSearchCriterion::Attribute::kName:
          passed = textMatches(foldCriterionText(fileNameOf(path)), test.wanted, test.row.textOperator);
          break;
        case ODSearchCriterion::Attribute::kKeywords: {
          // Each keyword of the text is compared by itself, blanks around it ignored.
          for (const std::string& keyword : keywordsOfText(readers.keywords ? readers.keywords(path) : std::string()))
            if ((passed = textMatches(foldCriterionText(keyword), test.wanted, test.row.textOperator))) break;
          break;
        }
        case ODSearchCriterion::Attribute::kAnyEXIF:
        case ODSearchCriterion::Attribute::kAnyIPTC:
        case ODSearchCriterion::Attribute::kAnyMetadata: {
          // The row holds when one of the values does; the name counts among any metadata.
          std::vector<std::string> texts =
              readers.metadataTexts ? readers.metadataTexts(path, test.row.attribute) : std::vector<std::string>();
          if (test.row.attribute == ODSearchCriterion::Attribute::kAnyMetadata) texts.push_back(fileNameOf(path));
          for (const std::string& text : texts)
            if ((passed = textMatches(foldCriterionText(text), test.wanted, test.row.textOperator))) break;
          break;
        }
        case ODSearchCriterion::Attribute::kDateTaken:
        case ODSearchCriterion::Attribute::kModified: {
          std::optional<std::int64_t> when;
          if (test.row.attribute == ODSearchCriterion::Attribute::kModified)
            when = readers.modified ? readers.modified(path) : std::nullopt;
          else if (readers.captureDate)
            when = instantOfExifDate(readers.captureDate(path), calendar);
          passed = when && test.range && test.range->contains(*when);
          break;
        }
      }
      if (!passed) return false;
    }
    return true;
  };
}

}  // namespace od
