/*
 * Builds the collage editor: a main window with an image list, the canvas and three settings tabs,
 * a modal dialog for page size and resolution, and the controller that ties the window to its
 * document. User input goes from the widgets into the collage, whose change notifications come
 * back through observe() to updateControls(), which rewrites the widgets from the model. The
 * updating_, showing_ and changingPreset_ flags keep that circle from feeding on itself. Undo
 * steps are closures that call the same function again with the old values, so running one records
 * its own inverse. Rendering works in the background on a snapshot and may outlive the window.
 * installCollageWindows() has to run before collages can get their windows and save panel from
 * here.
 */
#include "CollageMaker/Views/ODCollageWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "CollageMaker/Composition/ODCollageRendering.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageImageListView.h"
#include "CollageMaker/Views/ODCollageCanvasView.h"
#include "CollageMaker/Views/ODCollageTemplateViews.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODPanels.h"

namespace od {

// ---- Image settings ---------------------------------------------------------------------

ODCollageImageSettingsDialog::ODCollageImageSettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Image Settings"));
  auto* form = new QFormLayout(this);
  preset_ = new QComboBox(this);
  preset_->setAccessibleName(tr("Preset"));
  // The position in this list is the preset's number less one, so the order of presetTitles() has
  // to follow the preset constants.
  for (const char* name : presetTitles()) preset_->addItem(tr(name));
  unit_ = new QComboBox(this);
  unit_->setAccessibleName(tr("Unit"));
  // Units are numbered by position as well, starting at 1: "pixels" is 1 and "inches", at index 3,
  // is 4.
  for (const char* name : {"pixels", "mm", "cm", "inches", "points", "picas"}) unit_->addItem(tr(name));
  width_ = new QDoubleSpinBox(this);
  height_ = new QDoubleSpinBox(this);
  width_->setAccessibleName(tr("Width"));
  height_->setAccessibleName(tr("Height"));
  for (QDoubleSpinBox* box : {width_, height_}) box->setRange(0, 1e6);
  resolution_ = new QSpinBox(this);
  resolution_->setAccessibleName(tr("Resolution"));
  resolution_->setRange(72, 4000);
  form->addRow(tr("Preset:"), preset_);
  form->addRow(tr("Width:"), width_);
  form->addRow(tr("Height:"), height_);
  form->addRow(tr("Unit:"), unit_);
  form->addRow(tr("Resolution (ppi):"), resolution_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The handlers are connected after the boxes are filled, because the first addItem moves a combo
  // box from index -1 to 0 and would run them on a half-built dialog.
  connect(unit_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    // Both sides share the one unit box, so they are changed together; showSettings() then writes
    // the lengths again in the new unit.
    settings_.setDocumentWidthUnit(index + 1);
    settings_.setDocumentHeightUnit(index + 1);
    showSettings();
  });
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    settings_.setPresetKind(index + 1);
    showSettings();
  });
  connect(resolution_, &QSpinBox::valueChanged, this, [this](int value) {
    if (!showing_) settings_.setResolution(value);
  });
  // The lengths are taken when editing ends, not at each keystroke: a half-typed "1" of "1200"
  // would otherwise be validated and replaced under the user's hands.
  connect(width_, &QDoubleSpinBox::editingFinished, this, [this] { fieldEdited(width_, true); });
  connect(height_, &QDoubleSpinBox::editingFinished, this, [this] { fieldEdited(height_, false); });
}

const std::vector<const char*>& ODCollageImageSettingsDialog::presetTitles() {
  // Built once and shared with the page preset box of the window. Both boxes turn an index into a
  // preset by adding 1, so an entry put in the middle shifts the meaning of those after it.
  static const std::vector<const char*> titles = {"User Defined",      "ISO A4 Portrait",    "ISO A4 Landscape",
                                                  "ISO A5 Portrait",   "ISO A5 Landscape",   "US Letter Portrait",
                                                  "US Letter Landscape"};
  return titles;
}

// Takes a length typed by the user through validation into the settings, then redraws the whole
// dialog, so the field shows the accepted value and the preset box follows the new size.
void ODCollageImageSettingsDialog::fieldEdited(QDoubleSpinBox* field, bool width) {
  if (showing_) return;
  const std::int32_t unit = width ? settings_.documentWidthUnit() : settings_.documentHeightUnit();
  // A page smaller than 100 pixels a side is raised to it, silently.
  const double value = settings_.validatedLengthInUnits(field->value(), unit);
  if (width) settings_.setDocumentWidthInUnits(value);
  else settings_.setDocumentHeightInUnits(value);
  showSettings();
}

// Copies the settings into the widgets. Setting a widget's value emits the same signals as a
// user's edit, so showing_ is raised around the whole copy and the handlers return at once;
// without it the rounded values on display would be written back.
void ODCollageImageSettingsDialog::showSettings() {
  showing_ = true;
  const int digits = std::max(0, ODCollageImageSettings::fractionDigitsForUnit(settings_.documentWidthUnit()));
  // The decimals go before the values: QDoubleSpinBox rounds a value to the decimals it has at
  // that moment, so digits added later could not bring back what was cut.
  for (QDoubleSpinBox* box : {width_, height_}) box->setDecimals(digits);
  width_->setValue(settings_.documentWidthInUnits());
  height_->setValue(settings_.documentHeightInUnits());
  // The numbers start at 1 and the box's indices at 0, hence the subtraction here and for the
  // preset below.
  unit_->setCurrentIndex(settings_.documentWidthUnit() - 1);
  resolution_->setValue(int(settings_.resolution()));
  preset_->setCurrentIndex(settings_.presetKind() - 1);
  showing_ = false;
}

namespace {

/// A page side in whole pixels, truncated; a side past any page (a hostile file's) is
/// held to the largest one, never cast out of range.
std::int64_t pageSidePixels(double side) {
  // Written as a negated comparison so that NaN ends up here too; "side <= 0" would let it through
  // to the cast.
  if (!(side > 0)) return 0;
  // A side of 1920.7 gives 1920. The limit is exact as a double and well inside the 64-bit range;
  // converting a double outside that range is undefined behaviour.
  return std::int64_t(std::min(side, 9.0e15));
}

/// The new page and resolution, the elements following the page (no undo step).
void setCollagePage(ODCollage& collage, CGSize pageSize, std::int64_t resolution) {
  // Read before the page changes: the elements are carried over from this size to the new one, and
  // after setPageSize() it could no longer be asked for.
  const CGSize oldSize = collage.pageSize();
  collage.setResolution(resolution);
  collage.setPageSize(pageSize);
  collage.updateElementStackWithOldCanvasSize(oldSize);
}

}  // namespace

