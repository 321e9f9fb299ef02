// The picture extraction over arbitrary PDF bytes: every picture of every page into a
// folder, and the first picture of a one-page file. Every outcome is fine except a crash,
// a leak or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Backend/Formats/PDF/PDFImageExtraction.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  // A folder of its own for each input, removed with everything in it before the next.
  std::string folder = (std::filesystem::temp_directory_path() / "od-fuzz-pdf-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 0;
  const std::string pdf = folder + "/in.pdf";
  const std::string out = folder + "/out";
  if (std::FILE* f = std::fopen(pdf.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::error_code ec;
  std::filesystem::create_directory(out, ec);
  od::extractPDFImagesToFolder(pdf, out, "p");
  std::uint8_t* first = nullptr;
  std::size_t length = 0;
  if (od::extractFirstPDFImageData(pdf, &first, &length))
    std::free(first);
  std::filesystem::remove_all(folder, ec);
  return 0;
}
