/*
 * Shows the shared keyword catalogue as an outline with tick boxes and carries ticks and renames
 * on to the keywords of the browser's selected files. A new selection first writes the pending
 * ticks, then has the files counted on a worker, and the counts rebuild the outline on the main
 * thread. Ticks gather behind a timer and leave as one file operation, after which the files are
 * counted again. Catalogue edits change the tree in ODKeywords, start the store timer and rebuild
 * the outline. Rows know their node only by its index path, so a change to the tree's shape must
 * be followed by a rebuild.
 */
#include "Browser/Metadata/ODKeywordsPalette.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QDropEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Browser/Controllers/ODBrowserCommands.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Browser/FileSystemModel/ODFileOperationQueue.h"
#include "Browser/Metadata/Keywords/ODKeywordLists.h"
#include "Browser/Metadata/Keywords/ODKeywords.h"
#include "Browser/Metadata/Keywords/ODKeywordsSearchController.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

QString localized(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

// Item data: the node's index path in the catalogue ("0/2/1"); Others rows carry none.
constexpr int kPathRole = Qt::UserRole + 1;
// Set on the Others heading and on the rows below it. Code that edits the catalogue tests it
// first, because these rows have no path to a node.
constexpr int kOtherRole = Qt::UserRole + 2;

// pathOfItem turns this text back into indexes, and addKeyword compares it to find a new row. An
// empty path gives an empty text.
QString pathText(const std::vector<std::size_t>& path) {
  QStringList parts;
  for (std::size_t index : path) parts << QString::number(static_cast<qulonglong>(index));
  return parts.join('/');
}

// The outline that reports a drop of one of its rows instead of moving rows itself: the
// palette moves the node in the catalogue and shows the outline again.
class ODKeywordOutline : public QTreeWidget {
 public:
  // Where the drop went, as the view's indicator tells it: on the row, above, below, or
  // on empty space.
  enum Where { onRow = 0, aboveRow = 1, belowRow = 2, onEmpty = 3 };
  using Dropped = std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target, int where)>;
  explicit ODKeywordOutline(QWidget* parent) : QTreeWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
  }
  Dropped dropped;

 protected:
  void dropEvent(QDropEvent* event) override {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // A drag from another widget has no row of this outline to report.
    if (event->source() != this || selected.isEmpty()) {
      event->ignore();
      return;
    }
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const DropIndicatorPosition position = dropIndicatorPosition();
    // The positions beside a row keep their meaning; what remains, a drop on the bare viewport,
    // becomes onEmpty.
    const int where = position == OnItem ? onRow : position == AboveItem ? aboveRow : position == BelowItem ? belowRow : onEmpty;
    // The rows are not moved here: the outline is made again from the catalogue.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base class handler is not called, so the auto scroll and the dragging state it would
    // have ended are ended here.
    stopAutoScroll();
    setState(NoState);
    // The outline keeps the default single selection mode, so the first selected row is the
    // dragged one.
    if (dropped) dropped(selected.first(), target, where);
  }
};

// Only the sign counts: 0 leaves the box empty, -1 gives the mixed mark and 1 a tick.
Qt::CheckState checkState(int state) {
  return state == 0 ? Qt::Unchecked : state < 0 ? Qt::PartiallyChecked : Qt::Checked;
}

}  // namespace

