/*
 * Carries out the commands that change a picture's size, canvas, margins, borders and colours, and
 * builds their menus. An action name enters performSizeAction, which tries the crop presets, then
 * the guarded commands, then those with their own function. Most dialogs are modal and their
 * result is applied straight after; margins and the two colour commands use a modeless dialog,
 * held by a ModelessDelegate that blocks the image window and applies the result on OK. Text
 * objects live outside the bitmap, so a command either flattens them first or moves them along
 * with the image. The last used scale is read from the stored defaults.
 */
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QGuiApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QObject>
#include <cmath>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODFindAndReplaceColorsDialog.h"
#include "Controllers/Dialogs/ODSwapColorDialog.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/PreferenceHooks.h"

namespace od {
namespace {

// Null when the window has no picture, so callers test it first. The shared pointer also keeps the
// data alive while a modal dialog runs.
std::shared_ptr<ODImageDocumentDataBridge> dataOf(ODImageDocumentWindowController& window) {
  return window.state().imageDocumentData();
}

// Maps components from 0..1 to 0..65535, rounding to the nearest: 0.5 gives 32768. Values outside
// are clamped, and a NaN or infinity becomes 0 before rounding, since lround has no defined result
// for them. The alpha is dropped.
RGBColor coreColor(const ArchivedColor& c) {
  const auto component = [](double v) {
    return UInt16(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 65535.0));
  };
  return RGBColor{component(c.red), component(c.green), component(c.blue)};
}

// The way back from coreColor, with full opacity. The divisor is a double because an integer
// division would turn all but the full value into 0.
std::shared_ptr<ArchivedColor> archivedColor(RGBColor c) {
  return ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
}

// The text objects follow the old image to its place in the new canvas.
void moveTexts(ODImageDocumentWindowController& window, double dx, double dy) {
  // Resizes that leave the image where it was end here, before any text is set.
  if (dx == 0 && dy == 0)
    return;
  for (const std::shared_ptr<ODText>& text : window.state().textArray()) {
    if (!text)
      continue;
    CGRect r = text->rect();
    r.origin.x += dx;
    r.origin.y += dy;
    text->setRect(r);
  }
}

QString closeDialogFirst() { return QObject::tr("Close the dialog open on this picture first"); }

// The image window's own controls (not its child dialogs) take input or not.
void setHostInputEnabled(QMainWindow* host, bool enabled) {
  // The content and the menu bar are switched one by one and the host itself is left alone,
  // because Qt disables a widget's children with it and the dialog's window can be one of them.
  if (QWidget* content = host->centralWidget())
    validateWithReason(content, enabled, closeDialogFirst());
  if (QMenuBar* bar = host->menuBar())
    validateWithReason(bar, enabled, closeDialogFirst());
}

// While a colour dialog is open beside its window, the window's picture works as an
// eyedropper for it: a press or a drag with the left button in the picture hands the
// dialog the colour and palette index under the pointer; every other input to the
// window's content is held back, as the window takes no commands meanwhile.
class ColourPickFilter final : public QObject {
 public:
  // The filter is installed on the application, so it sees an event before the widget it is meant
  // for; eventFilter then narrows it to the host window. Without a scroll view there is no
  // viewport to pick in, but input is still held back.
  ColourPickFilter(ODImageDocumentWindowController& window, ODTwoColourWellsDialog* dialog)
      : window_(&window), host_(window.window()), dialog_(dialog) {
    // Owned by the dialog's delegate alone (no Qt parent), which ends it with the dialog.
    if (ODCentralScrollView* scroll = window.scrollView()) {
      viewport_ = scroll->viewport();
      const QImage eyedropper = imageNamed("Eyedropper");
      // The point that picks lies 2 pixels from the left and 17 from the top of the eyedropper
      // picture. A plain cross serves when that picture cannot be loaded.
      viewport_->setCursor(eyedropper.isNull() ? QCursor(Qt::CrossCursor) : QCursor(QPixmap::fromImage(eyedropper), 2, 17));
    }
    qApp->installEventFilter(this);
  }
  ~ColourPickFilter() override {
    qApp->removeEventFilter(this);
    // The guarded pointer is null when the viewport has gone before the filter.
    if (viewport_) viewport_->unsetCursor();
  }

