// The legacy raster readers over arbitrary bytes (the first byte picks which, with a
// file name its extension or name test passes): Zeig's mir, IBM PIC, the uncompressed
// screens, MSP, Alias PIX, PC Paint, BAYO, PTG, 4D, the C64 layouts and Doodle, D-Note,
// DL, TRS-80, Dr. Halo, QDV, VFF, GRP, ImageLab, MAG and TIM. Every outcome is fine
// except a crash, a leak, a read outside the data or an allocation the data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Legacy/Commodore64.h"
#include "Backend/Formats/Minor/Legacy/DNoteDL.h"
#include "Backend/Formats/Minor/Legacy/MinorRasterReaders.h"
#include "Backend/Formats/Minor/Legacy/PackedReaders.h"
#include "Backend/Formats/Minor/Legacy/UncompressedScreens.h"
#include "Backend/Formats/Minor/Legacy/ZeigIBMPIC.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

bool legacyRasterVitronic(const od::CodecReadArgs& a) { return od::readVitronicImage(a, true); }
bool legacyRasterBUF(const od::CodecReadArgs& a) { return od::readBUFImage(a, false); }
bool legacyRasterPIX(const od::CodecReadArgs& a) { return od::readAliasPIXImage(a, false); }
bool legacyRasterGRP(const od::CodecReadArgs& a) { return od::readGRPImage(a, false); }
// The QL screen is read only in an interactive open.
bool legacyRasterQL(const od::CodecReadArgs& a) {
  od::CodecReadArgs interactive = a;
  interactive.alertKind = 0;
  return od::readSinclairQLImage(interactive);
}

constexpr od::fuzz::NamedReader kLegacyRasterReaders[] = {
    {od::readZeigSMirImage, "fuzz.z08"},   {od::readIBMPICImage, "fuzz.pic"},
    {od::readSpectrumSCRImage, "fuzz.scr"}, {od::readDuneAAIImage, "fuzz.aai"},
    {legacyRasterVitronic, "fuzz.vtp"},            {od::readVBMImage, "fuzz.vbm"},
    {legacyRasterBUF, "fuzz.buf"},                 {od::readVoxelImage, "fuzz.vox"},
    {legacyRasterQL, "fuzz.ql"},                   {od::readDotDImage, "fuzz.d"},
    {od::readARTImage, "fuzz.art"},        {od::readColoRIXImage, "fuzz.scx"},
    {od::readSHPImage, "fuzz.shp"},        {od::readMSPImage, "fuzz.msp"},
    {legacyRasterPIX, "fuzz.pix"},                 {od::readPCPaintImage, "fuzz.pic"},
    {od::readBAYOImage, "fuzz.bay"},       {od::readArtRagePreview, "fuzz.ptg"},
    {od::read4DImage, "fuzz.4d"},          {od::readC64Image, "fuzz.koa"},
    {od::readDoodleImage, "ADDfuzz"},      {od::readDoodleImage, "AJJfuzz"},
    {od::readDNoteImage, "fuzz.dnt"},      {od::readDLAnimation, "fuzz.DL"},
    {od::readTRS80Image, "fuzz.trs"},      {od::readDrHaloImage, "fuzz.CUT"},
    {od::readQDVImage, "fuzz.qdv"},        {od::readVFFImage, "fuzz.vff"},
    {legacyRasterGRP, "fuzz.grp"},                 {od::readImageLabImage, "fuzz.lab"},
    {od::readMAGImage, "fuzz.mag"},        {od::readTIMImage, "fuzz.tim"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kLegacyRasterReaders, data, size);
  return 0;
}