// The buttons, labels and timers are made before the outline is first filled, because
// reloadOutline ends in updateButtons, which uses them. The function handed to counter_ runs on
// its worker and therefore touches no member of the palette.
ODKeywordsPalette::ODKeywordsPalette()
    : ODPalette(kClassName), counter_([](const std::string& path) { return ODBrowserBridge::iptcKeywordsAtPath(path); }) {
  setWindowTitle(localized("Keywords"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* outline = new ODKeywordOutline(this);
  outline->dropped = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target, int where) {
    // The drop is handled after the event has returned: dropKeyword rebuilds the outline, which
    // deletes the rows the view is still working with. For the same reason everything needed of
    // the two rows is copied into the closure now, and no row pointer is kept.
    QTimer::singleShot(0, this, [this, path = pathOfItem(dragged), name = dragged->text(0).toStdString(),
                                 fromOthers = dragged->data(0, kOtherRole).toBool(),
                                 targetPath = pathOfItem(target), targetIsOther = target && target->data(0, kOtherRole).toBool(),
                                 targetIsOthersGroup = target && target->data(0, kOtherRole).toBool() && !target->parent(),
                                 hasTarget = target != nullptr, where] {
      // Nothing goes into the Others group; a drop beside it goes to the end of the top level.
      if (targetIsOther && (!targetIsOthersGroup || where == ODKeywordOutline::onRow)) return;
      dropKeyword(path, name, fromOthers, hasTarget && !targetIsOther, targetPath, where);
    });
  };
  outline_ = outline;
  outline_->setObjectName(QStringLiteral("ODKeywordsOutline"));
  outline_->setHeaderHidden(true);
  outline_->setColumnCount(1);
  outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  column->addWidget(outline_, 1);

  auto* buttons = new QHBoxLayout;
  addButton_ = new QPushButton(QStringLiteral("+"), this);
  removeButton_ = new QPushButton(QStringLiteral("\u2212"), this);
  searchButton_ = new QPushButton(localized("Search"), this);
  addButton_->setAccessibleName(localized("Add Keyword"));
  removeButton_->setAccessibleName(localized("Remove Keyword"));
  validateWithReason(searchButton_, false, localized("Select a keyword first"));
  auto* actions = new QToolButton(this);
  actions->setText(QStringLiteral("\u2699"));
  actions->setAccessibleName(localized("Keyword Actions"));
  actions->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(actions);
  menu->addAction(localized("Import\u2026"), this, [this] { loadKeywords(); });
  menu->addAction(localized("Save\u2026"), this, [this] { saveKeywords(); });
  menu->addAction(localized("Export as Text\u2026"), this, [this] { exportKeywordsAsTextFile(); });
  menu->addSeparator();
  menu->addAction(localized("Sort"), this, [this] { sortKeywords(); });
  actions->setMenu(menu);
  buttons->addWidget(addButton_);
  buttons->addWidget(removeButton_);
  buttons->addWidget(searchButton_);
  buttons->addStretch(1);
  saveIndicator_ = new QLabel(localized("Saving\u2026"), this);
  saveIndicator_->hide();
  buttons->addWidget(saveIndicator_);
  buttons->addWidget(actions);
  column->addLayout(buttons);

  usedKeywordsList_ = new QLabel(this);
  usedKeywordsList_->setObjectName(QStringLiteral("ODUsedKeywordsList"));
  usedKeywordsList_->setWordWrap(true);
  usedKeywordsList_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(usedKeywordsList_);

  connect(addButton_, &QPushButton::clicked, this, [this] { addKeyword(); });
  connect(removeButton_, &QPushButton::clicked, this, [this] { removeKeyword(); });
  connect(searchButton_, &QPushButton::clicked, this, [this] { findFilesByKeywords(); });
  // The signal also comes when code changes a row, which is why itemChanged does nothing while
  // reloading_ is set.
  connect(outline_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int c) { itemChanged(item, c); });
  connect(outline_, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  const auto rememberExpansion = [this](QTreeWidgetItem* item, bool expanded) {
    // Rebuilding the outline expands rows too; without the reloading_ test that would count as a
    // click by the user and start the store timer.
    if (reloading_ || item->data(0, kOtherRole).toBool()) return;
    if (ODKeywordNode* node = keywordNodeAt(ODKeywords::sharedInstance().keywords(), pathOfItem(item))) {
      node->expanded = expanded;
      // Opening or closing a group leaves the set of keywords as it was, so the change is noted
      // without the new Others list that catalogueDidChange works out.
      ODKeywords::sharedInstance().noteChanged();
      storeTimer_.start();
    }
  };
  connect(outline_, &QTreeWidget::itemExpanded, this, [rememberExpansion](QTreeWidgetItem* i) { rememberExpansion(i, true); });
  connect(outline_, &QTreeWidget::itemCollapsed, this, [rememberExpansion](QTreeWidgetItem* i) { rememberExpansion(i, false); });

  saveTimer_.setSingleShot(true);
  // Qt's default coarse timer may be off by five percent of the interval, and one that fires early
  // finds the changes not yet due.
  saveTimer_.setTimerType(Qt::PreciseTimer);
  saveTimer_.setInterval(int(ODKeywordChanges::kWriteDelay.count()));
  connect(&saveTimer_, &QTimer::timeout, this, [this] { writePendingChanges(false); });
  storeTimer_.setSingleShot(true);
  // The extra 50 ms put the wake-up behind the store delay instead of on its edge, since the
  // timer's handler does not start it again.
  storeTimer_.setInterval(int(ODKeywords::kStoreDelay.count()) + 50);
  connect(&storeTimer_, &QTimer::timeout, this, [] { ODKeywords::sharedInstance().storeIfDue(); });

  resize(260, 420);
  reloadOutline();
}

ODKeywordsPalette::~ODKeywordsPalette() = default;

// Hooks the palette into the browser. The toggler hides it only when it is visible and already
// follows the asking window; asked from a second window, a visible palette moves over to that
// window's selection instead.
void ODKeywordsPalette::install() {
  ODBrowserWindow::setKeywordsPaletteToggler([](ODBrowserWindow& window) {
    auto* palette = ODPalette::sharedInstance<ODKeywordsPalette>();
    if (!palette) return;
    if (palette->isVisible() && palette->window_ == &window) {
      palette->hidePalette();
      return;
    }
    palette->followWindow(&window);
    palette->showPalette();
  });
  // The services in place are taken, one entry is set and the whole is installed again, so the
  // other entries survive.
  ODBrowserCommandServices services = browserCommandServices();
  services.keywordsPaletteVisible = [] {
    // Asking for the visibility must not create the palette, hence the lookup that only finds an
    // existing one.
    auto* palette = ODPalette::sharedInstanceIfExists<ODKeywordsPalette>();
    return palette && palette->isVisible();
  };
  installBrowserCommandServices(std::move(services));
}

// The window must not be null, as its selection signal is connected here.
void ODKeywordsPalette::followWindow(ODBrowserWindow* window) {
  // The connection to this window already stands, so only the keywords in its files are counted
  // anew.
  if (window_ == window) {
    recalculateUsedKeywords();
    return;
  }
  disconnect(selectionConnection_);
  window_ = window;
  // The count takes in every selected item, the list only the files: two pictures and a folder
  // give a count of 3 and two paths.
  const auto takeSelection = [this] {
    if (!window_) return;
    long count = 0;
    std::vector<std::string> files;
    if (const auto view = window_->container().currentView())
      for (const ODItem::Ptr& item : view->selectedItems()) {
        if (!item) continue;
        ++count;
        if (item->isFile()) files.push_back(item->resolvedPath());
      }
    setItems(count, files);
  };
  selectionConnection_ = connect(window, &ODBrowserWindow::previewSelectionDidChange, this, takeSelection);
  paths_.clear();
  // No selection has the count -1, so setItems cannot take the first selection of the new window
  // for the old one and return early, not even when nothing is selected.
  selectedCount_ = -1;
  takeSelection();
}

void ODKeywordsPalette::setItems(long selectedCount, const std::vector<std::string>& filePaths) {
  // A repeated signal for the same selection costs no new count. The paths are compared in order,
  // so the same files in another order count as a change.
  if (selectedCount == selectedCount_ && filePaths == paths_) return;
  // Pending ticks belong to the files of the previous selection.
  writePendingChanges(true);
  selectedCount_ = selectedCount;
  paths_ = filePaths;
  recalculateUsedKeywords();
}

// Starts a count of the selected files and returns at once; usedKeywordsDidCount gets the result
// on the main thread. Each count has a number, and only the answer to the latest one is used.
void ODKeywordsPalette::recalculateUsedKeywords() {
  // The files are read on the counter's worker: a large selection never holds up the window.
  std::weak_ptr<int> alive = lifetime_;
  countingGeneration_ = counter_.count(paths_, [this, alive](std::uint64_t generation, std::map<std::string, long> counts) {
    performOnMainThread([this, alive, generation, counts = std::move(counts)]() mutable {
      // The lifetime is tested first because the palette may be gone, and then its members must
      // not be read. A differing number means that another count was started meanwhile, so these
      // figures belong to an older state.
      if (!alive.lock() || generation != countingGeneration_) return;
      countingGeneration_ = 0;
      usedKeywordsDidCount(std::move(counts));
    });
  });
}

void ODKeywordsPalette::usedKeywordsDidCount(std::map<std::string, long> counts) {
  // Ticks not yet written would be undone by counts read before them; the files are
  // counted again once they are written.
  if (changedKeywords_.pending()) return;
  usedKeywords_ = std::move(counts);
  // These are the keywords the files carry but the catalogue does not hold; they make up the
  // Others group.
  otherUsedKeywords_ = otherUsedKeywords(usedKeywords_, ODKeywords::sharedInstance().plainKeywordsSet());
  QStringList names;
  // The map is sorted by bytes, so the line reads in that order, with "Zoo" before "apple".
  for (const auto& [keyword, count] : usedKeywords_) names << QString::fromStdString(keyword);
  usedKeywordsList_->setText(names.isEmpty() ? localized("No keywords assigned")
                                             : localized("Assigned keywords:") + QStringLiteral(" ") + names.join(", "));
  reloadOutline();
}

// Makes all rows anew from the catalogue and the current counts. The old items are deleted and the
// selection is lost, so no item pointer may be used across this call, and handlers of the
// outline's own signals put it off with a zero timer.
void ODKeywordsPalette::reloadOutline() {
  reloading_ = true;
  outline_->clear();
  std::vector<std::size_t> path;
  // The empty path is a shared buffer that fillItems extends on the way down and shortens on the
  // way back.
  fillItems(nullptr, ODKeywords::sharedInstance().keywords(), path);
  if (!otherUsedKeywords_.empty()) {
    auto* others = new QTreeWidgetItem(outline_, {localized("Others")});
    others->setData(0, kOtherRole, true);
    others->setFlags(Qt::ItemIsEnabled);
    for (const std::string& keyword : otherUsedKeywords_) {
      auto* row = new QTreeWidgetItem(others, {QString::fromStdString(keyword)});
      row->setData(0, kOtherRole, true);
      row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | (paths_.empty() ? Qt::NoItemFlags : Qt::ItemIsEnabled));
      auto found = usedKeywords_.find(keyword);
      // A keyword without an entry in the counts is carried by no file and counts as 0.
      row->setCheckState(0, checkState(keywordCheckboxState(selectedCount_, found == usedKeywords_.end() ? 0 : found->second)));
    }
    others->setExpanded(true);
  }
  reloading_ = false;
  updateButtons();
  updateKeywordCount();
}

