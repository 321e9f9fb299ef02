#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Utils/MappedFileGuard.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Backend/Formats/Document/EditorNotifications.h"
#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Formats/Intake/ArchiveUnpacking.h"
#include "Backend/Formats/Intake/FileIntake.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Formats/Open/MovieDocuments.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

constexpr OSType kOwnCreator = FOUR_CHAR_CODE("ODLT");
// The largest package file read into memory: beyond it the file is no package of ours.
constexpr std::uint64_t kMaxPackageFileBytes = std::uint64_t(1) << 30;

std::string upperExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::string resolvedPath(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string out(r);
  std::free(r);
  return out;
}

/// The whole file, when it is a regular file of at most limit bytes.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::uint64_t limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > limit)
    return std::nullopt;
  UserFileInput in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

/// Reads the native package at the resolved path into the document (the package
/// route of the open). False when the file is no package or does not restore.
bool openNativePackage(ODBContextManager* context, ODDocumentData* document, const FSRef& callerFile,
                       const std::string& resolved, int reportMode) {
  auto bytes = readWholeFile(resolved, kMaxPackageFileBytes);
  if (!bytes) return false;
  auto directory = directoryFromNativePackageData(*bytes);
  if (!directory || !readNativeDocumentPackage(document, *directory)) return false;
  setDocFileURL(document, resolved);
  T_BildRecS* r = document->bildPtr();
  r->masterRef = callerFile;
  FSRefFromPOSIXPath(resolved, &r->originalRef);
  r->Quelllaenge = SInt64(bytes->size());
  r->SpecGueltig = 1;
  applyXMPPacketToRecord(context, r, reportMode);
  return true;
}

void freeCreatedMetadata(ODDocumentData* document) {
  T_BildRecS* r = document->bildPtr();
  freeSizedBlock(&r->KommentarPtr);
  freeSizedBlock(&r->orgEXIFPtr);
  const ImageRecordMetadataReleasers& release = imageRecordMetadataReleasers();
  if (release.freeEXIFStruct && r->EXIFDataPtr) release.freeEXIFStruct(&r->EXIFDataPtr);
  if (release.freeIPTCRecord && r->IPTCPtr) release.freeIPTCRecord(&r->IPTCPtr);
}

/// The file's type and creator become Format and the application's own, when the
/// user asked for it and the file is not one to be left alone.
void changeCreatorWhileOpening(ODBContextManager* context, const T_BildRecS* r, const FSRef* file,
                               const std::string& upperExt, bool embeddedJPEG) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults || !defaults->boolForKey("ODShouldChangeImageFileCreatorWhileOpening")) return;
  if (r->Format == kBlankFourCharCode || embeddedJPEG) return;
  const PropertyValue ignore = defaults->objectForKey("ODCopyIgnoreExtensionStr");
  const std::string ignored = ignore.asString() ? *ignore.asString() : std::string("PDF PSD");
  if (!ignored.empty() && !upperExt.empty() && ignored.find(upperExt) != std::string::npos) return;
  FileInfo info{};
  if (getFSRefFinderInfo(file, &info) != noErr) return;
  if (info.fileCreator == kOwnCreator && info.fileType == r->Format) return;
  if (info.fileType == FOUR_CHAR_CODE("AGD5") || info.fileType == FOUR_CHAR_CODE("AGD6")) return;
  info.fileType = r->Format;
  info.fileCreator = kOwnCreator;
  if (setFSRefFinderInfo(file, &info) == noErr) notifyFinderOfChange(file);
}

/// Only a document of a format that can be written back, and no stationery pad, may
/// be saved over its file.
bool mayBeSavedToItsFile(const T_BildRecS* r, bool stationery) {
  SInt16 saveIndex = 0;
  return formatIndexForFileType(r->Format, &saveIndex) && !stationery;
}

/// The package reader of index 220 for a file whose name does not say it is a package:
/// the package is read from the data in memory.
bool readNativePackageFromData(DetectionRequest& r) {
  if (!r.document || !r.data || !*r.data || !r.length || *r.length <= 0) return false;
  auto directory = directoryFromNativePackageData({*r.data, std::size_t(*r.length)});
  return directory && readNativeDocumentPackage(r.document, *directory);
}

/// Runs a reader of the table by its name, with the request as it stands.
bool runNamedReader(const char* name, DetectionRequest& request) {
  ProbeReader reader = openReaderNamed(name);
  return reader && reader(request);
}

std::string withLastComponent(const std::string& path, const std::string& name) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

}  // namespace

