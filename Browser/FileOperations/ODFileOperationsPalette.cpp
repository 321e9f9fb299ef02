/*
 * Keeps one row per running file operation and follows each through two notifications filtered by
 * that operation as sender. A state change only asks the window to redraw, while a finish takes
 * the row out and may send a notice. Adding and removing both end in updateWindowFrame, which
 * either restarts the delayed show or, with no rows left, cancels it and hides. The observer map
 * and the operation list are filled and emptied together, so a raw pointer used as a key stays
 * valid because the list holds its operation.
 */
#include "Browser/FileOperations/ODFileOperationsPalette.h"

#include <algorithm>

#include "Backend/Utils/HostServices.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"

namespace od {
namespace {

// A function-local static shared by all palettes, so the hook can be set before any palette
// exists.
std::function<void(const std::string&, const std::string&)>& userNotificationHook() {
  static std::function<void(const std::string&, const std::string&)> hook;
  return hook;
}

ODFileOperationsPalette*& sharedPalette() {
  static ODFileOperationsPalette* palette = nullptr;
  return palette;
}

}  // namespace

void ODFileOperationsPalette::setUserNotificationHook(
    std::function<void(const std::string&, const std::string&)> hook) {
  userNotificationHook() = std::move(hook);
}

ODFileOperationsPalette& ODFileOperationsPalette::sharedInstance() {
  // Made once and never freed, as the palette lives until the process ends.
  if (!sharedPalette()) sharedPalette() = new ODFileOperationsPalette();
  return *sharedPalette();
}

ODFileOperationsPalette* ODFileOperationsPalette::sharedInstanceIfExists() { return sharedPalette(); }

ODFileOperationsPalette::ODFileOperationsPalette() = default;

// The observers and the delayed show capture this, so they must be gone before the palette is.
ODFileOperationsPalette::~ODFileOperationsPalette() {
  if (pendingShow_) cancelDelayedCall(pendingShow_);
  for (const auto& [operation, tokens] : observers_) {
    ODNotificationCenter::defaultCenter().removeObserver(tokens.first);
    ODNotificationCenter::defaultCenter().removeObserver(tokens.second);
  }
}

void ODFileOperationsPalette::addFileOperation(const ODFileOperation::Ptr& operation) {
  if (!operation || observers_.count(operation.get())) return;
  auto& center = ODNotificationCenter::defaultCenter();
  // The lambda and the map hold the raw pointer, not a Ptr: a captured Ptr would keep the
  // operation alive for as long as the center holds the observer.
  const ODFileOperation* key = operation.get();
  const auto changed = center.addObserver(
      kODFileOperationDidChangeState, [this](const std::string&, ODNotificationCenter::Sender) { notifyChanged(); },
      key);
  const auto finished = center.addObserver(
      kODFileOperationDidFinish,
      [this, key](const std::string&, ODNotificationCenter::Sender) { operationDidFinish(key); }, key);
  observers_[key] = {changed, finished};
  fileOperations_.push_back(operation);
  notifyChanged();
  updateWindowFrame();
}

void ODFileOperationsPalette::removeFileOperation(const ODFileOperation* operation) {
  auto it = observers_.find(operation);
  if (!operation || it == observers_.end()) return;
  ODNotificationCenter::defaultCenter().removeObserver(it->second.first);
  ODNotificationCenter::defaultCenter().removeObserver(it->second.second);
  observers_.erase(it);
  // The row's operation may go with this list entry: keep it until the step is over.
  ODFileOperation::Ptr keep;
  std::erase_if(fileOperations_, [&](const ODFileOperation::Ptr& p) {
    if (p.get() != operation) return false;
    keep = p;
    return true;
  });
  notifyChanged();
  updateWindowFrame();
}

void ODFileOperationsPalette::operationDidFinish(const ODFileOperation* operation) {
  // Read before the removal, since taking out the last row hides the palette and the test below
  // would then see false. In the same way, finished holds the operation so that its title can
  // still be asked for.
  const bool wasVisible = visible_;
  ODFileOperation::Ptr finished;
  for (const auto& p : fileOperations_)
    if (p.get() == operation) finished = p;
  removeFileOperation(operation);
  if (finished && wasVisible && !finished->canceled() && userNotificationHook())
    userNotificationHook()(finished->title(), localized("Operation finished"));
}

ODFileOperationRow ODFileOperationsPalette::rowAt(std::size_t row) const {
  ODFileOperationRow r;
  if (row >= fileOperations_.size()) return r;
  const ODFileOperation::Ptr& op = fileOperations_[row];
  r.title = op->title();
  r.status = op->status();
  r.progressInfo = op->progressInfo();
  r.icon = op->operationIcon();
  r.progress = std::clamp(op->progress(), 0.0, 100.0);
  // Off only between a cancel and the end of the run: cancelled and unfinished gives false, the
  // three other combinations give true.
  r.cancelEnabled = !op->canceled() || op->finished();
  return r;
}

ODPaletteRect ODFileOperationsPalette::cellFrame(std::size_t row) const {
  // With rows 64 high, row 2 starts at 2 × 66 = 132.
  return {0, double(row) * (rowHeight_ + 2), frame_.width, rowHeight_};
}

std::optional<std::string> ODFileOperationsPalette::toolTipAt(std::size_t row, double x, double y) const {
  if (row >= fileOperations_.size()) return std::nullopt;
  if (!ODFileOperationProgressCell::cancelIconRectForBounds(cellFrame(row)).contains(x, y)) return std::nullopt;
  return localized("Cancel");
}

void ODFileOperationsPalette::cancelOperation(std::size_t row) {
  if (row < fileOperations_.size()) fileOperations_[row]->cancel();
}

void ODFileOperationsPalette::clickAt(std::size_t row, double x, double y) {
  if (row >= fileOperations_.size() || !rowAt(row).cancelEnabled) return;
  if (ODFileOperationProgressCell::cancelIconRectForBounds(cellFrame(row)).contains(x, y)) cancelOperation(row);
}

void ODFileOperationsPalette::show() {
  pendingShow_ = 0;
  // A caller may ask for this with no rows; an empty palette stays hidden.
  if (fileOperations_.empty()) return;
  visible_ = true;
  notifyChanged();
}

void ODFileOperationsPalette::hide() {
  visible_ = false;
  notifyChanged();
}

void ODFileOperationsPalette::updateWindowFrame() {
  // frame_ is not touched on this path, so its height is still that of the last rows shown.
  if (fileOperations_.empty()) {
    if (pendingShow_) cancelDelayedCall(pendingShow_);
    pendingShow_ = 0;
    hide();
    return;
  }
  // The top edge stays where it is; the window grows or shrinks downwards.
  frame_.height = double(fileOperations_.size()) * (rowHeight_ + 2);
  double screenWidth = 0, screenHeight = 0;
  if (hostServices().screenSize) hostServices().screenSize(&screenWidth, &screenHeight);
  maximumWidth_ = screenWidth;
  if (pendingShow_) cancelDelayedCall(pendingShow_);
  // Each change of rows starts the 250 ms again, so operations added at 0 and 200 ms bring the
  // window at 450 ms. A palette already visible stays so meanwhile.
  pendingShow_ = performOnMainThreadAfterDelay(std::chrono::milliseconds(250), [this] { show(); });
  notifyChanged();
}

void ODFileOperationsPalette::notifyChanged() const {
  if (changed_) changed_();
}

}  // namespace od
