/*
 * Shows, hides and aims two shared palettes, one for a film's frames and one for a picture's text
 * objects, so that they work on one image window at a time. Aiming hands a palette the window's
 * data and installs callbacks that carry its choices back to that window; aiming at nothing makes
 * it let go. The menu commands run the toggles, which aim before showing and let go before hiding.
 * The aim, hide-for-a-while and show-again functions repeat those steps when the main window
 * changes or the palettes step aside. The text side also keeps one observer on the followed image
 * view, shared by the whole program.
 */
#include "Controllers/ImageWindow/ODImageWindowFilmPalettes.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>

#include "Backend/Utils/PreferenceHooks.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Platform/Foundation/AttributedString.h"
#include "Views/Palettes/ODFilmFramesView.h"
#include "Views/Palettes/ODGIFAnimationPalette.h"
#include "Views/Palettes/ODTextObjectsPalette.h"

namespace od {

namespace {

// The currentTool() value that lets the text objects palette open; the toggle and the menu check
// both compare with it.
constexpr std::int32_t kTextTool = 20;

ODImageDocument* imageDocumentOf(ODImageDocumentWindowController& window) { return window.state().document(); }

// Takes message and button untranslated and localizes them here. The result is the alert's return
// code, so callers compare it with kODAlertDefaultReturn to learn whether the user agreed.
int askOnWindow(ODImageDocumentWindowController& window, const std::string& message, const std::string& defaultButton) {
  ODAlertRequest question;
  question.message = localizedText(message);
  question.defaultButton = localizedText(defaultButton);
  question.alternateButton = localizedText("Cancel");
  question.hostWindow = window.window();
  return interfaceServices().alert(question);
}

// The palette takes the window's film (none for a picture without frames) and sends its
// frame choice, questions and playing state to the window.
void aimAnimationPalette(ODGIFAnimationPalette& palette, ODImageDocumentWindowController* window) {
  auto data = window ? window->state().imageDocumentData() : nullptr;
  if (data && !data->isFilmFile()) data = nullptr;
  // The palette is shared and can outlive the window, so its callbacks hold a QPointer, which
  // turns null when the window is destroyed; each one checks it first.
  QPointer<ODImageDocumentWindowController> guard = window;
  ODFilmFramesView* strip = palette.filmFramesView();
  strip->setSelectFrameAction([guard, strip] {
    if (guard) guard->state().filmSelectFrame(strip->currentFilmFrame());
  });
  strip->setFilmPlayingQuery([guard] { return guard && guard->state().filmIsPlaying(); });
  palette.setConfirmation([guard](const std::string& message, const std::string& button) {
    return guard && askOnWindow(*guard, message, button) == kODAlertDefaultReturn;
  });
  // Comes after the callbacks, so anything the palette asks while it takes the film already goes
  // to the new window.
  palette.setDocumentData(data);
}

// The palette's buttons act on the texts the image view shows (the document's list),
// each as one undo step: Delete removes the selected text, Flatten draws the selected
// (visible) text into the image and removes it, Flatten All draws every visible text,
// back to front, and removes them all.
void performTextObjectsCommand(ODImageDocumentWindowController& window, const std::string& action) {
  ODImageView* view = window.imageView();
  auto data = window.state().imageDocumentData();
  if (!view || !data) return;
  // Without a manager of this type the cast gives null: the command still runs, only without a
  // group around its steps.
  auto* undo = dynamic_cast<ODUndoManager*>(data->undoManagerRef().get());
  if (undo) undo->beginUndoGrouping();
  if (action == "deleteText:") {
    view->removeSelectedText();
  } else if (action == "flattenText:") {
    const std::shared_ptr<ODText> text = view->selectedText();
    // A hidden text, or one without a string, is neither drawn nor removed.
    if (text && text->isVisible() && text->attributedString()) {
      data->drawText(*text->attributedString(), text->rectWithoutMargins(), text->angle(), true,
                     ODUserDefaults::antialias());
      view->removeSelectedText();
    }
  } else if (action == "flattenTextObjects:") {
    // With three texts the loop visits 2, 1, 0, so the first in the list is drawn last and ends on
    // top. An empty list skips the body, as i-- > 0 is tested before the unsigned index wraps.
    if (ODTextList* list = view->textArray())
      for (std::size_t i = list->size(); i-- > 0;) {
        const std::shared_ptr<ODText> text = (*list)[i];
        if (!text || !text->isVisible() || !text->attributedString()) continue;
        data->drawText(*text->attributedString(), text->rectWithoutMargins(), text->angle(), true,
                       ODUserDefaults::antialias());
      }
    // Removal waits until the loop is done, since taking texts out during it would shift the
    // indexes.
    view->removeAllTexts();
  }
  // Nothing returns between beginUndoGrouping and here. A new early exit must go before the group
  // opens, or the group stays open.
  if (undo) undo->endUndoGrouping();
  view->setNeedsDisplay();
}

// The text objects palette follows the selected text and the editing of the window's
// image view (one view at a time: the main window's).
void followTextsOfView(ODImageDocumentWindowController* window) {
  // The view and token of the only observer in place. The weak pointer does not keep a closed view
  // alive.
  static std::weak_ptr<ODImageView> watched;
  static ODKeyValueObservable::Token token = 0;
  // The old view is released before the palette is looked up, so no observer is left behind when
  // there is no palette or no new window.
  if (auto old = watched.lock()) old->removeObserver(token);
  watched.reset();
  token = 0;
  ODTextObjectsPalette* palette = ODTextObjectsPalette::sharedInstanceIfExists();
  if (!palette) return;
  std::shared_ptr<ODImageView> view = window ? window->sharedImageView() : nullptr;
  auto data = window ? window->state().imageDocumentData() : nullptr;
  if (!view || !data) {
    palette->setTextArray(nullptr, nullptr);
    palette->setDeletingTextEnabled(false);
    palette->setFlatteningTextEnabled(false);
    palette->updateTexts();
    return;
  }
  palette->setTextArray(data->textObjects(), data->undoManagerRef());
  QPointer<ODImageDocumentWindowController> guard = window;
  palette->setSendAction([guard](const std::string& action) {
    if (!guard) return;
    // Handled ahead of the other actions, so choosing a row opens no undo group.
    if (action == "changeSelectedText:") {
      ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists();
      if (p && guard->imageView()) guard->imageView()->setSelectedText(p->selectedText());
      return;
    }
    performTextObjectsCommand(*guard, action);
    // The buttons change the list: the rows follow it.
    if (ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists()) p->updateTexts();
  });
  palette->setTextsChangedAction([guard] {
    if (guard && guard->imageView()) guard->imageView()->setNeedsDisplay();
  });
  // Captures nothing and looks the palette up each time, so the observer can keep a copy for as
  // long as the view lives.
  const auto follow = [](ODImageView& v) {
    ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists();
    if (!p) return;
    // While a text is typed it can be neither deleted nor flattened from here.
    const bool editing = v.hasEditedText();
    p->updateTexts();
    p->setSelectedText(v.selectedText());
    p->setDeletingTextEnabled(!editing);
    p->setFlatteningTextEnabled(!editing);
  };
  watched = view;
  // The view stores the observer; a strong pointer inside it would make the view own itself and
  // never be freed.
  std::weak_ptr<ODImageView> weak = view;
  token = view->addObserver("selectedText", [weak, follow](const std::string&, KeyValueChange change) {
    if (auto v = weak.lock(); v && change == KeyValueChange::didChange) follow(*v);
  });
  // The observer reports later changes only, so the present selection is copied once by hand.
  follow(*view);
}

}  // namespace

bool gifAnimationPaletteShown() {
  ODGIFAnimationPalette* p = ODGIFAnimationPalette::sharedInstanceIfExists();
  return p && p->isVisible();
}

void toggleGIFAnimationPalette(ODImageDocumentWindowController& window) {
  // A shown palette is closed whichever window asks, before that window's data is looked at.
  if (gifAnimationPaletteShown()) {
    ODGIFAnimationPalette* palette = ODGIFAnimationPalette::sharedInstanceIfExists();
    palette->setDocumentData(nullptr);
    palette->hidePalette();
    return;
  }
  auto data = window.state().imageDocumentData();
  if (!data) return;
  if (!data->isFilmFile()) {
    const std::string name = imageDocumentOf(window) ? imageDocumentOf(window)->displayName() : std::string();
    std::string message = localizedText("Would you like to convert document \"%@\" to a GIF Animation?");
    // The name replaces the two characters of the placeholder: for "cat" the text reads convert
    // document "cat" to a GIF Animation. A translation without the placeholder stays as it is.
    if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
    ODAlertRequest question;
    question.message = message;
    question.defaultButton = localizedText("Convert to GIF");
    question.alternateButton = localizedText("Cancel");
    question.hostWindow = window.window();
    if (interfaceServices().alert(question) != kODAlertDefaultReturn) return;
    // A failed conversion, or one that leaves no film, ends here with the palette still hidden.
    if (!data->convertToGIFAnimation() || !data->isFilmFile()) return;
    window.state().setupFilmControls();
  }
  ODGIFAnimationPalette* palette = ODGIFAnimationPalette::sharedInstance();
  if (!palette) return;
  aimAnimationPalette(*palette, &window);
  // A stored frame wins; the place below is only for a palette without one.
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      // Under the window, where the strip does not cover the picture.
      const QRect frame = host->frameGeometry();
      // QRect::bottom() is the last row inside the frame. With top 100 and height 600 it is 699,
      // so the palette starts at 704 and rows 700 to 703 stay free.
      palette->move(frame.left(), frame.bottom() + 1 + 4);
    }
  palette->showPalette();
}

