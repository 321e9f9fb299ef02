/*
 * Builds the image window's toolbar and carries out the rating and label choices made in it. Each
 * item stores its action name as its data; a repeating timer passes that name to the window's
 * validation and enables or disables the item by the reason it gets back. The plain commands end
 * in performImageWindowAction, while the Share menu is filled anew each time it opens, from the
 * document's state at that moment. The callbacks hold the window through a QPointer, because the
 * toolbar's objects do not keep the controller alive.
 */
#include "Controllers/ImageWindow/ODImageWindowToolbar.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Shared/PhotoServices/Dialogs/ODGooglePlusDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowValidation.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

// The object name by which addImageWindowToolbar recognises a toolbar it has already added.
constexpr const char* kToolbarName = "ODImageWindowToolbar";
// How often the toolbar's items follow the window's state.
constexpr int kValidationIntervalMs = 250;

// Makes an item that performs a named window action. SP_CustomBase as the icon means "no icon", so
// the two rotate items show only their text.
QAction* commandItem(QToolBar* bar, ODImageDocumentWindowController& window, const QString& title, const char* action,
                     QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  QAction* item = bar->addAction(title);
  if (icon != QStyle::SP_CustomBase) item->setIcon(bar->style()->standardIcon(icon));
  // The timer in addImageWindowToolbar reads this string back to ask whether the item is allowed,
  // so it must be the same action name that the click performs.
  item->setData(QString::fromLatin1(action));
  QPointer<ODImageDocumentWindowController> guard(&window);
  const std::string name = action;
  // The rule is checked again at the click: the item's enabled state can be up to one timer
  // interval old, and the window may have changed or gone since then.
  QObject::connect(item, &QAction::triggered, item, [guard, name] {
    if (guard && validateImageWindowToolbarItem(imageValidationFacts(*guard, false), name))
      performImageWindowAction(*guard, name);
  });
  return item;
}

/// A toolbar item that opens its menu, with the same menu as its text-only form.
QAction* menuItem(QToolBar* bar, const QString& title, QMenu* menu, const char* identifier) {
  QAction* item = bar->addAction(title);
  item->setMenu(menu);
  item->setData(QString::fromLatin1(identifier));
  // InstantPopup opens the menu at the first press. With the default mode, a press would trigger
  // the item itself, which has no handler of its own.
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item)))
    button->setPopupMode(QToolButton::InstantPopup);
  return item;
}

}  // namespace

// The order here is the order in the menu. An edited document gives just the e-mail entry; an
// unedited one with two signed-in services gives four: e-mail, web server, then the two services
// in the order passed in.
std::vector<ODShareEntry> shareMenuEntries(bool documentEdited, const std::vector<std::string>& signedInServices) {
  std::vector<ODShareEntry> entries;
  entries.push_back({localizedText("Send by E-mail"), "eMailImage:", true, {}});
  if (documentEdited) return entries;
  // The saved file goes to the FTP server of the upload settings.
  entries.push_back({localizedText("Web Server"), "uploadFile:", true, {}});
  // The service's name serves as both the title and the action to perform.
  for (const std::string& service : signedInServices) entries.push_back({service, service, true, {}});
  return entries;
}

bool ratingDidChange(ODImageDocumentWindowController& window, std::int64_t rating) {
  ODDocument* document = window.document();
  // Zero is a valid rating, meaning no stars. Without a document, a file path or a rating in
  // range, nothing is stored on the image either.
  if (!document || document->fileURL().empty() || rating < 0 || rating > 5) return false;
  // The document keeps the rating for its next save; the file is written once, below.
  if (auto data = window.state().imageDocumentData()) data->storeRating(rating);
  // A file another program holds is waited for on a worker, never here; a write that
  // fails in the end is said in the window, naming the file.
  const std::string path = document->fileURL();
  // Shared with the write callback, which may run after this function has returned. It starts as
  // true, so a write that is still waiting counts as done for the caller, and its failure is told
  // in the window later. A write that fails before the return makes the result false.
  auto written = std::make_shared<bool>(true);
  QPointer<ODImageDocumentWindowController> guard(&window);
  runWhenFileLocksAreFree(
      {path},
      [guard, path, rating, written] {
        const long result = ODBrowserBridge::setRatingForPath(long(rating), path);
        *written = result == 0;
        if (result == 0) return;
        // Told once the file's lock is let go: no window is up while the file is held.
        const auto tell = [guard, path, result] {
          if (guard)
            runImageWindowNotice(*guard, localizedText("The rating could not be written into the file."),
                                 fileErrorMessage(OSErr(result), path));
        };
        // The write may run on a worker, and a notice belongs on the main thread, so it is posted
        // there. With no poster installed it is shown directly.
        if (const auto post = hostServices().postToMain)
          post(tell);
        else
          tell();
      },
      [guard, path](const std::vector<std::string>&) {
        if (guard)
          runImageWindowNotice(*guard, localizedText("The rating could not be written into the file."),
                               fileInUseText(path));
      },
      hostServices().postToMain);
  return *written;
}

// Takes 0 to 7, the eight entries of the Label menu, and refuses a window without a document or a
// document without a file path.
bool fileLabelDidChange(ODImageDocumentWindowController& window, std::int64_t label) {
  ODDocument* document = window.document();
  if (!document || document->fileURL().empty() || label < 0 || label > 7) return false;
  ODBrowserBridge::setLabelForPath(long(label), document->fileURL());
  return true;
}

