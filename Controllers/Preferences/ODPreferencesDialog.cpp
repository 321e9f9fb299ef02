/*
 * Runs the preferences window from building its widgets to committing or dropping what was edited.
 * A page button, a remembered pane or a search result leads to showLocation, which rebuilds the
 * outline and selects a row; that selection, like one made by the user, makes the pane and hands
 * it to setCurrentContainer. Panes work on a settings store and a folder controller that are made
 * on demand. OK and Cancel both take the pane out first, so its leaving hook runs while those
 * stores still exist, and only then save or release them. Search works on an index made from the
 * page tree and the texts of pane views built just for that purpose.
 */
#include "Controllers/Preferences/ODPreferencesDialog.h"

#include <filesystem>

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QEvent>
#include <QFontComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODBackgroundViews.h"

namespace od {
namespace {

constexpr const char* kLastPageKey = "ODPreferencesLastPage";
constexpr const char* kFitKey = "ODFitPreferencesToPanes";
constexpr const char* kIntegrationDomain = "FileManagerIntegration";
constexpr const char* kIntegrationPath = "/com/quenbright/ordalith9/FileManagerIntegration";
constexpr const char* kIntegrationInterface = "com.quenbright.ordalith9.FileManagerIntegration";
// Holds an item's whole path of rows below its page, so a selection can be turned back into a tree
// location without walking up the parents.
constexpr int kRowsRole = Qt::UserRole + 1;
constexpr int kFlashMilliseconds = 1000;

// Without a translation the key itself comes back. The search index and followSearchPath use this
// same function, so search paths are made of the names the window shows.
std::string displayName(const std::string& key) {
  return QCoreApplication::translate("Preferences", key.c_str()).toStdString();
}

QString shown(const std::string& key) { return QString::fromStdString(displayName(key)); }

// Qt's list type is used because the path travels inside a QVariant; outlineSelectionDidChange
// converts it back.
QList<int> rowsOf(const std::vector<std::size_t>& rows) {
  QList<int> list;
  for (std::size_t r : rows) list.push_back(int(r));
  return list;
}

// The texts a control shows, as the search indexes and flashes them.
std::vector<QString> textsOf(QWidget* w) {
  // This test has to precede the next one: QFontComboBox derives from QComboBox and would match
  // there too.
  if (qobject_cast<QFontComboBox*>(w)) return {};  // the font families are no settings' texts
  if (auto* box = qobject_cast<QComboBox*>(w)) {
    // The items that are not chosen count as well, so a search can find a choice inside a closed
    // box, and that box is then the control to flash.
    std::vector<QString> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i));
    return items;
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return {b->text()};
  if (auto* l = qobject_cast<QLabel*>(w)) return {l->text()};
  if (auto* e = qobject_cast<QLineEdit*>(w)) return {e->text()};
  return {};
}

// Walks the widgets depth first and appends, so a widget's own text comes before the texts of the
// widgets inside it.
void collectTexts(QWidget* view, std::vector<std::string>& texts) {
  for (QObject* child : view->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // The test is isHidden and not isVisible because the index reads views that were never shown:
    // their children are not visible, yet only those hidden explicitly count as hidden.
    if (!w || w->isHidden()) continue;  // hidden controls and everything inside them
    for (const QString& t : textsOf(w)) texts.push_back(t.toStdString());
    // A combo box is not entered: its items are already listed, and the line edit inside an
    // editable one would repeat the current text.
    if (!qobject_cast<QComboBox*>(w)) collectTexts(w, texts);
  }
}

// The signal carries no values, so a listener has to read the settings file itself; that is why it
// is sent after the file is written. No reply is awaited.
void sendIntegrationSignal() {
  QDBusMessage signal = QDBusMessage::createSignal(kIntegrationPath, kIntegrationInterface, "FolderListChanged");
  QDBusConnection::sessionBus().send(signal);
}

/// Dolphin's menus are files: the file managers' module beside the program (in the tree
/// an install or a build lays out) writes the user's menu of the offered batches anew.
void refreshBatchServiceMenu() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return;
  // Two steps up from the program: /opt/app/bin/program leads to
  // /opt/app/share/ordalith/filemanager.
  const std::filesystem::path module =
      self.parent_path().parent_path() / "share" / "ordalith" / "filemanager" / "ordalith_filemanager.py";
  // Without the module, or without a service to start programs, the menu stays as it is and
  // nothing is reported. The -B option keeps Python from writing bytecode files beside the module.
  if (!std::filesystem::is_regular_file(module, error)) return;
  if (const auto& start = interfaceServices().startProgram)
    start("/usr/bin/python3", {"-B", module.string(), "--write-batch-menu"});
}

}  // namespace

