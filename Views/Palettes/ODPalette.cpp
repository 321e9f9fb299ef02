/*
 * Keeps the application's palettes in one process-wide holder and saves their frames and
 * visibility in the user defaults. Constructing a palette lists it for the final deletion,
 * registers it with the holder under its autosave name and puts back its stored frame. From then
 * on Qt events drive it: moves and resizes save the frame, a close stores it as hidden, and
 * showing or hiding posts a notification. On "ODBridgeWillTerminate" the holder goes first and the
 * palettes are told afterwards, so code that asks for the holder must accept null.
 */
#include "Views/Palettes/ODPalette.h"

#include <QPointer>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <algorithm>
#include <QMoveEvent>
#include <QShowEvent>
#include <QResizeEvent>
#include <cstdio>
#include <memory>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

// ---- The holder ----------------------------------------------------------------------

namespace {
struct HolderState {
  std::unique_ptr<ODPaletteHolder> holder;
  bool terminated = false;
  std::uint64_t token = 0;
};
// The static observer is registered once, on the first call, and stays for the life of the
// process. It only clears the terminated flag; the next sharedHolder call then makes a fresh
// holder.
HolderState& holderState() {
  static HolderState state;
  // A core started again in the same process (the test fixtures do) may have palettes
  // again; the program itself starts its core once.
  static const std::uint64_t restart = ODNotificationCenter::defaultCenter().addObserver(
      "ODBridgeDidInitialize", [](const std::string&, ODNotificationCenter::Sender) { state.terminated = false; });
  (void)restart;
  return state;
}
}  // namespace

ODPaletteHolder* ODPaletteHolder::sharedHolder() {
  HolderState& state = holderState();
  if (state.terminated) return nullptr;
  if (!state.holder) {
    state.holder = std::make_unique<ODPaletteHolder>();
    // The token is kept because bridgeWillTerminate removes this observer; a holder made after a
    // restart registers its own again.
    state.token = ODNotificationCenter::defaultCenter().addObserver(
        "ODBridgeWillTerminate", [](const std::string&, ODNotificationCenter::Sender) { bridgeWillTerminate(); });
  }
  return state.holder.get();
}

// A deleted palette leaves a null QPointer in its entry, so the answer is null as for an unknown
// name, and sharedInstance then makes a new one.
ODPalette* ODPaletteHolder::paletteForName(const std::string& name) const {
  for (const auto& [key, palette] : storage_)
    if (key == name) return palette.data();
  return nullptr;
}

// Names are unique: a second palette of the same name takes over the entry and its place in the
// order, and the first is no longer reachable through the holder.
void ODPaletteHolder::setPalette(ODPalette* palette, const std::string& name) {
  for (auto& [key, stored] : storage_)
    if (key == name) {
      stored = palette;
      return;
    }
  storage_.emplace_back(name, palette);
}

std::vector<ODPalette*> ODPaletteHolder::palettes() const {
  std::vector<ODPalette*> all;
  for (const auto& entry : storage_)
    if (entry.second) all.push_back(entry.second.data());
  return all;
}

void ODPaletteHolder::bridgeWillTerminate() {
  HolderState& state = holderState();
  if (state.terminated) return;
  ODNotificationCenter::defaultCenter().removeObserver(state.token);
  // Copied first: a palette's answer must not meet a holder half taken apart.
  const std::vector<ODPalette*> all = state.holder ? state.holder->palettes() : std::vector<ODPalette*>{};
  // Set before the palettes are told, so that one asking for a shared palette while it answers
  // gets null instead of bringing a new holder to life.
  state.terminated = true;
  state.holder.reset();
  for (ODPalette* palette : all) palette->prepareToTerminate();
}

bool ODPaletteHolder::isTerminated() { return holderState().terminated; }

// ---- Palettes ------------------------------------------------------------------------

namespace {

/// Every palette made, for its deletion at the end (held weakly: a palette may go first).
std::vector<QPointer<ODPalette>>& madePalettes() {
  // Allocated once and never freed, so the list outlives the destruction of other static objects
  // at exit.
  static auto& made = *new std::vector<QPointer<ODPalette>>;
  return made;
}

}  // namespace

void ODPalette::deleteAllPalettes() {
  std::vector<QPointer<ODPalette>> made;
  // Swapped out first, so the loop walks a list that no constructor can add to. A palette that
  // went earlier, even during this loop, reads as null, and deleting null does nothing.
  made.swap(madePalettes());
  for (const QPointer<ODPalette>& palette : made) delete palette.data();
}

