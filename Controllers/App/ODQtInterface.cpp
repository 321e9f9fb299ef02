#include "Controllers/App/ODQtInterface.h"

#include "Acquisition/Cameras/ODCaptureDeviceListener.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Acquisition/Cameras/ODICADeviceController.h"
#include "Acquisition/Cameras/ODICAFileOperation.h"
#include "Acquisition/Dialogs/ODClipboardImportDialog.h"
#include "Acquisition/Dialogs/ODDownloadImagesFromCameraDialog.h"
#include "Acquisition/Dialogs/ODImportController.h"
#include "Acquisition/Dialogs/ODSaveMultipageFromScannerAccessoryViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QTreeView>
#include <QHeaderView>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QMetaObject>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QPointer>
#include <QWindow>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <limits>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Browser/FileCommandDialogs/ODFileExistsDialog.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Batch/Editor/ODCIFilterBatchController.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/Dialogs/ODActionOptionDialogs.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Controllers/App/ODMovieDocumentWindow.h"
#include "Controllers/App/ODMovieExportDialog.h"
#include "Controllers/Preferences/ODPreferencesListPanes.h"
#include "Controllers/App/ODBrowserWindows.h"
#include "Controllers/App/ODScriptWindows.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODAboutBox.h"
#include "Controllers/App/ODUploadFilesDialog.h"
#include "Controllers/App/ODFileIcons.h"
#include "Controllers/App/ODResourcesDialogOpening.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "AdjustmentsComposer/Export/ODAdjustmentsComposerExport.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEntry.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageDialog.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Controllers/ImageWindow/ODAdjustmentPanels.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ODLoadAccessoryController.h"
#include "Controllers/App/ODMenuHelper.h"
#include "Controllers/App/ODSaveAccessoryController.h"
#include "Controllers/App/ODSlideShowWindows.h"
#include "Shared/PhotoServices/Flickr/ODFlickrItems.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosItems.h"
#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/ODDPhotoItems.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "Controllers/Dialogs/ODSelectionOptionsDialog.h"
#include "Controllers/Dialogs/ODTransparencyDialog.h"
#include "Controllers/App/ODSlideShowFileActions.h"
#include "Controllers/Dialogs/ODColorProfileDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGLosslessDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODMovieSettingsDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsExternalDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODDICOMImportDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODECWImportDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODFileExistsWithPreviewDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODPDFImportDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODUnknownFormatDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODRAWImportDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODYUVImportDialog.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Controllers/Windows/ODNoteDialog.h"
#include "Controllers/App/ODDesktopPicture.h"
#include "Effects/PluginHost/PluginHost.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"
#include "CollageMaker/Document/ODCollage.h"
#include "CollageMaker/Views/ODCollageWindow.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

