#include "Controllers/App/ODQtInterface.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMetaObject>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODFileIcons.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Controllers/Windows/ODNoteDialog.h"
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"

namespace od {

namespace {

QString filterOf(const ODSaveFormat& format) {
  QStringList patterns;
  for (const std::string& e : format.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(e);
  return QString::fromStdString(format.name) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
}

void runOnMainThread(const std::function<void()>& work) {
  if (isMainThread() || !qApp) {
    work();
    return;
  }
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

/// The MIME formats a pasteboard type is carried under: its own name (so that our own
/// types and the system's come back as written) and, for the system's kinds, their MIME
/// type for other programs.
QStringList mimeFormatsOfPasteboardType(const std::string& type) {
  QStringList formats{QString::fromStdString(type)};
  if (const std::string mime = mimeTypeOfPasteboardType(type); !mime.empty()) formats << QString::fromStdString(mime);
  return formats;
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
      const QMimeData* mime = mimeData();
      if (!mime) return;
      const auto add = [&](const std::string& type) {
        if (std::find(held.begin(), held.end(), type) == held.end()) held.push_back(type);
      };
      for (const QString& format : mime->formats()) add(pasteboardTypeOfFormat(format));
      if (mime->hasText()) add(kODPasteboardTypeString);
      // Another program's bitmap without a file form is offered as PNG.
      if (mime->hasImage()) add(kODPasteboardTypePNG);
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
      if (!dragData_) QGuiApplication::clipboard()->setMimeData(mime);
    });
  }

 private:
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

void runProgressWindow(const std::shared_ptr<ODProgressWindowController>& controller) {
  if (!controller) return;
  QProgressDialog dialog;
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(0);
  auto show = [&dialog, weak = std::weak_ptr(controller)] {
    auto c = weak.lock();
    if (!c) return;
    dialog.setLabelText(QString::fromStdString(c->title()));
    if (c->isIndeterminate()) {
      dialog.setRange(0, 0);
    } else {
      dialog.setRange(0, 100);
      dialog.setValue(int(std::clamp<SInt64>(c->progressValue(), 0, 100)));
    }
  };
  controller->setChangeHandler(show);
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [weak = std::weak_ptr(controller)] {
    if (auto c = weak.lock()) c->stopProgress();
  });
  controller->awakeFromNib();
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
  const QStringList files = QFileDialog::getOpenFileNames(nullptr, QObject::tr("Open"), QString(), QString(), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
  if (files.isEmpty()) return std::nullopt;
  ODOpenPanelAnswer answer;
  for (const QString& f : files) answer.paths.push_back(f.toStdString());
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

ODSavePanel::ODSavePanel(const ODSavePanelRequest& request)
    : QFileDialog(static_cast<QWidget*>(request.hostWindow), QString::fromStdString(request.title)) {
  setAcceptMode(QFileDialog::AcceptSave);
  setOption(QFileDialog::DontUseNativeDialog);
  // The panel asks itself, once the name carries its extension.
  setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = savePanelNameFilters();
  setNameFilters(filters);
  for (const QString& f : filters)
    if (saveFormatIndexOfNameFilter(f) == request.formatIndex) selectNameFilter(f);
  if (!request.directory.empty()) setDirectory(QString::fromStdString(request.directory));
  const std::string name = std::filesystem::path(request.suggestedName).stem().string();
  selectFile(QString::fromStdString(name.empty() ? request.suggestedName : name));
}

void ODSavePanel::accept() {
  const QStringList files = selectedFiles();
  std::error_code ec;
  if (files.isEmpty() || std::filesystem::is_directory(files.front().toStdString(), ec)) {
    QFileDialog::accept();  // no name yet, or a folder to go into
    return;
  }
  const std::string typed = files.front().toStdString();
  // A typed extension of a format this build writes chooses that format; otherwise the
  // selected filter's format gives the file its extension.
  const auto typedFormat = saveFormatForFileName(typed);
  const int formatIndex = typedFormat ? typedFormat->index : saveFormatIndexOfNameFilter(selectedNameFilter());
  const std::string path = pathWithFormatExtension(typed, formatIndex);
  if (std::filesystem::exists(path, ec)) {
    ODAlertRequest question;
    question.hostWindow = this;
    question.message = "\u201C" + std::filesystem::path(path).filename().string() +
                       "\u201D already exists. Do you want to replace it?";
    question.informative =
        "A file with the same name already exists in this folder. Replacing it will overwrite its current contents.";
    question.defaultButton = "Cancel";
    question.alternateButton = "Replace";
    if (interfaceServices().alert(question) != kODAlertAlternateReturn) return;
  }
  if (path != typed) selectFile(QString::fromStdString(path));
  answer_ = ODSavePanelAnswer{path, formatIndex};
  QFileDialog::accept();
  if (result() != QDialog::Accepted) answer_.reset();
}

std::shared_ptr<ODPasteboard> newDragPasteboard(QMimeData* data) {
  return data ? std::make_shared<ODQtPasteboard>(data) : nullptr;
}

void installQtInterface() {
  HostServices host;
  host.alert = [](const HostAlert& alert) {
    ODAlertRequest request;
    request.message = alert.message;
    request.informative = alert.informative;
    if (!alert.buttons.empty()) request.defaultButton = alert.buttons[0];
    if (alert.buttons.size() > 1) request.alternateButton = alert.buttons[1];
    if (alert.buttons.size() > 2) request.otherButton = alert.buttons[2];
    switch (ODAlertDialog::runAlert(request)) {
      case kODAlertDefaultReturn: return 0;
      case kODAlertAlternateReturn: return 1;
      default: return 2;
    }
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
  // The core's requests for a dialog of the interface.
  host.dialogRequest = [](const std::string& dialog, const std::string&) {
    if (dialog == "ODDownloadGeonamesDialog") return runDownloadGeonamesDialog();
    return 0;
  };
  installHostServices(std::move(host));

  // Every copy and paste of the program goes through the system clipboard.
  installGeneralPasteboard(std::make_shared<ODQtPasteboard>());

  // Work queued for the document model runs from the event loop.
  setMainQueueWakeUp([] { postToMainThread([] { drainMainQueue(); }); });
  // Delayed calls: a single-shot timer on the main thread drains once the delay has passed.
  setMainQueueTimer([](std::chrono::milliseconds delay) {
    postToMainThread([delay] { QTimer::singleShot(delay, [] { drainMainQueue(); }); });
  });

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
  services.openWithDefaultApplication = [](const std::string& path) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
  };
  services.startProgram = [](const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
  };
  services.standardFolder = [](ODStandardFolder kind) {
    const QStringList folders = QStandardPaths::standardLocations(
        kind == ODStandardFolder::desktop ? QStandardPaths::DesktopLocation : QStandardPaths::PicturesLocation);
    return folders.isEmpty() ? std::string() : folders.front().toStdString();
  };
  installInterfaceServices(std::move(services));

  // The browser's file-icon previews show the desktop theme's icons.
  installFileIcons();

  ODImageDocument::setWindowControllerFactory(
      [](ODImageDocument&) -> ODWindowControllerPtr { return std::make_shared<ODImageDocumentWindowController>(); });
}

}  // namespace od
