/*
 * Keeps the page format and settings of a print job usable by checking values as they are set: a
 * bad paper size or orientation is ignored, while bad hardware margins and page ranges are
 * corrected. The lookups convert between the kinds of number a setting may be stored as, so
 * callers need not know which was used. Paper sizes can also be turned into text and read back.
 */
#include "Platform/AppKit/Printing/NSPrintInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace od {

std::string NSStringFromSize(CGSize size) {
  char text[96];
  // 17 significant digits bring a double back exactly. Each number takes at most 24 characters, so
  // both fit the buffer.
  std::snprintf(text, sizeof text, "{%.17g, %.17g}", double(size.width), double(size.height));
  return text;
}

CGSize NSSizeFromString(const std::string& text) {
  // "{w, h}" with optional spaces; anything else, or numbers that are not finite,
  // reads as the zero size.
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  // At the end of the text the terminator fails this test, so the function returns before the
  // advanced pointer is read.
  if (*p++ != '{') return {0, 0};
  char* end = nullptr;
  // strtod skips leading spaces itself and leaves end at p when there is no number. It also
  // accepts "inf" and "nan", which the last check turns away.
  const double w = std::strtod(p, &end);
  if (end == p) return {0, 0};
  p = end;
  while (*p == ' ') ++p;
  if (*p++ != ',') return {0, 0};
  const double h = std::strtod(p, &end);
  if (end == p) return {0, 0};
  p = end;
  while (*p == ' ') ++p;
  if (*p != '}' || !std::isfinite(w) || !std::isfinite(h)) return {0, 0};
  return {w, h};
}

NSPrintInfo::NSPrintInfo() = default;

std::shared_ptr<NSPrintInfo> NSPrintInfo::sharedPrintInfo() {
  // Every caller gets this same object, so a change is seen by all of them; copy() gives an
  // independent one.
  static const std::shared_ptr<NSPrintInfo> shared = std::make_shared<NSPrintInfo>();
  return shared;
}

void NSPrintInfo::setPaperSize(CGSize size) {
  // Pages of more than a few metres are not paper: cairo's fixed point refuses them.
  constexpr double kLargest = 30000;
  // Stated as the negation of what is accepted, so that NaN, which fails every comparison, is
  // refused too.
  if (!(size.width > 0 && size.height > 0 && size.width <= kLargest && size.height <= kLargest)) return;
  paperSize_ = size;
}

void NSPrintInfo::setOrientation(NSPaperOrientation orientation) {
  if (orientation != NSPaperOrientationPortrait && orientation != NSPaperOrientationLandscape) return;
  const bool wide = paperSize_.width > paperSize_.height;
  // Swaps only when the shape disagrees: landscape turns 612 x 792 into 792 x 612, and asking
  // again changes nothing.
  if ((orientation == NSPaperOrientationLandscape) != wide && paperSize_.width != paperSize_.height)
    std::swap(paperSize_.width, paperSize_.height);
  orientation_ = orientation;
}

CGRect NSPrintInfo::imageablePageBounds() const {
  // Margins wider than the paper give an empty area, not a negative one.
  return CGRectMake(hwLeft_, hwBottom_, std::max(0.0, paperSize_.width - hwLeft_ - hwRight_),
                    std::max(0.0, paperSize_.height - hwBottom_ - hwTop_));
}

void NSPrintInfo::setHardwareMargins(double left, double bottom, double right, double top) {
  const auto sane = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  hwLeft_ = sane(left);
  hwBottom_ = sane(bottom);
  hwRight_ = sane(right);
  hwTop_ = sane(top);
}

double NSPrintInfo::settingDouble(const std::string& key) const {
  const auto it = settings_.find(key);
  if (it == settings_.end()) return 0;
  if (const double* d = it->second.asReal()) return std::isfinite(*d) ? *d : 0;
  if (const std::int64_t* i = it->second.asInteger()) return double(*i);
  if (const bool* b = it->second.asBool()) return *b ? 1 : 0;
  return 0;
}

std::int64_t NSPrintInfo::settingInteger(const std::string& key) const {
  const auto it = settings_.find(key);
  if (it == settings_.end()) return 0;
  if (const std::int64_t* i = it->second.asInteger()) return *i;
  // The fraction is dropped, so 2.9 gives 2. The limit stays below 2^63, about 9.22e18, past which
  // the conversion is undefined.
  if (const double* d = it->second.asReal()) return std::isfinite(*d) && std::fabs(*d) < 9e18 ? std::int64_t(*d) : 0;
  if (const bool* b = it->second.asBool()) return *b ? 1 : 0;
  return 0;
}

bool NSPrintInfo::attributeBool(const std::string& key) const {
  const auto it = attributes_.find(key);
  if (it == attributes_.end()) return false;
  if (const bool* b = it->second.asBool()) return *b;
  if (const std::int64_t* i = it->second.asInteger()) return *i != 0;
  return false;
}

void NSPrintInfo::setPageRange(int first, int last) {
  // The first page is corrected before the last is compared with it: (0, 5) becomes 1 to 5, and
  // (3, 2) becomes 3 to the end.
  firstPage_ = first < 1 ? 1 : first;
  lastPage_ = last < firstPage_ ? 0 : last;
}

}  // namespace od
