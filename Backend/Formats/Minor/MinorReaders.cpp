/*
 * Ties the small raster formats' decoders to the names by which the detection chain and the open
 * dispatch look them up. One table pairs a probe with an open call for each name, and either may
 * be null; a second holds the probes that run late, as fallbacks. Small templates give every
 * decoder the one signature that takes a detection request, so both tables are constants built
 * from function addresses. Registration walks the tables and hands the probes to the detection
 * side, while the first table is also given out as a span from which the open calls can be taken.
 */
#include "Backend/Formats/Minor/MinorReaders.h"

#include <string_view>

#include "Backend/Formats/Minor/BLPTexture.h"
#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Formats/Minor/DecoderReaders.h"
#include "Backend/Formats/Minor/GimpCSource.h"
#include "Backend/Formats/Minor/Handheld/DeviceImages.h"
#include "Backend/Formats/Minor/Handheld/PGPFReader.h"
#include "Backend/Formats/Minor/Handheld/PalmImageViewer.h"
#include "Backend/Formats/Minor/Handheld/PalmPaint.h"
#include "Backend/Formats/Minor/Handheld/PsionMBM.h"
#include "Backend/Formats/Minor/Handheld/PsionPIC.h"
#include "Backend/Formats/Minor/Handheld/RISCOSSprite.h"
#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Formats/Minor/Legacy/ApplePictures.h"
#include "Backend/Formats/Minor/Legacy/BilevelDevices.h"
#include "Backend/Formats/Minor/Legacy/ElectricImage.h"
#include "Backend/Formats/Minor/Legacy/Commodore64.h"
#include "Backend/Formats/Minor/Legacy/DNoteDL.h"
#include "Backend/Formats/Minor/Legacy/MinorRasterReaders.h"
#include "Backend/Formats/Minor/Legacy/PackedReaders.h"
#include "Backend/Formats/Minor/Legacy/UncompressedScreens.h"
#include "Backend/Formats/Minor/Legacy/ZeigIBMPIC.h"
#include "Backend/Formats/Minor/Legacy/IBLT2BChyron.h"
#include "Backend/Formats/Minor/Legacy/IPLabRIFFQuantel.h"
#include "Backend/Formats/Minor/Legacy/LotusAcorn.h"
#include "Backend/Formats/Minor/Legacy/NumericText.h"
#include "Backend/Formats/Minor/Legacy/ScitexIRIS.h"
#include "Backend/Formats/Minor/Legacy/VPBCodec.h"
#include "Backend/Formats/Minor/SIXEL.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Minor/Unix/PAMPFM.h"
#include "Backend/Formats/Minor/Unix/PMReader.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Formats/Minor/Unix/SunRaster.h"
#include "Backend/Formats/Minor/Unix/XPMCodec.h"
#include "Backend/Formats/Minor/Unix/UtahRLEReader.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Formats/Minor/Unix/XWDCodec.h"
#include "Backend/Formats/Minor/XCFReader.h"