// Sets page and resolution as one undoable step. The recorded closure calls this function with the
// previous values, and that call records the values it replaces, which is how redo comes about.
// The collage has to be owned by a shared_ptr, since shared_from_this() throws otherwise.
void applyCollageImageSettings(ODCollage& collage, CGSize pageSize, std::int64_t resolution) {
  const CGSize oldSize = collage.pageSize();
  const std::int64_t oldResolution = collage.resolution();
  // Accepting the dialog without a change ends here, so no empty step lands in the undo history.
  if (oldSize.width == pageSize.width && oldSize.height == pageSize.height && oldResolution == resolution) return;
  if (ODUndoManager* undo = collage.undoManager()) {
    // The step holds the collage weakly: a recorded undo neither keeps it alive nor touches it
    // once it is gone.
    std::weak_ptr<ODCollage> weak = std::static_pointer_cast<ODCollage>(collage.shared_from_this());
    undo->registerUndoWithTarget(&collage, [weak, oldSize, oldResolution] {
      if (auto c = weak.lock()) applyCollageImageSettings(*c, oldSize, oldResolution);
    });
    undo->setActionName("Image Settings");
  }
  setCollagePage(collage, pageSize, resolution);
}

// ---- Window -----------------------------------------------------------------------------

namespace {

QString text(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

/// The pasteboard type of copied slides: a keyed archive of an array of elements.
constexpr const char* kSlideListPboardType = "ODSlideListPboardType";

/// The list's icon of a picture: the program's own preview reader at the cell's size.
QImage listPreview(const std::string& path) {
  // The error code is not looked at; a failure shows as missing data or a missing image, and both
  // give a null QImage.
  std::int64_t error = 0;
  ODDataBridgePtr data = ODLoaderBridge::documentPreviewDataForURL(path, nullptr, {160, 160}, &error);
  if (!data) return {};
  // The copied image belongs to the caller, and CGPtr releases it when the function returns.
  CGPtr<CGImage> image(data->copyCGImageWithAlpha(true, true, true));
  return image ? imageWithCGImage(image.get()) : QImage();
}

/// The collage's name without its file extension: the rendered picture's name.
std::string collageBaseName(const ODCollage& collage) {
  // Only the two collage extensions are cut off. A collage named "Trip 1.5" keeps its full name,
  // where a plain stem() would leave "Trip 1".
  const std::string name = collage.displayName();
  const std::string extension = std::filesystem::path(name).extension().string();
  if (extension == std::string(".") + kODCollageExtension || extension == std::string(".") + kODCollagePackageExtension)
    return std::filesystem::path(name).stem().string();
  return name;
}

/// The pasted slides appended to the stack (or, reverting, taken off its end again), one
/// undo step; the layout's count follows the stack (its former data comes back with the
/// inverse). The window, while it lives, selects the last pasted slide or, after an
/// undo, the slide selected before.
void addSlideList(const std::shared_ptr<ODCollage>& collage, QPointer<ODCollageWindow> window,
                  const ODCollageElementStack& list, const ODCollageElementPtr& previous, bool revert,
                  const ODCollageLayoutDataPtr& layoutData = nullptr) {
  // The undo closure passes weak.lock(), so collage is null once the document is gone; the call
  // then does nothing.
  const ODCollageLayoutPtr layout = collage ? collage->layout() : nullptr;
  if (!layout || list.empty()) return;
  // The change is made on a local stack and handed over whole below, so the collage goes from the
  // old list to the new one in a single assignment.
  ODCollageElementStack stack = collage->elementStack();
  // Keeps the subtraction in the resize from wrapping around when the stack has become shorter
  // than the list to be removed.
  if (revert && stack.size() < list.size()) return;
  if (ODUndoManager* undo = collage->undoManager()) {
    std::weak_ptr<ODCollage> weak = collage;
    // Taken before the change, so the inverse can put back the exact cells and not just their
    // number.
    const ODCollageLayoutDataPtr former = layout->layoutData();
    // The inverse is this same function with revert flipped. Undoing a paste therefore records the
    // paste again as redo, with the layout data of that moment.
    undo->registerUndoWithTarget(collage.get(), [weak, window, list, previous, revert, former] {
      addSlideList(weak.lock(), window, list, previous, !revert, former);
    });
    undo->setActionName(getLocalizedString("Paste"));
  }
  // Pasted slides sit at the end of the stack, so taking them back means cutting off as many as
  // the list holds. This relies on later steps having been undone first.
  if (revert) stack.resize(stack.size() - list.size());
  else stack.insert(stack.end(), list.begin(), list.end());
  // Slide and count are read before the stack is moved from. After an insert, back() is valid
  // because an empty list was turned away at the top.
  const ODCollageElementPtr select = revert ? previous : stack.back();
  const std::size_t count = stack.size();
  collage->setElementStack(std::move(stack));
  // Former layout data is used only if its cells match the stack. Two slides pasted onto three
  // give setCount(5), as no data is passed; undoing it passes the three-cell data, which fits the
  // three slides left.
  if (layoutData && layoutData->cellCount() == count) layout->setLayoutData(layoutData);
  else layout->setCount(count);
  // The window pointer clears itself when the window is destroyed, so the paste can still be
  // undone without one; just the selection is left out then.
  if (window && window->canvas()->controller()) window->canvas()->controller()->setSelectedElement(select);
}

}  // namespace

ODCollageWindow::ODCollageWindow(ODCollage& collage) : collage_(collage) {
  auto shared = std::static_pointer_cast<ODCollage>(collage.shared_from_this());
  settings_ = new ODCollageImageSettingsDialog(this);
  // The dialog starts in pixels, so the page is the user-defined size.
  settings_->settings().setCanvasParameters({1, 1, double(pageSidePixels(collage_.pageSize().width)),
                                             double(pageSidePixels(collage_.pageSize().height)), collage_.resolution()});
  // The size the "User Defined" preset returns to. It starts as the page the collage was opened
  // with and is replaced when a size of no preset is accepted in the dialog.
  pageSizeUserDefined_ = collage_.pageSize();
  resolutionUserDefined_ = collage_.resolution();
  resize(1280, 900);

  // Left: the image list; centre: the canvas; right: the tabs.
  auto* panes = new QWidget(this);
  auto* row = new QHBoxLayout(panes);
  auto* left = new QWidget(panes);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  list_ = new ODPicturePackageImageListView(left);
  leftColumn->addWidget(list_, 1);
  auto* listButtons = new QHBoxLayout;
  auto* addImage = new QPushButton(QStringLiteral("+"), left);
  addImage->setAccessibleName(text("Add Images"));
  removeImage_ = new QPushButton(QStringLiteral("\u2212"), left);
  removeImage_->setAccessibleName(text("Remove Images"));
  listButtons->addWidget(addImage);
  listButtons->addWidget(removeImage_);
  listButtons->addStretch();
  leftColumn->addLayout(listButtons);
  row->addWidget(left);
  canvas_ = new ODCollageCanvasView(shared, panes);
  row->addWidget(canvas_, 1);
  tabs_ = new QTabWidget(panes);
  tabs_->setAccessibleName(text("Collage Settings"));
  // The tab order is fixed by controlTabIdentifier(), which maps 0, 1 and 2 to these three. The
  // build functions also create the widgets updateControls() writes to, so they have to run before
  // it is first called.
  tabs_->addTab(buildCanvasTab(), text("Canvas"));
  tabs_->addTab(buildLayoutTab(), text("Layout"));
  tabs_->addTab(buildEffectTab(), text("Effect"));
  tabs_->setFixedWidth(300);
  row->addWidget(tabs_);
  setCentralWidget(panes);

  list_->removeSelected = [this] { removeImageFromList(); };
  // The second argument of the drop is ignored; the paths go to insertNewOnly() in the order
  // given.
  list_->dropped = [this](const std::vector<std::string>& paths, int) { list_->insertNewOnly(paths, listPreview); };
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { updateRemoveImage(); });
  connect(addImage, &QPushButton::clicked, this, [this] { addImageToList(); });
  connect(removeImage_, &QPushButton::clicked, this, [this] { removeImageFromList(); });
  updateRemoveImage();
  canvas_->imageAddedToSlide = [this](const std::string& path) { list_->insertNewOnly({path}, listPreview); };
  canvas_->imagesDroppedOnPage = [this](const std::vector<std::string>& paths) { addToCollageImagesInArray(paths); };
  // The window's pictures load away from the main thread and follow their files.
  canvas_->listThumbnail = [this](const std::string& path) -> CGPtr<CGImage> {
    // Looks for the cell whose stored path matches and lends its icon as a thumbnail. A cell that
    // has no icon yet is passed over, and the result is empty if nothing matches, so the caller
    // has to cope with an empty pointer.
    for (int i = 0; i < list_->count(); ++i) {
      const QListWidgetItem* cell = list_->item(i);
      if (cell->data(Qt::UserRole).toString().toStdString() != path || cell->icon().isNull()) continue;
      const QImage icon = cell->icon().pixmap(list_->iconSize()).toImage();
      return CGPtr<CGImage>(newCGImageFromQImage(icon));
    }
    return {};
  };
  canvas_->useSlideImageCache();
  // The pictures the collage uses are in the list from the start.
  std::vector<std::string> used;
  // The callback fills a local vector by reference, so this relies on the enumeration being
  // finished when the call returns. Locations without a file path have nothing to show in the list
  // and are left out.
  collage_.enumerateUsedImages([&used](const ODCollageResourceLocationPtr& location) {
    if (location && !location->url().empty()) used.push_back(location->url());
  });
  list_->insertNewOnly(used, listPreview);

