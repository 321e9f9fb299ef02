/*
 * Connects the application's picture readers to format detection and to the open dispatch.
 * Detection finds a reader by its probe row or by a fallback number, the dispatch by a name, and
 * both call it with just a DetectionRequest. The small wrappers therefore turn that request into
 * the codec's read arguments and fix any further flag, such as whether the call is a probe. A few
 * of them also reach through the request's openRecord into the state of a batch run, so that the
 * reader works on the run's own fields. Nothing is read or decoded during registration; only
 * function pointers are handed over.
 */
#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Formats/Document/CGMReader.h"
#include "Backend/Formats/Document/CalamusCVG.h"
#include "Backend/Formats/Document/ConverterReaders.h"
#include "Backend/Formats/Document/GEMMetafile.h"
#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Formats/Document/MetafileThroughPDF.h"
#include "Backend/Formats/Document/PostScriptReader.h"
#include "Backend/Formats/Document/XPSReader.h"
#include "Backend/Formats/Document/WPGReader.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Formats/Codec/RawFiles.h"
#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Formats/Further/BPGFiles.h"
#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/Further/ECWReader.h"
#include "Backend/Formats/Further/MrSIDReader.h"
#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Formats/Further/JPEG2000Reader.h"
#include "Backend/Formats/Further/JPEGXRFiles.h"
#include "Backend/Formats/Further/PhotoCDReader.h"
#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Intake/FormatRefusals.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Photoshop/BrushesAndPatterns.h"
#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Formats/Photoshop/ResourceForkImage.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PSPReader.h"
#include "Backend/Formats/Minor/MinorReaders.h"
#include "Backend/Formats/Minor/Containers/ContainerReaders.h"
#include "Backend/Formats/Retro/RetroReaders.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Formats/TIFFFiles/CALSReader.h"
#include "Backend/Formats/TIFFFiles/DPXReader.h"
#include "Backend/Formats/TIFFFiles/FaxReaders.h"
#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Formats/Raster/PC/IconReader.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PC/TGACodec.h"
#include "Backend/Formats/Scientific/BioRadReader.h"
#include "Backend/Formats/Scientific/DICOMReader.h"
#include "Backend/Formats/Scientific/DJ1000.h"
#include "Backend/Formats/Scientific/DeltaVisionReader.h"
#include "Backend/Formats/Scientific/EXRReader.h"
#include "Backend/Formats/Scientific/FITSFiles.h"
#include "Backend/Formats/Scientific/GatanSMVDM3.h"
#include "Backend/Formats/Scientific/RadianceHDR.h"
#include "Backend/Formats/Scientific/HeaderedRawReaders.h"
#include "Backend/Formats/Scientific/Instruments.h"
#include "Backend/Formats/Scientific/KiSSCel.h"
#include "Backend/Formats/Scientific/MRCReader.h"
#include "Backend/Formats/Scientific/P422Reader.h"
#include "Backend/Formats/Scientific/YUVFrames.h"
#include "Backend/Formats/Scientific/PDSImages.h"
#include "Backend/Formats/Scientific/PlanetaryRasters.h"
#include "Backend/Formats/TIFFFiles/JBIGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"

