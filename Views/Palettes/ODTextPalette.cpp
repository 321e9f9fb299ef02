/*
 * Shows text attributes in a form of widgets and edits them through one state object. A user's
 * change goes to a setter of state_; the state's observers then call refresh(), which writes the
 * state back into the widgets, and its change action passes the attributes to the attached editor
 * or, without one, to a callback. Attributes coming from a text or from the editor's typing
 * position enter the other way, through adopt(). Two flags keep these paths from feeding each
 * other: refreshing_ while widgets are written, adopting_ while attributes pass between the state
 * and a text or editor.
 */
#include "Views/Palettes/ODTextPalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/ImageViews/ODImageViewFieldEditor.h"

namespace od {

// ---- The system's fonts --------------------------------------------------------------------

std::vector<std::string> ODQtTextPaletteFonts::availableFamilies() const {
  // A family installed from several foundries is listed once, by its plain name (the
  // name the text drawing knows it by), not as "Name [foundry]".
  std::vector<std::string> out;
  for (QString family : QFontDatabase::families()) {
    // "Name [foundry]" has its bracket at 4 and is cut to "Name". Requiring a position above 0
    // keeps a name from being cut to nothing.
    if (const qsizetype bracket = family.indexOf(QLatin1String(" [")); bracket > 0 && family.endsWith(QLatin1Char(']')))
      family.truncate(bracket);
    const std::string name = family.toStdString();
    // The first of several equal names stays, so the database's order is kept.
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  }
  return out;
}

// The result holds no trait that was not wanted, but may hold fewer: bold and italic wanted from a
// family with one bold face and one italic face, but no bold italic one, gives bold alone.
std::uint32_t ODQtTextPaletteFonts::availableTraits(const std::string& family, std::uint32_t wanted) const {
  const QString name = QString::fromStdString(family);
  const QStringList styles = QFontDatabase::styles(name);
  // A family the database does not list (an alias) is drawn by the face the system
  // picks, which makes bold and slanted forms itself.
  if (styles.isEmpty()) return wanted & (kODFontBoldTrait | kODFontItalicTrait);
  bool bold = false, italic = false, both = false;
  for (const QString& style : styles) {
    // A demi-bold or heavier face counts as bold even where the database does not flag its style
    // as such.
    const bool b = QFontDatabase::bold(name, style) || QFontDatabase::weight(name, style) >= QFont::DemiBold;
    const bool i = QFontDatabase::italic(name, style);
    bold |= b;
    italic |= i;
    // Set when a single style has both traits; a bold style and a separate italic one leave it
    // false.
    both |= b && i;
  }
  const bool wantsBold = wanted & kODFontBoldTrait, wantsItalic = wanted & kODFontItalicTrait;
  // The nearest face: both traits only where one face has both, else bold before italic.
  if (wantsBold && wantsItalic && both) return kODFontBoldTrait | kODFontItalicTrait;
  if (wantsBold && bold) return kODFontBoldTrait;
  if (wantsItalic && italic) return kODFontItalicTrait;
  return 0;
}

std::string ODQtTextPaletteFonts::userFontFamily() const {
  // The face the application's font resolves to, not an alias such as "Sans Serif".
  return QFontInfo(QApplication::font()).family().toStdString();
}

double ODQtTextPaletteFonts::systemFontSize() const {
  const QFont f = QApplication::font();
  // pointSizeF() is -1 for a font whose size was set in pixels, hence the fallback.
  return f.pointSizeF() > 0 ? f.pointSizeF() : 13;
}

// ---- The palette ---------------------------------------------------------------------------

namespace {

const std::vector<double> kPresetSizes = {9, 10, 11, 12, 13, 14, 18, 24, 36, 48, 64, 72, 96, 144, 288};

QColor qColor(const ODRGBAColor& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)); }

