#include "PrintSupport/ODImagePrintBaseView.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

namespace {

UserDefaults& prefs() { return UserDefaults::standardUserDefaults(); }

// A font size read as an integer, as the settings keep it; a size nobody could read
// falls back to the label size.
double storedHeaderFontSize() {
  const std::int64_t size = prefs().integerForKey("ODPrintHeaderFontSize");
  return size >= 1 && size <= 1000 ? double(size) : 10.0;
}

std::string replaceFirstNumber(const std::string& format, std::int64_t number) {
  std::string out = format;
  if (const auto at = out.find("%d"); at != std::string::npos) out.replace(at, 2, std::to_string(number));
  return out;
}

}  // namespace

std::optional<ODFontDescription> ODPrintHeaderFont(double scale) {
  const std::string family = prefs().stringForKey("ODPrintHeaderFontName").value_or("");
  if (family.empty() || !isFontFamilyInstalled(family)) return std::nullopt;
  return ODFontDescription{family, storedHeaderFontSize() * scale, 0};
}

double ODPrintHeaderLabelHeight(double scale) {
  const auto font = ODPrintHeaderFont(scale);
  // Without the named family the default text font sets the line.
  CGPtr<CTFont> face(CTFontCreateWithFamily(font ? font->family : std::string(),
                                            font ? font->pointSize : kCTFramesetterDefaultFontSize * scale, 0));
  if (!face) return 0;
  CGPtr<CTLine> line(CTLineCreateWithText("WWW", face.get(), CTLineAttributes{}));
  if (!line) return 0;
  CGFloat ascent = 0, descent = 0, leading = 0;
  CTLineGetTypographicBounds(line.get(), &ascent, &descent, &leading);
  return 2 * double(ascent + descent + leading);
}

AttributedString ODPrintHeaderText(const std::string& text, ODTextAlignment alignment, double scale) {
  auto attributes = std::make_shared<ODTextAttributes>();
  attributes->font = ODPrintHeaderFont(scale);
  if (!attributes->font && scale != 1.0) attributes->font = ODFontDescription::systemFont(kCTFramesetterDefaultFontSize * scale);
  attributes->paragraphStyle = ODParagraphStyle{alignment, ODLineBreakMode::truncatingMiddle};
  return AttributedString(text, attributes);
}

std::optional<ODPageLabel> ODPrintNameAndDateLabel(const std::string& rawName, double scale) {
  const bool useName = prefs().boolForKey("ODPrintHeaderUseFileName");
  const bool useDate = prefs().boolForKey("ODPrintHeaderUseCurrentDate");
  if (!useName && !useDate) return std::nullopt;
  std::string name = rawName;
  if (prefs().boolForKey("ODPrintHeaderUseFileNameWithoutExtension"))
    name = std::filesystem::path(name).replace_extension().string();
  const std::string date = useDate ? fullDayString(currentDate()) : std::string();
  ODPageLabel label;
  if (useName && useDate) {
    label.cells.push_back({ODPrintHeaderText(name, ODTextAlignment::left, scale), 0.5, 4, 0});
    label.cells.push_back({ODPrintHeaderText(date, ODTextAlignment::right, scale), 0.5, 0, 4});
  } else if (useName) {
    label.cells.push_back({ODPrintHeaderText(name, ODTextAlignment::left, scale), 1.0, 0, 0});
  } else {
    label.cells.push_back({ODPrintHeaderText(date, ODTextAlignment::right, scale), 1.0, 0, 0});
  }
  if (label.empty()) return std::nullopt;
  return label;
}

std::optional<ODPageLabel> ODPrintPageNumberLabel(std::int64_t number, double scale) {
  if (!prefs().boolForKey("ODPrintHeaderUsePageNumber")) return std::nullopt;
  ODPageLabel label;
  label.cells.push_back({ODPrintHeaderText(replaceFirstNumber("Page %d", number), ODTextAlignment::right, scale), 1.0, 0, 0});
  return label;
}

// ---- The base view ---------------------------------------------------------------------

ODImagePrintBaseView::ODImagePrintBaseView(CGRect frame) : ODPrintableView(frame) {}

double ODImagePrintBaseView::footerLabelHeight() {
  const bool any = prefs().boolForKey("ODPrintHeaderUseFileName") || prefs().boolForKey("ODPrintHeaderUseCurrentDate") ||
                   prefs().boolForKey("ODPrintHeaderUsePageNumber");
  footerLabelHeight_ = any ? ODPrintHeaderLabelHeight() : 0;
  return footerLabelHeight_;
}

double ODImagePrintBaseView::headerLabelHeight() {
  headerLabelHeight_ = prefs().boolForKey("ODPrintHeaderUsePageNumber") ? ODPrintHeaderLabelHeight() : 0;
  return headerLabelHeight_;
}

