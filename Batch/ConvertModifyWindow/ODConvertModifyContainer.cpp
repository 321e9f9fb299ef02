/*
 * Builds the convert-and-modify pane, with two browser sides above a strip of action, format and
 * batch controls, and ties it to an ODConvertModifyState that makes the decisions. User input goes
 * from the widgets into the state, and the state answers through stateDidChange with the name of
 * the topic to redraw. The state also uses the container as its host for folder panels, option
 * dialogs, the table selection and the run report. The constructor makes the state first, then the
 * widgets, and wakes the state only when the views and handlers are in place. While stateDidChange
 * writes to the widgets, refreshing_ keeps the zoom slider and the batch check box from sending
 * the same values back.
 */
#include "Batch/ConvertModifyWindow/ODConvertModifyContainer.h"
#include "Effects/Dialogs/Widgets/ODScaleFactorDialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODListView.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"

namespace od {

namespace {

// The drag writes its rows under this type name and the drop looks for the same name, so both ends
// must keep using this constant.
constexpr const char* kIndexesType = "ODBatchIndexesPBoardType";

QString q(const std::string& s) { return QString::fromStdString(s); }

/// An item view of a browser side: the icons show tab 0, the list tab 1.
template <class View>
View* makeItemView(const char* name, QStackedWidget* stack, const ODItemDataSource::Ptr& source) {
  // The stack numbers its pages in the order they are added, so the caller has to make the icon
  // view before the list view to get tabs 0 and 1.
  auto* view = new View(name, &ODBrowserDisplayModeProvider::fileBrowserColor, stack);
  view->setDataSource(source);
  stack->addWidget(view);
  return view;
}

// The deleter does nothing because the Qt parent deletes the view. A normal deleter would destroy
// it a second time. The handle therefore does not keep the view alive.
std::shared_ptr<ODBrowserItemView> handle(ODBrowserView* view) {
  return std::shared_ptr<ODBrowserItemView>(view, [](ODBrowserItemView*) {});
}

}  // namespace

/// The batch list as the table shows it: the switch, the name and the description of
/// each function, rows movable by drags inside the table.
class ODBatchTableModel : public QAbstractTableModel {
 public:
  // The model keeps a reference and no copy of the rows, so the state must exist before the model
  // is made.
  explicit ODBatchTableModel(ODConvertModifyState& state, QObject* parent) : QAbstractTableModel(parent), state_(state) {}
  static const char* column(int c) {
    // The clamp keeps the lookup inside the array: column -1, which an invalid index reports,
    // gives the key of column 0, and a column past the end gives the last key.
    return ODConvertModifyState::kBatchColumns[std::size_t(std::clamp(c, 0, int(ODConvertModifyState::kBatchColumns.size()) - 1))];
  }
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent means a row is being asked for children. Answering 0 keeps the table flat.
    return parent.isValid() ? 0 : int(state_.batchArray().size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(ODConvertModifyState::kBatchColumns.size()); }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? tr("On") : section == 1 ? tr("Function") : tr("Settings");
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const PropertyValue value = state_.objectValue(column(index.column()), index.row());
    if (index.column() == 0) {
      if (role != Qt::CheckStateRole) return {};
      // A value that is not a boolean gives a null pointer here and shows as unchecked.
      const bool* flag = value.asBool();
      return flag && *flag ? Qt::Checked : Qt::Unchecked;
    }
    // Only the description column has a colour of its own, chosen by the state for the row. The
    // other text cells fall through to an empty value and use the view's default.
    if (index.column() == 2 && role == Qt::ForegroundRole) {
      const ODRGBAColor c = state_.descriptionColor(index.row());
      return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
      // A cell without a string value shows empty text.
      const std::string* text = value.asString();
      return text ? q(*text) : QString();
    }
    return {};
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    // The switch is the only thing written through the model. Names and descriptions change
    // through the edit dialog instead. A partly checked value counts as off, since only
    // Qt::Checked compares equal.
    if (index.column() == 0 && role == Qt::CheckStateRole) {
      state_.setObjectValue(PropertyValue(value.toInt() == Qt::Checked), column(0), index.row());
      return true;
    }
    return false;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
    // Only the invalid root index accepts drops, which makes the view offer the gaps between rows
    // and not the rows themselves.
    if (!index.isValid()) f |= Qt::ItemIsDropEnabled;
    return f;
  }
  QStringList mimeTypes() const override { return {QString::fromLatin1(kIndexesType)}; }
  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    // The view passes one index per selected cell, so a row arrives once for every column.
    // Dragging rows 1 and 4 must still give the list 1, 4, with no row repeated.
    std::vector<long> rows;
    for (const QModelIndex& i : indexes)
      if (std::find(rows.begin(), rows.end(), long(i.row())) == rows.end()) rows.push_back(i.row());
    const std::vector<std::uint8_t> bytes = ODConvertModifyState::writeRows(rows);
    // The caller takes ownership of the returned object. QByteArray copies the bytes, so the local
    // vector may go when the method returns.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kIndexesType),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    return data;
  }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const override {
    // Only between rows: a drop onto a row is refused.
    return data->hasFormat(QString::fromLatin1(kIndexesType)) && ODConvertModifyState::validateDrop(!parent.isValid()) &&
           row >= -1;
  }
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int c, const QModelIndex& parent) override {
    if (!canDropMimeData(data, action, row, c, parent)) return false;
    const QByteArray bytes = data->data(QString::fromLatin1(kIndexesType));
    // Qt passes row -1 when the drop hits no particular gap, such as the empty space under the
    // last row. It then counts as an append: with 5 rows, at becomes 5, while a drop in the gap
    // above row 2 gives 2.
    const long at = row < 0 ? long(state_.batchArray().size()) : row;
    state_.acceptDrop(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), at);
    // The state moved the rows itself; the view must not remove the dragged ones.
    return false;
  }
  // A full reset, because the state may have added, removed or reordered rows. It also clears the
  // table's selection, so rows that should stay selected have to be selected again through
  // selectRows.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  ODConvertModifyState& state_;
};