ODPalette::ODPalette(std::string autosaveFrameName, QWidget* parent)
    : ODNotBecomeKeyPanel(parent), autosaveName_(std::move(autosaveFrameName)) {
  // A palette is a tool window that the window manager frames: its title bar moves it and
  // its close button closes it, as on every Linux desktop. A palette that draws a title
  // strip of its own (the toolbox) goes without.
  setWindowFlag(Qt::FramelessWindowHint, false);
  madePalettes().emplace_back(this);
  // For classes reached through sharedInstance the autosave name must equal kClassName, as that is
  // the name looked up later.
  if (ODPaletteHolder* holder = ODPaletteHolder::sharedHolder()) holder->setPalette(this, autosaveName_);
  const auto stored = UserDefaults::standardUserDefaults().stringForKey(autosaveName_ + "Frame");
  double x = 0, y = 0, w = 0, h = 0;
  // The text is "x y width height", such as "100 200 300 400". Fewer than four numbers, or a size
  // that is not positive or reaches 100000, leaves the palette at its default frame.
  if (stored && std::sscanf(stored->c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) == 4 && w > 0 && h > 0 && w < 1e5 &&
      h < 1e5) {
    // While this is set saveFrame does nothing, so putting a frame back does not write it again.
    restoring_ = true;
    setWindowFrame(CGRectMake(x, y, w, h));
    restoring_ = false;
  }
  // A palette made after the holder went still hears the shut-down once.
  if (ODPaletteHolder::isTerminated()) {
    terminateToken_ = ODNotificationCenter::defaultCenter().addObserver(
        "ODBridgeWillTerminate", [this](const std::string&, ODNotificationCenter::Sender) { prepareToTerminate(); });
  }
}

ODPalette::~ODPalette() {
  if (terminateToken_) ODNotificationCenter::defaultCenter().removeObserver(terminateToken_);
}

void ODPalette::setIsPaletteVisibleByDefault(bool visible) {
  UserDefaults::standardUserDefaults().setBool(visible, autosaveName_ + "Visible");
}

// Palettes already hidden are passed over, so their stored flag stays as it was.
void ODPalette::hideAllPalettes() {
  ODPaletteHolder* holder = ODPaletteHolder::sharedHolder();
  if (!holder) return;
  for (ODPalette* p : holder->palettes())
    if (p->isVisible()) {
      p->hidePalette();
      // Must follow hidePalette, which stores false; the true written here is what
      // showDefaultPalettes looks for.
      p->setIsPaletteVisibleByDefault(true);
    }
}

void ODPalette::showDefaultPalettes() {
  ODPaletteHolder* holder = ODPaletteHolder::sharedHolder();
  if (!holder) return;
  for (ODPalette* p : holder->palettes())
    if (p->isPaletteVisibleByDefault()) p->showPalette();
}

bool ODPalette::isDefaultPalettesShowen() {
  ODPaletteHolder* holder = ODPaletteHolder::sharedHolder();
  if (!holder) return true;
  for (ODPalette* p : holder->palettes())
    if (p->isPaletteVisibleByDefault() && !p->isVisible()) return false;
  return true;
}

// A palette that is not shown is left unmarked, so showAgain does not open one that was hidden
// before.
void ODPalette::temporaryHide() {
  if (!isVisible()) return;
  isTemporaryHidden_ = true;
  hide();
}

void ODPalette::showAgain() {
  if (!isTemporaryHidden_) return;
  isTemporaryHidden_ = false;
  showPalette();
}