ODPreferencesDialog& ODPreferencesDialog::sharedPreferencesDialog() {
  // Being a plain pointer that is not deleted, the dialog is not destroyed among the static
  // objects at exit, when the Qt application may already be gone.
  static ODPreferencesDialog* dialog = new ODPreferencesDialog;  // lives as long as the process
  return *dialog;
}

bool ODPreferencesDialog::showPreferencesDialog() {
  ODPreferencesDialog& dialog = sharedPreferencesDialog();
  // Tested before the working copy is made, so a second call while the window is open leaves the
  // copy being edited alone.
  if (dialog.mode() != Mode::idle) return false;
  // The core has said why when the copy cannot be made.
  if (!ODUserDefaults::makeCopyUserDefaults()) return false;
  return dialog.runModalForHostWindow(nullptr);
}

// The class travels through the setting for the last page: prepareToShow reads it back and finds
// the row to open, just as for a pane remembered from an earlier session.
bool ODPreferencesDialog::showPreferencesDialogOnContainer(const std::string& className) {
  UserDefaults::standardUserDefaults().setObject(PropertyValue(className), kLastPageKey);
  return showPreferencesDialog();
}

ODPreferencesDialog::ODPreferencesDialog() : ODWindowController(QStringLiteral("ODPreferencesDialog")) {}

// The pane holds a plain pointer to this dialog and reaches the stores through it, so it goes
// while the dialog is still whole. Its leaving hook is not called here.
ODPreferencesDialog::~ODPreferencesDialog() { current_.reset(); }

const ODPreferencesTree& ODPreferencesDialog::preferencesTree() {
  // The result is kept even when the resources folder is not found; the tree is then empty and the
  // file is not looked for again.
  if (!tree_) {
    FSRef folder;
    tree_ = getResourcesFolderFSRef(&folder) == noErr
                ? preferencesTreeFromFile(POSIXPathOfFSRef(&folder) + "/PreferencesPanel.plist")
                : ODPreferencesTree();
  }
  return *tree_;
}

void ODPreferencesDialog::setPreferencesTree(ODPreferencesTree tree) {
  tree_ = std::move(tree);
  // The search paths were made from the former tree. The toolbar's buttons are not made anew here,
  // which is why the tree has to be set before the window is built.
  index_.reset();
}

ODTemporaryUserDefaults& ODPreferencesDialog::standardUserDefaults() {
  // Ownership is shared because the bookmark storage of the folder controller holds the same
  // store.
  if (!store_) store_ = std::make_shared<ODTemporaryUserDefaults>();
  return *store_;
}

ODFolderAccessController& ODPreferencesDialog::folderAccessController() {
  if (!folders_) {
    // Called only for its effect: store_ must exist before it is handed to the bookmark storage.
    standardUserDefaults();
    folders_ = std::make_unique<ODFolderAccessController>(std::make_shared<ODBookmarkStorage>(store_));
    // The working controller starts from the locations the program is using; performOk copies them
    // in the other direction.
    folders_->updateCacheWith(&ODFolderAccessController::sharedFolderAccessController());
  }
  return *folders_;
}

// Uses the same domain name as the suite that synchronizeChangesToAppGroupPrefs writes.
std::string ODPreferencesDialog::fileManagerIntegrationPath() {
  return UserDefaults::preferencesFolder() + "/" + kIntegrationDomain + ".plist";
}

