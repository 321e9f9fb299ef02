// The native package: the bridge hands the document to the core's package writer.
#include "Backend/Formats/Native/NativePackage.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {

OSErr ODImageDocumentDataBridge::writeToFileWrapper(const std::string& path) {
  if (path.empty()) return paramErr;
  return writeNativeDocumentPackage(_docData.get(), path);
}

std::vector<std::uint8_t> ODImageDocumentDataBridge::encodeWithArchiver() {
  return encodeNativeImageData(_docData.get());
}

}  // namespace od