// Sends files opened in either browser to the state, so that the pane decides what opening means.
// One delegate serves all four views.
class ODConvertModifyContainer::ViewDelegate final : public ODBrowserViewDelegate {
 public:
  explicit ViewDelegate(ODConvertModifyContainer& container) : container_(container) {}
  void openFiles(const std::vector<ODItem::Ptr>& items, ODBrowserViewCore&) override {
    // Null items are skipped and the rest give their resolved paths. Nothing is sent when no path
    // remains, or when the container's destructor has already dropped the state while the views
    // still exist.
    std::vector<std::string> paths;
    for (const ODItem::Ptr& item : items)
      if (item) paths.push_back(item->resolvedPath());
    if (!paths.empty() && container_.state_) container_.state_->openFiles(paths);
  }

 private:
  ODConvertModifyContainer& container_;
};

ODConvertModifyContainer::ODConvertModifyContainer(QWidget* parent, std::shared_ptr<ODConvertModifyEngine> engine)
    : QWidget(parent),
      leftSource_(ODItemDataSource::make()),
      rightSource_(ODItemDataSource::make()),
      viewDelegate_(std::make_shared<ViewDelegate>(*this)) {
  setObjectName(QStringLiteral("ODConvertModifyContainer"));
  // Has to come before the widgets, because makeControls hands *state_ to the table model. The
  // state can call its host from now on, and stateDidChange ignores such calls until the table
  // exists.
  state_ = std::make_unique<ODConvertModifyState>(*this, std::move(engine), leftSource_, rightSource_);

  auto* browsers = new QSplitter(Qt::Horizontal);
  browsers->addWidget(makeBrowserSide(true));
  browsers->addWidget(makeBrowserSide(false));
  split_ = new QSplitter(Qt::Vertical);
  split_->addWidget(browsers);
  split_->addWidget(makeControls());
  split_->setChildrenCollapsible(false);
  // The browsers never get less than the first divider's limit.
  browsers->setMinimumHeight(int(ODConvertModifyState::kMinimumFirstDivider));
  caption_ = new QLabel;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(split_);
  layout->addWidget(caption_);

  // The views exist only after both makeBrowserSide calls above. The state gets handles that do
  // not own them.
  state_->setViews(handle(leftIcon_), handle(leftList_), handle(rightIcon_), handle(rightList_));
  // A new selection on the left also refreshes the batch controls, since the state is asked again
  // whether they are usable. The right side has no such effect.
  for (ODBrowserView* view : std::initializer_list<ODBrowserView*>{leftIcon_, leftList_})
    view->setSelectionDidChangeHandler([this] { state_->updateLeftSelectionBindings(); stateDidChange("batchControls"); });
  for (ODBrowserView* view : std::initializer_list<ODBrowserView*>{rightIcon_, rightList_})
    view->setSelectionDidChangeHandler([this] { state_->updateRightSelectionBindings(); });

  // Back and forward in the browser that has the focus.
  auto* back = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
  connect(back, &QShortcut::activated, this, [this] { state_->backward(); });
  auto* forward = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), this);
  connect(forward, &QShortcut::activated, this, [this] { state_->forward(); });
  for (QKeySequence key : {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace),
                           QKeySequence(Qt::CTRL | Qt::Key_Backspace)}) {
    // With Qt::WidgetShortcut the key works only while the table itself has the focus, so Delete
    // pressed in a browser view does not remove batch functions. The table must already have been
    // made by makeControls.
    auto* remove = new QShortcut(key, table_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, [this] { state_->deleteKey(); });
  }

  // The sources wake before the state, and all three only after the views, handlers and shortcuts
  // above are connected, so that what they report finds a complete pane.
  leftSource_->awakeFromNib();
  rightSource_->awakeFromNib();
  state_->awakeFromNib();
  // The window's list with unsaved changes is asked for at Quit, each window's its own.
  if (auto* documents = ODDocumentController::sharedDocumentController()) {
    // The controller is remembered along with the token, because the token means something only to
    // the controller that issued it. The first callback says whether quitting may go on, and the
    // second tells the state that the quit was called off.
    quitController_ = documents;
    quitToken_ = documents->addQuitHolder([this](std::function<void()>) { return state_->mayQuitWithBatch(); },
                                          [this] { state_->quitCancelled(); });
  }
}

