// The intake's decoders over arbitrary bytes: the transfer decodings in the open road's
// order (MacBinary, MIME, whole base64, yEnc, uuencode), the MIME decoder taking
// "application/octet-stream" parts, and the tar/gzip unpacking, chosen by the input's
// first byte. Decoded files and members land in a folder of the input's own, removed with
// everything in it before the next; nothing may land outside it. Every outcome is fine
// except a crash, a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Formats/Intake/ArchiveUnpacking.h"
#include "Backend/Formats/Intake/TransferDecoding.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize < 1) return 0;
  static auto context = od::fuzz::coreContext();
  const unsigned mode = input[0] % 3;
  const std::uint8_t* data = input + 1;
  const std::size_t size = inputSize - 1;

  std::string folder = (std::filesystem::temp_directory_path() / "od-fuzz-intake-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 0;
  const std::string path = folder + (mode == 2 ? "/fuzz.tar.gz" : "/fuzz.txt");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  od::FSRef ref{};
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) == od::noErr) {
    od::SInt32 decoded = 0;
    if (mode == 0)
      od::decodeTransferEncodings(context.get(), &ref, data, size, 1, &decoded);
    else if (mode == 1)
      od::decodeMIMEPicture(context.get(), &ref, data, size, 1, true, &decoded);
    else if (const std::string into = od::makeNumberedSubfolder(folder); !into.empty())
      od::unpackArchiveIntoFolder(data, size, into, "fuzz.tar.gz");
  }
  context->messageStr.clear();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
