/*
 * Turns edits of an effect list into undo steps while a second list of controllers is kept in the
 * same order. A panel's write arrives through the callback attached in listen, after the effect
 * already holds the new value, so the old value comes from snapshots_, a private copy per effect
 * keyed by its address. Commands that set values register those copies first, then change the
 * effects, then renew the snapshots. Insert, remove and move register their own inverse call
 * instead. Window hooks are optional and are told after the lists and snapshots agree again.
 */
#include "AdjustmentsComposer/Rules/ODComposerStack.h"

#include <algorithm>

#include "Bridge/Undo/ODUndoManager.h"

namespace od {

ODComposerAdjustmentStack::ODComposerAdjustmentStack(ODImageEffects& effects, ODUndoManager& undo, Hooks hooks)
    : effects_(effects), undo_(undo), hooks_(std::move(hooks)) {}

// Attaches a controller to this stack; insertAdjustment repeats it because removal clears both
// sets of callbacks. The callbacks hold this as a plain pointer, so the stack has to outlive their
// use.
void ODComposerAdjustmentStack::listen(const ControllerPtr& controller) {
  // The controller stores this callback, so a strong pointer in it would make the controller own
  // itself and never be freed.
  std::weak_ptr<ODImageAdjustmentController> weak = controller;
  controller->setEffectChanged([this, weak](const std::string& key) {
    if (auto c = weak.lock()) effectValueChanged(c, key);
  });
  ODImageAdjustmentController::UndoHooks hooks;
  hooks.beginGroup = [this] { undo_.beginUndoGrouping(); };
  hooks.endGroup = [this] { undo_.endUndoGrouping(); };
  hooks.registerUndo = [this](std::function<void()> action) {
    // Without a loaded image the action is dropped, but the group calls above still run, so begin
    // and end stay paired.
    if (recording()) undo_.registerUndo(std::move(action));
  };
  controller->setUndoHooks(std::move(hooks));
}

void ODComposerAdjustmentStack::addControllersForImageAdjustments() {
  ODImageAdjustmentController::registerControllerClasses();
  controllers_.clear();
  for (const ODImageEffectPtr& effect : effects_.effects()) {
    auto controller = ODImageAdjustmentController::imageAdjustmentControllerWithAdjustment(effect);
    if (!controller) continue;
    listen(controller);
    controllers_.push_back(std::move(controller));
  }
  takeSnapshots();
  if (hooks_.listChanged) hooks_.listChanged(0);
}

void ODComposerAdjustmentStack::takeSnapshots() {
  // Clearing first drops entries of effects that have left the list; the keys are bare addresses
  // and keep nothing alive.
  snapshots_.clear();
  for (const ODImageEffectPtr& effect : effects_.effects())
    if (effect) snapshots_[effect.get()] = effect->copy();
}

void ODComposerAdjustmentStack::refreshAllControllers() {
  for (const ControllerPtr& c : controllers_) refresh(c, true);
  takeSnapshots();
}

ODComposerAdjustmentStack::States ODComposerAdjustmentStack::statesOf(const std::vector<ODImageEffectPtr>& list) const {
  States states;
  for (const ODImageEffectPtr& effect : list) {
    if (!effect) continue;
    const auto known = snapshots_.find(effect.get());
    // The snapshot is the state before the current change. The live copy serves only an effect
    // that has none yet, and then undo returns to what it holds now.
    states.emplace_back(effect, known != snapshots_.end() ? known->second : effect->copy());
  }
  return states;
}

ODComposerAdjustmentStack::States ODComposerAdjustmentStack::allStates() const { return statesOf(effects_.effects()); }

// The closure owns both the effect pointers and their saved states, so a step can still be applied
// after later edits renew snapshots_. Nothing is registered for an empty list or while recording()
// is false.
void ODComposerAdjustmentStack::registerRestore(States states) {
  if (!recording() || states.empty()) return;
  undo_.registerUndo([this, states = std::move(states)] { restore(states); });
}

// Works on effects by identity, not by index, so a step stays valid after the list has been
// reordered. The current snapshots have to be registered before the loop overwrites them.
void ODComposerAdjustmentStack::restore(const States& states) {
  // What is replaced comes back on redo.
  registerRestore(statesOf([&] {
    std::vector<ODImageEffectPtr> list;
    for (const auto& [effect, state] : states) list.push_back(effect);
    return list;
  }()));
  for (const auto& [effect, state] : states) {
    effect->update(*state);
    // The restored value becomes the new starting point; otherwise the next panel change would
    // register the state from before the undo.
    snapshots_[effect.get()] = effect->copy();
    for (const ControllerPtr& c : controllers_)
      if (c->imageAdjustment() == effect) refresh(c, false);
    noteChanged(effect);
  }
}

void ODComposerAdjustmentStack::refresh(const ControllerPtr& controller, bool reloaded) {
  if (reloaded) {
    // The panels start over with the new settings (a combined curve found again).
    controller->setImageAdjustment(controller->imageAdjustment());
    controller->invalidateDataPresentation();
  } else {
    controller->effectSettingsChanged();
  }
  if (hooks_.controllerNeedsRefresh) hooks_.controllerNeedsRefresh(controller, reloaded);
}

void ODComposerAdjustmentStack::noteChanged(const ODImageEffectPtr& effect) {
  if (hooks_.effectChanged) hooks_.effectChanged(effect);
}

void ODComposerAdjustmentStack::effectValueChanged(const ControllerPtr& controller, const std::string&) {
  const ODImageEffectPtr& effect = controller ? controller->imageAdjustment() : nullptr;
  if (!effect) return;
  // Must precede the snapshot update. If shadows go from 0.4 to 0.6, the snapshot still says 0.4
  // here and that is registered; the next line makes it 0.6.
  registerRestore(statesOf({effect}));
  // Done even when nothing is recorded, so changes made without an image become part of the state
  // undo later starts from.
  snapshots_[effect.get()] = effect->copy();
  noteChanged(effect);
}

void ODComposerAdjustmentStack::resetAdjustmentAtIndex(std::size_t index) {
  if (index >= controllers_.size()) return;
  const ControllerPtr& controller = controllers_[index];
  // Taken before the controller is reset, and held as a copy so the same effect is used through
  // the whole step.
  const ODImageEffectPtr effect = controller->imageAdjustment();
  controller->reset();
  if (!effect) return;
  undo_.beginUndoGrouping();
  registerRestore(statesOf({effect}));
  effect->reset();
  snapshots_[effect.get()] = effect->copy();
  if (recording()) undo_.setActionName("Reset Adjustment");
  undo_.endUndoGrouping();
  refresh(controller, false);
  noteChanged(effect);
}

void ODComposerAdjustmentStack::resetAll() {
  if (hooks_.toolToNone) hooks_.toolToNone();
  undo_.beginUndoGrouping();
  // Reads the old snapshots, so it has to come before takeSnapshots replaces them with the reset
  // values.
  registerRestore(allStates());
  effects_.reset();
  for (const ControllerPtr& c : controllers_) c->reset();
  takeSnapshots();
  if (recording()) undo_.setActionName("Reset All");
  undo_.endUndoGrouping();
  // Panels and preview are told only after the group is closed and the snapshots are current.
  for (const ControllerPtr& c : controllers_)
    refresh(c, true);
  for (const ODImageEffectPtr& e : effects_.effects()) noteChanged(e);
}

void ODComposerAdjustmentStack::revertToSaved(const std::function<void()>& readSaved) {
  if (hooks_.toolToNone) hooks_.toolToNone();
  undo_.beginUndoGrouping();
  // Unlike the read after a load, this one is a step of its own.
  registerRestore(allStates());
  // The callback is expected to write into the existing effects: the registered states and the
  // controllers refer to them by pointer. With an empty callback the step is still registered.
  if (readSaved) readSaved();
  takeSnapshots();
  if (recording()) undo_.setActionName("Revert to Saved");
  undo_.endUndoGrouping();
  for (const ControllerPtr& c : controllers_)
    refresh(c, true);
  for (const ODImageEffectPtr& e : effects_.effects()) noteChanged(e);
}

void ODComposerAdjustmentStack::updateAdjustements(const ODImageEffects& other, bool reset) {
  undo_.beginUndoGrouping();
  registerRestore(allStates());
  if (reset) effects_.reset();
  // Without the reset, effects whose type is missing from other keep their values; with it they
  // end up at their defaults. The step gets no action name.
  effects_.updateWithEffects(other);
  takeSnapshots();
  undo_.endUndoGrouping();
  for (const ControllerPtr& c : controllers_)
    refresh(c, true);
  for (const ODImageEffectPtr& e : effects_.effects()) noteChanged(e);
}

void ODComposerAdjustmentStack::insertAdjustment(const ControllerPtr& controller, std::size_t index) {
  if (!controller || !controller->imageAdjustment()) return;
  // Clamped before the undo closure captures it, so undo removes the slot really used: index 100
  // in a list of 9 becomes 9.
  index = std::min(index, controllers_.size());
  auto& list = effects_.effects();
  const ODImageEffectPtr effect = controller->imageAdjustment();
  if (recording()) {
    undo_.registerUndo([this, index] { removeAdjustmentAtIndex(index); });
    undo_.setActionName("Add Adjustment");
  }
  listen(controller);
  list.insert(list.begin() + std::ptrdiff_t(std::min(index, list.size())), effect);
  controllers_.insert(controllers_.begin() + std::ptrdiff_t(index), controller);
  snapshots_[effect.get()] = effect->copy();
  noteChanged(effect);
  if (hooks_.listChanged) hooks_.listChanged(index);
}

void ODComposerAdjustmentStack::removeAdjustmentAtIndex(std::size_t index) {
  if (index >= controllers_.size()) return;
  // Copies, not references: the erase below destroys the list's own pointer, and the undo closure
  // needs the same controller and effect objects, which earlier steps also refer to.
  const ControllerPtr controller = controllers_[index];
  const ODImageEffectPtr effect = controller->imageAdjustment();
  if (recording()) {
    undo_.registerUndo([this, controller, index] { insertAdjustment(controller, index); });
    undo_.setActionName("Remove Adjustment");
  }
  // A controller outside the list must no longer register steps here.
  controller->setEffectChanged(nullptr);
  controller->setUndoHooks({});
  controllers_.erase(controllers_.begin() + std::ptrdiff_t(index));
  auto& list = effects_.effects();
  if (index < list.size()) list.erase(list.begin() + std::ptrdiff_t(index));
  // Dropped because the key is an address, which a later effect could reuse and then find a
  // foreign state.
  snapshots_.erase(effect.get());
  noteChanged(effect);
  if (hooks_.listChanged) hooks_.listChanged(kNotFound);
}

void ODComposerAdjustmentStack::moveAdjustmentAtIndex(std::size_t from, std::size_t to) {
  // Both cases return before anything is registered, so they leave no empty step.
  if (from == to || from >= controllers_.size()) return;
  to = std::min(to, controllers_.size());
  auto& list = effects_.effects();
  const ControllerPtr controller = controllers_[from];
  const ODImageEffectPtr effect = list[from];
  controllers_.erase(controllers_.begin() + std::ptrdiff_t(from));
  list.erase(list.begin() + std::ptrdiff_t(from));
  // A target past the new end appends; undo moves back from where the item really is.
  const std::size_t placed = std::min(to, controllers_.size());
  controllers_.insert(controllers_.begin() + std::ptrdiff_t(placed), controller);
  list.insert(list.begin() + std::ptrdiff_t(placed), effect);
  if (recording()) {
    undo_.registerUndo([this, placed, from] { moveAdjustmentAtIndex(placed, from); });
    undo_.setActionName("Move Adjustment");
  }
  noteChanged(effect);
  if (hooks_.listChanged) hooks_.listChanged(placed);
}

}  // namespace od