NSPrintInfo* ODImagePrintBaseView::printInfo() {
  if (NSPrintOperation* op = NSPrintOperation::currentOperation()) return &op->printInfo();
  return ownInfo_ ? ownInfo_.get() : nullptr;
}

void ODImagePrintBaseView::invalidateFrame() {
  NSPrintInfo* info = printInfo();
  if (!info) return;
  const CGSize paper = info->paperSize();
  // Margins are kept in inches; a value that is no length counts as none.
  const auto margin = [](const char* key) {
    const double v = prefs().doubleForKey(key) * 72;
    return std::isfinite(v) && v > 0 ? v : 0.0;
  };
  const double L = margin("ODPrintLeftMarginInInch"), R = margin("ODPrintRightMarginInInch");
  // The footer line (name and date) is drawn in the top margin and the header line (page
  // number) in the bottom margin: each margin makes room for its own line.
  const double T = std::max(margin("ODPrintTopMarginInInch"), footerLabelHeight());
  const double B = std::max(margin("ODPrintBottomMarginInInch"), headerLabelHeight());
  info->setLeftMargin(L);
  info->setRightMargin(R);
  info->setTopMargin(T);
  info->setBottomMargin(B);
  const CGRect next = CGRectMake(0, 0, std::max(0.0, paper.width - L - R), std::max(0.0, paper.height - T - B));
  const CGRect now = frame();
  if (next.origin.x != now.origin.x || next.origin.y != now.origin.y || next.size.width != now.size.width ||
      next.size.height != now.size.height)
    setFrame(next);
}

bool ODImagePrintBaseView::knowsPageRange(NSRange&) {
  invalidateFrame();
  return true;
}

std::optional<ODPageLabel> ODImagePrintBaseView::pageHeader() { return ODPrintPageNumberLabel(currentPageNumber() + 1); }

std::optional<ODPageLabel> ODImagePrintBaseView::pageFooter() {
  return ODPrintNameAndDateLabel(displayFileName().value_or(std::string()));
}

void ODPrintPrepareHeaderAndFooter(NSPrintInfo& info, bool always) {
  const bool on = always || prefs().boolForKey("ODPrintHeaderUseFileName") ||
                  prefs().boolForKey("ODPrintHeaderUseCurrentDate") || prefs().boolForKey("ODPrintHeaderUsePageNumber");
  info.setAttribute(NSPrintHeaderAndFooter, PropertyValue(on));
  prefs().setBool(on, NSPrintHeaderAndFooter);
}

// ---- The kept page format ----------------------------------------------------------------

void readPageFormatFromUserDefaults(NSPrintInfo& info) {
  if (!prefs().boolForKey("ODPrintStorePrefs")) return;
  const PropertyValue stored = prefs().objectForKey("ODPrintInfo");
  const ODOrderedDictionary* record = stored.asDictionary();
  if (!record) return;
  if (const PropertyValue* name = record->objectForKey("ODPrintPaperName"))
    if (const std::string* s = name->asString(); s && !s->empty()) info.setPaperName(*s);
  if (const PropertyValue* size = record->objectForKey("ODPrintPaperSize"))
    if (const std::string* s = size->asString(); s && !s->empty()) {
      const CGSize parsed = NSSizeFromString(*s);
      // The print info refuses sizes that are no paper (negative, not finite, huge).
      if (!(parsed.width == 0 && parsed.height == 0)) info.setPaperSize(parsed);
    }
  if (const PropertyValue* orientation = record->objectForKey("ODPrintPaperOrientation"))
    if (const std::int64_t* o = orientation->asInteger(); o && (*o == 0 || *o == 1))
      info.setOrientation(NSPaperOrientation(*o));
}

void writePageFormatToUserDefaults(const NSPrintInfo& info) {
  if (!prefs().boolForKey("ODPrintStorePrefs")) return;
  prefs().setObject(PropertyValue(preferencesFromPrintInfo(&info)), "ODPrintInfo");
}

PropertyValue::Dictionary preferencesFromPrintInfo(const NSPrintInfo* info) {
  auto record = ODOrderedDictionary::dictionary();
  if (!info) return record;
  if (!info->paperName().empty()) record->setObject(PropertyValue(info->paperName()), "ODPrintPaperName");
  const CGSize size = info->paperSize();
  if (!(size.width == 0 && size.height == 0)) record->setObject(PropertyValue(NSStringFromSize(size)), "ODPrintPaperSize");
  record->setObject(PropertyValue(std::int64_t(info->orientation())), "ODPrintPaperOrientation");
  return record;
}

}  // namespace od
