#include "Controllers/ImageWindow/ODImageWindowNavigation.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Controllers/ImageWindow/ODFolderStep.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstImage = "You reached the first image in the folder.";
constexpr const char* kLastImage = "You reached the last image in the folder.";
constexpr const char* kReplaceURL = "replaceURL";
constexpr const char* kChangingImageData = "changingImageData";

ODImageDocument* imageDocument(ODImageDocumentWindowController& window) {
  return dynamic_cast<ODImageDocument*>(window.document());
}

bool standardFlag(const char* key) { return UserDefaults::standardUserDefaults().boolForKey(key); }
bool hasStandardValue(const char* key) { return !UserDefaults::standardUserDefaults().objectForKey(key).isNull(); }
std::int64_t optionInteger(const char* key) {
  ODUserDefaultsBridge* prefs = ODUserDefaults::sharedUserDefaults();
  return prefs ? prefs->integerForKey(key) : 0;
}

void notice(ODImageDocumentWindowController& window, const std::string& message, const std::string& detail = {}) {
  runImageWindowNotice(window, localizedText(message), detail);
}

/// A running special mode is ended before the image changes: a layer transform is put
/// back, other modes stop without applying.
void leaveSpecialModeBeforeNavigation(ODImageDocumentWindowController& window) {
  if (window.state().isSpecialModeTurnedOn()) cancelSpecialMode(window);
}

/// "photo 1.jpg", "photo 2.jpg" … : the first name not yet in the folder.
std::string freeNameIn(const fs::path& folder, const fs::path& name) {
  std::error_code ec;
  if (!fs::exists(folder / name, ec)) return name.string();
  const std::string stem = name.stem().string(), ext = name.extension().string();
  for (long n = 1;; ++n) {
    const std::string candidate = stem + " " + std::to_string(n) + ext;
    if (!fs::exists(folder / candidate, ec)) return candidate;
  }
}

/// Makes the subfolder when it is missing; false after showing the error.
bool ensureSubfolder(ODImageDocumentWindowController& window, const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::create_directory(folder, ec) && !ec) return true;
  notice(window, "The folder could not be created.", folder.string() + ": " + ec.message());
  return false;
}

void afterReplacement(QPointer<ODImageDocumentWindowController> window, bool resize) {
  if (!window) return;
  ODImageWindowState& state = window->state();
  if (resize && hasStandardValue("ODWindowResizeAfterNextPrevious") && standardFlag("ODWindowResizeAfterNextPrevious") &&
      !(window->window() && window->window()->isFullScreen()))
    QTimer::singleShot(500, window.data(), [window] {
      if (window) window->state().fitWindowSizeToImage();
    });
  if (resize && standardFlag("ODFitImageToWindowAfterResizing")) state.zoomAtWindowSize();
}

/// Replaces the document by the file and keeps the zoom as asked.
bool replaceWith(ODImageDocumentWindowController& window, const std::string& path, double xFactor, double yFactor,
                 bool resize) {
  ODImageDocument* document = imageDocument(window);
  ODDocumentController* controller = ODDocumentController::sharedDocumentController();
  if (!document || !controller) return false;
  if (!controller->replaceDocument(document, path)) return false;
  if (!standardFlag("ODApplyDefaultDisplayBehaviour"))
    if (auto data = window.state().imageDocumentData()) {
      data->setDisplayXFactor(xFactor);
      data->setDisplayYFactor(yFactor);
    }
  afterReplacement(&window, resize);
  return true;
}

/// Steps to the file on the main queue, after the current turn.
void stepLater(ODImageDocumentWindowController& window, const std::string& path) {
  QPointer<ODImageDocumentWindowController> guard(&window);
  QTimer::singleShot(0, &window, [guard, path] {
    if (guard) changeImageDataWithDataAtPath(*guard, path);
  });
}

void step(ODImageDocumentWindowController& window, int direction) {
  const std::optional<std::string> target = imageWindowStepPath(window, direction);
  if (!target) {
    notice(window, direction < 0 ? kFirstImage : kLastImage);
    return;
  }
  ODDocument* document = window.document();
  if (optionInteger("isOptionsNextAndPreviousSaveFile") != 0 && !standardFlag("ODSupportAutoSave")) {
    // Saving before the step takes the mode's result first, the mode staying on.
    if (window.state().isSpecialModeTurnedOn()) {
      applySpecialMode(window, false);
      window.waitForJob();
    }
    if (document && document->isDocumentEdited() && !saveImageByOptions(window)) return;
  } else if (!canChangeImageDataWithDataAtPath(window, *target)) {
    // The mode's question decides (and steps itself after Apply or Don't Apply).
    return;
  }
  stepLater(window, *target);
}