ODConvertModifyContainer::~ODConvertModifyContainer() {
  // The registered callbacks capture this, so they have to be removed before the object goes. The
  // comparison keeps the token from being given to a different controller.
  if (auto* documents = ODDocumentController::sharedDocumentController(); documents && documents == quitController_)
    documents->removeQuitHolder(quitToken_);
  // The state goes while the widgets still exist. reset() clears the pointer before it deletes the
  // state, so a stateDidChange call made during the teardown returns at its first check.
  state_.reset();
  for (const auto& s : {leftSource_, rightSource_}) s->unregisterObservers();
}

void ODConvertModifyContainer::installInBrowserWindows() {
  // The maker runs when a browser window needs this content and creates a separate container for
  // it.
  ODBrowserWindow::setConvertModifyContentMaker([](ODBrowserWindow&) {
    auto* widget = new ODConvertModifyContainer;
    // The window's content stack owns the widget.
    std::shared_ptr<ODConvertModifyContainerBase> container(widget, [](ODConvertModifyContainerBase*) {});
    // Both halves of the pair refer to the same object, once as the container interface and once
    // as the widget to put into the stack.
    return std::make_pair(container, static_cast<QWidget*>(widget));
  });
}

// Builds one side and stores its icon view, list view and stack in the left or right members. The
// constructor relies on those members right after both calls.
QWidget* ODConvertModifyContainer::makeBrowserSide(bool left) {
  auto* side = new QWidget;
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  auto* title = new QLabel(left ? tr("Source") : tr("Destination"));
  auto* choose = new QPushButton(left ? tr("From\u2026") : tr("To\u2026"));
  connect(choose, &QPushButton::clicked, this, [this, left] { left ? state_->setFromFolder() : state_->setToFolder(); });
  bar->addWidget(title);
  bar->addStretch();
  bar->addWidget(choose);
  layout->addLayout(bar);
  auto* stack = new QStackedWidget;
  const ODItemDataSource::Ptr& source = left ? leftSource_ : rightSource_;
  auto* icon = makeItemView<ODIconView>(left ? "ODConvertLeftIconView" : "ODConvertRightIconView", stack, source);
  auto* list = makeItemView<ODListView>(left ? "ODConvertLeftListView" : "ODConvertRightListView", stack, source);
  icon->setDelegate(viewDelegate_);
  list->setDelegate(viewDelegate_);
  (left ? leftIcon_ : rightIcon_) = icon;
  (left ? leftList_ : rightList_) = list;
  (left ? leftStack_ : rightStack_) = stack;
  layout->addWidget(stack, 1);
  return side;
}

