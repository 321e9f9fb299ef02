// The panes that do more than show their settings: buttons with their own work (notes,
// update checks, place names), the autosave notice, the creator code typed in place,
// the list of external editors and the table of save formats.
#include "Controllers/Preferences/ODPreferencesListPanes.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

#ifndef OD_VERSION
// Stands in when the build defines no version; the update check then compares the announced
// version with "0".
#define OD_VERSION "0"
#endif

namespace od {
namespace {

// Limit for the reply of the update feed, 65536 bytes. It is applied twice, while the reply comes
// in and again when it is read.
constexpr qint64 kMaximumFeedBytes = 64 * 1024;

// A description has to exist under className, since the pointer is dereferenced at once.
const ODPaneDescription& describedPane(const char* className) { return *paneDescription(className); }

// ---- Miscellaneous ------------------------------------------------------------------

class ODMiscellaneousPane : public ODTablePreferencesContainer {
 public:
  ODMiscellaneousPane() : ODTablePreferencesContainer(describedPane("ODPreferencesGeneralMiscContainer")) {}

 protected:
  void performAction(const std::string& identifier) override {
    // The pane's own check boxes stay: leaving the pane writes them over the reset.
    if (identifier == "resetAllNotifications" && standardUserDefaults()) resetAllNotes(*standardUserDefaults());
  }
};

// ---- Update -------------------------------------------------------------------------

class ODUpdatePane : public ODTablePreferencesContainer {
 public:
  // performAction sends the request, and when the reply has finished reportCheck reads it. A
  // usable answer stores the time of the check and refreshes the labels through showFeedState.
  ODUpdatePane() : ODTablePreferencesContainer(describedPane("ODPreferencesGeneralUpdateContainer")) {}

 protected:
  void loadView(QWidget* view) override {
    ODTablePreferencesContainer::loadView(view);
    lastCheck_ = new QLabel(view);
    lastCheck_->setObjectName(QStringLiteral("lastCheck"));
    notice_ = new QLabel(view);
    notice_->setObjectName(QStringLiteral("updateNotice"));
    notice_->setWordWrap(true);
    form()->addRow(new QLabel(QStringLiteral("Last check:"), view), lastCheck_);
    form()->addRow(notice_);
    showFeedState();
  }

  // The state is shown again when the pane is put in place, so a feed address or check time
  // changed since the view was loaded is picked up.
  void containerDidMoveToSuperContainer() override {
    ODTablePreferencesContainer::containerDidMoveToSuperContainer();
    showFeedState();
  }