void ODKeywordsPalette::fillItems(QTreeWidgetItem* parent, const ODKeywordTree& nodes, std::vector<std::size_t>& path) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const ODKeywordNode& node = nodes[i];
    // The node is skipped but its index is not: with such a node at 1, the rows around it carry
    // the paths "0" and "2", which still lead to the right nodes in the tree.
    if (node.kind == ODKeywordNode::Kind::other) continue;
    path.push_back(i);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(outline_);
    item->setText(0, QString::fromStdString(node.name));
    item->setData(0, kPathRole, pathText(path));
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // With no file selected there is nothing to write a tick to, so the box cannot be clicked.
    if (!paths_.empty()) flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    const auto found = usedKeywords_.find(node.name);
    item->setCheckState(0, checkState(keywordCheckboxState(selectedCount_, found == usedKeywords_.end() ? 0 : found->second)));
    if (node.isGroup()) {
      fillItems(item, node.subkeys, path);
      item->setExpanded(node.isExpanded());
    }
    // Takes back the index pushed above, so that the next sibling starts from the parent's path
    // again.
    path.pop_back();
  }
}

// Gives an empty path for a null item and for the rows under Others.
std::vector<std::size_t> ODKeywordsPalette::pathOfItem(const QTreeWidgetItem* item) const {
  std::vector<std::size_t> path;
  if (!item) return path;
  const QString text = item->data(0, kPathRole).toString();
  // Splitting an empty text yields one empty part, which would be read as index 0 and name the
  // first keyword of the catalogue.
  if (text.isEmpty()) return path;
  for (const QString& part : text.split('/')) path.push_back(part.toULongLong());
  return path;
}

