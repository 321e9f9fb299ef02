// The base of the brush tools' settings palettes (the soft brush and the five retouching
// brushes). They all open at one shared place: whenever a shown brush palette moves, its
// top-left corner is kept under "ODBrushPalettePosition", and the palette of the next
// brush tool opens there (kept on a screen), whatever its height.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <cstdint>
#include <vector>

#include "Views/Palettes/ODBrushPaletteRules.h"
#include "Views/Palettes/ODPalette.h"

class QFormLayout;

namespace od {

/// The number format of one field: whole numbers from minimum to maximum, with "%" after
/// the number where percent is set.
using ODBrushFieldFormat = ODBrushNumberFormat;

class ODBrushPalette : public ODPalette {
  Q_OBJECT

 public:
  using ODPalette::ODPalette;
  ~ODBrushPalette() override;

  /// The brush palette of a tool 28 to 33 (made with create when it is not there yet);
  /// null for another tool.
  static ODBrushPalette* brushPaletteForTool(int tool, bool create);
  /// Hides whichever brush palette shows; for a tool 28 to 33 shows its palette with its
  /// top-left corner at the stored shared position (when one is stored) and on a screen.
  /// Answers the palette shown, null for another tool.
  static ODBrushPalette* showBrushPaletteForTool(int tool);

  /// The field of that accessible name ("Diameter:", …); null when there is none.
  QLineEdit* numberField(const QString& name) const;
  QComboBox* choiceField(const QString& name) const;
  /// Shows the stored settings again.
  virtual void refresh();

 protected:
  /// Lays out the fields of the tool's table (rules) under the labels given, in order.
  void buildFields(int tool, const QStringList& numberLabels, const QString& choiceLabel, const QStringList& choices);
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  struct NumberBinding {
    QLineEdit* edit;
    ODBrushNumberField field;
  };
  std::vector<NumberBinding> numbers_;
  QComboBox* choice_ = nullptr;
  std::optional<ODBrushChoiceField> choiceField_;
  std::vector<std::uint64_t> observations_;
};

}  // namespace od
