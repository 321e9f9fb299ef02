/*
 * Runs a dialog around the single property "options", whose value 0 or 1 picks one of two radio
 * buttons. The constructor localises the texts, turns them into that one field for the base class
 * and keeps copies in label_ and radioLabels_. showLabels copies the kept texts into the widgets,
 * once when the window has been built and again after a setter changes them.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

QString localized(const QString& text) { return QString::fromStdString(getLocalizedString(text.toStdString())); }

}  // namespace

std::vector<ODSaveOptionField> ODSaveOptionsGenericDialog::fieldsFor(const QString& label, const QString& radioLabel0,
                                                                     const QString& radioLabel1, const std::string& key,
                                                                     std::int64_t offset) {
  ODSaveOptionField f;
  f.property = "options";
  f.key = key;
  // With offset 1, for example, button 0 is stored as 1 and button 1 as 2.
  f.offset = offset;
  f.clamped = true;
  f.low = 0;
  f.high = 1;
  f.label = localized(label);
  f.choices = {{0, localized(radioLabel0)}, {1, localized(radioLabel1)}};
  f.radios = true;
  return {f};
}

ODSaveOptionsGenericDialog::ODSaveOptionsGenericDialog(const QString& title, const QString& label,
                                                       const QString& radioLabel0, const QString& radioLabel1,
                                                       const std::string& key, std::int64_t offset)
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsGenericDialog"), localized(title),
                          fieldsFor(label, radioLabel0, radioLabel1, key, offset)),
      label_(localized(label)),
      radioLabels_({localized(radioLabel0), localized(radioLabel1)}) {}

void ODSaveOptionsGenericDialog::setDialogTitle(const QString& title) {
  if (QDialog* w = window()) w->setWindowTitle(title);
}

// The text is shown as given; only the constructor localises.
void ODSaveOptionsGenericDialog::setDialogLabel(const QString& label) {
  label_ = label;
  showLabels();
}

void ODSaveOptionsGenericDialog::setRadioLabels(const QStringList& labels) {
  if (&labels == &radioLabels_) return;
  radioLabels_ = labels;
  showLabels();
}

void ODSaveOptionsGenericDialog::insertObjectInRadioLabelsAtIndex(const QString& label, qsizetype index) {
  // An index outside the list is pulled to its nearer end: with two labels, -1 inserts at the
  // front and 9 appends.
  radioLabels_.insert(std::clamp<qsizetype>(index, 0, radioLabels_.size()), label);
  showLabels();
}

void ODSaveOptionsGenericDialog::removeObjectFromRadioLabelsAtIndex(qsizetype index) {
  if (index >= 0 && index < radioLabels_.size()) radioLabels_.removeAt(index);
  showLabels();
}

void ODSaveOptionsGenericDialog::didBuildWindow(QDialog*) { showLabels(); }

// Does nothing until the field's widget exists. A button without a label in the list gets an empty
// text, because value(i) tolerates an index past the end.
void ODSaveOptionsGenericDialog::showLabels() {
  QWidget* group = widgetForProperty("options");
  if (!group) return;
  if (auto* form = group->parentWidget() ? group->parentWidget()->findChild<QFormLayout*>() : nullptr)
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(group))) label->setText(label_);
  const auto radios = group->findChildren<QRadioButton*>();
  for (qsizetype i = 0; i < radios.size(); ++i) radios[i]->setText(radioLabels_.value(i));
}

}  // namespace od