  void performAction(const std::string& identifier) override {
    if (identifier != "checkNow") return;
    const std::string feed = feedURL();
    // Tested here as well as when the button is enabled, because the stored address is read afresh
    // for the request.
    if (!isAcceptableUpdateFeed(feed)) return;
    // Made at the first check and reused by later ones; the pane is its parent and deletes it.
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(QUrl(QString::fromStdString(feed)));
    // A redirect may not leave HTTPS; nothing but the version text is read.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The unit is milliseconds. A transfer that stalls for 20 seconds is aborted and reaches the
    // finished handler as an error.
    request.setTransferTimeout(20000);
    QNetworkReply* reply = network_->get(request);
    // Off until the reply has finished, so the button cannot start a second request meanwhile.
    if (QWidget* button = actionButton("checkNow")) validateWithReason(button, false, tr("Wait for the check to end"));
    // Aborting makes the reply finish with an error, so a feed that grows past the limit is
    // reported as one that could not be read.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
      if (received > kMaximumFeedBytes) reply->abort();
    });
    // With the pane as context, the handler is dropped if the pane is destroyed first. The reply
    // is deleted later and not at once, because it is still emitting this signal and reportCheck
    // has yet to read it.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
      reply->deleteLater();
      if (QWidget* button = actionButton("checkNow")) validateWithReason(button, true, QString());
      reportCheck(*reply);
    });
  }

 private:
  // Without a store the result is empty, just as when no address is stored; the callers treat both
  // alike.
  std::string feedURL() const {
    ODTemporaryUserDefaults* store = standardUserDefaults();
    return store ? store->stringForKey("ODUpdateFeedURL").value_or(std::string()) : std::string();
  }

  void showFeedState() {
    // The labels are made in loadView, and the pane can be asked to refresh before that.
    if (!lastCheck_) return;
    ODTemporaryUserDefaults* store = standardUserDefaults();
    const double last = store ? store->doubleForKey("ODUpdateLastCheckTime") : 0;
    // The time is in seconds since the epoch. A 0, which is also the result without a store, reads
    // as "never".
    lastCheck_->setText(last > 0 ? QLocale().toString(QDateTime::fromSecsSinceEpoch(qint64(last)), QLocale::LongFormat)
                                 : QStringLiteral("never"));
    const std::string feed = feedURL();
    // There are three cases: no address names the package manager, an address that is not accepted
    // asks for https, and a usable one clears the notice and enables the button.
    const bool usable = isAcceptableUpdateFeed(feed);
    if (QWidget* button = actionButton("checkNow"))
      validateWithReason(button, usable,
                         feed.empty() ? tr("Updates come through the system's package manager")
                                      : tr("Set an https update feed first"));
    if (feed.empty())
      notice_->setText(QStringLiteral("Updates come through the system's package manager."));
    else if (!usable)
      notice_->setText(QStringLiteral("The update feed must be an https address."));
    else
      notice_->setText(QString());
  }

  void reportCheck(QNetworkReply& reply) {
    QWidget* parent = view() ? view()->window() : nullptr;
    if (reply.error() != QNetworkReply::NoError) {
      QMessageBox::warning(parent, QStringLiteral("Check for Updates"),
                           QStringLiteral("The update feed could not be read: %1").arg(reply.errorString()));
      return;
    }
    // Asks for one byte more than the limit, 65537, so that a body of exactly 65536 bytes, which
    // is accepted, can be told from a longer one, which counts as announcing no version.
    const QByteArray body = reply.read(kMaximumFeedBytes + 1);
    const std::optional<std::string> version =
        body.size() > kMaximumFeedBytes ? std::nullopt : versionFromUpdateFeed(body.toStdString());
    if (!version) {
      QMessageBox::warning(parent, QStringLiteral("Check for Updates"),
                           QStringLiteral("The update feed does not announce a version."));
      return;
    }
    // Reached after a version was found. The failures above return earlier and leave the time of
    // the last check as it was.
    if (ODTemporaryUserDefaults* store = standardUserDefaults())
      store->setDouble(double(QDateTime::currentSecsSinceEpoch()), "ODUpdateLastCheckTime");
    showFeedState();
    // An announced version equal to or older than this one gives a result of 0 or less and is
    // reported as the newest.
    const bool newer = compareVersions(*version, OD_VERSION) > 0;
    QMessageBox::information(parent, QStringLiteral("Check for Updates"),
                             newer ? QStringLiteral("Version %1 is available; install it through the system's package "
                                                    "manager.")
                                         .arg(QString::fromStdString(*version))
                                   : QStringLiteral("This is the newest version."));
  }

  QLabel* lastCheck_ = nullptr;
  QLabel* notice_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
};

// ---- Map ------------------------------------------------------------------------------

class ODMapPane : public ODTablePreferencesContainer {
 public:
  ODMapPane() : ODTablePreferencesContainer(describedPane("ODPreferencesGeneralMapContainer")) {}

 protected:
  void performAction(const std::string& identifier) override {
    if (identifier == "inverseGeocodingSettings") runDownloadGeonamesDialog();
  }
};

// ---- Convert formats --------------------------------------------------------------------

std::function<void(QWidget*)>& movieBehaviourHandler() {
  // One handler is shared by the whole program. As a static inside the function it is built at
  // first use, and it is returned by reference so that setMovieBehaviourHandler can replace it. It
  // is empty until then.
  static std::function<void(QWidget*)> handler;
  return handler;
}

class ODConvertFormatsPane : public ODTablePreferencesContainer {
 public:
  ODConvertFormatsPane() : ODTablePreferencesContainer(describedPane("ODPreferencesConvertFormatsContainer")) {}