bool openDocumentByFormatIndex(ODBContextManager* context, SInt32 formatIndex,
                               std::shared_ptr<ODDocumentData>* documentRef, bool create, bool fallback, FSRef file,
                               int reportMode, const void* loadOptions, bool preview, SInt32 previewWidth,
                               SInt32 previewHeight, void* subImageState, T_UseForAllRecS* useForAll,
                               ProgressReporter* progress, UInt8 pdfFlag) {
  // A reader whose data runs out marks this load (PictureBudget.h); callers look after it.
  clearIncompleteImageData();
  const OpeningFileScope opening;
  clearShortenedFilm();
  // 1. The document.
  if (!documentRef) return false;
  if (create) *documentRef = ODDocumentData::create(context);
  ODDocumentData* document = documentRef->get();
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  const FSRef callerFile = file;

  bool read = false, finished = true, nativePackage = false;
  UInt8 stop = 0, embeddedJPEG = 0;
  OpenFileHolder holder;
  holder.ref = file;
  FileInfo finder{};
  bool stationery = false;
  std::string upperExt;

  // 2. The resolved file and its type.
  const std::string resolved = resolvedPath(POSIXPathOfFSRef(&file));
  const std::string typeIdentifier = typeIdentifierForFileName(resolved);

  if (typeIdentifier == kNativePackageTypeIdentifier) {
    // 3. The native package opens only by detection or by its own index.
    if (formatIndex == 1 || formatIndex == 2 || formatIndex == 220) {
      read = openNativePackage(context, document, callerFile, resolved, reportMode);
      nativePackage = read;
    }
  } else {
    // 4. Intake.
    void* block = nullptr;
    SInt64 length = 0;
    bool resourcePICT = false;
    if (prepareFileForOpen(context, formatIndex, &block, &length, &holder, &finder, reportMode, &resourcePICT)) {
      r->Format = kBlankFourCharCode;
      r->masterRef = callerFile;
      r->originalRef = holder.ref;
      const std::string name = getNameStringOfFSRef(&holder.ref);
      upperExt = upperExtension(name);
      const OSType type = holder.fileType ? holder.fileType : finder.fileType;

      UInt8* data = static_cast<UInt8*>(block);
      DetectionRequest request;
      request.context = context;
      request.document = document;
      request.data = &data;
      request.length = &length;
      request.file = &holder.ref;
      request.callerFile = &callerFile;
      request.name = name;
      request.fileType = type;
      request.reportMode = reportMode;
      request.progress = progress;
      request.loadOptions = loadOptions;
      request.preview = preview;
      request.previewWidth = previewWidth;
      request.previewHeight = previewHeight;
      request.subImageState = subImageState;
      request.openRecord = useForAll;
      request.pdfFlag = pdfFlag;
      request.stopFlag = &stop;

      // 5. Special files end the reading here.
      bool special = false;
      if (type == FOUR_CHAR_CODE("pref") && finder.fileCreator == kOwnCreator) {
        stop = 1;
        special = true;
      } else if (type == FOUR_CHAR_CODE("PLUG") && finder.fileCreator == kOwnCreator) {
        if (context) reportNumberedMessage(*context, 74, "", "", SInt16(reportMode));
        special = true;
      }
      if (!special && isMovieFile(context, type, &holder.ref)) {
        const bool movie = openMovieDocument(context, document, &holder.ref, reportMode, &stop);
        if (movie || stop) {
          read = movie && !stop;
          special = true;
        }
      }
      if (!special) {
        special = true;
        if (type == FOUR_CHAR_CODE("SCRN") || formatIndex == 5 || formatIndex == 6 || formatIndex == 65 ||
            resourcePICT) {
          read = runNamedReader("readMacResourceImage", request);
        } else if (formatIndex == 137) {
          read = readWithDispatchTable(137, request);
        } else if (formatIndex != 111 && type != FOUR_CHAR_CODE("STRY") && upperExt != "STORYBOARD") {
          special = false;
        }
      }

      if (!special) {
        // 6. Stationery pads open as new documents.
        stationery = (finder.finderFlags & kIsStationery) != 0;
        bool jp2Done = false;
        // 7. Files the intake did not read into memory.
        if (!data) {
          if (upperExt == "JP2") {
            DetectionRequest direct = request;
            UInt8* none = nullptr;
            UInt64 forkLength = 0, resourceLength = 0;
            getFSRefForkSizes(&holder.ref, &forkLength, &resourceLength);
            SInt64 fileLength = SInt64(forkLength);
            direct.data = &none;
            direct.length = &fileLength;
            if (runNamedReader("readJPEG2000Image", direct)) {
              read = true;
              setDocFileURL(document, POSIXPathOfFSRef(&holder.ref));
              finished = finishLoadedDocument(context, document, fileLength, mayBeSavedToItsFile(r, stationery),
                                              reportMode, true);
            }
            jp2Done = true;
          } else if (readDataForOpen(context, &block, length, &holder.ref) == noErr) {
            data = static_cast<UInt8*>(block);
          }
        }
        if (!jp2Done) {
          // 8. Detection, or 9. the table's reader.
          const std::uint64_t reportedBefore = messagesReportedOnThisThread();
          if (formatIndex == 1 || formatIndex == 2) {
            bool asked = false;
            request.rawFallbackAllowed = formatIndex == 1;
            request.rawQuestionAsked = &asked;
            UInt8 detectionStop = 0;
            read = detectFormatAndRead(request, &embeddedJPEG, &detectionStop);
            stop = stop || detectionStop;
            request.stopFlag = &stop;
          } else if (formatIndex >= kFirstReaderLoadIndex && formatIndex <= kLastLoadIndex) {
            read = readWithDispatchTable(formatIndex, request);
            if (!read && formatIndex == 220 && !openReaderNamed("readNativeDocumentPackage") && !stop)
              read = readNativePackageFromData(request);
          }

          // 10. Fallbacks for a file nobody read.
          // A reader that recognised the file and refused it has said why: the file is not
          // of unknown format, and its message is the only one.
          bool readerRefused = messagesReportedOnThisThread() != reportedBefore;
          // A known format in a version no reader takes is said to be that, not unknown.
          if (!read && !stop && !readerRefused && context && data) {
            const std::string version = unreadFormatVersion(data, length);
            if (!version.empty()) {
              if (!preview)
                reportMessageByMode(*context, "The file \"" + name + "\" is " + version + ".",
                                    SInt16(reportMode == kReportInWindowNotice ? 0 : reportMode));
              readerRefused = true;
            }
          }
          if (!read && !stop && !readerRefused && context && data) {
            // The signature of a picture format no reader took: the file is that format's,
            // cut short or damaged, and is not asked about as one of unknown format.
            bool early = false;
            const std::string format = damagedFormatBySignature(data, length, &early, name);
            // A preview (the browser's cells, a print queue) says nothing: its caller shows
            // the file as broken or names it in its own note. It still is no unknown format.
            if (!format.empty() && !preview) {
              reportMessageByMode(*context,
                                  early ? "The data of file \"" + name + "\" ends before the picture does: the " +
                                              format + " file is cut short."
                                        : "The file \"" + name + "\" is damaged: its " + format +
                                              " data can't be read.",
                                  SInt16(reportMode == kReportInWindowNotice ? 0 : reportMode));
            }
            if (!format.empty()) {
              readerRefused = true;
              // The load is marked as damaged, so that a caller judging the file (the
              // verifier, the Damaged Files filter) calls it damaged, not unreadable.
              reportDamagedImageData(context, name,
                                     early ? "its " + format + " data ends before the picture does"
                                           : "its " + format + " data can't be read",
                                     -1);
            }
          }
          if (fallback && !read && !stop && !readerRefused) {
            if (reportMode == 0 || reportMode == 5) {
              std::vector<ResourceListEntry> resources;
              listResourceFileImages(&holder.ref, &resources);
              if (!resources.empty()) {
                // Pictures kept in the resource fork: the open fails as a read error, and
                // the document controller offers those pictures instead of the raw-data
                // question about the data fork.
              } else if (offerArchiveUnpacking(context, name, data, std::size_t(std::max<SInt64>(length, 0)), &holder.ref)) {
                stop = 1;
              } else if (reportUnreadableFile(context, name, data, std::size_t(std::max<SInt64>(length, 0)))) {
                if (useForAll) useForAll->RawParameterNichtHolen = 0;
                read = runNamedReader("askAndImportRawData", request);
              }
            } else if (reportMode == 1 && upperExt == "RAW") {
              if (useForAll) useForAll->RawParameterNichtHolen = 1;
              read = runNamedReader("askAndImportRawData", request);
            }
          }

          // A large file is read through a mapping: when another program shortened it
          // meanwhile, the pages that went were read as zeros and the picture is not the
          // file's. The load is marked damaged, as a cut file's is.
          if (read && data && mappedFilePagesZeroedIn(data) > 0)
            reportDamagedImageData(context, name, "it was shortened by another program while it was read",
                                   preview ? -1 : reportMode);

          // 12. A read file is finished.
          if (read) {
            if (reportMode == 0 || reportMode == 5) {
              restoreCommentFromResource(context, document, reportMode, &holder.ref);
              restoreSlicesFromResources(context, document, &callerFile);
            }
            // The IPTC of the file's resource fork, when the preferences look there: it
            // fills or replaces what the reader took from the data as they say.
            if (reportMode == 0 || reportMode == 1 || reportMode == 5)
              readIPTCFromANPAResource(context, &r->IPTCPtr, &holder.ref);
            setDocFileURL(document, POSIXPathOfFSRef(&holder.ref));
            finished =
                finishLoadedDocument(context, document, length, mayBeSavedToItsFile(r, stationery), reportMode, true);
            if (finished) {
              changeCreatorWhileOpening(context, r, &holder.ref, upperExt, embeddedJPEG != 0);
              FSRef url{};
              FSRefFromPOSIXPath(document->fileURL(), &url);
              HFSNameFromUTF8(getNameStringOfFSRef(&url), &r->UniStr);
              r->UniValid = 1;
            }
          }
        }
      }
      // 11. The data block goes (a probe may have replaced it).
      block = data;
      freeSizedBlock(&block);

      // 13. A stationery pad opens as a new, untitled document.
      if (read && finished && stationery && reportMode == 0) {
        document->setFileURL(withLastComponent(document->fileURL(), getGeneralLabel(36)));
        r->SpecGueltig = 0;
        r->UniValid = 0;
      }
    } else {
      freeSizedBlock(&block);
    }
  }

  // 14. A read and finished file.
  const bool opened = read && finished;
  if (opened) {
    const FSRef& where = nativePackage ? r->originalRef : holder.ref;
    if (reportMode != 4) {
      r->FinderCommentValid = 1;
      UInt32 commentLength = 0;
      readFinderComment(context, &where, reinterpret_cast<char*>(r->FinderComment), &commentLength, 255);
      r->FinderLen = std::min<UInt32>(commentLength, 255);
      if (getCurrentAlphaContext(document) && r->BitsProPixel >= 32) mergeAlphaIntoImageContext(document);
    }
    if (context && context->paramPtr()) context->paramPtr()->openedFiles += 1;
    // A file another program handed over for editing: its saves are told to it.
    if (reportMode != 4) {
      const OSType editor = takeEditorSenderForFile(POSIXPathOfFSRef(&where));
      if (editor != kBlankFourCharCode) r->Sender = editor;
    }
    UInt32 created = 0, modified = 0;
    if (getFSRefDatesInSeconds(&where, &created, &modified) == noErr) {
      r->fileCreationDate = created;
      r->fileModificationDate = modified;
      r->fileCreationDateValid = 1;
    }
    getFinderLabelOfFile(&r->fileLabel, where);
  } else if (create) {
    // 15. A document made for this open goes again, with what it held.
    freeCreatedMetadata(document);
    documentRef->reset();
  }
  return opened;
}