  QMenu* file = menuBar()->addMenu(tr("File"));
  QAction* newCollage = file->addAction(tr("New Collage"), [] { newCollageDocument(); });
  newCollage->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  file->addAction(tr("Open…"), QKeySequence::Open, [] {
    if (auto* controller = ODDocumentController::sharedDocumentController()) controller->openDocument();
  });
  file->addSeparator();
  file->addAction(tr("Close"), QKeySequence::Close, this, [this] { close(); });
  file->addAction(tr("Save"), QKeySequence::Save, this, [this] { collage_.saveDocument(); });
  file->addAction(tr("Save As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, [this] { collage_.saveDocumentAs(); });

  QMenu* edit = menuBar()->addMenu(tr("Edit"));
  QAction* undo = edit->addAction(tr("Undo"), QKeySequence::Undo, this, [this] {
    // The collage may have no undo manager, so it is tested here and wherever else one is used.
    if (collage_.undoManager()) collage_.undoManager()->undo();
  });
  QAction* redo = edit->addAction(tr("Redo"), QKeySequence::Redo, this, [this] {
    if (collage_.undoManager()) collage_.undoManager()->redo();
  });
  edit->addSeparator();
  QAction* copyItem = edit->addAction(tr("Copy"), QKeySequence::Copy, this, [this] { copySelection(); });
  QAction* pasteItem = edit->addAction(tr("Paste"), QKeySequence::Paste, this, [this] { paste(); });
  QAction* removeItem = edit->addAction(tr("Delete"), this, [this] { deleteSelection(); });
  // The items name the step they undo and are enabled while there is one; Copy and
  // Delete need a selected slide, Paste the freestyle layout.
  connect(edit, &QMenu::aboutToShow, this, [this, undo, redo, copyItem, pasteItem, removeItem] {
    // Runs just before the menu opens, so texts and enabled states come from the current model and
    // need no upkeep in between.
    ODUndoManager* manager = collage_.undoManager();
    validateAwaiting(undo, manager && manager->canUndo(), ODAwaitedState::undoStep);
    validateAwaiting(redo, manager && manager->canRedo(), ODAwaitedState::redoStep);
    const QString undoName = manager ? QString::fromStdString(manager->undoActionName()) : QString();
    const QString redoName = manager ? QString::fromStdString(manager->redoActionName()) : QString();
    // A step named "Image Settings" reads "Undo Image Settings"; a step without a name leaves the
    // bare word.
    undo->setText(undoName.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undoName));
    redo->setText(redoName.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redoName));
    const QString noSelection = tr("Select a picture of the collage first");
    validateWithReason(copyItem, canCopy(), noSelection);
    validateWithReason(removeItem, canCopy(), noSelection);
    // The layout is named as the reason first: under another layout Paste stays off whatever the
    // clipboard holds, so advice about copying would not help.
    validateWithReason(pasteItem, canPaste(),
                       collage_.activeLayoutType() != kODCollageLayoutFreestyle
                           ? tr("Choose the Freestyle layout first: only it takes pasted pictures")
                           : tr("Copy a picture of a collage first: the clipboard holds none"));
  });

  QToolBar* tools = addToolBar(tr("Collage"));
  tools->setObjectName(QStringLiteral("collageToolbar"));
  tools->addAction(tr("Image Settings…"), this, [this] { showImageSettings(); });
  makeCollage_ = tools->addAction(text("Make Collage"), this, [this] { makeCollageAction(); });

  // These are the model properties the controls display. Any of them changing, by a control, the
  // canvas or an undo, leads to the same full refresh, so the handlers in the tabs have no need to
  // update other widgets themselves.
  for (const char* key : {"activeCanvasBackgroundType", "activeLayoutType", "elementStack", "pageSize", "resolution",
                          "layoutBaseUnit", "useBorder", "useShadow"})
    observe(&collage_, key, [this] { updateControls(); });
  // A new slide count reaches the layout after the stack.
  for (const ODCollageLayoutPtr& layout : {ODCollageLayoutPtr(collage_.layoutFreestyle()), ODCollageLayoutPtr(collage_.layoutMosaic()),
                                           ODCollageLayoutPtr(collage_.layoutGrid())})
    if (layout) observe(layout.get(), "changed", [this] { updateControls(); });
  // The predefined layouts arrive later, so the window opens without them and the templates are
  // built a second time when they come.
  predefinedLoad_ = loadCollagePredefinedLayoutsAsync(collagePredefinedLayoutsPath(), [this](ODCollagePredefinedLayouts layouts) {
    predefined_ = std::move(layouts);
    // -1 matches no layout kind, so the next refresh can't take its early return and also drops
    // the templates made without the predefined layouts.
    templatesType_ = -1;
    refreshTemplates();
  });
  // The observers report changes only, so the first filling of the controls has to be asked for.
  updateControls();
}

