#include "Backend/Shared/Batch/ListedFileConversion.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"
#include "Backend/Formats/Minor/Containers/PagesPreview.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/PDFWriting/PDFDocumentWriting.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Formats/Save/MovieExport.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/Batch/BatchActionExecutor.h"
#include "Backend/Shared/Batch/BatchActionGroups.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/MultiOutputKinds.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

enum : SInt16 {
  kTIFFFormat = 3,
  kGIFFormat = 4,
  kMovieFormat = 15,
  kPICSFormat = 17,
  kPDFFormat = 73,
  kMPOFormat = 87,
  kJPSFormat = 88,
  kPNSFormat = 89,
};
enum : SInt16 { kIf = 18, kElseIf = 27, kEndIf = 28, kDoNotExport = 29, kStop = 30, kDeleteOriginalAction = 32 };
constexpr SInt32 kMovieToMovieKind = 33;

constexpr OSType kGIFFilm = FOUR_CHAR_CODE("GIFf");
constexpr OSType kPICSType = FOUR_CHAR_CODE("PICS");
constexpr OSType kPSDType = FOUR_CHAR_CODE("8BPS");
constexpr OSErr kTemporaryVolumeFull = -5008;
constexpr UInt64 kMovieFrameFreeSpace = 104857600;
constexpr int kSettleTries = 15;
constexpr std::chrono::milliseconds kSettleInterval{2000};
constexpr int kAutomaticFormat = 1;

std::int64_t optionInteger(const ODUserDefaultsStore* options, const char* key) {
  return options ? options->integerForKey(key) : 0;
}

bool isBranchCode(SInt16 code) { return code == kIf || code == kElseIf || code == kEndIf; }

void sleepFor(std::chrono::milliseconds interval) { std::this_thread::sleep_for(interval); }

/// The movie frame size of the run: the fixed size of the settings, else the size of
/// the run's first image.
void movieFrameSize(ODBContextManager* context, T_MehrfachKonvertRecS* run, SInt64 w, SInt64 h, SInt64* W, SInt64* H) {
  if (standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieDimensions") != 0) {
    *W = standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieWidth");
    *H = standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieHeight");
    return;
  }
  if (run->qtWidth == 0) {
    run->qtWidth = SInt32(w);
    run->qtHeight = SInt32(h);
  }
  *W = run->qtWidth;
  *H = run->qtHeight;
}

bool temporaryVolumeHasRoom() {
  struct statvfs fs {};
  if (statvfs(makeTemporaryFolderPath().c_str(), &fs) != 0) return false;
  return UInt64(fs.f_bavail) * UInt64(fs.f_frsize) >= kMovieFrameFreeSpace;
}

/// The adjustments a document's XMP stores and has not yet applied go into its pixels;
/// the set is then marked applied and written back into the record's XMP, so that the
/// output shows them once and a later run does not apply them again. Whether any were
/// applied (without XMP, or with none waiting, the document is left as it is).
bool applyStoredAdjustments(ODBContextManager* context, ODDocumentData* document) {
  const auto xmp = getDocXMPMetaData(document, false);
  if (!xmp || !ODImageEffects::xmpDataHasUnappliedEffects(*xmp)) return false;
  const CGSize size = CGSizeMake(double(getDocImageWidth(document)), double(getDocImageHeight(document)));
  ODImageEffects effects(*xmp, size);
  effects.applyToBildPtr(document, context);
  effects.setApplied(true);
  effects.writeToXMPMetaObject(*xmp, size);
  storeDocXMPObjectInPacket(document);
  return true;
}

/// The conversion protocol's line of one pass.
void appendConvertLogLine(const FSRef* source, SInt64 w, SInt64 h, SInt64 bits, const std::string& outputPath,
                          const T_BildRecS* r) {
  char before[80], after[80];
  std::snprintf(before, sizeof before, "\t%ld\t%ld\t%ld\t", long(w), long(h), long(bits));
  std::snprintf(after, sizeof after, "\t%ld\t%ld\t%ld", long(r->Breite), long(r->Hoehe), long(r->BitsProPixel));
  FSRef output{};
  const FSRef* second = !outputPath.empty() && FSRefFromPOSIXPath(outputPath, &output) == noErr ? &output : nullptr;
  appendConversionProtocolLine(before, after, 1, source, second);
}

thread_local ConversionAnswerShare* answerShare = nullptr;

/// A JPEG source decoded at a reduced size: the target the decoder is given (in the
/// file's own orientation, so that it picks that reduction), and the sizes the picture
/// shows once opened, reduced and whole.
struct ReducedDecoding {
  SInt32 targetWidth, targetHeight;
  SInt64 shownWidth, shownHeight;
  SInt64 wholeWidth, wholeHeight;
};

/// When the first switched-on function scales to a size in pixels: the largest of the
/// decoder's reductions (1/8, 1/4, 1/2) that divides the file's picture evenly (an
/// uneven one shifts it by part of a pixel), is no smaller than the function's result,
/// and that the function takes to the same size as the whole picture, with a scaling
/// that interpolates. The picture's size comes from the file's header, turned as its
/// EXIF orientation will turn it. None for anything else.
std::optional<ReducedDecoding> reducedDecodingPlan(ODBContextManager* context, const BatchList& actions,
                                                   const std::string& path) {
  const ODOldFashionedBatch* first = nullptr;
  for (const auto& action : actions) {
    if (!action || action->action() == kStop) return std::nullopt;  // Stop ends the walk, on or off
    if (!action->active()) continue;
    first = action.get();
    break;
  }
  if (!first || !first->actionData()) return std::nullopt;
  const batchactions::Params p{first->actionData(), SInt16(first->action())};
  if (!batchactions::pixelScaledSize(p, 1, 1)) return std::nullopt;  // no scaling in pixels: no need to look
  // A scaling without interpolation (method 1) picks single pixels, which a reduced
  // decode has already averaged: its result would look otherwise.
  if (p.integer("algorithm") == 1) return std::nullopt;
  const std::optional<JPEGFileGeometry> geometry = readJPEGFileGeometry(path);
  if (!geometry) return std::nullopt;
  ODUserDefaultsBridge* parameters = context->userDefaults();
  const bool turned = geometry->quarterTurned() && parameters &&
                      parameters->integerForKey("EXIFRotatesDependingOnOrientation") != 0;
  const SInt64 W = turned ? geometry->height : geometry->width, H = turned ? geometry->width : geometry->height;
  const std::optional<std::pair<SInt64, SInt64>> whole = batchactions::pixelScaledSize(p, W, H);
  if (!whole) return std::nullopt;
  for (const SInt64 m : {8, 4, 2}) {
    if (W % m != 0 || H % m != 0) continue;
    const SInt64 w = W / m, h = H / m;
    if (w < whole->first || h < whole->second || batchactions::pixelScaledSize(p, w, h) != whole) continue;
    return ReducedDecoding{SInt32(turned ? h : w), SInt32(turned ? w : h), w, h, W, H};
  }
  return std::nullopt;
}

