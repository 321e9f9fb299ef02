/*
 * Builds the drawing tools' settings pop-ups and moves values between their controls and two
 * stores, the tool parameters and the standard defaults. A binding names the store, the key and a
 * fallback; the add functions read through it to fill a control, then connect the control so that
 * an edit is written back at once. The line pop-up adds drawn dash pictures to this scheme. The
 * pattern pop-up keeps its choice in the image's document data instead, and the aspect ratio
 * pop-up edits four pairs through its own accessor. There is no confirm step, so closing a pop-up
 * neither saves nor reverts anything.
 */
#include "Views/Palettes/ODToolSettingsPopups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {
namespace {

// Null while there is no shared context. Both lookups run again on each read and write, so no
// pop-up holds on to a store pointer.
ODUserDefaultsBridge* popupParameters() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}
ODUserDefaultsStore* popupStandardDefaults() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->stdUserDefaults() : nullptr;
}

// The fallback works differently by store. A standard default uses it when the key was never
// written, so antialiasing, with fallback 1, starts ticked. A parameter uses it only when there is
// no store at all; otherwise the store's own answer counts.
std::int64_t readSetting(const ODSettingBinding& b) {
  if (b.store == ODSettingBinding::Store::parameter) {
    ODUserDefaultsBridge* p = popupParameters();
    return p ? p->integerForKey(b.key) : b.fallback;
  }
  ODUserDefaultsStore* d = popupStandardDefaults();
  if (!d || d->objectForKey(b.key).isNull()) return b.fallback;
  return d->integerForKey(b.key);
}

// isBool decides the type that is stored, not just the value: 1 goes in as true for a box and as
// the integer 1 for a number or a choice. Without a store the write is dropped silently.
void writeSetting(const ODSettingBinding& b, std::int64_t v, bool isBool) {
  if (b.store == ODSettingBinding::Store::parameter) {
    if (ODUserDefaultsBridge* p = popupParameters()) p->setValueForKey(isBool ? PropertyValue(v != 0) : PropertyValue(v), b.key);
    return;
  }
  if (ODUserDefaultsStore* d = popupStandardDefaults()) {
    if (isBool) d->setBool(v != 0, b.key);
    else d->setInteger(v, b.key);
  }
}

constexpr ODSettingBinding parameter(const char* key) { return {ODSettingBinding::Store::parameter, key, 0}; }
constexpr ODSettingBinding standard(const char* key, std::int64_t fallback) {
  return {ODSettingBinding::Store::standardDefault, key, fallback};
}
// Every drawing tool's common settings.
constexpr ODSettingBinding kAntialias = standard("ODAntialias", 1);
constexpr ODSettingBinding kOpacifier = parameter("canDrawInOpacifier");

}  // namespace

// ---- The fields pop-up -----------------------------------------------------------------------

ODSettingsFieldsPopup::ODSettingsFieldsPopup(const char* nibName, const QString& title) {
  window()->setObjectName(QString::fromLatin1(nibName));
  window()->setWindowTitle(title);
  QWidget* content = contentView();
  content->setStyleSheet(QStringLiteral("QCheckBox, QLabel { color: white; }"));
  grid_ = new QGridLayout(content);
  grid_->setContentsMargins(8, 6, 8, 6);
  grid_->setHorizontalSpacing(6);
  grid_->setVerticalSpacing(4);
}

// The box is ticked before its signal is connected, so showing the stored value does not write it
// back. The binding is copied into the handler because the parameter is gone when the signal
// comes.
QCheckBox* ODSettingsFieldsPopup::addBox(const QString& label, ODSettingBinding binding) {
  auto* box = new QCheckBox(label, contentView());
  box->setAccessibleName(label);
  box->setChecked(readSetting(binding) != 0);
  QObject::connect(box, &QCheckBox::toggled, box, [binding](bool on) { writeSetting(binding, on, true); });
  grid_->addWidget(box, grid_->rowCount(), 0, 1, 2);
  return box;
}

