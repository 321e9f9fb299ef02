// The DICOM walk and pixels over arbitrary bytes: recognition, the data set walk with its
// sequences and the tag search, the window mapping, RLE and the compressed fragments.
// Every outcome is fine except a crash, a leak or a read outside the data. The first
// byte chooses the name (signed data need none; preamble-less data need an extension or
// group 0008) and whether the open dispatch calls (no probing).
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/DICOMDataSet.h"
#include "Backend/Formats/Scientific/DICOMReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/SizedBlock.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  auto document = od::ODDocumentData::create(context.get());
  od::CodecReadArgs args;
  args.context = context.get();
  args.document = document.get();
  args.bytes = data + 1;
  args.length = od::SInt64(size - 1);
  args.fileName = data[0] & 1 ? "fuzz.dcm" : "fuzz.bin";
  args.alertKind = 1;
  od::UInt8 cancel = 0;
  args.cancelOut = &cancel;
  od::readDICOMImage(args, (data[0] & 2) != 0, nullptr);
  void* comment = nullptr;
  od::walkDICOMDataSet(args.bytes, args.length, (data[0] & 4) != 0, &comment);
  od::freeSizedBlockRaw(&comment);
  context->messageStr.clear();
  return 0;
}
