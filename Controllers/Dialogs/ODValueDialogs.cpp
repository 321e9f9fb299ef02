#include "Controllers/Dialogs/ODValueDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Windows/ODDialogLayout.h"

namespace od {
namespace {

QString qText(const std::string& s) { return QString::fromStdString(s); }

RGBColor valueRowColour(const ArchivedColor& c) {
  const auto component = [](double v) {
    return UInt16(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 65535.0));
  };
  return RGBColor{component(c.red), component(c.green), component(c.blue)};
}

PropertyValue colourValue(RGBColor c) {
  return PropertyValue(PropertyValue::Array{PropertyValue(std::int64_t(c.red)), PropertyValue(std::int64_t(c.green)),
                                            PropertyValue(std::int64_t(c.blue))});
}

// Slider steps for a row's range: whole steps, or hundredths for a range with decimals.
int sliderScale(const ODValueRow& r) { return r.decimals == 0 ? 1 : 100; }

}  // namespace

ODValueDialog::ODValueDialog(const char* name, const char* title, std::vector<ODValueRow> rows)
    : ODSizeDialogBase(QString::fromLatin1(name)), title_(title), rows_(std::move(rows)) {
  load();
}

const ODValueRow* ODValueDialog::row(const std::string& key) const {
  for (const ODValueRow& r : rows_)
    if (key == r.key) return &r;
  return nullptr;
}

void ODValueDialog::load() {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ODUserDefaultsStore* standard = ODDialogState::standardDefaults();
  for (const ODValueRow& r : rows_) {
    switch (r.kind) {
      case ODValueRow::color:
        colors_[r.key] = r.store == ODValueStore::record && record ? record->colorForKey(r.key) : RGBColor{};
        break;
      case ODValueRow::text:
      case ODValueRow::file: {
        std::string value;
        if (r.store == ODValueStore::standard && standard) {
          const PropertyValue stored = standard->objectForKey(r.key);
          if (const std::string* s = stored.asString()) value = *s;
        }
        texts_[r.key] = value;
        break;
      }
      default: {
        double value = r.fallback;
        if (r.store == ODValueStore::record && record) {
          const PropertyValue v = record->valueForKey(r.key);
          if (const double* d = v.asReal()) value = *d;
          else if (!v.isNull()) value = double(record->integerForKey(r.key));
        } else if (r.store == ODValueStore::standard) {
          value = r.kind == ODValueRow::check ? (ODDialogState::boolDefault(r.key, r.fallback != 0) ? 1 : 0)
                                              : ODDialogState::doubleDefault(r.key, r.fallback);
        }
        numbers_[r.key] = r.kind == ODValueRow::number ? std::clamp(value, r.minimum, r.maximum) : value;
      }
    }
  }
}