void saveAndNext(ODImageDocumentWindowController& window) {
  const std::optional<std::string> target = imageWindowStepPath(window, +1);
  leaveSpecialModeBeforeNavigation(window);
  // The image is saved whether or not it has changes.
  if (!saveImageByOptions(window)) return;
  if (!target) {
    notice(window, kLastImage);
    return;
  }
  stepLater(window, *target);
}

void removeAndNext(ODImageDocumentWindowController& window) {
  ODImageDocument* document = imageDocument(window);
  if (!document || document->fileURL().empty()) return;
  const std::optional<std::string> target = imageWindowStepPath(window, +1);
  const std::string path = document->fileURL();
  auto data = window.state().imageDocumentData();
  const double x = data ? data->displayXFactor() : 1, y = data ? data->displayYFactor() : 1;
  leaveSpecialModeBeforeNavigation(window);
  // The changes go with the file: no question is asked.
  document->updateChangeCount(kODChangeCleared);
  FSRef ref{};
  OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr);
  if (err == noErr) err = standardFlag("ODDeleteAndNextDelete") ? deleteFSRef(&ref) : moveFSRefToTrash(&ref);
  if (err != noErr) {
    // The file is still there: the window stays on it.
    notice(window, "The file could not be removed.", path + " (" + std::to_string(err) + ")");
    return;
  }
  if (target && replaceWith(window, *target, x, y, false)) return;
  document->updateChangeCount(kODChangeCleared);
  document->close();
}

}  // namespace

std::optional<std::string> imageWindowStepPath(ODImageDocumentWindowController& window, int direction) {
  ODDocument* document = window.document();
  if (!document || document->fileURL().empty()) return std::nullopt;
  return folderStepPath(document->fileURL(), direction, folderStepOptionsFromPreferences());
}

bool performNavigationAction(ODImageDocumentWindowController& window, std::string_view action) {
  if (action == "previousImage:")
    step(window, -1);
  else if (action == "nextImage:")
    step(window, +1);
  else if (action == "saveAndNextImage:")
    saveAndNext(window);
  else if (action == "removeAndNextImage:")
    removeAndNext(window);
  else
    return false;
  return true;
}

bool saveImageByOptions(ODImageDocumentWindowController& window) {
  ODImageDocument* document = imageDocument(window);
  if (!document || document->fileURL().empty()) return false;
  const fs::path current = document->fileURL();

  // The format: the options' own, or the file's when it is kept and has one.
  std::optional<ODSaveFormat> format = saveFormatForIndex(int(optionInteger("optionsFileFormat")));
  if (standardFlag("ODOperatorKeepOriginalFileFormatIfPossible") || !format || format->extensions.empty())
    if (auto own = saveFormatForFileName(current.filename().string())) format = own;
  if (!format || format->extensions.empty()) {
    notice(window, "The image could not be saved.", "No format to save it in.");
    return false;
  }
  fs::path target = current;
  target.replace_extension(format->extensions.front());
  const fs::path name = target.filename();
  const fs::path folder = target.parent_path();

  fs::path movedOriginal;
  switch (optionInteger("optionsSaveLocations")) {
    case 1: {
      const fs::path modified = folder / localizedText("Modified");
      if (!ensureSubfolder(window, modified)) return false;
      target = modified / name;
      break;
    }
    case 2: {
      const fs::path original = folder / localizedText("Original");
      if (!ensureSubfolder(window, original)) return false;
      const fs::path moved = original / freeNameIn(original, current.filename());
      // A hard link never replaces what is there; the old name goes once it holds.
      if (::link(current.c_str(), moved.c_str()) != 0 || ::unlink(current.c_str()) != 0) {
        notice(window, "The original file could not be moved.", moved.string());
        return false;
      }
      movedOriginal = moved;
      break;
    }
    case 3: {
      // The folder is kept by the folder access store (a bookmark, not a plain text). A
      // folder that is gone stops the save: writing in place would replace the original.
      const std::optional<std::string> chosen =
          ODFolderAccessController::sharedFolderAccessController().pathForKey("ODOptionsSaveToLocation", std::nullopt);
      std::error_code ec;
      if (!chosen || chosen->empty() || !fs::is_directory(*chosen, ec)) {
        notice(window, "The image could not be saved.", "The folder chosen in the window options is not there.");
        return false;
      }
      target = fs::path(*chosen) / name;
      break;
    }
    default:
      break;
  }

  // Over the shown file itself: another program's change to it since is not lost unasked.
  if (target == current && !document->mayWriteOverChangedFile()) return false;
  ODUserDefaultsBridge* prefs = ODUserDefaults::sharedUserDefaults();
  const std::int64_t kept = prefs ? prefs->integerForKey("lastSaveFileTypeIndex") : 0;
  if (prefs) prefs->setValueForKey(PropertyValue(std::int64_t(format->index)), "lastSaveFileTypeIndex");
  ODError error;
  const ODSaveOperationType operation = target == current ? kODSaveOperation : kODSaveToOperation;
  const bool saved = document->saveToURL(target.string(), format->extensions.front(), operation, &error);
  if (prefs) prefs->setValueForKey(PropertyValue(kept), "lastSaveFileTypeIndex");
  if (!saved) {
    // A failed write stops the step and says so; the window keeps its image and changes,
    // and a file moved aside for it goes back.
    if (!movedOriginal.empty() && ::link(movedOriginal.c_str(), current.c_str()) == 0) ::unlink(movedOriginal.c_str());
    document->presentError(error);
    return false;
  }
  document->updateChangeCount(kODChangeCleared);
  return true;
}

