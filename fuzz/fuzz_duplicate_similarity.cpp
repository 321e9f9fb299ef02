// The duplicate finder's similarity reading over arbitrary files: the input written as a
// file (its first byte chooses the extension the open road sees and the run's settings:
// fingerprint, colour sample or grey copy), opened as the finder opens it at 200 x 200
// and turned into its compare bytes, twice, and the two compared. Every outcome is fine
// except a crash, a leak or a read or write outside a buffer; the same file reads the
// same both times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/BrowserCommands/FileComparison.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/Files.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char* const kSimilarityExtensions[] = {".jpg", ".png", ".tif", ".bmp", ".gif", ".psd", ".pcx", ".tga"};

std::vector<od::UInt8> compareBytes(od::ODBContextManager* context, const od::FSRef& file) {
  const od::UInt8* buffer = nullptr;
  od::CGContextRef picture = nullptr;
  bool alpha = false;
  const std::size_t count = od::getCompareDataOfFile(context, &buffer, &picture, &alpha, file);
  return buffer ? std::vector<od::UInt8>(buffer, buffer + count) : std::vector<od::UInt8>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static auto context = od::fuzz::coreContext();
  std::string folder = (std::filesystem::temp_directory_path() / "od-fuzz-similar-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 0;
  const std::string path = folder + "/picture" + kSimilarityExtensions[data[0] % 8];
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
  if (od::T_ParameterRec* p = context->paramPtr()) {
    p->duplicateUseMoreMemory = (data[0] & 8) != 0;
    p->compareGrayscale = (data[0] & 16) != 0;
  }
  od::FSRef file{};
  if (od::FSRefFromPOSIXPath(path, &file) == od::noErr && od::beginFilesComparing(context.get()) == od::noErr) {
    const std::vector<od::UInt8> first = compareBytes(context.get(), file);
    const std::vector<od::UInt8> second = compareBytes(context.get(), file);
    if (first != second) __builtin_trap();
    od::endFilesComparing(context.get());
  }
  context->messageStr.clear();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
