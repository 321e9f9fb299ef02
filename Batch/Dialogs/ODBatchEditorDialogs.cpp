/*
 * Implements four window controllers and the tree model behind one of them. Each controller asks
 * for window() in its constructor and fills it in buildWindow, so the widget members are set there
 * and not in the constructor's initialisers. In the add dialog the user's actions go to model_,
 * whose two callbacks then refresh the outline, the settings views and the OK button; the dialog
 * is also the data source its batch list view asks for titles and subviews. The edit dialog swaps
 * one controller and its settings view at a time, the save dialog checks a file name before it
 * closes, and the presets dialog redraws its list from list_ after each change.
 */
#include "Batch/Dialogs/ODBatchEditorDialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>

#include "Batch/Dialogs/ODBatchSettingsViews.h"
#include "Batch/ODBatchesCollection.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// What the dialogs' OK buttons wait for.
QString chooseFunction() { return QObject::tr("Choose a function in the list first"); }
QString typeBatchName() { return QObject::tr("Type a file name without a slash first"); }

}  // namespace


// ---- The catalogue outline ------------------------------------------------------------------

struct ODBatchCatalogueItemModel::Node {
  // Shared, so the component lives at least as long as the node that shows it.
  std::shared_ptr<ODBatchComponent> component;
  // Points to the node whose children vector owns this one, null at the top level. The nodes sit
  // on the heap, so the address holds while those vectors grow.
  const Node* parent = nullptr;
  // The node's own position among its siblings, which parent() needs to build an index without
  // searching.
  int row = 0;
  std::vector<std::unique_ptr<Node>> children;
};

// The model is kept by reference, so it has to outlive every reload and every request for data.
ODBatchCatalogueItemModel::ODBatchCatalogueItemModel(ODAddBatchFunctionModel& model, QObject* parent)
    : QAbstractItemModel(parent), model_(model) {
  reload();
}

// Defaulted here and not in the header, because destroying roots_ needs the complete Node type,
// which only this source defines.
ODBatchCatalogueItemModel::~ODBatchCatalogueItemModel() = default;

// Builds the whole node tree anew from the components the model shows at present. Indexes carry
// raw Node pointers, so each one handed out earlier is dead once roots_ is cleared; the reset
// calls around the rebuild make attached views drop theirs.
void ODBatchCatalogueItemModel::reload() {
  beginResetModel();
  roots_.clear();
  // Catalogue trees are a few levels deep; a stored tree deeper than this is cut.
  std::function<std::unique_ptr<Node>(const std::shared_ptr<ODBatchComponent>&, const Node*, int, int)> make =
      [&](const std::shared_ptr<ODBatchComponent>& c, const Node* parent, int row, int depth) {
        auto n = std::make_unique<Node>();
        n->component = c;
        n->parent = parent;
        n->row = row;
        // Roots have depth 0, and a node at depth 15 still gets children. Those have depth 16 and
        // get none, so at most 17 levels are shown. The limit also ends the recursion if a
        // component should contain itself.
        if (depth < 16) {
          int r = 0;
          for (const auto& child : c->children()) n->children.push_back(make(child, n.get(), r++, depth + 1));
        }
        return n;
      };
  int row = 0;
  for (const auto& c : model_.shownComponents()) roots_.push_back(make(c, nullptr, row++, 0));
  endResetModel();
}

// Null stands for the invisible root: index() and rowCount() then use roots_, while data() and
// flags() answer with nothing.
const ODBatchCatalogueItemModel::Node* ODBatchCatalogueItemModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<const Node*>(index.internalPointer()) : nullptr;
}

std::shared_ptr<ODBatchComponent> ODBatchCatalogueItemModel::componentAt(const QModelIndex& index) const {
  const Node* n = nodeOf(index);
  return n ? n->component : nullptr;
}

QModelIndex ODBatchCatalogueItemModel::index(int row, int column, const QModelIndex& parent) const {
  const Node* p = nodeOf(parent);
  const auto& list = p ? p->children : roots_;
  // An empty index is the answer for a position outside the list, which also covers index(0, 0) on
  // an empty catalogue.
  if (row < 0 || row >= int(list.size()) || column != 0) return {};
  return createIndex(row, column, list[std::size_t(row)].get());
}

