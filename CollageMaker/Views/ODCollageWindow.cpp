#include "CollageMaker/Views/ODCollageWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Views/ODCollageCanvasView.h"
#include "Controllers/DocumentModel/ODDocumentController.h"

namespace od {

// ---- Image settings ---------------------------------------------------------------------

ODCollageImageSettingsDialog::ODCollageImageSettingsDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Image Settings"));
  auto* form = new QFormLayout(this);
  preset_ = new QComboBox(this);
  preset_->setAccessibleName(tr("Preset"));
  for (const char* name : {"User Defined", "ISO A4 Portrait", "ISO A4 Landscape", "ISO A5 Portrait", "ISO A5 Landscape",
                           "US Letter Portrait", "US Letter Landscape"})
    preset_->addItem(tr(name));
  unit_ = new QComboBox(this);
  unit_->setAccessibleName(tr("Unit"));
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
  connect(unit_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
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
  connect(width_, &QDoubleSpinBox::editingFinished, this, [this] { fieldEdited(width_, true); });
  connect(height_, &QDoubleSpinBox::editingFinished, this, [this] { fieldEdited(height_, false); });
}

void ODCollageImageSettingsDialog::fieldEdited(QDoubleSpinBox* field, bool width) {
  if (showing_) return;
  const std::int32_t unit = width ? settings_.documentWidthUnit() : settings_.documentHeightUnit();
  // A page smaller than 100 pixels a side is raised to it, silently.
  const double value = settings_.validatedLengthInUnits(field->value(), unit);
  if (width) settings_.setDocumentWidthInUnits(value);
  else settings_.setDocumentHeightInUnits(value);
  showSettings();
}

void ODCollageImageSettingsDialog::showSettings() {
  showing_ = true;
  const int digits = std::max(0, ODCollageImageSettings::fractionDigitsForUnit(settings_.documentWidthUnit()));
  for (QDoubleSpinBox* box : {width_, height_}) box->setDecimals(digits);
  width_->setValue(settings_.documentWidthInUnits());
  height_->setValue(settings_.documentHeightInUnits());
  unit_->setCurrentIndex(settings_.documentWidthUnit() - 1);
  resolution_->setValue(int(settings_.resolution()));
  preset_->setCurrentIndex(settings_.presetKind() - 1);
  showing_ = false;
}

void applyCollageImageSettings(ODCollage& collage, CGSize pageSize, std::int64_t resolution) {
  const CGSize oldSize = collage.pageSize();
  const std::int64_t oldResolution = collage.resolution();
  if (oldSize.width == pageSize.width && oldSize.height == pageSize.height && oldResolution == resolution) return;
  if (ODUndoManager* undo = collage.undoManager()) {
    std::weak_ptr<ODCollage> weak = std::static_pointer_cast<ODCollage>(collage.shared_from_this());
    undo->registerUndoWithTarget(&collage, [weak, oldSize, oldResolution] {
      if (auto c = weak.lock()) applyCollageImageSettings(*c, oldSize, oldResolution);
    });
    undo->setActionName("Image Settings");
  }
  collage.setResolution(resolution);
  collage.setPageSize(pageSize);
  collage.updateElementStackWithOldCanvasSize(oldSize);
}

// ---- Window -----------------------------------------------------------------------------

ODCollageWindow::ODCollageWindow(ODCollage& collage) : collage_(collage) {
  auto shared = std::static_pointer_cast<ODCollage>(collage.shared_from_this());
  canvas_ = new ODCollageCanvasView(shared, this);
  setCentralWidget(canvas_);
  settings_ = new ODCollageImageSettingsDialog(this);
  resize(900, 1000);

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
    if (collage_.undoManager()) collage_.undoManager()->undo();
  });
  QAction* redo = edit->addAction(tr("Redo"), QKeySequence::Redo, this, [this] {
    if (collage_.undoManager()) collage_.undoManager()->redo();
  });
  edit->addSeparator();
  edit->addAction(tr("Delete"), this, [this] {
    if (canvas_->controller()) canvas_->controller()->deleteSelectedElement();
  });
  // The items name the step they undo and are enabled while there is one.
  connect(edit, &QMenu::aboutToShow, this, [this, undo, redo] {
    ODUndoManager* manager = collage_.undoManager();
    undo->setEnabled(manager && manager->canUndo());
    redo->setEnabled(manager && manager->canRedo());
    const QString undoName = manager ? QString::fromStdString(manager->undoActionName()) : QString();
    const QString redoName = manager ? QString::fromStdString(manager->redoActionName()) : QString();
    undo->setText(undoName.isEmpty() ? tr("Undo") : tr("Undo %1").arg(undoName));
    redo->setText(redoName.isEmpty() ? tr("Redo") : tr("Redo %1").arg(redoName));
  });

  QToolBar* tools = addToolBar(tr("Collage"));
  tools->setObjectName(QStringLiteral("collageToolbar"));
  tools->addAction(tr("Image Settings…"), this, [this] { showImageSettings(); });
}