 protected:
  void loadView(QWidget* view) override {
    ODTablePreferencesContainer::loadView(view);
    view_ = view;
    // The handler is looked up when the view loads; setting one later does not by itself enable
    // the button.
    if (QWidget* button = actionButton("movieBehaviour"); button && !movieBehaviourHandler()) {
      validateWithReason(button, false, tr("Movie export settings are not available in this version"));
    }
  }
  void performAction(const std::string& identifier) override {
    // The host window is null once the view is gone. Other identifiers, and this one while no
    // handler is set, go to the base class.
    if (identifier == "movieBehaviour" && movieBehaviourHandler()) movieBehaviourHandler()(view_ ? view_->window() : nullptr);
    else ODTablePreferencesContainer::performAction(identifier);
  }

 private:
  // Turns null by itself when the widget is destroyed, which the test in performAction relies on.
  QPointer<QWidget> view_;
};

// ---- Save general ---------------------------------------------------------------------

bool anOptimiserIsInstalled() {
  // One of the three tools is enough. The search runs at each call, so a tool installed while the
  // program is running is found at the next refresh of the controls.
  for (const char* tool : {"jpegoptim", "optipng", "gifsicle"})
    if (!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return true;
  return false;
}

class ODSaveGeneralPane : public ODTablePreferencesContainer {
 public:
  ODSaveGeneralPane() : ODTablePreferencesContainer(describedPane("ODPreferencesSaveGeneralContainer")) {}

 protected:
  void loadView(QWidget* view) override {
    ODTablePreferencesContainer::loadView(view);
    autosaveNotice_ = new QLabel(QStringLiteral("Automatic saving changes at the next start."), view);
    autosaveNotice_->setObjectName(QStringLiteral("autosaveNotice"));
    // Inserting at the row count appends the notice below the rows already in the form.
    form()->insertRow(form()->rowCount(), autosaveNotice_);
    // Run once more now that the notice exists; a call before this point returns without setting
    // its visibility.
    controlsDidUpdate();
  }

  void controlsDidUpdate() override {
    // Each refresh of the controls enables them again: without a tool the check box stays off.
    if (QWidget* optimiser = controlFor("postprocessWithImageOptim"); optimiser && !anOptimiserIsInstalled())
      validateWithReason(optimiser, false, tr("Install jpegoptim, optipng or gifsicle to post-process saved files"));
    if (!autosaveNotice_) return;
    ODTemporaryUserDefaults* store = standardUserDefaults();
    // The notice compares the box with the value in the system store: stored off and ticked shows
    // it, stored on and ticked hides it, and so does ticking and then unticking a box that was
    // off.
    const bool running = store && store->system().boolForKey("ODSupportAutoSave");
    auto it = values().find("supportAutoSave");
    // A missing value, or one that is not a boolean, counts as off.
    const bool chosen = it != values().end() && it->second.asBool() && *it->second.asBool();
    autosaveNotice_->setVisible(chosen != running);
  }

 private:
  QLabel* autosaveNotice_ = nullptr;
};

// ---- Resource fork --------------------------------------------------------------------

class ODResourceForkPane : public ODTablePreferencesContainer {
 public:
  ODResourceForkPane() : ODTablePreferencesContainer(describedPane("ODPreferencesSaveResourceForkContainer")) {}

 protected:
  void loadView(QWidget* view) override {
    ODTablePreferencesContainer::loadView(view);
    auto* field = qobject_cast<QLineEdit*>(controlFor("saveCreatorString"));
    if (!field) return;
    // The code is kept four characters, upper case, as it is typed; the caret stays.
    connect(field, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      // Read before setText, which moves the caret to the end.
      const int caret = field->cursorPosition();
      const QString code = QString::fromStdString(normalizedCreatorCode(text.toStdString()));
      setValue("saveCreatorString", PropertyValue(code.toStdString()));
      // setText does not emit textEdited, so the handler does not call itself.
      field->setText(code);
      // The code can be shorter than the typed text: with a fifth character typed at the end the
      // caret was at 5 and is put at 4.
      field->setCursorPosition(std::min(caret, int(code.size())));
    });
  }
};

