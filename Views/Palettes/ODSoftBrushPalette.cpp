/*
 * Converts between the numbers shown in four line edits and the fractions and diameter kept in the
 * standard user defaults. A finished edit is parsed by its field's format, stored through its
 * binding and read back, so the field ends up showing what is stored. Nothing is cached between
 * these steps.
 */
#include "Views/Palettes/ODSoftBrushPalette.h"

#include <QFormLayout>
#include <QLabel>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

// How each field reads and writes its user default.
struct Binding {
  const char* key;
  double fallback;  // the stored value when none is stored
  double scale;     // field value = stored value × scale (the smoothness: 1 − hardness)
  bool inverse;
};
// The default holds a diameter and the field shows a radius: a stored 20 appears as 10.
constexpr Binding kRadius{"ODToolBrushDiameter", 20, 0.5, false};
constexpr Binding kSmoothness{"ODToolBrushHardness", 0.5, 100, true};
constexpr Binding kSpacing{"ODToolBrushSpacing", 0.25, 100, false};
constexpr Binding kAlpha{"ODToolBrushAlpha", 1, 100, false};

// Smoothness runs against hardness: a stored hardness of 0.2 shows as (1 - 0.2) × 100 = 80.
double fieldValue(const Binding& b) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // The null test tells a missing value from a stored 0. An opacity of 0 must show as 0 and not as
  // the fallback of 100.
  const double stored = d.objectForKey(b.key).isNull() ? b.fallback : d.doubleForKey(b.key);
  return b.inverse ? (1 - stored) * b.scale : stored * b.scale;
}

// The exact inverse of fieldValue, and the two must change together. A radius of 30 stores 30 /
// 0.5 = 60, a smoothness of 80 stores 1 - 0.8 = 0.2.
void storeFieldValue(const Binding& b, double v) {
  UserDefaults::standardUserDefaults().setDouble(b.inverse ? 1 - v / b.scale : v / b.scale, b.key);
}

}  // namespace

ODSoftBrushPalette::ODSoftBrushPalette() : ODBrushPalette(kClassName) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Brush"));
  setWindowFlag(Qt::FramelessWindowHint, false);
  auto* form = new QFormLayout(this);
  const auto field = [&](const QString& label, const ODBrushFieldFormat& format, const Binding& binding) {
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(label);
    edit->setFixedWidth(70);
    form->addRow(label, edit);
    // The format and the binding are captured by copy, because the handler outlives this call.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, format, binding] {
      // Text the format gives no value for stores nothing, and the refresh then puts the stored
      // value back in the field.
      if (auto v = format.valueForText(edit->text().trimmed().toStdString())) storeFieldValue(binding, *v);
      refresh();
    });
    return edit;
  };
  radius_ = field(tr("Radius:"), radiusFormatter, kRadius);
  smoothness_ = field(tr("Smoothness:"), smoothnessFormatter, kSmoothness);
  spacing_ = field(tr("Spacing:"), spacingFormatter, kSpacing);
  alpha_ = field(tr("Opacity:"), alphaFormatter, kAlpha);
  // Needs all four fields, whose pointers have no value until the lines above set them.
  refresh();
}

void ODSoftBrushPalette::refresh() {
  radius_->setText(QString::fromStdString(radiusFormatter.textForValue(fieldValue(kRadius))));
  smoothness_->setText(QString::fromStdString(smoothnessFormatter.textForValue(fieldValue(kSmoothness))));
  spacing_->setText(QString::fromStdString(spacingFormatter.textForValue(fieldValue(kSpacing))));
  alpha_->setText(QString::fromStdString(alphaFormatter.textForValue(fieldValue(kAlpha))));
}

void ODSoftBrushPalette::showEvent(QShowEvent* event) {
  refresh();
  ODBrushPalette::showEvent(event);
}

}  // namespace od
