#include "Controllers/ImageWindow/ODImageWindowRestoration.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>
#include <filesystem>
#include <optional>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

constexpr const char* kPathKey = "ODUIPreservationImagePath";
constexpr const char* kXFactorKey = "UIPreservationDisplayXFactor";
constexpr const char* kYFactorKey = "UIPreservationDisplayYFactor";
constexpr const char* kSlicesKey = "UIPreservationSliceObjects";
constexpr const char* kIdentifierProperty = "odRestorationIdentifier";
// Slice rectangles are taken back only inside a square of this side.
constexpr double kLargestSliceCoordinate = 2147483647.0;

std::optional<double> numberOf(const ODOrderedDictionary& dictionary, const char* key) {
  const PropertyValue* value = dictionary.objectForKey(key);
  if (!value) return std::nullopt;
  if (const double* real = value->asReal()) return *real;
  if (const std::int64_t* integer = value->asInteger()) return double(*integer);
  return std::nullopt;
}

std::optional<std::string> textOf(const ODOrderedDictionary& dictionary, const char* key) {
  const PropertyValue* value = dictionary.objectForKey(key);
  const std::string* text = value ? value->asString() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

double keptZoom(std::optional<double> factor) {
  if (!factor || !std::isfinite(*factor) || *factor < kMinimumRestoredZoom || *factor > kMaximumRestoredZoom) return 0;
  return *factor;
}

std::optional<ODRestorableSlice> sliceOf(const PropertyValue& value) {
  const ODOrderedDictionary* dictionary = value.asDictionary();
  if (!dictionary) return std::nullopt;
  const auto x = numberOf(*dictionary, "x"), y = numberOf(*dictionary, "y");
  const auto w = numberOf(*dictionary, "width"), h = numberOf(*dictionary, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  for (double v : {*x, *y, *w, *h})
    if (!std::isfinite(v) || std::fabs(v) > kLargestSliceCoordinate) return std::nullopt;
  if (*w < 0 || *h < 0) return std::nullopt;
  ODRestorableSlice slice;
  slice.rect = CGRectMake(*x, *y, *w, *h);
  slice.name = textOf(*dictionary, "name").value_or("");
  slice.url = textOf(*dictionary, "URL").value_or("");
  if (slice.name.size() > kMaximumRestoredSliceText || slice.url.size() > kMaximumRestoredSliceText) return std::nullopt;
  return slice;
}

// A file, or a document package, that opens as a picture again (never another folder,
// which would open a browser).
bool opensAgain(const std::string& path) {
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return false;
  return !std::filesystem::is_directory(path, error) || isFilePackageAtPath(path);
}

bool restoresWindows() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  return defaults.objectForKey("ODRestoreWindows").isNull() || defaults.boolForKey("ODRestoreWindows");
}

std::string identifierOf(const ODImageDocumentWindowController& window) {
  return window.property(kIdentifierProperty).toString().toStdString();
}

ODImageWindowRestorableState stateOfWindow(ODImageDocumentWindowController& window) {
  ODImageWindowRestorableState state;
  ODImageDocument* document = window.state().document();
  auto data = window.state().imageDocumentData();
  if (!document || !data) return state;
  state.path = document->fileURL();
  state.displayXFactor = data->displayXFactor();
  state.displayYFactor = data->displayYFactor();
  if (const ODImageView* view = window.imageView())
    for (const std::shared_ptr<ODSlice>& slice : view->sliceArray())
      if (slice) state.slices.push_back({slice->rect(), slice->name(), slice->URL()});
  return state;
}

}  // namespace

PropertyValue encodeImageWindowRestorableState(const ODImageWindowRestorableState& state) {
  auto dictionary = ODOrderedDictionary::dictionary();
  dictionary->setObject(state.path, kPathKey);
  if (state.displayXFactor > 0 && state.displayYFactor > 0) {
    dictionary->setObject(state.displayXFactor, kXFactorKey);
    dictionary->setObject(state.displayYFactor, kYFactorKey);
  }
  PropertyValue::Array slices;
  for (const ODRestorableSlice& slice : state.slices) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(double(slice.rect.origin.x), "x");
    entry->setObject(double(slice.rect.origin.y), "y");
    entry->setObject(double(slice.rect.size.width), "width");
    entry->setObject(double(slice.rect.size.height), "height");
    entry->setObject(slice.name, "name");
    entry->setObject(slice.url, "URL");
    slices.emplace_back(entry);
  }
  dictionary->setObject(std::move(slices), kSlicesKey);
  return PropertyValue(dictionary);
}

