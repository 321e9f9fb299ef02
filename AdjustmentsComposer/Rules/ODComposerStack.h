// The composer's adjustment stack and its editing: one controller per effect (index i of
// the controllers belongs to index i of the stack at all times), every change of an
// effect an undoable step of the window's undo manager, and the stack-wide commands
// (reset one, reset all, revert to saved, a preset's settings, add, remove, move).
//
// Effects are plain values, so the stack keeps the state each effect had after its last
// recorded step; a change registers that state as what undo brings back. Restoring a
// state registers the state it replaces, which is how redo comes about.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"

namespace od {

class ODUndoManager;

class ODComposerAdjustmentStack {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
  using ControllerPtr = ODImageAdjustmentController::Ptr;

  /// What the window does for the stack.
  struct Hooks {
    /// An image is loaded: only then are changes recorded for undo.
    std::function<bool()> imageLoaded;
    /// An effect changed (by a panel, undo, a reset): the preview follows.
    std::function<void(const ODImageEffectPtr&)> effectChanged;
    /// An effect's settings were replaced from outside its panel: the panel reads them
    /// again; reloaded when the whole stack was set anew (the panels start over).
    std::function<void(const ControllerPtr&, bool reloaded)> controllerNeedsRefresh;
    /// The list lays out again from the index (kNotFound after a removal).
    std::function<void(std::size_t)> listChanged;
    /// The tool goes back to none (the stack-wide resets).
    std::function<void()> toolToNone;
  };

  ODComposerAdjustmentStack(ODImageEffects& effects, ODUndoManager& undo, Hooks hooks);
  ODComposerAdjustmentStack(const ODComposerAdjustmentStack&) = delete;
  ODComposerAdjustmentStack& operator=(const ODComposerAdjustmentStack&) = delete;

  /// Builds a controller per effect of the stack, in stack order; an effect whose
  /// controller class is unknown gets none.
  void addControllersForImageAdjustments();
  const std::vector<ControllerPtr>& effectControllers() const { return controllers_; }
  ODImageEffectBase* fetchEffectOfType(unsigned type) const { return effects_.fetchEffectOfType(type); }

  /// A panel wrote a key of its effect: with an image loaded the effect's previous state
  /// becomes an undo step (no action name).
  void effectValueChanged(const ControllerPtr& controller, const std::string& key);
  /// Takes the current settings as the ones undo starts from, without a step (after a
  /// load's read of the XMP).
  void takeSnapshots();
  /// After the stack was read anew (a load): every controller starts over, no step.
  void refreshAllControllers();

  /// Resets the controller and its effect; one step "Reset Adjustment".
  void resetAdjustmentAtIndex(std::size_t index);
  /// The tool to none, every effect and controller reset; one step "Reset All".
  void resetAll();
  /// The tool to none, the stack read again by readSaved; one step "Revert to Saved".
  void revertToSaved(const std::function<void()>& readSaved);
  /// Gives every effect the settings of the other set's effect of its type (types it
  /// lacks keep theirs), after resetting the stack when reset is true; one step.
  void updateAdjustements(const ODImageEffects& other, bool reset);

  /// Structural edits, each one step of its own name. An index beyond the end inserts
  /// at the end; a move beyond the end appends.
  void insertAdjustment(const ControllerPtr& controller, std::size_t index);
  void removeAdjustmentAtIndex(std::size_t index);
  void moveAdjustmentAtIndex(std::size_t from, std::size_t to);

 private:
  using States = std::vector<std::pair<ODImageEffectPtr, ODImageEffectPtr>>;
  void listen(const ControllerPtr& controller);
  /// The recorded states of the effects, to be restored by undo.
  States statesOf(const std::vector<ODImageEffectPtr>& effects) const;
  States allStates() const;
  /// Registers the restore of the states for undo (when registering is allowed).
  void registerRestore(States states);
  /// Sets each effect to its state, registering the states replaced.
  void restore(const States& states);
  void noteChanged(const ODImageEffectPtr& effect);
  /// The controller follows its effect's new settings, then its panel.
  void refresh(const ControllerPtr& controller, bool reloaded);

  bool recording() const { return !hooks_.imageLoaded || hooks_.imageLoaded(); }

  ODImageEffects& effects_;
  ODUndoManager& undo_;
  Hooks hooks_;
  std::vector<ControllerPtr> controllers_;
  std::map<const ODImageEffectBase*, ODImageEffectPtr> snapshots_;
};

}  // namespace od