QString filterOf(const ODSaveFormat& format) {
  QStringList patterns;
  for (const std::string& e : format.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(e);
  return QString::fromStdString(format.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

/// The thread of main() (statics are made on it), the one isMainThread() tells.
const std::thread::id gProcessThread = std::this_thread::get_id();

void runOnMainThread(const std::function<void()>& work) {
  if (isMainThread() || !qApp) {
    work();
    return;
  }
  // A main thread waiting for a job it started (the first seconds of a conversion) runs
  // the job's question at once instead of after its wait.
  if (ODProgressListener::runInWaitingStart(work, gProcessThread)) return;
  QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

void postToMainThread(std::function<void()> work) {
  if (!qApp) {
    work();
    return;
  }
  QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
}

// ---- Pasteboard ----------------------------------------------------------------------------

/// The MIME format a pasteboard type is carried under: for the system's kinds their MIME
/// type alone (the clipboard's targets are what other Linux programs ask for, and a
/// second copy under a Mac type name would be offered to them as well); our own types
/// under their own names.
QStringList mimeFormatsOfPasteboardType(const std::string& type) {
  const std::string mime = mimeTypeOfPasteboardType(type);
  return {QString::fromStdString(mime.empty() ? type : mime)};
}

/// The pasteboard over Qt's mime data: the system clipboard, or the data of one drag
/// and drop. Qt's clipboard belongs to the main thread: every access runs there.
class ODQtPasteboard final : public ODPasteboard {
 public:
  /// The system clipboard.
  ODQtPasteboard() = default;
  /// The data of a drag (written into) or a drop (read); it must outlive the pasteboard.
  explicit ODQtPasteboard(QMimeData* dragData) : dragData_(dragData) {}

  std::vector<std::string> types() const override {
    std::vector<std::string> held;
    runOnMainThread([&] {
      // The menus validate on every key (a Paste item asks for the clipboard's types), and
      // asking another program's clipboard costs round trips to the X server and a walk
      // of the image readers: the system clipboard's types are kept until it changes.
      std::optional<std::vector<std::string>>* kept = dragData_ ? nullptr : &keptClipboardTypes();
      if (kept && kept->has_value()) {
        held = **kept;
        return;
      }
      const QMimeData* mime = mimeData();
      if (!mime) return;
      const auto add = [&](const std::string& type) {
        if (std::find(held.begin(), held.end(), type) == held.end()) held.push_back(type);
      };
      for (const QString& format : mime->formats()) add(pasteboardTypeOfFormat(format));
      if (mime->hasText()) add(kODPasteboardTypeString);
      // Another program's bitmap without a file form is offered as PNG.
      if (mime->hasImage()) add(kODPasteboardTypePNG);
      if (kept) *kept = held;
    });
    return held;
  }

  std::optional<ODPasteboardData> dataForType(const std::string& type) const override {
    std::optional<ODPasteboardData> found;
    runOnMainThread([&] {
      const QMimeData* mime = mimeData();
      if (!mime) return;
      for (const QString& format : mimeFormatsOfPasteboardType(type)) {
        if (!mime->hasFormat(format)) continue;
        const QByteArray bytes = mime->data(format);
        found.emplace(bytes.begin(), bytes.end());
        return;
      }
      if (type == kODPasteboardTypeString && mime->hasText()) {
        const QByteArray text = mime->text().toUtf8();
        found.emplace(text.begin(), text.end());
      } else if (type == kODPasteboardTypePNG && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QBuffer buffer;
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
          found.emplace(buffer.data().begin(), buffer.data().end());
      }
    });
    return found;
  }

  void writeItems(const ODPasteboardItems& items) override {
    runOnMainThread([&] {
      auto* mime = dragData_ ? dragData_ : new QMimeData();
      if (dragData_) mime->clear();
      for (const auto& [type, data] : items) {
        const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
        for (const QString& format : mimeFormatsOfPasteboardType(type)) mime->setData(format, bytes);
      }
      if (!dragData_) {
        keptClipboardTypes().reset();
        QGuiApplication::clipboard()->setMimeData(mime);
      }
    });
  }

 private:
  /// The system clipboard's types as last asked, dropped whenever the clipboard changes
  /// (Qt tells of every change of its owner, this program's own writes included).
  static std::optional<std::vector<std::string>>& keptClipboardTypes() {
    static std::optional<std::vector<std::string>> kept;
    static const bool watching = [] {
      QClipboard* clipboard = QGuiApplication::clipboard();
      if (!clipboard) return false;
      QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { kept.reset(); });
      return true;
    }();
    // Without the clipboard's notices nothing is kept.
    if (!watching) kept.reset();
    return kept;
  }

  const QMimeData* mimeData() const {
    return dragData_ ? dragData_ : QGuiApplication::clipboard()->mimeData();
  }
  static std::string pasteboardTypeOfFormat(const QString& format) {
    const std::string name = format.toStdString();
    for (const char* type : {kODPasteboardTypePNG, kODPasteboardTypeICC, kODPasteboardTypeICNS})
      if (mimeTypeOfPasteboardType(type) == name) return type;
    return name;
  }

  QMimeData* dragData_ = nullptr;
};

/// The keys held now, in both bit sets the core reads: the key-modifier bits (8 Command,
/// 9 Shift, 11 Option, 12 Control) and the event-flag bits (17 Shift, 18 Control, 19
/// Option, 20 Command); Caps Lock is not known to Qt. Ctrl does here what Command does on
/// the Mac (the eyedropper's background colour, shortcuts), so it sets the Command bits;
/// the Super key stands in for the Mac's Control key.
unsigned modifierFlagsOfKeyboard() {
  struct Key {
    Qt::KeyboardModifier held;
    unsigned carbon, event;
  };
  static constexpr Key keys[] = {{Qt::ControlModifier, 1u << 8, 1u << 20},
                                 {Qt::ShiftModifier, 1u << 9, 1u << 17},
                                 {Qt::AltModifier, 1u << 11, 1u << 19},
                                 {Qt::MetaModifier, 1u << 12, 1u << 18}};
  // Qt's keyboard state belongs to the main thread: other threads get what it saw last.
  static std::atomic<unsigned> lastSeen{0};
  if (!isMainThread()) return lastSeen.load();
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  unsigned flags = 0;
  for (const Key& key : keys)
    if (held & key.held) flags |= key.carbon | key.event;
  lastSeen.store(flags);
  return flags;
}

// The progress windows that run now, each held until its session ends.
std::map<std::shared_ptr<ODProgressWindowController>, QPointer<QProgressDialog>>& progressWindows() {
  static std::map<std::shared_ptr<ODProgressWindowController>, QPointer<QProgressDialog>> windows;
  return windows;
}

/// The progress window stays until the job has ended: Escape and the window's close box
/// ask the job to stop, as the stop button does, instead of closing the window.
class ODProgressDialog : public QProgressDialog {
 public:
  explicit ODProgressDialog(QWidget* parent = nullptr) : QProgressDialog(parent) {}
  void reject() override { emit canceled(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    emit canceled();
    event->ignore();
  }
};

void runProgressWindow(const std::shared_ptr<ODProgressWindowController>& controller) {
  if (!controller) return;
  ODProgressDialog dialog;
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(0);
  // A modal QProgressDialog runs the event loop inside setValue, which may deliver the
  // next change before this one is shown: a change that arrives while one is being
  // shown is shown by the running call, once it is done, instead of nesting.
  bool showing = false, again = false;
  auto show = [&dialog, &showing, &again, weak = std::weak_ptr(controller)] {
    if (showing) {
      again = true;
      return;
    }
    showing = true;
    do {
      again = false;
      auto c = weak.lock();
      if (!c) break;
      dialog.setLabelText(QString::fromStdString(c->title()));
      if (c->isIndeterminate()) {
        dialog.setRange(0, 0);
      } else {
        dialog.setRange(0, 100);
        dialog.setValue(int(std::clamp<SInt64>(c->progressValue(), 0, 100)));
      }
    } while (again);
    showing = false;
  };
  controller->setChangeHandler(show);
  // A job started with a title of its own ("Script Command") names its window by it.
  dialog.setWindowTitle(QString::fromStdString(controller->windowTitle().empty() ? getLocalizedString("Progress")
                                                                                  : controller->windowTitle()));
  dialog.setAutoReset(false);
  dialog.setAutoClose(false);
  // The stop button asks the job to stop; the window stays until the job has ended
  // (the end step closes it), its button disabled.
  auto* stop = new QPushButton(QString::fromStdString(getLocalizedString("Stop")));
  dialog.setCancelButton(stop);
  // QProgressDialog connects its cancel() by name, which hides the window at once.
  QObject::disconnect(&dialog, SIGNAL(canceled()), &dialog, SLOT(cancel()));
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [stop, weak = std::weak_ptr(controller)] {
    if (auto c = weak.lock()) c->stopProgress();
    validateWithReason(stop, false, QString::fromStdString(getLocalizedString("Wait for the work to stop")));
  });
  controller->awakeFromNib();
  stop->setVisible(!controller->isStopButtonHidden());
  show();
  progressWindows()[controller] = &dialog;
  dialog.exec();
  controller->setChangeHandler(nullptr);
  progressWindows().erase(controller);
}

void closeProgressWindow(const std::shared_ptr<ODProgressWindowController>& controller) {
  const auto it = progressWindows().find(controller);
  if (it != progressWindows().end() && it->second) it->second->done(0);
}

std::optional<ODSavePanelAnswer> runSavePanel(const ODSavePanelRequest& request) {
  ODSavePanel panel(request);
  if (panel.exec() != QDialog::Accepted) return std::nullopt;
  return panel.answer();
}

std::optional<ODOpenPanelAnswer> runOpenPanel() {
  ODOpenPanel panel;
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  ODOpenPanelAnswer answer;
  for (const QString& f : panel.selectedFiles()) answer.paths.push_back(f.toStdString());
  // The chosen format is the open's format index.
  answer.formatIndex = panel.accessoryController().currentFileFormat();
  return answer;
}

}  // namespace

QStringList savePanelNameFilters() {
  QStringList filters;
  for (const ODSaveFormat& f : availableSaveFormats()) filters << filterOf(f);
  return filters;
}

int saveFormatIndexOfNameFilter(const QString& filter) {
  for (const ODSaveFormat& f : availableSaveFormats())
    if (filterOf(f) == filter) return f.index;
  return 0;
}

std::string pathWithFormatExtension(const std::string& path, int formatIndex) {
  const auto format = saveFormatForIndex(formatIndex);
  if (!format) return path;
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& e : format->extensions)
    if (e == extension) return path;
  return path + "." + format->extensions.front();
}

namespace {

const char* const kAccessoryBoxTitles[6] = {
    "Split Image into Segments",      "Save Ready for the Web", "Make File Name Ready for the Web",
    "Merge Color Profile into Image", "Save All Pages",         "Save Selection Only"};

QString localized(const char* text) { return QString::fromStdString(getLocalizedString(text)); }
// The first slide means nothing in a shuffled show.
QString randomFirst() { return localized("Turn off Random Order first"); }

/// Adds a row under the file dialog's own rows, spanning its columns.
void addAccessoryRow(QFileDialog* panel, QWidget* row) {
  if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
    grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
  else if (panel->layout())
    panel->layout()->addWidget(row);
}

}  // namespace

namespace {

QString nameFilterOfTypes(const QString& title, const std::vector<std::string>& types) {
  if (types.empty()) return localized("All Files") + QStringLiteral(" (*)");
  QStringList patterns;
  for (const std::string& t : types) patterns << QStringLiteral("*.") + QString::fromStdString(t);
  return title + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

}  // namespace

ODSavePanel::ODSavePanel(const ODSavePanelRequest& request)
    : QFileDialog(static_cast<QWidget*>(request.hostWindow), QString::fromStdString(request.title)),
      documentData_(request.documentData) {
  setAcceptMode(QFileDialog::AcceptSave);
  setOption(QFileDialog::DontUseNativeDialog);
  // The panel asks itself, once the name carries its extension.
  setOption(QFileDialog::DontConfirmOverwrite);
  fitFileDialogColumns(this);
  if (!request.directory.empty()) setDirectory(QString::fromStdString(request.directory));
  nameField_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));

  ODSaveAccessoryController::Listener listener;
  listener.formatDidChange = [this](int formatType) {
    setAllowedFormatType(formatType);
    if (formatPopUp_->findData(formatType) < 0) fillFormats(true);
    const QSignalBlocker quiet(formatPopUp_);
    formatPopUp_->setCurrentIndex(formatPopUp_->findData(formatType));
    refreshControls();
  };
  listener.showAllFormats = [this] { fillFormats(true); };
  listener.setNameField = [this](const std::string& name) {
    if (nameField_) nameField_->setText(QString::fromStdString(name));
  };
  listener.nameField = [this] { return nameField_ ? nameField_->text().toStdString() : std::string(); };
  controller_ = std::make_unique<ODSaveAccessoryController>(documentData_, std::move(listener));

  accessory_ = new QWidget(this);
  accessory_->setObjectName(QStringLiteral("saveAccessoryView"));
  accessory_->setAutoFillBackground(true);
  auto* grid = new QGridLayout(accessory_);
  fileFormatLabel_ = new QLabel(localized("Format:"), accessory_);
  grid->addWidget(fileFormatLabel_, 0, 0);
  formatPopUp_ = new QComboBox(accessory_);
  grid->addWidget(formatPopUp_, 0, 1);
  optionsButton_ = new QPushButton(localized("Options\u2026"), accessory_);
  grid->addWidget(optionsButton_, 0, 2);
  moreButton_ = new QPushButton(localized("More Options\u2026"), accessory_);
  grid->addWidget(moreButton_, 0, 3);
  for (int i = 0; i < 6; ++i) {
    boxes_[i] = new QCheckBox(localized(kAccessoryBoxTitles[i]), accessory_);
    grid->addWidget(boxes_[i], 1 + i / 3, i % 3);
  }
  splitButton_ = new QPushButton(localized("Split Options\u2026"), accessory_);
  // The split dialog belongs to the image window's dialogs; until it exists the
  // button stays disabled.
  validateWithReason(splitButton_, false, localized("Split options are not available in this version"));
  grid->addWidget(splitButton_, 1, 3);
  addAccessoryRow(this, accessory_);

  // The format the document offers first is the last chosen one.
  if (request.formatIndex > 0)
    if (ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults())
      prefs->setValueForKey(PropertyValue(std::int64_t(request.formatIndex)), "lastSaveFileTypeIndex");
  controller_->setupForSavePanel();
  fillFormats(false);
  const std::string suggested = std::filesystem::path(request.suggestedName).stem().string();
  selectFile(QString::fromStdString(suggested.empty() ? request.suggestedName : suggested));
  setAllowedFormatType(controller_->formatType());
  refreshControls();

  QObject::connect(formatPopUp_, &QComboBox::activated, this, [this](int index) {
    const int tag = formatPopUp_->itemData(index).toInt();
    if (tag == 0)
      controller_->showAllFormats();
    else
      controller_->formatDidChanged(tag);
    refreshControls();
  });
  // The typed name is looked at when the user pauses (and when the name is accepted),
  // never on every keystroke: ".c" on the way to ".cur" must not choose C source.
  typingPause_ = new QTimer(this);
  typingPause_->setSingleShot(true);
  typingPause_->setInterval(500);
  QObject::connect(typingPause_, &QTimer::timeout, this, [this] { nameFieldDidSettle(); });
  if (nameField_)
    QObject::connect(nameField_, &QLineEdit::textEdited, typingPause_, qOverload<>(&QTimer::start));
  // The buttons run their dialogs once the panel's own event handling has ended.
  QObject::connect(optionsButton_, &QPushButton::clicked, this, [this] {
    QTimer::singleShot(0, this, [this] {
      const int tag = ODMenuHelper::selectedTag(formatPopUp_);
      if (tag == 0) return;
      ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(this, documentData_, tag, false,
                                                                 controller_->saveSelectionMode() == 1);
    });
  });
  QObject::connect(moreButton_, &QPushButton::clicked, this, [this] {
    QTimer::singleShot(0, this, [this] {
      auto dialog = ODSaveOptionsExternalDialog::saveOptionsExternalDialog();
      dialog->setDocumentData(documentData_);
      dialog->setSelectionMode(controller_->saveSelectionMode());
      if (dialog->runModalForHostWindow(this)) controller_->setSaveSelectionMode(std::int32_t(dialog->selectionMode()));
      refreshControls();
    });
  });
  const auto bind = [this](int i, void (ODSaveAccessoryController::*set)(bool)) {
    QObject::connect(boxes_[i], &QCheckBox::toggled, this, [this, set](bool on) {
      (controller_.get()->*set)(on);
      refreshControls();
    });
  };
  bind(0, &ODSaveAccessoryController::setSplit);
  bind(1, &ODSaveAccessoryController::setSaveReadyForWeb);
  bind(2, &ODSaveAccessoryController::setMakeFileNameReadyForWeb);
  bind(3, &ODSaveAccessoryController::setMergeProfileIntoImage);
  bind(4, &ODSaveAccessoryController::setSaveAllPages);
  QObject::connect(boxes_[5], &QCheckBox::toggled, this, [this](bool on) {
    controller_->setSaveSelectionMode(on ? 1 : 3);
    refreshControls();
  });
}