QWidget* ODConvertModifyContainer::makeControls() {
  auto* controls = new QWidget;
  auto* layout = new QVBoxLayout(controls);

  auto* top = new QHBoxLayout;
  actionPopUp_ = new QComboBox;
  actionPopUp_->setObjectName(QStringLiteral("functionPopUp"));
  // The activated signal comes only from a choice by the user, so refilling the list needs no
  // guard here. The action is identified by the tag stored with the item, not by its position,
  // which shifts with separators.
  connect(actionPopUp_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    state_->setConvertAndModifyAction(actionPopUp_->itemData(i).toLongLong());
  });
  formatPopUp_ = new QComboBox;
  formatPopUp_->setObjectName(QStringLiteral("formatPopUp"));
  connect(formatPopUp_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    state_->setConvertAndModifyFormat(formatPopUp_->itemData(i).toLongLong());
  });
  // The selected action's own settings, the dialog a run of it would show.
  actionOptions_ = new QPushButton(tr("Settings\u2026"));
  actionOptions_->setObjectName(QStringLiteral("actionOptionsButton"));
  connect(actionOptions_, &QPushButton::clicked, this, [this] { state_->actionOptions(); });
  formatOptions_ = new QPushButton(tr("Options\u2026"));
  connect(formatOptions_, &QPushButton::clicked, this, [this] { state_->formatOptions(); });
  auto* sync = new QPushButton(tr("Synchronize"));
  connect(sync, &QPushButton::clicked, this, [this] {
    // The modifier keys are read at the moment of the click and turned into the state's own flags.
    // Holding both sets both bits.
    const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
    unsigned flags = 0;
    if (m & Qt::ControlModifier) flags |= kODConvertModifyCommandKey;
    if (m & Qt::AltModifier) flags |= kODConvertModifyOptionKey;
    state_->synchronizeFolders(flags);
  });
  auto* tabs = new QComboBox;
  // The position in this list is passed on as the tab number, so the order must stay the same as
  // the page order in the stacks.
  tabs->addItem(tr("Icons"), 0);
  tabs->addItem(tr("List"), 1);
  connect(tabs, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { state_->setCurrentTab(i); });
  zoom_ = new QSlider(Qt::Horizontal);
  // The slider works in whole hundredths, because QSlider holds integers: position 50 stands for a
  // zoom of 0.5.
  zoom_->setRange(int(ODConvertModifyState::kZoomMinimum * 100), int(ODConvertModifyState::kZoomMaximum * 100));
  connect(zoom_, &QSlider::valueChanged, this, [this](int v) {
    // valueChanged also fires when stateDidChange moves the slider. Without this check the rounded
    // position would be written back over the state's exact zoom.
    if (!refreshing_) state_->setZoom(v / 100.0);
  });
  top->addWidget(new QLabel(tr("Action:")));
  top->addWidget(actionPopUp_);
  top->addWidget(actionOptions_);
  top->addWidget(new QLabel(tr("Format:")));
  top->addWidget(formatPopUp_);
  top->addWidget(formatOptions_);
  top->addStretch();
  top->addWidget(sync);
  top->addWidget(tabs);
  top->addWidget(zoom_);
  layout->addLayout(top);

  table_ = new QTableView;
  table_->setObjectName(QStringLiteral("batchesTableView"));
  model_ = new ODBatchTableModel(*state_, table_);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // InternalMove limits drags to this table. With overwriting switched off below, a drop goes
  // between rows and does not replace one.
  table_->setDragDropMode(QAbstractItemView::InternalMove);
  table_->setDragEnabled(true);
  table_->setAcceptDrops(true);
  table_->setDropIndicatorShown(true);
  table_->setDragDropOverwriteMode(false);
  // A double click opens the edit dialog and never an editor in the cell. The check boxes still
  // work, since toggling them does not depend on the edit triggers.
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // The clicked cell is valid only while editBatchFunction runs and goes back to -1 afterwards,
    // so a later edit that starts elsewhere does not pick up an old row.
    clickedRow_ = index.isValid() ? index.row() : -1;
    clickedColumn_ = index.isValid() ? index.column() : -1;
    state_->editBatchFunction();
    clickedRow_ = clickedColumn_ = -1;
  });
  // Must follow setModel, which gives the table a new selection model. A connection made earlier
  // would listen to the old one.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { stateDidChange("batchControls"); });
  layout->addWidget(table_, 1);

  auto* bottom = new QHBoxLayout;
  add_ = new QPushButton(QStringLiteral("+"));
  add_->setObjectName(QStringLiteral("addBatchButton"));
  connect(add_, &QPushButton::clicked, this, [this] { state_->addBatchFunction(); });
  remove_ = new QPushButton(QStringLiteral("\u2212"));
  remove_->setObjectName(QStringLiteral("deleteBatchButton"));
  connect(remove_, &QPushButton::clicked, this, [this] { state_->removeBatchFunction(); });
  batchFiles_ = new QToolButton;
  batchFiles_->setText(tr("Batch"));
  batchFiles_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(batchFiles_);
  // Open and Append run the same action and differ only in the tag, which tells the state whether
  // to replace the batch or add to it.
  struct Item {
    const char* title;
    const char* action;
    std::int64_t tag;
  } items[] = {{"Open\u2026", "openAndAppendBatchFunctions", 0},
               {"Append\u2026", "openAndAppendBatchFunctions", kODConvertModifyAppendTag},
               {"Save\u2026", "saveBatchFunctions", 0}};
  for (const Item& item : items) {
    QAction* a = menu->addAction(tr(item.title));
    // The action name and tag are stored on the menu entry so that the aboutToShow handler below
    // can ask the state about each entry.
    a->setData(QString::fromLatin1(item.action));
    a->setProperty("tag", qlonglong(item.tag));
    // Copied because the lambda outlives the local items array. Capturing item by reference would
    // leave it pointing at a dead stack frame.
    const std::string action = item.action;
    const std::int64_t tag = item.tag;
    connect(a, &QAction::triggered, this, [this, action, tag] {
      if (action == "saveBatchFunctions")
        state_->saveBatchFunctions();
      else
        state_->openAndAppendBatchFunctions(tag);
    });
  }
  // The entries are checked each time the menu is about to open, so no state change has to keep
  // them up to date in between.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    for (QAction* a : menu->actions())
      validateWithReason(a, state_->validateMenuItem(a->data().toString().toStdString(), a->property("tag").toLongLong()),
                         tr("Add a function to the batch first: the batch is empty"));
  });
  batchFiles_->setMenu(menu);
  batchName_ = new QLabel;
  useBatch_ = new QCheckBox(tr("Use Batch"));
  // toggled fires for setChecked as well as for a click, so the guard is needed to tell the user's
  // change from a refresh.
  connect(useBatch_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) state_->setConvertAndModifyUseBatch(on);
  });
  convert_ = new QPushButton(tr("Convert"));
  convert_->setDefault(true);
  connect(convert_, &QPushButton::clicked, this, [this] { state_->convertAndModify(); });
  auto* done = new QPushButton(tr("Done"));
  connect(done, &QPushButton::clicked, this, [this] {
    // Without a window controller, for example when the pane is not placed in a window, the button
    // does nothing.
    if (ODBrowserWindowController* controller = windowController()) controller->browser();
  });
  bottom->addWidget(add_);
  bottom->addWidget(remove_);
  bottom->addWidget(batchFiles_);
  bottom->addWidget(batchName_);
  bottom->addStretch();
  bottom->addWidget(useBatch_);
  bottom->addWidget(done);
  bottom->addWidget(convert_);
  layout->addLayout(bottom);
  return controls;
}

