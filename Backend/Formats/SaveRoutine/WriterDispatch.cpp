#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "Backend/Formats/Codec/PICTResourceWriters.h"
#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Formats/Codec/RawFiles.h"
#include "Backend/Formats/Document/HPGLWriter.h"
#include "Backend/Formats/Document/EPSWriter.h"
#include "Backend/Formats/Document/ImageMagickExport.h"
#include "Backend/Formats/Document/RTFWriter.h"
#include "Backend/Formats/Document/SWFWriter.h"
#include "Backend/Formats/SaveRoutine/SlicedHTML.h"
#include "Backend/Formats/Document/WMFWriter.h"
#include "Backend/Formats/Scientific/HeaderedRawReaders.h"
#include "Backend/Formats/Scientific/TCLWriter.h"
#include "Backend/Formats/Raster/BMPWriter.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Formats/Raster/PC/IconSetExport.h"
#include "Backend/Formats/Raster/PC/IconWriter.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PC/TGACodec.h"
#include "Backend/Formats/Minor/Legacy/ApplePictures.h"
#include "Backend/Formats/Minor/Legacy/BilevelDevices.h"
#include "Backend/Formats/Minor/Legacy/CSourceWriter.h"
#include "Backend/Formats/Minor/Legacy/DDSWriter.h"
#include "Backend/Formats/Minor/Legacy/ElectricImage.h"
#include "Backend/Formats/Minor/GimpCSource.h"
#include "Backend/Formats/Minor/Legacy/IBLT2BChyron.h"
#include "Backend/Formats/Minor/Legacy/NumericText.h"
#include "Backend/Formats/Minor/Legacy/VPBCodec.h"
#include "Backend/Formats/Scientific/YUVFrames.h"
#include "Backend/Formats/Minor/Legacy/SVGWriter.h"
#include "Backend/Formats/Minor/Handheld/DeviceImages.h"
#include "Backend/Formats/Minor/Handheld/PalmWriters.h"
#include "Backend/Formats/Minor/Handheld/PsionMBM.h"
#include "Backend/Formats/Minor/Handheld/PsionPIC.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Formats/Minor/Unix/SunRaster.h"
#include "Backend/Formats/Minor/Unix/XPMCodec.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Formats/Minor/Unix/XFaceWriter.h"
#include "Backend/Formats/Minor/Unix/XWDCodec.h"
#include "Backend/Formats/Retro/AtariPacked.h"
#include "Backend/Formats/Retro/GEMImage.h"
#include "Backend/Formats/Retro/ILBMWriter.h"
#include "Backend/Formats/Further/JPEG2000Saving.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Formats/JPEGFiles/StereoJPEG.h"
#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Formats/CodecServices/RSBFileWriter.h"
#include "Backend/Formats/Scientific/FITSFiles.h"
#include "Backend/Formats/Scientific/KiSSCel.h"
#include "Backend/Formats/Further/BPGFiles.h"
#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Formats/PDFWriting/PDFDocumentWriting.h"
#include "Backend/Formats/Photoshop/PSDWriter.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Formats/Save/MovieExport.h"
#include "Backend/Formats/Save/SaveHelpers.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/TIFFFiles/MultiPageTIFF.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Utils/Files/ColorTableFileSaving.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SaveFormatTypes.h"