bool ODPreferencesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Preferences"));
  auto* column = new QVBoxLayout(window);
  toolbar_ = new QToolBar(QStringLiteral("PreferencesToolbar"), window);
  toolbar_->setObjectName(QStringLiteral("PreferencesToolbar"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // An action group is exclusive by default, so checking one page's button unchecks the one
  // before.
  pageActions_ = new QActionGroup(window);
  const ODPreferencesTree& tree = preferencesTree();
  for (std::size_t p = 0; p < tree.size(); ++p) {
    QAction* item = toolbar_->addAction(shown(tree[p].name));
    item->setObjectName(QString::fromStdString(tree[p].identifier));
    item->setToolTip(shown(tree[p].tooltip));
    item->setCheckable(true);
    pageActions_->addAction(item);
    // The signal triggered comes from the user's click and not from setChecked, so showLocation
    // can check a button without being called again through it. The identifier is captured by
    // value and outlives the loop.
    connect(item, &QAction::triggered, this, [this, id = tree[p].identifier] { showTabWithIdentifier(id, 0); });
    // Buttons are stored in the order of the tree's pages; showLocation uses a page's index to
    // find its button.
    pageItems_.push_back(item);
  }
  // An empty widget that takes the free width and so pushes the search field to the right end.
  auto* space = new QWidget(toolbar_);
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar_->addWidget(space);
  searchField_ = new QLineEdit(toolbar_);
  searchField_->setObjectName(QStringLiteral("SearchField"));
  searchField_->setPlaceholderText(tr("Search"));
  searchField_->setToolTip(tr("Search Your Preferences"));
  searchField_->setAccessibleName(tr("Search"));
  searchField_->setFixedWidth(150);
  toolbar_->addWidget(searchField_);
  completions_ = new QStringListModel(this);
  completer_ = new QCompleter(completions_, this);
  // The completer is not the field's own: choosing or moving through the list never
  // puts a path into the typed text.
  completer_->setWidget(searchField_);
  // The list put into the model is already the result of completionsForText; a filtering mode
  // would match it a second time by the completer's own prefix.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setMaxVisibleItems(12);
  completer_->popup()->setMinimumWidth(420);  // whole paths, not the field's width
  // The signal textEdited reports only the user's typing, so text set by the program does not open
  // the list.
  connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::vector<std::string> found = completionsForText(text.toStdString());
    QStringList list;
    for (const std::string& f : found) list.push_back(QString::fromStdString(f));
    completions_->setStringList(list);
    if (list.isEmpty() || text.isEmpty())
      completer_->popup()->hide();
    else
      completer_->complete();
  });
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
          [this](const QString& path) { completionDidSelect(path.toStdString()); });
  // Every page's button and the search field stay in view: the window is never narrower
  // than the tool bar (an overflow menu would hide the search).
  toolbar_->setMinimumWidth(toolbar_->sizeHint().width());
  column->addWidget(toolbar_);

  auto* middle = new QHBoxLayout;
  outline_ = new QTreeView(window);
  outline_->setObjectName(QStringLiteral("PreferencesOutline"));
  outline_->setHeaderHidden(true);
  outline_->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline_->setFixedWidth(200);
  outlineModel_ = new QStandardItemModel(this);
  outline_->setModel(outlineModel_);
  // Connected after setModel, because that call gives the view a new selection model. The
  // reloading_ flag keeps a rebuild of the outline from being taken for the user's choice.
  connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { if (!reloading_) outlineSelectionDidChange(); });
  middle->addWidget(outline_);
  container_ = new QWidget(window);
  container_->setObjectName(QStringLiteral("PreferencesContainer"));
  container_->setMinimumSize(420, 120);
  containerLayout_ = new QVBoxLayout(container_);
  containerLayout_->setContentsMargins(0, 0, 0, 0);
  middle->addWidget(container_, 1);
  column->addLayout(middle, 1);

  auto* buttons = new QHBoxLayout;
  auto* defaults = new QPushButton(tr("Restore Defaults"), window);
  auto* last = new QPushButton(tr("Last Values"), window);
  auto* cancel = new QPushButton(tr("Cancel"), window);
  auto* ok = new QPushButton(tr("OK"), window);
  // Return presses OK. Buttons in a dialog are auto-default otherwise, and one holding the focus
  // would take Return for itself, hence the four calls below.
  ok->setDefault(true);
  ok->setAutoDefault(false);
  cancel->setAutoDefault(false);
  defaults->setAutoDefault(false);
  last->setAutoDefault(false);
  connect(defaults, &QPushButton::clicked, this, [this] { restoreToDefaults(); });
  connect(last, &QPushButton::clicked, this, [this] { lastValues(); });
  connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { okClick(); });
  buttons->addWidget(defaults);
  buttons->addWidget(last);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  window->installEventFilter(this);
  return true;
}

