// The core's list of open documents: the documents the interface has open, in the
// order they were opened. Operations that reach every open document (the undo disk
// guard, shared tool colours) walk it. Thread-safe; the list holds documents weakly.
#pragma once

#include <memory>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

/// Adds the document (once).
void addOpenDocument(const std::shared_ptr<ODDocumentData>& document);
void removeOpenDocument(const ODDocumentData* document);
/// The documents still alive, in the order they were added.
std::vector<std::shared_ptr<ODDocumentData>> getOpenDocuments();

}  // namespace od
