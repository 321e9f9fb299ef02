/*
 * Wraps the retro readers, which take CodecReadArgs, in functions that take a DetectionRequest,
 * and keeps them in one constant table of name, probe and open function. Registration walks the
 * table and places each probe at the chain row found by its name, while the open dispatch gets the
 * same table as a span.
 */
#include "Backend/Formats/Retro/RetroReaders.h"

#include "Backend/Formats/Retro/AtariPacked.h"
#include "Backend/Formats/Retro/AtariScreens.h"
#include "Backend/Formats/Retro/FLIC.h"
#include "Backend/Formats/Retro/GEMImage.h"
#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/MayaIFF.h"
#include "Backend/Formats/Retro/Spectrum512.h"

namespace od {

namespace {

// The reader is a template argument, so each instance is a plain function whose address fits the
// table without any captured state.
template <bool (*Reader)(const CodecReadArgs&)>
bool request(DetectionRequest& r) {
  return Reader(codecReadArgsFrom(r));
}
// BLD needs its own pair because its reader takes a second argument: false when probing, true when
// opening.
bool probeBLD(DetectionRequest& r) { return readBLDImage(codecReadArgsFrom(r), false); }
bool openBLD(DetectionRequest& r) { return readBLDImage(codecReadArgsFrom(r), true); }

// The names are lookup keys for probeRowForReader, so they must match the chain's spelling
// exactly, however odd. Table order does not set probe order.
constexpr RetroReaderEntry kEntries[] = {
    {"readIFFImage", request<readIFFImage>, request<readIFFImage>},
    {"readMayaIFFImage", request<readMayaIFFImage>, request<readMayaIFFImage>},
    {"readFLICImage", request<readFLIAnimation>, request<readFLIAnimation>},
    {"readGEMImageImage", request<readGEMImage>, request<readGEMImage>},
    {"readDegasImage", request<readDegasImage>, request<readDegasImage>},
    {"readPIC32KImage", request<readPIC32KImage>, request<readPIC32KImage>},
    {"readNeoChromeImage", request<readNeoChromeImage>, request<readNeoChromeImage>},
    {"readNeoAnimationImage", request<readNeoChromeAnimation>, request<readNeoChromeAnimation>},
    {"readTinyImage", request<readTinyImage>, request<readTinyImage>},
    {"readGFXImage", request<readGFXImage>, request<readGFXImage>},
    {"readSTADImage", request<readSTADImage>, request<readSTADImage>},
    {"readISSImage", request<readISSImage>, request<readISSImage>},
    {"readBLDImage", probeBLD, openBLD},
    {"readESMImage", request<readESMImage>, request<readESMImage>},
    {"readSpectrum512Image", request<readSpectrum512Image>, request<readSpectrum512Image>},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const RetroReaderEntry> retroReaderEntries() { return kEntries; }

void registerRetroProbeReaders() {
  for (const RetroReaderEntry& e : kEntries)
    if (e.probe) registerProbeReader(probeRowForReader(e.name), e.probe);
}

}  // namespace od
