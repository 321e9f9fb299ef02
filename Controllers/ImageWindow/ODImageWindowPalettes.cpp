/*
 * Shows, hides and re-aims the floating palettes that all image windows share. Aiming a toolbox,
 * information or inspector palette hands it one window's image, view or slice; aiming it at null
 * takes these away, which happens before it hides. Questions and updates look a palette up with
 * sharedInstanceIfExists, so they never bring one into being; sharedInstance is kept for showing
 * one. The followers of the selected text and of the current tool keep their watched object and
 * token in function-local statics, so each follows one object at a time and must remove its old
 * observer before it takes another. Temporary hiding and showing again work on the palettes as a
 * group, under the rule in palettesGroupActs.
 */
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Browser/Views/ODWindowCyclingCommands.h"
#include "Controllers/ImageWindow/ODBrushPaletteCommand.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowFilmPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Controllers/ImageWindow/ODWindowArrangementCommands.h"
#include "Views/Kit/ODPanels.h"
#include "Views/Palettes/ODInfoPalette.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "Views/Palettes/ODDetailPalette.h"
#include "Views/Palettes/ODOverviewPalette.h"
#include "Views/Palettes/ODPositionPalette.h"
#include "Views/Palettes/ODSlicePalette.h"
#include "Views/Palettes/ODTextPalette.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"

