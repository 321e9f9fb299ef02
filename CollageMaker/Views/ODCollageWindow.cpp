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

namespace {

constexpr double kMinimumPageSide = 100;
// Millimetres per unit: pixels are converted through the resolution.
double millimetresPerUnit(int unit) {
  switch (unit) {
    case 2: return 1;
    case 3: return 10;
    case 4: return 25.4;
    default: return 0;
  }
}

struct PaperPreset {
  const char* name;
  double widthMM, heightMM;
};
constexpr PaperPreset kPaperPresets[] = {
    {"A4 Portrait", 210, 297}, {"A4 Landscape", 297, 210}, {"A5 Portrait", 148, 210},
    {"Letter Portrait", 215.9, 279.4}, {"Letter Landscape", 279.4, 215.9}, {"10 x 15 cm", 100, 150},
};

}  // namespace

CGSize collagePageSizeInPixels(double width, double height, int unit, std::int64_t resolution) {
  const double perUnit = millimetresPerUnit(unit);
  const double ppi = double(std::max<std::int64_t>(resolution, 1));
  const auto pixels = [&](double v) {
    const double p = perUnit > 0 ? std::round(v * perUnit / 25.4 * ppi) : std::round(v);
    return std::isfinite(p) ? std::max(p, kMinimumPageSide) : kMinimumPageSide;
  };
  return {pixels(width), pixels(height)};
}

double collageLengthInUnit(double pixels, int unit, std::int64_t resolution) {
  const double perUnit = millimetresPerUnit(unit);
  if (perUnit <= 0) return pixels;
  return pixels / double(std::max<std::int64_t>(resolution, 1)) * 25.4 / perUnit;
}

// ---- Image settings ---------------------------------------------------------------------

ODCollageImageSettingsDialog::ODCollageImageSettingsDialog(CGSize pageSize, std::int64_t resolution, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(tr("Image Settings"));
  auto* form = new QFormLayout(this);
  preset_ = new QComboBox(this);
  preset_->setAccessibleName(tr("Preset"));
  preset_->addItem(tr("Custom"));
  for (const PaperPreset& p : kPaperPresets) preset_->addItem(tr(p.name));
  unit_ = new QComboBox(this);
  unit_->setAccessibleName(tr("Unit"));
  for (const char* name : {"pixels", "mm", "cm", "inches"}) unit_->addItem(tr(name));
  width_ = new QDoubleSpinBox(this);
  height_ = new QDoubleSpinBox(this);
  width_->setAccessibleName(tr("Width"));
  height_->setAccessibleName(tr("Height"));
  for (QDoubleSpinBox* box : {width_, height_}) {
    box->setRange(0, 100000);
    box->setDecimals(2);
  }
  resolution_ = new QSpinBox(this);
  resolution_->setAccessibleName(tr("Resolution"));
  resolution_->setRange(1, 10000);
  resolution_->setValue(int(std::clamp<std::int64_t>(resolution, 1, 10000)));
  width_->setValue(pageSize.width);
  height_->setValue(pageSize.height);
  form->addRow(tr("Preset:"), preset_);
  form->addRow(tr("Width:"), width_);
  form->addRow(tr("Height:"), height_);
  form->addRow(tr("Unit:"), unit_);
  form->addRow(tr("Resolution (ppi):"), resolution_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(unit_, &QComboBox::currentIndexChanged, this, [this] { unitChanged(); });
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int i) { presetChosen(i); });
}

void ODCollageImageSettingsDialog::unitChanged() {
  // The sizes shown stay the same page: converted through pixels.
  const CGSize pixels = collagePageSizeInPixels(width_->value(), height_->value(), shownUnit_, resolution());
  shownUnit_ = unit_->currentIndex() + 1;
  width_->setValue(collageLengthInUnit(pixels.width, shownUnit_, resolution()));
  height_->setValue(collageLengthInUnit(pixels.height, shownUnit_, resolution()));
}

void ODCollageImageSettingsDialog::presetChosen(int index) {
  if (index < 1 || index > int(std::size(kPaperPresets))) return;
  const PaperPreset& p = kPaperPresets[index - 1];
  // Paper presets are lengths: pixels show them in millimetres.
  if (shownUnit_ == 1) unit_->setCurrentIndex(1);
  const double perUnit = millimetresPerUnit(shownUnit_);
  width_->setValue(p.widthMM / perUnit);
  height_->setValue(p.heightMM / perUnit);
}

CGSize ODCollageImageSettingsDialog::pageSize() const {
  return collagePageSizeInPixels(width_->value(), height_->value(), shownUnit_, resolution());
}

std::int64_t ODCollageImageSettingsDialog::resolution() const { return resolution_->value(); }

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
  ODCollageImageSettingsDialog dialog(collage_.pageSize(), collage_.resolution(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  applyCollageImageSettings(collage_, dialog.pageSize(), dialog.resolution());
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
