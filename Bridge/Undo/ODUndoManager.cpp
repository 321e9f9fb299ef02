#include "Bridge/Undo/ODUndoManager.h"

#include <algorithm>
#include <utility>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"

namespace od {
namespace {

constexpr const char* kMaximumUndoStepsKey = "ODMaximumUndoSteps";

int maximumUndoSteps() {
  const std::int64_t steps = UserDefaults::standardUserDefaults().integerForKey(kMaximumUndoStepsKey);
  return steps < 0 ? 0 : steps > 0x7fffffff ? 0x7fffffff : int(steps);
}

/// Redo steps dropped by a new step wait here to be released: a step may hold a copy of
/// a whole layer, whose freeing would otherwise delay the ink of the press that made
/// the new step. They go at the next Undo or Redo (which restores a step and redraws
/// anyway, rather than in another tool's press), when a manager goes (a document
/// closing), or else on the main queue a while later, whichever comes first.
constexpr std::chrono::milliseconds kDroppedStepsReleaseDelay{1500};

struct DroppedSteps {
  std::vector<std::shared_ptr<void>> held;
  DelayedCallId release = 0;
};

/// Never destroyed: managers that go at the process's exit still release into it.
DroppedSteps& droppedSteps() {
  static auto* steps = new DroppedSteps;
  return *steps;
}

/// A release already queued stays queued (it finds nothing, or steps dropped since).
void releaseDroppedSteps() {
  DroppedSteps& d = droppedSteps();
  // Moved out first: what the steps' actions hold may drop further steps as it goes.
  std::vector<std::shared_ptr<void>> going = std::move(d.held);
  d.held.clear();
  going.clear();
}

}  // namespace

ODUndoManager::ODUndoManager() {
  setLevelsOfUndo(maximumUndoSteps());
  // The observation ends in the destructor, before the manager goes.
  levelsObservation_ = addUserDefaultsObserver(UserDefaults::standardUserDefaults(), kMaximumUndoStepsKey,
                                               [this](const std::string&) {
                                                 if (followsLevelsPreference_) setLevelsOfUndo(maximumUndoSteps());
                                               });
}

void ODUndoManager::setFollowsLevelsPreference(bool follows) {
  followsLevelsPreference_ = follows;
  setLevelsOfUndo(follows ? maximumUndoSteps() : 0);
}

bool ODUndoManager::allowsUndo() {
  ODUserDefaultsBridge* preferences = ODUserDefaultsBridge::sharedUserDefaults();
  const PropertyValue value = preferences ? preferences->valueForKey("allowsUndo") : PropertyValue();
  if (const bool* b = value.asBool()) return *b;
  if (const std::int64_t* i = value.asInteger()) return *i != 0;
  return true;
}

ODUndoManager::~ODUndoManager() {
  removeUserDefaultsObserver(levelsObservation_);
  // Groups go oldest first, as they would when the levels are lowered.
  removeAllActions();
  // Closing a document frees the redo steps dropped meanwhile at once too.
  releaseDroppedSteps();
}

bool ODUndoManager::registrationAllowed() const {
  return disabled_ == 0 && (!followsUndoPreference_ || allowsUndo());
}

void ODUndoManager::add(std::function<void()> action, const void* target) {
  if (!action || !registrationAllowed()) return;
  const bool own = open_.empty();
  if (own) beginUndoGrouping();
  open_.back().actions.push_back(std::move(action));
  open_.back().targets.push_back(target);
  open_.back().discardableParts.push_back(false);
  if (own) endUndoGrouping();
}

void ODUndoManager::registerUndo(std::function<void()> action) { add(std::move(action), nullptr); }

void ODUndoManager::registerUndoWithTarget(const void* target, std::function<void()> action) {
  add(std::move(action), target);
}

void ODUndoManager::removeAllActionsWithTarget(const void* target) {
  if (!target) return;
  // Removed actions are destroyed only once the stacks are consistent again: what
  // their closures hold may reach this manager when it goes.
  std::vector<std::function<void()>> removed;
  auto strip = [&](Group& group) {
    for (std::size_t i = group.actions.size(); i-- > 0;) {
      if (group.targets[i] != target) continue;
      removed.push_back(std::move(group.actions[i]));
      group.actions.erase(group.actions.begin() + std::ptrdiff_t(i));
      group.targets.erase(group.targets.begin() + std::ptrdiff_t(i));
      group.discardableParts.erase(group.discardableParts.begin() + std::ptrdiff_t(i));
    }
  };
  for (Group& group : open_) strip(group);
  Stack dropped;
  for (Stack* stack : {&undoStack_, &redoStack_}) {
    Stack kept;
    for (Group& group : *stack) {
      strip(group);
      (group.actions.empty() ? dropped : kept).push_back(std::move(group));
    }
    stack->swap(kept);
  }
}

void ODUndoManager::beginUndoGrouping() { open_.emplace_back(); }

void ODUndoManager::endUndoGrouping() {
  if (open_.empty()) return;
  Group group = std::move(open_.back());
  open_.pop_back();
  // A group marked as a whole marks each of its parts.
  if (group.discardable) group.discardableParts.assign(group.actions.size(), true);
  if (!open_.empty()) {  // an inner group joins the one around it
    Group& outer = open_.back();
    for (auto& a : group.actions) outer.actions.push_back(std::move(a));
    outer.targets.insert(outer.targets.end(), group.targets.begin(), group.targets.end());
    outer.discardableParts.insert(outer.discardableParts.end(), group.discardableParts.begin(),
                                  group.discardableParts.end());
    if (outer.name.empty()) outer.name = std::move(group.name);
    return;
  }
  if (group.actions.empty()) return;
  if (undoing_) {
    push(redoStack_, std::move(group));
  } else if (redoing_) {
    push(undoStack_, std::move(group));
  } else {
    // A new step: the document changed, unless the step can be discarded. The redo steps
    // go either way; a counted step tells of that by its own notice.
    const bool forgotten = anyCounted(redoStack_);
    if (!redoStack_.empty()) {
      DroppedSteps& d = droppedSteps();
      d.held.push_back(std::make_shared<Stack>(std::move(redoStack_)));
      redoStack_.clear();
      if (!d.release) d.release = performOnMainThreadAfterDelay(kDroppedStepsReleaseDelay, [] {
        droppedSteps().release = 0;
        releaseDroppedSteps();
      });
    }
    group.discardable = std::all_of(group.discardableParts.begin(), group.discardableParts.end(), [](bool d) { return d; });
    group.counted = !group.discardable;
    const bool counted = group.counted;
    push(undoStack_, std::move(group));
    if (counted) tell(ODUndoChange::done);
    else tellForgotten(forgotten);
  }
}

std::size_t ODUndoManager::undoCountOnceClosed() const {
  const bool pending = std::any_of(open_.begin(), open_.end(), [](const Group& g) { return !g.actions.empty(); });
  return undoStack_.size() + (pending && !undoing_ ? 1 : 0);
}

void ODUndoManager::tell(ODUndoChange change) const {
  // A copy: the observer may replace itself while it runs.
  if (ChangeObserver observer = changeObserver_) observer(change);
}

void ODUndoManager::tellForgotten(bool anyCounted) const {
  if (anyCounted) tell(ODUndoChange::forgotten);
}

bool ODUndoManager::anyCounted(const Stack& stack) {
  return std::any_of(stack.begin(), stack.end(), [](const Group& g) { return g.counted; });
}

void ODUndoManager::push(Stack& stack, Group group) {
  stack.push_back(std::move(group));
  trim(stack);
}

void ODUndoManager::trim(Stack& stack) {
  bool forgotten = false;
  while (levels_ > 0 && stack.size() > std::size_t(levels_)) {
    forgotten = forgotten || (&stack == &redoStack_ && stack.front().counted);
    stack.pop_front();
  }
  tellForgotten(forgotten);
}

ODUndoManager::Group* ODUndoManager::namedGroup() {
  if (!open_.empty()) return &open_.front();
  Stack& stack = undoing_ ? redoStack_ : undoStack_;
  return stack.empty() ? nullptr : &stack.back();
}

void ODUndoManager::setActionName(const std::string& name) {
  if (followsUndoPreference_ && !allowsUndo()) return;
  Group* g = namedGroup();
  if (!g) return;
  // In a group, a part that changes nothing (a selection) does not rename a named step.
  if (!open_.empty() && !g->name.empty() && !open_.back().discardableParts.empty() &&
      open_.back().discardableParts.back())
    return;
  g->name = name;
}

void ODUndoManager::setActionIsDiscardable(bool discardable) {
  // A registration that was ignored leaves the last step as it was.
  if (!registrationAllowed()) return;
  Group* g = namedGroup();
  if (!g) return;
  // In a group the mark is its last part's; a group with no part yet is marked whole.
  if (!open_.empty() && !open_.back().discardableParts.empty()) {
    open_.back().discardableParts.back() = discardable;
    return;
  }
  if (!open_.empty()) {
    open_.back().discardable = discardable;
    return;
  }
  g->discardable = discardable;
  // A step is marked after its registration closed it: a step already told as a change
  // that turns out discardable is taken back (and the other way round).
  if (!open_.empty() || undoing_ || redoing_ || g->counted == !discardable) return;
  g->counted = !discardable;
  tell(discardable ? ODUndoChange::undone : ODUndoChange::done);
}

std::string ODUndoManager::undoActionName() const { return undoStack_.empty() ? "" : undoStack_.back().name; }
const void* ODUndoManager::undoTarget() const {
  if (undoStack_.empty()) return nullptr;
  for (const void* target : undoStack_.back().targets)
    if (target) return target;
  return nullptr;
}
std::string ODUndoManager::redoActionName() const { return redoStack_.empty() ? "" : redoStack_.back().name; }
bool ODUndoManager::undoActionIsDiscardable() const {
  return !undoStack_.empty() && undoStack_.back().discardable;
}

bool ODUndoManager::replay(Stack& from, bool undoing) {
  releaseDroppedSteps();
  if (open_.size() == 1) endUndoGrouping();
  if (!open_.empty() || from.empty() || undoing_ || redoing_) return false;
  Group group = std::move(from.back());
  from.pop_back();
  (undoing ? undoing_ : redoing_) = true;
  beginUndoGrouping();
  open_.back().name = group.name;
  for (auto it = group.actions.rbegin(); it != group.actions.rend(); ++it) (*it)();
  // The inverse group keeps the name even when an action renamed it on the way, and is a
  // change of the document exactly when the step it reverses was.
  if (!open_.empty()) {
    if (open_.size() == 1 && open_.back().name.empty()) open_.back().name = group.name;
    open_.front().discardable = group.discardable;
    open_.front().counted = group.counted;
  }
  while (!open_.empty()) endUndoGrouping();
  (undoing ? undoing_ : redoing_) = false;
  if (group.counted) tell(undoing ? ODUndoChange::undone : ODUndoChange::redone);
  return true;
}

bool ODUndoManager::undo() { return replay(undoStack_, true); }
bool ODUndoManager::redo() { return replay(redoStack_, false); }

void ODUndoManager::setLevelsOfUndo(int levels) {
  levels_ = levels < 0 ? 0 : levels;
  trim(undoStack_);
  trim(redoStack_);
}

void ODUndoManager::removeAllActions() {
  const bool forgotten = anyCounted(redoStack_);
  open_.clear();
  while (!undoStack_.empty()) undoStack_.pop_front();
  while (!redoStack_.empty()) redoStack_.pop_front();
  tellForgotten(forgotten);
}

ODUndoGroupScope::ODUndoGroupScope(std::shared_ptr<ODUndoManager> manager) : manager_(std::move(manager)) {
  if (!manager_) return;
  manager_->beginUndoGrouping();
  level_ = manager_->groupingLevel();
}

ODUndoGroupScope::~ODUndoGroupScope() {
  if (manager_ && manager_->groupingLevel() == level_) manager_->endUndoGrouping();
}

std::function<void(std::function<void()>, const std::string&)> ODUndoManager::hostRegistration() {
  return [this](std::function<void()> action, const std::string& name) {
    registerUndo(std::move(action));
    setActionName(name);
  };
}

}  // namespace od