namespace od {

namespace {

// With create false the answer is null for a palette that has not been made yet, so callers have
// to test it unless they already know that the palette shows.
ODPalette* inspectorPalette(ODInspectorPalette which, bool create) {
  switch (which) {
    case ODInspectorPalette::position:
      return create ? static_cast<ODPalette*>(ODPositionPalette::sharedInstance()) : ODPositionPalette::sharedInstanceIfExists();
    case ODInspectorPalette::overview:
      return create ? static_cast<ODPalette*>(ODOverviewPalette::sharedInstance()) : ODOverviewPalette::sharedInstanceIfExists();
    case ODInspectorPalette::detail:
      return create ? static_cast<ODPalette*>(ODDetailPalette::sharedInstance()) : ODDetailPalette::sharedInstanceIfExists();
    case ODInspectorPalette::slices:
      return create ? static_cast<ODPalette*>(ODSlicePalette::sharedInstance()) : ODSlicePalette::sharedInstanceIfExists();
    case ODInspectorPalette::text:
      return create ? static_cast<ODPalette*>(ODTextPalette::sharedInstance()) : ODTextPalette::sharedInstanceIfExists();
  }
  // The five kinds all return above, so this is reached only by a value outside the enumeration.
  return nullptr;
}

// The text palette follows the window's view: the editor of an edit in progress takes
// its changes, else the selected text object, whose attributes it shows when selected.
void followTextsWithTextPalette(ODImageDocumentWindowController* window) {
  // One watch serves all windows. The weak pointer keeps a closed window's view from staying alive
  // just because it was watched last.
  static std::weak_ptr<ODImageView> watched;
  static ODKeyValueObservable::Token token = 0;
  // The token means something only to the view that gave it, so it is handed back before either
  // static is overwritten. A view that is already gone needs no removal.
  if (auto old = watched.lock()) old->removeObserver(token);
  watched.reset();
  token = 0;
  ODTextPalette* palette = ODTextPalette::sharedInstanceIfExists();
  // Without a palette the old watch has still ended. When the palette is made later,
  // setInspectorPaletteShown aims it and comes through here again.
  if (!palette) return;
  std::shared_ptr<ODImageView> view = window ? window->sharedImageView() : nullptr;
  if (!view) {
    // Both are cleared, so that a change made in the palette cannot reach the former window's
    // text.
    palette->setTextEditor(nullptr);
    palette->setChangeTextAttributesAction(nullptr);
    return;
  }
  // The palette keeps the action longer than this call lasts, so the window is held by a pointer
  // that Qt sets to null when the window is destroyed.
  QPointer<ODImageDocumentWindowController> guard = window;
  palette->setChangeTextAttributesAction([guard](const ODTextAttributes& attributes) {
    if (!guard || !guard->imageView() || !guard->imageView()->hasSelectedText()) return;
    // The new style and the re-fitted rectangle are one step of Undo.
    auto data = guard->state().imageDocumentData();
    // Null when there is no image or its undo manager is of another class; the attributes are then
    // still changed, only without the grouping.
    auto* undo = data ? dynamic_cast<ODUndoManager*>(data->undoManagerRef().get()) : nullptr;
    if (undo) undo->beginUndoGrouping();
    guard->imageView()->setSelectedTextAttributes(attributes);
    if (undo) {
      undo->setActionName(localizedText("Text"));
      undo->endUndoGrouping();
    }
    guard->updateDocumentData();
  });
  watched = view;
  std::weak_ptr<ODImageView> weak = view;
  // Looks up the view and the palette anew on each call, since either may be gone by the time a
  // notification arrives. A running edit takes precedence and returns early; with nothing
  // selected, no attributes are handed over.
  const auto sync = [weak] {
    auto v = weak.lock();
    ODTextPalette* p = ODTextPalette::sharedInstanceIfExists();
    if (!v || !p) return;
    if (v->hasEditedText()) {
      p->setTextEditor(v->fieldEditor(false));
      return;
    }
    p->setTextEditor(nullptr);
    if (auto text = v->selectedText(); text && text->attributedString()) p->takeAttributesOfText(*text->attributedString());
  };
  // Only the notification after the change is used, because sync reads the selection back from the
  // view.
  token = view->addObserver("selectedText", [sync](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) sync();
  });
  // The observer reports later changes only, so the selection that already exists is passed on
  // once here.
  sync();
}

// The position palette follows the text object selected in the window's image view
// (one view at a time: the main window's), or with null none.
void followSelectedText(ODImageDocumentWindowController* window) {
  // Separate statics from those of the text palette: both may observe the same view's
  // selectedText, and each has to remove its own token.
  static std::weak_ptr<ODImageView> watched;
  static ODKeyValueObservable::Token token = 0;
  if (auto old = watched.lock()) old->removeObserver(token);
  watched.reset();
  token = 0;
  ODPositionPalette* palette = ODPositionPalette::sharedInstanceIfExists();
  if (!palette) return;
  std::shared_ptr<ODImageView> view = window ? window->sharedImageView() : nullptr;
  if (!view) {
    palette->state().setSelectedText(nullptr);
    return;
  }
  watched = view;
  std::weak_ptr<ODImageView> weak = view;
  token = view->addObserver("selectedText", [weak](const std::string&, KeyValueChange change) {
    auto v = weak.lock();
    ODPositionPalette* p = ODPositionPalette::sharedInstanceIfExists();
    if (change == KeyValueChange::didChange && v && p) p->state().setSelectedText(v->selectedText());
  });
  // As the observer speaks only at the next change, the palette is given the present selection
  // directly.
  palette->state().setSelectedText(view->selectedText());
}

// The palette takes the window's image and view, or with null lets go of them.
void aimInspectorPalette(ODInspectorPalette which, ODImageDocumentWindowController* window) {
  // No case creates a palette, so aiming one that was never made leaves it unmade. A null window
  // is valid in every case and stands for letting go.
  switch (which) {
    case ODInspectorPalette::position:
      if (auto* p = ODPositionPalette::sharedInstanceIfExists()) {
        p->state().setDocumentData(window ? window->state().imageDocumentData() : nullptr);
        followSelectedText(window);
      }
      break;
    case ODInspectorPalette::overview:
      if (auto* p = ODOverviewPalette::sharedInstanceIfExists())
        p->setBaseView(window ? window->sharedImageView() : nullptr, window ? window->scrollView() : nullptr);
      break;
    case ODInspectorPalette::detail:
      if (auto* p = ODDetailPalette::sharedInstanceIfExists()) p->setBaseView(window ? window->sharedImageView() : nullptr);
      break;
    case ODInspectorPalette::slices:
      if (auto* p = ODSlicePalette::sharedInstanceIfExists()) {
        // With no window or no view the slice becomes null and removing all is switched off.
        ODImageView* view = window ? window->imageView() : nullptr;
        p->setCurrentSlice(view ? view->currentSlice() : nullptr);
        p->setMayRemoveAll(view && !view->sliceArray().empty());
        QPointer<ODImageDocumentWindowController> guard = window;
        p->setRemoveAllAction([guard] {
          if (!guard || !guard->imageView()) return;
          guard->imageView()->removeAllSlice();
          guard->imageView()->setNeedsDisplay();
          slicePaletteFollowView(*guard);
        });
      }
      break;
    case ODInspectorPalette::text:
      followTextsWithTextPalette(window);
      break;
  }
}

// Null also when the palette exists but is hidden, so the setters built on this drop their value
// instead of storing it for the next time the palette opens.
ODPositionPalette* shownPositionPalette() {
  ODPositionPalette* p = ODPositionPalette::sharedInstanceIfExists();
  return p && p->isVisible() ? p : nullptr;
}

// The group functions loop over this list, and the compiler does not check it against the
// enumeration. A new kind has to be added here as well as to both switches above and to the
// inspectors in addWindowMenu.
constexpr ODInspectorPalette kInspectorPalettes[] = {ODInspectorPalette::position, ODInspectorPalette::overview,
                                                     ODInspectorPalette::detail, ODInspectorPalette::slices,
                                                     ODInspectorPalette::text};

}  // namespace