// The index describes the parent itself, so it takes the parent's row, not the child's. For a
// function at row 4 under the second category the result is row 1; for a top-level item it is the
// invalid index.
QModelIndex ODBatchCatalogueItemModel::parent(const QModelIndex& child) const {
  const Node* n = nodeOf(child);
  if (!n || !n->parent) return {};
  return createIndex(n->parent->row, 0, const_cast<Node*>(n->parent));
}

int ODBatchCatalogueItemModel::rowCount(const QModelIndex& parent) const {
  const Node* p = nodeOf(parent);
  return int(p ? p->children.size() : roots_.size());
}

QVariant ODBatchCatalogueItemModel::data(const QModelIndex& index, int role) const {
  const Node* n = nodeOf(index);
  if (!n) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(model_.shownName(*n->component));
  if (role == Qt::DecorationRole && n->component->isLeaf()) {
    // Loaded at the first request for a leaf's icon and then shared by all rows.
    static const QImage icon = imageNamed("BatchSmallIcon");
    return icon;
  }
  return {};
}

Qt::ItemFlags ODBatchCatalogueItemModel::flags(const QModelIndex& index) const {
  const Node* n = nodeOf(index);
  if (!n) return Qt::NoItemFlags;
  // A row that cannot be chosen stays enabled, so it is not drawn greyed out, but it can be
  // neither selected nor dragged.
  if (!ODAddBatchFunctionModel::shouldSelectItem(*n->component)) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Has to name the same type that mimeData() stores, since views and drop targets decide by it.
QStringList ODBatchCatalogueItemModel::mimeTypes() const { return {kODBatchPropertiesPBoardType}; }

QMimeData* ODBatchCatalogueItemModel::mimeData(const QModelIndexList& indexes) const {
  // Only the last dragged item counts, and only a function.
  if (indexes.isEmpty()) return nullptr;
  auto entry = std::dynamic_pointer_cast<ODBatch>(componentAt(indexes.last()));
  // With null the view starts no drag at all. The cast has already turned a component that is no
  // ODBatch into null.
  if (!entry || !entry->isLeaf()) return nullptr;
  const auto bytes = batchEntryPayload(*entry);
  auto* mime = new QMimeData;
  // QByteArray copies the bytes, so the local payload may go out of scope. The caller owns the
  // returned object.
  mime->setData(kODBatchPropertiesPBoardType, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
  return mime;
}

// ---- The add dialog ---------------------------------------------------------------------------

ODAddBatchFunctionDialog::ODAddBatchFunctionDialog(const ODBatchesCollection* catalogue, QObject* parent)
    : ODWindowController(QStringLiteral("ODAddBatchFunctionDialog"), parent),
      model_(catalogue ? *catalogue : ODBatchesCollection::sharedCollection()) {
  // Both callbacks are in place before the window is asked for, so they may run while widgets are
  // still null; that is why outlineChanged() and itemsChanged() test for them.
  model_.itemsChanged = [this](std::size_t i) { itemsChanged(i); };
  model_.outlineChanged = [this] { outlineChanged(); };
  window();
}

// The callbacks and the data source all point at this dialog, so they are cut before its members
// go. Then views_ is destroyed ahead of model_, as it is declared later, and no settings view
// outlives the controller it shows.
ODAddBatchFunctionDialog::~ODAddBatchFunctionDialog() {
  model_.itemsChanged = nullptr;
  model_.outlineChanged = nullptr;
  if (batchView_) batchView_->setDataSource(nullptr);
}

std::unique_ptr<ODAddBatchFunctionDialog> ODAddBatchFunctionDialog::addBatchFunctionDialog() {
  return std::make_unique<ODAddBatchFunctionDialog>();
}

bool ODAddBatchFunctionDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Add Batch Function"));
  ODDialogLayout layout(window);
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  search_ = new QLineEdit(window);
  search_->setPlaceholderText(tr("Search"));
  search_->setClearButtonEnabled(true);
  left->addWidget(search_);
  auto* labelRow = new QHBoxLayout;
  tableLabel_ = new QLabel(tr("Sort By:"), window);
  labelRow->addWidget(tableLabel_);
  // The two radio buttons share one parent widget, so outlineChanged() can hide the whole choice
  // with a single call.
  sorting_ = new QWidget(window);
  auto* sortingRow = new QHBoxLayout(sorting_);
  sortingRow->setContentsMargins(0, 0, 0, 0);
  sortingGroup_ = new QButtonGroup(sorting_);
  auto* byCategory = new QRadioButton(tr("Category"), sorting_);
  auto* byName = new QRadioButton(tr("Name"), sorting_);
  byCategory->setChecked(true);
  for (QRadioButton* b : {byCategory, byName}) {
    // A click on a sort button leaves the keyboard focus where it was, for example in the search
    // field.
    b->setFocusPolicy(Qt::NoFocus);
    sortingRow->addWidget(b);
  }
  // The ids are what idClicked passes on to changeSortingType(), so they have to agree with the
  // model's numbering of its sort types.
  sortingGroup_->addButton(byCategory, 0);
  sortingGroup_->addButton(byName, 1);
  labelRow->addWidget(sorting_);
  labelRow->addStretch();
  left->addLayout(labelRow);
  outline_ = new QTreeView(window);
  outline_->setHeaderHidden(true);
  outline_->setDragEnabled(true);
  outline_->setDragDropMode(QAbstractItemView::DragOnly);
  outline_->setMinimumSize(220, 320);
  outlineModel_ = new ODBatchCatalogueItemModel(model_, outline_);
  outline_->setModel(outlineModel_);
  // An empty catalogue gives an invalid index here, which the view ignores.
  outline_->expand(outlineModel_->index(0, 0));
  left->addWidget(outline_);
  row->addLayout(left);

  auto* area = new QScrollArea(window);
  area->setMinimumSize(360, 360);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent; the scroll area takes ownership in setWidget().
  batchView_ = new ODBatchListView;
  area->setWidget(batchView_);
  row->addWidget(area, 1);
  layout.column()->addLayout(row);
  QDialogButtonBox* buttons = layout.addButtons(this);
  // The first button is only a fallback: the loop below replaces it with the button of the accept
  // role, whatever order the platform puts the buttons in.
  ok_ = buttons->buttons().isEmpty() ? nullptr : qobject_cast<QPushButton*>(buttons->buttons().first());
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) ok_ = qobject_cast<QPushButton*>(b);
  validateWithReason(ok_, false, chooseFunction());

  connect(outline_, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { addBatchFromList(i); });
  connect(sortingGroup_, &QButtonGroup::idClicked, this, [this](int id) { changeSortingType(id); });
  // Neither searching nor sorting reloads the outline from here. That happens only when the model
  // calls outlineChanged().
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { model_.setSearchText(t.toStdString()); });
  // Comes after the widgets and connections are set up, because from now on the list view may ask
  // this dialog for its items.
  batchView_->setDataSource(this);
  window->adjustSize();
  return true;
}