bool ODPreferencesDialog::eventFilter(QObject* watched, QEvent* event) {
  // The native window handle does not exist until the window is created, so the connection waits
  // for the first show; watchingScreen_ keeps later shows from connecting again.
  if (watched == window() && event->type() == QEvent::Show && !watchingScreen_ && window()->windowHandle()) {
    // A move to a screen of another scale factor tells the pane, which redraws what
    // depends on it.
    watchingScreen_ = true;
    connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] {
      const double scale = window()->devicePixelRatioF();
      // Zero means that no scale was recorded yet. A move from scale 1 to 2 tells the pane, while
      // a move between two screens of scale 1 does not.
      if (scaleFactor_ != 0 && scale != scaleFactor_ && current_) current_->containerDidChangeBackingProperties();
      scaleFactor_ = scale;
    });
  }
  return ODWindowController::eventFilter(watched, event);
}

void ODPreferencesDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (!window()) return;
  scaleFactor_ = window()->devicePixelRatioF();
  // Taken before the first pane appears, since the formats pane could change the table from then
  // on.
  shownSaveFormats_ = ODSaveTypesCollection::sharedCollection().dictionaryRepresentation();
  const std::optional<std::string> last = UserDefaults::standardUserDefaults().stringForKey(kLastPageKey);
  if (auto location = initialLocation(preferencesTree(), last.value_or(std::string())))
    showLocation(*location);
}

void ODPreferencesDialog::reloadOutline() {
  reloading_ = true;
  outlineModel_->clear();
  const ODPreferencesTree& tree = preferencesTree();
  // With an empty tree there is no current page, and the outline stays empty.
  if (currentPage_ < tree.size()) {
    const std::function<void(QStandardItem*, const std::vector<ODPreferencesEntry>&, std::vector<std::size_t>)> add =
        [&add](QStandardItem* parent, const std::vector<ODPreferencesEntry>& entries, std::vector<std::size_t> rows) {
          for (std::size_t i = 0; i < entries.size(); ++i) {
            auto* item = new QStandardItem(shown(entries[i].name));
            item->setToolTip(shown(entries[i].tooltip));
            std::vector<std::size_t> mine = rows;
            mine.push_back(i);
            item->setData(QVariant::fromValue(rowsOf(mine)), kRowsRole);
            // A group only opens; its entries are what the user selects.
            if (entries[i].isGroup()) item->setFlags(Qt::ItemIsEnabled);
            parent->appendRow(item);
            add(item, entries[i].subtabs, mine);
          }
        };
    add(outlineModel_->invisibleRootItem(), tree[currentPage_].subtabs, {});
  }
  // Done while reloading_ is still set, so the current pane stays until a row is selected.
  outline_->clearSelection();
  reloading_ = false;
}

// Follows the rows through the outline as it is now filled and does not look at the location's
// page, so it has to be called with a location on the current page. An empty path, or a row past
// the end, gives null.
QStandardItem* ODPreferencesDialog::itemForLocation(const ODPreferencesLocation& location) const {
  QStandardItem* item = outlineModel_->invisibleRootItem();
  for (std::size_t r : location.rows) {
    if (!item || int(r) >= item->rowCount()) return nullptr;
    item = item->child(int(r));
  }
  return item == outlineModel_->invisibleRootItem() ? nullptr : item;
}

