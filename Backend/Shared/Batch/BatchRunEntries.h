// The entries that start one batch run each: a run of the convert-and-modify window,
// a quick conversion, a catalogue, the IPTC text export, and the scripting backend's
// run of a stored batch on one file. Each fills a zeroed run record of its own, builds
// the file list, runs the driver on the caller's thread and frees the list.
//
// Folder locations are "file://" URLs or absolute paths.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;

/// Runs the kind over the paths into the destination folder with the batches (may be
/// null) and the run parameters (may be null; "ODConvertAndModifyDestinationFormat"
/// is the destination format). Without a usable source folder nothing is mirrored;
/// without a usable destination folder nothing happens and nothing is said. The
/// context's abort value is cleared first. A run that writes a report puts the path it
/// was written to into reportWritten (when given). Answers 0.
int runConvertAndModifyBatch(ODBContextManager* context, const std::vector<std::string>& paths,
                             const std::string* sourceFolder, const std::string* destinationFolder,
                             const std::vector<ODOrderedDictionary>* batches, int kind,
                             const ODUserDefaultsStore* parameters, ProgressCallback callback, void* callbackContext,
                             UInt8 applyXMPAdjustments, std::string* reportWritten = nullptr);

/// Converts the paths into the folder in the destination format of the standard user
/// defaults, with no batch. Answers 0.
int runQuickConvert(ODBContextManager* context, const std::vector<std::string>& paths,
                    const std::string* destinationFolder);
/// A catalogue of the paths: catalogueKind 0 HTML (run kind 5), 1 picture (kind 6).
void runCatalogBatch(ODBContextManager* context, const std::vector<std::string>& paths,
                     const std::string* destinationFolder, int catalogueKind, ProgressCallback callback,
                     void* callbackContext);
/// The IPTC data of the paths as text (run kind 11, "metadata.txt", or the next free name
/// beside it, put into reportWritten when given).
void runIPTCTextExport(ODBContextManager* context, const std::vector<std::string>& paths,
                       const std::string* sourceFolder, const std::string* destinationFolder,
                       std::string* reportWritten = nullptr);

/// A batch object for each dictionary that makes one, in order; empty for null.
BatchList makeBatchObjectsFromDictionaries(const std::vector<ODOrderedDictionary>* dictionaries);

/// The driver over a list the caller built, with the context's save settings and
/// standard defaults, no source root and no progress; the abort value is left alone.
void processBatchFileListForScript(ODBContextManager* context, T_MehrfachKonvertRecS* record,
                                   const BatchList& batches, T_BatchFileRecS** head, SInt16 kind,
                                   const FSRef& destination, const FSRef* copyFlatRoot);

}  // namespace od
