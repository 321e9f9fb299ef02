// The commands outside the effect families: plug-ins, the movie, the EXIF text, the
// caliper ruler, measurement, text, the colour profile and finding QR codes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <string>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ImageCommandEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Palette/ColorUtilities.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Effects/PluginHost/PluginHost.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// The filter, text and profile commands share this setting, so their change is shown before the
// call returns; the export command passes a default ODForwarding instead.
constexpr ODForwarding kMeasureRefresh{nullptr, ODForwarding::Refresh::synchronous};

std::string localized(const char* key) { return getLocalizedString(key); }

// Swaps in the value once and does not scan it again, so a value that itself holds the marker
// stays literal. A text without the marker comes back unchanged.
std::string replaceFirst(std::string text, const std::string& marker, const std::string& value) {
  if (auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

/// A QR code's text is outside input: only a whole, well-formed http or https address
/// (no blanks or control characters, a host name) may be handed to the browser.
bool isOpenableWebAddress(const std::string& text) {
  // The length limit comes first, so the scans and the copy of the host below work on at most 2048
  // bytes.
  if (text.size() > 2048) return false;
  auto startsWith = [&](const char* scheme) {
    const std::size_t n = std::char_traits<char>::length(scheme);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
    return true;
  };
  // The length of the matched scheme doubles as the flag: 8 or 7 is where the host begins, and 0
  // means neither scheme opens the text.
  const std::size_t start = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
  if (!start) return false;
  // From here on each character lies between 0x21 and 0x7E, so passing plain char values to
  // isdigit below can't hand it a negative number.
  for (unsigned char ch : text)
    if (ch <= 0x20 || ch >= 0x7F) return false;  // no blanks, controls or raw non-ASCII
  const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
  std::string host = text.substr(start, end - start);
  // The split is at the first colon, so a second one lands in the port and fails the digit test.
  // That also refuses "user:pw@host" and bracketed IPv6 hosts.
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    // The size test must precede stoi: five digits always fit an int, while a longer run could
    // make stoi throw. 99999 passes the size test and is refused by the comparison with 65535.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
        std::stoi(port) > 65535)
      return false;
    host.resize(colon);
  }
  if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '.' || host.back() == '-')
    return false;
  return std::all_of(host.begin(), host.end(),
                     [](unsigned char ch) { return std::isalnum(ch) || ch == '.' || ch == '-'; });
}

// ---- Plug-ins, movie, EXIF -------------------------------------------------------------

void ODImageDocumentDataBridge::showPhotoshopPluginFilterByMenuCommandID(std::int64_t command, bool altPressed) {
  forward(kMeasureRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    runPluginFilterCommand(c, d, clampToInt32(command), altPressed);
  });
}

// Takes the default forwarding, so unlike the filter command it does not announce a changed image.
void ODImageDocumentDataBridge::showPhotoshopPluginExportByMenuCommandID(std::int64_t command, bool altPressed) {
  forward({}, [&](ODBContextManager* c, ODDocumentData* d) {
    runPluginExportCommand(c, d, clampToInt32(command), altPressed);
  });
}

std::shared_ptr<QTMovie> ODImageDocumentDataBridge::movie() { return _docData ? _docData->movie() : nullptr; }

// Gives null without a document, and also when the animation yields no movie, as with a single
// frame.
std::shared_ptr<QTMovie> ODImageDocumentDataBridge::movieFromAnimation() {
  return _docData ? makeMovieFromAnimation(sharedContext(), _docData.get()) : nullptr;
}

void ODImageDocumentDataBridge::copyEXIFAsTextToClipboard() { copyEXIFTextToPasteboard(_docData.get()); }

// ---- Caliper ruler ------------------------------------------------------------------------

std::int32_t ODImageDocumentDataBridge::caliperRuleUnit() { return getCaliperRuleUnit(_docData.get()); }
// The od:: prefix is needed: inside the class the plain name finds this member, which takes one
// argument and hides the namespace function. The setter sends no change notice.
void ODImageDocumentDataBridge::setCaliperRuleUnit(std::int32_t unit) { od::setCaliperRuleUnit(_docData.get(), unit); }
double ODImageDocumentDataBridge::caliperRuleUserUnitScale() { return getCaliperRuleUserUnitScale(_docData.get()); }
void ODImageDocumentDataBridge::setCaliperRuleUserUnitScale(double scale) {
  od::setCaliperRuleUserUnitScale(_docData.get(), scale);
}

// ---- Measurement ---------------------------------------------------------------------------