ODCollageWindow::~ODCollageWindow() {
  // Both loads deliver into lambdas that hold this window, so they are given up before its members
  // and child widgets go.
  predefinedLoad_.reset();
  masksLoad_.reset();
  // The observer lambdas hold this window as well. Removing them keeps the collage and its
  // layouts, which may live on, from calling into a destroyed object.
  for (const auto& [object, token] : observations_) object->removeObserver(token);
}

// Registers a callback and keeps the object with its token for the destructor. The object is kept
// as a raw pointer, so it has to outlive the window. Notifications other than didChange are
// dropped, so the callback finds the new value in place.
void ODCollageWindow::observe(ODKeyValueObservable* object, const char* key, std::function<void()> changed) {
  observations_.emplace_back(object, object->addObserver(key, [changed = std::move(changed)](const std::string&, KeyValueChange c) {
    if (c == KeyValueChange::didChange) changed();
  }));
}

QWidget* ODCollageWindow::buildCanvasTab() {
  // Created without a parent, as are the other two pages; QTabWidget takes ownership when the page
  // is added.
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new QLabel(text("Background:"), page));
  auto* group = new QButtonGroup(page);
  const std::pair<const char*, std::int64_t> kinds[] = {{"Image", kODCollageBackgroundImage},
                                                        {"Color", kODCollageBackgroundColor},
                                                        {"Gradient", kODCollageBackgroundGradient},
                                                        {"Transparent", kODCollageBackgroundTransparent}};
  for (const auto& [title, type] : kinds) {
    auto* button = new QRadioButton(text(title), page);
    // The button's id is the background type itself, so a click hands the model its value directly
    // and updateControls() can compare the id with the active type.
    group->addButton(button, int(type));
    backgroundButtons_.push_back(button);
    column->addWidget(button);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int type) {
    if (!updating_) collage_.setActiveCanvasBackgroundType(type);
  });
  auto* picture = new QPushButton(text("Use Selected Picture"), page);
  connect(picture, &QPushButton::clicked, this, [this] { setupBackgroundImage(); });
  column->addWidget(picture);
  column->addSpacing(12);
  column->addWidget(new QLabel(text("Page Size:"), page));
  pageSize_ = new QLabel(page);
  // The value labels are named by what they show (the screen reader reads it); the
  // description says which they are.
  pageSize_->setAccessibleDescription(text("Page Size"));
  column->addWidget(pageSize_);
  preset_ = new QComboBox(page);
  preset_->setAccessibleName(text("Page Preset"));
  for (const char* title : ODCollageImageSettingsDialog::presetTitles()) preset_->addItem(text(title));
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index 0, "User Defined", is preset 1, as in the dialog. The updating_ test matters here:
    // updateControls() sets this box as well, and without it showing a preset would count as
    // choosing one.
    if (!updating_) setPresetKind(index + 1);
  });
  column->addWidget(preset_);
  userDefinedSize_ = new QLabel(page);
  userDefinedSize_->setAccessibleDescription(text("User Defined Size"));
  column->addWidget(userDefinedSize_);
  auto* settings = new QPushButton(text("Image Settings…"), page);
  connect(settings, &QPushButton::clicked, this, [this] { showImageSettings(); });
  column->addWidget(settings);
  column->addStretch();
  return page;
}

QWidget* ODCollageWindow::buildLayoutTab() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* kinds = new QHBoxLayout;
  auto* group = new QButtonGroup(page);
  const std::pair<const char*, std::int64_t> layouts[] = {
      {"Freestyle", kODCollageLayoutFreestyle}, {"Mosaic", kODCollageLayoutMosaic}, {"Grid", kODCollageLayoutGrid}};
  for (const auto& [title, type] : layouts) {
    auto* button = new QPushButton(text(title), page);
    // The group is exclusive, as QButtonGroup is by default, so the three checkable buttons act as
    // one switch.
    button->setCheckable(true);
    group->addButton(button, int(type));
    layoutButtons_.push_back(button);
    kinds->addWidget(button);
  }
  connect(group, &QButtonGroup::idClicked, this, [this](int type) {
    if (!updating_) collage_.setSelectedLayoutType(type);
  });
  column->addLayout(kinds);
  auto* form = new QFormLayout;
  count_ = new QSpinBox(page);
  count_->setRange(1, int(kODCollageMaximumCellCount));
  count_->setAccessibleName(text("Number of Slides"));
  rows_ = new QSpinBox(page);
  rows_->setRange(1, 20);
  rows_->setAccessibleName(text("Rows"));
  columns_ = new QSpinBox(page);
  columns_->setRange(1, 20);
  columns_->setAccessibleName(text("Columns"));
  form->addRow(text("Slides:"), count_);
  form->addRow(text("Rows:"), rows_);
  form->addRow(text("Columns:"), columns_);
  column->addLayout(form);
  // Applied when editing ends: typing 12 would otherwise pass through 1 first and cut the collage
  // down to a single slide on the way.
  connect(count_, &QSpinBox::editingFinished, this, [this] {
    if (updating_) return;
    const auto n = std::size_t(count_->value());
    // A grid is left alone here because its number of slides comes from rows and columns;
    // updateControls() disables the box for it too.
    if (collage_.activeLayoutType() == kODCollageLayoutFreestyle) collage_.setLayoutFreestyleCount(n);
    else if (collage_.activeLayoutType() == kODCollageLayoutMosaic) collage_.setLayoutMosaicCount(n);
  });
  connect(rows_, &QSpinBox::editingFinished, this, [this] {
    if (!updating_) collage_.setLayoutGridRows(rows_->value());
  });
  connect(columns_, &QSpinBox::editingFinished, this, [this] {
    if (!updating_) collage_.setLayoutGridColumns(columns_->value());
  });
  // The six templates of the active kind.
  auto* grid = new QGridLayout;
  // Each place gets two views in the same grid cell, freestyle first and mosaic second, and
  // refreshTemplates() shows the one of the active kind. Their index in templateViews_ is
  // therefore place * 2 + type, which needs the freestyle type to be 0 and the mosaic type to be
  // 1.
  for (int i = 0; i < int(kODCollageTemplateCount); ++i) {
    for (std::int64_t type : {kODCollageLayoutFreestyle, kODCollageLayoutMosaic}) {
      ODCollageTemplateView* view = type == kODCollageLayoutFreestyle
                                        ? static_cast<ODCollageTemplateView*>(new ODCollageFreestyleTemplateView(page))
                                        : new ODCollageMosaicTemplateView(page);
      view->setFixedSize(120, 90);
      view->setAccessibleName(text("Template"));
      view->setAction([this, i](ODCollageTemplateView*) {
        // There may be fewer templates than places, for instance before the first refresh; a click
        // on an empty place does nothing.
        if (std::size_t(i) < templates_.size()) changeLayoutData(templates_[std::size_t(i)]);
      });
      // Two places to a row: place 3 goes to row 1, column 1.
      grid->addWidget(view, i / 2, i % 2);
      templateViews_.push_back(view);
    }
  }
  column->addLayout(grid);
  auto* shuffles = new QHBoxLayout;
  auto* shuffleLayout = new QPushButton(text("Shuffle Layout"), page);
  auto* shufflePhotos = new QPushButton(text("Shuffle Photos"), page);
  connect(shuffleLayout, &QPushButton::clicked, this, [this] { collage_.shuffleLayout(); });
  connect(shufflePhotos, &QPushButton::clicked, this, [this] { collage_.shuffleImages(); });
  shuffles->addWidget(shuffleLayout);
  shuffles->addWidget(shufflePhotos);
  column->addLayout(shuffles);
  column->addStretch();
  return page;
}