  /// The colour under a viewport point (y down) goes to the dialog's current well.
  void pickAt(QPointF viewportPoint) {
    ODCentralScrollView* scroll = window_->scrollView();
    auto data = dataOf(*window_);
    if (!scroll || !scroll->imageView() || !data || !dialog_) return;
    // The point passes from the viewport to the view, which takes the scrolling into account, and
    // then to image pixels, left unrounded so that the bounds test sees the exact place.
    const CGPoint image =
        scroll->imageView()->imagePointFromViewPointWithoutRound(scroll->viewPointFromViewportPoint(viewportPoint));
    // The far edges are excluded: in an image 800 wide, 799.9 is inside and 800 is not. Written as
    // a negated "inside", the test also turns away a NaN. A drag that leaves the image keeps the
    // last colour picked.
    if (!(image.x >= 0 && image.y >= 0 && image.x < double(data->imageWidth()) && image.y < double(data->imageHeight())))
      return;
    // Stays 0 if the lookup writes no index.
    std::int64_t index = 0;
    const auto colour = data->getColorAndIndexAtPoint(image, &index);
    if (colour) dialog_->setCurrentColor(RGBColorOf(*colour), index);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The host is looked at through its own guard: events still come while the window
    // goes, when its controller may be gone already.
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* host = host_.data();
    // Dialogs and popup menus are windows of their own, so their events pass untouched although
    // the filter hears the whole application.
    if (!widget || !host || widget->window() != host) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // buttons() rather than button(): a move event names no single button, and only the set of
        // held buttons tells that this is a drag.
        if (widget == viewport_ && (mouse->buttons() & Qt::LeftButton)) pickAt(mouse->position());
        // Held back even when nothing was picked, so that the picture's own tools never see the
        // press.
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ContextMenu:
      case QEvent::Drop:
        return true;
      // Everything else goes on as usual, painting and the wheel among them, so the user can still
      // scroll to the place to pick from.
      default:
        return false;
    }
  }

 private:
  // A plain pointer without a guard; eventFilter looks at host_ before anything reaches it.
  ODImageDocumentWindowController* window_;
  QPointer<QWidget> host_;  // a widget's guard: the window may be mid-way through its end
  QPointer<ODTwoColourWellsDialog> dialog_;
  QPointer<QWidget> viewport_;
};

// Keeps a modeless dialog for its window while it is open and acts on its end: OK runs
// the result, both close it. The window finds it by the property's name.
class ModelessDelegate final : public QObject, public ODWindowControllerDelegate {
 public:
  using Finish = std::function<void(ODImageDocumentWindowController&, ODWindowController&)>;
  // The host window is the Qt parent, so the delegate, and with it the dialog, ends with the
  // window at the latest. The object name is what openModeless searches for.
  ModelessDelegate(ODImageDocumentWindowController& window, const char* property,
                   std::unique_ptr<ODWindowController> dialog, Finish finish)
      : QObject(window.window()), window_(&window), dialog_(std::move(dialog)), finish_(std::move(finish)) {
    setObjectName(QString::fromLatin1(property));
  }
  /// The image window closing under the dialog ends it here, while the dialog is still
  /// whole: its window hides (a field losing the focus then still finds its dialog) and
  /// nobody is told, for the image window is going.
  ~ModelessDelegate() override {
    // The order matters: the picker goes first because it points at the dialog and the window, and
    // the delegate is unset before hiding so that the dialog cannot call back into an object being
    // destroyed.
    picker_.reset();
    dialog_->setWindowControllerDelegate(nullptr);
    if (QDialog* w = dialog_->window()) w->hide();
  }
  /// The picture picks colours for the dialog while it is open.
  void pickColours() {
    // Has no effect for a dialog without the two colour wells.
    if (auto* wells = dynamic_cast<ODTwoColourWellsDialog*>(dialog_.get()))
      picker_ = std::make_unique<ColourPickFilter>(*window_, wells);
  }
  ColourPickFilter* picker() const { return picker_.get(); }
  ODWindowController* dialog() const { return dialog_.get(); }
  // The finish function runs only while the picture still exists, so the functions given to
  // showModeless use the data without testing it. The inner block closes the undo group before the
  // dialog is put away.
  void windowControllerDidFinish(ODWindowController*) override {
    // The dialog's OK applies the command: its registrations are the command's one step.
    if (finish_ && dataOf(*window_)) {
      const ODUndoGroupScope oneStep(commandUndoManager(*window_));
      finish_(*window_, *dialog_);
    }
    close();
  }
  void windowControllerDidCancel(ODWindowController*) override { close(); }

  // Shared by OK and Cancel. It gives the window its input back, hides the dialog and leaves the
  // deletion to the event loop.
  void close() {
    // The object lives on until the event loop deletes it. Without its name, a command given in
    // the meantime opens a new dialog and does not find this closed one.
    setObjectName(QString());
    picker_.reset();
    if (QMainWindow* host = window_->window()) {
      setHostInputEnabled(host, true);
      dialog_->stopShowingForHostWindow(host);
    }
    if (QDialog* w = dialog_->window())
      w->hide();
    // Not a direct delete: the call comes from the dialog that this object owns, which has to
    // return first.
    deleteLater();
  }

 private:
  ODImageDocumentWindowController* window_;
  std::unique_ptr<ODWindowController> dialog_;
  Finish finish_;
  std::unique_ptr<ColourPickFilter> picker_;
};

// Returns the open delegate or null. Only direct children are searched, which is where the
// constructor puts them.
ModelessDelegate* openModeless(ODImageDocumentWindowController& window, const char* property) {
  QMainWindow* host = window.window();
  return host ? host->findChild<ModelessDelegate*>(QString::fromLatin1(property), Qt::FindDirectChildrenOnly)
              : nullptr;
}

