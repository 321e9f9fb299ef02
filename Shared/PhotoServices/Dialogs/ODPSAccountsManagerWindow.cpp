// Window > Accounts…: the four photo services in one window, each with the signed-in
// user name (or "Not signed in") and its Sign In and Sign Out buttons. The window keeps
// no account state: it asks the services' managers, and refreshes after each sign-out,
// each successful sign-in and every sign-in notice.
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Shared/PhotoServices/Dialogs/ODGooglePlusDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

namespace {

QString aloc(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

/// What the window asks of one service's manager.
struct AccountService {
  const char* title;
  int accountType;
  std::function<bool()> isConfigured;
  std::function<std::optional<std::string>()> signedInUsername;
  /// Runs the sign-in sheet on the window; done after a successful sign-in.
  std::function<void(QWidget* window, std::function<void()> done)> signIn;
  std::function<void()> signOut;
  const char* notConfigured;
};

// Built once, on first use. The functions look up the manager each time they are called, so the
// table holds no state that could go stale. Its order sets the order of the rows, and its size
// must match rows_.
const std::array<AccountService, 4>& accountServices() {
  static const std::array<AccountService, 4> services{{
      {"Google+", kODPSAccountTypeGooglePhotos,
       [] { return ODGooglePhotosManager::sharedGooglePhotosManager().isConfigured(); },
       [] { return ODGooglePhotosManager::sharedGooglePhotosManager().signedInUsername(); },
       [](QWidget* w, std::function<void()> done) {
         // The sheet is modal, so its result is known here and done can be called directly. A
         // cancelled sheet gives false and skips it.
         if (runGooglePlusSignIn(w) && done) done();
       },
       [] { ODGooglePhotosManager::sharedGooglePhotosManager().signOut(); }, kODGoogleNotConfiguredTooltip},
      {"Flickr", kODPSAccountTypeFlickr, [] { return ODFlickrManager::shared().isConfigured(); },
       [] { return ODFlickrManager::shared().signedInUsername(); },
       [](QWidget* w, std::function<void()> done) {
         if (runFlickrSignIn(w) && done) done();
       },
       [] { ODFlickrManager::shared().signOut(); }, kODFlickrNotConfigured},
      {"Locr", kODPSAccountTypeLocr, [] { return ODLocrManager::shared().isConfigured(); },
       [] { return ODLocrManager::shared().signedInUsername(); },
       [](QWidget* w, std::function<void()> done) { runLocrSignIn(w, std::move(done)); },
       [] { ODLocrManager::shared().signOut(); }, kODLocrNotConfigured},
      {"DPHOTO", kODPSAccountTypeDPhoto, [] { return ODDPhotoManager::shared().isConfigured(); },
       [] { return ODDPhotoManager::shared().signedInUsername(); },
       [](QWidget* w, std::function<void()> done) {
         if (runDPhotoSignIn(w) && done) done();
       },
       [] { ODDPhotoManager::shared().signOut(); }, kODDPhotoNotConfiguredTooltip},
  }};
  return services;
}

// Builds one row of controls per entry of accountServices() and uses the same index for both.
// updateUI() brings every row in line with the managers and is called after whatever may have
// changed them.
class ODPSAccountsManagerWindowController final : public QWidget {
 public:
  ODPSAccountsManagerWindowController() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("ODPSAccountsManagerWindow"));
    setWindowTitle(aloc("Accounts"));
    auto* grid = new QGridLayout(this);
    const auto& services = accountServices();
    for (std::size_t i = 0; i < services.size(); ++i) {
      const AccountService& service = services[i];
      const QString title = aloc(service.title);
      Row& row = rows_[i];
      auto* label = new QLabel(title, this);
      // The field reads as the name it shows (no accessible name of its own).
      row.userName = new QLabel(this);
      row.signIn = new QPushButton(aloc("Sign In"), this);
      row.signIn->setAccessibleName(aloc("Sign In to") + QStringLiteral(" ") + title);
      row.signOut = new QPushButton(aloc("Sign Out"), this);
      row.signOut->setAccessibleName(aloc("Sign Out of") + QStringLiteral(" ") + title);
      // Why the service cannot sign in, under its row (shown only then).
      row.reason = new QLabel(this);
      row.reason->setWordWrap(true);
      // Each service takes two grid rows, controls above and reason below: for i = 2 these are
      // rows 4 and 5.
      grid->addWidget(label, int(2 * i), 0);
      grid->addWidget(row.userName, int(2 * i), 1);
      grid->addWidget(row.signIn, int(2 * i), 2);
      grid->addWidget(row.signOut, int(2 * i), 3);
      // Starts under the user name and spans the three columns to the right of the title.
      grid->addWidget(row.reason, int(2 * i + 1), 1, 1, 3);
      // The index is captured by value, as the loop variable is gone by the time of a click.
      connect(row.signIn, &QPushButton::clicked, this, [this, i] { signIn(i); });
      connect(row.signOut, &QPushButton::clicked, this, [this, i] {
        // Signing out shows no sheet, so the window refreshes straight afterwards.
        accountServices()[i].signOut();
        updateUI();
      });
    }
    grid->setColumnStretch(1, 1);
    resize(520, 180);
    QPointer<ODPSAccountsManagerWindowController> guard(this);
    // Keeps the window right when the user signs in or out elsewhere, such as from the Share menu.
    // The guard covers a notice that arrives after the window is deleted.
    observer_ = ODNotificationCenter::defaultCenter().addObserver(kODPSSignInStatusChangedNotification, ODNotificationCenter::Observer([guard](const std::string&, ODNotificationCenter::Sender) {
      if (guard) guard->updateUI();
    }));
    updateUI();
  }
  ~ODPSAccountsManagerWindowController() override { ODNotificationCenter::defaultCenter().removeObserver(observer_); }