// The state hears of the move first, so the table and controls that are refreshed afterwards show
// what it has become. The focus goes to whichever left view is showing.
void ODConvertModifyContainer::containerDidMoveToSuperContainer() {
  state_->containerDidMoveToSuperContainer();
  // The cast holds because makeBrowserSide puts only icon and list views into the stacks.
  if (ODBrowserView* view = leftStack_->currentWidget() ? static_cast<ODBrowserView*>(leftStack_->currentWidget()) : nullptr)
    view->setFocus();
  model_->reload();
  stateDidChange("batchControls");
}

void ODConvertModifyContainer::containerWillRemoveFromSuperContainer() {
  // The state prepares to close before the base class carries out the removal.
  state_->prepareToClose();
  ODBrowserBaseContainer::containerWillRemoveFromSuperContainer();
}

void ODConvertModifyContainer::refreshPopUp(QComboBox* popUp, const std::vector<ODConvertModifyMenuItem>& items) {
  // Clearing and refilling changes the current index several times, and blocking the signals keeps
  // these steps from reaching listeners.
  const QSignalBlocker quiet(popUp);
  popUp->clear();
  // Single entries can be disabled only through the standard item model that a combo box has by
  // default. With another model the cast gives null and the entries stay enabled.
  auto* model = qobject_cast<QStandardItemModel*>(popUp->model());
  for (const ODConvertModifyMenuItem& item : items) {
    if (item.separator) {
      // A separator takes up a row too, so count() - 1 stays the index of the entry just added:
      // after one entry and a separator, the next entry has index 2.
      popUp->insertSeparator(popUp->count());
      continue;
    }
    popUp->addItem(q(item.title), qlonglong(item.tag));
    if (model && !item.enabled) {
      validateWithReason(model->item(popUp->count() - 1), false, q(item.reason));
    }
    // If several items are marked, the last one ends up selected.
    if (item.marked) popUp->setCurrentIndex(popUp->count() - 1);
  }
}