QLineEdit* ODSettingsFieldsPopup::addNumber(const QString& label, ODSettingsRange range, ODSettingBinding binding) {
  // Taken once for both widgets: adding the label raises rowCount, and asking again would put the
  // field one row lower.
  const int row = grid_->rowCount();
  grid_->addWidget(new QLabel(label, contentView()), row, 0);
  auto* edit = new QLineEdit(contentView());
  edit->setAccessibleName(label);
  edit->setFixedWidth(56);
  // A stored value outside the range is shown clamped, but the store keeps it until the user
  // finishes an edit.
  edit->setText(QString::number(range.clamp(readSetting(binding))));
  // Each edit is stored at once, within the range; a text that is no number shows the
  // stored value again.
  QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, range, binding] {
    if (auto v = range.valueForText(edit->text().toStdString())) writeSetting(binding, *v, false);
    // Read back from the store rather than from the text, so after a valid entry the field shows
    // what was really kept, and after an invalid one the old value.
    edit->setText(QString::number(range.clamp(readSetting(binding))));
  });
  grid_->addWidget(edit, row, 1);
  return edit;
}

// The item's index is itself the stored value, so inserting or reordering items changes the
// meaning of settings already saved.
QComboBox* ODSettingsFieldsPopup::addChoice(const QString& label, const QStringList& items, ODSettingBinding binding) {
  const int row = grid_->rowCount();
  grid_->addWidget(new QLabel(label, contentView()), row, 0);
  auto* combo = new QComboBox(contentView());
  combo->setAccessibleName(label);
  combo->addItems(items);
  const std::int64_t v = readSetting(binding);
  // An index with no item shows the first one: a stored 12 in a list of 11 gives 0. The handler is
  // not connected yet, so the stored 12 stays.
  combo->setCurrentIndex(v >= 0 && v < items.size() ? int(v) : 0);
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [binding](int index) {
    // Qt reports -1 when the combo box has no current item, which is not a setting.
    if (index >= 0) writeSetting(binding, index, false);
  });
  grid_->addWidget(combo, row, 1);
  return combo;
}

// Searches by accessible name, which the add functions set to the translated label. Callers must
// therefore pass the translated text, and labels of one kind have to differ within a pop-up, since
// the first match wins. Null means there is no such field.
QLineEdit* ODSettingsFieldsPopup::field(const QString& name) const {
  for (auto* e : contentView()->findChildren<QLineEdit*>())
    if (e->accessibleName() == name) return e;
  return nullptr;
}

QCheckBox* ODSettingsFieldsPopup::box(const QString& name) const {
  for (auto* b : contentView()->findChildren<QCheckBox*>())
    if (b->accessibleName() == name) return b;
  return nullptr;
}

QComboBox* ODSettingsFieldsPopup::choice(const QString& name) const {
  for (auto* c : contentView()->findChildren<QComboBox*>())
    if (c->accessibleName() == name) return c;
  return nullptr;
}

// ---- The tools' pop-ups ------------------------------------------------------------------------

ODPenToolSettingsPopup::ODPenToolSettingsPopup()
    : ODSettingsFieldsPopup("ODPenToolPopupSettingsWindow", QObject::tr("Pen Settings")) {
  addBox(QObject::tr("Antialias"), kAntialias);
  addBox(QObject::tr("Draw in the opacity mask"), kOpacifier);
  fitToContent();
}

ODMagicPenToolPopupSettings::ODMagicPenToolPopupSettings()
    : ODSettingsFieldsPopup("ODMagicPenToolSettingsPopupWindow", QObject::tr("Magic Pen Settings")) {
  addNumber(QObject::tr("Tolerance:"), toleranceFormatter, parameter("magicPenTolerance"));
  fitToContent();
}

ODEraserToolSettingsPopup::ODEraserToolSettingsPopup()
    : ODSettingsFieldsPopup("ODEraserToolPopupSettingsWindow", QObject::tr("Eraser Settings")) {
  addNumber(QObject::tr("Width:"), widthHeightFormatter, parameter("eraserToolWidth"));
  addNumber(QObject::tr("Height:"), widthHeightFormatter, parameter("eraserToolHeight"));
  addBox(QObject::tr("Elliptic"), parameter("isEraserToolElliptic"));
  addBox(QObject::tr("Actual size"), parameter("isEraserActualSize"));
  fitToContent();
}

ODEyedropperToolSettingsPopup::ODEyedropperToolSettingsPopup()
    : ODSettingsFieldsPopup("ODEyedropperToolPopupWindow", QObject::tr("Eyedropper Settings")) {
  addNumber(QObject::tr("Radius:"), eyedropperRadiusFormatter, parameter("eyedropperRadius"));
  fitToContent();
}