// The read and write functions handed to the state, which keep its data in the user defaults. Both
// use the same key, so what one saves the other finds.
ODTextPaletteState::Store defaultsStore() {
  return {[]() -> std::optional<ODTextPaletteState::Data> {
            return UserDefaults::standardUserDefaults().dataForKey(ODTextPaletteState::kDefaultsKey);
          },
          [](const ODTextPaletteState::Data& data) {
            UserDefaults::standardUserDefaults().setObject(PropertyValue(data), ODTextPaletteState::kDefaultsKey);
          }};
}

// The colour chosen in the colour panel, none when it is cancelled. The panel is modal to
// the palette only: one modal to the application blocks the image window, which lets go
// of its palettes while blocked, and the colour chosen would reach no text object.
std::optional<ODRGBAColor> chooseColour(QWidget* palette, const QColor& start, const QString& title) {
  QColorDialog dialog(start, palette);
  dialog.setWindowTitle(title);
  dialog.setOption(QColorDialog::ShowAlphaChannel);
  dialog.setWindowModality(Qt::WindowModal);
  // exec() runs an event loop of its own, so the state can change while the panel is open. The
  // starting colour is a copy, and the chosen one is applied after the panel closes.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QColor c = dialog.selectedColor();
  if (!c.isValid()) return std::nullopt;
  return ODRGBAColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

// A colour well: the button shows the colour it holds.
void showColour(QPushButton* well, const QColor& c) {
  // name() gives #rrggbb without alpha, so a translucent colour is shown opaque. The label turns
  // black on a light colour and white on a dark one to stay readable.
  well->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid gray; background: %1; color: %2; }")
                          .arg(c.name(), c.lightnessF() > 0.5 ? QStringLiteral("black") : QStringLiteral("white")));
}