bool inspectorPaletteShown(ODInspectorPalette which) {
  ODPalette* p = inspectorPalette(which, false);
  return p && p->isVisible();
}

void setInspectorPaletteShown(ODImageDocumentWindowController& window, ODInspectorPalette which, bool shown) {
  // A palette that already shows is not re-aimed by this call; aimInspectorPalettesAtWindow does
  // that. The test also means that the hiding branch below runs only for a visible palette, so its
  // pointer there cannot be null.
  if (shown == inspectorPaletteShown(which)) return;
  if (!shown) {
    aimInspectorPalette(which, nullptr);
    inspectorPalette(which, false)->hidePalette();
    return;
  }
  ODPalette* palette = inspectorPalette(which, true);
  if (!palette) return;
  // Aimed before it is shown, so it appears with this window's content.
  aimInspectorPalette(which, &window);
  // A palette with a stored frame is left where that frame puts it; the positions below serve only
  // one without.
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      // Beside the window's right edge, one under the other by kind.
      const QRect frame = host->frameGeometry();
      if (which == ODInspectorPalette::text) {
        // Beside the toolbox, which stands at the window's top-right corner.
        const ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstanceIfExists();
        // QRect::right() is the last column inside the frame, so 1 leads to the first column
        // outside and 4 is the gap. A frame at x 100 with width 800 has right() 899, which puts
        // the palette at 904.
        const int x = toolbox && toolbox->isVisible() ? toolbox->frameGeometry().right() + 1 + 4 : frame.right() + 1 + 4;
        palette->move(x, frame.top());
      } else {
        // The step depends on the order of the enumeration: with the frame's top at 50, position
        // lands at 310, overview at 570, detail at 830 and slices at 1090. The strip above the
        // first is where setToolboxShown puts the toolbox.
        palette->move(frame.right() + 1 + 4, frame.top() + 260 * (int(which) + 1));
      }
    }
  palette->showPalette();
}

void aimInspectorPalettesAtWindow(ODImageDocumentWindowController& window) {
  // Hidden palettes are skipped, because showing one aims it anyway.
  for (ODInspectorPalette which : kInspectorPalettes)
    if (inspectorPaletteShown(which)) aimInspectorPalette(which, &window);
}

CGPoint inspectorImagePoint(const ODImageView& view, CGPoint viewPoint) {
  const CGPoint p = view.imagePointWithoutLimitFromViewPoint(viewPoint);
  auto data = view.imageData();
  // The upper bounds are exclusive: in an image of 640 by 480, (639.5, 479.5) is inside and (640,
  // 10) is not. A point inside is returned with its fraction, not rounded to a pixel.
  if (!data || p.x < 0 || p.y < 0 || p.x >= data->imageWidth() || p.y >= double(data->imageHeight()))
    return CGPointMake(-1, -1);
  return p;
}

void inspectorPalettesPointerAt(ODImageView& view, std::optional<CGPoint> viewPoint) {
  // A pointer that has left the view and one outside the image look the same to the palettes: both
  // give (-1, -1).
  const CGPoint p = viewPoint ? inspectorImagePoint(view, *viewPoint) : CGPointMake(-1, -1);
  if (ODPositionPalette* position = shownPositionPalette()) position->state().setPosition(p);
  if (ODDetailPalette* detail = ODDetailPalette::sharedInstanceIfExists(); detail && detail->isVisible())
    detail->setPosition(p);
}

void slicePaletteFollowView(ODImageDocumentWindowController& window) {
  if (inspectorPaletteShown(ODInspectorPalette::slices)) aimInspectorPalette(ODInspectorPalette::slices, &window);
}

void positionPaletteSelection(CGSize size) {
  if (ODPositionPalette* p = shownPositionPalette()) p->state().setSelection(size);
}