double ODValueDialog::number(const std::string& key) const {
  const auto it = numbers_.find(key);
  return it == numbers_.end() ? 0 : it->second;
}
RGBColor ODValueDialog::color(const std::string& key) const {
  const auto it = colors_.find(key);
  return it == colors_.end() ? RGBColor{} : it->second;
}
std::string ODValueDialog::text(const std::string& key) const {
  const auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

void ODValueDialog::setNumber(const std::string& key, double value) {
  const ODValueRow* r = row(key);
  if (!r || !std::isfinite(value)) return;
  numbers_[key] = r->kind == ODValueRow::number ? std::clamp(value, r->minimum, r->maximum) : value;
  refreshNow();
}
void ODValueDialog::setColor(const std::string& key, RGBColor colour) {
  colors_[key] = colour;
  refreshNow();
}
void ODValueDialog::setText(const std::string& key, const std::string& value) {
  texts_[key] = value;
  refreshNow();
}

void ODValueDialog::setRange(const std::string& key, double minimum, double maximum) {
  for (ODValueRow& r : rows_)
    if (key == r.key) {
      r.minimum = minimum;
      r.maximum = std::max(minimum, maximum);
      numbers_[key] = std::clamp(number(key), r.minimum, r.maximum);
      if (auto it = controls_.find(key); it != controls_.end()) {
        it->second->field.formatter.setMinValue(r.minimum);
        it->second->field.formatter.setMaxValue(r.maximum);
        if (it->second->slider) it->second->slider->setRange(int(r.minimum * sliderScale(r)), int(r.maximum * sliderScale(r)));
      }
    }
  refreshNow();
}

bool ODValueDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromUtf8(title_));
  ODDialogLayout layout(window);
  for (const ODValueRow& r : rows_) {
    auto controls = std::make_unique<Controls>();
    const std::string key = r.key;
    const QString label = QString::fromUtf8(r.label);
    switch (r.kind) {
      case ODValueRow::number: {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, line);
        const int scale = sliderScale(r);
        slider->setRange(int(r.minimum * scale), int(r.maximum * scale));
        QObject::connect(slider, &QSlider::valueChanged, this, [this, key, scale, slider](int v) {
          if (slider->signalsBlocked()) return;
          setNumber(key, double(v) / scale);
        });
        QLineEdit* edit = numberField(controls->field, r.minimum, r.maximum, r.decimals,
                                      [this, key](double v) {
                                        // The formatter holds no range that is 0 to 0.
                                        const ODValueRow* held = this->row(key);
                                        numbers_[key] = held ? std::clamp(v, held->minimum, held->maximum) : v;
                                      });
        row->addWidget(slider, 1);
        row->addWidget(edit);
        controls->slider = slider;
        controls->control = edit;
        layout.addRow(label, line);
        if (auto* title = qobject_cast<QLabel*>(layout.form()->labelForField(line))) title->setBuddy(edit);
        break;
      }
      case ODValueRow::check: {
        QCheckBox* box = checkBox(label, [this, key](bool on) { numbers_[key] = on ? 1 : 0; });
        controls->control = box;
        layout.addRow({}, box);
        break;
      }
      case ODValueRow::choice: {
        auto* menu = new QComboBox;
        for (const auto& [title, value] : r.choices) menu->addItem(QString::fromUtf8(title), value);
        QObject::connect(menu, qOverload<int>(&QComboBox::activated), this, [this, key, menu](int index) {
          setNumber(key, menu->itemData(index).toDouble());
        });
        controls->control = menu;
        layout.addRow(label, menu);
        break;
      }
      case ODValueRow::color: {
        QPushButton* well = colorWell([this, key](const ArchivedColor& c) { colors_[key] = valueRowColour(c); });
        controls->control = well;
        layout.addRow(label, well);
        break;
      }
      case ODValueRow::text:
      case ODValueRow::file: {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* edit = new QLineEdit(line);
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this, key, edit] {
          texts_[key] = edit->text().toStdString();
        });
        row->addWidget(edit, 1);
        if (r.kind == ODValueRow::file) {
          auto* choose = new QPushButton(QObject::tr("Choose…"), line);
          QObject::connect(choose, &QPushButton::clicked, this, [this, key, edit] {
            const QString path = QFileDialog::getOpenFileName(edit->window());
            if (!path.isEmpty()) setText(key, path.toStdString());
          });
          row->addWidget(choose);
        }
        controls->control = edit;
        layout.addRow(label, line);
        if (auto* title = qobject_cast<QLabel*>(layout.form()->labelForField(line))) title->setBuddy(edit);
        break;
      }
    }
    controls_[key] = std::move(controls);
  }
  layout.addButtons(this);
  return true;
}

