// The batch action executor: one batch function applied to one open image. The
// callers walk a batch's functions themselves, handle the flow-control codes (If,
// ElseIf, End If, Do not export, Stop) and hand every other active function to
// applyBatchAction, which dispatches on the function's action code to the image
// operations and reports back through its result and a few in/out flags.
//
// A function whose operation this build does not have reports "not available" to the
// batch log and answers false, so the caller stops that image's batch and writes
// nothing for it rather than a file the function did not make.
#pragma once

#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Applies the one function to the document. conditionResult (set to 1 by the caller
/// before each call) takes an If's outcome; targetName (at most 255 bytes) is changed
/// by the name and format functions; exportImage is cleared by the functions that
/// keep this image from being written; useOriginalFormat, targetFormat and
/// splitFrames (may be null) are the caller's. sourceFile may be null or cleared.
/// False makes the caller stop this image's batch.
bool applyBatchAction(ODBContextManager* context, ODDocumentData* document, T_MehrfachKonvertRecS* runRecord,
                      const ODOldFashionedBatch& action, UInt8* conditionResult, const FSRef* sourceFile,
                      std::string* targetName, UInt8* exportImage, bool isLastFrame, UInt8* useOriginalFormat,
                      SInt16* targetFormat, bool isLaterFrame, UInt8* splitFrames);

/// The class name of the batch function of an action code (as its editor entry names
/// it); null for codes that have none.
const char* batchFunctionController(SInt16 code);
/// Whether the action code is a function this program runs (a batch saved by a newer
/// version or by another program may carry others).
bool isKnownBatchFunction(SInt16 code);

/// The name of the folder that holds the item; empty when it cannot be found.
std::string getParentFolderName(const FSRef* file);

/// Appends bytes to the HTML text a catalogue builds: unchanged while the user default
/// "ODCatalogCharset" is "utf-8"; otherwise a byte that, read as a Latin-1 character,
/// has an entry in the HTML entity list becomes that entity, and any other stays.
void writeCaptionTextWithCharset(ODBContextManager* context, void* buffer, SInt64* cursor, const UInt8* bytes,
                                 SInt64 length);

/// The Combine function's background picture: the text with its first "$" replaced by
/// the source's folder name, then its first "#" by the source's name, as a file of the
/// source's own folder. False for a name that would reach elsewhere (a "/" in it, or
/// "." or ".." alone) and when there is no source.
bool combineBackgroundPicturePath(const FSRef* sourceFile, const std::string& text, std::string* path);

/// The user defaults a batch function may change for the application (the frame swap
/// of the stereo conversions and the JPEG writer's target-size switches). A batch run
/// keeps them from its start and puts them back when it ends, so a batch's settings
/// hold for that run only.
class BatchRunDefaultsScope {
 public:
  explicit BatchRunDefaultsScope(ODBContextManager* context);
  ~BatchRunDefaultsScope();
  BatchRunDefaultsScope(const BatchRunDefaultsScope&) = delete;
  BatchRunDefaultsScope& operator=(const BatchRunDefaultsScope&) = delete;

 private:
  ODBContextManager* context_;
  PropertyValue kept_[5];
};

}  // namespace od