void ODAddBatchFunctionDialog::setOKButtonTitle(const QString& title) {
  if (ok_) ok_->setText(title);
}

void ODAddBatchFunctionDialog::setWindowTitle(const QString& title) {
  if (QDialog* w = window()) w->setWindowTitle(title);
}

// An index without a node passes a null component on, and a category is passed on like a function;
// the model decides what can be added.
void ODAddBatchFunctionDialog::addBatchFromList(const QModelIndex& index) {
  if (!outlineModel_) return;
  model_.addBatchFromList(outlineModel_->componentAt(index));
}

void ODAddBatchFunctionDialog::changeSortingType(int column) { model_.changeSortingType(column); }

void ODAddBatchFunctionDialog::outlineChanged() {
  if (!outlineModel_) return;
  // The reset makes the tree forget which rows were open, so the first one is opened again below,
  // but only while sorting by category with the choice visible.
  outlineModel_->reload();
  sorting_->setVisible(!model_.isSortingChoiceHidden());
  tableLabel_->setText(tr(model_.tableLabel().c_str()));
  if (!model_.isSortingChoiceHidden() && model_.sortingType() == ODAddBatchFunctionModel::kSortByCategory)
    outline_->expand(outlineModel_->index(0, 0));
}

QString ODAddBatchFunctionDialog::titleForIndex(ODBatchListView&, std::size_t index) {
  return QString::fromStdString(model_.titleAt(index));
}