// ---- External editors -----------------------------------------------------------------

// The editors' list: rows are dragged between rows only, and a drop exchanges rows.
class ODEditorList : public QListWidget {
 public:
  // Receives the dragged row and the row before which it was dropped; the number of rows stands
  // for a drop behind the last one.
  std::function<void(int first, int dropRow)> exchange;

  explicit ODEditorList(QWidget* parent) : QListWidget(parent) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
  }

 protected:
  void dragMoveEvent(QDragMoveEvent* event) override {
    QListWidget::dragMoveEvent(event);
    // Refuses the spot on top of an item, since a drop there names no place between rows.
    if (dropIndicatorPosition() == QAbstractItemView::OnItem) event->ignore();
  }

  void dropEvent(QDropEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    // The answer for a drop on the empty part of the list: behind the last row.
    int row = count();
    switch (dropIndicatorPosition()) {
      // The gap between rows 1 and 2 can be reported as above 2 or below 1; both come out as row
      // 2.
      case QAbstractItemView::AboveItem: row = at.row(); break;
      case QAbstractItemView::BelowItem: row = at.row() + 1; break;
      case QAbstractItemView::OnItem: event->ignore(); return;
      case QAbstractItemView::OnViewport: break;
    }
    const QModelIndexList dragged = selectedIndexes();
    // After a move the view would remove the dragged row itself. Ignoring the action prevents
    // that, because the callback changes the paths and rebuilds the list. The base class's
    // dropEvent is not called for the same reason.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!dragged.isEmpty() && exchange) exchange(dragged.first().row(), row);
  }
};