namespace od {
namespace {

// Indexes without a writer (24, 40, 57, 58, 64, 67, 70, 74, 91) keep their row so the
// table reads index by index; their writer name is null and they always decline.
constexpr SaveWriterRow kRows[] = {
    {1, FOUR_CHAR_CODE("PICT"), "saveDocumentAsPICTFile", "PICT", true},
    {2, 0, "writeMacPaintImage", "MacPaint", false},
    {3, 0, "writeTIFFImage", "TIFF", false},
    {4, 0, "writeGIFImage", "GIF", false},
    {5, 0, "writeILBMImage", "IFF/ILBM", false},
    {6, 0, "writePCXImage", "PCX", false},
    {7, 0, "writeIMGImage", "IMG/XIMG", false},
    {8, FOUR_CHAR_CODE("SCRN"), "writeStartupScreenImage", "StartUpScreen", true},
    {9, 0, "writeBMPImage", "BMP", false},
    {10, 0, "writeTGAImage", "TGA", false},
    {11, 0, "writeJPEGImage", "JPG", false},
    {12, 0, "writePSDImage", "PSD", false},
    {13, 0, "writeHPGLImage", "HPGL", false},
    {14, 0, "writeEPSImage", "EPSF", false},
    {15, FOUR_CHAR_CODE("MooV"), "saveDocumentAsMovie", "QuickTime - MOV", true},
    {16, 0, "writeSunRasterImage", "SUN", false},
    {17, FOUR_CHAR_CODE("PICS"), "saveDocumentAsPICS", "PICS", true},
    {18, FOUR_CHAR_CODE("rsrc"), "writePICTResource", "PICT (Resource)", true},
    {19, 0, "writePNMImage", "PBM", false},
    {20, 0, "writePNMImage", "PGM", false},
    {21, 0, "writePNMImage", "PPM", false},
    {22, 0, "writeSGIImage", "SGI", false},
    {23, 0, "writeTRS80Image", "TRS-80", false},
    {24, 0, nullptr, nullptr, false},
    {25, 0, "writeSoftimageImage", "SOFTIMAGE", false},
    {26, 0, "writePNGImage", "PNG", false},
    {27, 0, "saveColorTableFile", "", false},
    {28, 0, "writeRawImage", "RAW", false},
    {29, 0, "writePsionImage", "PSION", false},
    {30, 0, "writeWMFImage", "WMF", false},
    {31, 0, "writeXWDImage", "XWD", false},
    {32, 0, "writeXBMImage", "XBM", false},
    {33, 0, "writeXPMImage", "XPM", false},
    {34, FOUR_CHAR_CODE("rsrc"), "writePICTResource", "PICT (Resource)", true},
    {35, 0, "writeASCIIChannelsImage", "ASCII", false},
    {36, 0, "writeSTADImage", "STAD", false},
    {37, 0, "writeICOImage", "ICO/ICN", false},
    {38, 0, "writeRTFImage", "RTF", false},
    {39, 0, "writeVPBImage", "VPB", false},
    {40, 0, nullptr, nullptr, false},
    {41, 0, "writeMBMImage", "PSION 5 (MBM)", false},
    {42, 0, "writeXFaceImage", "X-Face", false},
    {43, 0, "writePalmDatabaseImage", "PDB (Palm)", false},
    {44, 0, "writeSlicesAsHTML", nullptr, false},
    {45, 0, "writeISSImage", "ISS", false},
    {46, 0, "writeCELImage", "CEL", false},
    {47, 0, "writeWBMPImage", "WBMP", false},
    {48, 0, "writePGCImage", "PGC/PGF", false},
    {49, 0, "writeNokiaImage", "Mobil Phone (Nokia)", false},
    {50, 0, "writeNokiaImage", "Mobil Phone (Nokia)", false},
    {51, 0, "writeGIFImage", "JIF", false},
    {52, 0, "writeBLDImage", "BLD", false},
    {53, 0, "writeTCLImage", "TCL", false},
    {54, FOUR_CHAR_CODE("PICT"), "writePICTResource", "PICT (Resourcefork)", true},
    {55, FOUR_CHAR_CODE(".bMp"), "saveDocumentAsPICTFile", "BUM", true},
    {56, 0, "writeElectricImageFile", "ElectricImage", false},
    {57, 0, nullptr, nullptr, false},
    {58, 0, nullptr, nullptr, false},
    {59, 0, "writeICOImage", "CUR", false},
    {60, 0, "writeWBINImage", "MacWavelets WBIN", false},
    {61, 0, "writeSWFImage", "SWF", false},
    {62, 0, "writeCSourceImage", "csource", false},
    {63, 0, "writeLogoImage", "LOGO", false},
    {64, 0, nullptr, nullptr, false},
    {65, 0, "writeYUVImage", "Diskus", false},
    {66, 0, "writePhotoCDImage", "PhotoCD", false},
    {67, 0, nullptr, nullptr, false},
    {68, 0, "writeChyronIMImage", "Chyron Liberty Paint (.IM)", false},
    {69, 0, "writeJPEG2000Image", "JPEG 2000", false},
    {70, 0, nullptr, nullptr, false},
    {71, 0, "writeOTAImage", "OTA", false},
    {72, 0, "writeSVGImage", "SVG", false},
    {73, 0, "writePDFImage", "PDF", false},
    {74, 0, nullptr, nullptr, false},
    {75, 0, "writeRSBImage", "RSB", false},
    {76, 0, "writeFITSImage", "FITS", false},
    {77, 0, "writeDDSImage", "DDS", false},
    {78, FOUR_CHAR_CODE("ICO "), "writeFaviconImage", nullptr, false},
    {79, 0, "writeCSourceImage", nullptr, false},
    {80, 0, "saveDocumentAsIconFile", "Apple File Icon", false},
    {81, FOUR_CHAR_CODE(".IBL"), "writeIBLImage", "IBL/QTL", false},
    {82, FOUR_CHAR_CODE(".QTL"), "writeIBLImage", "IBL/QTL", false},
    {83, 0, "writeIOSIconSet", "Apple iOS Icon Set", false},
    {84, FOUR_CHAR_CODE(".T2B"), "writeT2BImage", "T2B", false},
    {85, 0, "writeWebPImage", "webp", false},
    {86, 0, "writeHTCSplashImage", "HTC Splashscreen", false},
    {87, 0, "writeMPOImage", "MPO", false},
    {88, 0, "writeJPEGImage", "JPS", false},
    {89, 0, "writePNGImage", "PNS", false},
    {90, 0, "writeIOSIconSet", "Apple iOS Icon Set", false},
    {91, 0, nullptr, nullptr, false},
    {92, 0, "writeBPGImage", "BPG", false},
};
constexpr std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

std::ptrdiff_t rowPosition(SInt16 saveIndex) {
  const auto* end = kRows + kRowCount;
  const auto* it = std::find_if(kRows, end, [&](const SaveWriterRow& r) { return r.saveIndex == saveIndex; });
  return it == end ? -1 : it - kRows;
}

bool optionFlag(const SaveWriterCall& call, const char* key) {
  return call.formatOptions && call.formatOptions->boolForKey(key);
}

// ---- The writers of this build, one adapter per save index -------------------------------

bool writePNGRow(const SaveWriterCall& call, FSRef* written) {
  return writePNGImage(call.context, call.document, call.image, call.alpha, call.width, call.height, &call.folder,
                       call.name, call.reportMode, nullptr, written, false,
                       optionFlag(call, "ODSavePNGLossyCompression"), 100,
                       optionFlag(call, "ODSavePostprocessWithImageOptim"));
}

// Reads the pages of one file, whatever file the page job names: the job builds its
// result under the temporary name while the pages still come from the user's file.
TIFFPageOpener pagesOf(ODBContextManager* context, const FSRef* source) {
  return [context, source](const FSRef& file, SInt32 page, SInt32 count, std::shared_ptr<ODDocumentData>* document) {
    // A page carried into the file written is read whole, or nothing is written.
    *document = reopenWholeDocumentPage(context, source ? *source : file, page, count);
    return *document != nullptr;
  };
}

// The image at the document's resolution, its name as the text the options may ask for.
// A multi-page document keeps its pages: a save over its own TIFF replaces the shown
// page inside that file (whether or not "save all pages" is on: writing the page alone
// over the file would throw the other pages away); with "save all pages" a save as
// builds a multi-page TIFF from the source's pages with the shown page's edits.
bool writeTIFFRow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document)
    return false;
  const T_BildRecS* rec = call.document->bildPtr();
  const std::string documentName = call.document->displayName();
  const auto writeAlone = [&] {
    return writeTIFFImage(call.context, call.document, call.image, call.width, call.height, call.name, rec->Xdpi,
                          rec->Ydpi, &call.folder, call.formatOptions, call.reportMode, nullptr, written,
                          &documentName);
  };
  if (rec->Seiten < 2 || call.segments || call.onlySelection || !call.context)
    return writeAlone();
  ODUserDefaultsStore* options = call.formatOptions ? call.formatOptions : call.context->stdUserDefaults();
  if (!options)
    return writeAlone();
  ODUserDefaultsBridge* bridge = call.context->userDefaults();
  const bool allPages = bridge && bridge->integerForKey("saveAllPages") != 0;
  const T_SavePrefsRecS* prefs = call.savePrefs ? call.savePrefs : call.context->savePrefsPtr();
  const bool multipage = prefs && prefs->TIFFCreateMultipage != 0;
  const bool sourceIsTIFF = rec->Format == kTIFFDocumentFileType;