// Makes a function's settings view at the first request and returns the same one afterwards. The
// key is the controller, not the index, so a function moved from row 0 to row 3 keeps its view.
// views_ keeps ownership; the caller gets a plain pointer.
QWidget* ODAddBatchFunctionDialog::subviewForIndex(ODBatchListView&, std::size_t index) {
  ODBatchController* c = model_.controllerAt(index);
  if (!c) return nullptr;
  auto it = views_.find(c);
  if (it == views_.end()) it = views_.emplace(c, ODBatchSettingsViews::viewForController(*c)).first;
  return it->second.get();
}

// Runs when the model reports a change to the batch. The list view is told first, while the old
// settings views still exist; only then are those without a controller in the batch deleted.
void ODAddBatchFunctionDialog::itemsChanged(std::size_t scrollIndex) {
  if (batchView_) batchView_->noteNumberOfItemsChanged(scrollIndex);
  // The views of functions that left the batch go with them.
  for (auto it = views_.begin(); it != views_.end();) {
    bool present = false;
    // Compares addresses only, because the controller behind a key may already be destroyed. If B
    // leaves a batch of A, B and C, only B's view is erased.
    for (std::size_t i = 0; i < model_.count(); ++i) present = present || model_.controllerAt(i) == it->first;
    it = present ? std::next(it) : views_.erase(it);
  }
  validateWithReason(ok_, model_.isOKEnabled(), chooseFunction());
}

// ---- The edit dialog ----------------------------------------------------------------------------

ODEditBatchFunctionDialog::ODEditBatchFunctionDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODEditBatchFunctionDialog"), parent) {
  window();
}

// The settings view goes before the controller it was made from. Deleting it also detaches it from
// placeholder_, so the window's own teardown does not delete it a second time.
ODEditBatchFunctionDialog::~ODEditBatchFunctionDialog() { view_.reset(); }

std::unique_ptr<ODEditBatchFunctionDialog> ODEditBatchFunctionDialog::editBatchFunctionDialog() {
  return std::make_unique<ODEditBatchFunctionDialog>();
}

bool ODEditBatchFunctionDialog::buildWindow(QDialog* window) {
  ODDialogLayout layout(window);
  placeholder_ = new QWidget(window);
  // This starting size is what the first settings view is measured against in
  // setBatchProperties().
  placeholder_->setFixedSize(300, 80);
  layout.column()->addWidget(placeholder_);
  QDialogButtonBox* buttons = layout.addButtons(this);
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::RejectRole) cancel_ = qobject_cast<QPushButton*>(b);
  window->adjustSize();
  return true;
}