/// The per-call state of convertListedFile.
struct Conversion {
  ODBContextManager* context;
  T_MehrfachKonvertRecS* run;
  SInt32 kind;
  T_BatchFileRecS* entry;
  const FSRef* destination;
  SInt16 format;
  UInt8* firstOutputExists;
  FSRef* firstOutput;
  SInt32* firstOutputWidth;
  SInt32* firstOutputHeight;
  T_SavePrefsRecS* savePrefs;
  ODUserDefaultsStore* saveOptions;

  FSRef source{};
  UInt8 splitFrames = 0;
  SInt32 frameNumber = 0;
  SInt32 frameCount = 0;
  UInt8 useOriginalFormat = 0;
  UInt8 exportImage = 1;
  /// A Delete original function ran: the source goes once the edited file is written.
  bool deleteSourceAsked = false;
  /// A batch function other than a branch ran on the picture, or stored adjustments were
  /// applied to it: the output must be written from the picture.
  bool pictureChanged = false;
  /// The file this call wrote or appended to last; valid while wroteOutput.
  FSRef written{};
  bool wroteOutput = false;
  /// The question about an existing output was answered from the names before the
  /// picture was read (write over it, or under the name held here): not asked again.
  bool targetSettled = false;
  HFSUniStr255 settledName{};
  SInt64 settledNameValid = 0;
  std::string settledTemporaryName{};
};

/// Writes the document through the save dispatch under `name` and looks after the
/// multi-page TIFF and the first output.
bool saveThroughDispatch(Conversion& c, ODDocumentData* document, const std::string& name, UInt8* abort) {
  T_BildRecS* r = document->bildPtr();
  const std::int64_t multipage = optionInteger(c.saveOptions, "ODSaveTIFFMultipageKind");
  const bool pagesKind = multipage == 1 || multipage == 2;
  // Pages appended to the first output carry no EXIF block of their own.
  const bool appendsPage = pagesKind && *c.firstOutputExists && c.saveOptions;
  PropertyValue keptEmbedEXIF;
  if (appendsPage) {
    keptEmbedEXIF = c.saveOptions->objectForKey("ODSaveTIFFEmbedEXIF");
    c.saveOptions->setBool(false, "ODSaveTIFFEmbedEXIF");
  }
  // A PDF gets one page per pass (the passes append the others): neither the pages
  // of the document nor the frames of its film go along with this one.
  const SInt32 keptPages = r->Seiten;
  T_ParameterRec* params = c.context->paramPtr();
  const SInt32 keptAllPages = params ? getParamSaveAllPages(params) : 0;
  if (c.format == kPDFFormat) {
    r->Seiten = 0;
    if (params) setParamSaveAllPages(params, 0);
  }
  FSRef written{};
  // A plain conversion's file keeps what its source held (its pages, the depth of its
  // samples, its plates, its alpha), or is not written. A file written over its source is
  // the save's own rule. When a batch function ran, the picture written is the one the
  // user's functions made (a page of the file, another depth), as they asked.
  const std::string sourcePath = POSIXPathOfFSRef(&c.source);
  const std::string targetPath = POSIXPathOfFSRef(c.destination) + "/" + name;
  std::error_code sameError;
  const bool overSource = std::filesystem::equivalent(sourcePath, targetPath, sameError) && !sameError;
  std::optional<KeepWhatFileHolds> keep;
  if (!sourcePath.empty() && !overSource && !c.pictureChanged)
    keep.emplace(targetPath, KeepWhatFileHolds::Conversion{sourcePath, false});
  const bool saved = saveImageDocument(c.context, document, name, &written, &r->UniStr, &r->UniValid,
                                       *c.destination, false, true, false, false, kReportToBatch, false, c.savePrefs,
                                       c.saveOptions);
  if (!saved && keep && !keep->refusal().empty())
    reportMessageByMode(*c.context,
                        "The file \u201C" + name + "\u201D was not written from \u201C" + sourcePath +
                            "\u201D: it would lose " + keep->refusal() + ".",
                        kReportToBatch);
  keep.reset();
  if (c.format == kPDFFormat) {
    r->Seiten = keptPages;
    if (params) setParamSaveAllPages(params, keptAllPages);
  }
  if (c.context->abortValue) *abort = 1;
  if (saved) {
    c.written = written;
    c.wroteOutput = true;
    if (!*c.firstOutputExists) {
      *c.firstOutputExists = 1;
      *c.firstOutput = written;
      *c.firstOutputWidth = SInt32(r->Breite);
      *c.firstOutputHeight = SInt32(r->Hoehe);
    } else if (c.format == kTIFFFormat && pagesKind) {
      FSRef firstFolder{}, thisFolder{};
      getParentFSRef(c.firstOutput, &firstFolder);
      getParentFSRef(&written, &thisFolder);
      if (optionInteger(c.saveOptions, "ODSaveTIFFNewFileAfterFolderChangeTIFF") != 0 &&
          !isSameFSRef(&firstFolder, &thisFolder)) {
        // The output in the new folder starts that folder's multi-page file.
        *c.firstOutput = written;
        *c.firstOutputWidth = SInt32(r->Breite);
        *c.firstOutputHeight = SInt32(r->Hoehe);
      } else if (appendTIFFPages(c.context, &written, c.firstOutput, kReportToBatch, true)) {
        c.written = *c.firstOutput;
      } else {
        c.wroteOutput = false;
      }
    }
  }
  if (appendsPage) c.saveOptions->setObject(keptEmbedEXIF, "ODSaveTIFFEmbedEXIF");
  return saved && c.wroteOutput;
}

/// Whether the source is a Pages document (by its extension, as its reader takes it).
bool isPagesDocument(const Conversion& c) {
  return upperCaseExtension(stringWithPascalString(c.entry->sourceName)) == "PAGES";
}