  FSRef source{};
  if (sourceIsTIFF && !call.saveAs) {
    // The file this save replaces holds the pages; without it, the document's source.
    if (makeFSRefForNamedChild(&call.folder, call.targetName, &source) != noErr || !isFSRefValid(&source))
      documentPageSourceFile(call.document, &source);
  } else if (allPages && (!sourceIsTIFF || multipage)) {
    documentPageSourceFile(call.document, &source);
  }
  if (!isFSRefValid(&source))
    return writeAlone();

  const FSRef* pagesFrom = &source;
  if (!sourceIsTIFF) {
    // Every page of the source as one TIFF under the temporary name; the shown page
    // is then written again from the document, with its edits.
    const TIFFPageSaver savePage = [&](ODDocumentData* page, const std::string& name, const FSRef& folder,
                                       FSRef* saved) {
      CGContextRef image = getCurrentImageContext(page);
      if (!image)
        return false;
      const T_BildRecS* pageRec = page->bildPtr();
      return writeTIFFImage(call.context, page, image, SInt64(CGBitmapContextGetWidth(image)),
                            SInt64(CGBitmapContextGetHeight(image)), name, pageRec->Xdpi, pageRec->Ydpi, &folder,
                            options, call.reportMode, nullptr, saved, nullptr);
    };
    if (!saveMultiPageDocumentAsTIFF(call.context, call.name, SInt32(rec->Seiten), nullptr, source, call.folder,
                                     pagesOf(call.context, &source), savePage))
      return false;
    pagesFrom = nullptr;  // the pages now come from the file just built
  }
  if (!replaceTIFFPageInFile(call.context, call.document, call.image, call.width, call.height, call.name, rec->Xdpi,
                             rec->Ydpi, &call.folder, options, call.reportMode, nullptr,
                             pagesOf(call.context, pagesFrom), pagesFrom))
    return false;
  return makeFSRefForNamedChild(&call.folder, call.name, written) == noErr;
}