QWidget* ODCollageWindow::buildEffectTab() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  border_ = new QCheckBox(text("Border"), page);
  connect(border_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) collage_.setUseBorder(on);
  });
  column->addWidget(border_);
  shadow_ = new QCheckBox(text("Shadow"), page);
  connect(shadow_, &QCheckBox::toggled, this, [this](bool on) {
    if (!updating_) collage_.setUseShadow(on);
  });
  column->addWidget(shadow_);
  auto* form = new QFormLayout;
  // A table of label, getter, setter and upper limit lets one loop build the three sliders.
  // Another property with the same signatures needs just another row.
  const std::tuple<const char*, double (ODCollage::*)() const, void (ODCollage::*)(double), int> sliders[] = {
      {"Blur", &ODCollage::shadowBlurRadius, &ODCollage::setShadowBlurRadius, 100},
      {"Distance", &ODCollage::shadowDistance, &ODCollage::setShadowDistance, 100},
      {"Angle", &ODCollage::shadowAngle, &ODCollage::setShadowAngle, 360}};
  for (const auto& [title, getter, setter, maximum] : sliders) {
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setRange(0, maximum);
    slider->setAccessibleName(text(title));
    // Rounded, not truncated, so a stored 44.6 shows as 45.
    slider->setValue(int(std::lround((collage_.*getter)())));
    // The value is written when the handle is let go, so a drag changes the collage once and not
    // at each step along the way. The setter is captured by an initializer because a structured
    // binding can't be captured by name before C++20.
    connect(slider, &QSlider::sliderReleased, this, [this, slider, setter = setter] {
      (collage_.*setter)(slider->value());
    });
    form->addRow(text(title), slider);
  }
  column->addLayout(form);
  // The frame masks: the program's and the user's, each shown as it is found.
  column->addWidget(new QLabel(text("Frame Masks:"), page));
  masks_ = new QListWidget(page);
  masks_->setAccessibleName(text("Frame Masks"));
  masks_->setViewMode(QListView::IconMode);
  masks_->setIconSize({56, 56});
  masks_->setMovement(QListView::Static);
  masks_->setResizeMode(QListView::Adjust);
  column->addWidget(masks_, 1);
  connect(masks_, &QListWidget::itemSelectionChanged, this, [this] {
    // Clearing the selection also raises this signal, and front() on an empty list would be
    // invalid.
    if (updating_ || masks_->selectedItems().isEmpty()) return;
    const std::string url = masks_->selectedItems().front()->data(Qt::UserRole).toString().toStdString();
    // The mask goes into the frame before the frame becomes the border in use, so the switch
    // doesn't show the previous mask first.
    if (const auto& frame = collage_.borderFrame()) frame->setMaskImageRL(ODCollageResourceLocation::locationWithURL(url));
    collage_.setSelectedBorderType(kODCollageBorderImageFrame);
  });
  // Called once for each mask found, so the list fills while the window is in use. The path is
  // stored with the item, because the selection handler needs it and the visible text is just the
  // file name.
  masksLoad_ = loadFrameMaskImagesAsync(collageFrameMaskFolders(), [this](ODImageFileWithPreview mask) {
    auto* item = new QListWidgetItem(QString::fromStdString(mask.fileName), masks_);
    item->setData(Qt::UserRole, QString::fromStdString(mask.url));
    // A mask without a preview still gets its entry, by name alone.
    if (mask.preview) item->setIcon(QIcon(QPixmap::fromImage(imageWithCGImage(mask.preview.get()))));
  });
  return page;
}

// Rewrites the controls from the collage. It runs after any observed change, so it has to stay
// free of changes to the collage itself: it reads the model, writes widgets and the dialog's
// settings, and then refreshes the templates.
void ODCollageWindow::updateControls() {
  // Setting values below emits the signals the user's edits do. While this is true the handlers
  // ignore them; otherwise showing a value would set it again in the model and could record an
  // undo step.
  updating_ = true;
  for (QAbstractButton* button : backgroundButtons_)
    button->setChecked(button->group()->id(button) == collage_.activeCanvasBackgroundType());
  const std::int64_t type = collage_.activeLayoutType();
  for (QAbstractButton* button : layoutButtons_) button->setChecked(button->group()->id(button) == type);
  // The slides on the page (the layout's count follows the stack, at times a step later).
  count_->setValue(int(collage_.elementStack().size()));
  validateWithReason(count_, type != kODCollageLayoutGrid, text("A grid sets its count by its rows and columns"));
  rows_->setValue(int(collage_.layoutGridRows()));
  columns_->setValue(int(collage_.layoutGridColumns()));
  const QString chooseGrid = text("Choose the Grid layout first");
  validateWithReason(rows_, type == kODCollageLayoutGrid, chooseGrid);
  validateWithReason(columns_, type == kODCollageLayoutGrid, chooseGrid);
  pageSize_->setText(QString::fromStdString(collage_.pageSizeString()));
  // The dialog holds the preset: it follows the page when that changed elsewhere (an
  // undo of the image settings), keeping its unit.
  ODCollageImageSettings& settings = settings_->settings();
  // The dialog works in whole pixels, so the page is truncated the same way before comparing. A
  // page 1000.5 wide would otherwise differ from the dialog's 1000 at each refresh.
  const std::int64_t width = pageSidePixels(collage_.pageSize().width), height = pageSidePixels(collage_.pageSize().height);
  if (!changingPreset_ && (settings.documentWidth() != width || settings.documentHeight() != height ||
                           settings.resolution() != collage_.resolution())) {
    // The pixel sizes are written after the resolution, so they stand whatever the new resolution
    // did to them.
    settings.setResolution(collage_.resolution());
    settings.setDocumentWidth(width);
    settings.setDocumentHeight(height);
  }
  // The preset is read from the dialog's settings, so this line has to come after they were
  // matched to the page.
  preset_->setCurrentIndex(presetKind() - 1);
  userDefinedSize_->setText(QString::fromStdString(pageSizeUserDefinedString()));
  border_->setChecked(collage_.useBorder());
  // Masks are chosen only while the border is used.
  validateWithReason(masks_, collage_.useBorder(), text("Turn on Border first"));
  shadow_->setChecked(collage_.useShadow());
  updating_ = false;
  refreshTemplates();
}