void ODKeywordsPalette::updateButtons() {
  QTreeWidgetItem* current = outline_->currentItem();
  // A row can stay current after it was deselected, so both are asked.
  const bool isSelected = current && current->isSelected();
  const bool isCatalogueRow = isSelected && !current->data(0, kOtherRole).toBool();
  // The keywords under Others are the pictures' own, not the catalogue's: they are
  // dragged into the catalogue, not edited there.
  const QString notCatalogue = localized("Only the catalogue's keywords are edited here: drag this one into the catalogue first");
  validateWithReason(removeButton_, isCatalogueRow, isSelected ? notCatalogue : localized("Select a keyword first"));
  // Adding also works with nothing selected; addKeyword then passes an empty path.
  validateWithReason(addButton_, !isSelected || isCatalogueRow, notCatalogue);
  validateWithReason(searchButton_, isSelected, localized("Select a keyword first"));
}

void ODKeywordsPalette::updateKeywordCount() {
  long rows = 0;
  // The iterator visits rows inside collapsed groups as well, and the Others heading with its
  // rows: three catalogue rows and two other keywords give 6.
  for (QTreeWidgetItemIterator it(outline_); *it; ++it) ++rows;
  setWindowTitle(QString::fromStdString(getLocalizedString("Keywords (%ld)")).replace("%ld", QString::number(rows)));
}