// An entry's icon can be an absolute file path or a name in the icon theme. An empty icon, or a
// name the theme does not have, falls back to the general icon for programs.
QIcon iconOfEntry(const ODDesktopEntry& entry) {
  if (entry.icon.empty()) return QIcon::fromTheme(QStringLiteral("application-x-executable"));
  const QString icon = QString::fromStdString(entry.icon);
  if (icon.startsWith('/')) return QIcon(icon);
  return QIcon::fromTheme(icon, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

}  // namespace

// paths_ holds the pane's data and the list widget mirrors it. Edits change paths_ and then call
// reloadList, which adds a row for each path in the same order, so a row number is also an index
// into paths_. The paths are fetched when the pane is put in place and handed back when it is
// taken out.
ODExternalEditorsPane::ODExternalEditorsPane() : ODPreferencesContainer("ODPreferencesGeneralExternalEdititorsContainer") {}

void ODExternalEditorsPane::loadView(QWidget* view) {
  auto* layout = new QVBoxLayout(view);
  auto* list = new ODEditorList(view);
  list_ = list;
  list_->setAccessibleName(QStringLiteral("External editors"));
  list_->setIconSize(QSize(16, 16));
  list->exchange = [this](int first, int row) { dropEditor(std::size_t(first), std::size_t(row)); };
  layout->addWidget(list_);
  auto* buttons = new QHBoxLayout;
  addButton_ = new QPushButton(QStringLiteral("Add…"), view);
  chooseButton_ = new QPushButton(QStringLiteral("Choose…"), view);
  removeButton_ = new QPushButton(QStringLiteral("Remove"), view);
  chooseButton_->setToolTip(QStringLiteral("Replace the selected editor"));
  buttons->addWidget(addButton_);
  buttons->addWidget(chooseButton_);
  buttons->addWidget(removeButton_);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(addButton_, &QPushButton::clicked, this, [this] {
    if (const std::optional<std::string> path = chooseEntry()) addEditorPath(*path);
  });
  connect(chooseButton_, &QPushButton::clicked, this, [this] {
    const int row = list_->currentRow();
    // The current row is -1 when the list has none. The row is taken before the chooser opens, and
    // replaceEditorPath checks it against the number of paths again.
    if (row < 0) return;
    if (const std::optional<std::string> path = chooseEntry()) replaceEditorPath(std::size_t(row), *path);
  });
  connect(removeButton_, &QPushButton::clicked, this, [this] { removeSelectedEditor(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  // Comes last, since it ends in updateButtons, which needs the three buttons made above.
  reloadList();
}

// A chooser that is set replaces the file panel. No value means the choice was cancelled, and the
// callers then change nothing.
std::optional<std::string> ODExternalEditorsPane::chooseEntry() {
  if (chooser) return chooser();
  const QString start = QStringLiteral("/usr/share/applications");
  const QString chosen = QFileDialog::getOpenFileName(view()->window(), QStringLiteral("Choose an Application"), start,
                                                      QStringLiteral("Applications (*.desktop)"));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.toStdString();
}

// A path is accepted if a desktop entry can be read from it. Otherwise the reason is kept in
// lastError_, and it is also shown unless the pane is quiet or has no view yet.
bool ODExternalEditorsPane::acceptEntry(const std::string& path) {
  std::string error;
  if (readDesktopEntry(path, &error)) return true;
  lastError_ = error;
  if (isViewLoaded() && !quiet)
    QMessageBox::warning(view()->window(), QStringLiteral("External Editors"), QString::fromStdString(error));
  return false;
}

bool ODExternalEditorsPane::addEditorPath(const std::string& path) {
  // The size is tested first, so a full list refuses without reading the entry or showing a
  // message.
  if (paths_.size() >= kMaximumExternalEditors || !acceptEntry(path)) return false;
  paths_.push_back(path);
  reloadList();
  // reloadList has cleared the list and its selection with it, so the new last row is selected
  // again here.
  if (list_) list_->setCurrentRow(int(paths_.size()) - 1);
  updateButtons();
  return true;
}

bool ODExternalEditorsPane::replaceEditorPath(std::size_t row, const std::string& path) {
  // An index past the end is refused before the file is read; a refused entry leaves the old path
  // in place.
  if (row >= paths_.size() || !acceptEntry(path)) return false;
  paths_[row] = path;
  reloadList();
  if (list_) list_->setCurrentRow(int(row));
  return true;
}

void ODExternalEditorsPane::removeSelectedEditor() {
  if (!list_) return;
  const int row = list_->currentRow();
  if (row < 0 || std::size_t(row) >= paths_.size()) return;
  paths_.erase(paths_.begin() + row);
  reloadList();
}

void ODExternalEditorsPane::dropEditor(std::size_t firstDragged, std::size_t dropRow) {
  // The rule is given paths_ and answers with the row to select afterwards. Without an answer the
  // list is not rebuilt and the selection stays.
  if (const std::optional<std::size_t> target = exchangeDroppedEditor(paths_, firstDragged, dropRow)) {
    reloadList();
    if (list_) list_->setCurrentRow(int(*target));
  }
}

void ODExternalEditorsPane::selectRow(int row) {
  if (list_) list_->setCurrentRow(row);
}

void ODExternalEditorsPane::reloadList() {
  // The paths can arrive before the view is loaded; loadView then fills the list from them.
  if (!list_) return;
  list_->clear();
  for (const std::string& path : paths_) {
    // An entry that can no longer be read keeps its row, shown under its file name and without an
    // icon: "/apps/edit.desktop" becomes "edit.desktop". Skipping it would break the match between
    // rows and paths_.
    const std::optional<ODDesktopEntry> entry = readDesktopEntry(path);
    // Passing the list as parent appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(list_);
    item->setText(QString::fromStdString(entry ? entry->name : std::filesystem::path(path).filename().string()));
    item->setToolTip(QString::fromStdString(path));
    if (entry) item->setIcon(iconOfEntry(*entry));
  }
  updateButtons();
}

void ODExternalEditorsPane::updateButtons() {
  // Stands for all three buttons, which loadView makes together before the first refresh.
  if (!addButton_) return;
  validateWithReason(addButton_, paths_.size() < kMaximumExternalEditors,
                     tr("Remove an editor first: the list holds %1 at most").arg(kMaximumExternalEditors));
  // Qt keeps the current row apart from the selection, so a row can be current without being
  // selected; both are asked for.
  const bool selected = list_ && list_->currentRow() >= 0 && !list_->selectedItems().isEmpty();
  const QString selectFirst = tr("Select an editor in the list first");
  validateWithReason(removeButton_, selected, selectFirst);
  validateWithReason(chooseButton_, selected, selectFirst);
}

bool ODExternalEditorsPane::canAdd() const { return addButton_ && addButton_->isEnabled(); }
bool ODExternalEditorsPane::canRemove() const { return removeButton_ && removeButton_->isEnabled(); }

// The paths are read anew whenever the pane is put in place, so edits from an earlier visit that
// were not kept do not reappear.
void ODExternalEditorsPane::containerDidMoveToSuperContainer() { restoreToLastValues(); }

void ODExternalEditorsPane::restoreToLastValues() {
  ODFolderAccessController* folders = folderAccessController();
  // No folder controller and no stored list both give an empty list.
  paths_ = folders ? folders->externalEditorPaths().value_or(std::vector<std::string>()) : std::vector<std::string>();
  reloadList();
}

// Edits live in paths_ until the pane is taken out, and are handed to the folder controller here.
void ODExternalEditorsPane::containerWillRemoveFromSuperContainer() {
  if (ODFolderAccessController* folders = folderAccessController()) folders->setExternalEditorPaths(paths_);
}

// ---- Save formats ---------------------------------------------------------------------

ODSaveFormatsPane::ODSaveFormatsPane() : ODPreferencesContainer("ODPreferencesSaveFormatsContainer") {}

void ODSaveFormatsPane::loadView(QWidget* view) {
  auto* layout = new QVBoxLayout(view);
  table_ = new QTableWidget(view);
  table_->setAccessibleName(QStringLiteral("Save formats"));
  table_->setColumnCount(3);
  table_->setHorizontalHeaderLabels({QStringLiteral("Offered"), QStringLiteral("Format"), QStringLiteral("Extension")});
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  table_->verticalHeader()->hide();
  layout->addWidget(table_);
  auto* buttons = new QHBoxLayout;
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"Select All", [this] { selectAll(); }},
      {"Select Most Used", [this] { selectMostUsed(); }},
      {"Upper Case All", [this] { changeCase(true); }},
      {"Lower Case All", [this] { changeCase(false); }},
  };
  for (const auto& [title, action] : actions) {
    auto* button = new QPushButton(QString::fromUtf8(title), view);
    // The connection keeps its own copy of the function, so the local array may end with this
    // method.
    connect(button, &QPushButton::clicked, this, action);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Changes made by reloadTable itself are passed over, as they come from the dictionary and
    // need not be written back to it. The test of the row guards the lookup that follows.
    if (filling_ || !item || std::size_t(item->row()) >= sortedKeys_.size()) return;
    const std::string& key = sortedKeys_[std::size_t(item->row())];
    // Column 0 carries the tick and column 2 the extension. Column 1, the name, cannot be edited
    // and has no branch.
    if (item->column() == 0)
      setFormatValue(*formats_, key, "IsActive", PropertyValue(item->checkState() == Qt::Checked));
    else if (item->column() == 2)
      setFormatValue(*formats_, key, "DefaultExtension", PropertyValue(item->text().toStdString()));
  });
  reloadTable();
}

void ODSaveFormatsPane::reloadTable() {
  // Both the table and the dictionary are needed, and either can come first: the view may load
  // before the formats are fetched, or after.
  if (!table_ || !formats_) return;
  // Filling the cells emits itemChanged; the flag holds the handler off until the last row is set.
  filling_ = true;
  table_->setRowCount(int(sortedKeys_.size()));
  for (std::size_t r = 0; r < sortedKeys_.size(); ++r) {
    const PropertyValue* v = formats_->objectForKey(sortedKeys_[r]);
    const ODOrderedDictionary* entry = v ? v->asDictionary() : nullptr;
    // A missing entry, a missing key or a value that is no string gives an empty cell.
    const auto text = [entry](const char* key) {
      const PropertyValue* x = entry ? entry->objectForKey(key) : nullptr;
      return x && x->asString() ? QString::fromStdString(*x->asString()) : QString();
    };
    const PropertyValue* active = entry ? entry->objectForKey("IsActive") : nullptr;
    auto* check = new QTableWidgetItem;
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // A format without a boolean IsActive appears as not offered.
    check->setCheckState(active && active->asBool() && *active->asBool() ? Qt::Checked : Qt::Unchecked);
    auto* name = new QTableWidgetItem(text("Name"));
    name->setFlags(Qt::ItemIsEnabled);
    auto* extension = new QTableWidgetItem(text("DefaultExtension"));
    extension->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable);
    // The table takes ownership of the items and deletes those they replace, so refilling needs no
    // clearing first.
    table_->setItem(int(r), 0, check);
    table_->setItem(int(r), 1, name);
    table_->setItem(int(r), 2, extension);
  }
  filling_ = false;
}