CGRect ODPalette::constrainFrameRectToScreensVisibleFrame(CGRect r, const std::vector<CGRect>& frames,
                                                         CGRect mainVisibleFrame) {
  CGRect v = mainVisibleFrame;
  double best = 0;
  for (const CGRect& f : frames) {
    const CGRect i = CGRectIntersection(r, f);
    const double area = CGRectIsNull(i) ? 0 : i.size.width * i.size.height;
    if (area > best) {
      best = area;
      v = f;
    }
  }
  // First moved left and down to fit, then right and up, so the left and bottom edges win; only
  // what still sticks out is cut. In a visible frame 1920 wide starting at 0, a rectangle at x
  // 1800 and 300 wide moves to 1620. One 2500 wide at x 0 goes to -580, back to 0, and is cut to
  // 1920.
  if (CGRectGetMaxX(r) > CGRectGetMaxX(v)) r.origin.x -= CGRectGetMaxX(r) - CGRectGetMaxX(v);
  if (CGRectGetMaxY(r) > CGRectGetMaxY(v)) r.origin.y -= CGRectGetMaxY(r) - CGRectGetMaxY(v);
  if (r.origin.x < v.origin.x) r.origin.x = v.origin.x;
  if (r.origin.y < v.origin.y) r.origin.y = v.origin.y;
  if (CGRectGetMaxX(r) > CGRectGetMaxX(v)) r.size.width -= CGRectGetMaxX(r) - CGRectGetMaxX(v);
  if (CGRectGetMaxY(r) > CGRectGetMaxY(v)) r.size.height -= CGRectGetMaxY(r) - CGRectGetMaxY(v);
  return r;
}

CGRect ODPalette::constrainFrameRectToScreensVisibleFrame(CGRect r) {
  const QScreen* primary = QGuiApplication::primaryScreen();
  const double h = primary ? primary->geometry().height() : 0.0;
  std::vector<CGRect> frames;
  for (const QScreen* screen : QGuiApplication::screens())
    frames.push_back(kitViewRect(QRectF(screen->availableGeometry()), h));
  return constrainFrameRectToScreensVisibleFrame(r, frames, mainScreenVisibleFrame());
}

void ODPalette::constrainFrameToScreensVisibleFrame() {
  const CGRect f = windowFrame();
  const CGRect c = constrainFrameRectToScreensVisibleFrame(f);
  // An unchanged frame is not set again, which spares a needless window move.
  if (!(c == f)) setWindowFrame(c);
}

void ODPalette::closeEvent(QCloseEvent* event) {
  // Closing does not pass through hidePalette, so the flag has to be stored here.
  setIsPaletteVisibleByDefault(false);
  ODNotBecomeKeyPanel::closeEvent(event);
}

bool ODPalette::isPaletteVisibleByDefault(bool defaultValue) const {
  // Asks for the object first, because a bool alone could not tell a stored false from no entry.
  const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(autosaveName_ + "Visible");
  return v.isNull() ? defaultValue : UserDefaults::standardUserDefaults().boolForKey(autosaveName_ + "Visible");
}

bool ODPalette::hasStoredFrame() const {
  return UserDefaults::standardUserDefaults().stringForKey(autosaveName_ + "Frame").has_value();
}

void ODPalette::showPalette() {
  show();
  UserDefaults::standardUserDefaults().setBool(true, autosaveName_ + "Visible");
}

void ODPalette::hidePalette() {
  hide();
  // A palette hidden for the moment keeps its stored flag.
  if (!isTemporaryHidden_) UserDefaults::standardUserDefaults().setBool(false, autosaveName_ + "Visible");
}

void ODPalette::saveFrame() {
  // Frames are stored only while the palette is shown and the move is not the palette's own. The
  // %g below keeps six significant digits, so 1234.5 survives whole.
  if (restoring_ || !isVisible()) return;
  const CGRect f = windowFrame();
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g %g", f.origin.x, f.origin.y, f.size.width, f.size.height);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(std::string(text)), autosaveName_ + "Frame");
}

void ODPalette::showEvent(QShowEvent* event) {
  // Wherever its place came from (stored, beside a window, made up), the palette opens
  // with its whole frame on a screen.
  // That move is no place of the user's: it is not stored as the palette's own.
  if (!event->spontaneous()) {
    // The earlier value is put back, not plain false, so a restore already under way stays marked.
    const bool restoring = restoring_;
    restoring_ = true;
    keepFrameInWorkArea(this);
    restoring_ = restoring;
  }
  ODNotBecomeKeyPanel::showEvent(event);
  ODNotificationCenter::defaultCenter().postNotificationName(kVisibilityDidChangeNotification, this);
}

void ODPalette::hideEvent(QHideEvent* event) {
  ODNotBecomeKeyPanel::hideEvent(event);
  ODNotificationCenter::defaultCenter().postNotificationName(kVisibilityDidChangeNotification, this);
}

void ODPalette::moveEvent(QMoveEvent* event) {
  ODNotBecomeKeyPanel::moveEvent(event);
  saveFrame();
}

void ODPalette::resizeEvent(QResizeEvent* event) {
  ODNotBecomeKeyPanel::resizeEvent(event);
  saveFrame();
}

}  // namespace od