QDoubleSpinBox* numberField(QWidget* parent, const QString& name, const ODTextPaletteRange& range, int decimals) {
  auto* box = new QDoubleSpinBox(parent);
  box->setAccessibleName(name);
  box->setRange(range.minimum, range.maximum);
  box->setDecimals(decimals);
  // Without this, typing 12 would report 1 and then 12, and both would be applied to the text. Now
  // the value is reported once, on Return or when the field loses the focus.
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

// refresh() writes to nearly every widget made here, so they all have to exist before the
// observers that call it are registered. A new field needs its widget, its connection, its
// observed key and its line in refresh().
ODTextPalette::ODTextPalette()
    : ODPalette(kClassName),
      state_(std::make_unique<ODTextPaletteState>(std::make_shared<ODQtTextPaletteFonts>(), defaultsStore())),
      sizeMenu_(kPresetSizes) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Text"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  auto* form = new QFormLayout;
  column->addLayout(form);

  family_ = new QComboBox(this);
  family_->setAccessibleName(tr("Font"));
  // A click here leaves the keyboard focus where it is, for instance in a text being typed. The
  // size and number fields do take it, as they are typed into.
  family_->setFocusPolicy(Qt::NoFocus);
  form->addRow(tr("Font:"), family_);
  size_ = new QComboBox(this);
  size_->setAccessibleName(tr("Size"));
  size_->setEditable(true);
  // A size typed by hand adds no item; the items come from selectFontSize() alone.
  size_->setInsertPolicy(QComboBox::NoInsert);
  form->addRow(tr("Size:"), size_);

  auto* traits = new QHBoxLayout;
  bold_ = new QCheckBox(tr("Bold"), this);
  italic_ = new QCheckBox(tr("Italic"), this);
  underline_ = new QCheckBox(tr("Underline"), this);
  for (QCheckBox* box : {bold_, italic_, underline_}) {
    box->setFocusPolicy(Qt::NoFocus);
    traits->addWidget(box);
  }
  form->addRow(QString(), traits);

  color_ = new QPushButton(tr("Color…"), this);
  color_->setAccessibleName(tr("Color"));
  color_->setFocusPolicy(Qt::NoFocus);
  form->addRow(tr("Color:"), color_);
  alignment_ = new QComboBox(this);
  alignment_->setAccessibleName(tr("Alignment"));
  alignment_->setFocusPolicy(Qt::NoFocus);
  // The alignment's value travels as item data: the handler reads it back and refresh() finds the
  // row by it, so the rows can be reordered freely.
  alignment_->addItem(tr("Left"), int(ODTextAlignment::left));
  alignment_->addItem(tr("Center"), int(ODTextAlignment::center));
  alignment_->addItem(tr("Right"), int(ODTextAlignment::right));
  alignment_->addItem(tr("Justified"), int(ODTextAlignment::justified));
  alignment_->addItem(tr("Natural"), int(ODTextAlignment::natural));
  form->addRow(tr("Alignment:"), alignment_);
  kern_ = numberField(this, tr("Kerning"), kTextKerningRange, 2);
  form->addRow(tr("Kerning:"), kern_);
  lineHeight_ = numberField(this, tr("Line Height"), kTextLineHeightRange, 2);
  lineHeight_->setSingleStep(0.1);
  form->addRow(tr("Line height:"), lineHeight_);

  // The draw method: the glyphs filled, outlined, or both.
  drawMethod_ = new QComboBox(this);
  drawMethod_->setAccessibleName(tr("Draw Method"));
  drawMethod_->setFocusPolicy(Qt::NoFocus);
  // These numbers go to setDrawMethod() as they are, and refresh() looks them up from
  // drawMethod(), so they must stay equal to the state's own values.
  drawMethod_->addItem(tr("Fill"), 0);
  drawMethod_->addItem(tr("Stroke"), 1);
  drawMethod_->addItem(tr("Fill and Stroke"), 2);
  form->addRow(tr("Draw:"), drawMethod_);
  strokeWidth_ = numberField(this, tr("Stroke Width"), kTextStrokeWidthRange, 1);
  form->addRow(tr("Stroke width:"), strokeWidth_);
  strokeColor_ = new QPushButton(tr("Stroke Color…"), this);
  strokeColor_->setAccessibleName(tr("Stroke Color"));
  strokeColor_->setFocusPolicy(Qt::NoFocus);
  form->addRow(tr("Stroke color:"), strokeColor_);

  shadow_ = new QCheckBox(tr("Shadow"), this);
  shadow_->setFocusPolicy(Qt::NoFocus);
  form->addRow(QString(), shadow_);
  shadowX_ = numberField(this, tr("Shadow X"), kTextShadowOffsetRange, 2);
  shadowY_ = numberField(this, tr("Shadow Y"), kTextShadowOffsetRange, 2);
  shadowBlur_ = numberField(this, tr("Shadow Blur"), kTextShadowBlurRange, 1);
  auto* offsets = new QHBoxLayout;
  offsets->addWidget(shadowX_);
  offsets->addWidget(shadowY_);
  form->addRow(tr("Offset:"), offsets);
  form->addRow(tr("Blur:"), shadowBlur_);
  shadowColor_ = new QPushButton(tr("Shadow Color…"), this);
  shadowColor_->setAccessibleName(tr("Shadow Color"));
  shadowColor_->setFocusPolicy(Qt::NoFocus);
  form->addRow(tr("Shadow color:"), shadowColor_);

  ODTextPaletteState& s = *state_;
  // activated reports the user's choice and not a setCurrentIndex() from the code.
  connect(family_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    state_->setFontFamily(family_->itemText(index).toStdString());
  });
  connect(size_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    // An item chosen gives its tag, the size it stands for.
    const QVariant tag = size_->itemData(index);
    // An item without a tag, such as a separator, sets nothing. The tag is a copy because setting
    // the size can rebuild the items through refresh() while this handler still runs.
    if (tag.isValid()) state_->setFontSize(tag.toDouble());
  });
  // Sent on Return and when the field loses the focus, so it also arrives when nothing was edited.
  connect(size_->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (refreshing_) return;
    QString typed = size_->lineEdit()->text().trimmed();
    if (typed.endsWith(QLatin1String("pt"))) typed.chop(2);
    bool ok = false;
    // "12.5 pt" loses its unit and then the space, giving 12.5. The conversion uses the C locale,
    // so "12,5" is refused.
    const double v = typed.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v) && v != state_->fontSize()) state_->setFontSize(v);
    // Puts the state's size back into the field, which replaces refused input and restores the
    // usual form of the title.
    refresh();
  });
  // clicked comes from the user and not from setChecked(), so these boxes need neither a
  // refreshing_ check nor a signal blocker in refresh().
  connect(bold_, &QCheckBox::clicked, this, [this](bool on) { state_->setBold(on); });
  connect(italic_, &QCheckBox::clicked, this, [this](bool on) { state_->setItalic(on); });
  connect(underline_, &QCheckBox::clicked, this, [this](bool on) { state_->setUnderlined(on); });
  connect(shadow_, &QCheckBox::clicked, this, [this](bool on) { state_->setShadowed(on); });
  connect(alignment_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_ && index >= 0) state_->setAlignment(ODTextAlignment(alignment_->itemData(index).toInt()));
  });
  // valueChanged is also sent when the code sets a value, so the number fields must tell a refresh
  // from an edit.
  connect(kern_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setKern(v);
  });
  connect(shadowX_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setShadowOffsetX(v);
  });
  connect(shadowY_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setShadowOffsetY(v);
  });
  connect(shadowBlur_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setShadowBlurRadius(v);
  });
  connect(lineHeight_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setLineHeightMultiple(v);
  });
  connect(drawMethod_, &QComboBox::activated, this, [this](int index) {
    if (!refreshing_ && index >= 0) state_->setDrawMethod(drawMethod_->itemData(index).toInt());
  });
  connect(strokeWidth_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!refreshing_) state_->setStrokeWidth(v);
  });
  connect(strokeColor_, &QPushButton::clicked, this, [this] {
    // Without its own colour the outline takes the text's.
    const std::optional<ODRGBAColor>& now = state_->strokeColor() ? state_->strokeColor() : state_->color();
    const QColor start = now ? qColor(*now) : QColor(Qt::black);
    if (auto chosen = chooseColour(this, start, tr("Stroke Color"))) state_->setStrokeColor(*chosen);
  });
  connect(shadowColor_, &QPushButton::clicked, this, [this] {
    // Without a shadow there is no colour to choose, so no panel opens.
    if (!state_->isShadowed()) return;
    if (auto chosen = chooseColour(this, qColor(state_->shadowColor()), tr("Shadow Color")))
      state_->setShadowColor(*chosen);
  });
  connect(color_, &QPushButton::clicked, this, [this] {
    const QColor start = state_->color() ? qColor(*state_->color()) : QColor(Qt::black);
    if (auto chosen = chooseColour(this, start, tr("Text Color"))) state_->setColor(*chosen);
  });

  for (const char* key : {"fontFamily", "fontSize", "bold", "italic", "underlined", "shadowed", "shadowOffset",
                          "shadowBlurRadius", "shadowColor", "drawMethod", "strokeWidth", "strokeColor", "color",
                          "alignment", "lineHeightMultiple", "kern"})
    tokens_.push_back(s.addObserver(key, [this](const std::string&, KeyValueChange change) {
      // The widgets read the state's new value, which is there once the change has happened; other
      // notices are passed over.
      if (change == KeyValueChange::didChange) refresh();
    }));
  // The widgets are brought up to date before the attributes go out, so anything the receiver
  // calls back finds them current.
  s.setChangeAction([this] {
    refresh();
    sendChangeAttributesAction();
  });

  // The families, each shown in its own face.
  for (const std::string& f : s.fontFamilies()) family_->addItem(QString::fromStdString(f));
  // The families are already listed, so that refresh() can find the state's family among them, and
  // the observers are in place for whatever this sets.
  s.initAttributes();
  // Called explicitly because refresh() does it just when the family's index changes. The first
  // family added is already current, so a state using that family would otherwise leave the list
  // without previews.
  updateFontMenu();
  refresh();
  // A stored frame keeps the size the user gave the palette.
  if (!hasStoredFrame()) resize(300, 470);
}

