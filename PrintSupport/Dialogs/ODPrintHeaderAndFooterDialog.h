// The dialog that composes a catalogue page's six header and footer slots (left, centre
// and right of each) from placeholders: each slot is a line of tokens; the palette below
// them offers the five placeholders, and a double click on one adds it to the slot last
// used. Text read from storage that is no placeholder is shown plain and kept.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"

namespace od {

/// A slot's editor: its entries side by side, placeholders shown by their label and
/// other text as plain text; the Delete key takes the selected entries out.
class ODTokenLine : public QListWidget {
 public:
  explicit ODTokenLine(QWidget* parent = nullptr);
  void setObjectValue(const std::vector<std::string>& values);
  std::vector<std::string> objectValue() const;
  /// Adds what a token line accepts of the labels at the end.
  void addLabels(const std::vector<std::string>& labels);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void append(const std::string& value);
};

class ODPrintHeaderAndFooterDialog : public ODWindowController {
 public:
  ODPrintHeaderAndFooterDialog();
  static ODPrintHeaderAndFooterDialog* printHeaderAndFooterDialog() { return new ODPrintHeaderAndFooterDialog; }

  /// Key and label of each placeholder, in the table's order.
  static const std::vector<std::pair<std::string, std::string>>& supportedTokens();
  /// A placeholder's label, or the object itself when it is no placeholder.
  static std::string displayStringForRepresentedObject(const std::string& object);
  static std::string editingStringForRepresentedObject(const std::string& object) {
    return displayStringForRepresentedObject(object);
  }
  /// 0 (a token) for a placeholder key, 1 (plain text) for anything else.
  static int styleForRepresentedObject(const std::string& object);
  /// The keys of the placeholders whose labels are among the objects, in the table's
  /// order; everything else is refused.
  static std::vector<std::string> shouldAddObjects(const std::vector<std::string>& objects);

  const std::vector<std::string>& headerLeft() const { return slots_[0]; }
  const std::vector<std::string>& headerCenter() const { return slots_[1]; }
  const std::vector<std::string>& headerRight() const { return slots_[2]; }
  const std::vector<std::string>& footerLeft() const { return slots_[3]; }
  const std::vector<std::string>& footerCenter() const { return slots_[4]; }
  const std::vector<std::string>& footerRight() const { return slots_[5]; }
  void setHeaderLeft(std::vector<std::string> v) { slots_[0] = std::move(v); }
  void setHeaderCenter(std::vector<std::string> v) { slots_[1] = std::move(v); }
  void setHeaderRight(std::vector<std::string> v) { slots_[2] = std::move(v); }
  void setFooterLeft(std::vector<std::string> v) { slots_[3] = std::move(v); }
  void setFooterCenter(std::vector<std::string> v) { slots_[4] = std::move(v); }
  void setFooterRight(std::vector<std::string> v) { slots_[5] = std::move(v); }

  ODTokenLine* headerLeftField() const { return fields_[0]; }
  ODTokenLine* headerCenterField() const { return fields_[1]; }
  ODTokenLine* headerRightField() const { return fields_[2]; }
  ODTokenLine* footerLeftField() const { return fields_[3]; }
  ODTokenLine* footerCenterField() const { return fields_[4]; }
  ODTokenLine* footerRightField() const { return fields_[5]; }
  QListWidget* predefinedTokenFiled() const { return palette_; }

  bool buildWindow(QDialog* window) override;
  void performOk() override;

 private:
  std::vector<std::string> slots_[6];
  QPointer<ODTokenLine> fields_[6];
  QPointer<QListWidget> palette_;
};

}  // namespace od
