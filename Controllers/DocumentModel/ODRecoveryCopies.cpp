#include "Controllers/DocumentModel/ODRecoveryCopies.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

namespace {

// The TIFF format of the save formats' list.
constexpr std::int32_t kTIFFFormat = 3;

std::string recoveryStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::string();
  return std::string(home) + "/.local/state";
}

// A name a file may carry: no folder separators, nothing hidden.
std::string fileNamePart(std::string name) {
  std::replace(name.begin(), name.end(), '/', '-');
  while (!name.empty() && name.front() == '.') name.erase(name.begin());
  if (name.size() > 120) name.resize(120);
  return name.empty() ? std::string("Untitled") : name;
}

}  // namespace

ODRecoveryCopies& ODRecoveryCopies::shared() {
  static ODRecoveryCopies copies;
  return copies;
}

std::string ODRecoveryCopies::folder() {
  const std::string state = recoveryStateFolder();
  if (state.empty()) return std::string();
  const std::filesystem::path path = std::filesystem::path(state) / "Ordalith" / "Unsaved Pictures";
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return std::filesystem::is_directory(path, ec) ? path.string() : std::string();
}

std::size_t ODRecoveryCopies::keepUnsavedDocuments() {
  auto* controller = ODDocumentController::sharedDocumentController();
  const std::string where = folder();
  if (!controller || where.empty()) return 0;
  std::vector<std::string> written;
  std::size_t number = 0;
  for (const ODDocumentPtr& document : controller->documents()) {
    auto image = std::dynamic_pointer_cast<ODImageDocument>(document);
    if (!image || !image->documentData() || !image->isDocumentEdited()) continue;
    const std::string path = (std::filesystem::path(where) / (std::to_string(long(::getpid())) + "-" +
                                                              std::to_string(++number) + " " +
                                                              fileNamePart(image->displayName()) + ".tiff"))
                                 .string();
    // Written beside, then renamed over: a copy is whole or not there.
    const std::string partial = (std::filesystem::path(where) / ("." + std::filesystem::path(path).filename().string()))
                                    .string();
    std::error_code ec;
    if (ODSaverBridge::writeDocumentData(image->documentData().get(), partial, kTIFFFormat)) {
      std::filesystem::rename(partial, path, ec);
      if (!ec) written.push_back(path);
    }
    if (ec || !std::filesystem::exists(path, ec)) std::filesystem::remove(partial, ec);
  }
  std::vector<std::string> earlier;
  {
    std::lock_guard lock(mutex_);
    earlier.swap(written_);
    written_ = written;
    running_ = true;
  }
  // The copies of an earlier moment of this run that were not written again.
  std::error_code ec;
  for (const std::string& path : earlier)
    if (std::find(written.begin(), written.end(), path) == written.end()) std::filesystem::remove(path, ec);
  return written.size();
}

void ODRecoveryCopies::letGo() {
  std::vector<std::string> written;
  {
    std::lock_guard lock(mutex_);
    written.swap(written_);
    running_ = false;
  }
  std::error_code ec;
  for (const std::string& path : written) std::filesystem::remove(path, ec);
}

void ODRecoveryCopies::refreshWhileRunning() {
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  if (running) (void)keepUnsavedDocuments();
}

std::vector<std::string> ODRecoveryCopies::leftovers() {
  const std::string where = folder();
  std::vector<std::string> found;
  if (where.empty()) return found;
  const std::string own = std::to_string(long(::getpid())) + "-";
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = item.path().filename().string();
    if (name.empty() || name[0] == '.' || item.path().extension() != ".tiff" || name.rfind(own, 0) == 0) continue;
    found.push_back(item.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void ODRecoveryCopies::offerLeftovers() {
  const std::vector<std::string> copies = leftovers();
  if (copies.empty()) return;
  ODAlertRequest question;
  question.message = copies.size() == 1 ? "A picture with unsaved changes was kept when a plug-in ended Ordalith."
                                        : std::to_string(copies.size()) +
                                              " pictures with unsaved changes were kept when a plug-in ended Ordalith.";
  question.informative = "Open shows them again as new, unsaved pictures. Keep leaves them in \u201C" + folder() +
                         "\u201D for the next start. Delete throws them away.";
  question.defaultButton = "Open";
  question.alternateButton = "Delete";
  question.otherButton = "Keep";
  const int answer = interfaceServices().alert(question);
  std::error_code ec;
  if (answer == kODAlertAlternateReturn) {
    for (const std::string& path : copies) std::filesystem::remove(path, ec);
    return;
  }
  if (answer != kODAlertDefaultReturn) return;
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return;
  for (const std::string& path : copies) {
    ODError error;
    auto opened = std::dynamic_pointer_cast<ODImageDocument>(controller->openDocumentWithContentsOfURL(path, false, &error));
    if (!opened) {
      if (!isCancellation(error)) interfaceServices().presentError(error);
      continue;
    }
    // The picture's own name, without the copy's number in front.
    std::string name = std::filesystem::path(path).stem().string();
    if (const std::size_t blank = name.find(' '); blank != std::string::npos) name = name.substr(blank + 1);
    const ODImageDocumentPtr copy = controller->makeDocumentCopy(opened.get(), controller->availableDocumentNameForBaseName(name));
    opened->close();
    // The copy went into a new, unsaved picture: the file is no longer needed.
    if (copy) std::filesystem::remove(path, ec);
  }
}

}  // namespace od