void ODEditBatchFunctionDialog::setBatchProperties(const ODOrderedDictionary& properties) {
  QDialog* w = window();
  if (!w || !placeholder_) return;
  const PropertyValue* name = properties.objectForKey("name");
  // A missing name, or one that is no string, gives an empty title.
  w->setWindowTitle(name && name->asString() ? QString::fromStdString(*name->asString()) : QString());
  // The old view is dropped while its controller still exists; the next line replaces that
  // controller.
  view_.reset();
  controller_ = ODBatchController::batchControllerForProperties(properties);
  // Without a controller the placeholder stays empty, and batchProperties() and batchDescription()
  // return nothing.
  if (!controller_) return;
  view_ = ODBatchSettingsViews::viewForController(*controller_);
  if (view_) {
    // The window grows by as much as the view exceeds the placeholder; its origin stays.
    const QSize grow = view_->size() - placeholder_->size();
    // Read, like the growth, before the placeholder changes size. With a 340 by 160 window, a 300
    // by 80 placeholder and a 420 by 200 view, the window becomes 460 by 280. A later call
    // measures against the last view, so a smaller one gives a negative growth and the window
    // shrinks.
    const QRect frame = w->geometry();
    placeholder_->setFixedSize(view_->size());
    // Lifts an explicit minimum that would keep the window from shrinking to a smaller view.
    w->setMinimumSize(0, 0);
    w->resize(frame.width() + grow.width(), frame.height() + grow.height());
    w->move(frame.topLeft());
    // Reparenting hides a widget, hence the show() at the end. The placeholder becomes the Qt
    // parent, but view_ still decides when the view is deleted.
    view_->setParent(placeholder_);
    view_->move(0, 0);
    view_->show();
  }
  if (cancel_) cancel_->setHidden(cancelButtonHidden());
}

std::shared_ptr<ODOrderedDictionary> ODEditBatchFunctionDialog::batchProperties() const {
  return controller_ ? controller_->batchProperties() : nullptr;
}

std::optional<ODBatchDescription> ODEditBatchFunctionDialog::batchDescription() const {
  return controller_ ? controller_->batchDescription() : std::nullopt;
}

// False while no controller is set, so the button stays visible then.
bool ODEditBatchFunctionDialog::cancelButtonHidden() const { return controller_ && !controller_->hasProperties(); }

// ---- Save as ----------------------------------------------------------------------------------------

std::unique_ptr<ODSaveBatchAsDialog> ODSaveBatchAsDialog::saveBatchAsDialogInFolder(const QString& folderPath) {
  if (folderPath.isEmpty()) {
    qWarning("ODSaveBatchAsDialog: Invalid parameter not satisfying: nil != folderPath");
    return nullptr;
  }
  return std::make_unique<ODSaveBatchAsDialog>(folderPath);
}

ODSaveBatchAsDialog::ODSaveBatchAsDialog(QString folderPath, QObject* parent)
    : ODWindowController(QStringLiteral("ODSaveBatchAsDialog"), parent), folderPath_(std::move(folderPath)) {
  window();
}

bool ODSaveBatchAsDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Save Batch As"));
  ODDialogLayout layout(window);
  field_ = new QLineEdit(window);
  field_->setMinimumWidth(260);
  layout.addRow(tr("Name:"), field_);
  // The button box is wired by hand so that OK leads to okClicked(), whose questions come before
  // okClick() closes the dialog.
  auto* buttons = new QDialogButtonBox(window);
  ok_ = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
  ok_->setDefault(true);
  QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  layout.column()->addWidget(buttons);
  connect(ok_, &QPushButton::clicked, this, &ODSaveBatchAsDialog::okClicked);
  connect(cancel, &QPushButton::clicked, this, &ODWindowController::cancelClick);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) { setFileName(t); });
  validateWithReason(ok_, false, typeBatchName());
  window->adjustSize();
  return true;
}

// Serves both typing and calls from code. fileName_ is set before the field, so the textChanged
// signal that setText() sends finds the names equal and returns at once. Text that was typed is
// already in the field and is not set again, which leaves the cursor in place.
void ODSaveBatchAsDialog::setFileName(const QString& name) {
  if (name == fileName_) return;
  fileName_ = name;
  if (field_ && field_->text() != name) field_->setText(name);
  validateWithReason(ok_, enabledOKButton(), typeBatchName());
}

// "a/b", "." and ".." are refused, while "..a" and "a.b" pass. A null character is refused because
// system calls taking C strings would end the path there.
bool ODSaveBatchAsDialog::enabledOKButton() const {
  // The name is one file inside the batch folder: a separator or a dot name would leave it.
  return !fileName_.isEmpty() && !fileName_.contains('/') && fileName_ != "." && fileName_ != ".." &&
         !fileName_.contains(QChar(0));
}

