// The format panes of the Open page that do more than their settings tables: the GEM
// metafile pane, whose font number and font pop-up are the two halves of one entry of
// the record's GEM font table, with the table loaded from and saved to a table file.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Controllers/Preferences/ODPreferencesContainer.h"

namespace od {

struct T_ParameterRec;

class ODGEMMetafilePane : public ODTablePreferencesContainer {
  Q_OBJECT

 public:
  ODGEMMetafilePane();

  /// The font number shows its entry's family (the system font's when the entry names
  /// none) without changing the entry; a family the user chooses is written into the
  /// entry of the number shown at once.
  void setValue(const std::string& property, const PropertyValue& value) override;
  void restoreToLastValues() override;
  void restoreToDefaults() override;

  /// Replaces the working record's table with the file's and shows the current number's
  /// new entry; false (the failure reported) when the file could not be read.
  bool loadTable(const std::string& path);
  /// Writes the working record's table to the file; false when that failed (reported).
  bool saveTable(const std::string& path);

  /// Answer the Load and Save panels (tests); an open and a save panel unless replaced.
  std::function<std::optional<std::string>()> openChooser, saveChooser;

 protected:
  void loadView(QWidget* view) override;
  void performAction(const std::string& identifier) override;

 private:
  T_ParameterRec* record() const;
  void showFontEntry();
};

/// Adds the factories of the panes above.
void addFormatPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories);

}  // namespace od
