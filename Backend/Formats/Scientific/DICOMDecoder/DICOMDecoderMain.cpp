// ordalith-dicom: decodes the first frame of a DICOM file's lossless JPEG, 12-bit JPEG or
// JPEG-LS pixel data through GDCM, in a process of its own. GDCM as Debian builds it keeps
// its assertions, and damaged files reach them: here an assertion ends this process only,
// and the reader that started it reports the file as one that could not be decoded.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <streambuf>
#include <vector>

#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmTrace.h>

#include "Backend/Formats/Scientific/DICOMDecoder/DICOMDecoderProtocol.h"
#include "Backend/Utils/DecoderProcesses.h"

namespace {

using od::decoderprocess::putLE;
using od::decoderprocess::writeAll;

// A read-only stream over bytes in memory (GDCM reads from streams).
class MemoryBuffer : public std::streambuf {
 public:
  MemoryBuffer(char* bytes, std::size_t length) { setg(bytes, bytes, bytes + length); }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    char* target = dir == std::ios_base::beg ? eback() + off : dir == std::ios_base::cur ? gptr() + off : egptr() + off;
    if (target < eback() || target > egptr()) return pos_type(off_type(-1));
    setg(eback(), target, egptr());
    return pos_type(target - eback());
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }
};

// Leaves without the exit handlers: nothing of GDCM's state is worth tidying, and the
// answer is complete once written.
[[noreturn]] void finish(int status) { _exit(status); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) finish(2);
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(argv[1], &end, 10);
  if (!end || *end != '\0' || limit == 0) finish(2);

  // No core file for an assertion, and a decoder that spins is ended by the system.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const rlimit processor{od::dicomdecoder::kProcessorSeconds, od::dicomdecoder::kProcessorSeconds + 1};
  setrlimit(RLIMIT_CPU, &processor);

  // The input: the reader has checked every length the data set holds against it.
  std::vector<char> input;
  if (!od::decoderprocess::readAllInput(input)) finish(1);
  if (input.empty()) finish(1);

  gdcm::Trace::WarningOff();
  gdcm::Trace::ErrorOff();
  gdcm::Trace::DebugOff();
  MemoryBuffer buffer(input.data(), input.size());
  std::istream stream(&buffer);
  gdcm::ImageReader reader;
  reader.SetStream(stream);
  if (!reader.Read()) finish(1);
  const gdcm::Image& image = reader.GetImage();
  const unsigned int* dims = image.GetDimensions();
  if (image.GetNumberOfDimensions() < 2 || !dims) finish(1);
  const unsigned long long bits = image.GetPixelFormat().GetPixelSize() * 8ull;
  const unsigned long long whole = image.GetBufferLength();
  if (whole == 0 || whole > limit) finish(1);
  std::vector<char> samples;
  try {
    samples.assign(std::size_t(whole), 0);
  } catch (...) {
    finish(1);
  }
  if (!image.GetBuffer(samples.data())) finish(1);

  std::vector<char> header(od::dicomdecoder::kMagic, od::dicomdecoder::kMagic + 4);
  putLE(header, dims[0], 4);
  putLE(header, dims[1], 4);
  putLE(header, bits, 4);
  putLE(header, image.GetPlanarConfiguration(), 4);
  putLE(header, whole, 8);
  finish(writeAll(header.data(), header.size()) && writeAll(samples.data(), samples.size()) ? 0 : 1);
}