// The outline reports renames and ticks through the same signal. A text that differs from the
// node's name means a rename; otherwise the change is treated as a tick.
void ODKeywordsPalette::itemChanged(QTreeWidgetItem* item, int) {
  if (reloading_ || !item) return;
  const std::string text = item->text(0).toStdString();
  const bool other = item->data(0, kOtherRole).toBool();
  ODKeywordNode* node = other ? nullptr : keywordNodeAt(ODKeywords::sharedInstance().keywords(), pathOfItem(item));
  if (node && node->name != text) {
    // A rename: every selected file carrying the old keyword gets the new one instead.
    const std::string old = node->name;
    // The old name was copied before this line overwrites it, because the lookup and the recorded
    // removal below still need it.
    node->name = text;
    catalogueDidChange();
    if (const auto found = usedKeywords_.find(old); found != usedKeywords_.end()) {
      usedKeywords_[text] = found->second;
      changedKeywords_.record(old, false, paths_, ODKeywordChanges::Clock::now());
      changedKeywords_.record(text, true, paths_, ODKeywordChanges::Clock::now());
      enqueueSaving();
    }
    // The view is still reporting the change of this row, and a rebuild now would delete the row
    // under it.
    QTimer::singleShot(0, this, [this] { reloadOutline(); });
    return;
  }
  if (paths_.empty() || !(item->flags() & Qt::ItemIsUserCheckable)) return;
  const std::string keyword = node ? node->name : text;
  // Rows are not tristate for the user, so a click on a mixed box ticks it and one click puts the
  // keyword into all the selected files.
  const bool on = item->checkState(0) != Qt::Unchecked;
  usedKeywordDidChange(keyword, on);
}

// Shows the result before any file is written: with five items selected a tick sets the count to 5
// and clearing it sets 0. The next count from the files replaces the figure. The paths are
// recorded along with the tick, so it stays tied to the files it was made for.
void ODKeywordsPalette::usedKeywordDidChange(const std::string& keyword, bool on) {
  usedKeywords_[keyword] = on ? selectedCount_ : 0;
  changedKeywords_.record(keyword, on, paths_, ODKeywordChanges::Clock::now());
  enqueueSaving();
  // Every row of the same keyword shows the new state.
  QTimer::singleShot(0, this, [this] { reloadOutline(); });
}

// Starting a running timer begins its delay again, so several quick ticks lead to one wake-up.
void ODKeywordsPalette::enqueueSaving() { saveTimer_.start(int(ODKeywordChanges::kWriteDelay.count())); }

// With atOnce the changes are taken whether due or not, as setItems needs before it replaces the
// paths. Without it, changes not yet due stay recorded and the timer is set for them again.
void ODKeywordsPalette::writePendingChanges(bool atOnce) {
  saveTimer_.stop();
  const ODKeywordChanges::Clock::time_point now = ODKeywordChanges::Clock::now();
  if (auto batch = changedKeywords_.take(now, atOnce)) {
    applyChanges(*batch, true);
  } else if (const std::optional<ODKeywordChanges::Clock::time_point> due = changedKeywords_.dueTime()) {
    // A timer that woke a little before the changes were due waits only for the rest:
    // waiting the whole delay again put a tick in the file after more than a second.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    // The rest is rounded up, so 12.3 ms wait 13 ms and the timer does not wake a fraction early
    // once more. The lower bound of 1 covers a due time that has already passed, which would give
    // zero or a negative interval.
    saveTimer_.start(int(std::max<std::chrono::milliseconds::rep>(rest.count(), 1)));
  }
}