bool textObjectsPaletteShown() {
  ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists();
  return p && p->isVisible();
}

void toggleTextObjectsPalette(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  // Without a picture or the text tool this call can only close the palette, never open it.
  if (!data || data->currentTool() != kTextTool) {
    if (ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists(); p && p->isVisible()) {
      followTextsOfView(nullptr);
      p->hidePalette();
    }
    return;
  }
  if (textObjectsPaletteShown()) {
    followTextsOfView(nullptr);
    ODTextObjectsPalette::sharedInstanceIfExists()->hidePalette();
    return;
  }
  ODTextObjectsPalette* palette = ODTextObjectsPalette::sharedInstance();
  if (!palette) return;
  followTextsOfView(&window);
  palette->setFlatteningTextEnabled(true);
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      const QRect frame = host->frameGeometry();
      // For a frame with right() 899 and bottom() 699 and a palette 300 high, this gives x 904 and
      // y 399: beside the window, near its lower edge.
      palette->move(frame.right() + 1 + 4, frame.bottom() - palette->height());
    }
  palette->showPalette();
}

void aimFilmAndTextPalettesAtWindow(ODImageDocumentWindowController& window) {
  // Hidden palettes are left alone here; the toggles aim them when they are next shown.
  if (ODGIFAnimationPalette* p = ODGIFAnimationPalette::sharedInstanceIfExists(); p && p->isVisible())
    aimAnimationPalette(*p, &window);
  if (textObjectsPaletteShown()) followTextsOfView(&window);
}

