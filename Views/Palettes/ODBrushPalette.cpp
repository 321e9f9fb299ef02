/*
 * Chooses, places and fills the settings palettes of the brush tools 28 to 33. Showing one hides
 * the others, takes the shared corner from the user defaults and lets brushPaletteFrame fit it to
 * a screen; moving a visible one writes that corner back. Each retouching palette's constructor
 * calls buildFields, which pairs labels with the tool's field table. Edits go to the user
 * defaults, and observers on the same keys bring changes back through refresh, so the defaults
 * hold the state and the widgets merely show it.
 */
#include "Views/Palettes/ODBrushPalette.h"

#include <algorithm>

#include <QApplication>
#include <QFormLayout>
#include <QMainWindow>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Palettes/ODBrushPalettes.h"
#include "Views/Palettes/ODSoftBrushPalette.h"

namespace od {

// ---- The brush palettes as one family ---------------------------------------------------------

ODBrushPalette* ODBrushPalette::brushPaletteForTool(int tool, bool create) {
  // With create false nothing is built, so showBrushPaletteForTool can look through the whole
  // family without making palettes that were not used yet.
  switch (tool) {
    case 28: return create ? static_cast<ODBrushPalette*>(ODSoftBrushPalette::sharedInstance()) : ODSoftBrushPalette::sharedInstanceIfExists();
    case 29: return create ? static_cast<ODBrushPalette*>(ODDodgeBrushPalette::sharedInstance()) : ODDodgeBrushPalette::sharedInstanceIfExists();
    case 30: return create ? static_cast<ODBrushPalette*>(ODBurnBrushPalette::sharedInstance()) : ODBurnBrushPalette::sharedInstanceIfExists();
    case 31: return create ? static_cast<ODBrushPalette*>(ODBlurBrushPalette::sharedInstance()) : ODBlurBrushPalette::sharedInstanceIfExists();
    case 32: return create ? static_cast<ODBrushPalette*>(ODSharpenBrushPalette::sharedInstance()) : ODSharpenBrushPalette::sharedInstanceIfExists();
    case 33: return create ? static_cast<ODBrushPalette*>(ODSpongeBrushPalette::sharedInstance()) : ODSpongeBrushPalette::sharedInstanceIfExists();
    default: return nullptr;
  }
}

namespace {

// The visible frames of the screens (y upward from the primary screen's bottom).
std::vector<CGRect> screensVisibleFrames() {
  // This height is the base line for turning Qt's y-downward screen rectangles upward, so the same
  // primary screen has to serve for the frames of all screens.
  const QScreen* primary = QGuiApplication::primaryScreen();
  const double h = primary ? primary->geometry().height() : 0.0;
  std::vector<CGRect> frames;
  for (const QScreen* screen : QGuiApplication::screens()) frames.push_back(kitViewRect(QRectF(screen->availableGeometry()), h));
  return frames;
}

/// The first place of a brush palette that has none stored: at the right of the front
/// window's screen, below that window's menu bar (the toolkit's default is the screen's
/// top-left corner, over the first window's menus).
CGRect firstBrushPaletteFrame(const QWidget& palette) {
  const QWidget* front = QApplication::activeWindow();
  // The palette itself may be the active window; it says nothing about where the user works, so
  // the primary screen is used then.
  if (front == &palette) front = nullptr;
  const QScreen* screen = front && front->screen() ? front->screen() : QGuiApplication::primaryScreen();
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The empty rectangle tells the caller to keep the palette's own frame.
  if (!screen || !primary) return CGRectZero;
  const QRect area = screen->availableGeometry();
  int top = area.top();
  // The cast gives null for a null front window as well as for one that is no main window; the top
  // of the available area then stands.
  if (const auto* main = qobject_cast<const QMainWindow*>(front); main && main->menuWidget())
    top = std::max(top, main->menuWidget()->mapToGlobal(QPoint(0, main->menuWidget()->height())).y());
  // Room for the window manager's title bar above the palette.
  const QRect place(area.right() - palette.width() - 24, top + 32, palette.width(), palette.height());
  // On a 1920 × 1080 primary screen, with a menu bar ending at 50 and a palette of 200 × 300,
  // place starts at (1919 - 200 - 24, 82) = (1695, 82). Turned upward its y is 1080 - 82 - 300 =
  // 698.
  return kitViewRect(QRectF(place), primary->geometry().height());
}

}  // namespace

ODBrushPalette* ODBrushPalette::showBrushPaletteForTool(int tool) {
  ODBrushPalette* chosen = brushPaletteForTool(tool, true);
  // Runs before the null test below, so choosing a tool without a brush palette still hides the
  // one showing.
  for (int t = 28; t <= 33; ++t)
    if (ODBrushPalette* p = brushPaletteForTool(t, false); p && p != chosen && p->isVisible()) p->hidePalette();
  if (!chosen) return nullptr;
  // A palette never sized yet takes its layout's size before its frame is read (a
  // window's frame before its first showing is the toolkit's default, not its own).
  if (!chosen->testAttribute(Qt::WA_Resized)) chosen->adjustSize();
  const CGRect own = chosen->windowFrame();
  const std::optional<std::string> corner = UserDefaults::standardUserDefaults().stringForKey(kBrushPalettePositionKey);
  CGRect start = own;
  // The computed first place applies just when nothing else decides: no shared corner, no frame
  // stored for this palette, and the palette not on screen already.
  if (!corner && !chosen->hasStoredFrame() && !chosen->isVisible())
    if (const CGRect first = firstBrushPaletteFrame(*chosen); !CGRectIsEmpty(first)) start = first;
  const CGRect frame = brushPaletteFrame(corner, start, screensVisibleFrames());
  // Placed before it is shown: moveEvent ignores moves of a hidden palette, so this one is not
  // written back as the shared corner.
  if (!(frame == own)) chosen->setWindowFrame(frame);
  chosen->showPalette();
  return chosen;
}

void ODBrushPalette::moveEvent(QMoveEvent* event) {
  ODPalette::moveEvent(event);
  // Moving a shown brush palette moves them all: the next one opens at this corner.
  if (!isVisible()) return;
  // With y upward the top edge is origin.y + height. A frame (100, 300, 200, 250) is stored as
  // "{100, 550}", and a palette 400 high then opens at y = 150 with the same top-left corner.
  const CGRect f = windowFrame();
  UserDefaults::standardUserDefaults().setObject(
      PropertyValue(stringFromPoint(CGPointMake(f.origin.x, f.origin.y + f.size.height))), kBrushPalettePositionKey);
}

// ---- Fields -------------------------------------------------------------------------------------

namespace {

// The null test keeps a missing setting apart from a stored 0, which is a real value for hardness
// or opacity. The result is in stored units, not in those of the field.
double storedNumber(const ODBrushNumberField& f) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  return d.objectForKey(f.key).isNull() ? f.registeredDefault : d.doubleForKey(f.key);
}

}  // namespace