void ODCollageWindow::showImageSettings() {
  // The dialog keeps its unit between showings; the sizes come from the page.
  ODCollageImageSettings& settings = settings_->settings();
  settings.setResolution(collage_.resolution());
  settings.setDocumentWidth(std::int64_t(collage_.pageSize().width));
  settings.setDocumentHeight(std::int64_t(collage_.pageSize().height));
  settings_->showSettings();
  if (settings_->exec() != QDialog::Accepted) return;
  applyCollageImageSettings(collage_, {double(settings.documentWidth()), double(settings.documentHeight())},
                            settings.resolution());
}

void ODCollageWindow::closeForGood() {
  closing_ = true;
  close();
}

void ODCollageWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The question first; the document closes (and this window with it) when it may.
  event->ignore();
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
  window_->setWindowTitle(QString::fromStdString(d->displayName()) + QStringLiteral("[*]"));
  window_->setWindowModified(d->isDocumentEdited());
}

void ODCollageWindowController::updateDocumentData() {
  if (window_) window_->canvas()->rebuildElementItems();
}

std::shared_ptr<ODCollage> newCollageDocument() {
  auto collage = ODCollage::makeCollage();
  if (auto* controller = ODBaseDocumentController::sharedDocumentController()) controller->addDocument(collage);
  collage->makeWindowControllers();
  collage->showWindows();
  return collage;
}

void installCollageWindows() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerCollageDocumentKind();
  ODCollage::setWindowControllerFactory(
      [](ODCollage& collage) -> ODWindowControllerPtr { return std::make_shared<ODCollageWindowController>(collage); });
  ODCollage::setSavePanel([](const ODSavePanelRequest& request) -> std::optional<ODCollage::SavePanelAnswer> {
    QFileDialog panel(static_cast<QWidget*>(request.hostWindow), QString::fromStdString(request.title));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    const QString packageFilter = QObject::tr("Collage Package (*.odcollagepkg)");
    const QString archiveFilter = QObject::tr("Collage (*.odcollage)");
    panel.setNameFilters({packageFilter, archiveFilter});
    if (!request.directory.empty()) panel.setDirectory(QString::fromStdString(request.directory));
    panel.selectFile(QString::fromStdString(request.suggestedName));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    const bool package = panel.selectedNameFilter() != archiveFilter;
    std::string path = panel.selectedFiles().front().toStdString();
    const std::string extension = package ? kODCollagePackageExtension : kODCollageExtension;
    if (ODCollage::collageTypeForPath(path).empty() ||
        std::filesystem::path(path).extension() != "." + extension)
      path += "." + extension;
    return ODCollage::SavePanelAnswer{path, package ? kODCollagePackageDocumentType : kODCollageDocumentType};
  });
}

}  // namespace od
