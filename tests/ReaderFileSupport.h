// The files of every picture format an installed tool writes, made from one picture, and
// the table of the registry's readers: the files each reads, or why it has none. The
// tables of damaged files (the conversion's and the verifier's) share them, so that a
// reader the registry gains fails both until it has a row.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PC/PCXCodec.h"
#include "Backend/Formats/Raster/PC/TGACodec.h"
#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Platform/ImageIO/ImageIOReading.h"
#include "tests/ProgramSupport.h"
#include "tests/ToolSupport.h"

namespace od::test::readerfiles {

using Bytes = std::vector<std::uint8_t>;

inline void put16le(Bytes& b, unsigned v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }

/// A "LinS" (run-length) MSP page of 64 × 48: each row one literal run of its bytes.
inline Bytes linsPage() {
  constexpr unsigned kWidth = 64, kHeight = 48, kRowBytes = kWidth / 8;
  Bytes b = {'L', 'i', 'n', 'S'};
  put16le(b, kWidth), put16le(b, kHeight);
  b.resize(32, 0);
  for (std::size_t i = 0; i < 24; ++i) b[24 + i % 2] ^= b[i];  // the header's words XOR to 0
  for (unsigned y = 0; y < kHeight; ++y) put16le(b, 1 + kRowBytes);
  for (unsigned y = 0; y < kHeight; ++y) {
    b.push_back(kRowBytes);
    for (unsigned x = 0; x < kRowBytes; ++x) b.push_back(std::uint8_t((x * 37 + y * 11) ^ 0x5A));
  }
  return b;
}

/// A ZX Spectrum screen: 6,144 bytes of bitmap, 768 of attributes.
inline Bytes spectrumScreen() {
  Bytes b(6912);
  std::uint32_t seed = 7;
  for (std::uint8_t& v : b) v = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

/// The tools writeToolFiles() runs.
inline bool haveTheWriters() {
  for (const char* tool : {"convert", "pnmtorle", "ppmtopict", "cwebp", "c44", "gs", "ppmtoilbm", "pbmtomacp", "pbmtojbg",
                           "JxrEncApp", "pnmtopalm", "ppmtoneo", "ppmtopi1", "pbmtogem", "pbmtonokia", "pgmtosbig",
                           "pgmtofs", "gdal_translate", "ffmpeg", "gimp-console", "img2pdf"})
    if (!haveTool(tool)) return false;
  return runCommand("/usr/bin/python3 -c 'import mrcfile, PIL'");
}
inline constexpr const char* kWriterPackages =
    "imagemagick, netpbm, webp, djvulibre-bin, ghostscript, jbigkit-bin, libjxr-tools, gdal-bin, ffmpeg, gimp, img2pdf, "
    "python3-pil and python3-mrcfile";

/// Writes into dir a 64 x 48 picture (src.png, src.ppm) and a.<extension> of it in every
/// format an installed tool writes, and two formats' files built from their layout (a.msp,
/// a.scr). False when a tool fails; its messages are in log.
inline bool writeToolFiles(const std::string& dir, const std::string& log) {
  const auto f = [&](const std::string& name) { return dir + "/" + name; };
  if (!runCommand(
      "convert -seed 4 -size 64x48 plasma:red-blue " + f("src.png") + " && convert " + f("src.png") + " " +
          f("src.ppm") + " && convert " + f("src.png") + " " + f("a.png") + " && convert " + f("src.png") +
          " -compress lzw " + f("a.tif") + " && convert " + f("src.png") + " " + f("a.xpm") + " && convert " +
          f("src.png") + " " + f("a.xwd") + " && convert " + f("src.png") + " -depth 10 " + f("a.dpx") +
          " && pnmtorle " + f("src.ppm") + " > " + f("a.rle") + " && pnmquant 256 " + f("src.ppm") +
          " | ppmtopict > " + f("a.pict") + " && cwebp -quiet " + f("src.png") + " -o " + f("a.webp") + " && c44 " +
          f("src.ppm") + " " + f("a.djvu") + " && pnmtops -noturn " + f("src.ppm") +
          " | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile=" + f("a.eps") + " -",
      log))
    return false;
  std::string more = "cd " + shellQuoted(dir) + " && convert src.png bmp3:a.bmp && convert src.png a.gif && convert src.png "
                     "-depth 8 -compress RLE a.psd && convert src.png -quality 90 a.jpg && ppmtoilbm src.ppm > a.iff && "
                     "convert src.png -monochrome pbm:- | pbmtomacp > a.mac && convert src.png -monochrome a.wbmp && "
                     "convert src.png -resize 32x32 a.ico && convert src.png -compress RLE a.tga && cp src.ppm a.ppm && "
                     "convert src.png -monochrome cals:a.cal && convert src.png -monochrome pbm:- | pbmtojbg > a.jbg && "
                     "convert src.png a.otb && convert src.png -monochrome art:a.art";
  for (const char* name : {"a.pcx", "a.sgi", "a.ras", "a.xbm", "a.pam", "a.pfm", "a.hdr", "a.jp2", "a.sixel", "a.dds",
                           "a.exr", "a.cin", "a.dcx"})
    more += std::string(" && convert src.png ") + name;
  // ImageMagick writes the FITS file whole and still exits 1 (it warns of the header's
  // keyword it cannot set): the file's size tells.
  more += " && { convert src.png a.fits; test -s a.fits; }";
  // JPEG XR, PDF and Palm bitmaps from their own tools.
  more += " && convert src.png -type TrueColor bmp3:jxr.bmp && JxrEncApp -i jxr.bmp -o a.jxr && rm jxr.bmp && pnmtops "
          "-noturn src.ppm | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=a.pdf - && pnmquant 200 src.ppm | "
          "pnmtopalm -depth 8 -colormap -packbits_compression > a.stream";
  // Atari, GEM, Nokia, VICAR, Dune, SBIG, Photo CD, FaceSaver, ESRI grid, Alias PIX and MRC
  // files from netpbm, ImageMagick, GDAL, FFmpeg and mrcfile (the Atari screens are 320 x 200
  // of at most 16 colours).
  more += " && convert src.png -resize 320x200! ppm:- | pnmquant 16 > atari.ppm && ppmtoneo atari.ppm > a.neo && "
          "ppmtopi1 atari.ppm > a.pi1 && rm atari.ppm && convert src.png -monochrome pbm:mono.pbm && pbmtogem mono.pbm > "
          "a.img && pbmtonokia -fmt NGG mono.pbm > a.ngg && rm mono.pbm && convert src.png a.vicar && convert src.png "
          "a.aai && convert src.png -depth 16 pgm:- | pgmtosbig > a.sbig && convert src.png a.pcd && convert src.png "
          "-depth 8 pgm:grey.pgm && pgmtofs grey.pgm > a.fs && gdal_translate -q -of AAIGrid grey.pgm a.asc && rm "
          "grey.pgm && ffmpeg -nostdin -y -v error -i src.png -c:v alias_pix -f image2 a.pix && /usr/bin/python3 -c "
          "'import numpy, mrcfile; m = mrcfile.new(\"a.mrc\"); m.set_data((numpy.arange(3072).reshape(48, 64) % 251)"
          ".astype(numpy.int16)); m.close()'";
  // Icons of PNG entries by Pillow (16 x 12 and 48 x 36), Palm bitmaps by ImageMagick, and
  // an XCF file by GIMP of one layer in an early version's modes (what GIMP saves of a
  // loaded picture is a later version).
  more += " && /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], "
          "sizes=[(16, 16), (48, 48)])' src.png png.ico && /usr/bin/python3 -c 'import sys; from PIL import Image; "
          "Image.open(sys.argv[1]).save(sys.argv[2])' src.png a.icns && /usr/bin/python3 -c 'import sys; from PIL "
          "import Image; Image.open(sys.argv[1]).convert(\"P\").save(sys.argv[2])' src.png a.blp && convert src.png "
          "a.ipl && convert src.png a.palm && convert src.png -type palette "
          "-compress RLE rle.palm";
  more += " && gimp-console -i -d -f -b '(let* ((i (car (gimp-image-new 64 48 RGB))) (l (car (gimp-layer-new i 64 48 "
          "RGB-IMAGE \"Back\" 100 LAYER-MODE-NORMAL-LEGACY)))) (gimp-image-insert-layer i l 0 0) "
          "(gimp-context-set-foreground (quote (250 10 80))) (gimp-context-set-background (quote (10 240 120))) "
          "(gimp-drawable-edit-gradient-fill l GRADIENT-LINEAR 0 FALSE 1 0 FALSE 0 0 64 48) (gimp-xcf-save 0 i l "
          "\"a.xcf\" \"a.xcf\"))' -b '(gimp-quit 0)' && test -s a.xcf";
  // A PDF page of the picture alone (img2pdf), whose renderings can be compared.
  more += " && img2pdf src.png -o i.pdf";
  // Formats no other tool here writes, from the program's own writers: the verdict on a cut
  // file is its reader's whoever wrote the whole one.
  const std::string program = ordalithProgram();
  for (const char* name : {"a.mbm", "a.nb", "a.pdb", "a.svg"})
    more += " && " + program + " -convert src.png -to " + name;
  // A drawing of shapes by hand (the program's own SVG holds a picture).
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">\n"
      "  <rect width=\"64\" height=\"48\" fill=\"#204080\"/>\n"
      "  <circle cx=\"20\" cy=\"24\" r=\"14\" fill=\"#e0c020\"/>\n"
      "  <path d=\"M36 8 L60 8 L48 40 Z\" fill=\"#c02040\" stroke=\"#ffffff\" stroke-width=\"2\"/>\n"
      "  <rect x=\"4\" y=\"40\" width=\"56\" height=\"4\" fill=\"#40c080\" opacity=\"0.5\"/>\n"
      "</svg>\n";
  return !program.empty() && runCommand(more, log) && writeFileBytes(f("a.msp"), linsPage()) &&
         writeFileBytes(f("a.scr"), spectrumScreen()) && writeFileBytes(f("d.svg"), Bytes(svg.begin(), svg.end()));
}

/// A reader's row: the files it reads, or why there are none.
struct ReaderRow {
  std::vector<std::string> files;
  const char* none = nullptr;
};

// Why a reader has no file in the tables.
inline constexpr const char* kNoWriter =
    "no tool installed here writes the format (old, rare or one program's own): its reader's tests build files "
    "from the format's layout";
inline constexpr const char* kFLCSweptOnly =
    "GIMP alone writes FLI here, and FFmpeg reads no frame of its films whose odd last frame lacks its pad byte: "
    "the peer sweep's film is written from the format's layout and judged by FFmpeg";
inline constexpr const char* kOwnTable = "DICOMReader_test cuts and damages dcmtk's and pydicom's files";
inline constexpr const char* kCameraOnly = "raw files come from cameras: no tool installed here writes one";
inline constexpr const char* kSecondRoad = "the second road of GIF files, whose table row a.gif takes through the first";
inline constexpr const char* kNoSize =
    "raw fax data hold no picture size: a cut file is a shorter fax, as the independent decoders read it";
inline constexpr const char* kNoPicture = "a notice, a question or resources, not a picture decoder";
inline constexpr const char* kOwnFormat = "the program's own document package, whose tests damage it";
inline constexpr const char* kUncompressedSpectrum =
    "netpbm writes Spectrum 512's uncompressed form (.spu) only, and the reader reads the compressed one (.spc): its "
    "tests build files from the format's layout";
inline constexpr const char* kSquareTile =
    "GDAL writes SRTM tiles here, but a tile is known by its size alone (a square of 16-bit samples): a cut one is of "
    "no format";
inline constexpr const char* kRawFrames =
    "raw YUV frames hold no picture size (the user gives it): a cut file is fewer frames or another size";
inline constexpr const char* kXFaceNumber =
    "FFmpeg writes X-Face faces, but a face's text is one number in base 94: a cut one is another face, which FFmpeg "
    "decodes too";
inline constexpr const char* kPlotterCommands =
    "fig2dev writes HP-GL (its ibmgl language), but plotter commands hold no size or end: a cut file is a shorter "
    "drawing, as a plotter draws it";
inline constexpr const char* kClearTextCGM =
    "fig2dev writes CGM in its clear-text encoding only, which the reader (of the binary encoding) does not take; "
    "no other writer of CGM is installed here";
inline constexpr const char* kGimpExport =
    "only GIMP's C-source export, an interactive plug-in, writes the format here: its reader's tests build files from "
    "the format's layout";

// Every reader the open dispatch or the detection chain names, with the files of
// writeToolFiles() it reads or the reason it has none.
inline const std::map<std::string, ReaderRow>& readerRows() {
  static const std::map<std::string, ReaderRow> rows = [] {
    std::map<std::string, ReaderRow> m = {
      {"readCALSImage", {{"a.cal"}}},
      {"readJBIGImage", {{"a.jbg"}}},
      {"readNokiaOTABitmap", {{"a.otb"}}},
      {"readPFSArtImage", {{"a.art"}}},
      {"readBMPImage", {{"a.bmp"}}},
      {"readDCXImage", {{"a.dcx"}}},
      {"readDDSImage", {{"a.dds"}}},
      {"readDPXImage", {{"a.dpx", "a.cin"}}},
      {"readDjVuImage", {{"a.djvu"}}},
      {"readFITSImage", {{"a.fits"}}},
      {"readGIFImage", {{"a.gif"}}},
      {"readIFFImage", {{"a.iff"}}},
      {"readIconFileImage", {{"a.ico", "png.ico"}}},
      {"readJPEG2000Image", {{"a.jp2"}}},
      {"readJPEGImage", {{"a.jpg"}}},
      {"readMSPaintImage", {{"a.msp"}}},
      {"readMacPaintImage", {{"a.mac"}}},
      {"readOpenEXRImage", {{"a.exr"}}},
      {"readPAMImage", {{"a.pam"}}},
      {"readPCXImage", {{"a.pcx"}}},
      {"readPFMImage", {{"a.pfm"}}},
      {"readPICTImage", {{"a.pict"}}},
      {"readPNGImage", {{"a.png"}}},
      {"readPNMImage", {{"a.ppm"}}},
      {"readPhotoshopImage", {{"a.psd"}}},
      {"readRadianceHDRImage", {{"a.hdr"}}},
      {"readSGIImage", {{"a.sgi"}}},
      {"readSeparationsImage", {{"a.eps"}}},
      {"readSinclairScreenImage", {{"a.scr"}}},
      {"readSixelImage", {{"a.sixel"}}},
      {"readSunRasterImage", {{"a.ras"}}},
      {"readTGAImage", {{"a.tga"}}},
      {"readTIFFImage", {{"a.tif"}}},
      {"readUtahRLEImage", {{"a.rle"}}},
      {"readWBMPImage", {{"a.wbmp"}}},
      {"readWebPImage", {{"a.webp"}}},
      {"readXBMImage", {{"a.xbm"}}},
      {"readXPMImage", {{"a.xpm"}}},
      {"readXWDImage", {{"a.xwd"}}},
      {"readMRCImage", {{"a.mrc"}}},
      {"readAliasPIXImage", {{"a.pix"}}},
      {"readESRIGridImage", {{"a.asc"}}},
      {"readFaceSaverImage", {{"a.fs"}}},
      {"readPhotoCDImage", {{"a.pcd"}}},
      {"readSTXImage", {{"a.sbig"}}},
      {"readDuneAAIImage", {{"a.aai"}}},
      {"readVICARImage", {{"a.vicar"}}},
      {"readNokiaGroupImage", {{"a.ngg"}}},
      {"readGEMImageImage", {{"a.img"}}},
      {"readDegasImage", {{"a.pi1"}}},
      {"readNeoChromeImage", {{"a.neo"}}},
      {"readPalmImageViewer", {{"a.pdb"}}},
      {"readHTCSplash", {{"a.nb"}}},
      {"readMBMFile", {{"a.mbm"}}},
      {"readIcnsIntoDocument", {{"a.icns"}}},
      {"readBLPImage", {{"a.blp"}}},
      {"readFLICImage", {{}, kFLCSweptOnly}},
      {"readIPLabImage", {{"a.ipl"}}},
      {"readXFaceImage", {{}, kXFaceNumber}},
      {"readHPGLImage", {{}, kPlotterCommands}},
      {"readCGMImage", {{}, kClearTextCGM}},
      {"askAndImportRawData", {{}, kNoPicture}},
      {"readCameraRawImage", {{}, kCameraOnly}},
      {"readDICOMImage", {{}, kOwnTable}},
      {"readFaxG3Image", {{}, kNoSize}},
      {"readGIFFullImage", {{}, kSecondRoad}},
      {"readGimpXCFImage", {{"a.xcf"}}},
      {"readYUVImage", {{}, kRawFrames}},
      {"readSRTMImage", {{}, kSquareTile}},
      {"readSpectrum512Image", {{}, kUncompressedSpectrum}},
      {"readGimpCSourceImage", {{}, kGimpExport}},
      {"readJPEGXRImage", {{"a.jxr"}}},
      {"readMacResourceImage", {{}, kNoPicture}},
      {"readNativeDocumentPackage", {{}, kOwnFormat}},
      {"readPDFImage", {{"a.pdf"}}},
      {"readPalmStreamBitmap", {{"a.stream", "a.palm", "rle.palm"}}},
      {"readSVGImage", {{"a.svg", "d.svg"}}},
      {"reportFlashPixNotice", {{}, kNoPicture}},
      {"reportLDFNotice", {{}, kNoPicture}},
      {"reportLWFNotice", {{}, kNoPicture}},
    };
    for (const char* reader : {
      "readACEImage", "readASCIIChannelsImage", "readAmberImage", "readAnalyzeHeaderImage",
      "readAnimatedCursorImage", "readAppleIIgsImage", "readArtRagePreviewImage", "readB3DImage", "readBAYOImage",
      "readBLDImage", "readBPGImage", "readBSBChartImage", "readBUFImage", "readBioRadPICImage",
      "readC64ClutImage", "readC64Image", "readCCDImageImage", "readCPBitmapImage", "readCVPImage",
      "readCalamusCVGImage", "readCasioCAMImage", "readChyronIMImage", "readColoRIXImage", "readCybookT2BImage",
      "readDFileImage", "readDJ10Image", "readDLAnimationImage", "readDNoteImage",       "readDeltaVisionImage", "readDrHaloImage", "readDrawItDatabase", "readECWImage",
      "readEMFImage", "readEMZImage", "readESMImage", "readElectricImageFile",
      "readEmbeddedImageContainer", "readFPFImage", "readFaxExpressImage",
      "readFaxSTFImage", "readFujiBASFileImage", "readFujiBASImage", "readFujiResourceImage",       "readGEMMetafileImage", "readGFXImage", "readGRPImage", "readGSHNImage", "readGatanImageImage",
      "readGrayPaintDatabase", "readHPIImage",       "readIBLQTLImage", "readIBMPICImage", "readIMQImage", "readIPTCRecordFileImage",
      "readIPodImage", "readIRISImage", "readISSImage", "readITHMBImage", "readIXVImage",
      "readImageLabImage", "readJ6IImage", "readJedmicsC4Image", "readKiSSCelImage", "readLogoImage",
      "readLotusPICImage", "readMAKIImage", "readMHTImage", "readMSXScreenImage",
      "readMTFImage", "readMacDrawImage", "readMagicLantern422Image", "readMathPadImage", "readMayaIFFImage",
      "readMeteosatImage", "readMinoltaMDCImage", "readMonkeyDatabase", "readMrSIDImage", "readNIFImage",
      "readNISTPCTImage", "readNasaRasterMetafile", "readNeoAnimationImage",       "readONCORImage", "readPCPaintImage", "readPDNThumbnail", "readPDSImageImage",
      "readPGCImage", "readPGPFImage", "readPIC32KImage", "readPIC411Image", "readPICTBundleImage",
      "readPICTResourceImage", "readPMViewImage", "readPRNImage", "readPSXTIMImage", "readPWPSFWImage",
      "readPagesPreview", "readPalmPhotoDatabase", "readPaperPortMAX",       "readPhotoLineBitmapImage", "readPhotoLineJPEGImage", "readPhotoshopBrushImage", "readPhotoshopPatternImage",
      "readPhotoshopResourcesImage", "readPictResourceFileImage", "readPrincetonSPEImage", "readPsionPIC",
      "readPsionSketch", "readQDVImage", "readQNTImage", "readRIFFRasterImage", "readRISCOSSprite", "readRLAImage",
      "readRaw16RGBImage", "readRawWithResourceImage", "readRiscDrawImage", "readSFFImage", "readSFWImage",
      "readSHPImage", "readSNXImage", "readSTADImage", "readSWSImage",
      "readScitexImage", "readScreenShotHackDatabase", "readSinclairQLImage", "readSketchUpPreviewImage",
      "readSnagitProjectImage", "readSoftimageImage", "readSuperHires3200Image",
      "readTBCPlusImage", "readTCLImage", "readTRS80Image", "readTealPaintDatabase", "readThreeDFImage",
      "readTinyImage", "readVBMImage", "readVFFImage", "readVGHB600Image", "readVPBImage",
      "readVitronicImage", "readVoxelImage", "readWBINImage", "readWMFImage", "readWebshotsImage", "readWinFaxImage",
      "readWordPerfectGraphicsImage", "readXFIGImage", "readXPSImage",       "readZeigSMirImage", "readZeissZVIImage", "readPaintShopProImage",
         })
      m.emplace(reader, ReaderRow{{}, kNoWriter});
    return m;
  }();
  return rows;
}

// ---- The formats' own decoders -------------------------------------------------------
//
// The mutation sweep: a sound file of each reader with a peer is made by the peer's
// side, and damaged copies of it (cut, bits flipped, bytes smashed or set mid-file, a
// slice written twice) go to the format's own decoder and to the program. Where the
// decoder refuses the bytes, the conversion must fail saying so.

/// The tools writeSweepFiles() and the peers run.
inline bool haveThePeers() {
  for (const char* tool : {"convert", "tiff2rgba", "tiffcp", "giftopnm", "gemtopnm", "pbmtogem", "gdal_translate",
                           "ppmtoppm", "pnmtoplainpnm", "pnmtopng", "dwebp", "cwebp", "djpeg", "opj_decompress",
                           "rasttopnm", "sgitopnm", "palmtopnm", "pnmtopalm", "pnmquant", "pbmtojbg", "jbgtopbm",
                           "ppmtoilbm", "ilbmtoppm", "wbmptopbm", "pnmtorle",
                           "rletopnm", "ppmtoneo", "neotoppm", "pgmtofs", "fstopgm", "c44", "ddjvu", "pbmtomacp",
                           "macptopbm", "ppmtopi1", "pi1toppm", "pi3topbm", "pamdepth", "pgmtosbig", "sbigtopgm",
                           "pnmnorm", "ffmpeg", "img2webp", "cjpeg", "opj_compress", "ppmtopcx", "pcxtoppm", "pngtopam", "pamtopdbimg", "pdbimgtopam", "pbmtoxbm",
                           "xbmtopbm", "gimp", "exrmaketiled", "pfmtopam", "img2dcm", "dcmconv", "dcm2pnm"})
    if (!haveTool(tool)) return false;
  return runCommand("/usr/bin/python3 -c 'import PIL'");
}
inline constexpr const char* kPeerPackages =
    "imagemagick, libtiff-tools, netpbm, gdal-bin, webp, libjpeg-turbo-progs, libopenjp2-tools, jbigkit-bin, "
    "djvulibre-bin, ffmpeg, gimp, openexr, dcmtk and python3-pil";

/// An FLC film of src.png in 256 colours, written from the format's layout (GIMP, the one
/// writer here, leaves out the pad byte of an odd last frame, and FFmpeg then reads no
/// frame of it): a frame of
/// the colour map and byte runs, literal and repeated; a frame of word deltas that writes
/// rows 8 to 23 again as they are, in copied and repeated packets after a skip of lines;
/// the ring frame, of no chunks.
inline constexpr const char* kFLCWriter = R"PY(
import struct
from PIL import Image
im = Image.open('src.png').convert('RGB').quantize(256)
w, h = im.size
px = im.tobytes()
rows = [px[y * w:(y + 1) * w] for y in range(h)]
chunk = lambda t, d: struct.pack('<IH', len(d) + 6 + (len(d) & 1), t) + d + bytes(len(d) & 1)
def frame(chunks):
    body = b''.join(chunks)
    return struct.pack('<IHH', len(body) + 16, 0xF1FA, len(chunks)) + bytes(8) + body
def runs(r):
    out, x = b'', 0
    while x < len(r):
        n = 1
        while x + n < len(r) and n < 127 and r[x + n] == r[x]: n += 1
        if n >= 3:
            out, x = out + bytes([n, r[x]]), x + n
            continue
        m = 1
        while x + m < len(r) and m < 127 and not (x + m + 2 < len(r) and r[x + m] == r[x + m + 1] == r[x + m + 2]): m += 1
        out, x = out + bytes([256 - m]) + r[x:x + m], x + m
    return b'\0' + out
pal = im.getpalette()[:768]
pal += [0] * (768 - len(pal))
first = frame([chunk(4, struct.pack('<HBB', 1, 0, 0) + bytes(pal)), chunk(15, b''.join(runs(r) for r in rows))])
delta = struct.pack('<HH', 16, 0x10000 - 8)
for r in rows[8:24]:
    words = [r[i:i + 2] for i in range(8, len(r), 2)]
    delta += struct.pack('<H', 1 + len(words)) + bytes([0, 4]) + r[:8]
    for word in words:
        delta += bytes([0, 0xFF]) + word
film = first + frame([chunk(7, delta)]) + frame([])
head = bytearray(128)
struct.pack_into('<IHHHHHHI', head, 0, 128 + len(film), 0xAF12, 2, w, h, 8, 0, 40)
head[80] = 128
open('a.flc', 'wb').write(bytes(head) + film)
)PY";

/// Writes the sweep's sound files into dir, each by its peer's side where the peer
/// writes (the others by ImageMagick or netpbm). False when a tool fails.
inline bool writeSweepFiles(const std::string& dir, const std::string& log) {
  const std::string make =
      "cd " + shellQuoted(dir) +
      " && convert -seed 4 -size 64x48 plasma:red-blue src.png && convert src.png src.ppm && cp src.ppm a.ppm && "
      "pnmtoplainpnm src.ppm > plain.ppm && convert src.png a.png && convert src.png -compress lzw a.tif && "
      "convert src.png -monochrome -compress Group4 g4.tif && convert src.png -compress jpeg "
      "-define tiff:tile-geometry=32x32 tiles.tif && convert src.png a.gif && convert src.png -monochrome pbm:m.pbm && "
      "pbmtogem m.pbm > a.img && convert src.png a.pcx && convert src.png '(' src.png -negate ')' '(' src.png -flip ')' "
      "a.dcx && convert src.png -depth 8 pgm:g.pgm && gdal_translate -q -of AAIGrid g.pgm a.asc && convert src.png "
      "-quality 90 a.jpg && cwebp -quiet src.png -o a.webp && convert src.png a.jp2 && convert src.png bmp3:a.bmp && "
      "convert src.png a.ras && convert src.png a.sgi && convert src.png -compress RLE a.tga && convert src.png a.pfm && "
      "convert src.png -monochrome cals:a.cal && pnmquant 200 src.ppm | pnmtopalm -depth 8 -colormap "
      "-packbits_compression > a.stream && convert src.png a.xbm && convert src.png a.xpm && /usr/bin/python3 -c "
      "'from PIL import Image; Image.open(\"src.png\").convert(\"1\").save(\"a.msp\")'";
  // Group 3 fax strips, one- and two-dimensional, by ImageMagick and libtiff; the formats
  // netpbm, jbigkit, DjVuLibre and Pillow both write and decode.
  const std::string more =
      "cd " + shellQuoted(dir) +
      " && convert m.pbm -compress Fax g3.tif && convert m.pbm m.tif && tiffcp -c g3:2d:fill m.tif g3-2d.tif && "
      "pbmtojbg m.pbm > a.jbg && convert src.png a.xwd && ppmtoilbm src.ppm > a.iff && pbmtomacp m.pbm > a.mac && "
      "convert m.pbm a.wbmp && pnmtorle src.ppm > a.rle && convert src.png -resize 320x200! ppm:- | pnmquant 16 > "
      "atari.ppm && ppmtopi1 atari.ppm > a.pi1 && ppmtoneo atari.ppm > a.neo && pgmtofs g.pgm > a.fs && c44 src.ppm a.djvu && "
      "/usr/bin/python3 -c 'from PIL import Image; Image.open(\"src.png\").convert(\"P\").save(\"a.blp\")' && "
      "convert src.png -depth 16 pgm:- | pamdepth 32767 | pgmtosbig > a.sbig && convert src.png -resize 32x32 a.ico && "
      "/usr/bin/python3 -c 'from PIL import Image; Image.open(\"src.png\").save(\"png.ico\", sizes=[(16, 16), (48, 48)])'";
  // The TIFF roads beside the main one (BigTIFF, ZSTD, LZMA, 32-bit float samples, Group 4
  // in LSB-first fill order), JPEG's lossless process and WebP's animations (a lossy frame
  // and a lossless one), by libtiff, ImageMagick, FFmpeg and img2webp.
  const std::string roads =
      "cd " + shellQuoted(dir) +
      " && tiffcp -8 a.tif big.tif && tiffcp -c zstd a.tif zstd.tif && tiffcp -c lzma a.tif lzma.tif && "
      "convert src.png -define quantum:format=floating-point -depth 32 -compress zip f32.tif && "
      "tiffcp -c g4 -f lsb2msb g4.tif g4lsb.tif && "
      "ffmpeg -loglevel error -y -i src.png -c:v ljpeg -pix_fmt bgr24 lj.jpg && "
      "convert src.png -colors 200 -type palette pal.tif && "
      "convert src.png -colors 200 -compress RLE rle8v5.bmp && convert src.png -flip -negate flip.png && "
      "img2webp -loop 0 -lossy src.png -d 100 -lossless flip.png -o anim.webp";
  // The codings inside the readers over a decoding library or a stream of their own:
  // JPEG's arithmetic and progressive processes, PNG's interlacing and 16-bit samples, JNG's alpha,
  // WebP's lossless and alpha bitstreams, JPEG 2000's raw codestream and tiles, GIF's
  // interlaced rows.
  const std::string codings =
      "cd " + shellQuoted(dir) +
      " && cjpeg -arithmetic src.ppm > arith.jpg && cjpeg -progressive src.ppm > prog.jpg && "
      "cjpeg -arithmetic -progressive src.ppm > arithprog.jpg && "
      "convert src.png -interlace PNG interlaced.png && convert src.png '(' src.png -channel R -separate ')' "
      "-compose CopyOpacity -composite rgba.png && convert rgba.png alpha.jng && "
      "convert src.png -depth 16 PNG48:rgb16.png && "
      "cwebp -quiet -lossless src.png -o lossless.webp && cwebp -quiet rgba.png -o alpha.webp && "
      "opj_compress -i src.ppm -o a.j2k > /dev/null && "
      "opj_compress -i src.ppm -t 32,32 -o tiles.jp2 > /dev/null && convert src.png -interlace GIF interlaced.gif";
  // A file of each road inside the TIFF, PNG, TGA and PCX readers (their compressions,
  // colour types and depths, image types, planes), by libtiff, GDAL, Pillow, ImageMagick
  // and netpbm.
  const std::string branches =
      "cd " + shellQuoted(dir) +
      " && convert src.png -depth 8 -compress none none.tif && tiffcp -c zip a.tif zip.tif && "
      "tiffcp -c packbits a.tif packbits.tif && convert m.pbm mono.tif && tiffcp -c jbig mono.tif jbig.tif && "
      "tiffcp -c webp none.tif webp.tif && tiffcp -c sgilog a.tif sgilog.tif && "
      "gdal_translate -q -co COMPRESS=LERC none.tif lerc.tif && "
      "convert src.png -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 grey2.png && "
      "convert src.png -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 grey4.png && "
      "convert src.png -colorspace gray -depth 16 grey16.png && convert src.png -depth 8 rgb8.png && "
      "convert src.png -colorspace gray '(' src.png -channel R -separate ')' -compose CopyOpacity -composite "
      "-depth 16 -define png:color-type=4 greya16.png && "
      "convert src.png '(' src.png -channel R -separate ')' -compose CopyOpacity -composite -depth 16 rgba16.png && "
      "convert src.png -depth 8 ppm:- | pnmquant 4 > q4.ppm && ppmtopcx -packed q4.ppm > packed2.pcx && "
      "convert src.png -depth 8 ppm:- | pnmquant 16 > q16.ppm && ppmtopcx -packed q16.ppm > packed4.pcx && "
      "ppmtopcx q16.ppm > planes4.pcx && ppmtopcx -planes 2 q4.ppm > planes2.pcx && pnmquant 8 src.ppm > q8.ppm && "
      "ppmtopcx -planes 3 q8.ppm > planes3.pcx && convert src.png -depth 8 ppm:- | pnmquant 256 > q256.ppm && "
      "ppmtopcx -8bit q256.ppm > pal8.pcx && /usr/bin/python3 -c '\n"
      "from PIL import Image\n"
      "im = Image.open(\"src.png\").convert(\"RGB\")\n"
      "rgba = Image.merge(\"RGBA\", (*im.split(), im.getchannel(\"G\")))\n"
      "im.convert(\"1\").save(\"grey1.png\"); im.convert(\"L\").save(\"grey8.png\")\n"
      "for bits, colours in ((1, 2), (2, 4), (4, 16), (8, 256)):\n"
      "    (im.resize((128, 96)) if bits == 1 else im).quantize(colours).save(\"pal%d.png\" % bits, bits=bits)\n"
      "la = Image.merge(\"LA\", (im.convert(\"L\"), im.getchannel(\"R\"))); la.save(\"greya8.png\"); rgba.save(\"rgba8.png\")\n"
      "la.save(\"greya.tga\"); la.save(\"greyarle.tga\", compression=\"tga_rle\")\n"
      "im.convert(\"P\").save(\"pal.tga\"); im.convert(\"L\").save(\"grey.tga\"); rgba.save(\"rgba.tga\")\n"
      "im.convert(\"P\").save(\"palrle.tga\", compression=\"tga_rle\")\n"
      "im.convert(\"L\").save(\"greyrle.tga\", compression=\"tga_rle\")\n"
      "im.save(\"rgb.tga\"); rgba.save(\"rgbarle.tga\", compression=\"tga_rle\")\n"
      "im.convert(\"1\").save(\"mono.pcx\")\n"
      "Image.open(\"m.pbm\").save(\"rle.tif\", compression=\"tiff_ccitt\")' && convert rgba8.png rgba.pcx";
  // Readers' files from another writer than the tables' first: FFmpeg's run-length Sun,
  // SGI (16 bits), Targa (24 bits, and 16 bits raw and run-length), PCX and XWD files and
  // its Alias PIX, netpbm's compressed Palm ImageViewer (of noise, whose runs are many),
  // run-length Palm bitmap and XBM files (X11's and X10's).
  const std::string others =
      "cd " + shellQuoted(dir) +
      " && ffmpeg -nostdin -y -v error -i src.png -c:v alias_pix -f image2 a.pix && "
      "ffmpeg -nostdin -y -v error -i src.png -c:v sunrast rle.ras && "
      "ffmpeg -nostdin -y -v error -i src.png -c:v sgi rle16.sgi && "
      "ffmpeg -nostdin -y -v error -i src.png -pix_fmt rgb24 -c:v targa ff.tga && "
      "ffmpeg -nostdin -y -v error -i src.png -pix_fmt rgb555le -c:v targa -rle 0 ff16.tga && "
      "convert src.png -posterize 3 post.png && "
      "ffmpeg -nostdin -y -v error -i post.png -pix_fmt rgb555le -c:v targa -rle 1 ff16rle.tga && "
      "ffmpeg -nostdin -y -v error -i src.png -pix_fmt rgb24 -c:v pcx ff.pcx && "
      "ffmpeg -nostdin -y -v error -i src.png -pix_fmt rgb24 -c:v xwd ff.xwd && "
      "convert -seed 3 -size 160x120 xc:gray +noise Random -colorspace gray -depth 8 pgm:- | pamtopdbimg -compressed "
      "> iv.pdb && pnmquant 200 src.ppm | pnmtopalm -depth 8 -colormap -rle_compression > rle.stream && "
      "pbmtoxbm m.pbm > nb.xbm && test -s nb.xbm && pbmtoxbm -x10 m.pbm > x10.xbm && "
      // Comments before, between and after the header's lines and inside the bits, and an
      // array of unsigned char.
      "sed -e '1i /* a bitmap */' -e '1a /* its height: */' -e 's/^#define \\(.*_height [0-9]*\\)$/#define \\1 \\/* rows *\\//' "
      "-e 's/static char/static unsigned char/' -e 's/{$/{ \\/* its bits, 0x00 to 0xff *\\//' nb.xbm > notes.xbm && "
      "test -s notes.xbm";
  // The texture layouts of DDS (GIMP's 16-bit ones by their masks, luminance, palette, RGBA
  // byte order, DXT3 and a cube map; ImageMagick's DXT1, BGRA, BGR), an OpenEXR file with
  // alpha and its mip-mapped tiles, a PFM inside 0...1, a 32-bit icon without a mask
  // (Pillow's), and DICOM from dcmtk, plain and deflated.
  const std::string gimpDDS =
      "(define (dds i d name format compression) (file-dds-save RUN-NONINTERACTIVE i d name name compression 0 0 "
      "format -1 0 0 0 0 2.2 0 0 0.5))"
      "(let* ((i (car (file-png-load RUN-NONINTERACTIVE \"rgba8.png\" \"x\"))) (d (car (gimp-image-get-active-layer i))))"
      " (dds i d \"rgba4.dds\" 6 0) (dds i d \"rgb5a1.dds\" 7 0) (dds i d \"r5g6b5.dds\" 5 0) (dds i d \"l8.dds\" 11 0)"
      " (dds i d \"abgr.dds\" 4 0) (dds i d \"dxt3.dds\" 0 2))"
      "(let* ((i (car (file-png-load RUN-NONINTERACTIVE \"pal.png\" \"x\"))) (d (car (gimp-image-get-active-layer i))))"
      " (dds i d \"pal8.dds\" 0 0))"
      "(let* ((i (car (file-png-load RUN-NONINTERACTIVE \"sq.png\" \"x\"))) (d (car (gimp-image-get-active-layer i))))"
      " (gimp-item-set-name d \"positive x\")"
      " (for-each (lambda (n) (let ((c (car (gimp-layer-copy d FALSE)))) (gimp-image-insert-layer i c 0 -1)"
      " (gimp-item-set-name c n) (gimp-drawable-invert c FALSE)))"
      " (list \"negative x\" \"positive y\" \"negative y\" \"positive z\" \"negative z\"))"
      " (file-dds-save RUN-NONINTERACTIVE i d \"cube.dds\" \"x\" 0 0 1 2 -1 0 0 0 0 2.2 0 0 0.5))";
  const std::string textures =
      "cd " + shellQuoted(dir) +
      " && convert src.png -colors 32 -type Palette PNG8:pal.png && convert src.png -resize 16x16! sq.png && "
      "gimp -i -n -d -f --batch-interpreter=plug-in-script-fu-eval -b " + shellQuoted(gimpDDS) +
      " -b '(gimp-quit 0)' && test -s cube.dds && "
      "convert src.png -define dds:compression=dxt1 dxt1.dds && convert rgba8.png -define dds:compression=dxt5 dxt5.dds && "
      "convert rgba8.png -define dds:compression=none bgra.dds && "
      "convert src.png -alpha off -define dds:compression=none bgr.dds && "
      "convert rgba8.png alpha.exr && exrmaketiled -m -t 16 16 alpha.exr mip.exr > /dev/null && "
      "convert src.png -evaluate multiply 0.5 dim.pfm && "
      "/usr/bin/python3 -c 'from PIL import Image; Image.open(\"rgba8.png\").resize((48, 48)).save(\"bmp32.ico\", "
      "sizes=[(48, 48)], bitmap_format=\"bmp\")' && "
      "convert src.png bmp3:dcm.bmp && img2dcm -i BMP dcm.bmp plain.dcm > /dev/null 2>&1 && dcmconv +td plain.dcm deflated.dcm";
  return runCommand(make, log) && runCommand(more, log) && runCommand(roads, log) && runCommand(codings, log) &&
         runCommand(branches, log) && runCommand(others, log) && runCommand(textures, log) &&
         writeFileBytes(dir + "/flc.py", std::vector<std::uint8_t>(kFLCWriter, kFLCWriter + std::char_traits<char>::length(kFLCWriter))) &&
         runCommand("cd " + shellQuoted(dir) + " && /usr/bin/python3 flc.py", log);
}

/// A peer: the file the sweep damages and the decoder's command (%s the file, %o a PNG it
/// writes), which exits with a status other than 0 when it refuses the bytes.
struct PeerRow {
  const char* file;
  const char* decoder;
  /// The format is known by its file's size alone: a cut copy is refused as of no format
  /// the program reads, not as damaged.
  bool knownBySize = false;
};

/// Pillow's reading of every frame; the first written.
inline constexpr const char* kPillow =
    "/usr/bin/python3 -c 'import sys; from PIL import Image, ImageSequence; im = Image.open(sys.argv[1]); "
    "[f.load() for f in ImageSequence.Iterator(im)]; im.seek(0); im.convert(\"RGB\").save(sys.argv[2])' %s %o";
inline constexpr const char* kMagick = "convert -regard-warnings %s %o";
inline constexpr const char* kPillowOrMagick =
    "{ /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGB\")"
    ".save(sys.argv[2])' %s %o || convert -regard-warnings %s %o; }";
/// xbmtopbm never ends on an X10 file cut inside its values: ten seconds are its refusal.
inline constexpr const char* kNetpbmXBM = "timeout 10 xbmtopbm %s > %o.pnm && pnmtopng %o.pnm > %o";
inline constexpr const char* kNetpbmPCX = "pcxtoppm %s > %o.ppm && pnmtopng %o.ppm > %o";
inline constexpr const char* kLibTIFF = "tiff2rgba %s %o.tif && convert %o.tif %o";
/// Pillow's reading with the alpha the file has (the conversion keeps it).
inline constexpr const char* kPillowRGBA =
    "/usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert(\"RGBA\")"
    ".save(sys.argv[2])' %s %o";
/// netpbm's reading of a PNG (libpng's), its 16 bits and its alpha kept.
inline constexpr const char* kNetpbmPNG = "pngtopam -alphapam %s > %o.pam && convert %o.pam %o";
/// libtiff's fax decoder only warns of a bad code word or a row of another length, and
/// tiff2rgba exits 0: its warnings refuse the strips here (those of the directory not,
/// which the reader may rightly pass over).
inline constexpr const char* kLibTIFFFax =
    "tiff2rgba %s %o.tif 2> %o.log && ! grep -q 'Fax[34]Decode' %o.log && convert %o.tif %o";

/// Pillow's reading of an icon file's first entry, the one the program converts (Pillow's
/// own opening decodes the largest).
inline constexpr const char* kPillowFirstIcon =
    "/usr/bin/python3 -c 'import sys, struct; from PIL import IcoImagePlugin; data = open(sys.argv[1], \"rb\").read(); "
    "ico = IcoImagePlugin.IcoFile(open(sys.argv[1], \"rb\")); at = struct.unpack_from(\"<I\", data, 18)[0]; "
    "f = ico.frame([e[\"offset\"] for e in ico.entry].index(at)); f.load(); f.save(sys.argv[2])' %s %o";

/// ImageMagick's reading of every frame (a cube map's faces) side by side, as the reader
/// lays them.
inline constexpr const char* kMagickFaces = "convert -regard-warnings %s +append %o";
/// ImageMagick's reading of an OpenEXR file's linear samples, in the sRGB the reader shows.
inline constexpr const char* kMagickEXR = "convert -regard-warnings %s -colorspace sRGB %o";
inline constexpr const char* kDcmtk = "dcm2pnm %s %o.pnm && convert %o.pnm %o";
/// GIMP's reading of a DDS file, the one decoder here of its 8-bit palette: it writes no
/// picture of a file it refuses.
inline constexpr const char* kGimpDDS =
    "f=%s; o=%o; rm -f \"$o\"; gimp -i -n -d -f --batch-interpreter=plug-in-script-fu-eval -b \"(let* ((i (car "
    "(file-dds-load RUN-NONINTERACTIVE \\\"$f\\\" \\\"$f\\\" 0 0)))) (gimp-image-convert-rgb i) (file-png-save-defaults "
    "RUN-NONINTERACTIVE i (car (gimp-image-flatten i)) \\\"$o\\\" \\\"$o\\\"))\" -b '(gimp-quit 0)' > /dev/null 2>&1; "
    "test -s \"$o\"";

/// JPEG's processes (its frame markers), each a road of the JPEG reader: a row of
/// readerPeers() has a file of it, or the reason here says why none does.
inline const std::map<int, const char*>& jpegProcessReasons() {
  static const std::map<int, const char*> reasons = {
      {0xC1, "extended sequential: no writer here marks 8-bit streams so (cjpeg writes them as baseline), and "
             "12-bit ones are refused"},
      {0xC5, "hierarchical: no writer here, and libjpeg has no such process"},
      {0xC6, "hierarchical: no writer here, and libjpeg has no such process"},
      {0xC7, "hierarchical: no writer here, and libjpeg has no such process"},
      {0xCB, "lossless arithmetic: no writer here, and libjpeg has no such process"},
      {0xCD, "hierarchical: no writer here, and libjpeg has no such process"},
      {0xCE, "hierarchical: no writer here, and libjpeg has no such process"},
      {0xCF, "hierarchical: no writer here, and libjpeg has no such process"},
  };
  return reasons;
}

/// The frame marker of a JPEG stream (0xC0 to 0xCF but 0xC4, 0xC8 and 0xCC), 0 when
/// none comes before the first scan.
inline int jpegFrameMarker(const std::vector<std::uint8_t>& b) {
  for (std::size_t at = 2; at + 4 <= b.size();) {
    if (b[at] != 0xFF) return 0;
    const int marker = b[at + 1];
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return marker;
    if (marker == 0xDA) return 0;
    at += 2 + (std::size_t(b[at + 2]) << 8 | b[at + 3]);
  }
  return 0;
}

/// The readers the sweep damages, each with the format's own decoder.
inline const std::map<std::string, std::vector<PeerRow>>& readerPeers() {
  static const std::map<std::string, std::vector<PeerRow>> rows = {
      {"readTIFFImage",
       {{"a.tif", kLibTIFF},
        {"g4.tif", kLibTIFF},
        {"tiles.tif", kLibTIFF},
        {"g3.tif", kLibTIFFFax},
        {"g3-2d.tif", kLibTIFFFax},
        {"big.tif", kLibTIFF},
        {"zstd.tif", kLibTIFF},
        {"lzma.tif", kLibTIFF},
        {"f32.tif", kMagick},
        {"g4lsb.tif", kLibTIFFFax},
        {"pal.tif", kLibTIFF},
        {"none.tif", kLibTIFF},
        {"rle.tif", kLibTIFFFax},
        {"zip.tif", kLibTIFF},
        {"packbits.tif", kLibTIFF},
        {"jbig.tif", kLibTIFF},
        {"webp.tif", kLibTIFF},
        {"sgilog.tif", kLibTIFF},
        {"lerc.tif", kLibTIFF}}},
      {"readGIFImage",
       {{"a.gif", "giftopnm %s > %o.pnm && pnmtopng %o.pnm > %o"},
        {"interlaced.gif", "giftopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readGEMImageImage", {{"a.img", "gemtopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      // Pillow refuses a run past a scanline and reads no three 1-bit planes (netpbm judges
      // those); ImageMagick reads a picture narrower than
      // its scanlines, which Pillow cannot: damage is what both refuse.
      {"readPCXImage",
       {{"a.pcx", kPillowOrMagick},
        {"mono.pcx", kPillowOrMagick},
        {"packed2.pcx", kPillowOrMagick},
        {"packed4.pcx", kPillowOrMagick},
        {"planes4.pcx", kPillowOrMagick},
        {"planes2.pcx", kNetpbmPCX},
        {"planes3.pcx", kNetpbmPCX},
        {"pal8.pcx", kPillowOrMagick},
        {"rgba.pcx", kPillowOrMagick},
        {"ff.pcx", kPillowOrMagick}}},
      {"readDCXImage", {{"a.dcx", kPillow}}},
      {"readESRIGridImage", {{"a.asc", "gdal_translate -q -of PNG %s %o"}}},
      {"readPNMImage", {{"a.ppm", "ppmtoppm < %s > %o.ppm && pnmtopng %o.ppm > %o"},
                        {"plain.ppm", "ppmtoppm < %s > %o.ppm && pnmtopng %o.ppm > %o"}}},
      {"readPNGImage",
       {{"a.png", kPillow}, {"interlaced.png", kPillow}, {"rgb16.png", kPillow}, {"grey1.png", kNetpbmPNG},
        {"grey2.png", kNetpbmPNG}, {"grey4.png", kNetpbmPNG}, {"grey8.png", kNetpbmPNG}, {"grey16.png", kNetpbmPNG},
        {"rgb8.png", kNetpbmPNG}, {"pal1.png", kNetpbmPNG}, {"pal2.png", kNetpbmPNG}, {"pal4.png", kNetpbmPNG},
        {"pal8.png", kNetpbmPNG}, {"greya8.png", kNetpbmPNG}, {"greya16.png", kNetpbmPNG}, {"rgba8.png", kNetpbmPNG},
        {"rgba16.png", kNetpbmPNG}, {"alpha.jng", kMagick}}},
      {"readJPEGImage",
       {{"a.jpg", "djpeg %s > %o.ppm && pnmtopng %o.ppm > %o"},
        {"lj.jpg", "ffmpeg -loglevel error -xerror -err_detect explode -y -i %s -frames:v 1 %o"},
        {"arith.jpg", "djpeg %s > %o.ppm && pnmtopng %o.ppm > %o"},
        {"prog.jpg", "djpeg %s > %o.ppm && pnmtopng %o.ppm > %o"},
        {"arithprog.jpg", "djpeg %s > %o.ppm && pnmtopng %o.ppm > %o"}}},
      {"readWebPImage",
       {{"a.webp", "dwebp -quiet %s -o %o"},
        {"lossless.webp", "dwebp -quiet %s -o %o"},
        {"alpha.webp", "dwebp -quiet %s -o %o"},
        {"anim.webp", kPillow}}},
      {"readJPEG2000Image",
       {{"a.jp2", "opj_decompress -quiet -i %s -o %o"},
        {"a.j2k", "opj_decompress -quiet -i %s -o %o"},
        {"tiles.jp2", "opj_decompress -quiet -i %s -o %o"}}},
      {"readBMPImage", {{"a.bmp", kPillow}, {"rle8v5.bmp", kPillow}}},
      {"readSunRasterImage",
       {{"a.ras", "rasttopnm %s > %o.pnm && pnmtopng %o.pnm > %o"},
        {"rle.ras", "rasttopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      // sgitopnm refuses FFmpeg's 16-bit run-length files (it wants a zero byte ending each
      // run list); ImageMagick reads them.
      {"readSGIImage", {{"a.sgi", "sgitopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}, {"rle16.sgi", kMagick}}},
      {"readTGAImage",
       {{"a.tga", kPillow}, {"pal.tga", kPillowRGBA}, {"grey.tga", kPillowRGBA}, {"rgba.tga", kPillowRGBA},
        {"palrle.tga", kPillowRGBA}, {"greyrle.tga", kPillowRGBA}, {"rgb.tga", kPillowRGBA},
        {"rgbarle.tga", kPillowRGBA}, {"ff.tga", kPillowRGBA}, {"ff16.tga", kPillowRGBA},
        {"ff16rle.tga", kPillowRGBA}, {"greya.tga", kPillowRGBA}, {"greyarle.tga", kPillowRGBA}}},
      // pfmtopam maps 0...1 to the whole range, as the reader does; a.pfm spans it.
      {"readPFMImage", {{"a.pfm", kMagick}, {"dim.pfm", "pfmtopam %s > %o.pam && convert %o.pam %o"}}},
      // ImageMagick places a mip-mapped cube map's faces after the first wrongly, and
      // reads GIMP's RGBA byte order as another; Pillow reads no 16-bit layout; neither
      // reads a palette.
      {"readDDSImage",
       {{"dxt5.dds", kPillowRGBA},
        {"dxt1.dds", kPillowRGBA},
        {"dxt3.dds", kPillowRGBA},
        {"bgra.dds", kPillowRGBA},
        {"bgr.dds", kMagick},
        {"l8.dds", kPillowRGBA},
        {"abgr.dds", kPillowRGBA},
        {"rgba4.dds", kMagick},
        {"rgb5a1.dds", kMagick},
        {"r5g6b5.dds", kMagick},
        {"cube.dds", kMagickFaces},
        {"pal8.dds", kGimpDDS}}},
      {"readOpenEXRImage", {{"alpha.exr", kMagickEXR}, {"mip.exr", kMagickEXR}}},
      {"readDICOMImage", {{"plain.dcm", kDcmtk}, {"deflated.dcm", kDcmtk}}},
      {"readCALSImage", {{"a.cal", kMagick}}},
      {"readPalmStreamBitmap",
       {{"a.stream", "palmtopnm %s > %o.pnm && pnmtopng %o.pnm > %o"},
        {"rle.stream", "palmtopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readXBMImage",
       {{"a.xbm", kMagick},
        {"nb.xbm", kNetpbmXBM},
        {"x10.xbm", kNetpbmXBM},
        {"notes.xbm", kNetpbmXBM}}},
      {"readXPMImage", {{"a.xpm", kMagick}}},
      {"readAliasPIXImage", {{"a.pix", "ffmpeg -loglevel error -xerror -err_detect explode -y -i %s -frames:v 1 %o"}}},
      // FFmpeg judges every frame; the picture is the first (the film's frames after it
      // leave it as it is).
      {"readFLICImage",
       {{"a.flc", "ffmpeg -nostdin -loglevel error -xerror -err_detect explode -y -i %s -f null - && "
                  "ffmpeg -nostdin -loglevel error -y -i %s -frames:v 1 %o"}}},
      {"readPalmImageViewer", {{"iv.pdb", "pdbimgtopam %s > %o.pam && convert %o.pam %o"}}},
      {"readMSPaintImage", {{"a.msp", kPillow}}},
      {"readJBIGImage", {{"a.jbg", "jbgtopbm %s %o.pbm && pnmtopng %o.pbm > %o"}}},
      {"readIFFImage", {{"a.iff", "ilbmtoppm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readWBMPImage", {{"a.wbmp", "wbmptopbm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readUtahRLEImage", {{"a.rle", "rletopnm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readNeoChromeImage", {{"a.neo", "neotoppm %s > %o.pnm && pnmtopng %o.pnm > %o", true}}},
      {"readFaceSaverImage", {{"a.fs", "fstopgm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      {"readDjVuImage", {{"a.djvu", "ddjvu -format=ppm %s %o.ppm && pnmtopng %o.ppm > %o"}}},
      {"readBLPImage", {{"a.blp", kPillow}}},
      // xwdtopnm takes ImageMagick's 24-bit pixels for other colours than ImageMagick wrote.
      {"readXWDImage", {{"a.xwd", kMagick}, {"ff.xwd", kMagick}}},
      {"readMacPaintImage", {{"a.mac", "macptopbm %s > %o.pnm && pnmtopng %o.pnm > %o"}}},
      // pi1toppm reads low-resolution screens only: a medium-resolution screen (word 1) is
      // judged by it on the same bytes read as low, a high-resolution one (word 2) by pi3topbm.
      {"readDegasImage",
       {{"a.pi1",
         "{ pi1toppm %s > %o.pnm || { w=$(od -An -tx1 -N2 %s | tr -d ' '); if [ \"$w\" = 0001 ]; then "
         "{ printf '\\0\\0'; tail -c +3 %s; } | pi1toppm > %o.pnm; else [ \"$w\" = 0002 ] && pi3topbm %s > %o.pnm; fi; "
         "}; } && pnmtopng %o.pnm > %o",
         true}}},
      // sbigtopgm judges the bytes; the picture is the samples stretched from the smallest
      // to the largest, as the reader shows them (pnmnorm refuses samples above the
      // saturation level, which sbigtopgm passes on: its refusal is not the judgement).
      {"readSTXImage",
       {{"a.sbig", "sbigtopgm %s > %o.pnm && { pnmnorm -bsingle -wsingle %o.pnm > %o.n.pnm && pnmtopng %o.n.pnm > %o; true; }"}}},
      {"readIconFileImage",
       {{"a.ico", kPillowFirstIcon}, {"png.ico", kPillowFirstIcon}, {"bmp32.ico", kPillowFirstIcon}}},
  };
  return rows;
}

// ---- The roads inside the readers ----------------------------------------------------
//
// A reader's dispatch takes a file down one of several roads (a TIFF compression, a PNG
// colour type and depth, a Targa image type and depth, PCX bits and planes). Each road
// the dispatch has is a row here: the sound file of it the sweep damages, or why none.

/// A road's row: a file of the reader's peer rows, or the reason there is none.
struct RoadRow {
  const char* file = nullptr;
  const char* none = nullptr;
};

/// The road of a DDS layout (as ddsLayoutOf() gives it) and face count.
inline std::string ddsRoad(int layout, int faces) {
  if (faces > 1) return "cube map";
  switch (layout) {
    case kDDSDXT1: return "DXT1";
    case kDDSDXT3: return "DXT3";
    case kDDSDXT5: return "DXT5";
    case kDDSBGRA: return "BGRA, 32 bits";
    case kDDSBGR: return "BGR, 24 bits";
    case kDDSGrey: return "luminance, 8 bits";
    case kDDSRGBA: return "RGBA, 32 bits";
    case kDDS16: return "16 bits by masks";
    case kDDSPalette8: return "palette, 8 bits";
    default: return "layout " + std::to_string(layout);
  }
}

/// The roads of each reader, enumerated from the predicates its dispatch decides by.
inline std::map<std::string, std::set<std::string>> dispatchRoads() {
  std::map<std::string, std::set<std::string>> roads;
  // DDS headers of every code, pixel flag, bit count, mask set and face count its
  // layouts are told apart by.
  {
    const std::uint32_t maskSets[][4] = {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                                         {0xF800, 0x7E0, 0x1F, 0},           {0x7C00, 0x3E0, 0x1F, 0x8000},
                                         {0xF00, 0xF0, 0xF, 0xF000},         {0xFF, 0, 0, 0}};
    std::vector<std::uint8_t> h(128, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    std::memcpy(h.data(), "DDS ", 4);
    put(4, 124), put(8, 0x100F), put(12, 4), put(16, 4);
    for (const char* code : {"", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5", "ATI1", "ATI2"})
      for (std::uint32_t pixelFlags : {0x1u, 0x4u, 0x20u, 0x40u, 0x41u, 0x20000u, 0x20001u})
        for (std::uint32_t bits : {8u, 16u, 24u, 32u})
          for (const auto& m : maskSets)
            for (std::uint32_t caps2 : {0u, 0xFE00u}) {
              std::memset(h.data() + 84, 0, 4);
              std::memcpy(h.data() + 84, code, std::strlen(code));
              put(80, pixelFlags | (*code ? 4 : 0)), put(88, bits), put(92, m[0]), put(96, m[1]), put(100, m[2]);
              put(104, m[3]), put(112, caps2);
              int faces = 1;
              const int layout = ddsLayoutOf(h.data(), SInt64(h.size()), &faces);
              if (layout != kDDSNone) roads["readDDSImage"].insert(ddsRoad(layout, faces));
            }
  }
  for (int c = 1; c <= 0xFFFF; ++c)
    if (ownTIFFDecoderTakes(c)) roads["readTIFFImage"].insert("compression " + std::to_string(c));
  for (int c : platformReaderCompressions()) roads["readTIFFImage"].insert("compression " + std::to_string(c));
  for (int type = 0; type <= 6; ++type)
    for (int depth = 1; depth <= 16; ++depth)
      if (isValidPNGDepth(type, depth))
        roads["readPNGImage"].insert("colour type " + std::to_string(type) + ", " + std::to_string(depth) + " bits");
  for (int type = 0; type < 256; ++type)
    for (int map = 0; map <= 1; ++map)
      for (int depth = 0; depth < 256; ++depth)
        if (tgaRowReaderTakes(type, map, depth))
          roads["readTGAImage"].insert("type " + std::to_string(type) + ", " + std::to_string(depth) + " bits");
  for (int bits = 1; bits <= 8; ++bits)
    for (int planes = 1; planes <= 4; ++planes)
      if (pcxLayoutTaken(bits, planes))
        roads["readPCXImage"].insert(std::to_string(bits) + " bits, " + std::to_string(planes) + " planes");
  return roads;
}

/// The compression of a TIFF file's first directory (1 when it names none), classic or
/// BigTIFF; -1 when the bytes hold no directory.
inline int tiffFirstCompression(const Bytes& b) {
  if (b.size() < 16 || (b[0] != 'I' && b[0] != 'M')) return -1;
  const bool little = b[0] == 'I';
  const auto get = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(b[at + std::size_t(little ? i : n - 1 - i)]) << (8 * i);
    return v;
  };
  const bool big = get(2, 2) == 43;
  const std::size_t ifd = std::size_t(big ? get(8, 8) : get(4, 4));
  const std::size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12;
  if (ifd + countBytes > b.size()) return -1;
  const std::uint64_t entries = get(ifd, int(countBytes));
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::size_t e = ifd + countBytes + std::size_t(i) * entryBytes;
    if (e + entryBytes > b.size()) return -1;
    if (get(e, 2) == 259) return int(get(e + (big ? 12 : 8), 2));
  }
  return 1;
}

/// The road a file takes in its reader, as dispatchRoads() names it, read from its header.
inline std::string roadOfFile(const std::string& reader, const Bytes& b) {
  const auto n = [](int v) { return std::to_string(v); };
  if (reader == "readTIFFImage") return "compression " + n(tiffFirstCompression(b));
  if (reader == "readPNGImage" && b.size() > 25) return "colour type " + n(b[25]) + ", " + n(b[24]) + " bits";
  if (reader == "readTGAImage" && b.size() > 16) return "type " + n(b[2]) + ", " + n(b[16]) + " bits";
  if (reader == "readPCXImage" && b.size() > 65) return n(b[3]) + " bits, " + n(b[65] ? b[65] : 1) + " planes";
  if (reader == "readDDSImage") {
    int faces = 1;
    const int layout = ddsLayoutOf(b.data(), SInt64(b.size()), &faces);
    return ddsRoad(layout, faces);
  }
  return {};
}

// Why a road has no file here.
inline constexpr const char* kDecodeOnlyTIFF =
    "libtiff decodes the compression but has no encoder for it, and no other writer here makes it";
inline constexpr const char* kOldDeflateCode =
    "Deflate under its old code: libtiff, GDAL and ImageMagick mark Deflate 8, and libtiff decodes both codes by one "
    "codec";
inline constexpr const char* kNoPixarLog = "PixarLog: tiffcp offers no such coding, and no other writer here has one";
inline constexpr const char* kNoSGILog24 =
    "SGILog24: tiffcp writes LogLuv as SGILog (34676) only, and no other writer here makes the 24-bit form";
inline constexpr const char* kNoSmallTGA =
    "Targa pictures of fewer than 8 bits a pixel: ImageMagick, Pillow and netpbm write 8 bits at least";

/// Every road of dispatchRoads() with its row.
inline const std::map<std::string, std::map<std::string, RoadRow>>& readerRoads() {
  static const std::map<std::string, std::map<std::string, RoadRow>> rows = {
      {"readTIFFImage",
       {{"compression 1", {"none.tif"}},
        {"compression 2", {"rle.tif"}},
        {"compression 3", {"g3.tif"}},
        {"compression 4", {"g4.tif"}},
        {"compression 5", {"a.tif"}},
        {"compression 6", {nullptr, "old-style JPEG: libtiff decodes it but writes none, and no other writer here does"}},
        {"compression 7", {"tiles.tif"}},
        {"compression 8", {"zip.tif"}},
        {"compression 32766", {nullptr, kDecodeOnlyTIFF}},
        {"compression 32771", {nullptr, kDecodeOnlyTIFF}},
        {"compression 32773", {"packbits.tif"}},
        {"compression 32809", {nullptr, kDecodeOnlyTIFF}},
        {"compression 32909", {nullptr, kNoPixarLog}},
        {"compression 32946", {nullptr, kOldDeflateCode}},
        {"compression 34661", {"jbig.tif"}},
        {"compression 34676", {"sgilog.tif"}},
        {"compression 34677", {nullptr, kNoSGILog24}},
        {"compression 34887", {"lerc.tif"}},
        {"compression 34925", {"lzma.tif"}},
        {"compression 50000", {"zstd.tif"}},
        {"compression 50001", {"webp.tif"}}}},
      {"readPNGImage",
       {{"colour type 0, 1 bits", {"grey1.png"}},
        {"colour type 0, 2 bits", {"grey2.png"}},
        {"colour type 0, 4 bits", {"grey4.png"}},
        {"colour type 0, 8 bits", {"grey8.png"}},
        {"colour type 0, 16 bits", {"grey16.png"}},
        {"colour type 2, 8 bits", {"rgb8.png"}},
        {"colour type 2, 16 bits", {"rgb16.png"}},
        {"colour type 3, 1 bits", {"pal1.png"}},
        {"colour type 3, 2 bits", {"pal2.png"}},
        {"colour type 3, 4 bits", {"pal4.png"}},
        {"colour type 3, 8 bits", {"pal8.png"}},
        {"colour type 4, 8 bits", {"greya8.png"}},
        {"colour type 4, 16 bits", {"greya16.png"}},
        {"colour type 6, 8 bits", {"rgba8.png"}},
        {"colour type 6, 16 bits", {"rgba16.png"}}}},
      {"readTGAImage",
       {{"type 1, 1 bits", {nullptr, kNoSmallTGA}},
        {"type 1, 2 bits", {nullptr, kNoSmallTGA}},
        {"type 1, 4 bits", {nullptr, kNoSmallTGA}},
        {"type 1, 8 bits", {"pal.tga"}},
        {"type 2, 16 bits", {"ff16.tga"}},
        {"type 2, 24 bits", {"rgb.tga"}},
        {"type 2, 32 bits", {"rgba.tga"}},
        {"type 3, 1 bits", {nullptr, kNoSmallTGA}},
        {"type 3, 2 bits", {nullptr, kNoSmallTGA}},
        {"type 3, 4 bits", {nullptr, kNoSmallTGA}},
        {"type 3, 8 bits", {"grey.tga"}},
        {"type 3, 16 bits", {"greya.tga"}},
        {"type 9, 1 bits", {nullptr, kNoSmallTGA}},
        {"type 9, 2 bits", {nullptr, kNoSmallTGA}},
        {"type 9, 4 bits", {nullptr, kNoSmallTGA}},
        {"type 9, 8 bits", {"palrle.tga"}},
        {"type 10, 16 bits", {"ff16rle.tga"}},
        {"type 10, 24 bits", {"a.tga"}},
        {"type 10, 32 bits", {"rgbarle.tga"}},
        {"type 11, 1 bits", {nullptr, kNoSmallTGA}},
        {"type 11, 2 bits", {nullptr, kNoSmallTGA}},
        {"type 11, 4 bits", {nullptr, kNoSmallTGA}},
        {"type 11, 8 bits", {"greyrle.tga"}},
        {"type 11, 16 bits", {"greyarle.tga"}}}},
      {"readDDSImage",
       {{"DXT1", {"dxt1.dds"}},
        {"DXT3", {"dxt3.dds"}},
        {"DXT5", {"dxt5.dds"}},
        {"BGRA, 32 bits", {"bgra.dds"}},
        {"BGR, 24 bits", {"bgr.dds"}},
        {"luminance, 8 bits", {"l8.dds"}},
        {"RGBA, 32 bits", {"abgr.dds"}},
        {"16 bits by masks", {"rgba4.dds"}},
        {"palette, 8 bits", {"pal8.dds"}},
        {"cube map", {"cube.dds"}}}},
      {"readPCXImage",
       {{"1 bits, 1 planes", {"mono.pcx"}},
        {"2 bits, 1 planes", {"packed2.pcx"}},
        {"4 bits, 1 planes", {"packed4.pcx"}},
        {"8 bits, 1 planes", {"pal8.pcx"}},
        {"1 bits, 2 planes", {"planes2.pcx"}},
        {"1 bits, 3 planes", {"planes3.pcx"}},
        {"1 bits, 4 planes", {"planes4.pcx"}},
        {"8 bits, 3 planes", {"a.pcx"}},
        {"8 bits, 4 planes", {"rgba.pcx"}}}},
  };
  return rows;
}

/// Why a reader with files in the tables above has no peer in the sweep: its damaged
/// copies are the cut-file table's (cuts, a header flip, a slice written twice).
inline constexpr const char* kCutTableOnly =
    "judged by the cut-file table's cuts, flips and duplicated slice against ImageMagick or its named judge";
/// Why the PAM reader has none: pamtopnm refuses bytes after the raster that begin no next
/// image, which this reader leaves unread.
inline constexpr const char* kTrailingImages =
    "pamtopnm takes bytes after the raster for a next image and refuses them; the reader reads the first image only";

/// The reason a registry reader has no peer row: its own row's reason when it has no
/// files, else why its files are not swept.
inline std::string noPeerReason(const std::string& reader) {
  const auto& rows = readerRows();
  const auto row = rows.find(reader);
  if (row == rows.end()) return {};
  if (row->second.none) return row->second.none;
  return reader == "readPAMImage" ? kTrailingImages : kCutTableOnly;
}

/// The names the registry gives a reader's format: the Format codes of its detection
/// rows and open dispatch rows, in lower case, without their padding spaces and dots.
inline std::set<std::string> registryFormatNames(const std::string& reader) {
  std::vector<std::string> codes;
  for (const auto& rows : {probeChainRows(), fallbackProbeRows()})
    for (const ProbeRow& row : rows)
      if (reader == row.reader) codes.push_back(row.format);
  for (const OpenDispatchRow& row : openDispatchRows()) {
    if (reader != row.reader && reader != row.secondReader) continue;
    // The codes stand quoted: 'PNTG', '.CRW'.
    const std::string text = row.formatCodes;
    for (std::size_t at = 0; (at = text.find('\'', at)) != std::string::npos && at + 5 < text.size(); at += 6)
      if (text[at + 5] == '\'') codes.push_back(text.substr(at + 1, 4));
  }
  std::set<std::string> names;
  for (const std::string& code : codes) {
    std::string name;
    for (char c : code)
      if (c != ' ' && c != '.') name += char(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) names.insert(name);
  }
  return names;
}

/// A reader's format name that a writer installed here also uses, for another format:
/// the reason of "no writer" stands.
inline const std::map<std::pair<std::string, std::string>, const char*>& namesakeFormats() {
  static const std::map<std::pair<std::string, std::string>, const char*> rows = {
      {{"readAnalyzeHeaderImage", "hdr"}, "ImageMagick's HDR is Radiance's picture, not an Analyze header"},
      {{"readNISTPCTImage", "pct"}, "ImageMagick's PCT is Apple's PICT"},
      {{"readSWSImage", "yuv"}, "ImageMagick's YUV is raw frames, not this container"},
      {{"readMTFImage", "jpeg"}, "the code is that of the JPEG the container holds"},
      {{"readASCIIChannelsImage", "text"}, "ImageMagick's TEXT is text drawn onto a page"},
      {{"readFujiBASFileImage", "text"}, "ImageMagick's TEXT is text drawn onto a page"},
      {{"readMathPadImage", "text"}, "ImageMagick's TEXT is text drawn onto a page"},
      {{"readChyronIMImage", "im"}, "Pillow's IM is LabEye's image format, not Chyron's"},
      {{"readWMFImage", "wmf"}, "Pillow's WMF saver refuses unless an application installs a handler"},
  };
  return rows;
}

/// The readers the registry names: the open dispatch's rows (first and second readers)
/// and the detection chains'. A few rows' readers are the load routine's own, decided
/// before the table is asked, and have no registration.
inline std::set<std::string> registryReaders() {
  std::set<std::string> named;
  for (const OpenDispatchRow& row : openDispatchRows()) {
    for (const char* reader : {row.reader, row.secondReader})
      if (std::string(reader) != "none") named.insert(reader);
  }
  for (const auto& rows : {probeChainRows(), fallbackProbeRows()})
    for (const ProbeRow& row : rows)
      if (std::string(row.reader) != "none") named.insert(row.reader);
  return named;
}

}  // namespace od::test::readerfiles