void ODBrushPalette::buildFields(int tool, const QStringList& numberLabels, const QString& choiceLabel,
                                 const QStringList& choices) {
  const std::optional<ODBrushPaletteFields> table = brushPaletteFieldsForTool(tool);
  // A tool without a table leaves the palette without layout or fields.
  if (!table) return;
  setWindowFlag(Qt::FramelessWindowHint, false);
  auto* form = new QFormLayout(this);
  // Labels and table entries are matched by position alone, and the shorter list ends the loop.
  // Changing the order on one side means changing it on the other.
  for (std::size_t i = 0; i < table->numbers.size() && i < std::size_t(numberLabels.size()); ++i) {
    const QString& label = numberLabels[int(i)];
    auto* edit = new QLineEdit(this);
    // numberField finds the edit by this name, so the label doubles as its lookup key.
    edit->setAccessibleName(label);
    edit->setFixedWidth(70);
    form->addRow(label, edit);
    // Copied so that the handler can keep it by value; the table is gone when this function
    // returns.
    const ODBrushNumberField field = table->numbers[i];
    // A typed number is stored at once, within its range; a text that is no number shows
    // the stored value again.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
      // For spacing, "250%" is read as 250, brought down to 200 and stored as 200 × 0.01 = 2.
      if (auto v = field.format.valueForText(edit->text().trimmed().toStdString()))
        UserDefaults::standardUserDefaults().setDouble(field.storedValueForShown(*v), field.key);
      // Runs for good and bad input alike: the field above then reads "200%", and a text that was
      // refused gives way to the stored value.
      refresh();
    });
    numbers_.push_back({edit, field});
  }
  // The combo index is what gets stored, so the labels must match the table's count exactly;
  // otherwise no choice field is made.
  if (table->choice && choices.size() == table->choice->count) {
    choiceField_ = table->choice;
    choice_ = new QComboBox(this);
    choice_->setAccessibleName(choiceLabel);
    choice_->addItems(choices);
    form->addRow(choiceLabel, choice_);
    const ODBrushChoiceField field = *table->choice;
    // The activated signal comes from the user's choice and not from setCurrentIndex, so refresh
    // doesn't write a setting back.
    connect(choice_, &QComboBox::activated, this, [field](int index) {
      if (index >= 0 && index < field.count) UserDefaults::standardUserDefaults().setInteger(index, field.key);
    });
  }
  // A value changed elsewhere (a stored tool setting applied, say) shows at once.
  QPointer<ODBrushPalette> self = this;
  // AutoConnection runs the refresh directly on the palette's own thread and queues it from
  // another one. The palette is looked at again inside because a queued call runs later, when it
  // may be hidden. A hidden palette skips the work, since showEvent refreshes it.
  const auto follow = [self](const std::string&) {
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self] { if (self && self->isVisible()) self->refresh(); }, Qt::AutoConnection);
  };
  for (const NumberBinding& b : numbers_)
    observations_.push_back(addUserDefaultsObserver(UserDefaults::standardUserDefaults(), b.field.key, follow));
  if (choiceField_)
    observations_.push_back(addUserDefaultsObserver(UserDefaults::standardUserDefaults(), choiceField_->key, follow));
  refresh();
}