  // Sign In needs a configured service with nobody signed in; Sign Out needs only a user name. The
  // two are thus never enabled together in one row.
  void updateUI() {
    const auto& services = accountServices();
    for (std::size_t i = 0; i < services.size(); ++i) {
      const std::optional<std::string> name = services[i].signedInUsername();
      const bool configured = services[i].isConfigured();
      Row& row = rows_[i];
      row.userName->setText(name ? QString::fromStdString(*name) : aloc("Not signed in"));
      // The reason matters only when the button is disabled: a configured service can then only be
      // signed in already, so the text follows from that one flag.
      validateWithReason(row.signIn, !name && configured,
                         configured ? aloc("Signed in already: sign out first") : aloc(services[i].notConfigured));
      row.reason->setText(configured ? QString() : aloc(services[i].notConfigured));
      row.reason->setVisible(!configured);
      validateWithReason(row.signOut, name.has_value(), aloc("Not signed in"));
    }
  }

  /// The sign-in sheet of the service's row, when its Sign In button is enabled.
  void signIn(std::size_t index) {
    // The range test comes first because indexOfType() gives 4, one past the last row, for an
    // unknown type. The button's state stands for configured and not yet signed in, so it must
    // have been refreshed by updateUI().
    if (index >= rows_.size() || !rows_[index].signIn->isEnabled()) return;
    QPointer<ODPSAccountsManagerWindowController> guard(this);
    // The window is the sheet's parent, and the callback checks the guard in case the window is
    // gone when the sign-in ends.
    accountServices()[index].signIn(this, [guard] {
      if (guard) guard->signInDone();
    });
  }
  /// A sign-in succeeded (a cancelled one leaves the window as it is).
  void signInDone() { updateUI(); }
  // Gives the row of an account type, or the number of services when there is none; signIn() takes
  // that as nothing to do.
  static std::size_t indexOfType(int accountType) {
    const auto& services = accountServices();
    for (std::size_t i = 0; i < services.size(); ++i)
      if (services[i].accountType == accountType) return i;
    return services.size();
  }

 private:
  struct Row {
    QLabel* userName = nullptr;
    QLabel* reason = nullptr;
    QPushButton* signIn = nullptr;
    QPushButton* signOut = nullptr;
  };
  // Pointers only: the labels and buttons are children of the window, which deletes them.
  std::array<Row, 4> rows_{};
  ODNotificationCenter::Token observer_ = 0;
};

// Makes the window on first use and returns the same one afterwards, since closing a widget only
// hides it by default. If it was deleted, the QPointer is null and a new window is made.
ODPSAccountsManagerWindowController& accountsManagerWindow() {
  static QPointer<ODPSAccountsManagerWindowController> window;
  if (!window) window = new ODPSAccountsManagerWindowController();
  return *window;
}

}  // namespace

// Refreshes before showing, so that the window never appears with old names. Raising and
// activating also bring forward a window that was already open behind others.
void showPhotoServicesAccountsManager() {
  ODPSAccountsManagerWindowController& window = accountsManagerWindow();
  window.updateUI();
  if (!window.isVisible()) window.show();
  window.raise();
  window.activateWindow();
}

// The window must be shown first: that refreshes the button signIn() tests and gives the sheet a
// visible parent. For an unknown type, or a service already signed in or not configured, the
// window opens and no sheet follows.
void signInFromPhotoServicesAccountsManager(int accountType) {
  showPhotoServicesAccountsManager();
  accountsManagerWindow().signIn(ODPSAccountsManagerWindowController::indexOfType(accountType));
}

}  // namespace od
