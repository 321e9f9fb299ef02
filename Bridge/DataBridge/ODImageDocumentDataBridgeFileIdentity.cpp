// What identifies the file behind an open image: its type and format index, its names,
// its label and its rating.
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

using Bridge = ODImageDocumentDataBridge;

OSType Bridge::fileFormat() { return _docData ? getDocFileFormat(_docData.get()) : 0; }

void Bridge::setFileFormat(OSType type) {
  if (_docData) setDocFileFormat(_docData.get(), type);
}

std::int64_t Bridge::fileFormatType() { return _docData ? getDocFileFormatIndex(_docData.get()) : 0; }

void Bridge::setFileFormatType(std::int64_t index) {
  // Index 3 is the one value let through; any other is dropped without a word. A JPEG document
  // given 26 stays JPEG, and given 3 becomes TIFF.
  if (_docData && index == 3) setDocFileFormatType(_docData.get(), SInt16(index));
}

void Bridge::setImageDisplayName(const std::string& name) {
  if (_docData) _docData->setDisplayName(name);
}

void Bridge::setImageFileName(const std::string& name) {
  if (_docData) renameDocFile(_docData.get(), name);
}

bool Bridge::canChangeFileLabel() { return _docData && canChangeDocFileLabel(_docData.get()); }

// The label is read from the file, not from the document's record, so a label still waiting for
// the save does not show here: with 1 on the file and 2 in the record, the answer is 1.
std::int64_t Bridge::fileLabel() { return canChangeFileLabel() ? labelAtPath(_docData->fileURL()) : 0; }

void Bridge::setFileLabel(std::int64_t label) {
  // Leaving before willChangeValueForKey means observers hear nothing when the label cannot be
  // changed, as with a folder or a vanished file.
  if (!canChangeFileLabel()) return;
  willChangeValueForKey("fileLabel");
  const std::string path = fileURL();
  if (!path.empty() && standardUserDefaultFlag(sharedContext(), "ODToolbarClickSetsRatingAndLabel"))
    setLabelForPath(long(label), path);
  // The record takes the label whether or not the file was written above.
  setDocFileLabel(_docData.get(), SInt32(label));
  didChangeValueForKey("fileLabel");
}

std::string Bridge::getRatingAsString() { return std::to_string(rating()); }

bool Bridge::storeRating(std::int64_t rating) {
  willChangeValueForKey("rating");
  // Unlike setRating, this touches the record alone and leaves the file and its desktop attribute
  // as they are.
  const bool stored = setDocRating(_docData.get(), SInt32(rating));
  didChangeValueForKey("rating");
  return stored;
}

bool Bridge::setRating(std::int64_t rating) {
  willChangeValueForKey("rating");
  const bool stored = setDocRating(_docData.get(), SInt32(rating));
  const std::string path = fileURL();
  ODBContextManager* context = sharedContext();
  FSRef file;
  // Here the attribute comes last in a chain: if the path gives no file reference or the metadata
  // write fails, it is left alone. Such a failure does not reach the caller, since the result
  // speaks for the record only.
  if (!path.empty() && standardUserDefaultFlag(context, "ODToolbarClickSetsRatingAndLabel")) {
    // The file's own metadata take the rating now, as the browser writes it.
    if (FSRefFromPOSIXPath(path, &file) == noErr && setRatingInFileMetadata(context, file, SInt32(rating)) == noErr &&
        standardUserDefaultFlag(context, "ODBrowserWriteRatingToXattr"))
      writeDesktopRatingAttribute(path, SInt32(rating));
  } else if (!path.empty() && standardUserDefaultFlag(context, "ODBrowserWriteRatingToXattr")) {
    // The rating goes to the attribute without a metadata write, so the file's bytes stay
    // unchanged; a rating of 4 is stored there as "8".
    writeDesktopRatingAttribute(path, SInt32(rating));
  }
  didChangeValueForKey("rating");
  return stored;
}

}  // namespace od