void ODValueDialog::refresh() {
  for (const ODValueRow& r : rows_) {
    const auto it = controls_.find(r.key);
    if (it == controls_.end()) continue;
    Controls& c = *it->second;
    switch (r.kind) {
      case ODValueRow::number:
        show(c.field, c.field.formatter.stringForObjectValue(PropertyValue(number(r.key))).value_or(std::string()));
        if (c.slider) {
          const QSignalBlocker quiet(c.slider);
          c.slider->setValue(int(std::lround(number(r.key) * sliderScale(r))));
        }
        break;
      case ODValueRow::check:
        if (auto* box = qobject_cast<QCheckBox*>(c.control.data())) box->setChecked(flag(r.key));
        break;
      case ODValueRow::choice:
        if (auto* menu = qobject_cast<QComboBox*>(c.control.data())) selectData(menu, std::int64_t(number(r.key)));
        break;
      case ODValueRow::color: {
        const RGBColor v = color(r.key);
        showColor(qobject_cast<QPushButton*>(c.control.data()),
                  *ArchivedColor::colorWithCalibratedRed(v.red / 65535.0, v.green / 65535.0, v.blue / 65535.0, 1));
        break;
      }
      case ODValueRow::text:
      case ODValueRow::file:
        if (auto* edit = qobject_cast<QLineEdit*>(c.control.data()))
          if (edit->text() != qText(text(r.key))) edit->setText(qText(text(r.key)));
        break;
    }
  }
}

void ODValueDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  refreshNow();
}

void ODValueDialog::performOk() {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ODUserDefaultsStore* standard = ODDialogState::standardDefaults();
  for (const ODValueRow& r : rows_) {
    if (r.store == ODValueStore::none) continue;
    PropertyValue value;
    switch (r.kind) {
      case ODValueRow::color: value = colourValue(color(r.key)); break;
      case ODValueRow::text:
      case ODValueRow::file: value = PropertyValue(text(r.key)); break;
      case ODValueRow::check: value = PropertyValue(flag(r.key)); break;
      default:
        value = r.decimals == 0 ? PropertyValue(std::int64_t(std::llround(number(r.key)))) : PropertyValue(number(r.key));
    }
    if (r.store == ODValueStore::record && record) {
      // Integer properties of the record take whole numbers; a real one keeps its decimals.
      if (r.kind == ODValueRow::number && r.decimals != 0 && !record->valueForKey(r.key).asReal())
        value = PropertyValue(std::int64_t(std::llround(number(r.key))));
      record->setValueForKey(value, r.key);
    } else if (r.store == ODValueStore::standard && standard) {
      standard->setObject(value, r.key);
    }
  }
  ODWindowController::performOk();
}

// ---- The dialogs --------------------------------------------------------------------------

namespace {
using R = ODValueRow;
using S = ODValueStore;
}  // namespace

ODPictureColorColorizeDialog::ODPictureColorColorizeDialog()
    : ODValueDialog("ODPictureColorColorizeDialog", "Colorize",
                    {{R::color, "Colour:", "colorizeRec"},
                     {R::check, "Limit the colour range", "ODColorizeLimitColorRange", S::standard}}) {}
std::unique_ptr<ODPictureColorColorizeDialog> ODPictureColorColorizeDialog::pictureColorColorizeDialog() {
  return std::make_unique<ODPictureColorColorizeDialog>();
}

ODRotateDialog::ODRotateDialog()
    : ODValueDialog("ODRotateDialog", "Rotate",
                    {{R::number, "Angle (°):", "rotationAngle", S::record, -360, 360, 2},
                     {R::check, "Crop automatically", "rotationUseAutoCrop"},
                     {R::check, "Add alpha channel", "rotationShouldAddAlpha"}}) {}
std::unique_ptr<ODRotateDialog> ODRotateDialog::rotateDialogForDocumentData(const void*) {
  return std::make_unique<ODRotateDialog>();
}

ODRotationLiveOptionsDialog::ODRotationLiveOptionsDialog()
    : ODValueDialog("ODRotationLiveOptionsDialog", "Live Rotation Options",
                    {{R::check, "Show grid", "isLiveGridDisplay"},
                     {R::number, "Grid distance:", "liveGridDistance", S::record, 2, 500},
                     {R::color, "Grid colour:", "liveGridColor"}}) {}