QToolBar* addImageWindowToolbar(ODImageDocumentWindowController& window) {
  QMainWindow* main = window.window();
  if (!main) return nullptr;
  // A second call returns the first toolbar, so neither the items nor the timer are doubled. This
  // relies on the object name set below.
  if (auto* existing = main->findChild<QToolBar*>(QString::fromLatin1(kToolbarName))) return existing;
  auto* bar = new QToolBar(QObject::tr("Toolbar"), main);
  bar->setObjectName(QString::fromLatin1(kToolbarName));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  main->addToolBar(Qt::TopToolBarArea, bar);

  // Collects the items the timer validates. The timer's callback copies this list, so an item must
  // be added before the connection at the end to be kept up to date.
  std::vector<QAction*> commands = {
      commandItem(bar, window, QObject::tr("Previous"), "previousImage:", QStyle::SP_ArrowBack),
      commandItem(bar, window, QObject::tr("Next"), "nextImage:", QStyle::SP_ArrowForward),
      commandItem(bar, window, QObject::tr("Rotate Left"), "rotateCounterclockwise:"),
      commandItem(bar, window, QObject::tr("Rotate Right"), "rotateClockwise:"),
  };
  bar->addSeparator();
  QPointer<ODImageDocumentWindowController> guard(&window);

  auto* shareMenu = new QMenu(QObject::tr("Share"), bar);
  QObject::connect(shareMenu, &QMenu::aboutToShow, shareMenu, [shareMenu, guard] {
    // Entries from the last opening are dropped first, or they would pile up. If the window is
    // gone, the menu stays empty.
    shareMenu->clear();
    if (!guard) return;
    const ODImageValidationFacts facts = imageValidationFacts(*guard, false);
    // The photo services and the web server: the file on disk is what is uploaded, so
    // an unsaved change or a picture without a file leaves the upload disabled.
    ODDocument* document = guard->document();
    // The path is copied into the upload callbacks, so they send the file the document had when
    // the menu opened.
    const std::string file = document ? document->fileURL() : std::string();
    for (const ODShareEntry& e : shareMenuEntries(facts.documentEdited, facts.signedInUploads)) {
      // The web server entry is built by its own helper and must skip the generic item below. It
      // needs no check for unsaved changes, because shareMenuEntries leaves it out for an edited
      // document.
      if (e.action == "uploadFile:") {
        addFTPShareEntry(shareMenu, guard->window(), "uploadFile:", !file.empty(),
                         [file] { return std::vector<std::string>{file}; });
        continue;
      }
      QAction* item = shareMenu->addAction(QString::fromStdString(e.title));
      validateWithReason(item, e.enabled, QString::fromStdString(e.reason));
      const std::string action = e.action;
      QObject::connect(item, &QAction::triggered, item, [guard, action] {
        if (guard) performImageWindowAction(*guard, action);
      });
    }
    shareMenu->addSeparator();
    addPhotoServiceShareEntries(shareMenu, guard->window(), !facts.documentEdited && !file.empty(),
                                [file] { return std::vector<std::string>{file}; });
    addGooglePlusShareEntries(shareMenu, guard->window(), "Google+", !facts.documentEdited && !file.empty(),
                              [file] { return std::vector<std::string>{file}; });
  });
  commands.push_back(menuItem(bar, QObject::tr("Share"), shareMenu, "ODShareToolbarItem"));

  auto* ratingMenuView = new QMenu(QObject::tr("Rating"), bar);
  const char* stars[] = {"&No Rating", "&1 Star", "&2 Stars", "&3 Stars", "&4 Stars", "&5 Stars"};
  // The loop index is the rating itself: "3 Stars" stands at index 3 and stores 3. Reordering the
  // texts would change what is written.
  for (int r = 0; r <= 5; ++r) {
    QAction* item = ratingMenuView->addAction(QObject::tr(stars[r]));
    QObject::connect(item, &QAction::triggered, item, [guard, r] {
      if (guard) ratingDidChange(*guard, r);
    });
  }
  commands.push_back(menuItem(bar, QObject::tr("Rating"), ratingMenuView, "ODRatingToolbarItem"));

  auto* labelMenuView = new QMenu(QObject::tr("Label"), bar);
  const char* labels[] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
  // As with the ratings, a name's position is the label number passed on, so "Red" sets label 6.
  for (int l = 0; l <= 7; ++l) {
    QAction* item = labelMenuView->addAction(QObject::tr(labels[l]));
    QObject::connect(item, &QAction::triggered, item, [guard, l] {
      if (guard) fileLabelDidChange(*guard, l);
    });
  }
  commands.push_back(menuItem(bar, QObject::tr("Label"), labelMenuView, "ODLabelToolbarItem"));

  // The items follow the state as the window changes (no question is asked of them when
  // they are pressed that was not already asked here).
  auto* timer = new QTimer(bar);
  timer->setInterval(kValidationIntervalMs);
  QObject::connect(timer, &QTimer::timeout, bar, [bar, guard, commands] {
    // A hidden toolbar skips the work; its items catch up at the first tick after it is shown
    // again.
    if (!guard || !bar->isVisible()) return;
    const ODImageValidationFacts facts = imageValidationFacts(*guard, false);
    for (QAction* item : commands) {
      const std::string action = item->data().toString().toStdString();
      // An empty reason means the item is allowed; any other text disables it and is passed on as
      // the explanation.
      const std::string why = imageWindowToolbarDisabledReason(facts, action);
      validateWithReason(item, why.empty(), QObject::tr(why.c_str()));
    }
  });
  timer->start();
  return bar;
}

}  // namespace od
