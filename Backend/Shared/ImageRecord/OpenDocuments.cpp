/*
 * Keeps a process-wide list of weak references behind one mutex, so being listed does not keep a
 * document alive. Readers get strong references, which hold the documents as long as the returned
 * vector does.
 */
#include "Backend/Shared/ImageRecord/OpenDocuments.h"

#include <algorithm>
#include <mutex>

namespace od {
namespace {

struct OpenList {
  std::mutex mutex;
  std::vector<std::weak_ptr<ODDocumentData>> documents;
};

OpenList& openList() {
  static OpenList list;
  return list;
}

}  // namespace

void addOpenDocument(const std::shared_ptr<ODDocumentData>& document) {
  if (!document) return;
  OpenList& l = openList();
  std::lock_guard lock(l.mutex);
  // Dropping dead entries at each addition keeps the list from growing with documents nobody
  // removed.
  std::erase_if(l.documents, [](const auto& w) { return w.expired(); });
  for (const auto& w : l.documents)
    if (w.lock() == document) return;
  l.documents.push_back(document);
}

void removeOpenDocument(const ODDocumentData* document) {
  OpenList& l = openList();
  std::lock_guard lock(l.mutex);
  std::erase_if(l.documents, [document](const auto& w) {
    auto d = w.lock();
    // The raw pointer is only compared, not followed.
    return !d || d.get() == document;
  });
}

std::vector<std::shared_ptr<ODDocumentData>> getOpenDocuments() {
  OpenList& l = openList();
  std::lock_guard lock(l.mutex);
  std::vector<std::shared_ptr<ODDocumentData>> out;
  for (const auto& w : l.documents)
    if (auto d = w.lock()) out.push_back(std::move(d));
  return out;
}

}  // namespace od