void ODConvertModifyContainer::stateDidChange(const std::string& what) {
  // Calls can arrive before the table is made or after the state is dropped, and both are ignored.
  if (!state_ || !table_) return;
  refreshing_ = true;
  // The topics are tested one by one and not as exclusive cases, because one of them may refresh
  // several parts: "actions" refills the pop-up and then also updates the batch controls below.
  if (what == "actions") refreshPopUp(actionPopUp_, state_->actionItems());
  if (what == "formats") {
    refreshPopUp(formatPopUp_, state_->formatItems());
    validateWithReason(formatOptions_, state_->hasOptionsDialog(), tr("Choose a format with options first"));
  }
  if (what == "batches") model_->reload();
  // "batches" belongs here because resetting the model clears the selection without a
  // selectionChanged signal, and the remove button would otherwise keep its old state.
  if (what == "batchControls" || what == "batches" || what == "actions") {
    const bool usable = state_->batchControlsEnabled();
    const QString chooseAction = tr("Choose a Convert action first");
    for (QWidget* control :
         {static_cast<QWidget*>(table_), static_cast<QWidget*>(add_), static_cast<QWidget*>(batchFiles_)})
      validateWithReason(control, usable, chooseAction);
    // The reason shown depends on what is in the way: without a usable action, the user is told to
    // choose one, and otherwise to select a function.
    validateWithReason(remove_, state_->removeButtonEnabled(), usable ? tr("Select a function first") : chooseAction);
  }
  if (what == "batchName") batchName_->setText(q(state_->batchName()));
  if (what == "caption") caption_->setText(q(state_->caption()));
  if (what == "zoom") {
    // Rounding matters because a product such as 0.29 * 100 comes out just below 29, and plain
    // truncation would set the slider to 28. The views below get the exact zoom and not the
    // slider's rounded position.
    zoom_->setValue(int(std::lround(state_->zoom() * 100)));
    for (ODIconView* view : {leftIcon_, rightIcon_})
      if (view) view->setZoom(state_->zoom());
    for (ODListView* view : {leftList_, rightList_})
      if (view) view->setZoom(state_->zoom());
  }
  if (what == "tab") {
    // A side without a current view is left alone. Tab 1 shows the list and any other value the
    // icons. The cast gives both branches of the choice a common type.
    if (state_->currentLeftView()) leftStack_->setCurrentWidget(state_->currentTab() == 1 ? static_cast<ODBrowserView*>(leftList_) : leftIcon_);
    if (state_->currentRightView()) rightStack_->setCurrentWidget(state_->currentTab() == 1 ? static_cast<ODBrowserView*>(rightList_) : rightIcon_);
  }
  // setChecked emits toggled, which the check box's handler ignores while refreshing_ is set.
  if (what == "useBatch") useBatch_->setChecked(state_->convertAndModifyUseBatch());
  // Only the content the window shows names it.
  if (what == "title" && windowController())
    if (auto* browserWindow = qobject_cast<ODBrowserWindow*>(window()))
      browserWindow->setWindowTitle(state_->title(), state_->representedPath());
  refreshing_ = false;
}

