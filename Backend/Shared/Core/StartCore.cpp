#include "Backend/Shared/Core/StartCore.h"

#include <optional>
#include <string>

#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/FileComments.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/EditingOperations/ColorPicking.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/WorkerPool.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {

void startCore() {
  buildCRC32Table();
  // No picture a reader makes may take more than the machine can give: half of the
  // process's address space or of the physical memory.
  setReaderMemoryCeiling(machineReaderMemoryCeiling());
  // ExifTool is the system's script, run by the system Perl.
  setExifToolScriptPath(kSystemExifToolScriptPath);
  // Large image drawings share the process's worker pool.
  setQuartzTaskRunner({[] { return unsigned(rowBandThreads()); }, &runPoolTasks});

  // The XMP toolkit's process-wide state starts at its first use (xmpInitialize): Exempi
  // is loaded then, which a conversion without metadata work never pays for.

  ODUserDefaults::registerDefaults();
  // The lower layers read the same standard user defaults as the rest of the core: the
  // store the shared backend context answers (the application's own, unless the host
  // brought another).
  setIntegerUserDefaultLookup([](std::string_view key) {
    ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
    return store ? long(store->integerForKey(std::string(key))) : 0L;
  });
  // The save preferences' extension of a format, as the preferences dialog keeps it.
  setSaveFileTypeExtensionLookup([](int format) -> std::optional<std::string> {
    ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
    if (!store) return std::nullopt;
    const PropertyValue value = store->objectForKey("ODSaveFormatExtension_" + std::to_string(format));
    if (const std::string* text = value.asString()) return *text;
    return std::nullopt;
  });

  // Embedded profiles are kept in the profiles folder under their description; the
  // folder is made when the first profile needs it.
  ProfileLocations locations;
  locations.profilesFolder = [] { return getProfilesFolderURL(); };
  installProfileLocations(std::move(locations));

  // The translation catalogues shipped with the program's resources.
  FSRef resources;
  if (getResourcesFolderFSRef(&resources) == noErr) setLocalizationFolder(POSIXPathOfFSRef(&resources) + "/Translations");

  registerBuiltInReaders();
  registerBuiltSaveWriters();
  // The image filters fill the filter interface's registry at its first look-up.
  installImageFilters();

  installEXIFServices();
  installIPTCXMPServices();
  // Copies into folders ask the batch engine what to do about an existing target.
  installBatchFileServices();
  // File comments are the desktop's comment attribute (at most 255 bytes, as the
  // image record keeps them).
  {
    FileServices files = fileServices();
    files.readFinderComment = [](ODBContextManager*, const FSRef* file) {
      char buffer[256];
      UInt32 length = 0;
      if (file) readSpotlightFinderComment(POSIXPathOfFSRef(file).c_str(), buffer, &length, sizeof buffer);
      return std::string(buffer, length);
    };
    files.writeFinderComment = [](const FSRef* file, const std::string& comment) {
      if (file) writeSpotlightFinderComment(POSIXPathOfFSRef(file).c_str(), comment.data(), comment.size());
    };
    // "browser keep filedate after metadata change": the answer the metadata writers
    // ask before they put a changed file's modification date back (1 keeps it; the
    // quiet default moved every rated or labelled file's date to now).
    files.keepsFileDateAfterChangeOfMetadata = [](ODBContextManager* context) {
      if (!context) context = ODBContextManager::sharedInstance();
      const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
      return parameters && parameters->keepsFileDateAfterChangeOfMetadata == 1;
    };
    // The creator given to written files: the job's choice (its Set Creator function, or
    // the saving preferences), the code as the four bytes after a length byte.
    files.saveCreatorKind = [](ODBContextManager* context) {
      if (!context) context = ODBContextManager::sharedInstance();
      const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
      return parameters ? int(parameters->saveCreatorKind) : 0;
    };
    files.saveCreatorString = [](ODBContextManager* context) {
      if (!context) context = ODBContextManager::sharedInstance();
      const T_ParameterRec* parameters = context ? context->paramPtr() : nullptr;
      const UInt32 code = parameters ? UInt32(parameters->saveCreatorString) : 0;
      return std::string{char(4), char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    };
    installFileServices(std::move(files));
  }
  // Icon families are drawn from the picture the icon-family reader decodes.
  setIconFamilyImageDecoder([](const UInt8* data, std::size_t size) -> CGImageRef {
    ODBContextManager* context = ODBContextManager::sharedInstance();
    std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
    if (!document) return nullptr;
    CodecReadArgs args;
    args.context = context;
    args.document = document.get();
    args.bytes = data;
    args.length = SInt64(size);
    if (!readIcnsIntoDocument(args)) return nullptr;
    return copyDocCGImage(document.get(), true, false, false, CGSize{0, 0}, false);
  });
  // The painting strokes' transparent-colour tool.
  installTransparencyToolAction(&setTransparentColorAtPoint);
  // The raw, JPEG 2000 and BPG readers reach the tone entries, the sidecar lookup and the
  // interface's raw import dialog (none on the command line: the file develops).
  FurtherReaderHooks further;
  further.autoLevelDocument = [](ODBContextManager* context, ODDocumentData* document, int) {
    autoLevelDoc(context, document, true, 0);
  };
  further.invertAndLevelWhitePoint = [](ODBContextManager* context, ODDocumentData* document) {
    invertDocPixels(context, document, false);
    autoLevelDoc(context, document, true, 1);
  };
  further.findThumbnailSidecar = [](ODBContextManager* context, const FSRef* file, FSRef* sidecar) {
    return findThumbnailSidecarFile(context, file, sidecar, false, 0, 0);
  };
  further.showRawImportDialog = [](const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight) {
    return ODBExternalDialogManager::sharedInstance().showRAWImportDialog(record, exifWidth, exifHeight);
  };
  further.readNetPBMImage = [](ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                                SInt64 length) {
    CodecReadArgs args;
    args.context = context;
    args.document = document;
    args.bytes = bytes;
    args.length = length;
    return readPNMImage(args);
  };
  // The MrSID reader's plug-in notice and area dialog: nothing is shown while no
  // interface answers (the command line), and the reader says why it declines.
  further.showPluginRequiredImportDialog = [](const std::string& name) -> SInt64 {
    const ODBExternalDialogManager& dialogs = ODBExternalDialogManager::sharedInstance();
    if (!dialogs.findImplementer(ODBExternalDialogRequest::PluginRequiredImport)) return 0;
    return dialogs.showPluginRequiredImportDialog(name);
  };
  further.showWaveletImportDialog = [](const FSRef* file, OSType type, SInt64 width, SInt64 height, bool grey,
                                       SInt64* downsample, SInt64* left, SInt64* right, SInt64* top,
                                       SInt64* bottom) {
    return ODBExternalDialogManager::sharedInstance().showECWImportDialog(file, SInt64(type), width, height, grey,
                                                                          downsample, left, right, top, bottom);
  };
  installFurtherReaderHooks(std::move(further));
  // The import questions of the readers below the dialog registry go to it; nobody asks
  // while no interface answers (the command line), nor while a script's operation opens
  // a file on the shared context (a script never meets a dialog), and the stored
  // settings apply.
  {
    static const auto scripted = [] {
      const ODBContextManager* shared = ODBContextManager::sharedInstance();
      return shared && shared->scriptActive;
    };
    ImportQuestions questions;
    questions.unknownFileFormat = [](const std::string& name, const std::uint8_t* data,
                                     std::int64_t length) -> std::optional<std::int64_t> {
      const auto& dialogs = ODBExternalDialogManager::sharedInstance();
      if (scripted() || !dialogs.findImplementer(ODBExternalDialogRequest::UnknownFileFormat)) return std::nullopt;
      return dialogs.showUnknownFileFormatDialog(name, data, length);
    };
    questions.rawImport = [](const std::uint8_t* data, std::int64_t length) -> std::optional<std::int64_t> {
      const auto& dialogs = ODBExternalDialogManager::sharedInstance();
      if (scripted() || !dialogs.findImplementer(ODBExternalDialogRequest::UnknownRAWImport)) return std::nullopt;
      RawImportRecord record;
      record.bytes = data;
      record.length = length;
      return dialogs.showUnknownRAWImportDialog(&record);
    };
    questions.pdfImport = []() -> std::optional<std::int64_t> {
      const auto& dialogs = ODBExternalDialogManager::sharedInstance();
      if (scripted() || !dialogs.findImplementer(ODBExternalDialogRequest::PDFImport)) return std::nullopt;
      return dialogs.showPDFImportDialog();
    };
    questions.yuvImport = [](std::int64_t width, int kind, std::int64_t length, std::int64_t* imageWidth,
                             std::int64_t* imageHeight) -> std::optional<std::int64_t> {
      const auto& dialogs = ODBExternalDialogManager::sharedInstance();
      if (scripted() || !dialogs.findImplementer(ODBExternalDialogRequest::YUVImport)) return std::nullopt;
      SInt64 w = width, h = 0;
      const SInt64 answer = dialogs.showYUVImportDialog(width, kind, length, &w, &h);
      if (imageWidth) *imageWidth = w;
      if (imageHeight) *imageHeight = h;
      return answer;
    };
    installImportQuestions(std::move(questions));
  }
}

}  // namespace od
