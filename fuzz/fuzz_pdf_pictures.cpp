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

namespace {

const std::string& scratch() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "od-fuzz-pdf-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()) ? pattern : "");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (scratch().empty())
    return 0;
  const std::string pdf = scratch() + "/in.pdf";
  const std::string out = scratch() + "/out";
  if (std::FILE* f = std::fopen(pdf.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  std::filesystem::create_directory(out, ec);
  od::extractPDFImagesToFolder(pdf, out, "p");
  std::uint8_t* first = nullptr;
  std::size_t length = 0;
  if (od::extractFirstPDFImageData(pdf, &first, &length))
    std::free(first);
  return 0;
}