ODFillToolSettingsPopup::ODFillToolSettingsPopup()
    : ODSettingsFieldsPopup("ODFillToolPopupSettingsWindow", QObject::tr("Fill Settings")) {
  addNumber(QObject::tr("Tolerance:"), fillToleranceFormatter, parameter("fillTolerance"));
  fitToContent();
}

// The rows mix the two stores: the source switch is a standard default, off until it is written,
// while the other rows are tool parameters.
ODStampToolSettingsPopup::ODStampToolSettingsPopup()
    : ODSettingsFieldsPopup("ODStampToolPopupSettingsWindow", QObject::tr("Stamp Settings")) {
  addNumber(QObject::tr("Radius:"), stampRadiusFormatter, parameter("stampRadius"));
  addNumber(QObject::tr("Smoothness:"), stampSmoothnessFormatter, parameter("stampSmoothness"));
  addBox(QObject::tr("Use the unstamped image as master"), parameter("useUnstampedImageAsMaster"));
  addBox(QObject::tr("Don't move the source"), standard("ODStampDontMoveSource", 0));
  fitToContent();
}

ODEllipseSelectionToolSettingsPopup::ODEllipseSelectionToolSettingsPopup()
    : ODSettingsFieldsPopup("ODEllipseSelectionToolSettingsPopup", QObject::tr("Ellipse Selection Settings")) {
  addBox(QObject::tr("Draw from centre"), standard("ODDrawFromCenter", 0));
  addBox(QObject::tr("Copies keep transparency"), parameter("useTransparentCopy"));
  fitToContent();
}

ODSmudgeToolSettingsPopup::ODSmudgeToolSettingsPopup()
    : ODSettingsFieldsPopup("ODSmudgeToolSettingsPopup", QObject::tr("Smudge Settings")) {
  addNumber(QObject::tr("Size:"), toolSizeFormatter, parameter("smudgeRadius"));
  fitToContent();
}

// ---- The line pop-up ---------------------------------------------------------------------------

ODLineToolSettingsPopup::ODLineToolSettingsPopup()
    : ODSettingsFieldsPopup("ODLineToolPopupSettingsWindow", QObject::tr("Line Settings")) {
  // "None" takes index 0, so arrow n sits at index n and the choice can be stored directly as the
  // cap's number.
  QStringList caps{QObject::tr("None")};
  for (int i = 1; i <= 10; ++i) caps << QObject::tr("Arrow %1").arg(i);
  addChoice(QObject::tr("Beginning:"), caps, parameter("lineBeginningCap"));
  addChoice(QObject::tr("End:"), caps, parameter("lineEndingCap"));
  addNumber(QObject::tr("Arrow size:"), arrowSizeFormatter, parameter("lineArrowSize"));
  // The items have no text, since pictures stand for the styles. There must be kDashStyles of them
  // for the index to equal the dash type.
  QStringList styles;
  for (int i = 0; i < kDashStyles; ++i) styles << QString();
  lineStylePopup_ = addChoice(QObject::tr("Style:"), styles, standard("kODToolLineDashType", 0));
  // The size in points at which imageForLineStyle draws; another size here would scale the
  // pictures.
  lineStylePopup_->setIconSize(QSize(82, 16));
  // addBox connects its writing handler first, and Qt calls handlers in the order they were
  // connected. The redraw connected below therefore reads the new antialias value; connected
  // earlier, it would draw with the old one.
  QCheckBox* antialias = addBox(QObject::tr("Antialias"), kAntialias);
  // The dash pictures show the strokes as antialiasing draws them.
  QObject::connect(antialias, &QCheckBox::toggled, antialias, [this] { updateLineStyleMenuImages(); });
  updateLineStyleMenuImages();
  fitToContent();
}

// Returns the stored number unchecked, so it can lie outside the styles on offer even though the
// combo box then shows the first one.
std::int64_t ODLineToolSettingsPopup::lineDashType() const {
  return readSetting(standard("kODToolLineDashType", 0));
}

// Stores the type first, then moves the combo box if there is an item for it. When the index
// changes, the handler from addChoice stores the same number once more, which does no harm.
void ODLineToolSettingsPopup::setLineDashType(std::int64_t type) {
  writeSetting(standard("kODToolLineDashType", 0), type, false);
  if (type >= 0 && type < kDashStyles) lineStylePopup_->setCurrentIndex(int(type));
}

