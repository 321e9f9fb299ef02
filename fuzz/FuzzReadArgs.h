// The reader arguments of the format fuzz targets: the fuzzer's bytes as the whole data
// of a file of the given name, read into the document, with alerts only logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od::fuzz {

inline CodecReadArgs readArgsOver(ODBContextManager* context, ODDocumentData* document, const std::uint8_t* data,
                                  std::size_t size, const char* fileName) {
  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = data;
  args.length = SInt64(size);
  args.fileName = fileName;
  args.alertKind = 1;
  return args;
}

}  // namespace od::fuzz
