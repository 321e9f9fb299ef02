/*
 * Holds the choices and decisions behind the two profile dialogs and reaches the image only
 * through the functions in ODProfileDocument, so the same rules run on the data bridge or on plain
 * lambdas. Both states need prepareToShow first: it reads the image's profile, builds items_ and
 * sets the selection that later calls index into. The change state touches the image only in
 * performOk. The assign state writes to it at every choice and keeps the opening path, which
 * performOk compares with and performCancel writes back.
 */
#include "Controllers/Dialogs/ODColorProfileDialogStates.h"

#include <filesystem>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

namespace {

// Expects the paths in lists[0] and the names at the same positions in lists[1]; with fewer than
// two lists nothing is appended. A missing or empty name, or fileNames, gives the file's stem as
// title: "/p/wide.icc" becomes "wide".
void appendChoices(std::vector<ODProfileChoice>* choices, const std::vector<std::vector<std::string>>& lists,
                   bool fileNames) {
  if (lists.size() < 2) return;
  for (std::size_t i = 0; i < lists[0].size(); ++i) {
    std::string title = i < lists[1].size() ? lists[1][i] : std::string();
    if (fileNames || title.empty()) title = std::filesystem::path(lists[0][i]).stem().string();
    choices->push_back({title, lists[0][i]});
  }
}

std::string noneTitle() { return localizedText("None"); }

}  // namespace

std::vector<ODProfileChoice> installedProfileChoices() {
  std::vector<ODProfileChoice> choices;
  appendChoices(&choices, systemColorProfileURLsWithNames(), false);
  appendChoices(&choices, userColorProfileURLsWithNames(), true);
  return choices;
}

// Each function holds the image data weakly, so a dialog or an undo step that keeps one does not
// keep the image alive. Once the data is gone, reads give an empty path or false and writes do
// nothing.
ODProfileDocument ODProfileDocument::of(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  std::weak_ptr<ODImageDocumentDataBridge> weak = data;
  ODProfileDocument d;
  d.profileURLWithName = [weak](std::string* name) {
    auto data = weak.lock();
    return data ? data->colorProfileURLWithName(name) : std::string();
  };
  d.setProfileURL = [weak](const std::string& url) {
    if (auto data = weak.lock()) data->setColorProfileUrl(url);
  };
  d.canChangeProfile = [weak] {
    auto data = weak.lock();
    return data && data->canChangeColorProfile();
  };
  d.convertToProfile = [weak](const std::string& url) {
    if (auto data = weak.lock()) data->changeColorProfile(url);
  };
  return d;
}

// ---- Change --------------------------------------------------------------------------

ODChangeColorProfileState::ODChangeColorProfileState(ODProfileDocument document,
                                                     std::vector<ODProfileChoice> installed)
    : document_(std::move(document)), installed_(std::move(installed)) {}

void ODChangeColorProfileState::prepareToShow() {
  conversionPriority_ = recordDefaults() ? recordInteger("conversionPriority") : 1;
  std::string name;
  oldColorProfileUrl_ = document_.profileURLWithName ? document_.profileURLWithName(&name) : std::string();
  willChangeValueForKey("sourceProfileName");
  // Either an empty path or an empty name counts as no profile here.
  sourceProfileName_ = oldColorProfileUrl_.empty() || name.empty() ? noneTitle() : name;
  didChangeValueForKey("sourceProfileName");
  items_ = installed_;
  // Stays -1 when no installed title matches, which keeps okEnabled false until the user chooses.
  selection_ = -1;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].title == sourceProfileName_) {
      selection_ = int(i);
      break;
    }
  // okEnabled is computed from the source name and the selection, both just replaced, so observers
  // must be told.
  announce({"okEnabled"});
}

void ODChangeColorProfileState::setColorProfile(int item) {
  if (item < 0 || std::size_t(item) >= items_.size()) return;
  selection_ = item;
  announce({"okEnabled"});
}

bool ODChangeColorProfileState::okEnabled() const {
  return !sourceProfileName_.empty() && selection_ >= 0 && std::size_t(selection_) < items_.size() &&
         items_[std::size_t(selection_)].title != sourceProfileName_;
}

void ODChangeColorProfileState::performOk() {
  // Stored before the check, so the priority is kept even when no conversion follows, and is
  // already in the record when one runs.
  setRecordValue("conversionPriority", PropertyValue(conversionPriority_));
  if (!okEnabled()) return;
  const std::string& url = items_[std::size_t(selection_)].url;
  if (!url.empty() && document_.convertToProfile) document_.convertToProfile(url);
}

// ---- Assign --------------------------------------------------------------------------

ODAssignColorProfileState::ODAssignColorProfileState(ODProfileDocument document,
                                                     std::vector<ODProfileChoice> installed,
                                                     std::shared_ptr<ODUndoManaging> undoManager)
    : document_(std::move(document)), installed_(std::move(installed)), undoManager_(std::move(undoManager)) {}

void ODAssignColorProfileState::prepareToShow() {
  std::string name;
  oldColorProfileUrl_ = document_.profileURLWithName ? document_.profileURLWithName(&name) : std::string();
  items_.clear();
  // The image's own item is always at index 0, so items_ is never empty after this and selection 0
  // is valid.
  items_.push_back({oldColorProfileUrl_.empty() || name.empty() ? noneTitle() : name, oldColorProfileUrl_});
  if (document_.canChangeProfile && document_.canChangeProfile())
    items_.insert(items_.end(), installed_.begin(), installed_.end());
  selection_ = 0;
  // The search starts at 1: an installed entry with the same path is preferred to the image's own
  // item, and without one the selection stays 0.
  if (!oldColorProfileUrl_.empty())
    for (std::size_t i = 1; i < items_.size(); ++i)
      if (items_[i].url == oldColorProfileUrl_) {
        selection_ = int(i);
        break;
      }
}

void ODAssignColorProfileState::setColorProfile(int item) {
  if (item < 0 || std::size_t(item) >= items_.size() || !document_.setProfileURL) return;
  std::string ignored;
  // Reads the profile of this moment, not the opening one, so each undo step goes back by one
  // choice.
  const std::string before = document_.profileURLWithName ? document_.profileURLWithName(&ignored) : std::string();
  if (undoManager_) {
    // The step captures copies and not this state, because it can run after the dialog is gone.
    auto set = document_.setProfileURL;
    undoManager_->registerUndo([set, before] { set(before); });
  }
  document_.setProfileURL(items_[std::size_t(item)].url);
  selection_ = item;
}

// Compares paths, so choosing another profile and then the first one again counts as no change.
bool ODAssignColorProfileState::performOk() const {
  std::string ignored;
  const std::string now = document_.profileURLWithName ? document_.profileURLWithName(&ignored) : std::string();
  return now != oldColorProfileUrl_;
}

// Writes directly, without registering an undo step of its own.
void ODAssignColorProfileState::performCancel() {
  if (document_.setProfileURL) document_.setProfileURL(oldColorProfileUrl_);
}

bool ODAssignColorProfileState::shouldDoNothing() { return recordInteger("defaultProfileMode") == 0; }

void ODAssignColorProfileState::setShouldDoNothing(bool on) {
  const std::int64_t mode = on ? 0 : 1;
  if (recordInteger("defaultProfileMode") == mode) return;
  setRecordValue("defaultProfileMode", PropertyValue(mode));
}

}  // namespace od
