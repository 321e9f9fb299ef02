// The open road as a command-line conversion runs it, over a file of arbitrary bytes:
// format detection over every probe row, the transfer decodings (MacBinary, MIME, whole
// base64, yEnc, uuencode), archive unpacking, the readers, the post-load finishing and
// the world file beside the picture. The input's first byte picks the file's extension,
// its second the length of a world file taken from the input's end; the rest is the file.
// Every input is written into the same folder (decoders and archives write beside the
// file), emptied before the next. Every outcome is fine except a crash, a leak or a read
// or write outside a buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Extensions that steer the road: none, the usual pictures, the transfer encodings and
// archives, and formats whose readers choose by extension alone.
constexpr const char* kExtensions[] = {"",    "jpg", "png", "gif", "tif", "bmp", "mht", "eml", "b64", "uue",
                                       "ntx", "zip", "gz",  "tar", "bin", "raw", "psd", "pdf", "jbg", "ixv",
                                       "afp", "dpx", "cin", "rsr", "pct", "emf", "emz", "exr", "nef", "txt"};

// The world file's extension for a picture's: the second letter moved to third, the
// third replaced by w; "wld" for names of other lengths.
std::string worldExtension(const std::string& extension) {
  if (extension.size() != 3) return "wld";
  return std::string{extension[0], extension[2], 'w'};
}

// The process's one folder for the inputs. The file system layer keeps each path it has
// made a reference to for the life of the process, so a new folder per input left a few
// allocations more than it freed after every input; libFuzzer takes such an input for a
// possible leak, runs it again and scans the whole heap, which made a run several times
// slower (and, after a thousand such inputs, stopped looking for leaks at all). The same
// folder and file names cost that once.
const std::string& inputFolder();

void removeInputFolder() {
  std::error_code ec;
  if (!inputFolder().empty()) std::filesystem::remove_all(inputFolder(), ec);
}

const std::string& inputFolder() {
  static const std::string folder = [] {
    std::string path = (std::filesystem::temp_directory_path() / "od-fuzz-open-XXXXXX").string();
    return mkdtemp(path.data()) ? path : std::string();
  }();
  // Registered once the folder's name is made, so that it runs before the name is destroyed.
  static const bool removedAtExit = std::atexit(removeInputFolder) == 0;
  (void)removedAtExit;
  return folder;
}

void emptyFolder(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    std::filesystem::remove_all(it->path(), ec);
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static auto context = od::fuzz::coreContext();
  const std::string extension = kExtensions[data[0] % std::size(kExtensions)];
  const std::size_t worldLength = std::min<std::size_t>(data[1], size - 2);
  const std::uint8_t* picture = data + 2;
  const std::size_t pictureLength = size - 2 - worldLength;

  const std::string& folder = inputFolder();
  if (folder.empty()) return 0;
  const std::string path = folder + "/fuzz" + (extension.empty() ? "" : "." + extension);
  writeFile(path, picture, pictureLength);
  if (worldLength) writeFile(folder + "/fuzz." + worldExtension(extension), picture + pictureLength, worldLength);

  od::FSRef ref{};
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) == od::noErr) {
    std::shared_ptr<od::ODDocumentData> document;
    const od::ScopedCompanionReads companions;
    od::openDocumentFromFile(context.get(), 1, &document, true, false, ref, 1, nullptr, false, 0, 0, nullptr,
                             nullptr, 0);
  }
  context->messageStr.clear();
  emptyFolder(folder);
  return 0;
}