// ---- The state's questions ----------------------------------------------------------------------

std::optional<std::string> ODConvertModifyContainer::chooseFolder(const std::string& startPath) {
  return chooseFolderInPanel(tr("Choose a Folder").toStdString(), startPath, this);
}

std::optional<std::string> ODConvertModifyContainer::chooseBatchFileToOpen(const std::string& folder) {
  const QString file = QFileDialog::getOpenFileName(this, tr("Open Batch"), q(folder), tr("Batch files (*.odaction)"),
                                                    nullptr, QFileDialog::DontUseNativeDialog);
  // Qt returns an empty string when the user cancels, and the state receives that as no value.
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<std::string> ODConvertModifyContainer::chooseBatchFileToSave(const std::string& folder,
                                                                          const std::string& proposedName) {
  // Folder and name are joined so that the dialog opens in that folder with the name already
  // filled in.
  const QString file = QFileDialog::getSaveFileName(this, tr("Save Batch"), q(folder + "/" + proposedName),
                                                    tr("Batch files (*.odaction)"), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::optional<std::vector<ODConvertModifyHost::Function>> ODConvertModifyContainer::runAddBatchFunctionDialog() {
  std::unique_ptr<ODAddBatchFunctionDialog> dialog = ODAddBatchFunctionDialog::addBatchFunctionDialog();
  // A dialog that cannot be made counts as a cancel, so the caller has just one case to handle.
  if (!dialog || !dialog->runModalForHostWindow(window())) return std::nullopt;
  const auto properties = dialog->batchesProperties();
  const auto descriptions = dialog->batchesDescriptions();
  std::vector<Function> chosen;
  // The two lists are matched by position. If there are fewer descriptions than properties, the
  // extra functions are still added without one: with 3 properties and 2 descriptions, the third
  // gets nullopt.
  for (std::size_t i = 0; i < properties.size(); ++i)
    chosen.push_back({properties[i], i < descriptions.size() ? descriptions[i] : std::nullopt});
  return chosen;
}

std::optional<ODConvertModifyHost::Function> ODConvertModifyContainer::runEditBatchFunctionDialog(
    const ODOrderedDictionary& properties) {
  std::unique_ptr<ODEditBatchFunctionDialog> dialog = ODEditBatchFunctionDialog::editBatchFunctionDialog();
  if (!dialog) return std::nullopt;
  // The current settings must be loaded before the dialog runs, since it is read back after OK as
  // the complete new function.
  dialog->setBatchProperties(properties);
  if (!dialog->runModalForHostWindow(window())) return std::nullopt;
  return Function{dialog->batchProperties(), dialog->batchDescription()};
}

void ODConvertModifyContainer::runFormatOptions(std::int32_t saveType) {
  // The result is dropped, so the caller does not learn whether the user cancelled. runPDFOptions
  // makes the same call and does pass the answer on.
  ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(window(), nullptr, saveType, true, false);
}

bool ODConvertModifyContainer::hasFormatOptions(std::int32_t saveType) {
  return ODSaveOptionsDialogsHelper::hasOptionDialogForSaveFormatInConvertAndModify(saveType);
}

bool ODConvertModifyContainer::runActionOptions(std::int32_t action, const std::vector<std::string>& selected,
                                                std::int32_t format) {
  return ODConvertAndModifyOptionsDialogsHelper::runOptionDialogIfNeedForWindow(window(), action, selected, format);
}

bool ODConvertModifyContainer::isActionAvailable(std::int32_t action, std::int32_t format) {
  return ODConvertAndModifyOptionsDialogsHelper::isActionAvailable(action, format);
}

bool ODConvertModifyContainer::runPDFOptions() {
  // The PDF type is looked up by its name in the table of save formats. If no format has that name
  // there is nothing to ask, and true lets the caller carry on as if the options had been
  // accepted.
  const ODSaveTypesCollection& table = ODSaveTypesCollection::sharedCollection();
  for (std::int32_t format : table.formatTypes())
    if (table.formatNameForFormatType(format) == "PDF")
      return ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(window(), nullptr, format, true, false);
  return true;
}

bool ODConvertModifyContainer::runScaleFactor() {
  return ODScaleFactorDialog::scaleFactorDialog()->runModalForHostWindow(window());
}

bool ODConvertModifyContainer::batchTableHasFocus() { return table_->hasFocus(); }

bool ODConvertModifyContainer::rightViewHasFocus() {
  QWidget* focus = QApplication::focusWidget();
  // The focus may sit on a child inside a view, such as its viewport, so a comparison with the two
  // views alone would miss it. With no focused widget the answer is false.
  return focus && (focus == rightIcon_ || focus == rightList_ || rightStack_->isAncestorOf(focus));
}

std::vector<long> ODConvertModifyContainer::selectedRows() {
  std::vector<long> rows;
  // The rows come in the order the selection model holds them, which need not be ascending.
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(index.row());
  return rows;
}

void ODConvertModifyContainer::selectRows(const std::vector<long>& rows) {
  // The old selection is cleared once, and the rows are then added one at a time. Clearing inside
  // the loop would leave only the last row selected.
  table_->clearSelection();
  for (long row : rows)
    table_->selectionModel()->select(model_->index(int(row), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ODConvertModifyContainer::bringToFront() {
  if (QWidget* w = window()) {
    // raise() puts the window on top of the others, and activateWindow() asks for the keyboard
    // focus, which raising alone does not bring.
    w->raise();
    w->activateWindow();
  }
}

void ODConvertModifyContainer::deliverNotification(const std::string& title, const std::string& subtitle,
                                                   const std::string& text) {
  // The desktop notification has a single body, so a subtitle becomes its first line. An empty one
  // is left out to avoid a blank line at the top.
  sendDesktopNotification(title, subtitle.empty() ? text : subtitle + "\n" + text);
}

// The report is text the user can select and copy: the summary, then a line per file. It
// holds nothing up while it stays open (the next run, a script's conversion): it is no
// modal window, and goes when it is closed.
void ODConvertModifyContainer::showRunReport(const std::string& summary, const std::vector<std::string>& lines) {
  auto* dialog = new QDialog(window());
  // The dialog deletes itself when it is closed, and accept() counts as closing. No pointer to it
  // is kept, so reports from several runs can be open side by side.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  dialog->setObjectName(QStringLiteral("ODConvertRunReport"));
  dialog->setWindowTitle(QString::fromStdString(getLocalizedString("Conversion Report")));
  auto* layout = new QVBoxLayout(dialog);
  auto* text = new QPlainTextEdit(dialog);
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The summary ends with one line break and each line starts with another, which leaves a blank
  // line after the summary: "Done" and "a.png" give "Done", an empty line, then "a.png".
  QString report = QString::fromStdString(summary) + QStringLiteral("\n");
  for (const std::string& line : lines) report += QStringLiteral("\n") + QString::fromStdString(line);
  // Set as plain text, so characters such as < or & in a file name appear as they are and are not
  // read as markup.
  text->setPlainText(report);
  text->setMinimumSize(520, 220);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  text->setFocus();
  // show() returns at once, where exec() would hold the caller until the report is closed.
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void ODConvertModifyContainer::noteFileSystemChanged(const std::string& path) {
  // An empty path names no folder, so the listener is not called for it.
  if (!path.empty()) ODFileSystemListener::sharedListener().noteFolderChanged(path);
}

}  // namespace od
