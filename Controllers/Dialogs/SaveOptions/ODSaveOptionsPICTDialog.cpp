/*
 * Holds two dialogs, a one-option PICT dialog and a PICT resource dialog, plus the helper that
 * brings a creator string to its four-character upper-case form. The resource dialog applies that
 * helper when a stored creator is loaded and again on each edit, so it replaces the creator
 * field's default edit handler with its own.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPICTDialog.h"

#include <QLineEdit>
#include <algorithm>
#include <cctype>

namespace od {

ODSaveOptionsPICTDialog::ODSaveOptionsPICTDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPICTDialog"), localizedText("PICT"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPICTDialog> ODSaveOptionsPICTDialog::saveOptionsPICTDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPICTDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPICTDialog::optionFields() {
  return {optionField("metadataICCColorProfile", "ODSaveOptionPICTAddColorProfile", ODSaveOptionKind::boolean,
                      "Add ColorSync Profile")};
}

// Cuts or pads to four characters, then upper-cases: "abcde" becomes "ABCD" and "ab" becomes "AB"
// plus two spaces. An empty string becomes four spaces, so callers that want to keep it empty must
// not call this.
std::string normalizedCreatorString(const std::string& creator) {
  // Characters, not bytes: a creator typed with accents is cut on a character boundary.
  QString text = QString::fromStdString(creator);
  if (text.size() > 4) text.truncate(4);
  while (text.size() < 4) text.append(QLatin1Char(' '));
  return text.toUpper().toStdString();
}

ODSaveOptionsPICTResDialog::ODSaveOptionsPICTResDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPICTResDialog"), localizedText("PICT Resource"),
                          optionFields()) {}

std::shared_ptr<ODSaveOptionsPICTResDialog> ODSaveOptionsPICTResDialog::saveOptionsPICTResDialogWithOptions(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPICTResDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPICTResDialog::optionFields() {
  return {
      optionField("creatorString", "ODSaveOptionPICTResourceCreatorString", ODSaveOptionKind::string, "Creator:"),
      optionField("resAdd", "ODSaveOptionPICTResourceAdd", ODSaveOptionKind::integer, "Save:")
          .withChoices({{0, "New File"}, {1, "Add to File"}}),
      optionField("resName", "ODResourceNameStr", ODSaveOptionKind::string, "Resource File:"),
      optionField("resStartAt", "ODSaveOptionPICTResourceStartIndex", ODSaveOptionKind::integer, "Start at ID:")
          .clampedTo(-32768, 32767),
      optionField("resOptions", "ODSaveOptionPICTResourceIndex", ODSaveOptionKind::integer, "Resource ID:")
          .withChoices({{0, "Use Original ID"}, {1, "Use First Free ID"}, {2, "Use ID from File Name"}}),
  };
}

QLineEdit* ODSaveOptionsPICTResDialog::creatorField() const {
  // The cast yields null when the widget is missing or is not a line edit, so callers test the
  // result.
  return qobject_cast<QLineEdit*>(widgetForProperty("creatorString"));
}

void ODSaveOptionsPICTResDialog::prepareToShow() {
  ODSaveOptionsDialog::prepareToShow();
  // No stored creator stays empty (written back as the empty string); any other is
  // normalised.
  if (storage() && storage()->objectForKey("ODSaveOptionPICTResourceCreatorString").asString())
    setCreatorString(creatorString());
  // setText does not emit textEdited, so showing an empty creator here does not run the
  // normalising handler and pad it.
  if (QLineEdit* field = creatorField()) field->setText(QString::fromStdString(creatorString()));
}

void ODSaveOptionsPICTResDialog::didBuildWindow(QDialog*) {
  QLineEdit* field = creatorField();
  if (!field) return;
  // The field's own handler would store the text as typed; this one stores it normalised.
  QObject::disconnect(field, &QLineEdit::textEdited, this, nullptr);
  // Passing this as the context ends the connection when the dialog is destroyed.
  QObject::connect(field, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
}

void ODSaveOptionsPICTResDialog::controlTextDidChange() {
  QLineEdit* field = creatorField();
  if (!field) return;
  // Read before setText, which moves the cursor to the end.
  const int caret = field->cursorPosition();
  const std::string normalized = normalizedCreatorString(field->text().toStdString());
  setCreatorString(normalized);
  const QString shown = QString::fromStdString(normalized);
  // Holds back the textChanged signal that setText would emit.
  const QSignalBlocker quiet(field);
  if (field->text() != shown) field->setText(shown);
  // Typing "a" into an empty field leaves the caret at 1, before the three padding spaces. A fifth
  // character typed at the end gives caret 5, limited to 4 because the text was cut.
  field->setCursorPosition(std::min<int>(caret, int(shown.size())));
}

}  // namespace od