// The observers capture this palette, so they are taken off while the state still exists.
ODTextPalette::~ODTextPalette() {
  for (ODKeyValueObservable::Token t : tokens_) state_->removeObserver(t);
}

// Gives each listed family its own face at the combo box's size, while the selected one keeps the
// combo box's font. The outcome depends on the selection, so it has to run again when that
// changes.
void ODTextPalette::updateFontMenu() {
  auto* model = qobject_cast<QStandardItemModel*>(family_->model());
  if (!model) return;
  const int selected = family_->currentIndex();
  for (int i = 0; i < family_->count(); ++i) {
    QFont preview = i == selected ? family_->font() : QFont(family_->itemText(i));
    if (i != selected) preview.setPointSizeF(family_->font().pointSizeF());
    if (QStandardItem* item = model->item(i)) item->setFont(preview);
  }
}

// Rebuilds the size list around the current size and shows that size in the field. Clearing and
// refilling change the current index, so this belongs inside refresh(), where the combo box's
// signals are blocked.
void ODTextPalette::selectFontSize() {
  sizeMenu_.selectFontSize(state_->fontSize());
  size_->clear();
  for (const ODFontSizeMenuItem& item : sizeMenu_.items()) {
    if (item.isSeparator())
      size_->insertSeparator(size_->count());
    else
      size_->addItem(QString::fromStdString(item.title), double(item.tag));
  }
  const QString title = QString::fromStdString(ODTextPaletteState::stringForFontSize(state_->fontSize()));
  // A title the list lacks gives -1, which empties the line edit; the text is therefore set after
  // the index, not before.
  size_->setCurrentIndex(size_->findText(title));
  size_->lineEdit()->setText(title);
}

