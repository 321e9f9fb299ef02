// The two-choice save-option dialog: one window with a title, a label and two radio
// buttons, which asks one two-way question for a format. Its subclasses fix the texts,
// the key and the offset between the chosen button (0 or 1) and the stored value.
#pragma once

#include <QStringList>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsGenericDialog : public ODSaveOptionsDialog {
 public:
  /// The texts are localised; key and offset say where the choice is stored.
  ODSaveOptionsGenericDialog(const QString& title, const QString& label, const QString& radioLabel0,
                             const QString& radioLabel1, const std::string& key, std::int64_t offset);

  /// The one field of a two-choice dialog.
  static std::vector<ODSaveOptionField> fieldsFor(const QString& label, const QString& radioLabel0,
                                                  const QString& radioLabel1, const std::string& key,
                                                  std::int64_t offset);

  void setDialogTitle(const QString& title);
  void setDialogLabel(const QString& label);
  const QString& dialogLabel() const { return label_; }

  const QStringList& radioLabels() const { return radioLabels_; }
  void setRadioLabels(const QStringList& labels);
  qsizetype countOfRadioLabels() const { return radioLabels_.size(); }
  QString objectInRadioLabelsAtIndex(qsizetype index) const { return radioLabels_.value(index); }
  void insertObjectInRadioLabelsAtIndex(const QString& label, qsizetype index);
  void removeObjectFromRadioLabelsAtIndex(qsizetype index);

  /// The chosen button, clamped into 0..1.
  std::int64_t options() const { return state().integer("options"); }
  void setOptions(std::int64_t value) { state().setInteger("options", value); }

 protected:
  void didBuildWindow(QDialog* window) override;

 private:
  void showLabels();
  QString label_;
  QStringList radioLabels_;
};

}  // namespace od
