// BPG data of any kind through the container's parser (header, ue7 fields, extensions,
// compact HEVC headers), the parameter sets rebuilt from it and the split of the HEVC
// data, then the reader that fills a document. Every outcome is fine except a crash, a
// leak or a read outside the data. Seeds: fuzz/corpus/bpg_container.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Further/BPGContainer.h"
#include "Backend/Formats/Further/BPGFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  od::BPGContainer container;
  if (od::parseBPGContainer(data, od::SInt64(size), &container)) {
    od::buildBPGSequenceParameterSet(container.colorHeader, container.chromaFormat(), container.bitDepth,
                                     container.width, container.height);
    for (const od::BPGNalUnit& unit : od::splitBPGNalUnits(data, container.dataOffset, container.dataLength))
      if (unit.type == 39) od::readBPGFrameDurationSEI(data + unit.offset, unit.length);
  }
  od::BPGParsedSPS sps;
  od::parseBPGSequenceParameterSet(data, od::SInt64(size), &sps);

  static auto context = od::fuzz::coreContext();
  auto document = od::ODDocumentData::create(context.get());
  od::readBPGImage(context.get(), document.get(), data, od::SInt64(size), 3);
  context->messageStr.clear();
  return 0;
}