void changeImageDataWithDataAtPath(ODImageDocumentWindowController& window, const std::string& path) {
  ODImageDocument* document = imageDocument(window);
  if (!document) return;
  auto data = window.state().imageDocumentData();
  const double x = data ? data->displayXFactor() : 1, y = data ? data->displayYFactor() : 1;
  // replaceURL: the file waiting for the close question's answer; while one waits, further
  // steps (a held key) are not queued behind it.
  if (!window.property(kReplaceURL).toString().isEmpty()) return;
  // A running mode goes over to the next image and is prepared again there.
  const std::int32_t kind = data ? data->specialToolKind() : 0;
  const bool carried = kind != 0 && kind != -1;
  window.setProperty(kReplaceURL, QString::fromStdString(path));
  // changingImageData: the window's data are being replaced; the mode's close guard lets
  // the document go without its question.
  window.setProperty(kChangingImageData, true);
  QPointer<ODImageDocumentWindowController> guard(&window);
  auto refused = [guard, carried, kind] {
    if (!guard) return;
    guard->setProperty(kReplaceURL, QString());
    guard->setProperty(kChangingImageData, false);
    if (carried && kind == 11) transformLayerModePrepare(*guard);
  };
  // The document may close only after its own question (save, don't save, cancel); the
  // replacement then runs on the main queue, outside the document's call.
  document->canCloseDocumentWithDelegate([guard, path, x, y, carried, kind, refused](ODDocument*, bool shouldClose) {
    if (!guard) return;
    if (!shouldClose) {
      refused();
      return;
    }
    QTimer::singleShot(0, guard.data(), [guard, path, x, y, carried, kind, refused] {
      if (!guard) return;
      guard->setProperty(kChangingImageData, true);
      const bool replaced = replaceWith(*guard, path, x, y, true);
      if (!guard) return;
      guard->setProperty(kChangingImageData, false);
      guard->setProperty(kReplaceURL, QString());
      if (!replaced) {
        refused();
        return;
      }
      if (!carried) return;
      guard->state().setSpecialToolKind(kind);
      specialModeImageDataDidChange(*guard);
    });
  });
}

void addGoMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  QMenu* go = imageWindowTopMenu(bar, QObject::tr("Go"), 950);
  struct Item {
    const char* title;
    const char* action;
    QKeySequence key;
  };
  const Item items[] = {
      {"Previous Image", "previousImage:", QKeySequence(Qt::CTRL | Qt::Key_Left)},
      {"Next Image", "nextImage:", QKeySequence(Qt::CTRL | Qt::Key_Right)},
      {"Save and Next Image", "saveAndNextImage:", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
      {"Remove and Next Image", "removeAndNextImage:", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
  };
  for (const Item& item : items) {
    addImageCommandItem(go, QObject::tr(item.title), item.action, 0, currentWindow);
    go->actions().back()->setShortcut(item.key);
  }
}

}  // namespace od