void ODSaveFormatsPane::containerDidMoveToSuperContainer() {
  restoreToLastValues();
  // restoreToLastValues sorts just when there are no keys yet. Here the order is renewed for each
  // visit, and the table is filled again to match it.
  sortedKeys_ = formatKeysSortedByName(*formats_);
  reloadTable();
}

void ODSaveFormatsPane::restoreToLastValues() {
  // Fetches the collection's present state, which drops edits not yet handed back.
  formats_ = ODSaveTypesCollection::sharedCollection().dictionaryRepresentation();
  // Keys that exist already are kept, so the rows do not jump while the pane is open.
  if (sortedKeys_.empty()) sortedKeys_ = formatKeysSortedByName(*formats_);
  reloadTable();
}

void ODSaveFormatsPane::restoreToDefaults() {
  // The defaults are applied to an existing dictionary, so one is fetched if the pane has none
  // yet.
  if (!formats_) restoreToLastValues();
  restoreFormatDefaults(*formats_);
  reloadTable();
}

void ODSaveFormatsPane::containerWillRemoveFromSuperContainer() {
  // Both tests are needed, as formats_ and the store are dereferenced in the call.
  if (formats_ && standardUserDefaults())
    ODSaveTypesCollection::sharedCollection().loadFromDictionaryRepresentation(*formats_, *standardUserDefaults());
}