bool writeBMPRow(const SaveWriterCall& call, FSRef* written) {
  return writeBMPImage(call.context, call.document, call.image, call.width, call.height, &call.folder, call.name,
                       written, call.formatOptions, call.reportMode, nullptr);
}

// GIF (4) and JIF99a (51): the document's film goes along unless only a selection is saved.
bool writeGIFRow(const SaveWriterCall& call, FSRef* written) {
  return writeGIFImage(call.context, call.document, call.image, call.alpha, call.width, call.height, &call.folder,
                       call.name, call.onlySelection, false, call.saveIndex != 51, call.formatOptions,
                       call.reportMode, nullptr, written, optionFlag(call, "ODSavePostprocessWithImageOptim"));
}

bool writePICTRow(const SaveWriterCall& call, FSRef* written) {
  if (!saveDocumentAsPICTFile(call.context, call.document, &call.folder, call.name, call.onlySelection, true,
                              call.reportMode, written, call.savePrefs))
    return false;
  if (call.saveIndex == 55) {
    // The same PICT data under its own Finder type.
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(written, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr) {
      info.finderInfo.fileType = FOUR_CHAR_CODE(".bMp");
      FSSetCatalogInfo(written, kFSCatInfoFinderInfo, &info);
    }
  }
  return true;
}

bool writeMovieRow(const SaveWriterCall& call, FSRef* written) {
  return saveDocumentAsMovie(call.context, call.document, &call.folder, call.name, call.reportMode, nullptr, written,
                             call.savePrefs);
}

// A save over the film's own file replaces its shown frame in the copy the save
// routine made of that file; a save as makes a new film.
bool writePICSRow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document)
    return false;
  const bool append = saveRowUpdatesExistingFile(call.saveIndex, call.saveAs);
  const SInt16 resourceNumber =
      append ? SInt16(std::clamp<SInt64>(128 + call.document->bildPtr()->FilmAktBild, 128, 32767)) : kAppendPICSFrame;
  return saveDocumentAsPICS(call.context, call.document, &call.folder, call.name, append, resourceNumber,
                            call.reportMode, nullptr, written);
}

bool writeIconFileRow(const SaveWriterCall& call, FSRef* written) {
  return saveDocumentAsIconFile(call.context, call.document, call.image, call.width, call.height, call.name,
                                &call.folder, call.reportMode, written);
}

// The document's palette for an indexed image; a deeper image gets 256 colours by
// median cut of its 5-bit histogram.
bool writeColorTableRow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document)
    return false;
  const T_BildRecS* rec = call.document->bildPtr();
  RGBColor palette[256] = {};
  std::size_t count = 256;
  if (rec->BitsProPixel <= 8) {
    count = std::size_t(1) << std::clamp<SInt64>(rec->BitsProPixel, 1, 8);
    std::copy(rec->Palette, rec->Palette + count, palette);
  } else {
    const SInt32 depth = call.image ? SInt32(CGBitmapContextGetBitsPerPixel(call.image)) : 0;
    if (depth != 32 && depth != 64)
      return false;
    std::vector<UInt32> histogram(std::size_t(1) << 15);
    buildColorHistogram(histogram.data(), depth, false, SInt64(CGBitmapContextGetWidth(call.image)),
                        SInt64(CGBitmapContextGetHeight(call.image)),
                        static_cast<const UInt8*>(CGBitmapContextGetData(call.image)), nullptr, true,
                        SInt64(CGBitmapContextGetBytesPerRow(call.image)), 5);
    if (!buildMedianCutPalette(nullptr, histogram.data(), 8, 256, palette, 5))
      return false;
  }
  if (!saveColorTableFile(call.context, call.name, palette, count, call.reportMode, &call.folder))
    return false;
  return makeFSRefForNamedChild(&call.folder, call.name, written) == noErr;
}