void ODLineToolSettingsPopup::updateLineStyleMenuImages() {
  const bool antialias = readSetting(kAntialias) != 0;
  for (int i = 0; i < lineStylePopup_->count(); ++i) {
    // Drawn at twice the size, 164 by 32 pixels, and marked with ratio 2 on the next line, so it
    // still takes up 82 by 16 points but stays sharp on dense screens.
    QPixmap pixmap = QPixmap::fromImage(imageForLineStyle(i, antialias, 2));
    pixmap.setDevicePixelRatio(2);
    lineStylePopup_->setItemIcon(i, QIcon(pixmap));
  }
}

// Draws in points and lets the painter's scale turn them into pixels, so pen width, dashes and
// position stay the same at any scale.
QImage ODLineToolSettingsPopup::imageForLineStyle(int style, bool antialias, double scale) {
  QImage image(int(82 * scale), int(16 * scale), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.scale(scale, scale);
  p.setRenderHint(QPainter::Antialiasing, antialias);
  QPen pen(QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f));
  pen.setWidthF(2);
  pen.setCapStyle(antialias ? Qt::RoundCap : Qt::FlatCap);
  const std::vector<CGFloat> lengths = lineDashPattern(style, antialias, 2);
  // An empty pattern stands for an unbroken line and leaves the pen solid.
  if (!lengths.empty()) {
    // Qt's dash lengths count in pen widths.
    QList<qreal> dashes;
    // The pen is 2 wide, so a dash of 6 points becomes 3.
    for (CGFloat l : lengths) dashes << qreal(l) / 2;
    // Qt expects pairs of dash and gap. An odd list gets its last entry repeated: lengths 6, 4, 2
    // become 3, 2, 1 and then 3, 2, 1, 1.
    if (dashes.size() % 2) dashes << dashes.back();
    pen.setDashPattern(dashes);
  }
  p.setPen(pen);
  // The line 7 points above the bottom edge (the picture's y runs downward).
  p.drawLine(QPointF(0, 16 - 7), QPointF(82, 16 - 7));
  return image;
}

// ---- The pattern pop-up -------------------------------------------------------------------------