/// Shows the dialog beside the window, which takes no input meanwhile; at most one per
/// property (a second command brings the open one forward).
bool showModeless(ODImageDocumentWindowController& window, const char* property,
                  std::unique_ptr<ODWindowController> dialog, ModelessDelegate::Finish finish,
                  bool picksColours = false) {
  // False only when there is no host window; bringing forward a dialog already open counts as
  // success.
  QMainWindow* host = window.window();
  if (!host)
    return false;
  // The dialog passed in was built for nothing in this case and is destroyed on return; the open
  // one keeps what the user has entered.
  if (ModelessDelegate* open = openModeless(window, property)) {
    if (QDialog* w = open->dialog()->window())
      w->raise();
    return true;
  }
  // Owned by the host through the Qt parent, so the plain new needs no matching delete here.
  auto* delegate = new ModelessDelegate(window, property, std::move(dialog), std::move(finish));
  delegate->dialog()->setWindowControllerDelegate(delegate);
  // The image window stays visible but takes no input while the dialog is open; a colour
  // dialog takes clicks into its picture as colour picks.
  if (picksColours) {
    // The content stays enabled here and the filter holds back its input instead, since the
    // presses in the picture are needed as picks.
    if (QMenuBar* bar = host->menuBar()) validateWithReason(bar, false, closeDialogFirst());
    delegate->pickColours();
  } else {
    setHostInputEnabled(host, false);
  }
  // Shown only after the delegate is set and the window's input blocked, so that an early end is
  // heard and no command gets in between.
  delegate->dialog()->showForHostWindow(host);
  // A colour dialog goes beside its window where the screen has room, so that the
  // picture it picks from stays in view.
  if (QDialog* shown = delegate->dialog()->window(); picksColours && shown && host->screen()) {
    const QRect screen = host->screen()->availableGeometry(), frame = host->frameGeometry();
    const QSize size = shown->frameGeometry().size();
    // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1 on
    // both sides. Example: a frame ending at 1299 on a screen ending at 1919 has room for a dialog
    // 600 wide, as 1300 + 600 = 1900 is at most 1920; it goes to x = 1300. Otherwise the left side
    // is tried, and with no room there either the dialog stays where it opened.
    if (frame.right() + 1 + size.width() <= screen.right() + 1)
      shown->move(frame.right() + 1, frame.top());
    else if (frame.left() - size.width() >= screen.left())
      shown->move(frame.left() - size.width(), frame.top());
  }
  return true;
}

// Each name marks one kind of dialog and must stay distinct, or one command would bring another's
// dialog forward.
constexpr const char* kFindAndReplace = "findAndReplaceColorsDialog";
constexpr const char* kBordertrimize = "bordertrimizeDialog";
constexpr const char* kSwapColors = "swapColorsDialog";

// Can be null; callers then go on with a default of their own.
ODUserDefaultsBridge* recordDefaults() { return ODDialogState::recordDefaults(); }

/// Inserts the layers at the indexes as one undoable step of the document (its undo
/// removes them again, and so on), then refreshes the picture.
void insertLayersWithUndo(const std::weak_ptr<ODUndoManager>& undo, const std::weak_ptr<ODImageDocumentDataBridge>& weak,
                          const ODLayerList& layers, const std::vector<std::size_t>& indexes, bool insert) {
  // The undo step holds the document's data weakly, so a step left in the manager neither keeps a
  // closed picture alive nor touches it afterwards.
  auto data = weak.lock();
  if (!data)
    return;
  if (insert)
    data->insertLayersAtIndexes(layers, indexes);
  else
    data->removeLayersAtIndexes(indexes);
  // Registers the opposite step. An insertion registers a removal; when Undo runs that, it
  // registers the insertion again, which becomes Redo. The step holds the layers themselves, so
  // removed ones survive until they are put back.
  if (auto manager = undo.lock())
    manager->registerUndo([undo, weak, layers, indexes, insert] { insertLayersWithUndo(undo, weak, layers, indexes, !insert); });
  data->updateImageContextInternal();
}

// Makes and names the layer but does not add it to the picture; the caller inserts it, so that the
// insertion can be undone.
std::shared_ptr<ODBitmapLayer> newBorderLayer(ODImageDocumentDataBridge& data) {
  std::shared_ptr<ODBitmapLayer> layer = data.newBitmapLayer();
  if (!layer)
    return nullptr;
  layer->setVisible(true);
  layer->setName(data.findUniqueLayerNameForName(localizedText("Border Layer")));
  return layer;
}

// Empty when the window has no document; lock() then gives null and the undo work is skipped.
std::weak_ptr<ODUndoManager> undoOf(ODImageDocumentWindowController& window) {
  ODImageDocument* d = window.state().document();
  return d ? std::weak_ptr<ODUndoManager>(d->undoManagerRef()) : std::weak_ptr<ODUndoManager>();
}

void setUndoActionName(ODImageDocumentWindowController& window, const char* name) {
  if (auto manager = undoOf(window).lock())
    manager->setActionName(localizedText(name));
}