// Turns one batch into a file operation that removes and adds the keywords in each of its files.
// With observe set, the saving label stays up until the operation has finished and the files are
// then counted again.
void ODKeywordsPalette::applyChanges(const ODKeywordChanges::Batch& batch, bool observe) {
  // Returning here, before the running operations are counted, keeps the label from showing for a
  // batch that changes nothing.
  if (batch.paths.empty() || (batch.added.empty() && batch.removed.empty())) return;
  auto& helper = ODFileOperationHelper::sharedInstance();
  auto context = ODCommandContext::withEntries({{"ODAddedKeywords", batch.added}, {"ODRemovedKeywords", batch.removed}});
  installFileOperationKinds();
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      batch.paths,
      std::make_shared<const ODWorkerInvocation>(helper.invocationForWorker(helper.changeIPTCKeywordsAction(), context)),
      nullptr, getLocalizedString("Keywords"));
  // The keywords are changed in the files themselves, so the operation asks for no destination.
  operation->setNeedsDestinationPath(false);
  if (observe) {
    ++runOperationsCount_;
    saveIndicator_->show();
    // The observer has to remove itself, but its token exists only once addObserver has returned.
    // The closure therefore shares a holder that is filled by the assignment below.
    auto token = std::make_shared<ODNotificationCenter::Token>(0);
    QPointer<ODKeywordsPalette> self(this);
    *token = ODNotificationCenter::defaultCenter().addObserver(
        kODFileOperationDidFinish,
        [self, token](const std::string&, ODNotificationCenter::Sender) {
          // The observer is removed before the palette is looked at, so it goes away even when the
          // palette no longer exists.
          ODNotificationCenter::defaultCenter().removeObserver(*token);
          if (!self) return;
          // Batches can overlap. With two running, the first to finish lowers the count to 1 and
          // changes nothing else; the second brings it to 0, hides the label and starts a single
          // count.
          if (--self->runOperationsCount_ <= 0) {
            self->runOperationsCount_ = 0;
            self->saveIndicator_->hide();
            self->recalculateUsedKeywords();
          }
        },
        operation.get());
  }
  // The operation is queued last, after the observer is in place, so that even a very quick end is
  // noticed.
  ODFileOperationQueue::defaultQueue().addFileOperation(operation);
}

void ODKeywordsPalette::prepareToTerminate() {
  saveTimer_.stop();
  // The program is ending: no queue runs any more, so the pending ticks are written here.
  if (auto batch = changedKeywords_.take(ODKeywordChanges::Clock::now(), true))
    for (const std::string& path : batch->paths) ODBrowserBridge::changeIPTCKeywordsAtPath(path, batch->removed, batch->added);
  // From here on a selection change no longer reaches the palette.
  disconnect(selectionConnection_);
  // The store timer may still be waiting and might not fire any more, so the catalogue is stored
  // directly.
  ODKeywords::sharedInstance().storeToDefaults();
}

// Every edit of the keywords in the tree has to pass through here before reloadOutline, which
// reads the Others list worked out below. A keyword just taken into the catalogue leaves that
// list, and one removed from it may enter.
void ODKeywordsPalette::catalogueDidChange() {
  ODKeywords::sharedInstance().noteChanged();
  storeTimer_.start();
  otherUsedKeywords_ = otherUsedKeywords(usedKeywords_, ODKeywords::sharedInstance().plainKeywordsSet());
}

void ODKeywordsPalette::addKeyword() {
  ODKeywordTree& tree = ODKeywords::sharedInstance().keywords();
  QTreeWidgetItem* current = outline_->currentItem();
  std::vector<std::size_t> selected;
  if (current && current->isSelected() && !current->data(0, kOtherRole).toBool()) selected = pathOfItem(current);
  // The returned path names the new node. It is the only link to its row, because the reload below
  // replaces all items.
  const std::vector<std::size_t> added = addKeywordAt(tree, selected, getLocalizedString("<Keyword>"));
  catalogueDidChange();
  reloadOutline();
  const QString key = pathText(added);
  for (QTreeWidgetItemIterator it(outline_); *it; ++it)
    if ((*it)->data(0, kPathRole).toString() == key) {
      outline_->setCurrentItem(*it);
      // The row's editor needs the keyboard, which an inactive palette window would not get.
      activateWindow();
      // The placeholder name is already in the catalogue; what the user types arrives in
      // itemChanged as a rename.
      outline_->editItem(*it, 0);
      break;
    }
}