/// Step 12 of a pass: name, conflicts and the destination that takes the image.
bool writeConvertedDocument(Conversion& c, ODDocumentData* document) {
  ODBContextManager* context = c.context;
  T_BildRecS* r = document->bildPtr();
  const bool combineMovie = standardUserDefaultFlag(context, "ODConvertAndModifyCombineAllMediaIntoOneMovie");
  T_ParameterRec* params = context->paramPtr();
  const bool picsFromSource = params && getParamCreatePICSFileFromSource(params) == 1;
  const bool createFilm = optionInteger(c.saveOptions, "ODSaveOptionGIFCreateFilm") == 1;

  // The destination name.
  std::string name = stringWithPascalString(c.entry->targetName);
  const std::string layerName = stringWithPascalString(r->LayerName);
  if (params && getParamConvertAndModifyPhotoshopNamesAsLayers(params) && !layerName.empty()) {
    name = layerName;
  } else if (c.frameCount > 0 && c.format != kPDFFormat) {
    if (upperCaseExtension(document->fileURL()) == "RSRC")
      name = stringWithPascalString(r->RSRC_NameTypStr);
    else
      name = frameNumberedName(name, c.frameNumber);
  }
  // Without a destination format the image keeps its own format, and its name its
  // extension.
  if (standardUserDefaultFlag(context, "ODConvertAndModifyChangeExtension") && c.format > 0)
    name = replaceLastExtension(name, getSaveFormatExtension(c.format));
  HFSNameFromUTF8(name, &r->UniStr);
  r->UniValid = 1;
  char temporary[32];
  std::snprintf(temporary, sizeof temporary, "Tmp%u", unsigned(TickCount()));
  std::string temporaryName = temporary;

  if (c.savePrefs)
    c.savePrefs->ResourceAnfuegen =
        !(c.run && c.run->convertParams && c.run->convertParams->boolForKey("ODConvertAndModifyReadyForWeb"));
  UInt8 abort = context->abortValue ? 1 : 0;

  if (standardUserDefaultFlag(context, "kODConvertAndModifyIgnoreIfDestExist") &&
      targetNameExistsInFolder(c.destination, &r->UniStr))
    c.exportImage = 0;

  // Outputs collected into one file of the run take no name of their own, so no
  // question about an existing file of that name is asked for them.
  const bool gifFilmSource = c.format == kGIFFormat && r->FilmTyp == kGIFFilm;
  const bool collected = (combineMovie && c.format == kMovieFormat) || c.kind == kMovieToMovieKind ||
                         (picsFromSource && c.format == kPICSFormat) ||
                         (c.format == kPDFFormat && *c.firstOutputExists) ||
                         (c.format == kGIFFormat && *c.firstOutputExists && createFilm && !gifFilmSource);
  bool write = false;
  if (c.exportImage) {
    if (collected) {
      write = true;
    } else {
      UInt8 stop = 0;
      ConversionAnswerShare* share = answerShare;
      std::unique_lock<std::mutex> asking;
      if (share && c.run) {
        asking = std::unique_lock<std::mutex>(share->mutex);
        c.run->SkipAll = share->skipAll;
        c.run->OverwriteAll = share->overwriteAll;
        c.run->RenameAll = share->renameAll;
      }
      if (c.targetSettled) {
        // Answered before the picture was read: its name (the same rules made it) is kept.
        write = true;
        r->UniStr = c.settledName;
        r->UniValid = c.settledNameValid;
        temporaryName = c.settledTemporaryName;
      } else {
        write = resolveExistingTargetFile(context, c.destination, &temporaryName, &r->UniValid, &r->UniStr, &stop,
                                          c.run) != 0;
      }
      if (share && c.run) {
        share->skipAll = c.run->SkipAll;
        share->overwriteAll = c.run->OverwriteAll;
        share->renameAll = c.run->RenameAll;
      }
      if (stop) abort = 1;
    }
  }
  bool result = true;
  if (write && c.exportImage) {
    // The file goes under its final name (the free name of a rename answer): the save
    // writes beside it and renames over it only when the write succeeded.
    const std::string finalName = r->UniValid ? createCFStringFromHFSUniStr(&r->UniStr) : temporaryName;
    // Movie frames are temporary files until the run writes its movie: they count as
    // no output, so no source is deleted or labelled done for a movie not yet made.
    if (combineMovie && c.format == kMovieFormat) {
      result = addCompositeMovieFrame(context, c.run, document);
    } else if (c.kind == kMovieToMovieKind) {
      result = isFrameAnimationFilm(document) ? addCompositeMovieFrame(context, c.run, document)
                                              : extractMovieFramesToTemporaryFiles(context, c.run, document);
    } else if (picsFromSource && c.format == kPICSFormat) {
      result = appendImageToPICSFile(context, c.run, document);
      if (result) {
        c.written = c.run->picsRef;
        c.wroteOutput = true;
      }
    } else if (gifFilmSource) {
      // The save dispatch writes a GIF film whole, every frame in order with its delay,
      // so the output holds all of the source's frames and none of them twice.
      result = saveThroughDispatch(c, document, finalName, &abort);
    } else if (c.format == kPDFFormat && *c.firstOutputExists) {
      result = appendImageToPDFFile(context, document, context->stdUserDefaults(), c.firstOutput);
      if (result) {
        c.written = *c.firstOutput;
        c.wroteOutput = true;
      }
    } else if (c.format == kGIFFormat && *c.firstOutputExists && createFilm) {
      if (r->Format == kGIFFilm && r->TransparentAktiv && c.saveOptions) {
        c.saveOptions->setInteger(1, "ODSaveOptionGIFTransparent");
        c.saveOptions->setInteger(r->TransparentIndex, "ODSaveOptionGIFTransparentIndex");
      }
      result = appendGIFFrameToFile(context, document, c.firstOutput, true, kReportToBatch, *c.firstOutputWidth,
                                    *c.firstOutputHeight, c.saveOptions);
      if (result) {
        c.written = *c.firstOutput;
        c.wroteOutput = true;
      }
    } else if (c.format == kPDFFormat && !c.pictureChanged && isPagesDocument(c) &&
               exportPagesPreviewPDF(&c.source, c.destination, finalName)) {
      // A Pages document's own preview is already the PDF asked for: copied whole, its
      // pages and vectors stay as they are instead of one page rendered as pixels.
      // Without one (or when it cannot be written) the picture is saved as any other.
      c.wroteOutput = FSRefFromPOSIXPath(POSIXPathOfFSRef(c.destination) + "/" + finalName, &c.written) == noErr;
      if (c.wroteOutput && !*c.firstOutputExists) {
        *c.firstOutputExists = 1;
        *c.firstOutput = c.written;
        *c.firstOutputWidth = SInt32(r->Breite);
        *c.firstOutputHeight = SInt32(r->Hoehe);
      }
    } else {
      result = saveThroughDispatch(c, document, finalName, &abort);
    }
  }
  context->abortValue = abort != 0;
  return result;
}

