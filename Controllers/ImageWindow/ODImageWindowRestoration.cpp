/*
 * Keeps a note of each open image window in a store on disk and opens those windows again at a
 * later launch. A window carries its note's identifier as a Qt property, so repeated saves replace
 * one entry and closing can remove it. Restoring reads the notes of earlier runs, opens each file,
 * hands the old identifier to the new window, applies the kept zoom and slices, and writes the
 * note afresh. Notes whose file no longer opens are removed, while those with recovered work
 * waiting stay stored.
 */
#include "Controllers/ImageWindow/ODImageWindowRestoration.h"

#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <set>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

constexpr const char* kIdentifierProperty = "odRestorationIdentifier";

// A file, or a document package, that opens as a picture again (never another folder,
// which would open a browser).
bool opensAgain(const std::string& path) {
  // The error code overloads keep an unreadable path from throwing; it then counts as a file that
  // is not there.
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) return false;
  return !std::filesystem::is_directory(path, error) || isFilePackageAtPath(path);
}

// A preference never set counts as on; only a stored false turns restoring off.
bool restoresWindows() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  return defaults.objectForKey("ODRestoreWindows").isNull() || defaults.boolForKey("ODRestoreWindows");
}

// Empty for a window that has not been noted yet.
std::string identifierOf(const ODImageDocumentWindowController& window) {
  return window.property(kIdentifierProperty).toString().toStdString();
}

// Without a document or picture the state stays empty, and its empty path then fails opensAgain,
// so nothing is stored.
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

std::string imageWindowsStorePath() {
  return (std::filesystem::path(ODBrowserWindowsStore::defaultPath()).parent_path() / "ImageWindows.plist").string();
}

// When the path changes, the old store is deleted and a new one takes its place, so a reference
// obtained earlier ends there. Fetch the store through this function instead of keeping it for
// long.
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
  // The identifier is made at the first note and kept on the window; without that, each save would
  // add another entry for the same window.
  if (identifier.empty()) {
    identifier = store.makeIdentifier();
    window.setProperty(kIdentifierProperty, QString::fromStdString(identifier));
  }
  store.saveWindow(identifier, encodeImageWindowRestorableState(state));
}

// Does not ask whether windows are restored, so a note made before the preference was turned off
// still goes. The property is cleared too, so a later note would start under a new identifier.
void forgetRestorableStateOfWindow(ODImageDocumentWindowController& window) {
  const std::string identifier = identifierOf(window);
  if (identifier.empty()) return;
  window.setProperty(kIdentifierProperty, QVariant());
  imageWindowsStore().removeWindow(identifier);
}

void decodeRestorableStateForWindow(ODImageDocumentWindowController& window, const ODImageWindowRestorableState& state) {
  // Zeros mean no zoom was kept; the window then stays at the one it opened with.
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

// Notes of windows opened in this run are left alone.
void forgetEarlierImageWindows() {
  ODBrowserWindowsStore& store = imageWindowsStore();
  for (const auto& entry : store.load())
    if (!store.isOwnWindow(entry.first)) store.removeWindow(entry.first);
}

void restoreImageWindows(ODDocumentController& controller) {
  if (!restoresWindows()) return;
  ODBrowserWindowsStore& store = imageWindowsStore();
  // A picture whose unsaved work an ended run kept is offered back with that work: its
  // file as it was on disk does not come back beside the offer (its note stays stored).
  const std::set<std::string> keptWork = ODRecoveryCopies::leftoverSources();
  for (const auto& [identifier, kept] : store.load()) {
    // Notes of this run's own windows are already in use and must not be opened a second time.
    if (store.isOwnWindow(identifier)) continue;
    const ODImageWindowRestorableState state = decodeImageWindowRestorableState(kept);
    if (keptWork.count(state.path)) continue;
    ODDocumentPtr document;
    // A path that no longer opens leaves the document null, which then falls through both casts to
    // the removal below, as does a document that is no picture or has no window.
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
    // The window may have noted itself under an identifier of its own while it opened. That second
    // note is removed, or the next launch would open the picture twice.
    const std::string made = identifierOf(*window);
    window->setProperty(kIdentifierProperty, QString::fromStdString(identifier));
    if (!made.empty() && made != identifier) store.removeWindow(made);
    decodeRestorableStateForWindow(*window, state);
    // Written last on purpose: a zoom change also writes the note, and the one made while the zoom
    // was applied would not have held the slices yet.
    invalidateRestorableStateForWindow(*window);
  }
}

}  // namespace od