// Returns true once the dialog is accepted. The dialog itself hands nothing over: the size and
// kind are read from the stored defaults after it closes.
bool addBorder(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data || !ODAddBorderDialog::addBorderDialog()->runModalForHostWindow(window.window()))
    return false;
  ODUserDefaultsBridge* prefs = recordDefaults();
  const std::int64_t size = prefs ? prefs->integerForKey("borderSize") : 0;
  const std::int64_t kind = prefs ? prefs->integerForKey("borderKind") : 0;
  // How far the canvas grows on each side. A size of 9 gives 9 for kind 1, 4 for kind 2 (the half
  // is cut to a whole pixel) and 0 for any other kind.
  const std::int64_t grow = kind == 1 ? size : kind == 2 ? size / 2 : 0;
  const auto hasSelection = [&data] { return data->selectedBounds().size.width > 0 && data->selectedBounds().size.height > 0; };
  // Kept from before any change, because the steps below alter the picture; the texts' move asks
  // again at the end.
  const bool noSelection = !hasSelection();
  // The margins, the border layer, the border and the texts' move are one step of Undo.
  const std::shared_ptr<ODUndoManager> undo = undoOf(window).lock();
  // Must be matched by the end call below, so no early return may come in between. Without an undo
  // manager the border is still drawn.
  if (undo) undo->beginUndoGrouping();
  // Only a picture with several layers and no selection gets a layer of its own for the border.
  // The margins grow first, so that the new layer is made at the final size.
  if (noSelection && !data->isOneLayerImage()) {
    if (grow != 0)
      data->changeMarginsForTop(grow, grow, grow, grow);
    if (std::shared_ptr<ODBitmapLayer> layer = newBorderLayer(*data)) {
      insertLayersWithUndo(undoOf(window), data, {layer}, {0}, true);
      setUndoActionName(window, "Insert border layer");
    }
  }
  data->addBorder();
  // The old image now lies grow pixels from the left and the top, and the texts follow: kind 1
  // with a size of 20 moves them by 20 both ways. A border around a selection moves nothing.
  if (!hasSelection())
    moveTexts(window, double(grow), double(grow));
  if (undo) undo->endUndoGrouping();
  return true;
}

// Scales first, so that the layer made afterwards has the new size. A one-layer picture is
// finished after the scaling.
void scale1080pWithBorders(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  data.scale1080p(1);
  if (data.isOneLayerImage())
    return;
  std::shared_ptr<ODBitmapLayer> layer = newBorderLayer(data);
  if (!layer)
    return;
  layer->setImageAlphaContext(nullptr);
  if (CGContextRef c = layer->imageContext()) {
    const RGBColor back = data.toolBackColor();
    // Fills the whole layer with the tool's back colour, bringing the 16-bit components to the
    // 0..1 that Core Graphics takes.
    CGContextSetRGBFillColor(c, back.red / 65535.0, back.green / 65535.0, back.blue / 65535.0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, double(CGBitmapContextGetWidth(c)), double(CGBitmapContextGetHeight(c))));
  }
  // Goes in after the last layer: in a picture of three layers the index is 3.
  insertLayersWithUndo(undoOf(window), data.shared_from_this(), {layer}, {std::size_t(data.countOfLayers())}, true);
}

void smartTrim(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  CGRect rect = CGRectZero;
  data.smartTrimResultingRect(&rect);
  // A rectangle of four zeros means that nothing was trimmed. A trim at the far sides only has a
  // zero origin but a size, so it counts as done and moves no text.
  if (rect.origin.x != 0 || rect.origin.y != 0 || rect.size.width != 0 || rect.size.height != 0) {
    // What was cut off at the origin is the distance the texts move back: an origin of (12, 8)
    // shifts them by -12 and -8. Fractions are cut towards zero, so the texts move by whole
    // pixels.
    moveTexts(window, std::trunc(-rect.origin.x), std::trunc(-rect.origin.y));
    return;
  }
  ODAlertRequest alert;
  alert.message = localizedText("Ordalith wasn't able to detect any margins.");
  alert.informative = localizedText("Nothing was trimmed.");
  alert.hostWindow = window.hostWindow();
  interfaceServices().alert(alert);
}

// Texts follow the image by the same rule as in smartTrim, but a crop that gives no rectangle
// raises no alert.
void trimSelection(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  CGRect rect = CGRectZero;
  if (data.trimSelectionResultingRect(&rect))
    moveTexts(window, std::trunc(-rect.origin.x), std::trunc(-rect.origin.y));
  setUndoActionName(window, "Crop Selection");
}

// Opens the dialog and returns at once; the replacement runs later, when the delegate hears the
// OK.
void findReplaceColors(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  showModeless(window, kFindAndReplace, ODEditFindAndReplaceColorsDialog::editFindAndReplaceColorsDialog(data),
               [](ODImageDocumentWindowController& w, ODWindowController& dialog) {
                 auto target = dataOf(w);
                 // The cast rests on showModeless handing back the very dialog it was given two
                 // lines up; change both together.
                 auto& d = static_cast<ODEditFindAndReplaceColorsDialog&>(dialog);
                 // The chosen colours and indexes are stored in the picture too. These are the
                 // values swapColors reads to fill its own dialog, so the two commands share them.
                 target->setSwapColor1(d.searchColor());
                 target->setSwapColor2(d.replaceColor());
                 target->setSwapColor1Index(d.searchColorIndex());
                 target->setSwapColor2Index(d.replaceColorIndex());
                 ODUserDefaultsBridge* prefs = recordDefaults();
                 // Without stored preferences the tolerance is 0.
                 target->doReplaceColors(d.searchColor(), d.searchColorIndex(), d.replaceColor(),
                                         d.replaceColorIndex(), prefs ? prefs->integerForKey("findAndReplaceTolerance") : 0,
                                         1);
               },
               true);
}