// JPEG (11) and JPS (88): the call's save settings (the context's when it brings none),
// the user defaults for the size targets, the document's name in the depth note.
bool writeJPEGRow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document || !call.context)
    return false;
  // A rectangular selection of a JPEG that can still be cropped losslessly is cut out
  // of the original file, keeping its compressed data, instead of being encoded again.
  T_BildRecS* rec = call.document->bildPtr();
  if (call.onlySelection && !call.segments && rec->LossLessSaveMoeglich && isSelectionRectangular(call.document) &&
      !POSIXPathOfFSRef(&rec->originalRef).empty())
    return cropJPEGFileLosslessWithDefaults(call.context, call.document, call.name, written, call.reportMode,
                                            rec->originalRef, call.folder, 0, 0, 0, 0, false);
  T_SavePrefsRecS prefs{};
  if (call.savePrefs)
    prefs = *call.savePrefs;
  else
    call.context->copySavePrefsTo(&prefs);
  return writeJPEGImage(call.context, call.document, call.image, call.width, call.height, call.name, call.folder, true,
                        true, call.reportMode, nullptr, call.document->displayName(), &prefs, written,
                        call.context->stdUserDefaults(), optionFlag(call, "ODSavePostprocessWithImageOptim"));
}

// PDF (73): every page or frame when the user saves all pages and the whole image goes.
bool writePDFRow(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsBridge* prefs = call.context ? call.context->userDefaults() : nullptr;
  const bool allPages = !call.onlySelection && prefs && prefs->integerForKey("saveAllPages") != 0;
  return writePDFImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                       call.formatOptions, call.reportMode, allPages, nullptr, written);
}

bool writeRSBRow(const SaveWriterCall& call, FSRef* written) {
  return writeRSBFile(call.context, call.image, call.width, call.height, call.name, call.formatOptions, &call.folder,
                      call.reportMode, 0, written);
}

// The minor formats' writers take the frame's argument record.
CodecWriteArgs codecWriteArgsOf(const SaveWriterCall& call, FSRef* written) {
  CodecWriteArgs a;
  a.context = call.context;
  a.document = call.document;
  a.image = call.image;
  a.alpha = call.alpha;
  a.width = call.width;
  a.height = call.height;
  a.fileName = call.name;
  a.targetName = call.targetName;
  a.folder = call.folder;
  a.options = call.formatOptions;
  a.alertKind = call.reportMode;
  a.written = written;
  return a;
}

// PBM (19), PGM (20) and PPM (21).
bool writePNMRow(const SaveWriterCall& call, FSRef* written) {
  return writePNMImage(codecWriteArgsOf(call, written), PNMKind(call.saveIndex - 19));
}

// Raw pixel data with its optional header (28).
bool writeRawRow(const SaveWriterCall& call, FSRef* written) { return writeRawImage(codecWriteArgsOf(call, written)); }

// TCL images (53).
bool writeTCLRow(const SaveWriterCall& call, FSRef* written) { return writeTCLImage(codecWriteArgsOf(call, written)); }
bool writeFITSRow(const SaveWriterCall& call, FSRef* written) { return writeFITSImage(codecWriteArgsOf(call, written)); }
bool writeCELRow(const SaveWriterCall& call, FSRef* written) {
  return writeKiSSCelImage(codecWriteArgsOf(call, written));
}

// IFF ILBM (5), GEM IMG (7), STAD (36), ISS (45) and BLD (52).
template <bool (*Writer)(const CodecWriteArgs&)>
bool writeCodecRow(const SaveWriterCall& call, FSRef* written) {
  return Writer(codecWriteArgsOf(call, written));
}

// NGG (49) and NOL (50).
bool writeNokiaRow(const SaveWriterCall& call, FSRef* written) {
  return writeNokiaImage(codecWriteArgsOf(call, written), call.saveIndex);
}

// IBL (81) and QTL (82).
bool writeIBLQTLRow(const SaveWriterCall& call, FSRef* written) {
  return writeIBLQTLImage(codecWriteArgsOf(call, written), call.saveIndex == 81);
}

// ElectricImage (56): the whole film of a frame animation unless only the current image
// is to be saved.
bool writeElectricImageRow(const SaveWriterCall& call, FSRef* written) {
  return writeElectricImageFile(codecWriteArgsOf(call, written), call.onlySelection);
}

// MacWavelets WBIN floats (60).
bool writeWBINRow(const SaveWriterCall& call, FSRef* written) { return writeWBINImage(codecWriteArgsOf(call, written)); }

// The startup screen (8).
bool writeStartupScreenRow(const SaveWriterCall& call, FSRef* written) {
  return writeStartupScreenFile(call.context, call.document, call.folder, call.name, call.onlySelection,
                                call.reportMode, written);
}

// PICT resource files (18, 34), and the picture written back into the resource of the
// file it was read from (54: the writer gets the copy of that file under the name).
bool writePICTResourceRow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document) return false;
  const T_BildRecS* rec = call.document->bildPtr();
  if (call.saveIndex != 54)
    return writePICTResource(call.context, call.document, call.folder, call.name, call.onlySelection,
                             PICTResourceTarget::kResourceFile, 0, "", call.formatOptions, call.reportMode, written);
  if (makeFSRefForNamedChild(&call.folder, call.name, written) != noErr) return false;
  const std::string name(reinterpret_cast<const char*>(rec->OrgNameStr + 1), std::min<std::size_t>(rec->OrgNameStr[0], 31));
  return writePICTResource(call.context, call.document, call.folder, call.name, call.onlySelection,
                           PICTResourceTarget::kSourceResource, rec->ResourceID, name, call.formatOptions,
                           call.reportMode, written);
}