std::unique_ptr<ODRotationLiveOptionsDialog> ODRotationLiveOptionsDialog::rotationLiveOptionsDialog() {
  return std::make_unique<ODRotationLiveOptionsDialog>();
}

ODGridOptionsDialog::ODGridOptionsDialog()
    : ODValueDialog("ODGridOptionsDialog", "Grid Options",
                    {{R::check, "Show grid", "isGridDisplay"},
                     {R::number, "Horizontal distance:", "gridDistanceX", S::record, 1, 1000},
                     {R::number, "Vertical distance:", "gridDistanceY", S::record, 1, 1000},
                     {R::color, "Colour:", "gridColor"}}) {}
std::unique_ptr<ODGridOptionsDialog> ODGridOptionsDialog::gridOptionsDialog() {
  return std::make_unique<ODGridOptionsDialog>();
}

ODVirtualLinesDialog::ODVirtualLinesDialog()
    : ODValueDialog("ODVirtualLinesDialog", "Virtual Lines",
                    {{R::check, "Show virtual lines", "ODVirtualEnabled", S::standard}}) {}
std::unique_ptr<ODVirtualLinesDialog> ODVirtualLinesDialog::virtualLinesDialog() {
  return std::make_unique<ODVirtualLinesDialog>();
}

ODTrimOptionDialog::ODTrimOptionDialog()
    : ODValueDialog("ODTrimOptionDialog", "Trim Options",
                    {{R::number, "Tolerance:", "trimTolerance", S::record, 0, 255},
                     {R::check, "Top", "isTrimTop"},
                     {R::check, "Bottom", "isTrimBottom"},
                     {R::check, "Left", "isTrimLeft"},
                     {R::check, "Right", "isTrimRight"},
                     {R::check, "Trim all transparent parts", "isTrimAllTransparentParts"}}) {}
std::unique_ptr<ODTrimOptionDialog> ODTrimOptionDialog::trimOptionDialog() {
  return std::make_unique<ODTrimOptionDialog>();
}

ODCopyAsHTMLOptionsDialog::ODCopyAsHTMLOptionsDialog()
    : ODValueDialog("ODCopyAsHTMLOptionsDialog", "Copy as HTML Options",
                    {{R::text, "Path before the file name:", "ODHTMLCopyPathStr", S::standard},
                     {R::choice, "Align:", "htmlCopyALIGN", S::record, 0, 11, 0, 0,
                      {{"None", 0}, {"top", 3}, {"middle", 4}, {"bottom", 5}, {"left", 6}, {"right", 7},
                       {"absmiddle", 8}, {"texttop", 9}, {"baseline", 10}, {"absbottom", 11}}},
                     {R::check, "Border", "htmlCopyBorderAktiv"},
                     {R::number, "Border width:", "htmlCopyBorderValue", S::record, 0, 100},
                     {R::number, "Horizontal space:", "htmlCopyHSpace", S::record, 0, 1000},
                     {R::number, "Vertical space:", "htmlCopyVSpace", S::record, 0, 1000}}) {}
std::unique_ptr<ODCopyAsHTMLOptionsDialog> ODCopyAsHTMLOptionsDialog::HTMLOptionsForCopingDialog() {
  return std::make_unique<ODCopyAsHTMLOptionsDialog>();
}

ODAddBorderDialog::ODAddBorderDialog()
    : ODValueDialog("ODAddBorderDialog", "Add Border",
                    {{R::number, "Size (pixels):", "borderSize", S::record, 1, 1000},
                     {R::choice, "Kind:", "borderKind", S::record, 0, 2, 0, 0,
                      {{"On the picture", 0}, {"Around the picture", 1}, {"Half around the picture", 2}}}}) {}
std::unique_ptr<ODAddBorderDialog> ODAddBorderDialog::addBorderDialog() { return std::make_unique<ODAddBorderDialog>(); }