// Writes the whole state into the widgets, whichever attribute changed. A call made while one is
// running returns at once.
void ODTextPalette::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  // Setting a value would otherwise come back as an edit, rounded to what the field shows: a
  // kerning of 0.123 would be written to the state as 0.12 just by being displayed.
  const QSignalBlocker b1(family_), b2(size_), b3(kern_), b4(shadowX_), b5(shadowY_), b6(shadowBlur_), b7(alignment_),
      b8(lineHeight_), b9(drawMethod_), b10(strokeWidth_);
  const ODTextPaletteState& s = *state_;
  const int familyIndex = family_->findText(QString::fromStdString(s.fontFamily()));
  // The previews go through the whole family list, so they are redone just for a changed family.
  // One that is not listed gives -1 and shows no selection.
  if (familyIndex != family_->currentIndex()) {
    family_->setCurrentIndex(familyIndex);
    updateFontMenu();
  }
  selectFontSize();
  bold_->setChecked(s.isBold());
  // The box stays usable while bold is on, even for a font without a bold face, so that it can be
  // turned off again. Italic works the same way.
  validateWithReason(bold_, s.isBold() || s.hasBold(), tr("This font has no bold face: choose another font"));
  italic_->setChecked(s.isItalic());
  validateWithReason(italic_, s.isItalic() || s.hasItalic(), tr("This font has no italic face: choose another font"));
  underline_->setChecked(s.isUnderlined());
  shadow_->setChecked(s.isShadowed());
  const QString needsShadow = tr("Turn on Shadow first");
  for (QDoubleSpinBox* box : {shadowX_, shadowY_, shadowBlur_}) validateWithReason(box, s.isShadowed(), needsShadow);
  shadowX_->setValue(s.shadowOffsetX());
  shadowY_->setValue(s.shadowOffsetY());
  shadowBlur_->setValue(s.shadowBlurRadius());
  validateWithReason(shadowColor_, s.isShadowed(), needsShadow);
  showColour(shadowColor_, qColor(s.shadowColor()));
  kern_->setValue(s.kern());
  lineHeight_->setValue(s.lineHeightMultiple());
  drawMethod_->setCurrentIndex(drawMethod_->findData(int(s.drawMethod())));
  const QString needsStroke = tr("Choose Stroke or Fill and Stroke as the draw method first");
  // The width and colour of the outline are still shown while the draw method leaves them
  // disabled.
  validateWithReason(strokeWidth_, s.strokeWidthIsEnabled(), needsStroke);
  strokeWidth_->setValue(s.strokeWidth());
  validateWithReason(strokeColor_, s.strokeWidthIsEnabled(), needsStroke);
  // The same fallback as in the button's click: the outline's own colour, else the text's, else
  // black.
  const std::optional<ODRGBAColor>& outline = s.strokeColor() ? s.strokeColor() : s.color();
  showColour(strokeColor_, outline ? qColor(*outline) : QColor(Qt::black));
  alignment_->setCurrentIndex(alignment_->findData(int(s.alignment())));
  showColour(color_, s.color() ? qColor(*s.color()) : QColor(Qt::black));
  // Has to be reached on every path: returning earlier with the flag set would turn all later
  // refreshes into nothing and make the fields ignore the user.
  refreshing_ = false;
}