/// Whether a PNG file holds one picture: no animation control chunk before its first
/// pixel data (an animated one is a film, whose frames take numbered names). Only its
/// chunk headers are read; a file that cannot be read counts as none.
bool isStillPNGFile(const std::string& path) {
  std::FILE* f = openUserFileStream(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t head[8];
  bool still = std::fread(head, 1, 8, f) == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
  for (int chunks = 0; still && chunks < 256; ++chunks) {
    std::uint8_t chunk[8];
    if (std::fread(chunk, 1, 8, f) != 8) {
      still = false;
      break;
    }
    const std::uint32_t length = std::uint32_t(chunk[0]) << 24 | std::uint32_t(chunk[1]) << 16 |
                                 std::uint32_t(chunk[2]) << 8 | chunk[3];
    if (std::memcmp(chunk + 4, "acTL", 4) == 0) still = false;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || !still) break;
    // The chunk's data and its check sum; a length beyond the format's limit ends the walk.
    if (length > 0x7fffffffu || std::fseek(f, long(length) + 4, SEEK_CUR) != 0) still = false;
  }
  std::fclose(f);
  return still;
}

/// What becomes of a file whose output name is known before it is opened.
enum class BeforeOpening { open, skip, stop };

/// Whether the switched-on functions of the walk (up to a Stop, on or off) leave the
/// output's name, its format and whether it is written as the names and the settings
/// give them: every function but those that rename the output, change its format, keep
/// the picture from export or split it into frames. Such functions work only on the
/// picture, so an existing output's question can be settled before it is read.
bool functionsKeepTheOutput(const BatchList& actions) {
  // Do Not Export, Add Text to File Name, Do Not Export If Name, Do Export If Name,
  // Change Format, Ignore Even Pages, 1080p Swap Left/Right, Use Original Format,
  // Anaglyph (ends a frame split), Replace Text in File Name.
  static constexpr SInt16 kDecideTheOutput[] = {kDoNotExport, 49, 50, 83, 52, 54, 78, 79, 98, 104};
  for (const auto& action : actions) {
    if (!action || action->action() == kStop) return true;
    if (!action->active()) continue;
    if (std::find(std::begin(kDecideTheOutput), std::end(kDecideTheOutput), action->action()) !=
        std::end(kDecideTheOutput))
      return false;
  }
  return true;
}

/// The question about an existing output, settled from the names before the picture is
/// read: only sources that are never films qualify (a film's frames take numbered
/// names), and only runs whose functions work on the picture alone (none renames the
/// output, changes its format or keeps it from export) into a format that gives every
/// file its own output. An output of that
/// name already in the destination is asked about now (the first question comes before
/// any decoding), and skipped without decoding when the answer, the run's "for all
/// files" answer or the preference to leave existing outputs alone says so; a "replace"
/// or "rename" answer is kept for the save.
BeforeOpening settleBeforeOpening(Conversion& c, bool applyActions, const BatchList& actions) {
  ODBContextManager* context = c.context;
  if (!c.run || c.frameCount > 0 || c.useOriginalFormat) return BeforeOpening::open;
  if (applyActions && !functionsKeepTheOutput(actions)) return BeforeOpening::open;
  if (c.kind == kMovieToMovieKind || c.format == kPDFFormat || c.format == kGIFFormat ||
      c.format == kMovieFormat || c.format == kPICSFormat)
    return BeforeOpening::open;
  const std::string sourceName = stringWithPascalString(c.entry->sourceName);
  const std::string extension = upperCaseExtension(sourceName);
  if (!hasJPEGExtension(sourceName) && extension != "TIF" && extension != "TIFF" && extension != "BMP" &&
      !(extension == "PNG" && isStillPNGFile(POSIXPathOfFSRef(&c.source))))
    return BeforeOpening::open;
  const T_ParameterRec* params = context->paramPtr();
  if (params && getParamConvertAndModifyPhotoshopNamesAsLayers(params)) return BeforeOpening::open;
  if (standardUserDefaultFlag(context, "ODConvertAndModifyForceOverwrite")) return BeforeOpening::open;
  std::string name = stringWithPascalString(c.entry->targetName);
  if (standardUserDefaultFlag(context, "ODConvertAndModifyChangeExtension") && c.format > 0)
    name = replaceLastExtension(name, getSaveFormatExtension(c.format));
  HFSUniStr255 target;
  HFSNameFromUTF8(name, &target);
  if (!targetNameExistsInFolder(c.destination, &target)) return BeforeOpening::open;
  if (standardUserDefaultFlag(context, "kODConvertAndModifyIgnoreIfDestExist")) return BeforeOpening::skip;
  // The answer for this file, or the run's for all files, under the share's lock as the
  // save asks it (one question at a time, each worker seeing the others' answers).
  ConversionAnswerShare* share = answerShare;
  std::unique_lock<std::mutex> asking;
  if (share) {
    asking = std::unique_lock<std::mutex>(share->mutex);
    c.run->SkipAll = share->skipAll;
    c.run->OverwriteAll = share->overwriteAll;
    c.run->RenameAll = share->renameAll;
  }
  // A run that renames or replaces for all files settles each name at the save, as ever.
  if (c.run->RenameAll || c.run->OverwriteAll) return BeforeOpening::open;
  char temporary[32];
  std::snprintf(temporary, sizeof temporary, "Tmp%u", unsigned(TickCount()));
  std::string temporaryName = temporary;
  HFSUniStr255 settled = target;
  SInt64 settledValid = 1;
  UInt8 stop = 0;
  const bool write =
      resolveExistingTargetFile(context, c.destination, &temporaryName, &settledValid, &settled, &stop, c.run) != 0;
  if (share) {
    share->skipAll = c.run->SkipAll;
    share->overwriteAll = c.run->OverwriteAll;
    share->renameAll = c.run->RenameAll;
  }
  if (stop) return BeforeOpening::stop;
  if (!write) return BeforeOpening::skip;
  c.targetSettled = true;
  c.settledName = settled;
  c.settledNameValid = settledValid;
  c.settledTemporaryName = temporaryName;
  return BeforeOpening::open;
}

}  // namespace