ODSavePanel::~ODSavePanel() = default;

void ODSavePanel::fillFormats(bool all) {
  const int format = controller_->formatType();
  ODMenuHelper::fillPopUp(
      formatPopUp_, all ? ODMenuHelper::saveFileFormats(0, true) : ODMenuHelper::editorSaveFileFormats(0, false, format, true),
      format);
}

void ODSavePanel::nameFieldDidSettle() {
  if (!nameField_) return;
  typing_ = true;
  controller_->nameFieldDidSettle(nameField_->text().toStdString());
  typing_ = false;
}

void ODSavePanel::setAllowedFormatType(int formatType) {
  const auto types = ODSaveAccessoryController::allowedFileTypes(formatType);
  // A format chosen by the typed extension leaves the name as typed; the file dialog
  // would otherwise put its filter's first extension in place of the typed one.
  const QString typedText = nameField_ ? nameField_->text() : QString();
  const int typedCursor = nameField_ ? nameField_->cursorPosition() : 0;
  if (nameField_ && !typing_) {
    const std::string name = nameField_->text().toStdString();
    std::string extension = std::filesystem::path(name).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    // A typed extension of the format stays; another format's goes.
    if (std::find(types.begin(), types.end(), extension) == types.end()) {
      const QSignalBlocker quiet(nameField_);
      nameField_->setText(QString::fromStdString(ODSaveAccessoryController::nameWithoutFormatExtension(name)));
    }
  }
  const QString title =
      QString::fromStdString(ODSaveTypesCollection::sharedCollection().formatNameForFormatType(formatType));
  setNameFilter(nameFilterOfTypes(title, types));
  if (nameField_ && typing_) {
    if (nameField_->text() != typedText) {
      const QSignalBlocker quiet(nameField_);
      nameField_->setText(typedText);
    }
    nameField_->setCursorPosition(typedCursor);
  } else if (nameField_ && nameField_->hasFocus()) {
    nameField_->selectAll();
  }
}

void ODSavePanel::refreshControls() {
  const int tag = ODMenuHelper::selectedTag(formatPopUp_);
  ODSaveAccessoryController& c = *controller_;
  validateWithReason(optionsButton_, ODSaveAccessoryController::enabledOptionsButton(tag),
                     localized("Choose a format that has options first"));
  const bool values[6] = {
      c.split(),        c.saveReadyForWeb(),       c.makeFileNameReadyForWeb(), c.mergeProfileIntoImage(),
      c.saveAllPages(), c.saveSelectionMode() == 1};
  const bool enabled[6] = {ODSaveAccessoryController::enabledSplitCheck(tag) && c.splitAvailable(),
                           true,
                           true,
                           c.canMergeProfileIntoImage(),
                           c.canSaveAllPages(),
                           c.canSaveSelection() && c.saveSelectionMode() != 0 && c.saveSelectionMode() != 2};
  const QString otherFormat = localized("Choose a format other than the program's own first");
  const QString reasons[6] = {
      !ODSaveAccessoryController::enabledSplitCheck(tag)
          ? localized("Choose a format that can be split first")
          : localized("Only a picture of one page, not a movie or 3D, can be split"),
      QString(),
      QString(),
      otherFormat,
      otherFormat,
      c.canSaveSelection() ? localized("Select part of the picture first") : otherFormat};
  for (int i = 0; i < 6; ++i) {
    const QSignalBlocker quiet(boxes_[i]);
    boxes_[i]->setChecked(values[i]);
    validateWithReason(boxes_[i], enabled[i], reasons[i]);
  }
  // Without a selection the selection choice is not shown at all.
  boxes_[5]->setVisible(documentData_ && documentData_->selectedRegion());
}

ODOverwriteFileAccessoryViewController* ODSavePanel::accessoryViewController() {
  if (!overwriteAccessory_) {
    overwriteAccessory_ = new ODOverwriteFileAccessoryViewController(this);
    overwriteAccessory_->hide();
  }
  return overwriteAccessory_;
}

