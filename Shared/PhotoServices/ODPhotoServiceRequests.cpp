#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

std::string formatStatus(const std::string& format, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (c == '@' || c == 'd') {
        out += next < args.size() ? args[next] : std::string();
        ++next;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

namespace {
std::mutex gNoticeMutex;
ODUploadNoticeSink& noticeSink() {
  static ODUploadNoticeSink sink;
  return sink;
}
}  // namespace

void setUploadNoticeSink(ODUploadNoticeSink sink) {
  std::lock_guard<std::mutex> lock(gNoticeMutex);
  noticeSink() = std::move(sink);
}

void deliverUploadNotice(const std::string& title, const std::string& subtitle, const std::string& text) {
  ODUploadNoticeSink sink;
  {
    std::lock_guard<std::mutex> lock(gNoticeMutex);
    sink = noticeSink();
  }
  if (sink) sink(title, subtitle, text);
}

ODUploadRequest::ODUploadRequest(std::vector<ODUploadItem> items) : fileItems_(std::move(items)) {
  status_ = getLocalizedString("Ready to start");
}

std::string ODUploadRequest::requestTitle() const {
  if (fileItems_.size() == 1) {
    auto it = fileItems_.front().find(kODRequestFilePathKey);
    const std::string name =
        it == fileItems_.front().end() ? std::string() : std::filesystem::path(it->second).filename().string();
    return formatStatus(getLocalizedString("Uploading %@"), {name});
  }
  return formatStatus(getLocalizedString("Uploading %d files"), {std::to_string(fileItems_.size())});
}

std::string uploadItemValue(const ODUploadItem& item, const char* key) {
  auto it = item.find(key);
  return it == item.end() ? std::string() : it->second;
}

void removeUploadTemporaryFile(ODUploadItem& item) {
  auto it = item.find(kODRequestTempFilePathKey);
  if (it == item.end()) return;
  ::unlink(it->second.c_str());
  item.erase(it);
}

std::optional<ODUploadSource> uploadSourceForFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ODUploadSource source;
  if (std::uint64_t(st.st_size) > kODInMemoryUploadLimit) {
    source.path = path;
    return source;
  }
  UserFileInput in(path, std::ios::binary);
  source.bytes.assign(std::size_t(st.st_size), '\0');
  in.read(source.bytes.data(), std::streamsize(source.bytes.size()));
  if (!in || in.gcount() != std::streamsize(source.bytes.size())) return std::nullopt;
  return source;
}

void ODUploadRequest::showUploadProgress(std::uint64_t sent, std::uint64_t total) {
  if (total == 0) return;
  const std::uint64_t percent = std::min(sent, total) * 100 / total;
  setStatus(formatStatus(getLocalizedString("Uploading file #%d: %d%%"),
                         {std::to_string(currentItem_ + 1), std::to_string(percent)}));
}

void ODUploadRequest::setUploadFailure(const std::string& reason) {
  std::string name;
  if (currentItem_ >= 0 && std::size_t(currentItem_) < fileItems_.size()) {
    const ODUploadItem& item = fileItems_[std::size_t(currentItem_)];
    name = uploadItemValue(item, kODRequestFileNameKey);
    if (name.empty()) name = std::filesystem::path(uploadItemValue(item, kODRequestFilePathKey)).filename().string();
  }
  std::string why = reason.empty() ? getLocalizedString("Request failed") : reason;
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  setStatus(formatStatus(getLocalizedString("\"%@\" could not be uploaded: %@. %d of %d files arrived."),
                         {name, why, std::to_string(std::max<std::int64_t>(currentItem_, 0)),
                          std::to_string(fileItems_.size())}));
}

void ODUploadRequest::setStatus(const std::string& status) {
  status_ = status;
  announce();
}
void ODUploadRequest::setInProgress(bool on) {
  inProgress_ = on;
  announce();
}
void ODUploadRequest::setCompletedOK(bool on) {
  completedOK_ = on;
  announce();
}

ODPSActivityModel& ODPSActivityModel::shared() {
  static ODPSActivityModel* model = new ODPSActivityModel();
  return *model;
}

void ODPSActivityModel::addRequest(std::shared_ptr<ODUploadRequest> request) {
  if (!request) return;
  request->setChangeObserver([this] { announce(); });
  requests_.push_back(std::move(request));
  announce();
}

void ODPSActivityModel::cancelRequest(std::size_t index) {
  if (index < requests_.size()) requests_[index]->cancel();
}
void ODPSActivityModel::pauseRequest(std::size_t index) {
  if (index < requests_.size()) requests_[index]->pauseUpload();
}
void ODPSActivityModel::resumeRequest(std::size_t index) {
  if (index < requests_.size()) requests_[index]->resumeUpload();
}
void ODPSActivityModel::openInBrowser(std::size_t index) {
  if (index < requests_.size()) requests_[index]->openInBrowser();
}

void ODPSActivityModel::cancelAllRequests() {
  // A copy: a cancel may announce and the observer may read the list.
  const auto listed = requests_;
  for (const auto& r : listed)
    if (r->inProgress()) r->cancel();
}

void ODPSActivityModel::clearFinishedRequests() {
  std::erase_if(requests_, [](const std::shared_ptr<ODUploadRequest>& r) { return !r->inProgress(); });
  announce();
}

}  // namespace od
