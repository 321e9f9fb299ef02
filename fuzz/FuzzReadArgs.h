// The reader arguments of the format fuzz targets: the fuzzer's bytes as the whole data
// of a file of the given name, read into the document, with alerts only logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"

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

/// One reader of a target that holds several, with a file name its extension test passes.
struct NamedReader {
  bool (*read)(const CodecReadArgs&);
  const char* fileName;
};

/// The reader the first byte picks, over the bytes after it, into a new document; the
/// context's message is cleared after.
inline void readWithPickedReader(ODBContextManager* context, std::span<const NamedReader> readers,
                                 const std::uint8_t* data, std::size_t size) {
  if (size < 1 || readers.empty()) return;
  const NamedReader& r = readers[data[0] % readers.size()];
  auto document = ODDocumentData::create(context);
  r.read(readArgsOver(context, document.get(), data + 1, size - 1, r.fileName));
  context->messageStr.clear();
}

}  // namespace od::fuzz