void positionPaletteSelectionMode(bool on) {
  if (ODPositionPalette* p = shownPositionPalette()) p->state().setSelectionModeActive(on);
}

void positionPaletteRectangleSelection(bool on) {
  if (ODPositionPalette* p = shownPositionPalette()) p->state().setRectangleSelection(on);
}

void positionPaletteColor(const CGFloat* rgba) {
  if (ODPositionPalette* p = shownPositionPalette()) {
    // Four components are read, so a pointer that is not null must lead to at least four values.
    if (rgba)
      p->state().setColor(ODPositionPaletteState::Color{rgba[0], rgba[1], rgba[2], rgba[3]});
    else
      p->state().setColor(std::nullopt);
  }
}

void positionPaletteAngle(double degrees) {
  // Sent whether or not the palette shows, so it opens on the last measurement.
  char text[64];
  // Rounds to two decimals, so 44.996 becomes 45.00 with the degree sign and a line break. The
  // size argument cuts a text that would overrun the buffer.
  std::snprintf(text, sizeof text, "%.2f\u00b0\n", degrees);
  if (ODPositionPalette* p = ODPositionPalette::sharedInstanceIfExists()) p->state().setComment(std::string(text));
}

void showInfoPaletteForWindow(ODImageDocumentWindowController& window) {
  ODInfoPalette* palette = ODInfoPalette::sharedInstance();
  // Unlike the toolbox and the inspector palettes, this one does not ask for a stored frame: it is
  // placed by the window each time it is shown through here.
  palette->setDocumentData(window.state().imageDocumentData());
  palette->showPalette();
  if (QMainWindow* host = window.window()) {
    // The palette hangs 4 points under the window, or stands beside it when the screen
    // has no room below (never over the window's scroll bar while there is room).
    // The window's inside: the frame the window manager reports may reach past the
    // screen's top, which would leave no room beside the window at all.
    const QRect frame = host->geometry();
    // QRect::bottom() is the last row inside, so 1 is added to reach the window's lower edge: a
    // window at y 100 with height 600 has bottom() 699 and its edge at 700. The rectangle passed
    // on starts from this lower left corner.
    const CGPoint lowerLeft = ODNotBecomeKeyPanel::screenPointFromGlobal(QPointF(frame.left(), frame.bottom() + 1));
    palette->placeBesideWindow(CGRectMake(lowerLeft.x, lowerLeft.y, frame.width(), frame.height()));
  }
}

void aimInfoPaletteAtWindow(ODImageDocumentWindowController& window) {
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  if (palette && palette->isVisible()) palette->setDocumentData(window.state().imageDocumentData());
}

bool infoPaletteShown() {
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  return palette && palette->isVisible();
}

void setInfoPaletteShown(ODImageDocumentWindowController& window, bool shown) {
  // Past this line with shown false the palette is known to be visible, which is why the pointer
  // below is used without a test.
  if (shown == infoPaletteShown()) return;
  if (shown) {
    showInfoPaletteForWindow(window);
    return;
  }
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  palette->setDocumentData(nullptr);
  palette->hidePalette();
}

bool toolboxShown() {
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
  return palette && palette->isVisible();
}

void setToolboxShown(ODImageDocumentWindowController& window, bool shown) {
  if (shown == toolboxShown()) return;
  if (!shown) {
    ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
    palette->setDocumentData(nullptr);
    palette->hidePalette();
    return;
  }
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstance();
  if (!palette) return;
  // Bound to the image before it is placed and shown; a window without an image passes null.
  palette->setDocumentData(window.state().imageDocumentData());
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      const QRect frame = host->frameGeometry();
      palette->move(frame.right() + 1 + 4, frame.top());
    }
  palette->show();
}

void aimToolboxAtWindow(ODImageDocumentWindowController& window) {
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
  if (palette && palette->isVisible()) palette->setDocumentData(window.state().imageDocumentData());
}

