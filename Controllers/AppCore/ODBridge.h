// The start and the stop of the core, and the core's list of open documents.
//
// ODBackendInitialize runs the core start (the XMP toolkit, the parameter record with
// its defaults and stored preferences, the open-document list, the tool paths), then
// the core's wiring (startCore: the CRC-32 table, registered defaults, lookups, readers,
// profile locations), puts the profiles the user chose (kept by the folder-access
// controller) in place of the built-in default profiles, asks once for the movie file types, lets the core's alerts reach
// the alerts manager, and posts "ODBridgeDidInitialize". ODBackendTerminate
// posts "ODBridgeWillTerminate" while the core still works, then runs the core end
// (the record saved and freed, the list dropped). Main thread only; the host installs
// its services before the start.
#pragma once

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

inline constexpr const char* kODBridgeDidInitializeNotification = "ODBridgeDidInitialize";
inline constexpr const char* kODBridgeWillTerminateNotification = "ODBridgeWillTerminate";

class ODBridge {
 public:
  ODBridge() = delete;
  static void ODBackendInitialize();
  static void ODBackendTerminate();
};

/// Keeps the core's list of open documents in step with the documents the interface
/// holds. A document is named by its data bridge; one without a bridge or document
/// data, and any call outside a started core, changes nothing.
class ODDocumentControllerBridge {
 public:
  ODDocumentControllerBridge() = delete;
  /// Appends the document's data (twice when added twice).
  static void addDocument(const ODImageDocumentDataBridge* documentData);
  /// Removes every entry of the document's data.
  static void removeDocument(const ODImageDocumentDataBridge* documentData);
};

}  // namespace od
