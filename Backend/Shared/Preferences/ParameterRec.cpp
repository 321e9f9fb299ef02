#include "Backend/Shared/Preferences/ParameterRec.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

// ---------------------------------------------------------------------------------------
// URL members

ParameterURLRef newParameterURL(std::string_view path) {
  if (path.empty())
    return nullptr;
  return new (std::nothrow) std::string(path);
}

ParameterURLRef duplicateParameterURL(ParameterURLRef url) {
  return url ? newParameterURL(*url) : nullptr;
}

void releaseParameterURL(ParameterURLRef url) { delete url; }

namespace {

// The current record. Only the main thread changes its URLs or writes kept values back
// into it; copies are read under the shared lock, and those writes, with the freeing
// of what they replace, happen under the exclusive lock, so nothing a copy is reading
// is ever freed.
std::atomic<T_ParameterRec*> gCurrent{nullptr};
std::shared_mutex gCurrentLock;

SInt32 low32(SInt64 v) { return SInt32(UInt32(UInt64(v))); }

}  // namespace

void setParameterURLMember(ParameterURLRef* member, std::string_view path) {
  if (*member ? std::string_view(**member) == path : path.empty())
    return;
  ParameterURLRef url = newParameterURL(path);
  ParameterURLRef old;
  {
    std::unique_lock lock(gCurrentLock);
    old = *member;
    *member = url;
  }
  releaseParameterURL(old);
}

std::string readParameterURLMember(const ParameterURLRef* member) {
  std::shared_lock lock(gCurrentLock);
  return *member ? **member : std::string();
}

// ---------------------------------------------------------------------------------------
// Accessors with rules of their own

SInt32 getParamKatalogColorDepth(const T_ParameterRec* p) {
  if (p->katalogColorDepth == 5)
    return 6;
  return p->katalogColorDepth < 4 ? 4 : low32(p->katalogColorDepth);
}

// Changing the creator (non-zero) stores kind 0; keeping it stores 4.
void setParamShouldChangeSaveCreator(T_ParameterRec* p, SInt32 value) {
  p->saveCreatorKind = value != 0 ? 0 : 4;
}

SInt32 getParamBrowserMaxPreviewsCount(const T_ParameterRec* p) {
  return p ? low32(p->browserMaxPreviewsCount) : 2;
}

void setParamBrowserMaxPreviewsCount(T_ParameterRec* p, SInt32 value) {
  if (p)
    p->browserMaxPreviewsCount = value;
}

SInt32 getParamClipboardTypeLastSelection(const T_ParameterRec* p) {
  return p->clipboardTypeLastSelection == 0 ? 3 : low32(p->clipboardTypeLastSelection);
}

// ---------------------------------------------------------------------------------------
// Lifecycle

namespace {

void releaseURLs(T_ParameterRec* rec) {
  releaseParameterURL(rec->printerProfileURL);
  releaseParameterURL(rec->convertAndModifyCalculateSuperpaletteFile);
  rec->printerProfileURL = nullptr;
  rec->convertAndModifyCalculateSuperpaletteFile = nullptr;
}

// Frees the block alone: its URLs were released or handed over already.
void freeRecordBlock(T_ParameterRec* rec) { freeSizedBlock(&rec); }

}  // namespace

T_ParameterRec* currentParameterRecord() { return gCurrent.load(); }

bool setCurrentParameterRecord(T_ParameterRec* rec) {
  std::unique_lock lock(gCurrentLock);
  if (gCurrent.load())
    return false;
  gCurrent.store(rec);
  return true;
}

namespace {

// A copy that cannot be had is reported through the context: during a script as the
// script error -108 with the result "out of memory".
void reportMemoryFailure(ODBContextManager* context) {
  if (!context)
    return;
  context->scriptFehler = memFullErr;
  context->scriptResultStr = "out of memory";
}

}  // namespace

T_ParameterRec* copyParameterRecord(ODBContextManager* context) {
  auto* copy = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  if (!copy) {
    reportMemoryFailure(context);
    return nullptr;
  }
  std::shared_lock lock(gCurrentLock);
  const T_ParameterRec* current = gCurrent.load();
  if (!current) {
    lock.unlock();
    freeRecordBlock(copy);
    return nullptr;
  }
  std::memcpy(static_cast<void*>(copy), current, sizeof(T_ParameterRec));
  // The copy holds its own URLs; when one cannot be had, the copy fails as a whole.
  copy->printerProfileURL = duplicateParameterURL(current->printerProfileURL);
  copy->convertAndModifyCalculateSuperpaletteFile =
      duplicateParameterURL(current->convertAndModifyCalculateSuperpaletteFile);
  const bool urlsCopied =
      (!current->printerProfileURL || copy->printerProfileURL) &&
      (!current->convertAndModifyCalculateSuperpaletteFile || copy->convertAndModifyCalculateSuperpaletteFile);
  lock.unlock();
  if (!urlsCopied) {
    T_ParameterRec* failed = copy;
    disposeParameterRecord(&failed);
    reportMemoryFailure(context);
    return nullptr;
  }
  return copy;
}

// The current record never moves: from the core start to the core end it is one
// block, so a pointer to it that the shared context, the shared bridge or a job holds
// can never point at freed memory. The edits of the preferences dialog go straight
// into it; what the caller keeps is a private copy of the values from before, which
// restoreParameterRecord writes back in place and applyParameterRecordCopy drops.
T_ParameterRec* installParameterRecordCopy(ODBContextManager* context) { return copyParameterRecord(context); }

void applyParameterRecordCopy(T_ParameterRec* kept) {
  if (!kept || kept == gCurrent.load())
    return;
  // The current record already holds the edits.
  disposeParameterRecord(&kept);
}

void restoreParameterRecord(T_ParameterRec* kept) {
  if (!kept)
    return;
  ParameterURLRef printer = nullptr, superpalette = nullptr;
  {
    std::unique_lock lock(gCurrentLock);
    T_ParameterRec* current = gCurrent.load();
    if (current == kept)
      return;
    if (!current) {
      // The core ended meanwhile: the kept values are all there is.
      gCurrent.store(kept);
      return;
    }
    // The current record takes the kept values and URLs back; it releases the URLs
    // of the edits once no copy can be reading them.
    printer = current->printerProfileURL;
    superpalette = current->convertAndModifyCalculateSuperpaletteFile;
    std::memcpy(static_cast<void*>(current), kept, sizeof(T_ParameterRec));
  }
  releaseParameterURL(printer);
  releaseParameterURL(superpalette);
  freeRecordBlock(kept);
}

void disposeParameterRecord(T_ParameterRec** holder) {
  T_ParameterRec* rec = *holder;
  if (!rec)
    return;
  {
    std::unique_lock lock(gCurrentLock);
    if (gCurrent.load() == rec)
      gCurrent.store(nullptr);
  }
  releaseURLs(rec);
  freeSizedBlock(holder);
}

}  // namespace od