// ICO (37) and CUR (59): the document's alpha is the mask; without one, its active
// transparent colour.
bool writeIconRow(const SaveWriterCall& call, FSRef* written) {
  CGPtr<CGContext> fromColour(call.alpha || !call.document ? nullptr
                                                           : createAlphaFromTransparentColor(call.document));
  return writeIconOrCursorFile(call.context, call.document, call.image, call.width, call.height, call.name,
                               call.folder, call.alpha ? call.alpha : fromColour.get(), call.saveIndex == 59,
                               call.reportMode, nullptr, written);
}

bool writePCXRow(const SaveWriterCall& call, FSRef* written) { return writePCXImage(codecWriteArgsOf(call, written)); }
bool writeTGARow(const SaveWriterCall& call, FSRef* written) { return writeTGAImage(codecWriteArgsOf(call, written)); }
bool writePSDRow(const SaveWriterCall& call, FSRef* written) { return writePSDImage(codecWriteArgsOf(call, written)); }

// The macOS (83) and iOS (90) icon sets: a success when every chosen icon was written.
bool writeIconSetRow(const SaveWriterCall& call, FSRef* written) {
  return writeIconSetPNGs(call.context, call.document, call.image, call.name, call.folder, call.reportMode, nullptr,
                          written, call.saveIndex == 90, call.formatOptions);
}

// The TRS-80 screen (23).
bool writeTRS80Row(const SaveWriterCall& call, FSRef* written) {
  return writeTRS80Image(call.context, call.image, call.width, call.height, call.name, call.reportMode, call.folder,
                         nullptr, written);
}

// The options a writer reads: the save's own, else the user defaults (with the
// registered ones).
ODUserDefaultsStore* formatOptionsOf(const SaveWriterCall& call) {
  return call.formatOptions ? call.formatOptions : call.context ? call.context->stdUserDefaults() : nullptr;
}

// WebP (85): the alpha goes along as the mask the save road hands over; without format
// options the user's defaults decide.
bool writeWebPRow(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsStore* options = formatOptionsOf(call);
  return writeWebPImage(call.context, call.document, call.image, call.alpha, call.width, call.height, call.name,
                        &call.folder, options, call.reportMode, written);
}

// JPEG 2000 (69): the save options of the call, else the user's; the depth note shows.
bool writeJPEG2000Row(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsStore* options = formatOptionsOf(call);
  return writeJPEG2000Image(call.context, call.document, call.image, call.width, call.height, call.name,
                            &call.folder, true, call.reportMode, written, options);
}

// MPO (87): the document's two views as one stereo file.
bool writeMPORow(const SaveWriterCall& call, FSRef* written) {
  if (!call.document) return false;
  return writeMPOImage(call.context, call.document, 0, call.width, call.height, call.name, &call.folder,
                       call.formatOptions, call.reportMode, nullptr, call.savePrefs, written);
}

// BPG (92): the encoder settings are the user's; the profile and XMP follow the call's
// save options, else the user's.
bool writeBPGRow(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsStore* options = formatOptionsOf(call);
  return writeBPGImage(call.context, call.document, call.image, call.alpha, call.width, call.height, &call.folder,
                       call.name, options, call.reportMode, written);
}

// EPS (14): the pixels as hexadecimal or run-length samples of one PostScript page.
bool writeEPSRow(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsStore* options = formatOptionsOf(call);
  return writeEPSFImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                        options, call.reportMode, nullptr, written);
}

// SWF (61): the picture as a JPEG bitmap filling the stage of a Flash movie.
bool writeSWFRow(const SaveWriterCall& call, FSRef* written) {
  ODUserDefaultsStore* options = formatOptionsOf(call);
  return writeSWFImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                       options, call.reportMode, written);
}

// RTF (38): the picture as an embedded PNG of a text document.
bool writeRTFRow(const SaveWriterCall& call, FSRef* written) {
  return writeRTFImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                       call.reportMode, nullptr, written);
}

// Photo CD (66): written by ImageMagick's converter (the base picture of 768 x 512).
bool writePhotoCDRow(const SaveWriterCall& call, FSRef* written) {
  return writeImageThroughImageMagick(call.context, call.document, call.image, call.width, call.height, call.name,
                                      &call.folder, "PCD", call.reportMode, written);
}

// WMF (30): the pixels as one bitmap record of a placeable metafile.
bool writeWMFRow(const SaveWriterCall& call, FSRef* written) {
  return writeWMFImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                       call.formatOptions, call.reportMode, nullptr, written);
}