// The dialog starts from the pair last kept in the picture, and OK writes the new pair back before
// swapping, so the next opening starts from it.
void swapColors(ODImageDocumentWindowController& window, ODImageDocumentDataBridge& data) {
  showModeless(window, kSwapColors,
               ODSwapColorDialog::swapColorDialog(data.bitsPerPixel(), data.swapColor1Index(), data.swapColor2Index(),
                                                  data.swapColor1(), data.swapColor2(), data.colorPalette()),
               [](ODImageDocumentWindowController& w, ODWindowController& dialog) {
                 auto target = dataOf(w);
                 auto& d = static_cast<ODSwapColorDialog&>(dialog);
                 target->setSwapColor1(d.swapColor1());
                 target->setSwapColor2(d.swapColor2());
                 target->setSwapColor1Index(d.swapColor1Index());
                 target->setSwapColor2Index(d.swapColor2Index());
                 // Takes the index before the colour, the other way round from doReplaceColors.
                 target->swapColor(d.swapColor1Index(), d.swapColor1(), d.swapColor2Index(), d.swapColor2());
               },
               true);
}

// A pair of zeros marks the ratio that whole numbers cannot express, one to the square root of
// two; the menu builder tests size1 for it to write the title.
struct CropPreset {
  const char* action;
  std::int32_t size1, size2;
};
// Serves both the action lookup and the "Crop to" menu, whose items appear in this order.
constexpr CropPreset kCropPresets[] = {
    {"pictureSizeCrop3x5:", 3, 5},  {"pictureSizeCrop4x6:", 4, 6},   {"pictureSizeCrop5x7:", 5, 7},
    {"pictureSizeCrop8x10:", 8, 10}, {"pictureSizeCrop9x13:", 9, 13}, {"pictureSizeCrop10x15:", 10, 15},
    {"pictureSizeCrop1x1:", 1, 1},  {"pictureSizeCrop1xSqrt2:", 0, 0}, {"pictureSizeCrop4x3:", 4, 3},
    {"pictureSizeCrop3x2:", 3, 2},
};

/// The guarded commands without a dialog: each runs after the text guard passes.
using Guarded = void (*)(ODImageDocumentWindowController&, ODImageDocumentDataBridge&);
// The command is a plain function pointer, so the lambdas in the table cannot capture anything and
// get all they need as arguments.
struct GuardedCommand {
  const char* action;
  Guarded run;
};
// These functions do not look at the text objects themselves; performSizeAction flattens the text
// before it calls one.
const GuardedCommand kGuarded[] = {
    {"pictureSizeScaleWithLastValues:",
     [](ODImageDocumentWindowController& w, ODImageDocumentDataBridge& d) {
       double width = 0, height = 0;
       getScaleWithLastValuesDimensions(w, &width, &height);
       ODUserDefaultsBridge* prefs = recordDefaults();
       const auto real = [prefs](const char* key) {
         const PropertyValue v = prefs ? prefs->valueForKey(key) : PropertyValue();
         const double* r = v.asReal();
         // A resolution that is not stored as a real number falls back to 72.
         return r ? *r : 72.0;
       };
       d.scaleImageForWidth(width, height, d.imageWidth(), d.imageHeight(), real("scaleRefXRes"), real("scaleRefYRes"));
     }},
    {"pictureSizeScaleToDesktop:", [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scaleToDesktop(); }},
    {"pictureSizeBurnIn:", [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.burnIn(true); }},
    {"pictureSizeScale1080pWithoutBorders:",
     [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scale1080p(0); }},
    {"pictureSizeScale1080pWithBorders:", scale1080pWithBorders},
    {"pictureSizeScale600x600:", [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scale600x600(0); }},
    {"pictureSizeScale1024x768:",
     [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scale1024x768(0); }},
    {"pictureSizeScale800x600:", [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scale800x600(0); }},
    {"pictureSizeScale640x480:", [](ODImageDocumentWindowController&, ODImageDocumentDataBridge& d) { d.scale640x480(0); }},
};

}  // namespace

// False means no picture or a cancelled dialog. When the flattening is refused the result is true
// all the same, although nothing was scaled.
bool pictureSizeScale(ODImageDocumentWindowController& window, bool usingLastValues) {
  auto data = dataOf(window);
  if (!data)
    return false;
  auto dialog = ODPictureSizeScaleDialog::pictureSizeScaleDialog(data->imageWidth(), data->imageHeight(),
                                                                 data->imageXDpi(), data->imageYDpi(),
                                                                 data->bitsPerPixel(), data->pictureType(),
                                                                 usingLastValues);
  if (!dialog->runModalForHostWindow(window.window()))
    return false;
  // Asked only after the dialog was accepted, so a cancel leaves the text objects editable.
  if (!window.state().flattenTextIfAvailable())
    return true;
  const ODPictureSizeScaleState& s = dialog->state();
  data->scaleImageForWidth(s.dimensionWidthInPixel(), s.dimensionHeightInPixel(), s.origWidth(), s.origHeight(),
                           s.sizeXResInInch(), s.sizeYResInInch());
  return true;
}