void ODSavePanel::accept() {
  const QStringList files = selectedFiles();
  std::error_code ec;
  if (files.isEmpty() || std::filesystem::is_directory(files.front().toStdString(), ec)) {
    QFileDialog::accept();  // no name yet, or a folder to go into
    return;
  }
  // The accepted name's extension chooses the format before anything is written.
  typingPause_->stop();
  nameFieldDidSettle();
  const QStringList settled = selectedFiles();
  const std::filesystem::path typed((settled.isEmpty() ? files : settled).front().toStdString());
  const std::string name = controller_->confirmedName(typed.filename().string());
  if (name.empty()) return;
  const int formatIndex = controller_->formatType();
  const std::string path = pathWithFormatExtension((typed.parent_path() / name).string(), formatIndex);
  // What is no file to write into (a pipe, a device, a socket, a link to nothing) is named
  // at once, with no offer to replace it: the panel stays for another name.
  if (const std::string problem = outputFileProblem(path); !problem.empty()) {
    ODAlertRequest refusal;
    refusal.hostWindow = this;
    refusal.message = outputFileProblemText(path, problem);
    refusal.informative = "Choose another name or folder.";
    refusal.defaultButton = "OK";
    interfaceServices().alert(refusal);
    return;
  }
  if (std::filesystem::exists(path, ec)) {
    ODAlertRequest question;
    question.hostWindow = this;
    const std::string fileName = std::filesystem::path(path).filename().string();
    // Only the selection is written: over the picture's own file, the file becomes the
    // selection, and so does the window, which holds the file.
    const bool onlySelection =
        controller_->saveSelectionMode() == 1 && documentData_ && documentData_->selectedRegion() != nullptr;
    const std::string own = documentData_ ? documentData_->fileURL() : std::string();
    const bool ownFile = !own.empty() && std::filesystem::equivalent(path, own, ec);
    if (onlySelection && ownFile) {
      question.message = "Replace \u201C" + fileName + "\u201D with the selection?";
      question.informative =
          "\u201C" + fileName +
          "\u201D is this picture's own file. It will hold only the selected part, and the window will show the "
          "file as saved: the rest of the picture is no longer in the file or in the window.";
    } else {
      question.message = "\u201C" + fileName + "\u201D already exists. Do you want to replace it?";
      question.informative =
          onlySelection ? "A file with the same name already exists in this folder. Replacing it will overwrite its "
                          "current contents with the selection."
                        : "A file with the same name already exists in this folder. Replacing it will overwrite its "
                          "current contents.";
    }
    question.defaultButton = "Cancel";
    question.alternateButton = "Replace";
    ODOverwriteFileAccessoryViewController* comparison = accessoryViewController();
    // The same path asked again is read again: the file may have changed since.
    if (comparison->existingFilePath() == path)
      comparison->updateExistingFileImage();
    else
      comparison->setExistingFilePath(path);
    // The new file is what will be written: the selection, or the picture's file.
    if (onlySelection) {
      CGPtr<CGImage> selection(documentData_->copySelectionAsImage());
      comparison->setReplacingPicture(selection ? imageWithCGImage(selection.get()) : QImage());
    } else {
      comparison->setReplacingFilePath(own);
    }
    question.accessoryView = comparison;
    if (interfaceServices().alert(question) != kODAlertAlternateReturn) return;
  }
  if (path != typed.string()) selectFile(QString::fromStdString(path));
  answer_ = ODSavePanelAnswer{path, formatIndex, controller_->saveSelectionMode()};
  QFileDialog::accept();
  if (result() != QDialog::Accepted) answer_.reset();
}

// ---- Open panel -----------------------------------------------------------------------

namespace {

/// The file list of the open panel: only the files the chosen format may read.
class ODOpenPanelFilter final : public QSortFilterProxyModel {
 public:
  explicit ODOpenPanelFilter(const ODBaseLoadAccessoryController& accessory, QObject* parent)
      : QSortFilterProxyModel(parent), accessory_(accessory) {}
  void refilter() { invalidateFilter(); }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return true;
    return accessory_.shouldEnableFile(files->filePath(files->index(row, 0, parent)).toStdString());
  }

 private:
  const ODBaseLoadAccessoryController& accessory_;
};

/// Makes the panel a panel of several items whose list shows only what the accessory's
/// chosen format takes, and adds the accessory row with the format label and its pop-up
/// (filled, its choice becoming the format); answers the row for the panel's own controls.
QHBoxLayout* addFormatAccessoryRow(QFileDialog* panel, ODBaseLoadAccessoryController& controller, const char* name,
                                   QLabel** label, QComboBox** popup) {
  panel->setOption(QFileDialog::DontUseNativeDialog);
  fitFileDialogColumns(panel);
  panel->setFileMode(QFileDialog::ExistingFiles);
  auto* filter = new ODOpenPanelFilter(controller, panel);
  panel->setProxyModel(filter);

  auto* accessory = new QWidget(panel);
  accessory->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(accessory);
  *label = new QLabel(localized("Format:"), accessory);
  row->addWidget(*label);
  QComboBox* formats = *popup = new QComboBox(accessory);
  row->addWidget(formats, 1);
  addAccessoryRow(panel, accessory);

  controller.setupFilterPopup();
  ODMenuHelper::fillPopUp(formats, ODMenuHelper::openFileFormats(), controller.currentFileFormat());
  QObject::connect(formats, &QComboBox::activated, panel, [&controller, formats, filter](int index) {
    controller.formatDidChanged(formats->itemData(index).toInt());
    filter->refilter();
  });
  return row;
}

/// Takes the format filter out of the panel and deletes it while the accessory controller
/// it reads is alive: the panel's members go before its children do, and a view (or an
/// accessibility client reading it just after the panel closed) must not reach a filter
/// over a controller already gone, nor indexes of a filter being torn down.
void removeFormatFilter(QFileDialog* panel) {
  QAbstractProxyModel* filter = panel->proxyModel();
  if (!filter) return;
  panel->setProxyModel(nullptr);
  delete filter;
}

}  // namespace

ODOpenPanel::ODOpenPanel(QWidget* parent)
    : QFileDialog(parent, QObject::tr("Open")), controller_(std::make_unique<ODLoadAccessoryController>()) {
  QHBoxLayout* row = addFormatAccessoryRow(this, *controller_, "openAccessoryView", &fileFormatLabel_, &filterPopup_);
  previewButton_ = new QPushButton(localized("Create Preview"), row->parentWidget());
  row->addWidget(previewButton_);
  const QString selectFiles = localized("Select a file first");
  validateWithReason(previewButton_, ODLoadAccessoryController::validatePreviewButton(0), selectFiles);

  const auto validate = [this, selectFiles] {
    validateWithReason(previewButton_,
                       ODLoadAccessoryController::validatePreviewButton(std::size_t(selectedFiles().size())),
                       selectFiles);
  };
  QObject::connect(this, &QFileDialog::currentChanged, this, validate);
  QObject::connect(this, &QFileDialog::directoryEntered, this, validate);
  QObject::connect(previewButton_, &QPushButton::clicked, this, [this] {
    std::vector<std::string> paths;
    for (const QString& f : selectedFiles()) paths.push_back(f.toStdString());
    ODLoadAccessoryController::createPreview(paths);
  });
}

ODOpenPanel::~ODOpenPanel() { removeFormatFilter(this); }

void ODOpenPanel::accept() {
  // A collage package is a folder: choosing it opens it rather than entering it.
  const QStringList chosen = selectedFiles();
  if (chosen.size() == 1 && enableCollageMaker() && ODCollage::isCollagePackageDocumentAtURL(chosen.front().toStdString())) {
    QDialog::accept();
    return;
  }
  QFileDialog::accept();
}

QStringList ODOpenPanel::listedNames() const {
  QStringList names;
  auto* filter = qobject_cast<QSortFilterProxyModel*>(proxyModel());
  auto* files = filter ? qobject_cast<QFileSystemModel*>(filter->sourceModel()) : nullptr;
  if (!files) return names;
  const QModelIndex folder = filter->mapFromSource(files->index(directory().absolutePath()));
  for (int r = 0; r < filter->rowCount(folder); ++r) {
    const QModelIndex source = filter->mapToSource(filter->index(r, 0, folder));
    if (!files->isDir(source)) names << files->fileName(source);
  }
  return names;
}