// The observers are registered outside this object, so each token has to be given back here or the
// callbacks would stay registered after the palette is gone.
ODBrushPalette::~ODBrushPalette() {
  for (std::uint64_t token : observations_) removeUserDefaultsObserver(token);
}

void ODBrushPalette::refresh() {
  // Setting the text from code doesn't emit editingFinished, so showing a value doesn't store it
  // again.
  for (const NumberBinding& b : numbers_)
    b.edit->setText(QString::fromStdString(b.field.format.textForValue(b.field.shownValueForStored(storedNumber(b.field)))));
  if (choice_ && choiceField_) {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    const long long stored = d.objectForKey(choiceField_->key).isNull() ? choiceField_->registeredDefault
                                                                         : d.integerForKey(choiceField_->key);
    // Listeners to the combo's index changes stay quiet while a stored value is shown.
    const QSignalBlocker quiet(choice_);
    choice_->setCurrentIndex(choiceField_->shownIndexForStored(stored));
  }
}

QLineEdit* ODBrushPalette::numberField(const QString& name) const {
  for (const NumberBinding& b : numbers_)
    if (b.edit->accessibleName() == name) return b.edit;
  return nullptr;
}

QComboBox* ODBrushPalette::choiceField(const QString& name) const {
  return choice_ && choice_->accessibleName() == name ? choice_ : nullptr;
}

void ODBrushPalette::showEvent(QShowEvent* event) {
  // Catches up with changes made while the palette was hidden, before it appears.
  refresh();
  ODPalette::showEvent(event);
}

// ---- The five palettes ----------------------------------------------------------------------------

namespace {

// The order follows the numbers in the table for tools 29 and 30, because buildFields pairs them
// by position.
QStringList exposureLabels() {
  return {QObject::tr("Diameter:"), QObject::tr("Hardness:"), QObject::tr("Spacing:"), QObject::tr("Opacity:"),
          QObject::tr("Exposure:")};
}
// The same order rule holds here for tools 31 to 33.
QStringList strengthLabels() {
  return {QObject::tr("Radius:"), QObject::tr("Smoothness:"), QObject::tr("Spacing:"), QObject::tr("Opacity:"),
          QObject::tr("Strength:")};
}
// The tonal ranges by stored value: brightening (scaling, the light tones most), the
// middle tones (gamma) and the shadows.
QStringList tonalRanges() { return {QObject::tr("Highlights"), QObject::tr("Midtones"), QObject::tr("Shadows")}; }

}  // namespace

ODDodgeBrushPalette::ODDodgeBrushPalette() : ODDodgeBrushPalette(kClassName, 29, tr("Dodge")) {}

ODDodgeBrushPalette::ODDodgeBrushPalette(const char* name, int tool, const QString& title) : ODBrushPalette(name) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);
  // The three ranges match the table's count of 3, and their positions are the stored values 0, 1
  // and 2.
  buildFields(tool, exposureLabels(), tr("Range:"), tonalRanges());
}

ODBurnBrushPalette::ODBurnBrushPalette() : ODDodgeBrushPalette(kClassName, 30, tr("Burn")) {}

ODBlurBrushPalette::ODBlurBrushPalette() : ODBlurBrushPalette(kClassName, 31, tr("Blur")) {}

ODBlurBrushPalette::ODBlurBrushPalette(const char* name, int tool, const QString& title) : ODBrushPalette(name) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(title);
  // The tables for blur and sharpen have no choice, so the empty label and list go unused.
  buildFields(tool, strengthLabels(), QString(), {});
}

ODSharpenBrushPalette::ODSharpenBrushPalette() : ODBlurBrushPalette(kClassName, 32, tr("Sharpen")) {}

ODSpongeBrushPalette::ODSpongeBrushPalette() : ODBrushPalette(kClassName) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Sponge"));
  // Stored 0 is the first mode and 1 the second, so swapping these labels would change what
  // existing settings mean.
  buildFields(33, strengthLabels(), tr("Mode:"), {tr("Saturate"), tr("Desaturate")});
}

}  // namespace od