// ---- Pieces ------------------------------------------------------------------------

std::string frameNumberedName(const std::string& name, SInt32 frameNumber) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", int(frameNumber));
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string replaceLastExtension(const std::string& name, const std::optional<std::string>& extension) {
  const std::size_t dot = name.find_last_of('.');
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (extension && !extension->empty()) base += "." + *extension;
  return base;
}

MovieFrameFit fitIntoMovieFrame(SInt64 w, SInt64 h, SInt64 W, SInt64 H) {
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return {0, 0, W, H};
  if (std::lround(double(w) / double(h) * 100) == std::lround(double(W) / double(H) * 100)) return {0, 0, W, H};
  const double scale = std::min(double(W) / double(w), double(H) / double(h));
  const SInt64 dw = std::lround(double(w) * scale), dh = std::lround(double(h) * scale);
  return {(W - dw) / 2, (H - dh) / 2, dw, dh};
}

bool walkConversionActions(const BatchList& actions, UInt8* exportImage, const BatchActionRunner& run) {
  const std::size_t count = actions.size();
  std::size_t i = 0;
  while (i < count) {
    const ODOldFashionedBatch& action = *actions[i];
    const SInt16 code = action.action();
    if (code == kStop || !*exportImage) return true;
    if (!action.active()) {
      ++i;
      continue;
    }
    if (code == kDoNotExport) {
      *exportImage = 0;
      return true;
    }
    UInt8 condition = 1;
    const bool ok = run(action, &condition);
    std::size_t next = i + 1;
    if (code == kIf && condition == 0) {
      // On after the next ElseIf or End If, or at the next If; the chain ends when
      // none of them follows.
      std::size_t j = i + 1;
      while (j < count && !isBranchCode(actions[j]->action())) ++j;
      next = j >= count ? count : actions[j]->action() == kIf ? j : j + 1;
    } else if (code == kElseIf) {
      // The If branch ran: on at the End If, which runs as any function does.
      std::size_t j = i + 1;
      while (j < count && actions[j]->action() != kEndIf) ++j;
      next = j;
    }
    if (!ok) return false;
    i = next;
  }
  return true;
}

bool waitForFileToSettle(const std::string& path, int tries, std::chrono::milliseconds interval,
                         const std::function<void(std::chrono::milliseconds)>& sleep) {
  struct Seen {
    off_t size;
    timespec modified;
    bool operator==(const Seen& o) const {
      return size == o.size && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
  };
  const auto look = [&](Seen* seen) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    *seen = {st.st_size, st.st_mtim};
    return true;
  };
  const auto stillFor = [&](const Seen& seen) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto age = std::chrono::seconds(now.tv_sec - seen.modified.tv_sec) +
                     std::chrono::nanoseconds(now.tv_nsec - seen.modified.tv_nsec);
    return age >= interval;
  };
  Seen before{};
  if (!look(&before)) return true;  // gone: the open will say so
  for (int check = 1;; ++check) {
    // A file last changed an interval ago or longer has been still for that interval.
    if (stillFor(before)) return true;
    if (check >= tries) return false;
    sleep(interval);
    Seen after{};
    if (!look(&after)) return true;
    if (after == before && stillFor(after)) return true;
    before = after;
  }
}

namespace {
thread_local bool sourcesSettled = false;
}  // namespace

ScopedSettledSources::ScopedSettledSources() : outer_(sourcesSettled) { sourcesSettled = true; }
ScopedSettledSources::~ScopedSettledSources() { sourcesSettled = outer_; }
bool ScopedSettledSources::active() { return sourcesSettled; }

bool destinationNeedsFrameSplit(const T_MehrfachKonvertRecS* run) {
  const SInt16 format = run ? run->ZielFormatIndex : 0;
  return format <= 0 || (format != kGIFFormat && format != kMovieFormat && format != kPICSFormat);
}

bool writeContextAsTIFFFile(CGContextRef context, const std::string& path) {
  if (!context || path.empty()) return false;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  if (!image) return false;
  CGImageDestinationRef destination = CGImageDestinationCreateWithURL(path, kUTTypeTIFF, 1);
  if (!destination) return false;
  CGImageDestinationAddImage(destination, image.get(), nullptr);
  const bool written = CGImageDestinationFinalize(destination);
  CGImageDestinationRelease(destination);
  return written;
}

bool addCompositeMovieFrame(ODBContextManager* context, T_MehrfachKonvertRecS* run, ODDocumentData* document) {
  if (!context || !run || !document) return false;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
  SInt64 W = 0, H = 0;
  movieFrameSize(context, run, w, h, &W, &H);
  bool result = false;
  CGPtr<CGContext> frame;
  if (W > 0 && H > 0)
    frame = CGPtr<CGContext>(CGBitmapContextCreate(nullptr, std::size_t(W), std::size_t(H),
                                                   CGBitmapContextGetBitsPerComponent(image), 0,
                                                   CGBitmapContextGetColorSpace(image),
                                                   CGBitmapContextGetBitmapInfo(image)));
  if (frame) {
    CGContextSetRGBFillColor(frame.get(), 0, 0, 0, 1);
    CGContextFillRect(frame.get(), CGRectMake(0, 0, CGFloat(W), CGFloat(H)));
    const MovieFrameFit fit = fitIntoMovieFrame(w, h, W, H);
    CGPtr<CGImage> picture(CGBitmapContextCreateImage(image));
    if (picture) {
      CGContextSetInterpolationQuality(frame.get(), kCGInterpolationHigh);
      // Quartz counts y from the bottom: the centred rectangle is symmetric but for the
      // odd pixel, which goes to the top as the offset from the top says.
      CGContextDrawImage(frame.get(),
                         CGRectMake(CGFloat(fit.x), CGFloat(H - fit.y - fit.height), CGFloat(fit.width),
                                    CGFloat(fit.height)),
                         picture.get());
    }
    if (temporaryVolumeHasRoom()) {
      result = writeContextAsTIFFFile(frame.get(), temporaryFramePath(run->qtindex));
      if (result) {
        const T_BildRecS* r = document->bildPtr();
        // The run keeps 1,024 delays; later frames take the movie's frame rate.
        if (isFrameAnimationFilm(document) && run->qtindex >= 0 && run->qtindex < SInt32(std::size(run->delayArr))) {
          SInt32 delay = r->DelayZeit;
          if (r->FilmPtr && r->FilmAktBild >= 0 && r->FilmAktBild < std::min(r->FilmBilderAnz, kFilmFrameCapacity))
            delay = r->FilmPtr->BildArr[r->FilmAktBild].DelayZeit;
          run->delayArr[run->qtindex] = delay;
          run->delayArrValid = 1;
        }
        ++run->qtindex;
      }
    } else {
      reportFileError(context, kTemporaryVolumeFull, "", kReportToBatch);
    }
  }
  ++run->qtAbsolutIndex;
  return result;
}