// The function is called again each time an item is validated or chosen, never once for good,
// since the current window changes while the menu lives. It may answer null.
void addWindowMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* menu = bar->addMenu(QObject::tr("Window"));
  QAction* info = menu->addAction(QObject::tr("Information"));
  info->setData(QStringLiteral("toggleInfoPalette:"));
  info->setCheckable(true);
  // The check mark and the availability are worked out from the palette itself, because it can
  // also be shown or hidden without the menu. The condition holds without a window while the
  // palette shows, so that it can still be closed.
  validateOnShow(menu, info, [info, currentWindow] {
    ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
    info->setChecked(palette && palette->isVisible());
    validateAwaiting(info, currentWindow() != nullptr || (palette && palette->isVisible()), ODAwaitedState::picture);
  });
  // Qt flips a checkable action before it sends triggered, so the handler asks the palette and not
  // the check mark. With no window and no visible palette nothing happens.
  QObject::connect(info, &QAction::triggered, info, [currentWindow] {
    ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
    if (palette && palette->isVisible()) {
      palette->setDocumentData(nullptr);
      palette->hidePalette();
      return;
    }
    if (ODImageDocumentWindowController* w = currentWindow()) showInfoPaletteForWindow(*w);
  });
  QAction* toolbox = menu->addAction(QObject::tr("Toolbox"));
  toolbox->setData(QStringLiteral("showToolboxPalette:"));
  toolbox->setCheckable(true);
  validateOnShow(menu, toolbox, [toolbox, currentWindow] {
    toolbox->setChecked(toolboxShown());
    validateAwaiting(toolbox, currentWindow() != nullptr || toolboxShown(), ODAwaitedState::picture);
  });
  QObject::connect(toolbox, &QAction::triggered, toolbox, [currentWindow] {
    // Hidden directly and not through setToolboxShown, which needs a window that may not exist at
    // this moment.
    if (toolboxShown()) {
      ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
      palette->setDocumentData(nullptr);
      palette->hidePalette();
      return;
    }
    if (ODImageDocumentWindowController* w = currentWindow()) setToolboxShown(*w, true);
  });
  const std::pair<ODInspectorPalette, const char*> inspectors[] = {
      {ODInspectorPalette::position, "Position"}, {ODInspectorPalette::overview, "Overview"},
      {ODInspectorPalette::detail, "Detail"}, {ODInspectorPalette::slices, "Slices"},
      {ODInspectorPalette::text, "Text"}};
  for (const auto& [which, title] : inspectors) {
    QAction* item = menu->addAction(QObject::tr(title));
    item->setCheckable(true);
    // A plain copy, since C++17 does not let a lambda capture a structured binding.
    const ODInspectorPalette kind = which;
    validateOnShow(menu, item, [item, kind, currentWindow] {
      item->setChecked(inspectorPaletteShown(kind));
      validateAwaiting(item, currentWindow() != nullptr || inspectorPaletteShown(kind), ODAwaitedState::picture);
    });
    QObject::connect(item, &QAction::triggered, item, [kind, currentWindow] {
      // As with the toolbox, hiding has to work without a window, so the palette is aimed at null
      // and hidden here; only showing needs the current window.
      if (inspectorPaletteShown(kind)) {
        aimInspectorPalette(kind, nullptr);
        inspectorPalette(kind, false)->hidePalette();
        return;
      }
      if (ODImageDocumentWindowController* w = currentWindow()) setInspectorPaletteShown(*w, kind, true);
    });
  }
  // Items appear in the order of these calls, so the three palette commands stand under the
  // inspectors and above the separator.
  addLayerPaletteMenuItem(menu, currentWindow);
  addBrushPaletteCommand(menu, currentWindow);
  addFilmAndTextPaletteCommands(menu, currentWindow);
  menu->addSeparator();
  QAction* activity = menu->addAction(QObject::tr("Photo Service Activity"));
  activity->setData(QStringLiteral("showPhotoServiceActivity:"));
  QObject::connect(activity, &QAction::triggered, activity, [] { showPhotoServiceActivityWindow(); });
  QAction* accounts = menu->addAction(QObject::tr("Accounts\u2026"));
  accounts->setData(QStringLiteral("showPhotoServicesAccountsManager:"));
  QObject::connect(accounts, &QAction::triggered, accounts, [] { showPhotoServicesAccountsManager(); });
  menu->addSeparator();
  // The arrangement commands take a widget, so the controller is turned into its main window, or
  // into null when there is none.
  addWindowArrangementCommands(menu, [currentWindow]() -> QWidget* {
    ODImageDocumentWindowController* w = currentWindow();
    return w ? w->window() : nullptr;
  });
  addWindowCyclingCommands(menu);
}

}  // namespace od

// ---- The palettes as a group ----------------------------------------------------------------

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "Platform/Foundation/UserDefaults.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Views/Palettes/ODBrushPalette.h"
#include "Views/Palettes/ODRedEyePalette.h"

