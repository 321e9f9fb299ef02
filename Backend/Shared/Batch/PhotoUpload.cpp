#include "Backend/Shared/Batch/PhotoUpload.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

namespace {

std::int64_t uploadEmailQuality(ODBContextManager* context) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults || defaults->objectForKey("browser email quality").isNull()) return 90;
  return defaults->integerForKey("browser email quality");
}

}  // namespace

bool preparePhotoForUpload(ODBContextManager* context, const std::string& destination, const std::string& source,
                           SInt64 maxWidth, OSType fileFormat) {
  // Only a whole picture is uploaded, read quietly (the upload runs off the main thread):
  // a cut or damaged one is refused as not convertible.
  std::shared_ptr<ODDocumentData> document = openSelectionPicture(context, source, nullptr);
  if (!document) return false;
  SInt64 width = 0, height = 0;
  getImageDimensions(document.get(), &width, &height);
  if (maxWidth != -1 && maxWidth > 0 && width > maxWidth && height > 0) {
    const SInt64 newHeight =
        std::max<SInt64>(1, SInt64(std::llround(double(maxWidth) * double(height) / double(width))));
    scaleFlatImageToFrame(context, document.get(), maxWidth, newHeight, true);
    T_BildRecS* scaled = document->bildPtr();
    scaled->Xdpi = scaled->Ydpi = 72;
  }
  T_BildRecS* record = document->bildPtr();
  record->Format = fileFormat;
  record->FarbModus = 4;
  record->JPEGProgressive = 0;
  // The prepared copy carries an EXIF thumbnail, held by the photo or not: a save makes
  // one only for EXIF that has its place (IFD1), which is given here.
  if (record->EXIFDataPtr) setEXIFEntry(record->EXIFDataPtr, kEXIFSectionThumbnail, 259, kEXIFTypeShort, 6, 1);

  T_SavePrefsRecS settings{};
  initSavePrefsRecord(&settings);
  settings.JPEGQualitaet = uploadEmailQuality(context);
  settings.JPEGEmbed_EXIF = 1;
  settings.JPEG_Embed_EXIF_Preview = 1;
  settings.JPEGEmbed_XMP = 0;
  settings.ResourceAnfuegen = 0;

  const std::filesystem::path target(destination);
  const std::string folder = target.parent_path().string();
  const std::string name = target.filename().string();
  FSRef folderRef{}, saved{};
  if (name.empty() || FSRefFromPOSIXPath(folder.empty() ? "." : folder, &folderRef) != noErr) return false;
  document->setFileURL(destination);
  // A plain save (not "save as"): the format is the record's, the one the service asked
  // for; "save as" would take the format last chosen in the save panel instead.
  return saveImageDocument(context, document.get(), name, &saved, nullptr, nullptr, folderRef, false, true, false,
                           false, 1, false, &settings, context ? context->stdUserDefaults() : nullptr);
}

bool childFSRefWithExtension(const FSRef* folder, const std::string& baseName, const std::string& extension,
                             FSRef* out) {
  if (!folder || !out || baseName.empty()) return false;
  const std::string parent = POSIXPathOfFSRef(folder);
  if (parent.empty()) return false;
  // The extension is always appended: IMG_0001.CR2 with JPG names IMG_0001.CR2.JPG.
  const std::string name = extension.empty() ? baseName : baseName + "." + extension;
  if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
  FSRef found{};
  if (FSRefFromPOSIXPath(parent + "/" + name, &found) != noErr) return false;
  *out = found;
  return true;
}

}  // namespace od