ODSlideShowOpenPanel::ODSlideShowOpenPanel(const QString& title, QWidget* parent)
    : QFileDialog(parent, title), controller_(std::make_unique<ODSlideShowLoadAccessoryController>()) {
  setAcceptMode(QFileDialog::AcceptOpen);
  QLabel* formatLabel = nullptr;
  QHBoxLayout* row = addFormatAccessoryRow(this, *controller_, "slideShowAccessoryView", &formatLabel, &filterPopup_);
  QWidget* accessory = row->parentWidget();
  randomBox_ = new QCheckBox(localized("Random Order"), accessory);
  row->addWidget(randomBox_);
  auto* startLabel = new QLabel(localized("Start with Slide:"), accessory);
  row->addWidget(startLabel);
  startField_ = new QSpinBox(accessory);
  startField_->setAccessibleName(localized("Start with Slide:"));
  startField_->setRange(1, 999999);
  startLabel->setBuddy(startField_);
  row->addWidget(startField_);

  randomBox_->setChecked(ODSlideShowLoadAccessoryController::isRandomOrder());
  startField_->setValue(int(std::clamp<std::int64_t>(ODSlideShowLoadAccessoryController::startIndex(), 1, 999999)));
  // The first slide means nothing in a shuffled show.
  validateWithReason(startField_, !randomBox_->isChecked(), randomFirst());

  QObject::connect(randomBox_, &QCheckBox::toggled, this, [this](bool random) {
    ODSlideShowLoadAccessoryController::setRandomOrder(random);
    validateWithReason(startField_, !random, randomFirst());
  });
  QObject::connect(startField_, &QSpinBox::valueChanged, this,
                   [](int index) { ODSlideShowLoadAccessoryController::setStartIndex(index); });
}

ODSlideShowOpenPanel::~ODSlideShowOpenPanel() { removeFormatFilter(this); }

void ODSlideShowOpenPanel::accept() {
  // A typed number in the field counts even when Open comes before the field is left.
  startField_->interpretText();
  QStringList picked = selectedFiles();
  if (picked.isEmpty()) picked << directory().absolutePath();
  std::vector<std::string> paths;
  for (const QString& p : picked) {
    std::error_code ec;
    if (p.isEmpty() || !std::filesystem::exists(p.toStdString(), ec)) return QFileDialog::accept();
    paths.push_back(p.toStdString());
  }
  chosen_ = std::move(paths);
  QDialog::accept();
}

std::shared_ptr<ODPasteboard> newDragPasteboard(QMimeData* data) {
  return data ? std::make_shared<ODQtPasteboard>(data) : nullptr;
}

namespace {

// A core alert as a Qt question; the answer is the clicked button's place in the core's
// button list.
int askCoreAlert(const HostAlert& alert, const std::string& checkboxTitle = std::string(), bool* checked = nullptr) {
  ODAlertRequest request;
  request.message = alert.message;
  request.informative = alert.informative;
  if (!alert.buttons.empty()) request.defaultButton = alert.buttons[0];
  if (alert.buttons.size() > 1) request.alternateButton = alert.buttons[1];
  if (alert.buttons.size() > 2) request.otherButton = alert.buttons[2];
  request.checkboxTitle = checkboxTitle;
  request.checked = checked;
  switch (ODAlertDialog::runAlert(request)) {
    case kODAlertDefaultReturn: return 0;
    case kODAlertAlternateReturn: return 1;
    default: return 2;
  }
}

// The assign dialog for a picture opened without a valid profile: the core asks while
// the picture loads, so the dialog waits until the picture's document is open (for a
// few seconds at most), then runs application-modal with the document's undo manager.
void showAssignColorProfileDialogForFile(const std::string& path, int attempts = 100) {
  QTimer::singleShot(attempts == 100 ? 0 : 50, [path, attempts] {
    ODImageDocumentPtr image;
    if (ODBaseDocumentController* controller = ODBaseDocumentController::sharedDocumentController())
      for (const ODDocumentPtr& d : controller->documents())
        if (auto candidate = std::dynamic_pointer_cast<ODImageDocument>(d);
            candidate && candidate->documentData() && candidate->fileURL() == path)
          image = candidate;
    if (!image) {
      if (attempts > 0) showAssignColorProfileDialogForFile(path, attempts - 1);
      return;
    }
    auto dialog = ODAssignColorProfileDialog::assignColorProfileDialogWithDocumentData(image->documentData(),
                                                                                      image->undoManagerRef());
    std::weak_ptr<ODImageDocument> weak = image;
    dialog->markDocumentChanged = [weak] {
      if (auto d = weak.lock()) d->updateChangeCount(kODChangeDone);
    };
    dialog->runModalForHostWindow(nullptr);
  });
}

}  // namespace

namespace {

// The import bar over a camera's pictures in every browser: Import downloads the
// selected pictures, Import All every picture the camera shows, into a folder the user
// picks, through the camera's transfer (undoable as every copy); the options button
// opens the download settings.
void installCameraImportBar() {
  ODBrowserWindow::setImportViewMaker([](ODBrowserWindow& window) {
    auto* bar = new ODImportController;
    ODBrowserWindow* w = &window;
    const auto shownCamera = [w] { return std::dynamic_pointer_cast<ODICADeviceItem>(w->container().currentItem()); };
    const auto selectedPictures = [w] {
      std::vector<ODItem::Ptr> items;
      if (const auto view = w->container().currentView())
        for (const ODItem::Ptr& item : view->selectedItems())
          if (item && item->isICA() && !item->isFolder()) items.push_back(item);
      return items;
    };
    const auto transfer = [w](const std::vector<ODItem::Ptr>& items) {
      if (items.empty()) return;
      const auto folder = chooseFolderInPanel(getLocalizedString("Choose a folder for the imported pictures"), {}, w);
      if (!folder) return;
      std::vector<std::string> urls;
      for (const auto& item : items) urls.push_back(item->url());
      if (auto action = ODBrowserFileOperationAction::actionWithType(10, urls, *folder, false))
        ODBrowserActionsController::sharedController()->performAction(action);
    };
    bar->setImportAction([transfer, selectedPictures](ODImportController&) { transfer(selectedPictures()); });
    bar->setImportAllAction([transfer, shownCamera](ODImportController&) {
      if (const auto camera = shownCamera()) transfer(camera->filesOnlyVisible(ODItem::checkItemsVisibility()));
    });
    bar->setOptionsAction([w](ODImportController&) {
      ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog()->runModalForHostWindow(w);
    });
    const auto refresh = [bar, shownCamera, selectedPictures] {
      const auto camera = shownCamera();
      bar->setVisible(camera != nullptr);
      if (!camera) return;
      bar->setOptionsEnabled(true);
      bar->setOptionsHidden(false);
      bar->setImportEnabled(!selectedPictures().empty());
      bar->setImportAllEnabled(camera->numberOfFilesOnlyVisible(ODItem::checkItemsVisibility()) > 0);
    };
    return ODBrowserWindow::ImportView{bar, refresh};
  });
}

}  // namespace

bool startWatchedProcess(const std::string& program, const std::vector<std::string>& arguments,
                       ODInterfaceServices::ProgramFinished finished) {
  auto* process = new QProcess(qApp);
  QStringList list;
  for (const std::string& a : arguments) list << QString::fromStdString(a);
  process->setProgram(QString::fromStdString(program));
  process->setArguments(list);
  process->setStandardOutputFile(QProcess::nullDevice());
  // The end of the error output is kept for the report (at most 4 KB of it).
  auto errors = std::make_shared<QByteArray>();
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
    errors->append(process->readAllStandardError());
    if (errors->size() > 4096) errors->remove(0, errors->size() - 4096);
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, errors, finished](int code, QProcess::ExitStatus status) {
                     errors->append(process->readAllStandardError());
                     if (errors->size() > 4096) errors->remove(0, errors->size() - 4096);
                     process->deleteLater();
                     if (finished)
                       finished(status == QProcess::CrashExit ? -1 : code, QString::fromUtf8(*errors).trimmed().toStdString());
                   });
  process->start();
  if (!process->waitForStarted(10000)) {
    process->deleteLater();
    return false;
  }
  return true;
}