namespace {

constexpr int kPatternCell = 16;

// Fills the inner 14 by 14 pixels by tiling the pattern and leaves one pixel around them for the
// frame. A null image gives plain grey, so a pattern without a picture still has a visible cell.
QImage patternSwatch(const QImage& pattern, bool selected) {
  QImage cell(kPatternCell, kPatternCell, QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  QPainter p(&cell);
  p.fillRect(QRect(1, 1, kPatternCell - 2, kPatternCell - 2), pattern.isNull() ? QBrush(Qt::gray) : QBrush(pattern));
  p.setPen(Qt::black);
  // The half-pixel offset centres the one-pixel pen on the outermost pixels, so the frame is
  // neither blurred nor cut off.
  p.drawRect(QRectF(0.5, 0.5, kPatternCell - 1, kPatternCell - 1));
  if (selected) {
    // The rectangle runs along the cell's edge, so about half of the 5-pixel pen falls outside and
    // is clipped; some 2.5 pixels of ring remain, over the frame.
    p.setPen(QPen(QColor(0x1e, 0x5f, 0xd0), 5));
    p.drawRect(QRectF(0, 0, kPatternCell, kPatternCell));
  }
  return cell;
}

// Holds both looks in one icon. The button picks the On picture while it is checked, so
// showSelection only has to set the checked state and no picture is redrawn.
QIcon swatchIcon(const QImage& pattern) {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(patternSwatch(pattern, false)), QIcon::Normal, QIcon::Off);
  icon.addPixmap(QPixmap::fromImage(patternSwatch(pattern, true)), QIcon::Normal, QIcon::On);
  return icon;
}

QToolButton* patternButton(QWidget* parent, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setFixedSize(kPatternCell + 2, kPatternCell + 2);
  b->setIconSize(QSize(kPatternCell, kPatternCell));
  b->setAccessibleName(name);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

ODPatternSettingsPopup::ODPatternSettingsPopup() {
  window()->setObjectName(QStringLiteral("ODPatternPopupSettingsWindow"));
  window()->setWindowTitle(QObject::tr("Patterns"));
  QWidget* content = contentView();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  auto* matrix = new QWidget(content);
  auto* grid = new QGridLayout(matrix);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  // Cells are stored row by row, and patternCell and reloadPatternMatrix both rely on this order
  // to turn a position into an index.
  for (int r = 0; r < ODPatternIndexes::kRows; ++r)
    for (int c = 0; c < ODPatternIndexes::kColumns; ++c) {
      QToolButton* b = patternButton(matrix, QObject::tr("Pattern %1").arg(r * ODPatternIndexes::kColumns + c + 1));
      QObject::connect(b, &QToolButton::clicked, b, [this, r, c] {
        // setToolPatternIndex adds 1 again, so the document receives exactly the index that
        // documentIndexForCell gave.
        setToolPatternIndex(ODPatternIndexes::documentIndexForCell(r, c) - 1);
      });
      grid->addWidget(b, r, c);
      cells_.push_back(b);
    }
  column->addWidget(matrix);
  customRow_ = new QWidget(content);
  auto* row = new QHBoxLayout(customRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  // The stretch stays last, because reloadCustomPatterns inserts its buttons in front of it; that
  // keeps them together at the left.
  row->addStretch();
  column->addWidget(customRow_);
  reloadCustomPatterns();
  fitToContent();
}

ODPatternSettingsPopup::~ODPatternSettingsPopup() = default;

void ODPatternSettingsPopup::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Setting the same data again does no work. When only that document's colours change,
  // reloadPatternMatrix has to be called directly.
  if (data == documentData()) return;
  documentData_ = data;
  reloadPatternMatrix();
}

// Redraws the built-in patterns in the document's two tool colours, or in black on white without a
// document; 0xFFFF is a full 16-bit channel. It ends with showSelection, so the marked cell
// follows the document as well.
void ODPatternSettingsPopup::reloadPatternMatrix() {
  auto data = documentData();
  const RGBColor fore = data ? data->toolForeColor() : RGBColor{0, 0, 0};
  const RGBColor back = data ? data->toolBackColor() : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  const ODColorRef foreColor = colorFromRGBColor(fore), backColor = colorFromRGBColor(back);
  for (std::size_t k = 0; k < cells_.size(); ++k)
    cells_[k]->setIcon(swatchIcon(imageForPatternAtIndex(long(k), *foreColor, *backColor)));
  showSelection();
}

void ODPatternSettingsPopup::reloadCustomPatterns() {
  // deleteLater waits for the event loop, so a button is not destroyed while its own click may
  // still be running. The list is emptied at once, so no stale pointer is left in it.
  for (QToolButton* b : customCells_) b->deleteLater();
  customCells_.clear();
  auto* row = static_cast<QHBoxLayout*>(customRow_->layout());
  auto& patterns = ODBCustomResourcesManager::sharedInstance().customPatterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    QToolButton* b = patternButton(customRow_, QObject::tr("Custom pattern %1").arg(i + 1));
    // An entry without a picture still gets a button, a grey one, so that button i always stands
    // for pattern i.
    CGImageRef image = patterns[i] ? patterns[i]->image() : nullptr;
    b->setIcon(swatchIcon(image ? imageWithCGImage(image) : QImage()));
    QObject::connect(b, &QToolButton::clicked, b, [this, i] { setCustomPatternSelectionIndexes(std::int64_t(i)); });
    // Old buttons may still be in the layout, waiting for deletion. Inserting at i puts the new
    // ones ahead of them and of the stretch, in pattern order.
    row->insertWidget(int(i), b);
    customCells_.push_back(b);
  }
  customRow_->setVisible(!customCells_.empty());
}

// A custom pattern takes precedence: while one is selected no matrix cell is checked. Without a
// document the index is -1 and there is no custom choice, so nothing is marked.
void ODPatternSettingsPopup::showSelection() {
  const std::int64_t index = toolPatternIndex();
  const auto custom = customPatternSelectionIndexes();
  for (std::size_t k = 0; k < cells_.size(); ++k) cells_[k]->setChecked(!custom && std::int64_t(k) == index);
  for (std::size_t i = 0; i < customCells_.size(); ++i) customCells_[i]->setChecked(custom && std::int64_t(i) == *custom);
}

std::int64_t ODPatternSettingsPopup::toolPatternIndex() const {
  auto data = documentData();
  return data ? ODPatternIndexes::toolPatternIndex(data->toolPatternIndex()) : -1;
}

// Takes the index counted from zero and stores it one higher, as the document counts: 0 is written
// as 1. The pop-up closes even when there is no document to write to.
void ODPatternSettingsPopup::setToolPatternIndex(std::int64_t index) {
  if (auto data = documentData()) data->setToolPatternIndex(index + 1);
  hide();
}

std::optional<std::int64_t> ODPatternSettingsPopup::customPatternSelectionIndexes() const {
  auto data = documentData();
  return data ? ODPatternIndexes::customPatternSelection(data->toolPatternIndex()) : std::nullopt;
}

void ODPatternSettingsPopup::setCustomPatternSelectionIndexes(std::optional<std::int64_t> index) {
  // An empty choice names no pattern: nothing is stored.
  if (!index) return;
  // Custom patterns share the document's single index with the built-in ones, so choosing one
  // replaces the other.
  if (auto data = documentData()) data->setToolPatternIndex(ODPatternIndexes::documentIndexForCustomPattern(*index));
  hide();
}

// Both coordinates are checked separately. A column past the end would otherwise land on a valid
// cell of the next row.
QToolButton* ODPatternSettingsPopup::patternCell(int row, int column) const {
  if (row < 0 || row >= ODPatternIndexes::kRows || column < 0 || column >= ODPatternIndexes::kColumns) return nullptr;
  return cells_[std::size_t(row * ODPatternIndexes::kColumns + column)];
}

QToolButton* ODPatternSettingsPopup::customPatternCell(std::size_t index) const {
  return index < customCells_.size() ? customCells_[index] : nullptr;
}

// ---- The aspect ratios pop-up -----------------------------------------------------------------

ODUserDefinedAspectRatios ODUserDefinedAspectRatiosPopup::ratios() { return ODUserDefinedAspectRatios(popupParameters()); }

// Lays out four rows of width, colon and height. The grid columns are 1 and 3 for the fields, from
// 1 + axis * 2, with the colon between them in column 2.
ODUserDefinedAspectRatiosPopup::ODUserDefinedAspectRatiosPopup() {
  window()->setObjectName(QStringLiteral("ODUserDefinedAspectRatiosPopup"));
  window()->setWindowTitle(QObject::tr("User-defined Aspect Ratios"));
  QWidget* content = contentView();
  content->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(8, 6, 8, 6);
  for (int entry = 0; entry < 4; ++entry) {
    grid->addWidget(new QLabel(QObject::tr("User. %1").arg(entry + 1), content), entry, 0);
    for (int axis = 0; axis < 2; ++axis) {
      auto* edit = new QLineEdit(content);
      edit->setFixedWidth(56);
      edit->setAccessibleName(QObject::tr(axis == 0 ? "Width %1" : "Height %1").arg(entry + 1));
      QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, edit, entry, axis] {
        // A text that gives no value writes nothing, and the refresh below then puts the stored
        // number back.
        if (auto v = sharedFormatter.valueForText(edit->text().toStdString())) {
          if (axis == 0) ratios().setAspectX(entry, *v);
          else ratios().setAspectY(entry, *v);
        }
        // Rewrites the fields of all four entries. setText does not emit editingFinished, so this
        // cannot call the handler again.
        refresh();
      });
      // Width and height alternate: the height of entry 2 is at 2 * 2 + 1 = 5. refresh uses the
      // same arithmetic.
      fields_[entry * 2 + axis] = edit;
      grid->addWidget(edit, entry, 1 + axis * 2);
    }
    grid->addWidget(new QLabel(QStringLiteral(":"), content), entry, 2);
  }
  // Has to follow the loop, since it writes through all eight field pointers.
  refresh();
  fitToContent();
}

// ratios() is built anew for each value on the current parameters, so the fields show what is
// stored now and not a copy from when the pop-up was made.
void ODUserDefinedAspectRatiosPopup::refresh() {
  for (int entry = 0; entry < 4; ++entry) {
    fields_[entry * 2]->setText(QString::number(ratios().aspectX(entry)));
    fields_[entry * 2 + 1]->setText(QString::number(ratios().aspectY(entry)));
  }
}

}  // namespace od
