#include "Controllers/App/ODAboutBox.h"

#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/App/ODApplication.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODHelpDialog.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODHelpDocuments.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

#ifndef OD_VERSION
#define OD_VERSION "0"
#endif

namespace od {
namespace {

QString aboutText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

}  // namespace

// ---- About box ------------------------------------------------------------------------

ODAboutBoxDialogController::ODAboutBoxDialogController() : ODWindowController(QStringLiteral("ODAboutBoxDialog")) {}

ODAboutBoxDialogController& ODAboutBoxDialogController::sharedAboutBoxDialog() {
  // Kept for the rest of the run: every about command shows this one window.
  static ODAboutBoxDialogController* shared = new ODAboutBoxDialogController();
  return *shared;
}

void ODAboutBoxDialogController::showAboutBox() {
  QDialog* window = sharedAboutBoxDialog().window();
  if (!window) return;
  if (!window->isVisible()) {
    window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = window->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
    window->show();
  }
  window->raise();
  window->activateWindow();
}

QString ODAboutBoxDialogController::runningMode() const { return aboutText("64 bit"); }

bool ODAboutBoxDialogController::buildWindow(QDialog* window) {
  window->setWindowTitle(aboutText("About Ordalith"));
  window->setModal(false);
  auto* layout = new QVBoxLayout(window);
  auto* name = new QLabel(QStringLiteral("<b>Ordalith</b>"), window);
  name->setAlignment(Qt::AlignCenter);
  layout->addWidget(name);
  auto* version = new QLabel(aboutText("Version") + QLatin1Char(' ') + QStringLiteral(OD_VERSION) + QStringLiteral(" (") +
                                 runningMode() + QLatin1Char(')'),
                             window);
  version->setAlignment(Qt::AlignCenter);
  layout->addWidget(version);
  creditsTextView_ = new QTextBrowser(window);
  creditsTextView_->setAccessibleName(aboutText("Credits"));
  creditsTextView_->setOpenExternalLinks(false);
  creditsTextView_->setMinimumSize(360, 180);
  // The credits resource replaces the built-in text when it can be read.
  creditsTextView_->setPlainText(aboutText("Ordalith is made with many open-source libraries."));
  if (const auto credits = resourceFilePath("Credits.html")) {
    QFile file(QString::fromStdString(*credits));
    if (file.size() < (1 << 20) && file.open(QIODevice::ReadOnly)) creditsTextView_->setHtml(QString::fromUtf8(file.readAll()));
  }
  layout->addWidget(creditsTextView_);
  auto* buttons = new QHBoxLayout;
  auto* mail = new QPushButton(aboutText("Contact Support"), window);
  validateWithReason(mail, supportMailURL(0).has_value(), aboutText("This build names no support address"));
  QObject::connect(mail, &QPushButton::clicked, this, [this] { contactLocalizedSupportByEMail(); });
  auto* web = new QPushButton(aboutText("Ordalith Website"), window);
  validateWithReason(web, websiteURL(0).has_value(), aboutText("This build names no website"));
  QObject::connect(web, &QPushButton::clicked, this, [this] { gotoOrdalithWebsite(); });
  auto* close = new QPushButton(aboutText("Close"), window);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::hide);
  buttons->addWidget(mail);
  buttons->addWidget(web);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);
  return true;
}

void ODAboutBoxDialogController::contactLocalizedSupportByEMail() { openHelpAddress(supportMailURL(0)); }

void ODAboutBoxDialogController::gotoOrdalithWebsite() {
  // A localisation may name its own site: the address is looked up as a key.
  const std::optional<std::string> site = websiteURL(0);
  if (!site) return;
  openHelpAddress(getLocalizedString(*site));
}

// ---- First steps ----------------------------------------------------------------------

std::unique_ptr<ODFirstStepsDialog> ODFirstStepsDialog::firstStepsDialog() {
  const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard();
  return std::make_unique<ODFirstStepsDialog>(pasteboard && hasImageInPasteboard(*pasteboard));
}

ODFirstStepsDialog::ODFirstStepsDialog(bool withClipboard)
    : ODWindowController(withClipboard ? QStringLiteral("ODFirstStepsDialogWithClipboard")
                                       : QStringLiteral("ODFirstStepsDialog")),
      withClipboard_(withClipboard) {}

const char* ODFirstStepsDialog::commandOfActionKind(int kind) {
  switch (kind) {
    case 1: return "newDocument:";
    case 2: return "openDocument:";
    case 3: return "showBrowser:";
    case 4: return "slideShowForFolder:";
    case 5: return "showConvertAndModify:";
    case 6: return "newDocumentFromClipboard:";
    default: return "";
  }
}