namespace od {

// Unforced, hiding and showing exclude each other: in any one state exactly one of them acts. A
// main window with a special mode on hides its palettes and does not show them; once the mode is
// off it is the other way round.
bool palettesGroupActs(bool hiding, bool force, bool isMain, bool specialMode) {
  if (force) return true;
  const bool mainAndFree = isMain && !specialMode;
  return hiding ? !mainAndFree : mainAndFree;
}

std::optional<CGPoint> pointFromText(const std::string& text) { return pointFromString(text); }

namespace {

bool isMainWindow(ODImageDocumentWindowController& window) {
  QMainWindow* host = window.window();
  // Main is read from Qt's window activation, so a controller without a host window, or one whose
  // window is not active, counts as not main.
  return host && host->isActiveWindow();
}

// The brush palettes by tool (28 to 33).
ODPalette* brushPaletteForTool(int tool, bool create) { return ODBrushPalette::brushPaletteForTool(tool, create); }

// Without an image the answer is -1, which matches neither the text tool nor the red-eye tool, so
// toolPalettesFollowTool then hides both palettes.
int currentToolOf(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  return data ? int(data->currentTool()) : -1;
}

}  // namespace

void temporaryHidePalettes(ODImageDocumentWindowController& window, bool force) {
  // The palettes below that follow an image let go of it before they hide, so none of them holds
  // on to it or its view while out of sight.
  if (!palettesGroupActs(true, force, isMainWindow(window), window.state().isSpecialModeTurnedOn())) return;
  if (ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstanceIfExists()) {
    toolbox->setDocumentData(nullptr);
    toolbox->temporaryHide();
  }
  if (ODInfoPalette* info = ODInfoPalette::sharedInstanceIfExists()) {
    info->setDocumentData(nullptr);
    info->temporaryHide();
  }
  for (ODInspectorPalette which : kInspectorPalettes)
    if (ODPalette* p = inspectorPalette(which, false)) {
      aimInspectorPalette(which, nullptr);
      p->temporaryHide();
    }
  // Only the brush palette of the tool in use now is asked for, and it is not created for the sake
  // of hiding it.
  if (ODPalette* brush = brushPaletteForTool(currentToolOf(window), false)) brush->temporaryHide();
  temporaryHideLayerPalette(window);
  if (ODRedEyePalette* redEye = ODRedEyePalette::sharedInstanceIfExists()) redEye->temporaryHide();
  temporaryHideFilmAndTextPalettes();
}

void showAgainPalettes(ODImageDocumentWindowController& window, bool force) {
  if (!palettesGroupActs(false, force, isMainWindow(window), window.state().isSpecialModeTurnedOn())) return;
  auto data = window.state().imageDocumentData();
  if (ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstanceIfExists()) {
    // Only a palette that shows or is hidden for a while gets the image; one the user closed stays
    // without. The image is set before showAgain, so the palette comes back with the right
    // picture.
    if (toolbox->isVisible() || toolbox->isTemporaryHidden()) toolbox->setDocumentData(data);
    toolbox->showAgain();
  }
  if (ODInfoPalette* info = ODInfoPalette::sharedInstanceIfExists()) {
    if (info->isVisible() || info->isTemporaryHidden()) info->setDocumentData(data);
    info->showAgain();
  }
  for (ODInspectorPalette which : kInspectorPalettes)
    if (ODPalette* p = inspectorPalette(which, false)) {
      if (p->isVisible() || p->isTemporaryHidden()) aimInspectorPalette(which, &window);
      p->showAgain();
    }
  // The palettes may come back for another window than the one they were hidden for, so the
  // toolbox is placed anew beside this one.
  alignPalettes(window);
  if (ODPalette* brush = brushPaletteForTool(currentToolOf(window), false)) brush->showAgain();
  showAgainLayerPalette(window);
  if (ODRedEyePalette* redEye = ODRedEyePalette::sharedInstanceIfExists()) redEye->showAgain();
  showFilmAndTextPalettesAgain(window);
}

void alignPalettes(ODImageDocumentWindowController& window) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstanceIfExists();
  QMainWindow* host = window.window();
  if (!toolbox || !host) return;
  const QRect frame = host->frameGeometry();
  // This replaces whatever place the toolbox had, a stored one included. The corner is converted
  // to a screen point first, whereas setToolboxShown hands Qt's global coordinates straight to
  // move.
  toolbox->setToolboxTopLeft(ODNotBecomeKeyPanel::screenPointFromGlobal(QPointF(frame.right() + 1 + 4, frame.top())));
}