// HPGL (13): each row's runs of equal pixels as filled rectangles.
bool writeHPGLRow(const SaveWriterCall& call, FSRef* written) {
  return writeHPGLImage(call.context, call.document, call.image, call.width, call.height, call.name, &call.folder,
                        call.reportMode, nullptr, written);
}

void fillBuiltWriters(std::array<SaveWriter, kRowCount>& writers) {
  writers[std::size_t(rowPosition(1))] = writePICTRow;
  writers[std::size_t(rowPosition(3))] = writeTIFFRow;
  writers[std::size_t(rowPosition(15))] = writeMovieRow;
  writers[std::size_t(rowPosition(17))] = writePICSRow;
  // PNS is a PNG of the side-by-side stereo pair, as JPS is its JPEG.
  for (SInt16 index : {26, 89}) writers[std::size_t(rowPosition(index))] = writePNGRow;
  writers[std::size_t(rowPosition(27))] = writeColorTableRow;
  writers[std::size_t(rowPosition(55))] = writePICTRow;
  writers[std::size_t(rowPosition(80))] = writeIconFileRow;
  writers[std::size_t(rowPosition(9))] = writeBMPRow;
  writers[std::size_t(rowPosition(4))] = writeGIFRow;
  writers[std::size_t(rowPosition(51))] = writeGIFRow;
  writers[std::size_t(rowPosition(11))] = writeJPEGRow;
  writers[std::size_t(rowPosition(88))] = writeJPEGRow;
  writers[std::size_t(rowPosition(73))] = writePDFRow;
  writers[std::size_t(rowPosition(75))] = writeRSBRow;
  for (SInt16 index : {19, 20, 21}) writers[std::size_t(rowPosition(index))] = writePNMRow;
  writers[std::size_t(rowPosition(8))] = writeStartupScreenRow;
  writers[std::size_t(rowPosition(28))] = writeRawRow;
  writers[std::size_t(rowPosition(53))] = writeTCLRow;
  writers[std::size_t(rowPosition(60))] = writeWBINRow;
  writers[std::size_t(rowPosition(76))] = writeFITSRow;
  writers[std::size_t(rowPosition(46))] = writeCELRow;
  writers[std::size_t(rowPosition(5))] = writeCodecRow<writeILBMImage>;
  writers[std::size_t(rowPosition(25))] = writeCodecRow<writeSoftimagePICImage>;
  writers[std::size_t(rowPosition(22))] = writeCodecRow<writeSGIImage>;
  writers[std::size_t(rowPosition(16))] = writeCodecRow<writeSunRasterImage>;
  writers[std::size_t(rowPosition(31))] = writeCodecRow<writeXWDImage>;
  writers[std::size_t(rowPosition(33))] = writeCodecRow<writeXPMImage>;
  writers[std::size_t(rowPosition(32))] = writeCodecRow<writeXBMImage>;
  writers[std::size_t(rowPosition(42))] = writeCodecRow<writeXFaceImage>;
  writers[std::size_t(rowPosition(7))] = writeCodecRow<writeGEMImage>;
  writers[std::size_t(rowPosition(36))] = writeCodecRow<writeSTADImage>;
  writers[std::size_t(rowPosition(45))] = writeCodecRow<writeISSImage>;
  writers[std::size_t(rowPosition(52))] = writeCodecRow<writeBLDImage>;
  writers[std::size_t(rowPosition(29))] = writeCodecRow<writePsionPIC>;
  writers[std::size_t(rowPosition(41))] = writeCodecRow<writeMBMFile>;
  writers[std::size_t(rowPosition(43))] = writeCodecRow<writePalmDatabase>;
  writers[std::size_t(rowPosition(86))] = writeCodecRow<writeHTCSplash>;
  for (SInt16 index : {18, 34, 54}) writers[std::size_t(rowPosition(index))] = writePICTResourceRow;
  for (SInt16 index : {37, 59}) writers[std::size_t(rowPosition(index))] = writeIconRow;
  writers[std::size_t(rowPosition(23))] = writeTRS80Row;
  writers[std::size_t(rowPosition(6))] = writePCXRow;
  writers[std::size_t(rowPosition(10))] = writeTGARow;
  for (SInt16 index : {83, 90}) writers[std::size_t(rowPosition(index))] = writeIconSetRow;
  writers[std::size_t(rowPosition(85))] = writeWebPRow;
  writers[std::size_t(rowPosition(87))] = writeMPORow;
  writers[std::size_t(rowPosition(69))] = writeJPEG2000Row;
  writers[std::size_t(rowPosition(92))] = writeBPGRow;
  writers[std::size_t(rowPosition(12))] = writePSDRow;
  writers[std::size_t(rowPosition(14))] = writeEPSRow;
  writers[std::size_t(rowPosition(30))] = writeWMFRow;
  writers[std::size_t(rowPosition(13))] = writeHPGLRow;
  writers[std::size_t(rowPosition(61))] = writeSWFRow;
  writers[std::size_t(rowPosition(38))] = writeRTFRow;
  writers[std::size_t(rowPosition(44))] = exportSlicedHTML;
  writers[std::size_t(rowPosition(66))] = writePhotoCDRow;
  writers[std::size_t(rowPosition(2))] = writeCodecRow<writeMacPaintImage>;
  writers[std::size_t(rowPosition(47))] = writeCodecRow<writeWBMPImage>;
  writers[std::size_t(rowPosition(48))] = writeCodecRow<writePGCImage>;
  for (SInt16 index : {49, 50}) writers[std::size_t(rowPosition(index))] = writeNokiaRow;
  // "GIMP C Source" writes GIMP's struct, which opens again; "C Header", whose options
  // sheet holds the byte array's tiles, orders and name, the byte array.
  writers[std::size_t(rowPosition(62))] = writeCodecRow<writeGimpCSourceImage>;
  writers[std::size_t(rowPosition(79))] = writeCodecRow<writeCSourceImage>;
  writers[std::size_t(rowPosition(63))] = writeCodecRow<writeLOGOImage>;
  writers[std::size_t(rowPosition(71))] = writeCodecRow<writeOTAImage>;
  writers[std::size_t(rowPosition(72))] = writeCodecRow<writeSVGImage>;
  writers[std::size_t(rowPosition(77))] = writeCodecRow<writeDDSImage>;
  writers[std::size_t(rowPosition(68))] = writeCodecRow<writeChyronIMImage>;
  writers[std::size_t(rowPosition(78))] = writeCodecRow<writeIcon16Image>;
  for (SInt16 index : {81, 82}) writers[std::size_t(rowPosition(index))] = writeIBLQTLRow;
  writers[std::size_t(rowPosition(84))] = writeCodecRow<writeT2BImage>;
  writers[std::size_t(rowPosition(35))] = writeCodecRow<writeASCIIChannelsImage>;
  writers[std::size_t(rowPosition(65))] = writeCodecRow<writeYUVImage>;
  writers[std::size_t(rowPosition(56))] = writeElectricImageRow;
  writers[std::size_t(rowPosition(39))] = writeCodecRow<writeVPBImage>;
}

