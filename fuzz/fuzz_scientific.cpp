// The scientific readers with headers of their own (MRC, P422, BioRad PIC, DeltaVision, FPF, SPE,
// WBIN, Analyze and CCD headers; KiSS cels, PDS labels, NIST rasters, SMV, DM3 and RSB, the
// instrument formats and DJ1000) over arbitrary bytes:
// every outcome is fine except a crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/BioRadReader.h"
#include "Backend/Formats/Scientific/DJ1000.h"
#include "Backend/Formats/Scientific/DeltaVisionReader.h"
#include "Backend/Formats/Scientific/GatanSMVDM3.h"
#include "Backend/Formats/Scientific/HeaderedRawReaders.h"
#include "Backend/Formats/Scientific/Instruments.h"
#include "Backend/Formats/Scientific/KiSSCel.h"
#include "Backend/Formats/Scientific/MRCReader.h"
#include "Backend/Formats/Scientific/P422Reader.h"
#include "Backend/Formats/Scientific/PDSImages.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args = od::fuzz::readArgsOver(context.get(), document.get(), data, size, "fuzz.mrc");
  od::readMRCImage(args);
  auto frame = od::ODDocumentData::create(context.get());
  args.document = frame.get();
  od::readP422Image(args);
  auto pic = od::ODDocumentData::create(context.get());
  args.document = pic.get();
  od::readBioRadImage(args, false);
  auto stack = od::ODDocumentData::create(context.get());
  args.document = stack.get();
  args.fileName = size % 2 ? "fuzz.dv" : "fuzz.r3d";
  od::readDeltaVisionImage(args);
  // The headered raw readers; the companion-file ones (Analyze, CCD) stop before their
  // companion without a file, so only their header checks run here.
  const struct {
    const char* name;
    bool (*reader)(const od::CodecReadArgs&);
  } headered[] = {{"fuzz.fpf", od::readFLIRImage}, {"fuzz.spe", od::readSPEImage}, {"fuzz.wbin", od::readWBINImage},
                  {"fuzz.hdr", od::readAnalyzeImage}, {"fuzz.img", od::readCCDImage}};
  args.fileType = od::FOUR_CHAR_CODE("WBIN");
  for (const auto& h : headered) {
    auto headeredDocument = od::ODDocumentData::create(context.get());
    args.document = headeredDocument.get();
    args.fileName = h.name;
    h.reader(args);
  }
  // The readers that recognise their files by content, size or name.
  args.fileType = 0;
  const struct {
    const char* name;
    bool (*reader)(const od::CodecReadArgs&);
  } named[] = {{"fuzz.cel", od::readKiSSCelImage},   {"fuzz.img", od::readPDSImage},
               {"fuzz.smv", od::readSMVDM3Image},    {"fuzz.dm3", od::readSMVDM3Image},
               {"fuzz.rsb", od::readSMVDM3Image},    {"fuzz.3df", od::read3DFImage},
               {"fuzz.arr", od::readAMBERImage},     {"fuzz.img", od::readONCORImage},
               {"fuzz.vgs", od::readVGHB600Image},   {"fuzz.st7", od::readSBIGImage},
               {"fuzz.met", od::readMeteosat5Image}, {"fuzz.nif", od::readNIFImage},
               {"fuzz.pct", od::readNISTPCTImage}};
  for (const auto& n : named) {
    auto namedDocument = od::ODDocumentData::create(context.get());
    args.document = namedDocument.get();
    args.fileName = n.name;
    n.reader(args);
  }
  auto dat = od::ODDocumentData::create(context.get());
  args.document = dat.get();
  args.fileName = "fuzz.dat";
  od::readDJ1000Image(args, false);
  context->messageStr.clear();
  return 0;
}