// Flattens and scales only after an accepted dialog, and returns true even when the flattening is
// refused.
bool pictureSizeScaleToPixelCount(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureSizeScaleToPixelCountDialog dialog(data->bitsPerPixel());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  if (window.state().flattenTextIfAvailable())
    data->scalePixelCount();
  return true;
}

// Unlike the scaling commands it does not flatten the text: the pixels keep their size, so moving
// the texts is enough.
bool pictureCanvasSize(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureCanvasSizeDialog dialog(data->imageWidth(), data->imageHeight(), data->imageXDpi(), data->imageYDpi(),
                                   data->bitsPerPixel());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  const ODPictureCanvasSizeState& s = dialog.state();
  // Read before the change, because the texts' shift comes from the difference between the new
  // size and the old one.
  const std::int64_t oldWidth = data->imageWidth(), oldHeight = data->imageHeight();
  data->changeCanvasSizeForWidth(s.outputWidthInPixel(), s.outputHeightInPixel(), s.position(),
                                 coreColor(*s.addedAreaColor()), s.transparentIfPossible());
  std::int64_t dx = 0, dy = 0;
  canvasTextShift(s.position(), s.outputWidthInPixel() - oldWidth, s.outputHeightInPixel() - oldHeight, &dx, &dy);
  moveTexts(window, double(dx), double(dy));
  return true;
}

// Whether the pixels are resampled is a stored preference, taken as yes when it was never set.
bool pictureResolution(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureResolutionDialog dialog(data->imageXDpi(), data->imageYDpi());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  data->changeResolutionForXDpi(dialog.state().xDpi(), dialog.state().yDpi(),
                                ODDialogState::boolDefault("ODResolutionChangeResample", true));
  return true;
}

// True says that the dialog is open, not that margins were changed; that happens on OK. The dialog
// is filled with the picture's size and background colour as they are now.
bool bordertrimize(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data || !window.window())
    return false;
  return showModeless(window, kBordertrimize,
                      std::make_unique<ODBordertrimizeDialog>(data->imageWidth(), data->imageHeight(), data->imageXDpi(),
                                                              data->imageYDpi(),
                                                              archivedColor(data->imageBackgroundColor())),
                      [](ODImageDocumentWindowController& w, ODWindowController& dialog) {
                        auto target = dataOf(w);
                        const ODBordertrimizeState& s = static_cast<ODBordertrimizeDialog&>(dialog).state();
                        const RGBColor colour = coreColor(*s.currentBackgroundColor());
                        // The colour is set before the margins change and once more after it, so
                        // it holds both while they are added and when the command ends.
                        target->setImageBackgroundColor(colour);
                        // The order is top, bottom, left, right.
                        target->changeMarginsForTop(s.topMarginSizeInPixel(), s.bottomMarginSizeInPixel(),
                                                    s.leftMarginSizeInPixel(), s.rightMarginSizeInPixel());
                        target->setImageBackgroundColor(colour);
                        // Only the left and top margins shift the old image; those at the right
                        // and bottom add area behind it.
                        moveTexts(w, double(s.leftMarginSizeInPixel()), double(s.topMarginSizeInPixel()));
                      });
}

// The dialog speaks in percent and the window in factors: a scale of 1.5 is shown as 150, and 150
// comes back as 1.5.
bool zoomAtProportional(ODImageDocumentWindowController& window) {
  if (!dataOf(window))
    return false;
  ODChangeSizeProportionalDialog dialog(window.state().imageScale() * 100.0);
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  window.state().setImageScale(dialog.state().displayFactor() / 100.0);
  return true;
}

// Here the dialog takes and returns plain factors, one per axis, so nothing is converted.
bool zoomAtNonProportional(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODChangeSizeNonProportionalDialog dialog(data->imageWidth(), data->imageHeight(), data->displayXFactor(),
                                           data->displayYFactor());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  window.state().zoomAtNonProportional(dialog.state().displayFactorX(), dialog.state().displayFactorY());
  return true;
}

// ---- Size, crop, border and colour-swap commands -------------------------------------

void canvasTextShift(std::int64_t position, std::int64_t dw, std::int64_t dh, std::int64_t* x, std::int64_t* y) {
  *x = 0;
  *y = 0;
  // An unknown position leaves both shifts at the zeros set above.
  if (position < 0 || position > 8)
    return;
  // The nine positions count row by row through a 3 x 3 grid. Position 5 is column 2, row 1: with
  // dw = 100 and dh = 50 the shift is x = 100 and y = 50 / 2 = 25. Halves are cut towards zero, so
  // a dw of -5 in the middle column gives -2.
  const std::int64_t column = position % 3, row = position / 3;
  *x = column == 0 ? 0 : column == 1 ? dw / 2 : dw;
  *y = row == 0 ? 0 : row == 1 ? dh / 2 : dh;
}