namespace od {

namespace {

// The decoder is a template argument rather than a runtime one, so each instantiation is an
// ordinary function without state, and its address can stand in a constexpr table as a
// ProbeReader. This form suits decoders that take only the read arguments: where a row names it
// twice, detection and opening run the very same function, and no flag tells the decoder which of
// the two is calling.
template <bool (*Reader)(const CodecReadArgs&)>
bool request(DetectionRequest& r) {
  // The read arguments are derived afresh from the request on each call, and the decoder's answer
  // goes back unchanged, so its true or false is directly what the caller of the table entry sees.
  return Reader(codecReadArgsFrom(r));
}

// Readers that test the file's extension only when the detection chain asks.
template <bool (*Reader)(const CodecReadArgs&, bool)>
bool probed(DetectionRequest& r) {
  // True switches the extension test on. The late probes of readBUFImage and readVitronicImage use
  // this form too, while their open calls stand in kEntries with the test off.
  return Reader(codecReadArgsFrom(r), true);
}
// The counterpart of probed for the open dispatch: the same decoder with the extension test off,
// so a file is not turned down for its name once this reader has been chosen. A decoder with the
// extra bool has to be listed through probed and opened; naming it in request does not compile,
// because the function types differ.
template <bool (*Reader)(const CodecReadArgs&, bool)>
bool opened(DetectionRequest& r) {
  return Reader(codecReadArgsFrom(r), false);
}

// The first column must match the string used by the probe chain and the open dispatch, which
// often differs from the function's own name: readMAKIImage runs readMAGImage, and readGSHNImage
// runs readGatanImage. Renaming a decoder therefore leaves the string alone. A null probe keeps a
// row out of the chain registration, as for readTRS80Image, whose probe stands in kFallbacks
// instead; a null open marks a row used for detection only, such as readACEImage. The position in
// this table is not passed on when probes are registered, since the row is looked up by name.
constexpr MinorReaderEntry kEntries[] = {
    {"readSixelImage", request<readSIXELImage>, request<readSIXELImage>},
    {"readDDSImage", request<readDDSImage>, request<readDDSImage>},
    {"readACEImage", request<readACEImage>, nullptr},
    {"readSoftimageImage", request<readSoftimagePICImage>, request<readSoftimagePICImage>},
    {"readRLAImage", request<readRLAImage>, request<readRLAImage>},
    {"readSFWImage", request<readSFWImage>, request<readSFWImage>},
    {"readPWPSFWImage", request<readPWPImage>, request<readPWPImage>},
    {"readCasioCAMImage", request<readCasioCAMImage>, request<readCasioCAMImage>},
    {"readGSHNImage", request<readGatanImage>, request<readGatanImage>},
    {"readTCLImage", request<readTCLImage>, request<readTCLImage>},
    {"readXFaceImage", request<readXFaceImage>, request<readXFaceImage>},
    {"readCVPImage", request<readCVPImage>, request<readCVPImage>},
    {"readMagicLantern422Image", request<readMagicLantern422Image>, nullptr},
    {"readFaceSaverImage", request<readFaceSaverImage>, request<readFaceSaverImage>},
    {"readBSBChartImage", request<readBSBImage>, request<readBSBImage>},
    {"readFujiBASFileImage", request<readFujiBASImage>, request<readFujiBASImage>},
    {"readFujiResourceImage", request<readFujiBASResourceImage>, request<readFujiBASResourceImage>},
    {"readPIC411Image", request<readMavica411Image>, nullptr},
    {"readMinoltaMDCImage", request<readMinoltaRD175Image>, request<readMinoltaRD175Image>},
    {"readMSXScreenImage", request<readMSXImage>, request<readMSXImage>},
    {"readPAMImage", request<readPAMImage>, request<readPAMImage>},
    {"readPFMImage", request<readPFMImage>, request<readPFMImage>},
    {"readSGIImage", request<readSGIImage>, request<readSGIImage>},
    {"readSunRasterImage", request<readSunRasterImage>, request<readSunRasterImage>},
    {"readXWDImage", request<readXWDImage>, request<readXWDImage>},
    {"readXPMImage", request<readXPMImage>, request<readXPMImage>},
    {"readXBMImage", request<readXBMImage>, request<readXBMImage>},
    {"readPMViewImage", request<readPMImage>, request<readPMImage>},
    {"readUtahRLEImage", request<readUtahRLEImage>, request<readUtahRLEImage>},
    {"readWBMPImage", probed<readWBMPImage>, opened<readWBMPImage>},
    {"readNokiaGroupImage", request<readNokiaImage>, request<readNokiaImage>},
    {"readLogoImage", probed<readLOGOImage>, opened<readLOGOImage>},
    {"readPGCImage", request<readPortfolioImage>, request<readPortfolioImage>},
    {"readMacPaintImage", request<readMacPaintImage>, request<readMacPaintImage>},
    {"readMacDrawImage", request<readMacDrawImage>, request<readMacDrawImage>},
    {"readChyronIMImage", request<readChyronIMImage>, request<readChyronIMImage>},
    {"readIMQImage", request<readIMQImage>, request<readIMQImage>},
    {"readB3DImage", request<readB3DImage>, request<readB3DImage>},
    {"readPaperPortMAX", request<readPaperPortMAX>, request<readPaperPortMAX>},
    {"readAppleIIgsImage", request<readIIgsPreferredImage>, request<readIIgsPreferredImage>},
    {"readSuperHires3200Image", request<readSuperHires3200Image>, request<readSuperHires3200Image>},
    {"readIBLQTLImage", request<readIBLQTLImage>, request<readIBLQTLImage>},
    // The legacy raster readers: uncompressed, packed and delegating, C64, D-Note and
    // DL, and the minor readers; the rows that are fallbacks stand in kFallbacks below.
    {"readZeigSMirImage", request<readZeigSMirImage>, request<readZeigSMirImage>},
    {"readIBMPICImage", request<readIBMPICImage>, request<readIBMPICImage>},
    {"readSinclairScreenImage", request<readSpectrumSCRImage>, request<readSpectrumSCRImage>},
    {"readDuneAAIImage", request<readDuneAAIImage>, nullptr},
    {"readVitronicImage", nullptr, opened<readVitronicImage>},
    {"readVBMImage", request<readVBMImage>, request<readVBMImage>},
    {"readBUFImage", nullptr, opened<readBUFImage>},
    {"readVoxelImage", request<readVoxelImage>, request<readVoxelImage>},
    {"readSinclairQLImage", request<readSinclairQLImage>, request<readSinclairQLImage>},
    {"readDFileImage", request<readDotDImage>, request<readDotDImage>},
    {"readPFSArtImage", request<readARTImage>, request<readARTImage>},
    {"readColoRIXImage", request<readColoRIXImage>, request<readColoRIXImage>},
    {"readSHPImage", request<readSHPImage>, request<readSHPImage>},
    {"readMSPaintImage", request<readMSPImage>, request<readMSPImage>},
    {"readAliasPIXImage", probed<readAliasPIXImage>, opened<readAliasPIXImage>},
    {"readPCPaintImage", request<readPCPaintImage>, request<readPCPaintImage>},
    {"readBAYOImage", request<readBAYOImage>, nullptr},
    {"readArtRagePreviewImage", request<readArtRagePreview>, request<readArtRagePreview>},
    {"readPICTBundleImage", request<read4DImage>, nullptr},
    {"readC64Image", request<readC64Image>, nullptr},
    {"readC64ClutImage", request<readDoodleImage>, request<readDoodleImage>},
    {"readDNoteImage", request<readDNoteImage>, nullptr},
    {"readDLAnimationImage", request<readDLAnimation>, request<readDLAnimation>},
    {"readTRS80Image", nullptr, request<readTRS80Image>},
    {"readDrHaloImage", nullptr, request<readDrHaloImage>},
    {"readQDVImage", request<readQDVImage>, request<readQDVImage>},
    {"readVFFImage", request<readVFFImage>, request<readVFFImage>},
    {"readGRPImage", probed<readGRPImage>, opened<readGRPImage>},
    {"readImageLabImage", request<readImageLabImage>, request<readImageLabImage>},
    {"readMAKIImage", request<readMAGImage>, request<readMAGImage>},
    {"readPSXTIMImage", request<readTIMImage>, request<readTIMImage>},
    {"readCybookT2BImage", request<readT2BImage>, nullptr},
    {"readPalmImageViewer", request<readPalmImageViewer>, request<readPalmImageViewer>},
    {"readMBMFile", request<readMBMFile>, request<readMBMFile>},
    {"readPsionSketch", request<readPsionSketch>, request<readPsionSketch>},
    {"readPsionPIC", request<readPsionPIC>, request<readPsionPIC>},
    {"readIPodImage", request<readIPodImage>, request<readIPodImage>},
    {"readHTCSplash", request<readHTCSplash>, nullptr},
    {"readPGPFImage", request<readPGPFImage>, request<readPGPFImage>},
    {"readPalmPhotoDatabase", request<readPalmPhotoDatabase>, nullptr},
    {"readNokiaOTABitmap", request<readNokiaOTABitmap>, request<readNokiaOTABitmap>},
    {"readPalmStreamBitmap", request<readPalmStreamBitmap>, request<readPalmStreamBitmap>},
    {"readMonkeyDatabase", request<readMonkeyDatabase>, request<readMonkeyDatabase>},
    {"readTealPaintDatabase", request<readTealPaintDatabase>, request<readTealPaintDatabase>},
    {"readGrayPaintDatabase", request<readGrayPaintDatabase>, request<readGrayPaintDatabase>},
    {"readDrawItDatabase", request<readDrawItDatabase>, request<readDrawItDatabase>},
    {"readScreenShotHackDatabase", request<readScreenShotHackDatabase>, request<readScreenShotHackDatabase>},
    {"readRISCOSSprite", request<readRISCOSSprite>, request<readRISCOSSprite>},
    {"readMathPadImage", request<readMathPadImage>, request<readMathPadImage>},
    {"readESRIGridImage", request<readESRIGridImage>, request<readESRIGridImage>},
    {"readASCIIChannelsImage", request<readASCIIChannelsImage>, request<readASCIIChannelsImage>},
    {"readElectricImageFile", request<readElectricImageFile>, request<readElectricImageFile>},
    {"readVPBImage", request<readVPBImage>, request<readVPBImage>},
    {"readScitexImage", request<readScitexImage>, request<readScitexImage>},
    {"readIRISImage", request<readIRISImage>, request<readIRISImage>},
    {"readLotusPICImage", request<readLotusPICImage>, request<readLotusPICImage>},
    {"readRiscDrawImage", request<readAcornDrawImage>, nullptr},
    {"readIPLabImage", request<readIPLabImage>, request<readIPLabImage>},
    {"readRIFFRasterImage", request<readRIFFImage>, request<readRIFFImage>},
    {"readQNTImage", request<readQNTImage>, request<readQNTImage>},
    // GIMP's layered files and C-source dumps, BLP textures.
    {"readGimpXCFImage", request<readXCFImage>, request<readXCFImage>},
    {"readGimpCSourceImage", request<readCSourceImage>, request<readCSourceImage>},
    {"readBLPImage", request<readBLPTexture>, request<readBLPTexture>},
};

// The readers tried after the embedded-JPEG search, by their fallback rows' names.
constexpr MinorReaderEntry kFallbacks[] = {
    {"readBUFImage", probed<readBUFImage>, nullptr},
    {"readTRS80Image", request<readTRS80Image>, nullptr},
    {"readDrHaloImage", request<readDrHaloImage>, nullptr},
    {"readVitronicImage", probed<readVitronicImage>, nullptr},
};

}  // namespace

// The span views the constant array itself, so it stays valid for the whole run and nobody has to
// free it. It covers kEntries only; the rows of kFallbacks have no open call, so a caller
// collecting opens misses nothing. Rows with a null open are included, which means the caller has
// to test that field before using it.
std::span<const MinorReaderEntry> minorReaderEntries() { return kEntries; }

// Both tables are needed for a full registration: readDrHaloImage, for example, has a null probe
// in the first and gets its probe from the second. The open calls are not touched here.
void registerMinorProbeReaders() {
  // The null test skips the four readers that are probed only as fallbacks; without it their names
  // would be looked up in the chain and a null function registered. For every other row the name
  // is turned into its chain row first, and the probe is registered under that row.
  for (const MinorReaderEntry& e : kEntries)
    if (e.probe) registerProbeReader(probeRowForReader(e.name), e.probe);
  // Fallback rows are found by searching the detection side's list for the same name. The
  // string_view makes the comparison go by characters; comparing the two char pointers would only
  // compare addresses. The search does not stop at the first hit, so a name that stands in several
  // fallback rows gets its probe in each of them, and a name without a row registers nothing and
  // gives no sign of it. There is no null test here, so each row of kFallbacks must carry a probe.
  for (const MinorReaderEntry& e : kFallbacks)
    for (const ProbeRow& row : fallbackProbeRows())
      if (std::string_view(row.reader) == e.name) registerFallbackReader(row.row, e.probe);
}

}  // namespace od
