#include "Backend/Formats/Minor/MinorReaders.h"

#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Formats/Minor/SIXEL.h"
#include "Backend/Formats/Minor/Softimage.h"

namespace od {

namespace {

template <bool (*Reader)(const CodecReadArgs&)>
bool request(DetectionRequest& r) {
  return Reader(codecReadArgsFrom(r));
}

constexpr MinorReaderEntry kEntries[] = {
    {"readSixelImage", request<readSIXELImage>, request<readSIXELImage>},
    {"readDDSImage", request<readDDSImage>, request<readDDSImage>},
    {"readACEImage", request<readACEImage>, nullptr},
    {"readSoftimageImage", request<readSoftimagePICImage>, request<readSoftimagePICImage>},
    {"readRLAImage", request<readRLAImage>, request<readRLAImage>},
    {"readSFWImage", request<readSFWImage>, request<readSFWImage>},
    {"readPWPSFWImage", request<readPWPImage>, request<readPWPImage>},
};

}  // namespace

std::span<const MinorReaderEntry> minorReaderEntries() { return kEntries; }

void registerMinorProbeReaders() {
  for (const MinorReaderEntry& e : kEntries)
    if (e.probe) registerProbeReader(probeRowForReader(e.name), e.probe);
}

}  // namespace od