bool extractMovieFramesToTemporaryFiles(ODBContextManager* context, T_MehrfachKonvertRecS* run,
                                        ODDocumentData* document) {
  if (!context || !run || !document) return false;
  const std::shared_ptr<Movie> movie = Movie::open(document->fileURL());
  if (!movie) return false;
  const T_BildRecS* r = document->bildPtr();
  SInt64 W = r->Breite, H = r->Hoehe;
  if (standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieDimensions") != 0) {
    W = standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieWidth");
    H = standardUserDefaultInteger(context, "kODConvertAndModifyCompositeMovieHeight");
  }
  if (W <= 0 || H <= 0) return false;
  run->qtindex = 0;
  const SInt64 frames = movie->videoSampleCount();
  while (run->qtindex < frames) {
    CGPtr<CGImage> picture(movie->copyFrameImageAtTime(movie->currentTime()));
    CGPtr<CGContext> frame(ODQCreateXRGBBitmapContext(std::size_t(W), std::size_t(H)));
    if (!frame) return false;
    if (picture) CGContextDrawImage(frame.get(), CGRectMake(0, 0, CGFloat(W), CGFloat(H)), picture.get());
    writeContextAsTIFFFile(frame.get(), temporaryFramePath(run->qtindex));
    movie->stepForward();
    ++run->qtindex;
  }
  return true;
}

bool appendImageToPICSFile(ODBContextManager* context, T_MehrfachKonvertRecS* run, ODDocumentData* document) {
  if (!context || !run || !document) return false;
  FSRef folder{};
  if (getParentFSRef(&run->picsRef, &folder) != noErr) return false;
  return saveDocumentAsPICS(context, document, &folder, getNameStringOfFSRef(&run->picsRef), true, kAppendPICSFrame,
                            kReportToBatch, nullptr, nullptr);
}

// ---- The conversion ----------------------------------------------------------------