bool ODFirstStepsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(aboutText("First Steps"));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(new QLabel(aboutText("What would you like to do?"), window));
  struct Choice {
    int tag;
    const char* title;
  };
  const Choice choices[] = {{1, "Create a New Image"},  {2, "Open an Image File"},        {3, "Browse Your Pictures"},
                            {4, "Start a Slide Show"}, {5, "Convert and Modify Files"}, {6, "New Image from Clipboard"}};
  for (const Choice& choice : choices) {
    if (choice.tag == 6 && !withClipboard_) continue;
    auto* button = new QPushButton(aboutText(choice.title), window);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, this, [this, tag = choice.tag] { actionKindDidChange(tag); });
    layout->addWidget(button);
  }
  auto* close = new QPushButton(aboutText("Close"), window);
  QObject::connect(close, &QPushButton::clicked, this, [this] { cancelClick(); });
  layout->addWidget(close);
  return true;
}

void ODFirstStepsDialog::actionKindDidChange(int tag) {
  actionKind_ = tag;
  cancelClick();
}

namespace {

/// Carries out an application command through its menu item (the item whose data is
/// the command), so the choice acts exactly like the menu.
void performApplicationCommand(const QString& command) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QAction* item : top->findChildren<QAction*>())
      if (item->data().toString() == command) {
        if (QMenu* menu = qobject_cast<QMenu*>(item->parent())) emit menu->aboutToShow();
        if (item->isEnabled()) {
          item->trigger();
          return;
        }
      }
}

}  // namespace

namespace {

/// Whether the launch left a window on the screen (its documents, browsers or a restored
/// window); the menu window of a program without windows does not count.
bool launchShowsWindows() {
  // Started by the session bus for a caller (a script's first command): the caller's
  // commands must not wait behind a modal welcome the user never asked for.
  if (std::getenv("DBUS_STARTER_BUS_TYPE")) return true;
  const ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  if (!controller || !controller->documents().empty() || !controller->browsers().empty()) return true;
  if (QApplication::activeModalWidget()) return true;
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->isWindow() && !qobject_cast<const ODMenuWindow*>(window))
      return true;
  return false;
}

/// The welcome showing now, and whether a script has called (no welcome after that).
ODWindowController* shownWelcome = nullptr;
bool scriptsCalled = false;

/// Runs the welcome modally, known as the one showing while it runs.
void runWelcome(ODWindowController& welcome) {
  shownWelcome = &welcome;
  welcome.runModalForHostWindow(nullptr);
  shownWelcome = nullptr;
}

void showFirstSteps() {
  if (scriptsCalled || launchShowsWindows()) return;
  const std::unique_ptr<ODFirstStepsDialog> dialog = ODFirstStepsDialog::firstStepsDialog();
  // The choice closes the dialog through its cancel path: the run answers no, the
  // action kind tells the choice.
  runWelcome(*dialog);
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  switch (dialog->actionKind()) {
    case 0: return;
    case 3:
      // The last browsed folder, else a browser at the stored one.
      if (controller && (controller->showBrowser() || controller->addNewBrowser(true, std::nullopt)))
        controller->browserOpenedByUser();
      return;
    case 5:
      if (controller && controller->addNewBrowser(false, std::nullopt) && !controller->browsers().empty()) {
        if (ODBrowserWindow* browser = browserWindowOfHandle(controller->browsers().back().get()))
          browser->controller().switchToConvertAndModifyMode(std::nullopt, std::nullopt);
        controller->browserOpenedByUser();
      }
      return;
    default:
      performApplicationCommand(QString::fromLatin1(ODFirstStepsDialog::commandOfActionKind(dialog->actionKind())));
  }
}

void showLaunchHelp() {
  if (scriptsCalled || launchShowsWindows()) return;
  const std::unique_ptr<ODHelpDialog> dialog = ODHelpDialog::helpDialog();
  dialog->setDontShowAgain(false);
  dialog->setHideOption(false);
  runWelcome(*dialog);
  if (dialog->dontShowAgain()) UserDefaults::standardUserDefaults().setBool(false, "ODShowHelpDialog");
}

}  // namespace

// Both wait for the launch's end (the windows of the last session come back after it) and
// for the start's questions about kept work: one whose Open shows a window greets no one.
void runFirstStepsDialogAtLaunch() { runAfterStartQuestions(showFirstSteps); }
void runHelpDialogAtLaunch() { runAfterStartQuestions(showLaunchHelp); }

void launchWelcomeGivesWayToScripts() {
  scriptsCalled = true;
  // Cancelled, the window is hidden at once; its modal run ends when this call returns.
  if (shownWelcome) shownWelcome->cancelClick();
}

}  // namespace od
