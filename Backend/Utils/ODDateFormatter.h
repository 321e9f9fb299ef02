// Date and time formatters of the date and time entry fields: they refuse typed text
// that cannot belong to a date (letters) or a time (letters other than the AM/PM marks).
#pragma once

#include <string_view>

#include "Backend/Utils/FoundationDates.h"

namespace od {

class ODDateFormatter : public DateFormatter {
 public:
  /// True for an empty text or one without letters.
  bool isPartialStringValid(std::string_view partial) const;
};

class ODTimeFormatter : public DateFormatter {
 public:
  /// True for an empty text or one whose only letters are A, P, M, a, p and m.
  bool isPartialStringValid(std::string_view partial) const;
};

}  // namespace od
