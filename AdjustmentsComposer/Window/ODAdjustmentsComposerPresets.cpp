// The composer's effect presets and the ways in that later libraries add to its window.
#include <QMenu>
#include <mutex>

#include "AdjustmentsComposer/Rules/ODEffectPresets.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "AdjustmentsComposer/Window/ODEffectUserPresetsManagerDialog.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// Guards the list below. Both functions that touch it lock first, so an extender may be added from
// another thread while a window is opening.
std::mutex extendersMutex;
// The list is built on the first call, so code that registers during static initialisation finds
// it ready whatever the order. Hold extendersMutex while using the returned reference.
std::vector<ODAdjustmentsComposerWindowController::WindowExtender>& extenders() {
  static std::vector<ODAdjustmentsComposerWindowController::WindowExtender> list;
  return list;
}

}  // namespace

void ODAdjustmentsComposerWindowController::addWindowExtender(WindowExtender extender) {
  std::lock_guard lock(extendersMutex);
  extenders().push_back(std::move(extender));
}

void ODAdjustmentsComposerWindowController::runWindowExtenders() {
  // The extenders run on a copy, in the order they were added, with the lock released. One that
  // calls addWindowExtender itself would otherwise block on the mutex; what it adds runs from the
  // next call on.
  std::vector<WindowExtender> list;
  {
    std::lock_guard lock(extendersMutex);
    list = extenders();
  }
  for (const WindowExtender& extend : list) extend(*this);
}

// Two or more selected browser items are enough without a loaded picture. With one item or none,
// or with no browser view, the answer rests on imageLoaded().
bool ODAdjustmentsComposerWindowController::isExportButtonEnabled() const {
  return (browserView_ && browserView_->selectedItems().size() > 1) || imageLoaded();
}

void ODAdjustmentsComposerWindowController::installPresetsMenu() {
  listView_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(listView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = buildPresetsMenu(this);
    // popup() returns at once and the window is the menu's parent, so without this attribute each
    // right-click would leave a menu behind until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(listView_->mapToGlobal(at));
  });
}

// Builds a new menu on each call, so the enabled states are those of the moment it is opened.
QMenu* ODAdjustmentsComposerWindowController::buildPresetsMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("presetsMenu"));
  using K = ODEffectPresetsManager::MenuEntry::Kind;
  for (const auto& entry : ODEffectPresetsManager::sharedManager().buildPresetsMenu()) {
    if (entry.kind == K::separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(entry.title));
    action->setData(QString::fromStdString(entry.action));
    switch (entry.kind) {
      case K::preset:
        validateWithReason(action, imageLoaded(), noPictureReason());
        // The action can fire after the loop has ended, so the lambda keeps its own copy of the
        // preset and not a reference to the entry.
        connect(action, &QAction::triggered, this, [this, preset = entry.preset] { applyEffectsPreset(preset); });
        break;
      case K::saveAsPreset:
        validateWithReason(action, imageLoaded(), noPictureReason());
        connect(action, &QAction::triggered, this, [this] { saveEffectsAsPreset(); });
        break;
      // An entry of another kind opens the presets dialog, and needs no picture.
      default:
        connect(action, &QAction::triggered, this, [this] { editPresets(); });
        break;
    }
  }
  return menu;
}

void ODAdjustmentsComposerWindowController::applyEffectsPreset(const ODImageEffectsNamed::Ptr& preset) {
  if (!imageData_ || !preset || !preset->effects()) return;
  stack_->updateAdjustements(*preset->effects(), false);
}

void ODAdjustmentsComposerWindowController::saveEffectsAsPreset() {
  if (!imageData_) return;
  auto dialog = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  // The new preset is added before the selection is made, so the last preset is the one just saved
  // when the dialog opens.
  dialog->addNewPresetWithEffects(imageEffects_);
  dialog->selectLastPreset();
  dialog->runModalForHostWindow(this);
}

void ODAdjustmentsComposerWindowController::editPresets() {
  auto dialog = ODEffectUserPresetsManagerDialog::presetsManagerDialog();
  dialog->runModalForHostWindow(this);
}

}  // namespace od