// Items 1 and 3 work from percentages, the others from pixels; with proportions kept, items 0 and
// 1 let the width lead and 2 and 3 the height. Example: a 4000 x 3000 image, item 1 and 50 percent
// give a width of 2000 and then a height of 2000 * 3000 / 4000 = 1500.
CGSize scaleWithLastValuesDimensions(const ODScaleLastValues& last, std::int64_t imageWidth, std::int64_t imageHeight) {
  double width = 0, height = 0;
  // Without a positive width percentage the stored pixels are used instead.
  if ((last.item == 1 || last.item == 3) && last.widthPercent > 0) {
    width = last.widthPercent * double(imageWidth) / 100;
    height = last.heightPercent * double(imageHeight) / 100;
  } else {
    width = double(last.widthPixel);
    height = double(last.heightPixel);
  }
  // The test on both sides also guards the divisions below against zero. The leading side is
  // rounded first and the division cuts the rest: a width of 100 for a 300 x 200 image gives a
  // height of 66.
  if (last.proportional && imageWidth > 0 && imageHeight > 0) {
    if (last.item == 0 || last.item == 1)
      height = double(std::llround(width) * imageHeight / imageWidth);
    else if (last.item == 2 || last.item == 3)
      width = double(std::llround(height) * imageWidth / imageHeight);
  }
  // A stored value below a pixel (or none at all) would ask the core for an empty image:
  // the dialog never lets a side go below one pixel, nor does this.
  const auto atLeastOne = [](double v) { return std::isfinite(v) && v >= 1 ? v : 1.0; };
  // Applied last, as the proportional step can itself reach zero: a 5000 x 20 image with a width
  // of 1 computes a height of 0, which becomes 1.
  return CGSizeMake(atLeastOne(width), atLeastOne(height));
}

// With nothing stored the item and all sizes are 0, which scaleWithLastValuesDimensions turns into
// a single pixel.
ODScaleLastValues storedScaleLastValues() {
  ODScaleLastValues last;
  last.item = ODDialogState::integerDefault("ODScaleLastEditedItem", 0);
  last.widthPercent = ODDialogState::doubleDefault("ODScaleLastWidthPercent", 0);
  last.heightPercent = ODDialogState::doubleDefault("ODScaleLastHeightPercent", 0);
  last.widthPixel = ODDialogState::integerDefault("ODScaleLastWidthPixel", 0);
  last.heightPixel = ODDialogState::integerDefault("ODScaleLastHeightPixel", 0);
  ODUserDefaultsBridge* prefs = recordDefaults();
  last.proportional = prefs && prefs->integerForKey("scaleProportional") != 0;
  return last;
}

// Both results are always written, with 1 x 1 when the window has no picture, so the pointers must
// not be null.
void getScaleWithLastValuesDimensions(ODImageDocumentWindowController& window, double* width, double* height) {
  auto data = dataOf(window);
  const CGSize size = data ? scaleWithLastValuesDimensions(storedScaleLastValues(), data->imageWidth(), data->imageHeight())
                           : CGSizeMake(1, 1);
  *width = size.width;
  *height = size.height;
}

// On an unknown action the two sizes are left as the caller set them.
bool cropPresetForAction(std::string_view action, std::int32_t* size1, std::int32_t* size2) {
  for (const CropPreset& preset : kCropPresets)
    if (action == preset.action) {
      *size1 = preset.size1;
      *size2 = preset.size2;
      return true;
    }
  return false;
}

// Null while the dialog is not open. The delegate keeps ownership, so the pointer is good only
// until the dialog closes.
ODWindowController* findAndReplaceColorsDialog(ODImageDocumentWindowController& window) {
  ModelessDelegate* open = openModeless(window, kFindAndReplace);
  return open ? open->dialog() : nullptr;
}
ODWindowController* bordertrimizeDialog(ODImageDocumentWindowController& window) {
  ModelessDelegate* open = openModeless(window, kBordertrimize);
  return open ? open->dialog() : nullptr;
}
ODWindowController* swapColorsDialog(ODImageDocumentWindowController& window) {
  ModelessDelegate* open = openModeless(window, kSwapColors);
  return open ? open->dialog() : nullptr;
}

// True means that the action is known, not that it changed the picture. Without a picture the
// answer is false for every action, even those named here.
bool performSizeAction(ODImageDocumentWindowController& window, std::string_view action, std::int64_t) {
  auto data = dataOf(window);
  if (!data)
    return false;
  std::int32_t size1 = 0, size2 = 0;
  if (cropPresetForAction(action, &size1, &size2)) {
    // A refused flattening skips the crop, but the action still counts as handled.
    if (window.state().flattenTextIfAvailable())
      data->cropImageToSize(size1, size2);
    return true;
  }
  for (const GuardedCommand& command : kGuarded)
    if (action == command.action) {
      // The one place where the table's commands get their text guard.
      if (window.state().flattenTextIfAvailable())
        command.run(window, *data);
      return true;
    }
  // The comma drops the command's own result, so that a cancelled dialog does not look like an
  // unknown action.
  if (action == "pictureSizeScale:") return pictureSizeScale(window, false), true;
  if (action == "pictureSizeScaleWithLastValuesDialog:") return pictureSizeScale(window, true), true;
  if (action == "pictureSizeScaleToPixelCount:") return pictureSizeScaleToPixelCount(window), true;
  if (action == "pictureCanvasSize:") return pictureCanvasSize(window), true;
  if (action == "bordertrimize:") return bordertrimize(window), true;
  if (action == "addBorder:") return addBorder(window), true;
  if (action == "smartTrim:") return smartTrim(window, *data), true;
  if (action == "trimSelection:") return trimSelection(window, *data), true;
  if (action == "findReplaceColors:") return findReplaceColors(window, *data), true;
  if (action == "pictureColorsSwapColors:") return swapColors(window, *data), true;
  return false;
}

void addImageSizeMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar)
    return;
  // The helper itself refers to currentWindow, but the two inner lambdas copy it, as they are
  // called long after this function has returned.
  const auto add = [&currentWindow](QMenu* menu, const QString& title, const char* action,
                                    std::function<void(ODImageDocumentWindowController&)> run) {
    QAction* item = menu->addAction(title);
    item->setData(QString::fromLatin1(action));
    // The item is also the connection's context, so the connection ends with it. The window is
    // asked for at each click, and nothing runs when there is none.
    QObject::connect(item, &QAction::triggered, item, [currentWindow, run] {
      if (ODImageDocumentWindowController* w = currentWindow())
        run(*w);
    });
    // Checked each time the menu shows: the item needs a current window with a picture at that
    // moment.
    validateOnShow(menu, item, [item, currentWindow] {
      ODImageDocumentWindowController* w = currentWindow();
      validateAwaiting(item, w && w->state().imageDocumentData(), ODAwaitedState::picture);
    });
  };
  // The menu for the two zoom items is found by its tag, not its title, which is translated. If no
  // menu has the tag, these items are left out and the rest is still built.
  for (QAction* top : bar->actions())
    if (top->property("tag").toInt() == 600 && top->menu()) {
      QMenu* view = top->menu();
      view->addSeparator();
      add(view, QObject::tr("Display Size..."), "zoomAtProportional:",
          [](ODImageDocumentWindowController& w) { zoomAtProportional(w); });
      add(view, QObject::tr("Free Display Size..."), "zoomAtNonProportional:",
          [](ODImageDocumentWindowController& w) { zoomAtNonProportional(w); });
      break;
    }
  static const std::vector<ODCommandMenuEntry> kEntries = {
      {"", "Scale...", "pictureSizeScale:"},
      {"", "Scale with Last Values...", "pictureSizeScaleWithLastValuesDialog:"},
      {"", "Scale with Last Values", "pictureSizeScaleWithLastValues:"},
      {"", "Scale to Pixel Count...", "pictureSizeScaleToPixelCount:"},
      {"", "Scale to Desktop", "pictureSizeScaleToDesktop:"},
      {"Scale to", "1920 × 1080", "pictureSizeScale1080pWithoutBorders:"},
      {"Scale to", "1920 × 1080 with Borders", "pictureSizeScale1080pWithBorders:"},
      {"Scale to", "600 × 600", "pictureSizeScale600x600:"},
      {"Scale to", "1024 × 768", "pictureSizeScale1024x768:"},
      {"Scale to", "800 × 600", "pictureSizeScale800x600:"},
      {"Scale to", "640 × 480", "pictureSizeScale640x480:"},
      {"", "Burn In", "pictureSizeBurnIn:"},
      {"", "Canvas Size...", "pictureCanvasSize:"},
      {"", "Resolution...", "pictureResolution:"},
      {"", "Margins...", "bordertrimize:"},
      {"", "Add Border...", "addBorder:"},
      {"", "Trim", "smartTrim:"},
      {"", "Crop Selection", "trimSelection:"},
      {"", "Swap Colours...", "pictureColorsSwapColors:"},
      {"", "Find and Replace Colours...", "findReplaceColors:"},
  };
  QMenu* image = imageWindowTopMenu(bar, QObject::tr("Image"), 700);
  addImageCommandItems(image, kEntries, currentWindow);
  // One Scale with Last Values item shows: Shift held as the menu opens turns it into its
  // alternate, which opens the dialog with those values (two items that read the same
  // but for the ellipsis stood one under the other).
  QAction* direct = nullptr;
  QAction* withDialog = nullptr;
  // The two items are recognised by the action name kept in their data, so translated titles do
  // not matter.
  for (QAction* item : image->actions()) {
    if (item->data().toString() == QLatin1String("pictureSizeScaleWithLastValues:")) direct = item;
    if (item->data().toString() == QLatin1String("pictureSizeScaleWithLastValuesDialog:")) withDialog = item;
  }
  // Hidden at once, before the first check as the menu opens can decide between the two.
  if (withDialog) withDialog->setVisible(false);
  if (direct && withDialog)
    validateOnShow(image, withDialog, [direct, withDialog] {
      // The keyboard is read once as the menu opens; pressing or releasing Shift later does not
      // change the items. Exactly one of the two is visible after this.
      const bool alternate = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
      withDialog->setVisible(alternate);
      direct->setVisible(!alternate);
    });
  QMenu* crop = image->addMenu(QObject::tr("Crop to"));
  for (const CropPreset& preset : kCropPresets) {
    const QString title = preset.size1 == 0 ? QStringLiteral("1 : \u221A2")
                                            : QStringLiteral("%1 : %2").arg(preset.size1).arg(preset.size2);
    addImageCommandItem(crop, title, preset.action, 0, currentWindow);
  }
}

}  // namespace od