void ODImageDocumentDataBridge::getMin(std::uint64_t* minimum, std::uint64_t* maximum, double* mean, CGRect rect) {
  // Only the origin is moved into layer coordinates; the size is used as it stands.
  const CGPoint origin = imagePointToLayer(rect.origin);
  CGContextRef image = getCurrentImageContext(_docData.get());
  // Without an image both limits are 0, which collapses the rectangle below, so the histogram is
  // not asked.
  const double width = image ? double(CGBitmapContextGetWidth(image)) : 0;
  const double height = image ? double(CGBitmapContextGetHeight(image)) : 0;
  // Layer coordinates count from the bottom; the histogram's rows from the top. The
  // rectangle is cut to the layer: what lies outside holds no pixel to count.
  const double x0 = std::trunc(origin.x), x1 = std::trunc(origin.x + rect.size.width);
  // The edges are truncated, not the size: y 2.6 with height 3 covers 2 to 5.
  const double y0 = std::trunc(origin.y), y1 = std::trunc(origin.y + rect.size.height);
  // An infinite or undefined value becomes 0, because converting it to SInt32 further down would
  // be undefined behaviour. A rectangle of positive infinite width thus counts as empty.
  auto clampTo = [](double v, double limit) { return std::isfinite(v) ? std::clamp(v, 0.0, limit) : 0.0; };
  // Minimum and maximum put the edges in order, so a negative width works too. In a layer 30 wide,
  // x 25 with width 20 is cut to 25 to 30.
  const double left = clampTo(std::min(x0, x1), width), right = clampTo(std::max(x0, x1), width);
  // In a layer 20 high, y 15 with height 20 gives bottom 15 and top 20, which the call below turns
  // into rows 0 to 5.
  const double bottom = clampTo(std::min(y0, y1), height), top = clampTo(std::max(y0, y1), height);
  // These start values are also the answer for an empty rectangle: minimum 255, maximum 0, mean 0.
  double low = 255, high = 0, average = 0;
  if (right > left && top > bottom)
    getDocMinMaxMean(_docData.get(), &low, &high, &average, SInt32(left), SInt32(height - top), SInt32(right),
                     SInt32(height - bottom));
  // Each output may be null and is then skipped.
  if (minimum) *minimum = std::uint64_t(low);
  if (maximum) *maximum = std::uint64_t(high);
  if (mean) *mean = average;
}

// ---- Text ------------------------------------------------------------------------------------

void ODImageDocumentDataBridge::drawText(const AttributedString& text, CGRect rect, double angle, bool withUndo,
                                         bool antialias) {
  const CGPoint origin = imagePointToLayer(rect.origin);
  const bool erase = isEraseBackground();
  forward(kMeasureRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // The undo step has to be recorded before drawing, while the layer still holds the pixels that
    // undo must bring back.
    if (withUndo) recordTextUndoStep(c, d);
    drawTextIntoDocument(d, text, erase, getDocBackgroundColor(d), getDocForegroundColor(d), antialias, angle,
                         origin.x, origin.y, rect.size.width, rect.size.height);
  });
}

// ---- Colour profile --------------------------------------------------------------------------

bool ODImageDocumentDataBridge::canChangeColorProfile() { return od::canChangeColorProfile(_docData.get()); }

// The name is cleared first and filled only along with a non-empty address, so the caller never
// keeps a stale name or gets a description without its profile.
std::string ODImageDocumentDataBridge::colorProfileURLWithName(std::string* name) {
  if (name) name->clear();
  std::string description;
  std::string url = getDocColorProfileURL(_docData.get(), &description);
  if (!url.empty() && name) *name = description;
  return url;
}

void ODImageDocumentDataBridge::setColorProfileUrl(const std::string& url) {
  forward(kMeasureRefresh, [&](ODBContextManager*, ODDocumentData* d) { setDocColorProfileURL(d, url); });
  // The notice follows the forwarded change, so an observer that reads the colour space on hearing
  // it meets the new profile.
  sendChangePair("imageColorSpace");
}

// ---- QR codes ----------------------------------------------------------------------------------

bool ODImageDocumentDataBridge::applyFindQRCode() {
  const std::optional<std::vector<QRCodeFeature>> found = detectQRCodesInDocument(_docData.get());
  ODBAlertsManager& alerts = ODBAlertsManager::sharedInstance();
  // A failed search and an empty result are treated alike: the sorry alert and false.
  if (!found || found->empty()) {
    alerts.showStandardAlertWithTitle(localized("Sorry, there was no QR code found."), "", localized("OK"),
                                      std::nullopt, std::nullopt);
    return false;
  }
  if (found->size() == 1) {
    const std::string& text = found->front().messageString;
    const std::string title = replaceFirst(localized("The following QR code was found:\n%@"), "%@", text);
    // Only a plain-web address gets the button, and only a well-formed one is opened.
    const bool offerBrowser = text.find("http://") != std::string::npos && isOpenableWebAddress(text);
    const int answer = alerts.showStandardAlertWithTitle(
        title, "", localized("OK"),
        offerBrowser ? std::optional<std::string>(localized("Open in Web Browser")) : std::nullopt, std::nullopt);
    // The answer counts only if the button was offered, and the host may have installed no openURL
    // function, so that is tested before the call.
    if (offerBrowser && answer == ODBAlertsManager::kAlternateButton && hostServices().openURL)
      hostServices().openURL(text);
    return true;
  }
  std::string joined;
  // The separator goes before each text but the first, so three codes get two of them.
  for (std::size_t i = 0; i < found->size(); ++i) joined += (i ? ",\n" : "") + (*found)[i].messageString;
  // The number is filled in before the texts. The other way round, a code containing "%ld" could
  // receive the count if a translation puts the list first.
  std::string title = replaceFirst(localized("The following %ld QR codes was found:\n%@"), "%ld",
                                   std::to_string(found->size()));
  title = replaceFirst(title, "%@", joined);
  alerts.showStandardAlertWithTitle(title, "", localized("OK"), std::nullopt, std::nullopt);
  return true;
}

}  // namespace od