namespace {

/// While the windows wait for a run made on another thread (a plug-in module's), their
/// input is held back, since a click or a key could close or change the picture the run
/// works on; the run's progress sheet alone takes input, and Escape anywhere asks the run
/// to stop. The Quit (its key, or its item of the menu bar, whose menus open for it) is
/// heard too: the program's Quit then stops the run and asks for unsaved work once the
/// run is over.
class HeldInputFilter final : public QObject {
 public:
  bool stopAsked = false;
  bool quitAsked = false;
  QPointer<QWidget> sheet;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Input comes to the sheet's window first, then to its widgets.
    const bool onSheet =
        sheet && (watched->isWidgetType() ? watched == sheet || sheet->isAncestorOf(static_cast<QWidget*>(watched))
                                          : watched->isWindowType() && watched == static_cast<QObject*>(sheet->windowHandle()));
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Escape may end here as a window's shortcut, without a key press after it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) stopAsked = true;
        if (isQuitKey(static_cast<QKeyEvent*>(event))) {
          quitAsked = true;
        } else if (onSheet) {
          return false;
        }
        // Taken here, so that no shortcut of the windows answers the key either.
        event->accept();
        return true;
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) stopAsked = true;
        if (isQuitKey(static_cast<QKeyEvent*>(event))) {
          quitAsked = true;
          return true;
        }
        return !onSheet;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        if (!onSheet) {
          if (const auto taken = menuQuitClick(watched, static_cast<QMouseEvent*>(event))) return *taken;
        }
        return event->type() != QEvent::MouseMove && !onSheet;
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::Close:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::ContextMenu:
        return !onSheet;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  /// The Quit item's key: the platform's Quit sequence, and Ctrl+Q where the platform
  /// names none (an offscreen or minimal platform).
  static bool isQuitKey(const QKeyEvent* key) {
    return key->matches(QKeySequence::Quit) ||
           key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q);
  }
  /// A click in the menu bar or its menus: the bar's titles and the submenus open (the
  /// event let through), the Quit item is heard (the menus closed), any other item is
  /// held back. Nothing for a widget outside the menus.
  std::optional<bool> menuQuitClick(QObject* watched, QMouseEvent* event) {
    if (watched->isWindowType()) {
      // The window's turn comes first: an open menu takes the click itself; otherwise
      // the click goes on to the widget only when it is in a menu bar.
      if (QApplication::activePopupWidget()) return false;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != watched) continue;
        QWidget* under = top->childAt(top->mapFromGlobal(event->globalPosition().toPoint()));
        for (; under; under = under->parentWidget())
          if (qobject_cast<QMenuBar*>(under)) return false;
      }
      return std::nullopt;
    }
    if (!watched->isWidgetType()) return std::nullopt;
    auto* widget = static_cast<QWidget*>(watched);
    if (qobject_cast<QMenuBar*>(widget)) return false;
    auto* menu = qobject_cast<QMenu*>(widget);
    if (!menu) return std::nullopt;
    if (event->type() != QEvent::MouseButtonRelease) return false;
    QAction* item = menu->actionAt(event->position().toPoint());
    if (!item || item->menu()) return false;
    if (item->data().toString() == QStringLiteral("terminate:") && item->isEnabled()) {
      quitAsked = true;
      // Hidden, not closed: the close events of the windows are held back here.
      for (int open = 0; open < 16 && QApplication::activePopupWidget(); ++open)
        QApplication::activePopupWidget()->hide();
    }
    return true;
  }
};

/// The wait for a run made on another thread: the windows paint and answer in an event
/// loop of its own, their input held back; the progress sheet comes after a moment (a
/// quick run shows none), with Cancel; Cancel, the sheet's close box or Escape asks the
/// run to stop, once. Off the main thread there are no windows to keep: it only waits.
void waitForRunOnMainThread(const std::string& title, const std::function<int()>& percent,
                            const std::function<bool()>& done, const std::function<void()>& stop) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    while (!done()) QThread::msleep(2);
    return;
  }
  if (done()) return;
  HeldInputFilter filter;
  // Above the window the run came from; the filter, not modality, holds the other
  // windows' input, so that Escape is heard wherever the window manager sends it.
  ODProgressDialog sheet(QApplication::activeWindow());
  sheet.setWindowTitle(QString::fromStdString(title));
  sheet.setLabelText(QString::fromStdString(getLocalizedString("Running") + " \u201C" + title + "\u201D\u2026"));
  sheet.setRange(0, 100);
  sheet.setAutoReset(false);
  sheet.setAutoClose(false);
  sheet.setMinimumDuration(std::numeric_limits<int>::max());  // shown by the wait below, not by setValue
  auto* cancel = new QPushButton(QString::fromStdString(getLocalizedString("Cancel")));
  sheet.setCancelButton(cancel);
  QObject::disconnect(&sheet, SIGNAL(canceled()), &sheet, SLOT(cancel()));
  bool stopped = false;
  const auto askStop = [&] {
    if (stopped) return;
    stopped = true;
    validateWithReason(cancel, false, QString::fromStdString(getLocalizedString("Wait for the work to stop")));
    sheet.setLabelText(QString::fromStdString(getLocalizedString("Stopping") + " \u201C" + title + "\u201D\u2026"));
    stop();
  };
  QObject::connect(&sheet, &QProgressDialog::canceled, &sheet, askStop);
  filter.sheet = &sheet;
  qApp->installEventFilter(&filter);
  QEventLoop loop;
  QElapsedTimer waited;
  waited.start();
  QTimer tick;
  tick.setInterval(20);
  bool shown = false;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (filter.stopAsked) askStop();
    // The program's Quit, which the run holds: the run is asked to stop through it.
    if (std::exchange(filter.quitAsked, false)) requestApplicationQuit();
    if (done()) {
      loop.quit();
      return;
    }
    sheet.setValue(std::clamp(percent(), 0, 100));
    if (!shown && waited.elapsed() >= 300) {
      // Once. An open menu (one an assistive tool left open as it chose an item) goes first,
      // hidden, not closed: the filter holds the close events, and the sheet's show would
      // otherwise ask that menu to close on every tick.
      shown = true;
      for (int open = 0; open < 16 && QApplication::activePopupWidget(); ++open)
        QApplication::activePopupWidget()->hide();
      sheet.show();
    }
  });
  tick.start();
  loop.exec();
  qApp->removeEventFilter(&filter);
}

}  // namespace

