// The core start and the core end. The start creates the current parameter record,
// gives it its defaults, loads the stored preferences over them, counts the start,
// builds the lists of filter matrices and plug-ins, checks for the MrSID decoder and
// records the paths of the outside tools; the end saves the record and frees
// everything the start made. Both run once, on the main thread, with no display.
#pragma once

#include <memory>
#include <vector>

namespace od {

class ODDocumentData;

/// Runs the core start. When the record cannot be allocated the core runs without
/// one: no defaults are set and nothing is loaded.
void initializeBackendCore();
/// Runs the core end: the current record is saved, the list of open documents
/// released and the record disposed of, leaving no current record; the private
/// temporary folder is deleted with everything in it (links removed, not followed).
void terminateBackendCore();

/// The core's list of open documents: empty at start, released at the end; null
/// outside a started core.
std::vector<std::shared_ptr<ODDocumentData>>* coreOpenDocuments();

}  // namespace od
