#include "Browser/ImageVerifier/ODVerifyController.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/WorkerPool.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODPictureIntegrity.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

// libcrypto (its SHA-1) is taken when the first file is digested: a conversion, which
// never checks a file, does not map it and relocate its thousands of symbols.
#define OD_CRYPTO_FUNCTIONS(X) \
  X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_sha1) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex)

struct CryptoApi {
  bool loaded = false;
  OD_CRYPTO_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const CryptoApi& cryptoApi() {
  static const auto* once = new OnDemandTable<CryptoApi>(
      {"libcrypto.so.3"}, [](OnDemandLibraries& libraries, CryptoApi& table) { OD_CRYPTO_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Files cannot be digested: libcrypto could not be loaded");
  return once->table;
}

/// The size of each read. Two such buffers are in use at once: the next chunk is read
/// while the current one is hashed.
constexpr std::size_t kDigestChunk = std::size_t(4) << 20;
constexpr std::size_t kSmallestDigestChunk = std::size_t(64) << 10;

}  // namespace

std::optional<std::vector<std::uint8_t>> sha1OfFile(const std::string& path) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  // Read, never mapped: a file that shrinks while it is read ends the digest early (and
  // the checker then finds it changed), where a mapping would kill the process.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Chunks no larger than the file (most pictures are a few megabytes, read in one go: a
  // byte more than the size, so that the first read ends short); the size only sizes the
  // buffers, the reads go on to the end however long the file has become.
  struct stat st;
  const std::uint64_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
  const std::size_t chunk = std::size_t(std::clamp<std::uint64_t>(size + 1, kSmallestDigestChunk, kDigestChunk));
  const CryptoApi& crypto = cryptoApi();
  if (!crypto.loaded) {
    ::close(fd);
    return std::nullopt;
  }
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(crypto.EVP_MD_CTX_new(), crypto.EVP_MD_CTX_free);
  bool ok = context && crypto.EVP_DigestInit_ex(context.get(), crypto.EVP_sha1(), nullptr) == 1;
  std::unique_ptr<std::uint8_t[]> first = std::make_unique_for_overwrite<std::uint8_t[]>(chunk), second;
  std::uint8_t* current = first.get();
  ssize_t length = ok ? readUpTo(fd, reinterpret_cast<char*>(current), chunk) : 0;
  while (ok && length > 0) {
    if (std::size_t(length) < chunk) {
      // A short read is the end of the file: nothing to read beside this chunk.
      ok = crypto.EVP_DigestUpdate(context.get(), current, std::size_t(length)) == 1;
      break;
    }
    // Each round hashes one chunk on this thread while a pool worker reads the next (with
    // no worker free, this thread does both in turn).
    if (!second) second = std::make_unique_for_overwrite<std::uint8_t[]>(chunk);
    std::uint8_t* next = current == first.get() ? second.get() : first.get();
    ssize_t nextLength = 0;
    bool hashed = false;
    forPoolTasks(2, [&](std::size_t task) {
      if (task == 0) hashed = crypto.EVP_DigestUpdate(context.get(), current, std::size_t(length)) == 1;
      else nextLength = readUpTo(fd, reinterpret_cast<char*>(next), chunk);
    });
    ok = hashed;
    current = next;
    length = nextLength;
  }
  if (length < 0) ok = false;  // a read error: no digest, rather than one of part of the file
  ::close(fd);
  std::vector<std::uint8_t> digest(20);
  unsigned int digestLength = 0;
  if (!ok || crypto.EVP_DigestFinal_ex(context.get(), digest.data(), &digestLength) != 1 || digestLength != 20)
    return std::nullopt;
  return digest;
}

ODFormatCheckResult formatCheckOfFile(const std::string& path) {
  const ODPictureIntegrity integrity = checkPictureIntegrity(path);
  if (integrity.kind == ODPictureIntegrity::Kind::kDamaged)
    return {kODVerifyStatusDamaged, integrity.reason.empty() ? "its data does not decode" : integrity.reason};
  // The loader opens the part of a picture that arrived and marks the load (of this
  // thread) as cut or damaged: that is damage here, not a picture read. A file its
  // reader recognised and refused as damaged is marked too: damaged, not unreadable.
  // The load is silent: whatever its readers find becomes the verdict, never an alert.
  clearIncompleteImageData();
  std::int64_t error = 0;
  const bool read = ODLoaderBridge::documentDataForURL(path, ODLoaderBridge::kRecogniseFileFormat, &error, true) != nullptr;
  ODFormatCheckResult result{read ? 2 : 3, {}};
  if (incompleteImageDataReported()) result = {kODVerifyStatusDamaged, incompleteImageDataReason()};
  clearIncompleteImageData();
  return result;
}

ODVerifyController& ODVerifyController::verifyController() {
  static ODVerifyController* shared = new ODVerifyController(ODImageVerifierDBManager::sharedManager());  // process lifetime
  return *shared;
}

ODVerifyController::ODVerifyController(ODImageVerifierDBManager* store,
                                       std::function<ODFormatCheckResult(const std::string&)> loader)
    : store_(store), loader_(std::move(loader)) {
  if (!loader_) loader_ = formatCheckOfFile;
}

ODVerifyController::~ODVerifyController() { queue_.drain(); }

void ODVerifyController::postOnMain(std::function<void()> work) {
  if (post_) post_(std::move(work));
  else performOnMainThread(std::move(work));
}

void ODVerifyController::checkNextItemAndNotify(std::function<void(std::uint64_t, bool)> block,
                                                std::function<void(std::function<void()>)> post) {
  if (stop_) return;
  queue_.async([this, block = std::move(block), post = std::move(post)] {
    const auto start = std::chrono::steady_clock::now();
    const bool checked = checkNextItem();
    const auto nanoseconds = std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    if (!block) return;
    auto run = [block, nanoseconds, checked] { block(nanoseconds, checked); };
    if (post) post(std::move(run));
    else postOnMain(std::move(run));
  });
}

void ODVerifyController::finishProcessing() {
  stop_ = true;
  queue_.drain();
  stop_ = false;
}

bool ODVerifyController::checkNextItem() {
  if (!store_) return false;
  std::vector<ODFileItemInfo> items = store_->fetchItemToVerifyWithMask(kODVerifyFetchMask);
  if (items.empty()) return false;
  ODFileItemInfo item = items.front();
  const double now = store_->now();
  const std::int64_t oldChecksum = item.statusChecksum.value_or(0), oldFormat = item.statusFormat.value_or(0),
                     oldType = item.lastCheckType.value_or(0);
  const std::string path = item.resolvedPath.value_or("");
  const bool formatCheck = oldType < 1;
  // The gate: an existing, readable regular file.
  struct stat st;
  const bool passed = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                      ::access(path.c_str(), R_OK) == 0;
  std::int64_t mask = kODVerifyWriteMask;
  if (formatCheck) {
    std::int64_t result = 1;
    std::string damage;
    if (passed) {
      if (auto digest = sha1OfFile(path)) {
        item.checkSum = std::move(digest);
        mask = kODVerifyWriteWithChecksumMask;
      }
      ODFormatCheckResult check = loader_(path);
      result = check.status;
      if (result == kODVerifyStatusDamaged) damage = std::move(check.damage);
    }
    item.statusFormat = result;
    item.damage = damage.empty() ? std::nullopt : std::optional<std::string>(std::move(damage));
    mask |= kODMaskDamage;
    item.lastCheckType = 1;
  } else {
    std::int64_t result = 1;
    if (passed) {
      const std::optional<std::vector<std::uint8_t>> digest = sha1OfFile(path);
      if (item.checkSum && !item.checkSum->empty()) {
        result = digest && *digest == *item.checkSum ? 2 : 3;
      } else {
        // No checksum was stored (the first check could not read the file): store it now;
        // the comparison comes at the next check.
        if (digest) {
          item.checkSum = digest;
          mask = kODVerifyWriteWithChecksumMask;
        }
        result = oldChecksum;
      }
    }
    item.statusChecksum = result;
    item.lastCheckType = 2;
  }
  item.checkedDate = now;
  store_->updateFileItems(items, item, mask);
  // Announced when the kind of check changed, and whenever a status changed: a file that
  // turned out damaged at a repeated check is always told.
  const bool statusChanged = item.statusChecksum.value_or(0) != oldChecksum || item.statusFormat.value_or(0) != oldFormat;
  if (item.lastCheckType.value_or(0) != oldType || statusChanged) {
    std::vector<std::pair<std::string, std::string>> paths;
    for (const ODFileItemInfo& j : items) paths.emplace_back(j.itemPath(), j.resolvedPath.value_or(""));
    postOnMain([paths = std::move(paths), statusChanged] {
      for (const auto& [itemPath, resolved] : paths)
        ODNotificationCenter::defaultCenter().postNotificationName(
            kODVerifyItemUpdatedNotification, nullptr,
            {{kODVerifyPathKey, itemPath}, {kODVerifyResolvedPathKey, resolved}, {kODVerifyStatusChangedKey, statusChanged}});
    });
  }
  return true;
}

double verifierDelayAfterStep(bool checked, std::uint64_t nanoseconds, double loadFactor, double minDelay) {
  if (!checked) return 60.0;
  const double factor = loadFactor > 0 && loadFactor <= 1 ? loadFactor : 0.5;
  const double delay = (1.0 / factor - 1.0) * double(nanoseconds) / 1e9;
  return delay < minDelay ? minDelay : delay;
}

// ---- The driver ------------------------------------------------------------------------------

ODImageVerifierDriver& ODImageVerifierDriver::shared() {
  static ODImageVerifierDriver* driver = new ODImageVerifierDriver(  // process lifetime
      ODVerifyController::verifyController(),
      [] { return UserDefaults::standardUserDefaults().boolForKey("ODBrowserImageVerifier"); });
  return *driver;
}

ODImageVerifierDriver::ODImageVerifierDriver(ODVerifyController& checker, std::function<bool()> enabled)
    : checker_(checker), enabled_(std::move(enabled)) {}

void ODImageVerifierDriver::cancel() {
  if (pending_) cancelDelayedCall(pending_);
  pending_ = 0;
}

void ODImageVerifierDriver::arm(double delay) {
  cancel();
  pending_ = performOnMainThreadAfterDelay(std::chrono::milliseconds(std::int64_t(delay * 1000.0)), [this] { fire(); });
}

void ODImageVerifierDriver::fire() {
  pending_ = 0;
  checker_.checkNextItemAndNotify([this](std::uint64_t nanoseconds, bool checked) {
    if (!enabled_ || !enabled_()) return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    arm(verifierDelayAfterStep(checked, nanoseconds, defaults.doubleForKey("ODBrowserVerifyLoadFactor"),
                               defaults.doubleForKey("ODBrowserVerifyMinDelay")));
  });
}

}  // namespace od