void ODPreferencesDialog::showLocation(const ODPreferencesLocation& location) {
  const ODPreferencesTree& tree = preferencesTree();
  if (location.page >= tree.size() || !window()) return;
  // Set before reloadOutline, which fills the outline from this page.
  currentPage_ = location.page;
  if (location.page < pageItems_.size()) pageItems_[location.page]->setChecked(true);
  window()->setWindowTitle(shown(tree[location.page].name));
  reloadOutline();
  // The groups on the way open.
  for (std::size_t depth = 1; depth < location.rows.size(); ++depth) {
    // For the rows 1, 0, 2 this opens 1 and then 1, 0; the last row itself is only selected.
    ODPreferencesLocation group{location.page, {location.rows.begin(), location.rows.begin() + std::ptrdiff_t(depth)}};
    if (QStandardItem* g = itemForLocation(group)) outline_->expand(g->index());
  }
  if (QStandardItem* item = itemForLocation(location)) {
    if (item->hasChildren()) {
      // A group row chosen as the first row selects nothing and shows no pane.
      setCurrentContainer(nullptr);
      return;
    }
    // The pane is made within this call, through the selection signal. As the reload has emptied
    // the selection, showing the same row again also makes a new pane.
    outline_->selectionModel()->select(item->index(), QItemSelectionModel::ClearAndSelect);
    outline_->setCurrentIndex(item->index());
  } else {
    // A page without rows, or a row that does not exist, leaves the container empty.
    setCurrentContainer(nullptr);
  }
}

void ODPreferencesDialog::showTabWithIdentifier(const std::string& identifier, std::size_t row) {
  const ODPreferencesTree& tree = preferencesTree();
  for (std::size_t p = 0; p < tree.size(); ++p)
    if (tree[p].identifier == identifier) {
      ODPreferencesLocation location{p, {}};
      // A row past the page's end is left out, so the page opens without a pane. An unknown
      // identifier changes nothing.
      if (row < tree[p].subtabs.size()) location.rows.push_back(row);
      showLocation(location);
      return;
    }
}

bool ODPreferencesDialog::selectItemForContainerName(const std::string& className) {
  auto location = locationOfContainer(preferencesTree(), className);
  if (!location) return false;
  showLocation(*location);
  return true;
}

void ODPreferencesDialog::outlineSelectionDidChange() {
  const QModelIndexList selected = outline_->selectionModel()->selectedIndexes();
  // Losing the selection does not remove the pane that is shown.
  if (selected.isEmpty()) return;
  const QList<int> rows = selected.first().data(kRowsRole).value<QList<int>>();
  ODPreferencesLocation location{currentPage_, {}};
  for (int r : rows) location.rows.push_back(std::size_t(r));
  const ODPreferencesEntry* entry = entryAt(preferencesTree(), location);
  std::unique_ptr<ODPreferencesContainer> pane =
      entry ? ODPreferencesContainer::makeContainer(entry->controller) : nullptr;
  // The parent is set before setCurrentContainer asks for the view, because the pane gets its
  // stores through the dialog. A missing entry or an unregistered class gives null, which empties
  // the container.
  if (pane) pane->setParentDialog(this);
  setCurrentContainer(std::move(pane));
}

void ODPreferencesDialog::setCurrentContainer(std::unique_ptr<ODPreferencesContainer> container) {
  if (!container && !current_) return;
  // The hook runs before anything is moved, so the pane can still read its controls and write to
  // the stores.
  if (current_) current_->containerWillRemoveFromSuperContainer();
  QWidget* view = container ? container->view() : nullptr;
  // Asking for the view would build it, so a pane that never had one is passed over.
  if (current_ && current_->isViewLoaded()) {
    QWidget* old = current_->view();
    containerLayout_->removeWidget(old);
    old->hide();
    old->setParent(nullptr);
  }
  current_ = std::move(container);
  if (!current_) return;
  // Comes before the fitting, so what the hook changes in the view counts in the size the window
  // takes.
  current_->containerDidMoveToSuperContainer();
  fitWindowToView(view);
}