namespace od {

namespace {

/// The PSD reader learns from the open's use-for-all record whether a batch run reads.
bool readPSDImageFromOpen(DetectionRequest& r) {
  // The cast is unchecked: openRecord must be null or point to a T_UseForAllRecS. It is const here
  // because this wrapper only looks at the record, whereas the DICOM, raw and YUV wrappers hand
  // out pointers into it.
  const auto* run = static_cast<const T_UseForAllRecS*>(r.openRecord);
  // Without a record the test stops at the null pointer and passes false, so a single open counts
  // as outside a run. With a record, the value of MehrfachAktiv decides.
  return readPSDImageRequestInRun(r, run && run->MehrfachAktiv);
}

/// A reader that probing finds by its row and an open names.
void registerProbeAndOpenReader(const char* name, ProbeReader reader) {
  // The name is the key for both registrations, and here it is first turned into a probe row. It
  // need not resemble the function: "readSNXImage" is served by readHeaderedJPEGImageRequest.
  // Renaming a function is therefore harmless, while a changed string looks up a different row.
  registerProbeReader(probeRowForReader(name), reader);
  // The same function is used for detection and for opening, so it can't tell from its arguments
  // which of the two called it. A reader that must know needs two wrappers and the separate calls
  // instead, as for DICOM and FITS.
  registerOpenReaderByName(name, reader);
}
/// The DICOM reader with the batch's window answers; probing when detection calls.
bool readDICOMWithAnswers(DetectionRequest& r, bool probing) {
  // Not const, because the addresses of the record's fields are passed on and the reader may write
  // through them.
  auto* run = static_cast<T_UseForAllRecS*>(r.openRecord);
  DICOMBatchAnswers answers;
  // These are addresses of the run's fields, not copies. An answer the reader stores while opening
  // the first file is thus found by the second file, provided both opens carry the same record.
  if (run) answers = {&run->DICOM_UseForAll, &run->DICOM_UseThisForAll, &run->DICOM_Min, &run->DICOM_Max};
  // A null pointer, not an empty set of answers, tells the reader that there is no run to remember
  // anything for. The answers struct itself is local and ends with this call; only the fields it
  // points to live on in the record.
  return readDICOMImage(codecReadArgsFrom(r), probing, run ? &answers : nullptr);
}
/// The raw import: the open dispatch asks for the geometry (once per batch); detection's
/// fallback comes after its own question.
bool readRawImageWithAnswers(DetectionRequest& r, bool probing, bool asked) {
  auto* run = static_cast<T_UseForAllRecS*>(r.openRecord);
  // One flag of the record is shared by address, so a change made during one file's import holds
  // for later files of the run. Without a record the reader gets null and has nowhere to keep it.
  return readRawImage(codecReadArgsFrom(r), probing, asked, run ? &run->RawParameterNichtHolen : nullptr);
}
// Neither probing nor already asked: this is the direct open, where the question about the
// geometry is still to come.
bool openRawImage(DetectionRequest& r) { return readRawImageWithAnswers(r, false, false); }
// Both flags are true: detection is calling, and the user has been asked before this point.
// Passing false for the second would announce the question as still open.
bool fallbackRawImage(DetectionRequest& r) { return readRawImageWithAnswers(r, true, true); }
// The plain form of wrapper, repeated for many readers below: the codec function takes read
// arguments instead of a DetectionRequest, and its result is returned unchanged.
bool readMRCImageRequest(DetectionRequest& r) { return readMRCImage(codecReadArgsFrom(r)); }
bool readP422ImageRequest(DetectionRequest& r) { return readP422Image(codecReadArgsFrom(r)); }
/// The YUV reader keeps the first size asked in the open's run for its later files.
bool readYUVImageRequest(DetectionRequest& r) {
  auto* run = static_cast<T_UseForAllRecS*>(r.openRecord);
  YUVRememberedSize remembered;
  // Flag, width and height are passed as addresses in the record, so a size kept for one file is
  // there for the next. With no record, remembered stays as constructed; unlike the DICOM wrapper,
  // this one still passes the struct and not a null pointer.
  if (run) remembered = {&run->YUV_UseForAll, &run->YUV_Width, &run->YUV_Height};
  return readYUVImage(codecReadArgsFrom(r), remembered);
}
bool readSWSImageRequest(DetectionRequest& r) { return readSWSImage(codecReadArgsFrom(r)); }
// The probing and the opening wrapper call the same codec function and differ only in the last
// argument, true here and false in the next. The two must not be swapped at registration.
bool probeBioRadImage(DetectionRequest& r) { return readBioRadImage(codecReadArgsFrom(r), true); }
bool openBioRadImage(DetectionRequest& r) { return readBioRadImage(codecReadArgsFrom(r), false); }
bool readDeltaVisionRequest(DetectionRequest& r) { return readDeltaVisionImage(codecReadArgsFrom(r)); }
// Registered under the row name "readFPFImage", which shares no part with the function's name.
bool readFLIRRequest(DetectionRequest& r) { return readFLIRImage(codecReadArgsFrom(r)); }
bool readAnalyzeRequest(DetectionRequest& r) { return readAnalyzeImage(codecReadArgsFrom(r)); }
bool readSPERequest(DetectionRequest& r) { return readSPEImage(codecReadArgsFrom(r)); }
bool readCCDRequest(DetectionRequest& r) { return readCCDImage(codecReadArgsFrom(r)); }
bool readWBINRequest(DetectionRequest& r) { return readWBINImage(codecReadArgsFrom(r)); }
bool probeDICOMImage(DetectionRequest& r) { return readDICOMWithAnswers(r, true); }
bool openDICOMImage(DetectionRequest& r) { return readDICOMWithAnswers(r, false); }
bool probeFITSImage(DetectionRequest& r) { return readFITSImage(codecReadArgsFrom(r), true); }
bool openFITSImage(DetectionRequest& r) { return readFITSImage(codecReadArgsFrom(r), false); }
bool readRadianceHDRRequest(DetectionRequest& r) { return readRadianceHDRImage(codecReadArgsFrom(r)); }
bool readEXRRequest(DetectionRequest& r) { return readEXRImage(codecReadArgsFrom(r)); }
bool readKiSSCelRequest(DetectionRequest& r) { return readKiSSCelImage(codecReadArgsFrom(r)); }
bool readPDSRequest(DetectionRequest& r) { return readPDSImage(codecReadArgsFrom(r)); }
bool readSMVDM3Request(DetectionRequest& r) { return readSMVDM3Image(codecReadArgsFrom(r)); }
bool read3DFRequest(DetectionRequest& r) { return read3DFImage(codecReadArgsFrom(r)); }
bool readAMBERRequest(DetectionRequest& r) { return readAMBERImage(codecReadArgsFrom(r)); }
// No probing flag exists for this reader: the same wrapper serves as a fallback and as the open
// reader.
bool readONCORRequest(DetectionRequest& r) { return readONCORImage(codecReadArgsFrom(r)); }
bool readVGHB600Request(DetectionRequest& r) { return readVGHB600Image(codecReadArgsFrom(r)); }
bool readSBIGRequest(DetectionRequest& r) { return readSBIGImage(codecReadArgsFrom(r)); }
bool readMeteosatRequest(DetectionRequest& r) { return readMeteosat5Image(codecReadArgsFrom(r)); }
bool readNIFRequest(DetectionRequest& r) { return readNIFImage(codecReadArgsFrom(r)); }
bool readNISTPCTRequest(DetectionRequest& r) { return readNISTPCTImage(codecReadArgsFrom(r)); }
// Used as a numbered fallback and not under a probe row, but still with the probing flag set.
bool probeDJ1000Image(DetectionRequest& r) { return readDJ1000Image(codecReadArgsFrom(r), true); }
bool openDJ1000Image(DetectionRequest& r) { return readDJ1000Image(codecReadArgsFrom(r), false); }
bool readVICARRequest(DetectionRequest& r) { return readVICARImage(codecReadArgsFrom(r)); }
bool readSRTMRequest(DetectionRequest& r) { return readSRTMImage(codecReadArgsFrom(r)); }
// As with the other pairs, the flag separates probe from open; the last argument is null in both.
bool probeRasterMetafile(DetectionRequest& r) { return readNasaRasterMetafile(codecReadArgsFrom(r), true, nullptr); }
bool openRasterMetafile(DetectionRequest& r) { return readNasaRasterMetafile(codecReadArgsFrom(r), false, nullptr); }

}  // namespace

// Three patterns recur below. A reader whose one function does both jobs goes through
// registerProbeAndOpenReader. A reader with separate probing and opening functions, or with only
// one of the two roles, uses the direct calls. A family with a register function of its own sets
// up its probing there, and its open names follow here. A new reader should take the pattern that
// fits its functions.
void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerBMPProbeReaders();
  registerOpenReaderByName("readBMPImage", readBMPImageRequest);
  // One call covers the probing side of the fax family; the six open names after it each have
  // their own function.
  registerFaxProbeReaders();
  registerOpenReaderByName("readFaxG3Image", readFaxG3ImageRequest);
  registerOpenReaderByName("readFaxSTFImage", readFAXstfImageRequest);
  registerOpenReaderByName("readFaxExpressImage", readFaxExpressImageRequest);
  registerOpenReaderByName("readSFFImage", readSFFImageRequest);
  registerOpenReaderByName("readJedmicsC4Image", readJEDMICSC4ImageRequest);
  registerOpenReaderByName("readWinFaxImage", readWinFaxImageRequest);
  registerCALSProbeReader();
  registerOpenReaderByName("readCALSImage", readCALSImageRequest);
  registerProbeAndOpenReader("readDPXImage", readDPXImageRequest);
  registerGIFProbeReaders();
  registerOpenReaderByName("readGIFImage", readGIFImageRequest);
  // A second open name for GIF files, with a different function from "readGIFImage"; the two names
  // are not interchangeable.
  registerOpenReaderByName("readGIFFullImage", decodeGIFImageRequest);
  registerProbeAndOpenReader("readTIFFImage", readTIFFImageRequest);
  // Only the probe side is registered, so the helper that sets both can't be used. The same holds
  // for the other direct registerProbeReader calls that have no open name beside them.
  registerProbeReader(probeRowForReader("readJBIGImage"), readJBIGImageRequest);
  registerProbeAndOpenReader("readIXVImage", readIXVOrAFPRequest);
  registerProbeAndOpenReader("readJPEGImage", readJPEGImageRequest);
  registerProbeAndOpenReader("readPDFImage", readPDFImageRequest);
  registerPNMProbeReader();
  registerOpenReaderByName("readPNMImage", readPNMImageRequest);
  registerPICTProbeReaders();
  registerOpenReaderByName("readPICTImage", readPICTImageRequest);
  // A separate open name, because this function takes the picture from the resource fork while
  // "readPICTImage" has another function.
  registerOpenReaderByName("readPICTResourceImage", readPICTFromResourceForkRequest);
  registerIconFamilyProbeReader();
  registerOpenReaderByName("readMacResourceImage", readResourceFileRequest);
  registerProbeReader(probeRowForReader("readZeissZVIImage"), probeZVIImageRequest);
  // One probing call stands for the icon family, while icon files and animated cursors are opened
  // under two names.
  registerIconProbeReaders();
  registerOpenReaderByName("readIconFileImage", readICOImageRequest);
  registerOpenReaderByName("readAnimatedCursorImage", readANIImageRequest);
  registerPCXProbeReader();
  registerOpenReaderByName("readPCXImage", readPCXImageRequest);
  registerTGAProbeReader();
  registerOpenReaderByName("readTGAImage", readTGAImageRequest);
  registerProbeReader(probeRowForReader("readWebPImage"), readWebPImageRequest);
  registerProbeAndOpenReader("readJPEG2000Image", readJPEG2000ImageRequest);
  registerProbeAndOpenReader("readCameraRawImage", readCameraRawImageRequest);
  registerProbeReader(probeRowForReader("reportFlashPixNotice"), warnFlashPixImageRequest);
  registerProbeAndOpenReader("readPhotoLineJPEGImage", readPSFImageRequest);
  registerProbeAndOpenReader("readITHMBImage", readITHMBImageRequest);
  registerProbeAndOpenReader("readSNXImage", readHeaderedJPEGImageRequest);
  registerProbeAndOpenReader("readJ6IImage", readDSCIMImageRequest);
  registerProbeAndOpenReader("readHPIImage", readHPIImageRequest);
  registerProbeAndOpenReader("readBPGImage", readBPGImageRequest);
  registerProbeAndOpenReader("readPhotoCDImage", readPhotoCDImageRequest);
  registerProbeAndOpenReader("readECWImage", readECWImageRequest);
  registerProbeAndOpenReader("readJPEGXRImage", readJPEGXRImageRequest);
  registerProbeAndOpenReader("readMrSIDImage", readMrSIDImageRequest);
  // Goes through the wrapper above in both roles, so a probe also passes on whether a run is
  // active.
  registerProbeAndOpenReader("readPhotoshopImage", readPSDImageFromOpen);
  registerProbeAndOpenReader("readPhotoshopBrushImage", readABRImageRequest);
  registerProbeAndOpenReader("readPhotoshopPatternImage", readPATImageRequest);
  registerProbeAndOpenReader("readPhotoshopResourcesImage", readPhotoshopResourceForkImageRequest);
  registerProbeAndOpenReader("readPaintShopProImage", readPSPImageRequest);
  // Probe and open share the name but not the function: each wrapper carries its own probing flag.
  // The helper takes a single function and would give both roles the same flag.
  registerProbeReader(probeRowForReader("readDICOMImage"), probeDICOMImage);
  registerOpenReaderByName("readDICOMImage", openDICOMImage);
  registerOpenReaderByName("askAndImportRawData", openRawImage);
  // A fallback is registered by number and has no probe row name. Besides 7, this function uses 1
  // and 2 further down.
  registerFallbackReader(7, fallbackRawImage);
  registerRawFileReaders();
  registerProbeAndOpenReader("readMRCImage", readMRCImageRequest);
  registerProbeAndOpenReader("readDeltaVisionImage", readDeltaVisionRequest);
  registerProbeReader(probeRowForReader("readBioRadPICImage"), probeBioRadImage);
  registerOpenReaderByName("readBioRadPICImage", openBioRadImage);
  registerProbeAndOpenReader("readTBCPlusImage", readP422ImageRequest);
  registerProbeAndOpenReader("readYUVImage", readYUVImageRequest);
  registerProbeReader(probeRowForReader("readSWSImage"), readSWSImageRequest);
  registerProbeReader(probeRowForReader("readFPFImage"), readFLIRRequest);
  registerProbeAndOpenReader("readAnalyzeHeaderImage", readAnalyzeRequest);
  registerProbeAndOpenReader("readPrincetonSPEImage", readSPERequest);
  registerProbeReader(probeRowForReader("readCCDImageImage"), readCCDRequest);
  registerProbeAndOpenReader("readWBINImage", readWBINRequest);
  registerProbeReader(probeRowForReader("readFITSImage"), probeFITSImage);
  registerOpenReaderByName("readFITSImage", openFITSImage);
  registerProbeAndOpenReader("readRadianceHDRImage", readRadianceHDRRequest);
  registerProbeReader(probeRowForReader("readOpenEXRImage"), readEXRRequest);
  registerProbeAndOpenReader("readKiSSCelImage", readKiSSCelRequest);
  registerProbeAndOpenReader("readPDSImageImage", readPDSRequest);
  registerProbeAndOpenReader("readGatanImageImage", readSMVDM3Request);
  registerProbeReader(probeRowForReader("readThreeDFImage"), read3DFRequest);
  registerProbeAndOpenReader("readAmberImage", readAMBERRequest);
  // Takes fallback number 1 in place of a probe row, and is then also registered by name so that
  // an open can reach it directly.
  registerFallbackReader(1, readONCORRequest);
  registerOpenReaderByName("readONCORImage", readONCORRequest);
  registerProbeAndOpenReader("readVGHB600Image", readVGHB600Request);
  registerProbeAndOpenReader("readSTXImage", readSBIGRequest);
  registerProbeAndOpenReader("readMeteosatImage", readMeteosatRequest);
  registerProbeAndOpenReader("readNIFImage", readNIFRequest);
  registerProbeAndOpenReader("readNISTPCTImage", readNISTPCTRequest);
  // The probing variant belongs to the fallback and the opening variant to the name; both end in
  // readDJ1000Image.
  registerFallbackReader(2, probeDJ1000Image);
  registerOpenReaderByName("readDJ10Image", openDJ1000Image);
  registerProbeAndOpenReader("readVICARImage", readVICARRequest);
  registerProbeAndOpenReader("readSRTMImage", readSRTMRequest);
  registerProbeReader(probeRowForReader("readNasaRasterMetafile"), probeRasterMetafile);
  registerOpenReaderByName("readNasaRasterMetafile", openRasterMetafile);
  registerRetroProbeReaders();
  // The table supplies only open names here; the call before it takes care of the probing side.
  for (const RetroReaderEntry& e : retroReaderEntries()) registerOpenReaderByName(e.name, e.open);
  // An open name without a probe row beside it: the function registered for it rejects the file.
  registerOpenReaderByName("reportLWFNotice", rejectLWFImageRequest);
  registerMinorProbeReaders();
  // An entry of this table may have a null open function. Such an entry is skipped, so no null
  // pointer is registered under its name.
  for (const MinorReaderEntry& e : minorReaderEntries())
    if (e.open) registerOpenReaderByName(e.name, e.open);
  // Pictures inside other files: containers, web archives and the other extractors.
  for (const MinorReaderEntry& e : containerReaderEntries()) {
    // Each entry brings its own probe and open function under one name. Neither is tested for
    // null, unlike in the loop before, so a new entry in this table should supply both.
    registerProbeReader(probeRowForReader(e.name), e.probe);
    registerOpenReaderByName(e.name, e.open);
  }
  // EMF and EMZ through the PDF engine first; what it declines goes on to the metafile
  // reader, which plain WMF and EMF files reach by their extension.
  registerProbeAndOpenReader("readEMZImage", readEMZImageRequest);
  // Both EMF and WMF have their own name and function, so the PDF route applies to the EMF name
  // and WMF goes straight to readWMFImageRequest.
  registerProbeAndOpenReader("readEMFImage", readEMFImageThroughPDFRequest);
  registerProbeAndOpenReader("readWMFImage", readWMFImageRequest);
  // CGM, like HPGL below, has a probing function of its own in place of a flag, so the two roles
  // are registered one by one.
  registerProbeReader(probeRowForReader("readCGMImage"), probeCGMImageRequest);
  registerOpenReaderByName("readCGMImage", readCGMImageRequest);
  registerProbeReader(probeRowForReader("readHPGLImage"), probeHPGLImageRequest);
  registerOpenReaderByName("readHPGLImage", readHPGLImageRequest);
  registerProbeAndOpenReader("readGEMMetafileImage", readGEMMetafileRequest);
  registerProbeAndOpenReader("readCalamusCVGImage", readCalamusCVGRequest);
  registerProbeAndOpenReader("readWordPerfectGraphicsImage", readWPGImageRequest);
  registerProbeReader(probeRowForReader("readXPSImage"), readXPSImageRequest);
  // PostScript and EPS through Ghostscript; PRN files only by detection.
  registerProbeAndOpenReader("readSeparationsImage", readPostScriptImageRequest);
  // No open name accompanies this row, in contrast to the PostScript reader just before it, which
  // has both.
  registerProbeReader(probeRowForReader("readPRNImage"), readPRNImageRequest);
  // DjVu through its decoder, by the extension; XFIG through its converter.
  registerProbeReader(probeRowForReader("readDjVuImage"), readDjVuImageRequest);
  registerProbeAndOpenReader("readXFIGImage", readXFIGImageRequest);
  registerProbeAndOpenReader("readSVGImage", readSVGImageRequest);
}

}  // namespace od