void temporaryHideFilmAndTextPalettes() {
  if (ODGIFAnimationPalette* p = ODGIFAnimationPalette::sharedInstanceIfExists()) {
    // The film is let go before hiding, so a palette out of sight does not keep working on it.
    p->setDocumentData(nullptr);
    p->temporaryHide();
  }
  if (ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists()) {
    followTextsOfView(nullptr);
    p->temporaryHide();
  }
}

void showFilmAndTextPalettesAgain(ODImageDocumentWindowController& window) {
  if (ODGIFAnimationPalette* p = ODGIFAnimationPalette::sharedInstanceIfExists()) {
    // Checked before showAgain, while the temporary hiding can still be told. A palette the user
    // closed is neither visible nor temporarily hidden, so it takes no data from the window.
    if (p->isVisible() || p->isTemporaryHidden()) aimAnimationPalette(*p, &window);
    p->showAgain();
  }
  if (ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists()) {
    if (p->isVisible() || p->isTemporaryHidden()) followTextsOfView(&window);
    p->showAgain();
  }
}

// currentWindow is copied into the callbacks and called at each use, so the commands follow
// whichever window is current then. It may return null.
void addFilmAndTextPaletteCommands(QMenu* menu, std::function<ODImageDocumentWindowController*()> currentWindow) {
  QAction* animation = menu->addAction(QObject::tr("Animation"));
  animation->setData(QStringLiteral("showGIFAnimationPalette:"));
  animation->setCheckable(true);
  validateOnShow(menu, animation, [animation, currentWindow] {
    animation->setChecked(gifAnimationPaletteShown());
    // Stays enabled without a window while the palette shows, so that it can still be closed.
    validateAwaiting(animation, currentWindow() != nullptr || gifAnimationPaletteShown(), ODAwaitedState::picture);
  });
  // The action is also the connection's context, so the callback goes away together with it.
  QObject::connect(animation, &QAction::triggered, animation, [currentWindow] {
    if (ODImageDocumentWindowController* w = currentWindow()) {
      toggleGIFAnimationPalette(*w);
    } else if (ODGIFAnimationPalette* p = ODGIFAnimationPalette::sharedInstanceIfExists()) {
      p->setDocumentData(nullptr);
      p->hidePalette();
    }
  });
  QAction* texts = menu->addAction(QObject::tr("Text Objects"));
  texts->setData(QStringLiteral("showTextObjectsPalette:"));
  texts->setCheckable(true);
  validateOnShow(menu, texts, [texts, currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    auto data = w ? w->state().imageDocumentData() : nullptr;
    texts->setChecked(textObjectsPaletteShown());
    // A shown palette keeps the command enabled under another tool too, for closing it. The reason
    // names the nearest obstacle: the tool when there is a picture, otherwise the picture.
    validateWithReason(texts, textObjectsPaletteShown() || (data && data->currentTool() == kTextTool),
                       data ? QObject::tr("Choose the text tool first") : awaitedStateReason(ODAwaitedState::picture));
  });
  QObject::connect(texts, &QAction::triggered, texts, [currentWindow] {
    if (ODImageDocumentWindowController* w = currentWindow()) {
      toggleTextObjectsPalette(*w);
    } else if (ODTextObjectsPalette* p = ODTextObjectsPalette::sharedInstanceIfExists()) {
      // With no window to toggle for, the palette still stops observing the last view before it
      // hides.
      followTextsOfView(nullptr);
      p->hidePalette();
    }
  });
}

}  // namespace od