ODImageWindowRestorableState decodeImageWindowRestorableState(const PropertyValue& value) {
  ODImageWindowRestorableState state;
  const ODOrderedDictionary* dictionary = value.asDictionary();
  if (!dictionary) return state;
  state.path = textOf(*dictionary, kPathKey).value_or("");
  state.displayXFactor = keptZoom(numberOf(*dictionary, kXFactorKey));
  state.displayYFactor = keptZoom(numberOf(*dictionary, kYFactorKey));
  // Both factors or neither: a zoom is one pair.
  if (state.displayXFactor == 0 || state.displayYFactor == 0) state.displayXFactor = state.displayYFactor = 0;
  if (const PropertyValue* slices = dictionary->objectForKey(kSlicesKey); slices && slices->asArray())
    for (const PropertyValue& entry : *slices->asArray()) {
      if (state.slices.size() >= kMaximumRestoredSlices) break;
      if (std::optional<ODRestorableSlice> slice = sliceOf(entry)) state.slices.push_back(std::move(*slice));
    }
  return state;
}

std::string imageWindowsStorePath() {
  return (std::filesystem::path(ODBrowserWindowsStore::defaultPath()).parent_path() / "ImageWindows.plist").string();
}

ODBrowserWindowsStore& imageWindowsStore() {
  static ODBrowserWindowsStore* store = new ODBrowserWindowsStore(imageWindowsStorePath());
  // The state folder is the user's: read at every use, as for the browser windows.
  if (store->path() != imageWindowsStorePath()) {
    ODBrowserWindowsStore* moved = new ODBrowserWindowsStore(imageWindowsStorePath());
    delete store;
    store = moved;
  }
  return *store;
}

void invalidateRestorableStateForWindow(ODImageDocumentWindowController& window) {
  if (!restoresWindows()) return;
  const ODImageWindowRestorableState state = stateOfWindow(window);
  // A picture without a file (new, pasted, a channel) cannot be opened again.
  if (!opensAgain(state.path)) return;
  ODBrowserWindowsStore& store = imageWindowsStore();
  std::string identifier = identifierOf(window);
  if (identifier.empty()) {
    identifier = store.makeIdentifier();
    window.setProperty(kIdentifierProperty, QString::fromStdString(identifier));
  }
  store.saveWindow(identifier, encodeImageWindowRestorableState(state));
}

void forgetRestorableStateOfWindow(ODImageDocumentWindowController& window) {
  const std::string identifier = identifierOf(window);
  if (identifier.empty()) return;
  window.setProperty(kIdentifierProperty, QVariant());
  imageWindowsStore().removeWindow(identifier);
}

void decodeRestorableStateForWindow(ODImageDocumentWindowController& window, const ODImageWindowRestorableState& state) {
  if (state.displayXFactor > 0 && state.displayYFactor > 0)
    window.state().zoomAtNonProportional(state.displayXFactor, state.displayYFactor);
  if (ODImageView* view = window.imageView(); view && !state.slices.empty()) {
    std::vector<std::shared_ptr<ODSlice>> slices;
    for (const ODRestorableSlice& kept : state.slices) {
      std::shared_ptr<ODSlice> slice = ODSlice::sliceWithRect(kept.rect);
      slice->setName(kept.name);
      slice->setURL(kept.url);
      slices.push_back(std::move(slice));
    }
    view->addSlices(slices);
    view->setNeedsDisplay();
  }
}

void restoreImageWindows(ODDocumentController& controller) {
  if (!restoresWindows()) return;
  ODBrowserWindowsStore& store = imageWindowsStore();
  for (const auto& [identifier, kept] : store.load()) {
    if (store.isOwnWindow(identifier)) continue;
    const ODImageWindowRestorableState state = decodeImageWindowRestorableState(kept);
    ODDocumentPtr document;
    if (opensAgain(state.path))
      document = controller.openODDocumentWithContentsOfURL(state.path, true, true, nullptr);
    auto image = std::dynamic_pointer_cast<ODImageDocument>(document);
    ODImageDocumentWindowController* window =
        image && !image->windowControllers().empty()
            ? dynamic_cast<ODImageDocumentWindowController*>(image->windowControllers().front().get())
            : nullptr;
    if (!window) {
      // The file is gone or no longer opens: the note goes with it.
      store.removeWindow(identifier);
      continue;
    }
    // The earlier window's note is this one's now.
    store.adoptIdentifier(identifier);
    const std::string made = identifierOf(*window);
    window->setProperty(kIdentifierProperty, QString::fromStdString(identifier));
    if (!made.empty() && made != identifier) store.removeWindow(made);
    decodeRestorableStateForWindow(*window, state);
    invalidateRestorableStateForWindow(*window);
  }
}

}  // namespace od