// Shows the template views of the active kind and recomputes their layouts when something they
// depend on has changed. updateControls() calls it at each model change, so the comparison below
// saves the work for changes such as a border being switched on.
void ODCollageWindow::refreshTemplates() {
  const std::int64_t type = collage_.activeLayoutType();
  const ODCollageLayoutPtr layout = collage_.layout();
  const bool templated = type == kODCollageLayoutFreestyle || type == kODCollageLayoutMosaic;
  // Even indices are freestyle views and odd ones mosaic. The active type is compared with the
  // remainder; under a grid templated is false and they are all hidden.
  for (std::size_t i = 0; i < templateViews_.size(); ++i)
    templateViews_[i]->setVisible(templated && std::int64_t(i % 2) == type);
  if (!templated || !layout) return;
  // Refreshed only when the kind, the count or the page changed.
  const CGSize page = collage_.pageSize();
  // The sizes compare exactly: they are copies of the page's own values, not results of a
  // calculation.
  if (type == templatesType_ && layout->count() == templatesCount_ && page.width == templatesPage_.width &&
      page.height == templatesPage_.height)
    return;
  // The list is refreshed in place, so entries of the other kind have to go first; left in, they
  // would fail the casts below and show as null layouts.
  if (type != templatesType_) templates_.clear();
  templatesType_ = type;
  templatesCount_ = layout->count();
  templatesPage_ = page;
  // Refreshed in place: the six places keep their views.
  refreshCollageTemplateList(templates_, type, predefined_, collage_.pageSize(), layout->count());
  for (std::size_t i = 0; i < templates_.size(); ++i) {
    // Template 2 of the mosaic kind, type 1, goes to view 2 * 2 + 1 = 5. This holds as long as
    // there are at most kODCollageTemplateCount templates.
    ODCollageTemplateView* view = templateViews_[i * 2 + std::size_t(type)];
    // The view's class decides which kind of layout data it takes. A template of the wrong kind
    // becomes a null pointer in the cast and is not misread.
    if (auto* freestyle = dynamic_cast<ODCollageFreestyleTemplateView*>(view))
      freestyle->setLayoutData(std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(templates_[i]));
    else if (auto* mosaic = dynamic_cast<ODCollageMosaicTemplateView*>(view))
      mosaic->setLayoutData(std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(templates_[i]));
    view->update();
  }
}

std::int64_t ODCollageWindow::selectedControlTab() const { return tabs_->currentIndex(); }

// A tab out of range is ignored and the current one stays.
void ODCollageWindow::setSelectedControlTab(std::int64_t tab) {
  if (tab >= 0 && tab < tabs_->count()) tabs_->setCurrentIndex(int(tab));
}

// Fixed names, independent of the translated tab titles. The numbers follow the order in which the
// constructor adds the tabs; any other number gives an empty string.
std::string ODCollageWindow::controlTabIdentifier(std::int64_t tab) {
  switch (tab) {
    case 0: return "Canvas";
    case 1: return "Layout";
    case 2: return "Effect";
    default: return {};
  }
}

void ODCollageWindow::addImageToList() {
  QFileDialog panel(this, text("Add Images"));
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::ExistingFiles);
  panel.setNameFilter(text("Images") + QStringLiteral(" (*.jpg *.jpeg *.png *.tif *.tiff *.gif *.bmp *.webp *.heic)"));
  fitFileDialogColumns(&panel);
  // Cancelling leaves the list as it was.
  if (panel.exec() != QDialog::Accepted) return;
  std::vector<std::string> paths;
  for (const QString& path : panel.selectedFiles()) paths.push_back(path.toStdString());
  list_->insertNewOnly(paths, listPreview);
}

void ODCollageWindow::removeImageFromList() {
  // Deleting a QListWidgetItem also takes it out of its list. The loop runs over the list returned
  // by selectedItems(), a copy, so removing cells doesn't disturb it. The collage is not touched:
  // slides keep a picture that leaves this list.
  for (QListWidgetItem* item : list_->selectedItems()) delete item;
  updateRemoveImage();
}

void ODCollageWindow::updateRemoveImage() {
  validateWithReason(removeImage_, canRemoveImage(), text("Select an image in the list first"));
}

bool ODCollageWindow::canRemoveImage() const { return !list_->selectedItems().isEmpty(); }

void ODCollageWindow::setupBackgroundImage() {
  // With several pictures selected the first path is used; with none the button does nothing.
  const std::vector<std::string> selected = list_->selectedPaths();
  const auto& background = collage_.canvasBackgroundImage();
  if (selected.empty() || !background) return;
  background->setImageRL(ODCollageResourceLocation::locationWithURL(selected.front()));
}

// Adds pictures as new slides: the layout is enlarged by their number, then the slides that
// appeared at the end of the stack are given the pictures in order. The paths go into the image
// list even if there is no layout to enlarge.
void ODCollageWindow::addToCollageImagesInArray(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  list_->insertNewOnly(paths, listPreview);
  ODCollageLayoutPtr layout = collage_.layout();
  if (!layout) return;
  ODUndoManager* undo = collage_.undoManager();
  // One step: the new slides and their pictures.
  if (undo) undo->beginUndoGrouping();
  // The old count is also the index of the first new slide, so it has to be read before the layout
  // grows.
  const std::size_t n = layout->count();
  const std::size_t wanted = n + paths.size();
  switch (collage_.activeLayoutType()) {
    case kODCollageLayoutFreestyle: collage_.setLayoutFreestyleCount(wanted); break;
    case kODCollageLayoutMosaic: collage_.setLayoutMosaicCount(wanted); break;
    default: {
      // A grid grows by whole rows.
      const std::int64_t columns = std::max<std::int64_t>(1, collage_.layoutGridColumns());
      // Division rounded up: 7 pictures in 3 columns give (7 + 2) / 3 = 3 rows, which is 9 cells,
      // and the 2 left over stay without a picture from here.
      collage_.setLayoutGridRows((std::int64_t(wanted) + columns - 1) / columns);
      break;
    }
  }
  // Read after the growth, so the new slides are in it.
  const ODCollageElementStack stack = collage_.elementStack();
  // The second condition stops at the stack's end if the layout grew by less than was asked; the
  // pictures beyond it stay in the image list only.
  for (std::size_t i = 0; i < paths.size() && n + i < stack.size(); ++i) {
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(stack[n + i]);
    // Elements that aren't slides can't take a picture, and a slide that already shows this file
    // needs no change.
    if (!slide || (slide->imageRL() && slide->imageRL()->url() == paths[i])) continue;
    collage_.replaceImageRL(slide->imageRL(), ODCollageResourceLocation::locationWithURL(paths[i]), slide);
  }
  if (undo) {
    // Named while the group is still open, so the name belongs to the combined step.
    undo->setActionName(getLocalizedString("Add Images"));
    undo->endUndoGrouping();
  }
}

// Delete in the Edit menu uses this test too, as both need a selected element.
bool ODCollageWindow::canCopy() const { return canvas_->controller() && canvas_->controller()->selectedElement(); }

bool ODCollageWindow::canPaste() const {
  if (collage_.activeLayoutType() != kODCollageLayoutFreestyle) return false;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasFormat(QString::fromLatin1(kSlideListPboardType));
}