ODPastePICTAtPositionDialog::ODPastePICTAtPositionDialog()
    : ODValueDialog("ODPastePICTAtPositionDialog", "Paste at Position",
                    {{R::number, "Horizontal position:", "pasteXOrgPosition", S::record, 0, 0},
                     {R::number, "Vertical position:", "pasteYOrgPosition", S::record, 0, 0}}) {}
std::unique_ptr<ODPastePICTAtPositionDialog> ODPastePICTAtPositionDialog::pastePICTAtPositionDialog() {
  return std::make_unique<ODPastePICTAtPositionDialog>();
}
void ODPastePICTAtPositionDialog::setImageWidth(std::int64_t largestOffset) {
  setRange("pasteXOrgPosition", 0, double(std::max<std::int64_t>(0, largestOffset)));
}
void ODPastePICTAtPositionDialog::setImageHeight(std::int64_t largestOffset) {
  setRange("pasteYOrgPosition", 0, double(std::max<std::int64_t>(0, largestOffset)));
}

ODSwapColorDialog::ODSwapColorDialog(std::int64_t bitsPerPixel, std::int64_t index1, std::int64_t index2,
                                     RGBColor colour1, RGBColor colour2)
    : ODValueDialog("ODSwapColorDialog", "Swap Colours",
                    {{R::color, "First colour:", "swapColor1", S::none},
                     {R::color, "Second colour:", "swapColor2", S::none},
                     {R::number, "First palette index:", "swapColor1Index", S::none, -1,
                      bitsPerPixel <= 8 ? 255.0 : -1.0},
                     {R::number, "Second palette index:", "swapColor2Index", S::none, -1,
                      bitsPerPixel <= 8 ? 255.0 : -1.0},
                     {R::number, "Tolerance:", "ODSwapColorsTolerance", S::standard, 0, 255}}) {
  setColor("swapColor1", colour1);
  setColor("swapColor2", colour2);
  setNumber("swapColor1Index", double(index1));
  setNumber("swapColor2Index", double(index2));
}
std::unique_ptr<ODSwapColorDialog> ODSwapColorDialog::swapColorDialog(std::int64_t bitsPerPixel, std::int64_t index1,
                                                                      std::int64_t index2, RGBColor colour1,
                                                                      RGBColor colour2, const RGBColor*) {
  return std::make_unique<ODSwapColorDialog>(bitsPerPixel, index1, index2, colour1, colour2);
}
void ODSwapColorDialog::setCurrentColor(RGBColor colour, std::int64_t paletteIndex) {
  setColor("swapColor1", colour);
  setNumber("swapColor1Index", double(paletteIndex));
}

ODEditFindAndReplaceColorsDialog::ODEditFindAndReplaceColorsDialog(RGBColor search, std::int64_t searchIndex,
                                                                   RGBColor replace, std::int64_t replaceIndex)
    : ODValueDialog("ODEditFindAndReplaceColorsDialog", "Find and Replace Colours",
                    {{R::color, "Find:", "searchColor", S::none},
                     {R::color, "Replace with:", "replaceColor", S::none},
                     {R::number, "Find palette index:", "searchColorIndex", S::none, -1, 255},
                     {R::number, "Replace palette index:", "replaceColorIndex", S::none, -1, 255},
                     {R::number, "Tolerance:", "findAndReplaceTolerance", S::record, 0, 255}}) {
  setColor("searchColor", search);
  setColor("replaceColor", replace);
  setNumber("searchColorIndex", double(searchIndex));
  setNumber("replaceColorIndex", double(replaceIndex));
}
void ODEditFindAndReplaceColorsDialog::setCurrentColor(RGBColor colour, std::int64_t paletteIndex) {
  setColor("searchColor", colour);
  setNumber("searchColorIndex", double(paletteIndex));
}

}  // namespace od