void ODSaveFormatsPane::selectAll() {
  if (!formats_) return;
  selectAllFormats(*formats_);
  reloadTable();
}

void ODSaveFormatsPane::selectMostUsed() {
  if (!formats_) return;
  selectMostUsedFormats(*formats_);
  reloadTable();
}

// Changes the extensions in the dictionary and refills the table, so the cells show the new case
// at once.
void ODSaveFormatsPane::changeCase(bool upper) {
  if (!formats_) return;
  changeCaseOfAllExtensions(*formats_, upper);
  reloadTable();
}

// An empty handler is allowed: a pane loaded after that has its movie button switched off.
void setMovieBehaviourHandler(std::function<void(QWidget* host)> handler) {
  movieBehaviourHandler() = std::move(handler);
}

void addListAndActionPaneFactories(std::map<std::string, ODPreferencesContainer::Factory>& factories) {
  factories["ODPreferencesGeneralMiscContainer"] = [] { return std::make_unique<ODMiscellaneousPane>(); };
  factories["ODPreferencesGeneralUpdateContainer"] = [] { return std::make_unique<ODUpdatePane>(); };
  factories["ODPreferencesGeneralMapContainer"] = [] { return std::make_unique<ODMapPane>(); };
  factories["ODPreferencesConvertFormatsContainer"] = [] { return std::make_unique<ODConvertFormatsPane>(); };
  factories["ODPreferencesSaveGeneralContainer"] = [] { return std::make_unique<ODSaveGeneralPane>(); };
  factories["ODPreferencesSaveResourceForkContainer"] = [] { return std::make_unique<ODResourceForkPane>(); };
  // The key is spelled just as the pane's constructor passes it to its base class; the two have to
  // be changed together.
  factories["ODPreferencesGeneralExternalEdititorsContainer"] = [] { return std::make_unique<ODExternalEditorsPane>(); };
  factories["ODPreferencesSaveFormatsContainer"] = [] { return std::make_unique<ODSaveFormatsPane>(); };
}

}  // namespace od