void ODCollageWindow::copySelection() {
  ODCollageElementPtr element = canvas_->controller() ? canvas_->controller()->selectedElement() : nullptr;
  if (!element) return;
  // The copy names its picture by its file: an id means something only in its package.
  auto copy = std::dynamic_pointer_cast<ODCollageElement>(
      KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(*element)));
  if (!copy) return;
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
  auto slideCopy = std::dynamic_pointer_cast<ODCollageSlide>(copy);
  if (slide && slideCopy && slide->imageRL() && !slide->imageRL()->url().empty())
    slideCopy->setImageRL(ODCollageResourceLocation::locationWithURL(slide->imageRL()->url()));
  // The format is an array although one element is copied; paste() accepts several.
  ArchivedArray list;
  list.objects.push_back(copy);
  const std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithRootObject(list);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kSlideListPboardType),
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  // The clipboard takes ownership of the data object, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(mime);
}

// Reads the slides from the clipboard, shifts them a little and hands them to addSlideList(),
// which makes the change and its undo step. Data of another kind, or holding no element, ends in
// an early return before the collage is touched.
void ODCollageWindow::paste() {
  // Tested again because the layout and the clipboard may have changed since the menu was last
  // opened.
  if (!canPaste()) return;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasFormat(QString::fromLatin1(kSlideListPboardType))) return;
  const QByteArray data = mime->data(QString::fromLatin1(kSlideListPboardType));
  auto array = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedArray>(std::vector<std::uint8_t>(data.begin(), data.end()));
  if (!array) return;
  ODCollageElementStack list;
  // Refused before the objects are looked at, so an oversized array costs no further work; the
  // count together with the slides on the page is tested after the loop.
  if (array->objects.size() > kODCollageMaximumCellCount) return;
  for (const auto& object : array->objects) {
    // The objects were just decoded for this call and nothing else uses them, so dropping the
    // const to move them is allowed.
    auto element = std::const_pointer_cast<ODCollageElement>(std::dynamic_pointer_cast<const ODCollageElement>(object));
    if (!element) continue;
    CGRect bounds = element->bounds();
    // The shift keeps a pasted slide from lying exactly on its original: one at (100, 50) lands at
    // (110, 60).
    bounds.origin.x += 10;
    bounds.origin.y += 10;
    element->setLocationWithBounds(bounds, element->rotationAngle());
    list.push_back(element);
  }
  // The clipboard is anyone's: a list that would take the page past its most slides is
  // refused whole.
  if (list.empty() || collage_.elementStack().size() + list.size() > kODCollageMaximumCellCount) return;
  // Remembered before the paste changes the selection, so that undoing it can select this element
  // again.
  const ODCollageElementPtr previous = canvas_->controller() ? canvas_->controller()->selectedElement() : nullptr;
  addSlideList(std::static_pointer_cast<ODCollage>(collage_.shared_from_this()), this, list, previous, false);
}

void ODCollageWindow::deleteSelection() {
  if (canvas_->controller()) canvas_->controller()->deleteSelectedElement();
}

void ODCollageWindow::changeLayoutData(const ODCollageLayoutDataPtr& data) {
  const ODCollageLayoutPtr layout = collage_.layout();
  if (!data || !layout) return;
  // The collage gets a copy because the template stays in templates_ and is refreshed in place;
  // shared, a later refresh could alter the layout on the page.
  collage_.updateLayoutWithData(data->copy(), layout->layoutData());
  if (ODUndoManager* undo = collage_.undoManager()) undo->setActionName(getLocalizedString("Change Layout"));
}

// Renders the collage in the background and opens the result as a new document. The work goes
// through a snapshot and a result object, both held by shared pointers in the two lambdas, so
// neither depends on the window still being there at the end.
void ODCollageWindow::makeCollageAction() {
  // One rendering per window at a time. The flag is cleared in the completion lambda, before that
  // looks at success, so a failed or stopped run can be repeated.
  if (rendering_) return;
  auto collage = std::static_pointer_cast<ODCollage>(collage_.shared_from_this());
  std::optional<ODCollageRenderShadow> shadow;
  if (const std::optional<ODCollageShadow> s = collage->shadow())
    shadow = ODCollageRenderShadow{s->offset, s->blurRadius, collageCGColor(s->color.get())};
  // The job renders a copy taken now: edits made while it runs never reach it.
  auto job = std::make_shared<ODCollageRenderJob>(ODCollageRenderJob::snapshot(
      collageBaseName(*collage), collage->pageSize(), double(collage->resolution()), collage->activeCanvasBackground(),
      collage->elementStack(), collage->activeBorder(), collage, shadow));
  auto result = std::make_shared<ODCollageRenderResult>();
  rendering_ = true;
  validateWithReason(makeCollage_, false, tr("The collage is being made: wait until it is done"));
  QPointer<ODCollageWindow> window(this);
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  // The first lambda runs in the background and touches just the job and the result. The later one
  // runs when that is over, and it alone deals with the window, alerts and documents.
  listener.performSelectorInBackground(
      [job, result, &listener] {
        *result = renderCollage(*job, ODProgressListener::progressCallback(), listener.progressCallbackContext());
      },
      nullptr, getLocalizedString("Make Collage"), true,
      [window, job, result](bool stopped, const std::shared_ptr<void>&) {
        // The window may have been closed meanwhile. Its button is then left alone, but the
        // finished page still opens below.
        if (window) {
          window->rendering_ = false;
          validateWithReason(window->makeCollage_, true, QString());
        }
        if (stopped || result->stopped) return;  // a stopped job's page is dropped
        // No page means the rendering failed, and the reason is in the result. This comes after
        // the test for a stop, since a run the user ended calls for no alert.
        if (!result->page) {
          HostAlert alert;
          alert.message = getLocalizedString("The collage could not be created.");
          alert.informative = result->failure;
          if (hostServices().alert) hostServices().alert(alert);
          return;
        }
        if (auto* controller = ODDocumentController::sharedDocumentController())
          controller->newDocumentWithImageData(result->page, job->name, ODNewDocumentOrigin::collage);
        // Pictures left out are named, so an incomplete page is never silent.
        if (const std::string notice = collageRenderNotice(*result); !notice.empty()) {
          HostAlert alert;
          alert.message = getLocalizedString("Some pictures of the collage could not be loaded.");
          alert.informative = notice;
          if (hostServices().alert) hostServices().alert(alert);
        }
        // Sent for an incomplete page as well, after the alert about the missing pictures.
        sendDesktopNotification(getLocalizedString("Finished creating Collage"), job->name);
      },
      nullptr);
}