void installQtInterface() {
  HostServices host;
  host.waitForRun = waitForRunOnMainThread;
  host.alert = [](const HostAlert& alert) { return askCoreAlert(alert); };
  host.alertWithCheckbox = [](const HostAlert& alert, const std::string& title, bool* checked, int) {
    return askCoreAlert(alert, title, checked);
  };
  host.noteAlert = [](const std::string& message) {
    bool showAgain = true;
    ODNoteDialog::runNoteDialogWithString(QString::fromStdString(message), &showAgain);
    return showAgain;
  };
  host.runOnMain = runOnMainThread;
  host.postToMain = postToMainThread;
  host.processMainEvents = [] { QCoreApplication::processEvents(); };
  host.modifierFlags = modifierFlagsOfKeyboard;
  host.screenSize = [](double* width, double* height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    if (width) *width = size.width();
    if (height) *height = size.height();
  };
  host.runProgressWindow = runProgressWindow;
  host.closeProgressWindow = closeProgressWindow;
  host.openURL = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  host.playAlertSound = [] { QApplication::beep(); };
  host.fileExistsDialog = runFileExistsDialog;
  // A copy or move of the browser that meets a taken name: both files side by side.
  host.fileOperationExistsDialog = [](const std::string& existing, const std::string& incoming, bool allowDeleteNew,
                                      std::string* typedName) {
    int answer = 2;
    runOnMainThreadSync(
        [&] { answer = ODFileExistsWithPreviewDialog::ask(existing, incoming, allowDeleteNew, typedName); });
    return answer;
  };
  // The core's requests for a dialog of the interface.
  host.dialogRequest = [](const std::string& dialog, const std::string& parameter) {
    if (dialog == "ODDownloadGeonamesDialog") return runDownloadGeonamesDialog();
    if (dialog == kClipboardImportDialogRequest) return runClipboardImportDialog(parameter);
    // The turn of a JPEG whose sides are no multiple of its blocks asks first (trim or
    // re-encode); unanswered, every such file would be left as it was.
    if (dialog == kRotationQuestionDialog) return ODPrepareJPEGRotationDialog::askForRotation();
    if (dialog == "showAssignColorProfileDialogWithDocumentData") {
      // The picture may load on a worker: the dialog starts from the main thread.
      postToMainThread([parameter] { showAssignColorProfileDialogForFile(parameter); });
      return 0;
    }
    return 0;
  };
  host.setDesktopPicture = [](const std::string& uri, std::string* reason) { return setDesktopPicture(uri, reason); };
  host.currentDesktopPicture = currentDesktopPicture;
  installHostServices(std::move(host));
  // The main thread draws every window and answers every script: a file another
  // program holds is never waited for here (a script command waits for it on a worker,
  // bounded, and then runs here with the lock handed over).
  FileEditLock::neverWaitOnThisThread();

  // Every copy and paste of the program goes through the system clipboard.
  installGeneralPasteboard(std::make_shared<ODQtPasteboard>());

  // Work queued for the document model runs from the event loop.
  setMainQueueWakeUp([] { postToMainThread([] { drainMainQueue(); }); });
  // Delayed calls: a single-shot timer on the main thread drains once the delay has passed.
  // A precise timer: Qt's default coarse timer may fire up to 5 % early for longer delays,
  // and a drain before the call is due would leave it waiting for an unrelated wake-up.
  setMainQueueTimer([](std::chrono::milliseconds delay) {
    postToMainThread([delay] {
      QTimer::singleShot(delay + std::chrono::milliseconds(1), Qt::PreciseTimer, [] { drainMainQueue(); });
    });
  });

  installScanSavePanel();
  ODInterfaceServices services;
  services.alert = ODAlertDialog::runAlert;
  services.savePanel = runSavePanel;
  services.openPanel = runOpenPanel;
  services.presentError = [](const ODError& error) {
    ODAlertRequest request;
    request.message = error.localizedDescription;
    request.informative = error.recoverySuggestion;
    ODAlertDialog::runAlert(request);
  };
  services.hasModalWindow = [] { return QApplication::activeModalWidget() != nullptr; };
  services.showNotice = [](const std::string& title, const std::string& message) {
    // Not modal: a launch a script made, and the windows opened beside it, go on.
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setAccessibleName(QString::fromStdString(title));
    box->setAccessibleDescription(QString::fromStdString(message));
    box->show();
  };
  services.openWithDefaultApplication = [](const std::string& path) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
  };
  services.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
  };
  services.startWatchedProgram = startWatchedProcess;
  services.standardFolder = [](ODStandardFolder kind) {
    const QStringList folders = QStandardPaths::standardLocations(
        kind == ODStandardFolder::desktop ? QStandardPaths::DesktopLocation : QStandardPaths::PicturesLocation);
    return folders.isEmpty() ? std::string() : folders.front().toStdString();
  };
  services.alignImages = runAlignImagesDialog;
  services.showResourcesDialog = showOpenResourcesDialog;
  services.runRemoveMetadataDialog = [] {
    const auto dialog = ODConvertAndModifyRemoveMetadataDialog::convertAndModifyRemoveMetadataDialog();
    return dialog && dialog->runModalForHostWindow(nullptr);
  };
  services.runFirstStepsDialog = runFirstStepsDialogAtLaunch;
  services.runLaunchHelpDialog = runHelpDialogAtLaunch;
  services.showPhotoServicesAccountsManager = showPhotoServicesAccountsManager;
  services.showInBrowser = [](const std::string& folder, const std::string& file) {
    scriptApplication().showInBrowser(folder, file);
  };
  services.activateApplication = [] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window->isWindow()) {
        window->raise();
        window->activateWindow();
        return;
      }
  };
  installInterfaceServices(std::move(services));
  // Collages open in their own windows (while the collage maker is on).
  installCollageWindows();
  // Share > Web Server asks with the application's upload dialog.
  installUploadFilesDialog();

  // The browser's file-icon previews show the desktop theme's icons.
  installFileIcons();
  // The running file operations are shown in the operations palette; the file versions
  // that an earlier run left behind when it ended abruptly go.
  ODFileOperationsPaletteWindow::installFileOperationsPalette();
  ODTemporaryFileVersion::sweepAbandonedVersionsInBackground();
  // Mail attachments kept for the mail program are swept once they are a day old, and
  // the temporaries of copies an earlier run was killed in go.
  std::thread([] {
    sweepOldEMailFolders();
    sweepAbandonedCopies();
  }).detach();

  installImageWindowShell();
  installAdjustmentPanels();
  installSlideShowWindows();
  installSlideShowFileActions();
  // The composer's Export… button and the export presets' format options.
  ODAdjustmentsComposerExport::installAdjustmentsExport();
  // The picture package window, and its rendered pages as new, changed image documents.
  ODPicturePackageDialog::installPicturePackageDialog();
  picturePackageEntry().openPage = [](const ODDataBridgePtr& page, const std::string& name) {
    if (auto* controller = ODDocumentController::sharedDocumentController())
      controller->newDocumentWithImageData(page, name.empty() ? getLocalizedString("Picture Package") : name,
                                           ODNewDocumentOrigin::picturePackage);
  };
  // The adjustments composer's Apply opens its result as a new, untitled image document.
  ODAdjustmentsComposerWindowController::installAdjustmentsComposer(
      [](const ODComposerImagePtr& image, const std::string& name) {
        if (auto* controller = ODDocumentController::sharedDocumentController())
          controller->newDocumentWithImageData(image, name.empty() ? std::string("Untitled") : name,
                                               ODNewDocumentOrigin::composerResult);
      });
  installImageFilterCatalogue();
  // The images acquire plug-ins deliver open as new, edited documents.
  setAcquiredDocumentHook([](std::shared_ptr<ODDocumentData> document, const std::string& name) {
    if (auto* controller = ODDocumentController::sharedDocumentController())
      controller->newDocumentWithImageData(ODImageDocumentDataBridge::createWithDocumentData(std::move(document)), name,
                                           ODNewDocumentOrigin::acquiredImage);
    // A picture delivered while the module works on is kept safe from it as well.
    ODRecoveryCopies::shared().refreshWhileRunning();
  });
  // Before the program calls into a module, the unsaved pictures are written where the
  // next start finds them, should the module bring the program down (they go once the
  // run ended), and the settings with the batch list reach their file. Work that could
  // not be kept is named, with why, and the module runs only when the user says so.
  setPluginRunSafeguard([] {
                          ODRecoveryCopies& copies = ODRecoveryCopies::shared();
                          (void)copies.keepUnsavedWork();
                          saveParameterRecord();
                          if (copies.notKept().empty()) return true;
                          std::string lost;
                          for (const ODRecoveryCopies::NotKept& piece : copies.notKept())
                            lost += "\n\u2022 \u201C" + piece.name + "\u201D: " + piece.reason;
                          HostAlert alert;
                          alert.message = getLocalizedString("Your unsaved work can't be kept safe before the plug-in runs.");
                          alert.informative =
                              getLocalizedString("Should the plug-in end Ordalith, the unsaved changes of these would be "
                                                 "lost:") +
                              lost + "\n\n" + getLocalizedString("Save them first, or run the plug-in anyway.");
                          alert.buttons = {getLocalizedString("Cancel"), getLocalizedString("Run Anyway")};
                          const bool run = askCoreAlert(alert) == 1;
                          if (!run) copies.letGo();
                          return run;
                        },
                        [] { ODRecoveryCopies::shared().letGo(); });
  // Batch functions stored without their names, controllers or descriptions find them in
  // the catalogue of functions.
  installBatchFunctions();
  ODMenuHelper::installCatalogFormats();
  registerFilterBatchFunction();
  registerCoreDialogImplementer();
  // The rectangle selection tool's double click opens its options for the front image.
  ODToolboxPalette::setSelectionOptionsRunner([](const std::shared_ptr<ODImageDocumentDataBridge>& data) {
    ODSelectionOptionsDialog::selectionOptionsDialogWithDocumentData(data)->runModalForHostWindow(nullptr);
  });
  // The transparency tool's double click chooses the front image's transparent colour.
  ODToolboxPalette::setTransparencySettingsRunner([](const std::shared_ptr<ODImageDocumentDataBridge>& data) {
    ODTransparencyDialog::transparencyDialogWithDocumentData(data)->runModalForHostWindow(nullptr);
  });
  ODToolboxPalette::setSlicePaletteRunner([](const std::shared_ptr<ODImageDocumentDataBridge>& data) { showSlicePaletteForImage(data); });

  installBrowserWindows();
  // The browser's (and the scripts') FTP upload of files.
  installFTPUploader();
  // Cameras: the browsers' "Devices" folder, its transfers and deletes, and "Browse" in
  // the connected-camera question (the newest browser shows the camera, one is opened
  // when there is none).
  installCameraDevicesFolder();
  installGooglePhotosFolder();
  installFlickrFolder();
  installLocrFolder();
  installDPhotoFolder();
  // The photo applications' libraries chosen in the settings, for the folder tree's
  // "Aperture" and "iPhoto" entries.
  ODGeneralPhotoAppLibrayItem::setAlternativePathProvider([](const std::string& name) {
    ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
    return name == "alternativeIPhotoLibraryPath" ? access.alternativeIPhotoLibraryPath()
                                                  : access.alternativeApertureLibraryPath();
  });
  installCameraFileOperations();
  installCameraFileItemInformation();
  // The program chosen in the download settings, run over the downloaded files.
  installCameraImportProgramProvider(
      [] { return ODFolderAccessController::sharedFolderAccessController().importCameraApplyAppleScriptURL(); });
  installCameraImportBar();
  ODCaptureDeviceListener::setBrowseDeviceHandler([](const ODCameraDevice::Ptr& device) {
    ODDocumentController* controller = ODDocumentController::sharedDocumentController();
    if (!controller) return;
    if (controller->browsers().empty() && !controller->addNewBrowser(false, std::nullopt)) return;
    if (controller->browsers().empty()) return;
    const auto& browser = controller->browsers().back();
    browser->setCurrentDevice(device.get());
    browser->showWindow();
  });
  ODImageDocument::setWindowControllerFactory(
      [](ODImageDocument& document) -> ODWindowControllerPtr {
        // A document whose data is a movie plays in a movie window.
        if (document.documentData() && document.documentData()->movie())
          return std::make_shared<ODMovieDocumentWindowContoller>(document);
        return std::make_shared<ODImageDocumentWindowController>();
      });
}