void ODTextPalette::adopt(const ODTextAttributes& attributes) {
  // The run's attributes as they are (absent ones absent); a run without a font keeps
  // the palette's, which always has one.
  ODTextPaletteAttributes a = ODTextPaletteState::attributesFromText(attributes);
  const ODTextPaletteAttributes& now = state_->attributes();
  if (!attributes.font) a.font = now.font;
  // Equal attributes stop here, so moving within evenly styled text causes no notices and no
  // redrawing of the form.
  if (a == now) return;
  // While this is set, sendChangeAttributesAction() sends nothing; otherwise attributes just read
  // from a text would be applied to it as if the user had chosen them.
  adopting_ = true;
  state_->setAttributes(a);
  adopting_ = false;
}

// The first character decides: a text that starts bold and goes on plain shows as bold. An empty
// one has no attributes to read and leaves the palette as it is.
void ODTextPalette::takeAttributesOfText(const AttributedString& string) {
  if (string.string.empty()) return;
  if (auto a = string.attributesAtIndex(0)) adopt(*a);
}

void ODTextPalette::typingAttributesDidChange() {
  // Changes the palette itself is making in the editor are reported here too and must not be
  // adopted again.
  if (!editor_ || adopting_) return;
  if (auto a = editor_->typingAttributes()) {
    adopt(*a);
    // Attributes met while typing are also saved, unlike those taken from a text by
    // takeAttributesOfText().
    state_->saveAttributes();
  }
}

// Attaches the palette to the editor in which a text is being typed; null detaches it. The former
// editor loses its observer first, since that observer captures this palette.
void ODTextPalette::setTextEditor(ODImageViewFieldEditor* editor) {
  if (editor == editor_) return;
  if (editor_) editor_->setTypingAttributesObserver(nullptr);
  editor_ = editor;
  if (!editor_) return;
  // The editor types with the palette's attributes from now on.
  adopting_ = true;
  editor_->changeAttributes([this](const ODTextAttributes& given) { return state_->convertAttributes(given); });
  adopting_ = false;
  // Installed after the first change, so the editor does not report the palette's own attributes
  // back.
  editor_->setTypingAttributesObserver([this] { typingAttributesDidChange(); });
}

void ODTextPalette::sendChangeAttributesAction() {
  if (adopting_) return;
  // An attached editor takes the change alone and the callback is not called. Its attributes go
  // through convertAttributes(), which builds the new ones from those given.
  if (editor_) {
    adopting_ = true;
    editor_->changeAttributes([this](const ODTextAttributes& given) { return state_->convertAttributes(given); });
    adopting_ = false;
    return;
  }
  if (changeTextAttributes_) changeTextAttributes_(state_->textAttributes());
}

// Takes this palette's observer off the editor and drops the callback, so a later change of the
// state reaches neither.
void ODTextPalette::prepareToTerminate() {
  setTextEditor(nullptr);
  changeTextAttributes_ = nullptr;
}

}  // namespace od