void ODCollageWindow::showImageSettings() {
  // The dialog keeps its unit between showings; the sizes come from the page.
  ODCollageImageSettings& settings = settings_->settings();
  // The resolution goes in before the sizes, as in updateControls(), so the page's pixel sizes are
  // what remains.
  settings.setResolution(collage_.resolution());
  settings.setDocumentWidth(pageSidePixels(collage_.pageSize().width));
  settings.setDocumentHeight(pageSidePixels(collage_.pageSize().height));
  settings_->showSettings();
  // On Cancel the page keeps its size. The typed values stay in the settings object until the next
  // showing or updateControls() takes them from the page again.
  if (settings_->exec() != QDialog::Accepted) return;
  applyCollageImageSettings(collage_, {double(settings.documentWidth()), double(settings.documentHeight())},
                            settings.resolution());
  // A size of no preset is the one "User Defined" brings back.
  if (settings.presetKind() == kODCollagePresetUserDefined) {
    // Read back from the collage after the change, so what is remembered is the size the page
    // really has.
    pageSizeUserDefined_ = collage_.pageSize();
    resolutionUserDefined_ = collage_.resolution();
  }
  updateControls();
}

// The dialog's settings are the one place the preset is kept; the window stores no copy that could
// drift from it.
std::int32_t ODCollageWindow::presetKind() const { return settings_->settings().presetKind(); }

void ODCollageWindow::setPresetKind(std::int32_t kind) {
  // Choosing the current preset again is ignored, so it leaves no undo step without effect.
  if (kind < kODCollagePresetUserDefined || kind > kODCollagePresetLast || kind == presetKind()) return;
  changePresetKind(kind, presetKind(), pageSizeUserDefined_, resolutionUserDefined_);
}

// Switches the preset as an undoable step. The inverse is the same call with the two kinds
// exchanged, and the user-defined size travels with it, so undo returns to the size valid at the
// time of the change even if another was set since.
void ODCollageWindow::changePresetKind(std::int32_t kind, std::int32_t oldKind, CGSize userSize, std::int64_t userResolution) {
  if (ODUndoManager* undo = collage_.undoManager()) {
    std::weak_ptr<ODCollage> weak = std::static_pointer_cast<ODCollage>(collage_.shared_from_this());
    QPointer<ODCollageWindow> window(this);
    undo->registerUndoWithTarget(&collage_, [weak, window, kind, oldKind, userSize, userResolution] {
      // Needs the collage and the window both, because the preset lives in the window's dialog;
      // with either gone the step does nothing.
      if (weak.lock() && window) window->changePresetKind(oldKind, kind, userSize, userResolution);
    });
  }
  ODCollageImageSettings& settings = settings_->settings();
  if (kind == kODCollagePresetUserDefined) {
    // The user-defined size is kept in pixels, so it comes back exactly.
    settings.setDocumentWidthUnit(1);
    // Unit 1 is pixels, set for both sides before the sizes go in.
    settings.setDocumentHeightUnit(1);
    settings.setResolution(userResolution);
    settings.setDocumentWidth(pageSidePixels(userSize.width));
    settings.setDocumentHeight(pageSidePixels(userSize.height));
  } else {
    // The preset fills in size and resolution in the settings, and the page is taken from them
    // below.
    settings.setPresetKind(kind);
  }
  // The page follows the dialog here, not the other way round.
  changingPreset_ = true;
  // Setting the resolution notifies updateControls() while the page still has its old size.
  // Without changingPreset_ that call would copy the old size into the dialog and undo the preset
  // just chosen there.
  setCollagePage(collage_, {double(settings.documentWidth()), double(settings.documentHeight())}, settings.resolution());
  changingPreset_ = false;
  // The refreshes during the change skipped the dialog, so one more runs with the flag down.
  updateControls();
}

// Closes without asking. The flag has to be set before close(), because closeEvent() runs inside
// that call and would otherwise refuse and put the question.
void ODCollageWindow::closeForGood() {
  closing_ = true;
  close();
}

// A close by the user is refused at first and turned into a question to the document. If the
// answer allows it, the document is closed, and the controller's close() then reaches
// closeForGood(), which comes through here again with closing_ set.
void ODCollageWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The question first; the document closes (and this window with it) when it may.
  event->ignore();
  // Closing the document may drop the last other reference to the collage. This one keeps it alive
  // until the call on it has returned.
  auto keep = collage_.shared_from_this();
  collage_.canCloseDocumentWithDelegate([](ODDocument* document, bool shouldClose) {
    if (shouldClose) document->close();
  });
}

ODCollageWindowController::ODCollageWindowController(ODCollage& collage)
    : window_(std::make_unique<ODCollageWindow>(collage)) {}

ODCollageWindowController::~ODCollageWindowController() = default;

void ODCollageWindowController::showWindow() {
  synchronizeWindowTitleWithDocumentName();
  // A reopened collage keeps its stored size, which may not fit this screen's free area.
  if (!window_->isVisible()) fitWindowToWorkArea(window_.get());
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void ODCollageWindowController::close() {
  if (window_) window_->closeForGood();
}

void ODCollageWindowController::synchronizeWindowTitleWithDocumentName() {
  ODDocument* d = document();
  if (!d || !window_) return;
  // "[*]" is Qt's placeholder for the mark of unsaved changes; setWindowModified() shows or hides
  // the mark at that spot and needs it in the title.
  window_->setWindowTitle(QString::fromStdString(d->displayName()) + QStringLiteral("[*]"));
  window_->setWindowModified(d->isDocumentEdited());
}

void ODCollageWindowController::updateDocumentData() {
  // The items on the canvas are built anew from the collage, so none of them goes on showing an
  // element that has been replaced.
  if (window_) window_->canvas()->rebuildElementItems();
}

// Creates an untitled collage and hands it to the document controller. Without a controller it
// returns null, which callers have to expect.
std::shared_ptr<ODCollage> newCollageDocument() {
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  auto collage = ODCollage::makeCollage();
  controller->addNewDocument(collage, {}, ODNewDocumentOrigin::newCollage);
  return collage;
}

// Connects the collage document class to this user interface by handing it a window factory and a
// save panel. Calls after the first do nothing, so it can be called from more than one place.
void installCollageWindows() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerCollageDocumentKind();
  ODCollage::setWindowControllerFactory(
      [](ODCollage& collage) -> ODWindowControllerPtr { return std::make_shared<ODCollageWindowController>(collage); });
  ODCollage::setSavePanel([](const ODSavePanelRequest& request) -> std::optional<ODCollage::SavePanelAnswer> {
    // The host window is cast without a check, so whoever fills in the request has to put a
    // QWidget there.
    QFileDialog panel(static_cast<QWidget*>(request.hostWindow), QString::fromStdString(request.title));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    const QString packageFilter = QObject::tr("Collage Package (*.odcollagepkg)");
    const QString archiveFilter = QObject::tr("Collage (*.odcollage)");
    // The package filter is listed first and so is preselected. The filter strings are kept in
    // variables because the choice is recognised below by comparing the text.
    panel.setNameFilters({packageFilter, archiveFilter});
    if (!request.directory.empty()) panel.setDirectory(QString::fromStdString(request.directory));
    panel.selectFile(QString::fromStdString(request.suggestedName));
    // Cancelling gives an empty answer, which is different from an answer with a path.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    // A typed collage extension says the kind; the filter only gives a bare name one.
    return ODCollage::savePanelAnswerForTypedPath(panel.selectedFiles().front().toStdString(),
                                                  panel.selectedNameFilter() != archiveFilter);
  });
}

}  // namespace od