bool convertListedFile(ODBContextManager* context, T_MehrfachKonvertRecS* run, const BatchList& actions, SInt32 kind,
                       T_BatchFileRecS* entry, bool applyActions, const FSRef* destinationFolder,
                       SInt16 destinationFormat, UInt8* firstOutputExists, FSRef* firstOutput,
                       SInt32* firstOutputWidth, SInt32* firstOutputHeight, T_SavePrefsRecS* savePrefs,
                       ODUserDefaultsStore* saveOptions, bool* wroteOutput) {
  if (wroteOutput) *wroteOutput = false;
  if (!context || !entry || !destinationFolder || !firstOutputExists || !firstOutput || !firstOutputWidth ||
      !firstOutputHeight)
    return false;
  Conversion c{context,         run,          kind,          entry,       destinationFolder, destinationFormat,
               firstOutputExists, firstOutput, firstOutputWidth, firstOutputHeight, savePrefs, saveOptions};

  // Preparation.
  const bool separateLayers = context->convertAndModifyPhotoshopLayersSeparately();
  const SInt64 keptImportPSD = context->importPSD;
  if (separateLayers) context->importPSD = 0;
  c.useOriginalFormat = standardUserDefaultFlag(context, "ODConvertAndModifyUseOriginalFormat") ? 1 : 0;
  const bool located = makeFSRefOfBatchEntry(entry, &c.source) == noErr;
  const std::string sourcePath = located ? POSIXPathOfFSRef(&c.source) : std::string();
  UInt32 creationDate = 0, modificationDate = 0;
  const bool keepDate = standardUserDefaultFlag(context, "ODConvertAndModifyKeepDate");
  if (keepDate && located && getFSRefDatesInSeconds(&c.source, &creationDate, &modificationDate) != noErr)
    creationDate = modificationDate = 0;
  context->abortValue = false;
  bool result = true;
  // A JPEG that the first function scales down decodes at a reduced size when that
  // gives the same picture size (the full size stays in VolleBreite and VolleHoehe).
  const std::optional<ReducedDecoding> reduced =
      batchReducedJPEGDecoding.load() && applyActions && located &&
              hasJPEGExtension(stringWithPascalString(entry->sourceName))
          ? reducedDecodingPlan(context, actions, sourcePath)
          : std::nullopt;

  if (located) {
    const BeforeOpening settled = settleBeforeOpening(c, applyActions, actions);
    if (settled != BeforeOpening::open) {
      if (settled == BeforeOpening::stop) context->abortValue = true;
      if (separateLayers) context->importPSD = keptImportPSD;
      return true;
    }
  }

  // With layers as separate files the Photoshop reader takes the next layer at each
  // opening; the passes then go on as those of an animation's frames.
  SubImageState layerState{};
  do {
    c.exportImage = 1;
    bool passWrote = false;
    // 1. A file still being written (a copy or a download in progress) is given time
    // to settle; it is opened afterwards either way.
    if (located && !ScopedSettledSources::active())
      waitForFileToSettle(sourcePath, kSettleTries, kSettleInterval, sleepFor);

    // 2, 3. Open.
    std::shared_ptr<ODDocumentData> document;
    const auto open = [&](bool reducing) {
      document.reset();
      // Opening asks for the file's catalogue information at several steps.
      const ScopedCompanionReads companions;
      return located &&
             openDocumentFromFile(context, run ? run->QuelleFormatIndex : kAutomaticFormat, &document, true, false,
                                  c.source, kReportToBatch, nullptr, reducing, reducing ? reduced->targetWidth : 0,
                                  reducing ? reduced->targetHeight : 0, separateLayers ? &layerState : nullptr,
                                  run ? &run->UseForAllRec : nullptr,
                                  0) &&
             document;
    };
    // An entry that is no regular file of data (a link that leads nowhere, a pipe, a
    // socket, a device, an empty or unreadable file) is named by its kind, never opened.
    const std::string kind = located ? entryKindReason(sourcePath) : std::string();
    bool opened = kind.empty() && open(reduced.has_value());
    // A picture that opened neither at the planned size nor whole (its orientation
    // turned it otherwise) opens whole after all, so that the functions get what a
    // whole decode gives them.
    if (opened && reduced) {
      const T_BildRecS* r = document->bildPtr();
      const bool planned = r->Breite == reduced->shownWidth && r->Hoehe == reduced->shownHeight;
      const bool whole = r->Breite == reduced->wholeWidth && r->Hoehe == reduced->wholeHeight;
      if (!planned && !whole) opened = open(false);
    }
    // A picture whose data ran out opens with the part that arrived; a batch does not
    // convert it but skips it like a file that does not open.
    // A film of which only the first frames could be kept is skipped alike.
    const std::string name = stringWithPascalString(entry->sourceName);
    if (const std::string skipped = kind.empty() ? skippedFileSentence(name, opened) : "The file " + name + " " + kind;
        !skipped.empty()) {
      reportMessageByMode(*context, skipped, kReportToBatch);
      result = !context->abortValue;
      if (kind.empty() && standardUserDefaultFlag(context, "ODConvertAndModifyCopyNotConvertedFile"))
        result = copyListedFileToFolder(context, entry, nullptr, 1, 0, 0, destinationFolder) != 0;
      // A file that no longer opens ends its passes: its frame count cannot advance.
      c.splitFrames = 0;
      break;
    }
    T_BildRecS* r = document->bildPtr();
    const SInt64 openedWidth = r->Breite, openedHeight = r->Hoehe, openedBits = r->BitsProPixel;
    r->LossLessSaveMoeglich = 0;
    if (isFrameAnimationFilm(document.get()) || r->Seiten > 1) c.useOriginalFormat = 0;

    // 6. Frames.
    if (isFrameAnimationFilm(document.get()) && c.format != kMPOFormat && c.format != kJPSFormat &&
        c.format != kPNSFormat) {
      if (c.splitFrames) {
        selectFilmFrame(document.get(), c.frameNumber);
        ++c.frameNumber;
      } else if (destinationNeedsFrameSplit(run)) {
        c.splitFrames = 1;
        c.frameCount = r->FilmBilderAnz;
        c.frameNumber = 1;
      }
    } else if (r->Format == kPICSType && r->FilmTyp == kPICSType) {
      if (c.frameCount) {
        selectFilmFrame(document.get(), c.frameNumber);
        ++c.frameNumber;
      } else {
        c.frameCount = r->FilmBilderAnz;
        c.frameNumber = 1;
      }
      c.splitFrames = c.frameNumber < c.frameCount;
    } else if (separateLayers && r->Format == kPSDType && layerState.started) {
      if (c.splitFrames) {
        ++c.frameNumber;
      } else {
        c.splitFrames = 1;
        c.frameCount = layerState.count;
        c.frameNumber = 1;
      }
    }

    // 7. XMP adjustments.
    if (run && run->applyXMPAdjustments && applyStoredAdjustments(context, document.get())) c.pictureChanged = true;

    // 8. The batch functions.
    if (result && applyActions && !actions.empty()) {
      std::string targetName = stringWithPascalString(entry->targetName);
      const bool lastFrame = c.frameCount > 0 ? c.frameNumber == c.frameCount : true;
      const bool laterFrame = c.frameCount > 0 && c.frameNumber > 1;
      result = walkConversionActions(actions, &c.exportImage, [&](const ODOldFashionedBatch& action, UInt8* condition) {
        if (action.action() == kDeleteOriginalAction) c.deleteSourceAsked = true;
        if (!isBranchCode(action.action())) c.pictureChanged = true;
        return applyBatchAction(context, document.get(), run, action, condition, &c.source, &targetName,
                                &c.exportImage, lastFrame, &c.useOriginalFormat, &c.format, laterFrame,
                                &c.splitFrames);
      });
      getStr255(targetName, entry->targetName);
    }

    // 9, 10. The destination format.
    if (result) {
      bool formatSet = true;
      if (c.useOriginalFormat) {
        SInt16 original = 0;
        if (formatIndexForFileType(r->Format, &original))
          c.format = original;
        else
          c.useOriginalFormat = 0;
      }
      if (!c.useOriginalFormat) formatSet = setDocumentFormatCode(document.get(), c.format);
      if (!formatSet) {
        std::string message = "Can't write \"" + stringWithPascalString(entry->sourceName) +
                              "\" in destination format because the size or resolution setting is not valid.";
        if (context->unattended) {
          reportMessageByMode(*context, message, kReportToBatch);  // and on with the next file
          c.exportImage = 0;
        } else {
          result = showStandardAlert("", message, "Next", "Cancel", "") == kAlertDefaultReturn;
        }
      } else if (c.exportImage) {
        // 12. Write.
        const bool wroteBefore = c.wroteOutput;
        c.wroteOutput = false;
        result = writeConvertedDocument(c, document.get());
        passWrote = c.wroteOutput;
        c.wroteOutput = c.wroteOutput || wroteBefore;
      }
    }

    // 13. The conversion protocol.
    if (standardUserDefaultFlag(context, "ODConvertAndModifyCreateCompleteLog"))
      appendConvertLogLine(&c.source, openedWidth, openedHeight, openedBits,
                           passWrote ? POSIXPathOfFSRef(&c.written) : document->fileURL(), r);

    // 14. End of the pass.
    if (c.splitFrames && c.frameNumber >= c.frameCount) c.splitFrames = 0;
    if (passWrote && result && keepDate && (creationDate != 0 || modificationDate != 0))
      setFSRefDatesFromSeconds(&c.written, creationDate, modificationDate, true);
  } while (c.splitFrames && result && !context->abortValue);

  // The source goes only once an output was written from it: a file that did not open,
  // was kept from export, skipped as existing, skipped by the user or failed to write
  // keeps its only copy. The preference and a batch's Delete original ask the same.
  if (result && c.wroteOutput && located &&
      (c.deleteSourceAsked || standardUserDefaultFlag(context, "ODConvertAndModifyDeleteFileAfterConversion"))) {
    FSRef sourceFolder{}, writtenFolder{};
    getParentFSRef(&c.source, &sourceFolder);
    getParentFSRef(&c.written, &writtenFolder);
    const bool same = isSameFSRef(&sourceFolder, &writtenFolder) &&
                      getNameStringOfFSRef(&c.source) == getNameStringOfFSRef(&c.written);
    if (!same) deleteFSRef(&c.source);
  }
  if ((c.format == kTIFFFormat && optionInteger(saveOptions, "ODSaveTIFFMultipageKind") == 2) ||
      c.format == kPDFFormat)
    *firstOutputExists = 0;
  if (separateLayers) context->importPSD = keptImportPSD;
  if (ODUserDefaultsStore* defaults = context->stdUserDefaults()) {
    defaults->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    defaults->setBool(false, "ODJPEGSaveQualityToReachFileSize");
  }
  if (wroteOutput) *wroteOutput = c.wroteOutput;
  return result;
}