void registerCoreDialogImplementer() {
  auto dialogs = std::make_shared<ODBExternalDialogImplementer>();
  // The core's question before a save (JPEG and JPEG 2000 when the user asked for it):
  // the format's option dialog, with no host window; a refusal ends the export.
  dialogs->showFormatOptionDialog =
      [](const std::shared_ptr<ODImageDocumentData>& document, SInt32 formatType, bool isGlobal, bool isForSelection) {
        const bool confirmed = ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(
            nullptr, std::dynamic_pointer_cast<ODImageDocumentDataBridge>(document), int(formatType), isGlobal,
            isForSelection);
        if (!confirmed)
          ODNotificationCenter::defaultCenter().postNotificationName("ODExportDialogWasCanceledNotification");
        return confirmed;
      };

  // The rotation question and the movie-to-movie settings, with no host window.
  dialogs->showPrepareJPEGRotationDialog = [] { return ODPrepareJPEGRotationDialog::askForRotation(); };
  dialogs->showMovieToMovieSettingsDialog = [] {
    return ODMovieToMovieSettingsDialog::movieToMovieSettingsDialogWithStorage(standardOptionsStorage())
                   ->runModalForHostWindow(nullptr)
               ? 1
               : 2;
  };
  // How a movie is turned into frames when it is saved or converted as images; a
  // cancel ends the export.
  dialogs->showMovieExportDialog = [](SInt32 frames, bool allowsStillImage) {
    int answer = 2;
    runOnMainThreadSync([&] { answer = ODMovieExportDialog::askAndStore(frames, allowsStillImage); });
    if (answer != 1) ODNotificationCenter::defaultCenter().postNotificationName("ODExportDialogWasCanceledNotification");
    return SInt32(answer);
  };
  // The conversion preferences ask the same question with the still frame offered.
  setMovieBehaviourHandler([](QWidget* host) { ODMovieExportDialog::askAndStore(0, true, host); });
  // The destination of Image > Save for Web….
  installSaveForWebPanel(*dialogs);
  // A file no reader recognised, then the layout of its bytes as raw pixels; the reader
  // may ask from a worker, the dialogs run on the main thread.
  dialogs->showUnknownFileFormatDialog = [](const std::string& fileName, const UInt8* data, SInt64 length) {
    SInt64 answer = 1;
    runOnMainThreadSync([&] { answer = ODUnknownFileFormatDialog::ask(fileName, data, length); });
    return answer;
  };
  dialogs->showDICOMImportDialog = [](int mode, SInt32 centreFile, SInt32 widthFile, double centreOpen,
                                      double widthOpen, DICOMPreviewRecord* record, ODDocumentData*, bool* useDefault,
                                      bool* useEntered) {
    int answer = 2;
    runOnMainThreadSync([&] {
      answer = ODDICOMImportDialog::ask(mode, centreFile, widthFile, centreOpen, widthOpen, record, useDefault,
                                        useEntered);
    });
    return answer;
  };
  dialogs->showPDFImportDialog = [] {
    SInt64 answer = 2;
    runOnMainThreadSync([&] { answer = ODPDFImportDialog::ask(); });
    return answer;
  };
  // The development settings of a camera raw file, asked by the raw reader.
  dialogs->showRAWImportDialog = [](const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight) {
    int answer = 2;
    runOnMainThreadSync([&] { answer = ODRAWImportDialog::ask(&record, exifWidth, exifHeight); });
    return answer;
  };
  // The area and scale of a wavelet image too large to read whole.
  dialogs->showECWImportDialog = [](const FSRef* file, SInt64 fileType, SInt64 width, SInt64 height,
                                    bool isGrayscale, SInt64* downsample, SInt64* cropLeft, SInt64* cropRight,
                                    SInt64* cropTop, SInt64* cropBottom) {
    SInt64 answer = 2;
    runOnMainThreadSync([&] {
      answer = ODECWImportDialog::ask(file, OSType(fileType), width, height, isGrayscale, downsample, cropLeft,
                                      cropRight, cropTop, cropBottom);
    });
    return answer;
  };
  // A MrSID file without the decoder: the plug-in it needs, and its download page when
  // an address is set ("mrSIDPluginDownloadAddress"; none by default, then no button).
  dialogs->showPluginRequiredImportDialog = [](const std::string& fileName) {
    SInt64 answer = 1;
    runOnMainThreadSync([&] {
      const auto localizedText = [](const char* text) { return QString::fromStdString(getLocalizedString(text)); };
      ODBContextManager* context = ODBContextManager::sharedInstance();
      ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
      const std::string address = defaults ? defaults->stringForKey("mrSIDPluginDownloadAddress") : std::string();
      ODAlertRequest request;
      request.title = localizedText("mrSID Plug-in Required").toStdString();
      request.message =
          localizedText("The import of file %1 in the mrSID format, a free plugin is required")
              .arg(QString::fromStdString(fileName))
              .toStdString();
      if (address.empty()) {
        request.informative = localizedText("MrSID pictures are decoded by GDAL's MrSID driver, which is not "
                                            "installed. Put the driver (gdal_MrSID.so) into %1 or into GDAL's "
                                            "plug-in folder, then open the file again.")
                                  .arg(QString::fromStdString(getSupportFolderURL(4)))
                                  .toStdString();
      } else {
        request.informative = (localizedText("You can download the plugin at: ") + QString::fromStdString(address))
                                  .toStdString();
        request.alternateButton = localizedText("Go to Download Page").toStdString();
      }
      if (ODAlertDialog::runAlert(request) == kODAlertAlternateReturn) answer = 2;
      // The notice is the open's one report, whichever button ended it: no "couldn't be
      // opened" follows.
      ODNotificationCenter::defaultCenter().postNotificationName("ODImportDialogWasCanceledNotification");
    });
    return answer;
  };
  // The width of headerless YUV frame data; the height follows from the data's length.
  dialogs->showYUVImportDialog = [](SInt64 width, SInt64 kind, SInt64 fileLength, SInt64* imageWidth,
                                    SInt64* imageHeight) {
    SInt64 answer = 2;
    runOnMainThreadSync(
        [&] { answer = ODYUVImportDialog::ask(width, int(kind), fileLength, imageWidth, imageHeight); });
    return answer;
  };
  dialogs->showUnknownRAWImportDialog = [](RawImportRecord* record) {
    SInt64 answer = 2;
    runOnMainThreadSync([&] { answer = ODUnknownRawImportDialog::ask(record); });
    return answer;
  };
  // One answerer for every group; the requests it leaves unset get their defaults.
  for (const char* key : kODBExternalDialogGroupKeys) ODBExternalDialogManager::sharedInstance().setImplementer(dialogs, key);
}

void removeCoreDialogImplementer() {
  for (const char* key : kODBExternalDialogGroupKeys) ODBExternalDialogManager::sharedInstance().removeImplementerForKey(key);
}

}  // namespace od