struct Registry {
  Registry() { fillBuiltWriters(writers); }
  std::mutex lock;
  std::array<SaveWriter, kRowCount> writers;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

const SaveWriterRow* saveWriterRow(SInt16 saveIndex) {
  const std::ptrdiff_t at = rowPosition(saveIndex);
  return at < 0 ? nullptr : &kRows[at];
}

void registerBuiltSaveWriters() {
  std::lock_guard guard(registry().lock);
  fillBuiltWriters(registry().writers);
}

bool registerSaveWriter(SInt16 saveIndex, SaveWriter writer) {
  const std::ptrdiff_t at = rowPosition(saveIndex);
  if (at < 0 || !kRows[at].writer)
    return false;
  std::lock_guard guard(registry().lock);
  registry().writers[std::size_t(at)] = std::move(writer);
  return true;
}

bool hasSaveWriter(SInt16 saveIndex) {
  const std::ptrdiff_t at = rowPosition(saveIndex);
  if (at < 0)
    return false;
  std::lock_guard guard(registry().lock);
  return bool(registry().writers[std::size_t(at)]);
}

bool saveRowUpdatesExistingFile(SInt16 saveIndex, bool saveAs) {
  return saveIndex == 54 || (saveIndex == 17 && !saveAs);
}

OSType savedFileTypeOfIndex(SInt16 saveIndex, SInt16 bitsPerPixel) {
  const SaveWriterRow* row = saveWriterRow(saveIndex);
  if (row && row->stampedType)
    return row->stampedType;
  OSType type = kBlankFourCharCode;
  getFileTypeOfSaveFormat(bitsPerPixel, saveIndex, &type);
  return type;
}

bool dispatchSaveWriter(const SaveWriterCall& call, FSRef* written) {
  const std::ptrdiff_t at = rowPosition(call.saveIndex);
  if (at < 0 || !kRows[at].writer)
    return false;
  SaveWriter writer;
  {
    std::lock_guard guard(registry().lock);
    writer = registry().writers[std::size_t(at)];
  }
  // A writer that is not part of this build declines like an index without one: the
  // save fails and nothing is written (never a success without a file).
  if (!writer)
    return false;
  return writer(call, written);
}

void recordSavedFormat(ODDocumentData* document, SInt16 saveIndex, const FSRef* written) {
  const SaveWriterRow* row = saveWriterRow(saveIndex);
  if (document && row && row->formatText && written)
    recordSaveMethodAndLength(document, true, row->formatText, written);
}

}  // namespace od