// Only the catalogue loses the keyword. The files keep it, so it can turn up under Others after
// the reload.
void ODKeywordsPalette::removeKeyword() {
  QTreeWidgetItem* current = outline_->currentItem();
  if (!current || current->data(0, kOtherRole).toBool()) return;
  if (!removeKeywordAt(ODKeywords::sharedInstance().keywords(), pathOfItem(current))) return;
  catalogueDidChange();
  reloadOutline();
}

void ODKeywordsPalette::sortKeywords() {
  // Sorting gives nodes new index paths, and the rows' stored paths are valid again only after the
  // reload.
  sortKeywordTree(ODKeywords::sharedInstance().keywords());
  catalogueDidChange();
  reloadOutline();
}

void ODKeywordsPalette::showFileError(const std::string& message) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), QString::fromStdString(message), QMessageBox::Ok, this);
  box.exec();
}

// Replaces the whole catalogue with the chosen list; nothing is merged. The list is parsed
// completely first, so a file that cannot be read or understood leaves the catalogue as it was.
void ODKeywordsPalette::loadKeywords() {
  const QString file = QFileDialog::getOpenFileName(this, localized("Import"), QString(),
                                                    localized("Keyword lists") + QStringLiteral(" (*.txt *.text *.xml)"));
  if (file.isEmpty()) return;
  const std::string name = QFileInfo(file).fileName().toStdString();
  UserFileInput in(file.toStdString(), std::ios::binary);
  std::vector<std::uint8_t> bytes;
  // A keyword list is text; a file far larger than any list is refused unread.
  constexpr std::streamoff kLargestList = std::streamoff(256) << 20;
  in.seekg(0, std::ios::end);
  // A file that could not be opened or measured gets -1, which fails the range test below and ends
  // in the same message as an invalid list.
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  std::optional<ODKeywordTree> tree;
  // The upper limit is 256 times 1,048,576, or 268,435,456 bytes, and it is tested before any
  // memory is reserved.
  if (size >= 0 && size <= kLargestList) {
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    // The read must deliver the full size; a short one leaves the tree empty and leads to the
    // error message.
    if (in.read(reinterpret_cast<char*>(bytes.data()), size)) tree = keywordsFromListFile(bytes);
  }
  if (!tree) {
    showFileError(invalidKeywordListMessage(name));
    return;
  }
  ODKeywords::sharedInstance().keywords() = std::move(*tree);
  catalogueDidChange();
  reloadOutline();
}

void ODKeywordsPalette::saveKeywords() {
  const QString file = QFileDialog::getSaveFileName(this, localized("Save"), localized("Keywords.xml"),
                                                    QStringLiteral("XML (*.xml)"));
  if (file.isEmpty()) return;
  std::string error;
  // The writer reports failure through its result and puts the text for the user in error.
  if (!writeKeywordListFile(file.toStdString(), keywordsPropertyList(ODKeywords::sharedInstance().keywords()), &error))
    showFileError(error);
}

void ODKeywordsPalette::exportKeywordsAsTextFile() {
  const QString file = QFileDialog::getSaveFileName(this, localized("Export as Text"), localized("Keywords.txt"),
                                                    QStringLiteral("Text (*.txt)"));
  if (file.isEmpty()) return;
  const std::string text = keywordsTextList(ODKeywords::sharedInstance().keywords());
  std::string error;
  if (!writeKeywordListFile(file.toStdString(), std::vector<std::uint8_t>(text.begin(), text.end()), &error))
    showFileError(error);
}

