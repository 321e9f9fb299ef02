/*
 * Wraps this folder's embedded-picture readers in one template adapter and lists them by name in a
 * constant table, which callers get as a span. A request reaches a reader only through its
 * adapter, which first turns the request into reader arguments.
 */
#include "Backend/Formats/Minor/Containers/ContainerReaders.h"

#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"
#include "Backend/Formats/Minor/Containers/EmbeddedExtractors.h"
#include "Backend/Formats/Minor/Containers/PagesPreview.h"

namespace od {

namespace {

template <bool (*Reader)(const CodecReadArgs&)>
bool containerRequest(DetectionRequest& r) {
  // The arguments are rebuilt from the request on each call, so the adapter keeps no state between
  // calls.
  return Reader(codecReadArgsFrom(r));
}

// Both function slots of an entry hold the same adapter, so either one runs the full reader.
constexpr MinorReaderEntry kContainerEntries[] = {
    {"readEmbeddedImageContainer", containerRequest<readEmbeddedImageContainer>,
     containerRequest<readEmbeddedImageContainer>},
    {"readMHTImage", containerRequest<readMHTImage>, containerRequest<readMHTImage>},
    {"readPDNThumbnail", containerRequest<readPDNThumbnail>, containerRequest<readPDNThumbnail>},
    {"readMTFImage", containerRequest<readMTFImage>, containerRequest<readMTFImage>},
    {"readSnagitProjectImage", containerRequest<readSnagitProjectImage>, containerRequest<readSnagitProjectImage>},
    {"readDCXImage", containerRequest<readDCXImage>, containerRequest<readDCXImage>},
    {"readPagesPreview", containerRequest<readPagesPreview>, containerRequest<readPagesPreview>},
    {"readWebshotsImage", containerRequest<readWebshotsImage>, containerRequest<readWebshotsImage>},
};

}  // namespace

std::span<const MinorReaderEntry> containerReaderEntries() { return kContainerEntries; }

}  // namespace od
