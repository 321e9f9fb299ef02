/*
 * Lays out the GIF settings in two areas, main options and film options, and shows the film area
 * only when the dialog was made as global. The areas are created on the first request for a
 * property's layout, so they exist only once the fields are being laid out. Preparing to show then
 * relies on them to set visibility and button margins, and a fixed size constraint lets the window
 * follow.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGIFDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {
namespace {

constexpr int kMainAreaWidth = 320;

// These names must match those in optionFields(); a field not listed here lands in the main area.
bool isFilmProperty(const std::string& p) {
  return p == "createGIFFilm" || p == "delayGIF" || p == "loopGIF" || p == "centerGIF" || p == "optimizeFramesGIF";
}

}  // namespace

ODSaveOptionsGIFDialog::ODSaveOptionsGIFDialog(bool global, bool gif)
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsGIFDialog"), localizedText("GIF"), optionFields()),
      global_(global),
      gif_(gif) {}

std::shared_ptr<ODSaveOptionsGIFDialog> ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(
    ODSaveOptionsStorage storage, bool isGlobal, bool gif) {
  return makeSaveOptionsDialog<ODSaveOptionsGIFDialog>(std::move(storage), isGlobal, gif);
}

// Several on/off settings are integers shown as check boxes, while rowOrder is a true boolean.
std::vector<ODSaveOptionField> ODSaveOptionsGIFDialog::optionFields() {
  return {
      optionField("version", "ODSaveGIFVersion", ODSaveOptionKind::integer, "Version:")
          .withChoices({{0, "GIF87a"}, {1, "GIF89a"}, {2, "System Writer"}}),
      optionField("rowOrder", "ODSaveGIFInterlaced", ODSaveOptionKind::boolean, "Interlaced"),
      optionField("createGIFFilm", "ODSaveOptionGIFCreateFilm", ODSaveOptionKind::integer, "Create GIF Film")
          .asCheckBox(),
      optionField("delayGIF", "ODSaveOptionGIFDelay", ODSaveOptionKind::seconds, "Delay (seconds):"),
      optionField("transparentGIF", "ODSaveOptionGIFTransparent", ODSaveOptionKind::integer, "Transparent Color")
          .asCheckBox(),
      optionField("loopGIF", "ODSaveOptionGIFLoop", ODSaveOptionKind::integer, "Loop").asCheckBox(),
      optionField("transparentIndexGIF", "ODSaveOptionGIFTransparentIndex", ODSaveOptionKind::integer, "Index:")
          .clampedTo(0, 32767),
      optionField("centerGIF", "ODSaveOptionGIFCenter", ODSaveOptionKind::integer, "Center Smaller Images")
          .asCheckBox(),
      optionField("optimizeFramesGIF", "ODSaveOptionGIFOptimizeFrames", ODSaveOptionKind::integer, "Optimize Frames")
          .asCheckBox(),
  };
}

void ODSaveOptionsGIFDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  addSaveOptionDialogDefaults(defaults, "GIF");
}

// The first call rebuilds the window's layout, later ones only pick a form: delayGIF goes to the
// film form, version to the main one.
QLayout* ODSaveOptionsGIFDialog::layoutForProperty(const std::string& property, QLayout* form) {
  if (!filmArea_) {
    // The two areas side by side: the main options on the left, the film on the right.
    QWidget* window = form->parentWidget();
    auto* row = new QHBoxLayout();
    auto* column = qobject_cast<QVBoxLayout*>(window->layout());
    // The form has to leave the column and lose its parent first, because Qt refuses to set a
    // layout on a widget while it still belongs to another. The window was fetched beforehand,
    // since a form without a parent can no longer lead to it.
    column->removeItem(form);
    form->setParent(nullptr);
    auto* main = new QWidget(window);
    main->setFixedWidth(kMainAreaWidth);
    main->setLayout(form);
    filmArea_ = new QGroupBox(localizedText("GIF Film"), window);
    filmArea_->setFixedWidth(kFilmAreaWidth);
    filmForm_ = new QFormLayout(filmArea_);
    row->addWidget(main);
    row->addWidget(filmArea_);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // Index 0 puts the two areas ahead of whatever else the column holds.
    column->insertLayout(0, row);
  }
  return isFilmProperty(property) ? filmForm_ : form;
}

void ODSaveOptionsGIFDialog::didBuildWindow(QDialog* window) {
  // Ties the window's size to its layout, so hiding the film area narrows the window without any
  // resize call.
  window->layout()->setSizeConstraint(QLayout::SetFixedSize);
  // Qt's default range for a spin box ends at 99, which would leave out an index such as 255;
  // these bounds repeat the clamp of the field.
  if (auto* index = qobject_cast<QSpinBox*>(widgetForProperty("transparentIndexGIF"))) index->setRange(0, 32767);
}

// Null before the window is built; value() also gives null when the box has fewer buttons.
QWidget* ODSaveOptionsGIFDialog::okButton() const {
  auto* box = builtWindow() ? builtWindow()->findChild<QDialogButtonBox*>() : nullptr;
  return box ? box->buttons().value(0) : nullptr;
}

QWidget* ODSaveOptionsGIFDialog::cancelButton() const {
  auto* box = builtWindow() ? builtWindow()->findChild<QDialogButtonBox*>() : nullptr;
  return box ? box->buttons().value(1) : nullptr;
}

void ODSaveOptionsGIFDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  QDialog* w = window();
  if (!w) return;
  if (!gif_) w->setWindowTitle(localizedText("JIF"));
  auto* box = w->findChild<QDialogButtonBox*>();
  if (global_) {
    // The buttons move under the film area.
    if (box) box->setContentsMargins(kFilmAreaWidth, 0, 0, 0);
    filmArea_->setVisible(true);
  } else {
    // One document's save: the window is 295 points narrower, hiding the film area.
    filmArea_->setVisible(false);
    if (box) box->setContentsMargins(0, 0, 0, 0);
  }
  // Recomputes the layout at once, so the size already reflects the visibility and margins just
  // set.
  w->layout()->activate();
}

// Properties not named here, such as loopGIF and centerGIF, are enabled at all times.
bool ODSaveOptionsGIFDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "rowOrder") return rowOrderEnabled();
  if (property == "version" || property == "optimizeFramesGIF") return enableVersionOptimize();
  if (property == "delayGIF") return enableDelayValue();
  if (property == "transparentIndexGIF") return enableIndexValue();
  return true;
}

}  // namespace od
