/*
 * Asks for folder names in two small dialogs and hands the confirmed result to the browser view's
 * file commands. Both dialogs recheck their OK button through updateOK whenever the text or the
 * base path changes. The new-folder dialog passes its values through the user defaults: the runner
 * stores a suggested name, prepareToShow loads it, performOk writes the answers back and the
 * command reads them from there. The rename dialog hands its path over directly.
 * installFolderNameDialogs connects both runners to the view and to each window's File menu.
 */
#include "Browser/FileCommandDialogs/ODFolderNameDialogs.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"

namespace od {
namespace {

QString folderText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

// An absolute name would replace the base altogether ("/pics" joined with "/tmp" gives "/tmp"), so
// the name has to be checked as a plain component before the result is used.
std::string joinedPath(const std::string& base, const std::string& name) {
  return (std::filesystem::path(base) / name).string();
}

// Returns the OK button so that the dialog can switch it on and off; the button box, a child of
// the dialog, owns it.
QPushButton* addOKCancel(QDialog& dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons->button(QDialogButtonBox::Ok);
}

// Null when the window has no current view or shows another kind of view, so callers have to test
// the result.
ODBrowserView* shownBrowserView(ODBrowserWindow& window) {
  return dynamic_cast<ODBrowserView*>(window.container().currentView().get());
}

void runNewFolderWithSelectionDialog(ODBrowserView& view) {
  ODBrowserViewFileCommands& commands = view.fileCommands();
  const std::string base = commands.shownFolderPath();
  // An empty path means there is no folder to create in, and the command ends without a dialog.
  if (base.empty()) return;
  std::vector<std::string> names;
  for (const ODItem::Ptr& item : view.selectedItemsInOrder())
    if (item) names.push_back(std::filesystem::path(item->resolvedPath()).filename().string());
  // Has to come before prepareToShow, which fills the name field from this key. The suggestion
  // replaces the name stored last time, and it stays stored even if the dialog is cancelled.
  if (ODUserDefaultsStore* defaults = commands::standardDefaults())
    defaults->setObject(PropertyValue(commonNameStart(names)), "ODNewFolderName");
  ODNewFolderWithMoveDialog dialog(QApplication::activeWindow());
  dialog.setBasePath(base);
  dialog.prepareToShow();
  if (dialog.exec() != QDialog::Accepted) return;
  // The arguments of the next call are read back from the defaults, not from the dialog, so the
  // answers must be stored first.
  dialog.performOk();
  commands.makeNewFolderWithSelection(commands::defaultString("ODNewFolderName"),
                                      long(commands::defaultInteger("ODNewFolderAction")),
                                      commands::defaultFlag("ODShowNewLocation"));
}

void runRenameFolderDialog(ODBrowserView& view) {
  ODBrowserViewFileCommands& commands = view.fileCommands();
  const std::string folder = commands.selectedFolderPath();
  if (folder.empty()) return;
  const std::filesystem::path path(folder);
  ODRenameFolderDialog dialog(QApplication::activeWindow());
  // For "/pics/trip" the base path becomes "/pics" and the name "trip"; the new name is later
  // joined to that same base.
  dialog.setBasePath(path.parent_path().string());
  dialog.setOldAndNewName(path.filename().string());
  // The rule is asked again after the dialog closes, so the rename depends on the name as it is
  // now and not just on the button's last state.
  if (dialog.exec() != QDialog::Accepted || !dialog.enabledOKButton()) return;
  commands.renameFolder(folder, dialog.pathNew());
}

}  // namespace

// ---- New folder with the selection ----------------------------------------------------------

ODNewFolderWithMoveDialog::ODNewFolderWithMoveDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(folderText("New Folder with Selection"));
  setObjectName(QStringLiteral("ODNewFolderWithMoveDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(folderText("Name of the new folder:"), this));
  name_ = new QLineEdit(this);
  name_->setAccessibleName(folderText("Folder name"));
  layout->addWidget(name_);
  actions_ = new QButtonGroup(this);
  // The ids are the action numbers that get stored, so they must stay as they are even if the
  // buttons are reordered or retitled.
  const std::pair<const char*, int> choices[] = {
      {"Move the selection into the folder", 1}, {"Copy the selection into the folder", 2}, {"Only make the folder", 0}};
  for (const auto& [title, id] : choices) {
    auto* radio = new QRadioButton(folderText(title), this);
    actions_->addButton(radio, id);
    layout->addWidget(radio);
  }
  showNewLocation_ = new QCheckBox(folderText("Show the new folder"), this);
  layout->addWidget(showNewLocation_);
  ok_ = addOKCancel(*this, layout);
  // Connected after ok_ is set, because updateOK uses that button.
  connect(name_, &QLineEdit::textChanged, this, [this] { updateOK(); });
  // Checks one button from the start, so the exclusive group has a choice even if prepareToShow is
  // not called.
  setNewFolderAction(1);
  updateOK();
}

// The same name can be free in one folder and taken in another, so a new base path needs a new
// check.
void ODNewFolderWithMoveDialog::setBasePath(const std::string& path) {
  basePath_ = path;
  updateOK();
}

std::string ODNewFolderWithMoveDialog::folderName() const { return name_->text().toStdString(); }

void ODNewFolderWithMoveDialog::setFolderName(const std::string& name) {
  name_->setText(QString::fromStdString(name));
  // setText emits textChanged only if the text differs, so this call covers setting the same name
  // again.
  updateOK();
}

// checkedId() is -1 while no button is checked, which is reported as 0, only make the folder.
long ODNewFolderWithMoveDialog::newFolderAction() const { return actions_->checkedId() < 0 ? 0 : actions_->checkedId(); }

void ODNewFolderWithMoveDialog::setNewFolderAction(long action) {
  // Stored values outside the known actions fall back to 0: 2 stays 2, but 7 or -1 selects "Only
  // make the folder".
  const int id = action == 1 || action == 2 ? int(action) : 0;
  if (QAbstractButton* b = actions_->button(id)) b->setChecked(true);
}

bool ODNewFolderWithMoveDialog::showNewLocation() const { return showNewLocation_->isChecked(); }
void ODNewFolderWithMoveDialog::setShowNewLocation(bool show) { showNewLocation_->setChecked(show); }

// The one rule for a valid name here; updateOK applies it to the button.
bool ODNewFolderWithMoveDialog::enabledOKButton() const { return folderNameDialogOKEnabled(basePath_, folderName()); }

void ODNewFolderWithMoveDialog::updateOK() {
  validateWithReason(ok_, enabledOKButton(), tr("Type a name no item in the folder has first"));
}

void ODNewFolderWithMoveDialog::prepareToShow() {
  setNewFolderAction(long(commands::defaultInteger("ODNewFolderAction")));
  setFolderName(commands::defaultString("ODNewFolderName"));
  setShowNewLocation(commands::defaultFlag("ODShowNewLocation"));
  // With the suggestion selected, the first key typed replaces it, while Return accepts it as it
  // stands.
  name_->selectAll();
  name_->setFocus();
}

void ODNewFolderWithMoveDialog::performOk() {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  // Without a defaults store the answers are dropped silently.
  if (!defaults) return;
  defaults->setInteger(newFolderAction(), "ODNewFolderAction");
  defaults->setObject(PropertyValue(folderName()), "ODNewFolderName");
  defaults->setBool(showNewLocation(), "ODShowNewLocation");
}

// ---- Rename folder ----------------------------------------------------------------------------

ODRenameFolderDialog::ODRenameFolderDialog(QWidget* host) : QDialog(host) {
  setWindowTitle(folderText("Rename Folder"));
  setObjectName(QStringLiteral("ODRenameFolderDialog"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(folderText("New name of the folder:"), this));
  name_ = new QLineEdit(this);
  name_->setAccessibleName(folderText("Folder name"));
  layout->addWidget(name_);
  ok_ = addOKCancel(*this, layout);
  connect(name_, &QLineEdit::textChanged, this, [this] { updateOK(); });
  updateOK();
}

void ODRenameFolderDialog::setBasePath(const std::string& path) {
  basePath_ = path;
  updateOK();
}

std::string ODRenameFolderDialog::nameNew() const { return name_->text().toStdString(); }

void ODRenameFolderDialog::setNameNew(const std::string& name) {
  name_->setText(QString::fromStdString(name));
  updateOK();
}

// Keeps the present name as the old one and also offers it, selected, as the text to edit.
void ODRenameFolderDialog::setOldAndNewName(const std::string& name) {
  nameOld_ = name;
  setNameNew(name);
  name_->selectAll();
  name_->setFocus();
}

std::string ODRenameFolderDialog::pathNew() const { return joinedPath(basePath_, nameNew()); }

bool ODRenameFolderDialog::enabledOKButton() const { return folderNameDialogOKEnabled(basePath_, nameNew()); }

void ODRenameFolderDialog::updateOK() {
  validateWithReason(ok_, enabledOKButton(), tr("Type a name no item in the folder has first"));
}

// ---- The commands ---------------------------------------------------------------------------

void installFolderNameDialogs() {
  // A second call would register the menu extender again and give each window its two items twice.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The same two functions serve the view and the menu items below, so both routes behave alike.
  ODBrowserView::setFolderDialogRunners(runNewFolderWithSelectionDialog, runRenameFolderDialog);
  ODBrowserWindow::addMenuExtender([](ODBrowserWindow& window, QMenuBar* bar) {
    QMenu* file = bar->findChild<QMenu*>(QStringLiteral("ODBrowserFileMenu"));
    // A window without that menu gets neither item.
    if (!file) return;
    // Finds the action that follows "newFolder:". With the actions [open, newFolder:, close], the
    // match at i = 1 makes close the insertion point. The loop stops one short so that i + 1 stays
    // valid; if "newFolder:" comes last or is absent, after remains null and insertAction appends
    // to the menu.
    QAction* after = nullptr;
    const QList<QAction*> actions = file->actions();
    for (int i = 0; i + 1 < actions.size(); ++i)
      if (actions[i]->data().toString() == QStringLiteral("newFolder:")) after = actions[i + 1];
    auto* withSelection = new QAction(folderText("New Folder with Selection\u2026"), file);
    withSelection->setData(QStringLiteral("newFolderWithSelection:"));
    withSelection->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    auto* rename = new QAction(folderText("Rename Folder\u2026"), file);
    rename->setData(QStringLiteral("renameFolder:"));
    // Both go in before the same action, so they keep this order: the selection command first,
    // Rename Folder below it.
    file->insertAction(after, withSelection);
    file->insertAction(after, rename);
    // The view is looked up when the command fires, as the window may show another one by then.
    // The window is also the connection's context object, so the captured reference is not used
    // after it is gone.
    QObject::connect(withSelection, &QAction::triggered, &window, [&window] {
      if (ODBrowserView* view = shownBrowserView(window)) runNewFolderWithSelectionDialog(*view);
    });
    QObject::connect(rename, &QAction::triggered, &window, [&window] {
      if (ODBrowserView* view = shownBrowserView(window)) runRenameFolderDialog(*view);
    });
    // Folder and selection change between openings, so both items are judged anew each time the
    // menu is about to show. The shortcut can fire without the menu opening, which is why the
    // runners test for an empty path themselves.
    QObject::connect(file, &QMenu::aboutToShow, &window, [&window, withSelection, rename] {
      ODBrowserView* view = shownBrowserView(window);
      validateAwaiting(withSelection, view && !view->fileCommands().shownFolderPath().empty(),
                       ODAwaitedState::browserFolder);
      validateAwaiting(rename, view && !view->fileCommands().selectedFolderPath().empty(),
                       ODAwaitedState::browserSingleFolder);
    });
  });
}

}  // namespace od