void showBrushPalette(ODImageDocumentWindowController& window) {
  ODBrushPalette::showBrushPaletteForTool(currentToolOf(window));
}

void followToolWithPalettes(ODImageDocumentWindowController& window) {
  // One watch at a time: the main window's image.
  static std::weak_ptr<ODImageDocumentDataBridge> watched;
  static ODImageDocumentDataBridge::Token token = 0;
  static QPointer<QObject> owner;
  auto data = window.state().imageDocumentData();
  // The window is compared as well as the image: the observer below captured one window, so when
  // two windows share an image the watch has to move to the one calling now.
  if (data == watched.lock() && owner == &window) return;
  if (auto old = watched.lock()) old->removeObserver(token);
  watched = data;
  owner = &window;
  // The old watch has ended and watched is empty, so the token left over is not used again.
  if (!data) return;
  QPointer<ODImageDocumentWindowController> self = &window;
  // Only later tool changes arrive here. Starting the watch does not bring the palettes in line
  // with the tool already chosen.
  token = data->addObserver("currentTool", [self](const std::string&, KeyValueChange change) {
    if (!self || change != KeyValueChange::didChange) return;
    showBrushPalette(*self);
    toolPalettesFollowTool(*self);
  });
}

// ---- Palettes bound to a tool ------------------------------------------------------------------

namespace {

// Both numbers are compared with the image's currentTool() taken as an int, so they have to change
// along with the tool numbering.
constexpr int kTextTool = 20;
constexpr int kRedEyeTool = 26;
// Stored as a dynamic property on the window itself, so the mark lasts exactly as long as the
// window and each window has its own.
constexpr const char* kRedEyePlacedProperty = "odRedEyePalettePlaced";

// Centred over the image's scroll view, its top edge at the view's top edge.
void placeRedEyePalette(ODImageDocumentWindowController& window, ODRedEyePalette& palette) {
  QWidget* scroll = window.scrollView();
  if (!scroll) return;
  const QPoint topLeft = scroll->mapToGlobal(QPoint(0, 0));
  const QSize size = palette.frameGeometry().size();
  // A view at x 200 with width 1000 and a palette 300 wide give 200 + 350 = 550. A palette wider
  // than the view gets a negative offset and extends past it equally on both sides.
  palette.move(topLeft.x() + (scroll->width() - size.width()) / 2, topLeft.y());
}

}  // namespace

void toolPalettesFollowTool(ODImageDocumentWindowController& window) {
  // The tool alone decides: a text palette opened from the Window menu is hidden too when this
  // runs with another tool chosen.
  const int tool = currentToolOf(window);
  if (tool == kTextTool)
    setInspectorPaletteShown(window, ODInspectorPalette::text, true);
  else if (inspectorPaletteShown(ODInspectorPalette::text))
    setInspectorPaletteShown(window, ODInspectorPalette::text, false);
  if (tool == kRedEyeTool) {
    ODRedEyePalette* palette = ODRedEyePalette::sharedInstance();
    if (!palette) return;
    // Over the image the first time in each window; later where the user left it.
    if (!window.property(kRedEyePlacedProperty).toBool()) {
      window.setProperty(kRedEyePlacedProperty, true);
      placeRedEyePalette(window, *palette);
    }
    // Shown on every run with this tool, while the placing above happens once per window.
    palette->showPalette();
  } else if (ODRedEyePalette* palette = ODRedEyePalette::sharedInstanceIfExists(); palette && palette->isVisible()) {
    palette->hidePalette();
  }
}

void showSlicePaletteForImage(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  // Windows are matched by the identity of their image object, not by its content, so null has to
  // be turned away first: it would match a window that has no image.
  if (!data || !controller) return;
  for (const ODDocumentPtr& document : controller->documents())
    for (const ODWindowControllerPtr& w : document->windowControllers())
      if (auto* window = dynamic_cast<ODImageDocumentWindowController*>(w.get());
          window && window->state().imageDocumentData() == data) {
        // The first window found wins. If the slice palette already shows, the call changes
        // nothing and the palette stays with the window it follows.
        setInspectorPaletteShown(*window, ODInspectorPalette::slices, true);
        return;
      }
}

}  // namespace od