// ---- The converting kinds in the driver ---------------------------------------------

bool isConversionKind(SInt16 kind) {
  return kind == kBatchKindConvert || kind == kBatchKindConvertUnlabelled || kind == kMovieToMovieKind ||
         kind == kBatchKindFirstOfFolder;
}

namespace {

bool combinesMovie(ODBContextManager* context, const T_MehrfachKonvertRecS* record, SInt16 kind) {
  return (kind == kBatchKindConvert || kind == kBatchKindConvertUnlabelled) &&
         standardUserDefaultFlag(context, "ODConvertAndModifyCombineAllMediaIntoOneMovie") &&
         record->ZielFormatIndex == kMovieFormat;
}

/// The run's PICS file, named after the first entry with the extension "PICS", made
/// empty in the destination.
bool createPICSFileForRun(T_MehrfachKonvertRecS* record, const T_BatchFileRecS* head, const FSRef* destination) {
  const std::string name = replaceLastExtension(stringWithPascalString(head->sourceName), "PICS");
  deleteNamedChild(destination, name);
  return createResourceFileWithTypeAndCreator(destination, name, kApplicationCreator, kPICSType, &record->picsRef) ==
         noErr;
}

}  // namespace

void setConversionAnswerShare(ConversionAnswerShare* share) { answerShare = share; }

bool hasJPEGExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension == "JPG" || extension == "JPEG";
}

std::atomic<bool> batchReducedJPEGDecoding{true};

bool conversionFilesAreIndependent(ODBContextManager*, const T_MehrfachKonvertRecS* record, SInt16 kind,
                                   const ODUserDefaultsStore* formatOptions) {
  if (!record || (kind != kBatchKindConvert && kind != kBatchKindFirstOfFolder)) return false;
  const SInt16 format = record->ZielFormatIndex;
  if (format == kMovieFormat || format == kPICSFormat || format == kPDFFormat) return false;
  if (format == kGIFFormat && optionInteger(formatOptions, "ODSaveOptionGIFCreateFilm") == 1) return false;
  const std::int64_t multipage = optionInteger(formatOptions, "ODSaveTIFFMultipageKind");
  if (format == kTIFFFormat && (multipage == 1 || multipage == 2)) return false;
  // Movies (also combined into one) were answered above.
  return true;
}

bool prepareConversionRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* head,
                          SInt16 kind, const FSRef* destination, ConversionRunState* state) {
  if (!context || !record || !head || !destination || !state) return false;
  if (combinesMovie(context, record, kind)) {
    ODUserDefaultsStore* defaults = context->stdUserDefaults();
    const PropertyValue name = defaults ? defaults->objectForKey("ODConvertAndModifyCompositeMovieName")
                                        : PropertyValue();
    state->movieName = name.asString() ? *name.asString() : std::string();
    return true;
  }
  T_ParameterRec* params = context->paramPtr();
  if ((kind == kBatchKindConvert || kind == kBatchKindConvertUnlabelled) && params &&
      getParamCreatePICSFileFromSource(params) && record->ZielFormatIndex == kPICSFormat)
    return createPICSFileForRun(record, head, destination);
  return true;
}

void startConversionRunFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind,
                            const FSRef* fileDestination, ConversionRunState* state) {
  if (!context || !record || !fileDestination || !state) return;
  if (!combinesMovie(context, record, kind) ||
      !standardUserDefaultFlag(context, "ODConvertAndModifyNewMovieForNewFolder"))
    return;
  if (state->hasPreviousDestination && !isSameFSRef(&state->previousDestination, fileDestination) &&
      record->qtindex > 0) {
    writeCompositeMovie(context, record, &state->previousDestination, state->movieName);
    record->qtWidth = record->qtHeight = record->qtindex = record->qtAbsolutIndex = 0;
  }
  state->previousDestination = *fileDestination;
  state->hasPreviousDestination = true;
}

void convertRunFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const BatchList& batches, SInt16 kind,
                    T_BatchFileRecS* entry, const FSRef* file, const FSRef* destination, T_SavePrefsRecS* savePrefs,
                    ODUserDefaultsStore* formatOptions) {
  if (!context || !record || !entry || !destination) return;
  bool wrote = false;
  const auto convert = [&](SInt16 format) {
    return convertListedFile(context, record, batches, kind, entry, true, destination, format, &record->GIFGueltig,
                             &record->GIFRef, &record->GIFBreite, &record->GIFHoehe, savePrefs, formatOptions,
                             &wrote);
  };
  switch (kind) {
    case kBatchKindConvert:
      convert(record->ZielFormatIndex);
      break;
    case kBatchKindFirstOfFolder:
      if (entry->fileIndex == 0) convert(record->ZielFormatIndex);
      break;
    case kBatchKindConvertUnlabelled: {
      SInt64 label = 0;
      if (file) getFinderLabelOfFile(&label, *file);
      if (label == 1) break;
      // Only a file something was written from is labelled done: one that did not open,
      // failed or was skipped stays for the next run.
      if (convert(record->ZielFormatIndex) && wrote && file) setFinderLabel(1, file);
      break;
    }
    case kMovieToMovieKind: {
      record->delayArrValid = 0;
      convert(kMovieFormat);
      writeCompositeMovie(context, record, destination,
                          replaceLastExtension(stringWithPascalString(entry->sourceName), "mov"));
      break;
    }
    default:
      break;
  }
}

void finishConversionRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind, bool prepared,
                         const FSRef* destination, ODUserDefaultsStore* formatOptions,
                         const ConversionRunState& state) {
  if (!context || !record || !isConversionKind(kind)) return;
  if (prepared && destination && combinesMovie(context, record, kind)) {
    const FSRef* folder = state.hasPreviousDestination ? &state.previousDestination : destination;
    writeCompositeMovie(context, record, folder, state.movieName);
  }
  if (kind != kMovieToMovieKind && formatOptions &&
      formatOptions->boolForKey("ODJPEGUncheckSpecialFileSizeAfterSaving")) {
    formatOptions->setBool(false, "ODJPEGSaveResizeToReachFileSize");
    formatOptions->setBool(false, "ODJPEGSaveQualityToReachFileSize");
  }
}

}  // namespace od
