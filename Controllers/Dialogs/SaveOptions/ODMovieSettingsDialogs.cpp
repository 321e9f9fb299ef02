/*
 * Describes the movie options as tables of fields and adds the few rules the tables can't express:
 * which fields are open, how tall a window is and how one stored number maps to a checkbox. Both
 * dialogs take compression, custom size and frame rate from the same helpers, so they share
 * storage keys and limits. They differ in the dimensions key: the first dialog edits its integer
 * directly as two radio buttons, while the second shows a boolean with the opposite sense and
 * translates it when loading and storing.
 */
#include "Controllers/Dialogs/SaveOptions/ODMovieSettingsDialogs.h"

#include <QDialog>
#include <QLayout>

namespace od {
namespace {

constexpr const char* kDimensionsKey = "kODConvertAndModifyCompositeMovieDimensions";

// The number of a choice is what is stored, and the numbers do not follow quality: 2 is Minimum
// but 5 is High. Reordering the list is harmless, renumbering it changes the meaning of saved
// settings.
ODSaveOptionField compressionField() {
  return optionField("compressionKind", "ODConvertAndModifyMovieCompression", ODSaveOptionKind::integer,
                     "Compression:")
      .withChoices({{0, "Lossless"}, {1, "Maximum"}, {2, "Minimum"}, {3, "Low"}, {4, "Normal"}, {5, "High"}});
}

std::vector<ODSaveOptionField> sizeAndRateFields() {
  using K = ODSaveOptionKind;
  return {
      optionField("customWidth", "kODConvertAndModifyCompositeMovieWidth", K::integer, "Width:").clampedTo(1, 32767),
      optionField("customHeight", "kODConvertAndModifyCompositeMovieHeight", K::integer, "Height:")
          .clampedTo(1, 32767),
      optionField("frameRate", "kODConvertAndModifyMovieFrameRate", K::integer, "Frames per Second:")
          .clampedTo(1, 600),
  };
}

}  // namespace

ODAdditionalMovieSettingsDialog::ODAdditionalMovieSettingsDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODAdditionalMovieSettingsDialog"), localizedText("Movie"),
                          optionFields()) {
  // Any change can open or close other fields, as dimentions does for the custom width and height,
  // so the widgets are refreshed each time. The window is refitted only for the switch its height
  // depends on.
  state().setChangeHandler([this](const std::string& property) {
    refreshWidgets();
    if (property == "combineAllMediaIntoOneMovie") fitWindowToCombineSwitch();
  });
}

std::shared_ptr<ODAdditionalMovieSettingsDialog> ODAdditionalMovieSettingsDialog::additionalMovieSettingsDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODAdditionalMovieSettingsDialog>(std::move(storage));
}

// The table's order is the order OK writes them.
std::vector<ODSaveOptionField> ODAdditionalMovieSettingsDialog::optionFields() {
  using K = ODSaveOptionKind;
  auto dims = optionField("dimentions", kDimensionsKey, K::integer, "Dimensions:")
                  .withChoices({{0, "Size of First Frame"}, {1, "Custom"}});
  // Set before the table is built, because the list below takes a copy of dims.
  dims.radios = true;
  std::vector<ODSaveOptionField> fields = {
      compressionField(),
      optionField("combineAllMediaIntoOneMovie", "ODConvertAndModifyCombineAllMediaIntoOneMovie", K::boolean,
                  "Combine All Media into One Movie"),
      optionField("fileName", "ODConvertAndModifyCompositeMovieName", K::string, "Movie Name:"),
      dims,
  };
  for (auto& f : sizeAndRateFields()) fields.push_back(f);
  fields.push_back(optionField("createNewMovieForEachFolder", "ODConvertAndModifyNewMovieForNewFolder", K::boolean,
                               "New Movie for Each Folder"));
  return fields;
}

QString ODAdditionalMovieSettingsDialog::disabledPropertyReason(const std::string& property) const {
  if (property == "customWidth" || property == "customHeight") return QObject::tr("Choose Custom dimensions first");
  return ODSaveOptionsDialog::disabledPropertyReason(property);
}

bool ODAdditionalMovieSettingsDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "customWidth" || property == "customHeight") return usesCustomDimentions();
  return true;
}

void ODAdditionalMovieSettingsDialog::didBuildWindow(QDialog* window) {
  // The height is the dialog's own: the layout may not grow or shrink it.
  window->layout()->setSizeConstraint(QLayout::SetNoConstraint);
  fitWindowToCombineSwitch();
}

// The fit is repeated after the base has prepared the dialog, so that height and visible fields
// match the switch as it stands when the window is shown.
void ODAdditionalMovieSettingsDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  fitWindowToCombineSwitch();
}

// Does nothing until the window is built, so a change of state before that is harmless;
// didBuildWindow makes the first fit.
void ODAdditionalMovieSettingsDialog::fitWindowToCombineSwitch() {
  QDialog* w = builtWindow();
  if (!w) return;
  const int height = combineAllMediaIntoOneMovie() ? kCombinedHeight : kSingleHeight;
  for (const char* p : {"fileName", "dimentions", "customWidth", "customHeight", "frameRate"})
    if (QWidget* widget = widgetForProperty(p)) widget->setVisible(combineAllMediaIntoOneMovie());
  // Screen coordinates grow downwards: the top edge stays where it is by keeping y.
  const QRect frame = w->geometry();
  // The previous call left the height fixed, and that minimum would keep a 332 point window from
  // shrinking to 173. When growing, the old maximum still caps setGeometry, and setFixedHeight
  // below brings the full height.
  w->setMinimumHeight(0);
  w->setGeometry(frame.x(), frame.y(), frame.width(), height);
  w->setFixedHeight(height);
}

ODMovieToMovieSettingsDialog::ODMovieToMovieSettingsDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODMovieToMovieSettingsDialog"), localizedText("Movie"), optionFields()) {}

std::shared_ptr<ODMovieToMovieSettingsDialog> ODMovieToMovieSettingsDialog::movieToMovieSettingsDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODMovieToMovieSettingsDialog>(std::move(storage));
}

// The checkbox uses the key under which the other dialog keeps its dimensions kind, 0 for the
// first frame and 1 for custom. Its plain boolean value is therefore the reverse of the stored
// one, which prepareToShow and performOk correct.
std::vector<ODSaveOptionField> ODMovieToMovieSettingsDialog::optionFields() {
  std::vector<ODSaveOptionField> fields = {
      compressionField(),
      optionField("firstFrameSize", kDimensionsKey, ODSaveOptionKind::boolean, "Size of First Frame"),
  };
  for (auto& f : sizeAndRateFields()) fields.push_back(f);
  return fields;
}

QString ODMovieToMovieSettingsDialog::disabledPropertyReason(const std::string& property) const {
  if (property == "customWidth" || property == "customHeight") return QObject::tr("Choose Custom dimensions first");
  return ODSaveOptionsDialog::disabledPropertyReason(property);
}

bool ODMovieToMovieSettingsDialog::isPropertyEnabled(const std::string& property) const {
  if (property == "customWidth" || property == "customHeight") return !firstFrameSize();
  return true;
}

// This class answers false to readsStorage and loads here instead. The checkbox must be set after
// the load, which treats the shared key as a boolean: a stored 0 would leave it off although 0
// means the first frame's size.
void ODMovieToMovieSettingsDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  if (!storage()) return;
  state().load(*storage());
  // The stored value is the dimensions kind: 0 is the first frame's size.
  setFirstFrameSize(storage()->integerForKey(kDimensionsKey) == 0);
}

// The order matters: store writes the checkbox under the dimensions key as a boolean, and
// setInteger then replaces it with the kind. A ticked box thus ends as 0, an unticked one as 1.
void ODMovieToMovieSettingsDialog::performOk() {
  if (storage()) {
    state().store(*storage());
    storage()->setInteger(firstFrameSize() ? 0 : 1, kDimensionsKey);
  }
  ODSaveOptionsDialog::performOk();
}

}  // namespace od