void ODSaveBatchAsDialog::okClicked() {
  // Checked again because the method is public and can be called without the button, whose
  // disabled state then protects nothing.
  if (!enabledOKButton()) return;
  const QFileInfo existing(filePath());
  // isDir() follows links, so a link to a folder has to be ruled out separately; it goes on to the
  // replace question below.
  if (existing.isDir() && !existing.isSymLink()) {
    // A folder is not replaced by a batch file: say so rather than end with a save that fails.
    ODAlertRequest request;
    request.message = ("\"" + fileName_ + "\"").toStdString() +
                      tr(" is a folder and cannot be replaced by a batch. Choose another name.").toStdString();
    request.hostWindow = window();
    interfaceServices().alert(request);
    return;
  }
  // exists() is false for a link whose target is gone, so isSymLink() is asked too and the name
  // still counts as taken.
  if (existing.exists() || existing.isSymLink()) {
    ODAlertRequest request;
    request.message =
        ("\"" + fileName_ + "\"").toStdString() + tr(" batch already exists. Do you want to replace it?").toStdString();
    request.defaultButton = tr("Replace").toStdString();
    request.alternateButton = tr("Cancel").toStdString();
    request.hostWindow = window();
    // Any answer but Replace leaves the dialog open with the typed name.
    if (interfaceServices().alert(request) != kODAlertDefaultReturn) return;
  }
  okClick();
}

// ---- Export presets -------------------------------------------------------------------------------

ODExportPresetsManagerDialog::ODExportPresetsManagerDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODExportPresetsManagerDialog"), parent) {
  window();
}

std::unique_ptr<ODExportPresetsManagerDialog> ODExportPresetsManagerDialog::presetsManagerDialog() {
  return std::make_unique<ODExportPresetsManagerDialog>();
}

bool ODExportPresetsManagerDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(tr("Export Presets"));
  ODDialogLayout layout(window);
  presetsController_ = new QListWidget(window);
  presetsController_->setMinimumSize(260, 200);
  layout.column()->addWidget(presetsController_);
  auto* add = new QPushButton(tr("Add"), window);
  add->setObjectName("addButton");
  layout.column()->addWidget(add);
  connect(add, &QPushButton::clicked, this, &ODExportPresetsManagerDialog::addNewPreset);
  auto* remove = new QPushButton(tr("Remove"), window);
  remove->setObjectName("removeButton");
  layout.column()->addWidget(remove);
  connect(remove, &QPushButton::clicked, this, &ODExportPresetsManagerDialog::removeSelectedPreset);
  layout.addButtons(this);
  window->adjustSize();
  return true;
}

void ODExportPresetsManagerDialog::setPresets(std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> presets) {
  list_.presets = std::move(presets);
  // A replaced list starts with no row selected by this call.
  reloadList(-1);
}

void ODExportPresetsManagerDialog::addNewPreset() {
  list_.addNewPreset();
  // Selects the last row, where the list's own addNewPreset() is expected to have put the new
  // preset.
  reloadList(int(list_.presets.size()) - 1);
}

void ODExportPresetsManagerDialog::removeSelectedPreset() {
  const int row = presetsController_ ? presetsController_->currentRow() : -1;
  // currentRow() is -1 when nothing is selected, and the click then does nothing.
  if (row < 0 || std::size_t(row) >= list_.presets.size()) return;
  list_.presets.erase(list_.presets.begin() + row);
  // Selects the preset that moved into the gap, or the new last one. Of three presets, removing
  // row 1 selects row 1 again, removing row 2 selects row 1; after the last preset is gone nothing
  // is selected.
  reloadList(list_.presets.empty() ? -1 : std::min(row, int(list_.presets.size()) - 1));
}

void ODExportPresetsManagerDialog::reloadList(int select) {
  if (!presetsController_) return;
  presetsController_->clear();
  // A null preset still gets a row, with empty text, so that row numbers stay equal to positions
  // in list_.presets, on which removal relies.
  for (const auto& p : list_.presets) presetsController_->addItem(QString::fromStdString(p ? p->name : std::string()));
  if (select >= 0) presetsController_->setCurrentRow(select);
}

}  // namespace od