bool openDocumentFromFile(ODBContextManager* context, SInt32 formatIndex, std::shared_ptr<ODDocumentData>* document,
                          bool create, bool fallback, FSRef file, int reportMode, const void* loadOptions,
                          bool preview, SInt32 previewWidth, SInt32 previewHeight, void* subImageState,
                          T_UseForAllRecS* useForAll, UInt8 pdfFlag) {
  return openDocumentByFormatIndex(context, formatIndex, document, create, fallback, file, reportMode, loadOptions,
                                   preview, previewWidth, previewHeight, subImageState, useForAll, nullptr, pdfFlag);
}

bool loadDocumentDataForBridge(ODBContextManager* context, SInt32 formatIndex, ODDocumentData* document,
                               bool fallback, int reportMode, FSRef file, const void* loadOptions, bool preview,
                               SInt32 previewWidth, SInt32 previewHeight, void* subImageState,
                               T_UseForAllRecS* useForAll) {
  // The bridge owns its document: the open holds it without taking a share.
  std::shared_ptr<ODDocumentData> held(std::shared_ptr<ODDocumentData>(), document);
  return openDocumentByFormatIndex(context, formatIndex, &held, false, fallback, file, reportMode, loadOptions,
                                   preview, previewWidth, previewHeight, subImageState, useForAll, nullptr, 1);
}

}  // namespace od
