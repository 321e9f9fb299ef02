// ordalith-wpg: WordPerfect graphics parsed by libwpg (over librevenge and libwpd) and
// played by our painter, in a process of its own: the three libraries are mapped by no
// other program, so that a conversion of other files never loads them, and a drawing that
// breaks the parser ends this process only.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Formats/Document/WPGDecoder/WPGDecoderProtocol.h"
#include "Backend/Formats/Document/WPGDecoder/WPGPainter.h"
#include "Backend/Utils/DecoderProcesses.h"

namespace {

using od::decoderprocess::putLE;
using od::decoderprocess::writeAll;

namespace protocol = od::wpgdecoder;

[[noreturn]] void finish(int status) { _exit(status); }

}  // namespace

int main(int argc, char** argv) {
  using namespace od;
  if (argc != 2) finish(1);
  char* end = nullptr;
  const double resolution = std::strtod(argv[1], &end);
  if (!end || *end != '\0' || !(resolution > 0)) finish(1);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const rlimit processor{protocol::kProcessorSeconds, protocol::kProcessorSeconds + 1};
  setrlimit(RLIMIT_CPU, &processor);

  std::vector<std::uint8_t> input;
  if (!od::decoderprocess::readAllInput(input)) finish(1);
  CGContextRef bitmap = nullptr;
  const od::WPGParseResult result =
      od::parseWPGWithPainter(input.data(), od::SInt64(input.size()), resolution, &bitmap, nullptr);
  const std::uint64_t width = bitmap ? CGBitmapContextGetWidth(bitmap) : 0;
  const std::uint64_t height = bitmap ? CGBitmapContextGetHeight(bitmap) : 0;
  std::vector<std::uint8_t> header(protocol::kMagic, protocol::kMagic + 4);
  putLE(header, result == od::WPGParseResult::Drawn ? 0 : result == od::WPGParseResult::OverBudget ? 2 : 1, 4);
  putLE(header, width, 4);
  putLE(header, height, 4);
  putLE(header, width * height * 4, 8);
  if (!writeAll(header.data(), header.size())) finish(1);
  if (bitmap) {
    const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(bitmap));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap);
    for (std::uint64_t y = 0; y < height; ++y)
      if (!writeAll(base + y * rowBytes, std::size_t(width) * 4)) finish(1);
  }
  finish(0);
}