// Searches below the browser's current item for the keywords of the selected row and shows the
// finds in the window. The search runs in the background under the shared progress listener, which
// shows its progress and lets the user cancel it.
void ODKeywordsPalette::findFilesByKeywords() {
  QTreeWidgetItem* current = outline_->currentItem();
  if (!current || !current->isSelected() || !window_) return;
  std::vector<std::string> keywords;
  if (current->data(0, kOtherRole).toBool()) {
    // The Others group searches each of its keywords, one of them itself.
    if (current->childCount() == 0) keywords.push_back(current->text(0).toStdString());
    for (int i = 0; i < current->childCount(); ++i) keywords.push_back(current->child(i)->text(0).toStdString());
  } else if (const ODKeywordNode* node = keywordNodeAt(ODKeywords::sharedInstance().keywords(), pathOfItem(current))) {
    keywords = flattenedKeywords(*node);
  }
  const ODItem::Ptr shown = window_->container().currentItem();
  if (keywords.empty() || !shown || shown->isLogical() || shown->isICA()) return;
  // The progress listener is shared, so a search does not start while it is busy with another
  // task.
  if (tellUserIfProgressListenerIsBusy()) return;
  auto search = std::make_shared<ODKeywordsSearchController>();
  search->setSearchPathes({shown->resolvedPath()});
  search->setKeywords(keywords);
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  ODProgressListener* shared = &listener;
  // The window may be closed while the search runs, so the closure holds a guarded pointer and the
  // end handler tests it.
  QPointer<ODBrowserWindow> window = window_;
  listener.performSelectorInBackground(
      [search, shared] {
        // A title is sent as the value -1 together with its text, a plain number without one:
        // report(&title, 0) sends -1, report(nullptr, 40) sends 40. A non-zero cancel flag comes
        // back as true.
        const auto report = [shared](const std::string* text, int value) {
          UInt8 cancel = 0;
          ODProgressListener::progressCallback()(text ? SInt16(-1) : SInt16(value), shared->progressCallbackContext(),
                                                 text, &cancel);
          return cancel != 0;
        };
        ODKeywordsSearchController::Reporter reporter{
            [report](const std::string& title) { return report(&title, 0); },
            [report](int value) { return report(nullptr, value); }};
        search->searchKeywords(reporter, [](const std::string& path) { return ODBrowserBridge::iptcKeywordsAtPath(path); });
      },
      nullptr, getLocalizedString("Search Keywords"), true,
      [search, window](bool stopped, const std::shared_ptr<void>&) {
        // A stopped search shows nothing, not even what it had found so far.
        if (stopped || !window || !search->results()) return;
        window->container().showItemsFound(*search->results());
      },
      search, std::nullopt, true);
}

// Works out the parent and the index for the drop, then moves the dragged node there, or inserts a
// new keyword when the row came from Others.
void ODKeywordsPalette::dropKeyword(const std::vector<std::size_t>& from, const std::string& name, bool fromOthers,
                                    bool hasTarget, const std::vector<std::size_t>& target, int where) {
  ODKeywordTree& tree = ODKeywords::sharedInstance().keywords();
  std::vector<std::size_t> parent;
  // Without a usable target the node goes to the end of the top level, which is the empty parent
  // path with the tree's size as index.
  std::size_t index = tree.size();
  if (hasTarget && !target.empty() && where != ODKeywordOutline::onEmpty) {
    const ODKeywordNode* node = keywordNodeAt(tree, target);
    // The drop is handled a moment after the event, so the target's path is looked up again and
    // nothing happens if it leads to no node.
    if (!node) return;
    parent.assign(target.begin(), target.end() - 1);
    if (where == ODKeywordOutline::onRow && node->isGroup()) {
      parent = target;
      index = 0;
    } else {
      // For the target {2, 1} a drop above gives the parent {2} and index 1, a drop below index 2.
      // On a plain keyword it counts as above; on a group the branch before gives the parent {2,
      // 1} and index 0.
      index = target.back() + (where == ODKeywordOutline::belowRow ? 1 : 0);
    }
  }
  // The index is counted with the dragged node still in its old place, which matters when it moves
  // further down within the same parent.
  const bool moved = fromOthers ? fitKeywordNode(tree, ODKeywordNode::plain(name), parent, index)
                                : moveKeywordAt(tree, from, parent, index);
  // The view moved no rows itself, so after a refused move the outline still matches the catalogue
  // and needs no rebuild.
  if (!moved) return;
  catalogueDidChange();
  reloadOutline();
}

}  // namespace od