void ODPreferencesDialog::fitWindowToView(QWidget* view) {
  const bool fit = UserDefaults::standardUserDefaults().boolForKey(kFitKey);
  view->setParent(container_);
  // Takes the larger value in each direction: a hint of 300 by 200 with a minimum of 340 by 150
  // gives 340 by 200.
  const QSize wanted = view->sizeHint().expandedTo(view->minimumSizeHint());
  // Brings the layout up to date first, since the container's width and height are about to be
  // measured.
  if (window()->layout()) window()->layout()->activate();
  const QRect frame = window()->geometry();
  // The rule works with the origin at the bottom; the window's top edge is where Qt
  // keeps it on a resize.
  const ODFrame next = windowFrameForView(ODFrame{double(frame.x()), 0, double(frame.width()), double(frame.height())},
                                          container_->width(), container_->height(), wanted.width(), wanted.height(), fit);
  // The container holds the one view (and, unfitted, the space below it) at a time.
  while (QLayoutItem* item = containerLayout_->takeAt(0)) delete item;
  // A fitted view fills the container. Otherwise it keeps its own size at the top left, and the
  // stretch added next takes the space below.
  containerLayout_->addWidget(view, fit ? 1 : 0, fit ? Qt::Alignment() : Qt::AlignLeft | Qt::AlignTop);
  if (!fit) containerLayout_->addStretch(1);
  view->show();
  if (window()->isVisible() || next.width != frame.width() || next.height != frame.height())
    window()->resize(int(next.width), int(next.height));
}

void ODPreferencesDialog::restoreToDefaults() {
  if (current_) current_->restoreToDefaults();
}

void ODPreferencesDialog::lastValues() {
  if (current_) current_->restoreToLastValues();
}

void ODPreferencesDialog::releaseStores() {
  // The folder controller goes first because its bookmark storage shares the settings store. The
  // next request for either makes a new one.
  folders_.reset();
  store_.reset();
}

void ODPreferencesDialog::synchronizeChangesToAppGroupPrefs() {
  UserDefaults suite(kIntegrationDomain);
  if (store_) store_->synchronizeChangesForKeys({"ODFinderSyncBatches", "ODFinderSyncCommands"}, suite);
  // Must be read before the next line, whose call makes the store when there is none.
  const bool hadStore = static_cast<bool>(store_);
  const PropertyValue listed = standardUserDefaults().objectForKey("ODFinderSyncFolderList");
  // The folder list is written when no settings store was in use or when its value differs from
  // the saved one. The paths come from the folder controller, and no value there is written as an
  // empty list.
  if (!hadStore || !(listed == UserDefaults::standardUserDefaults().objectForKey("ODFinderSyncFolderList"))) {
    PropertyValue::Array paths;
    for (const std::string& p : folderAccessController().finderSyncFolders().value_or(ODPathList())) paths.emplace_back(p);
    suite.setObject(PropertyValue(std::move(paths)), "ODFinderSyncFolderList");
  }
  // A failed write is only logged; the signal and the menu still follow.
  if (!suite.synchronize())
    std::fprintf(stderr, "[OD] the file managers' settings could not be written: %s\n", suite.persistentDomainPath().c_str());
  // Once, after the file is written: the extension reads the lists when told.
  sendIntegrationSignal();
  refreshBatchServiceMenu();
}

void ODPreferencesDialog::performOk() {
  // Taken now because the next line destroys the pane.
  const std::string shownPane = current_ ? current_->className() : std::string();
  // The leaving hook is the pane's last chance to put its values into the working copies, so it
  // has to run before these are applied.
  setCurrentContainer(nullptr);
  shownSaveFormats_.reset();
  ODUserDefaults::applyUserDefault();
  // Without a working controller the shared one is already current. This has to happen before
  // releaseStores drops the working one.
  if (folders_) ODFolderAccessController::sharedFolderAccessController().updateCacheWith(folders_.get());
  synchronizeChangesToAppGroupPrefs();
  // The settings store first: its commit removes the keys it lacks, and the record's
  // keys written next must not be among them.
  bool saved = !store_ || store_->synchronize();
  ODUserDefaults::saveUserDefaults();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  if (auto* database = ODDatabaseManager::sharedManager()) database->updateLocation();
  releaseStores();
  // Written after the store's commit, which would remove a key it does not hold, and before the
  // synchronize that saves it.
  defaults.setObject(shownPane.empty() ? PropertyValue() : PropertyValue(shownPane), kLastPageKey);
  // The call stands first so that it runs even when the store has already failed; the other order
  // would skip it.
  saved = defaults.synchronize() && saved;
  if (!saved) {
    ODAlertRequest alert;
    alert.message = tr("The preferences could not be saved.").toStdString();
    alert.informative = defaults.persistentDomainPath();
    interfaceServices().alert(alert);
  }
  // Reached after a failed save too: the alert informs the user but does not keep the window open.
  ODWindowController::performOk();
}

void ODPreferencesDialog::performCancel() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The pane is remembered on Cancel as well; this goes to the standard defaults and not to the
  // working store, so dropping the store does not lose it.
  if (current_) defaults.setObject(PropertyValue(current_->className()), kLastPageKey);
  // The pane may still write to the working copies as it leaves, so it goes before they are
  // dropped and the formats are put back.
  setCurrentContainer(nullptr);
  if (shownSaveFormats_) {
    ODDictionaryUserDefaults discarded;  // the preferences keep their own values
    ODSaveTypesCollection::sharedCollection().loadFromDictionaryRepresentation(*shownSaveFormats_, discarded);
    shownSaveFormats_.reset();
  }
  releaseStores();
  ODUserDefaults::restoreUserDefault();
  defaults.synchronize();
  ODWindowController::performCancel();
}

// ---- Search ----------------------------------------------------------------------------

const std::vector<std::string>& ODPreferencesDialog::searchIndex() {
  if (!index_) {
    // Makes a pane for the class it is asked about, reads its texts and destroys it again, so the
    // cost falls on the first search. A class nobody registered adds no texts.
    index_ = buildSearchIndex(preferencesTree(), displayName, [](const std::string& className) {
      std::vector<std::string> texts;
      // Made without a window and without hooks: the view shows the texts it is built with.
      if (auto pane = ODPreferencesContainer::makeContainer(className)) collectTexts(pane->view(), texts);
      return texts;
    });
  }
  return *index_;
}

std::vector<std::string> ODPreferencesDialog::completionsForText(const std::string& text) {
  return filteredSearchPaths(searchIndex(), text);
}

void ODPreferencesDialog::completionDidSelect(const std::string& path) {
  if (path.empty()) return;
  const ODSearchTarget target = followSearchPath(preferencesTree(), splitSearchPath(path), displayName);
  // Comes before the flash, because showing the row makes the pane whose controls are then
  // searched.
  if (target.row) showLocation(*target.row);
  for (const ODPreferencesLocation& group : target.expanded)
    if (QStandardItem* g = itemForLocation(group)) outline_->expand(g->index());
  // There may be no pane, as when the path leads to a group.
  if (target.flashText && current_ && current_->isViewLoaded())
    highlightControls(current_->view(), QString::fromStdString(*target.flashText));
}

// Compares whole texts, case included. A match ends the scan among its siblings, but other
// branches further up are still searched, so several controls can flash.
void ODPreferencesDialog::highlightControls(QWidget* view, const QString& text) {
  for (QObject* child : view->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isHidden()) continue;
    const std::vector<QString> texts = textsOf(w);
    if (std::find(texts.begin(), texts.end(), text) != texts.end()) {
      // The highlight belongs to the window and not to the pane, so it can reach beyond the
      // control and is not cut off by the control's parent.
      auto* flash = new ODHighlightView(window());
      flash->setObjectName(QStringLiteral("ODHighlightView"));
      flash->setAttribute(Qt::WA_TransparentForMouseEvents);
      // The position is in window coordinates, with a margin of 2 on each side: a control of 100
      // by 20 at 50, 40 gets a highlight of 104 by 24 at 48, 38.
      flash->setGeometry(QRect(w->mapTo(window(), QPoint(0, 0)), w->size()).adjusted(-2, -2, 2, 2));
      auto* fade = new QGraphicsOpacityEffect(flash);
      flash->setGraphicsEffect(fade);
      flash->show();
      flash->raise();
      auto* animation = new QPropertyAnimation(fade, "opacity", flash);
      animation->setDuration(kFlashMilliseconds);
      animation->setStartValue(1.0);
      animation->setEndValue(0.0);
      // The highlight owns both the effect and the animation, so deleting it frees all three;
      // deleteLater waits until the animation has finished sending its signal.
      connect(animation, &QPropertyAnimation::finished, flash, &QObject::deleteLater);
      animation->start();
      return;  // the first match of a level ends its scan
    }
    if (!qobject_cast<QComboBox*>(w)) highlightControls(w, text);
  }
}

}  // namespace od
