// wavedump over GDAL: the view is the image's bands resampled (nearest neighbour, as
// gdal_translate -outsize does) to the window, read in blocks of rows.
#include <fcntl.h>
#include <gdal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cpl_error.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Tools/Wavedump/WavedumpRules.h"

namespace {

using od::wavedump::ImageView;

constexpr std::uint32_t kBlockRows = 64;

class GDALView : public ImageView {
 public:
  explicit GDALView(GDALDatasetH dataset) : dataset_(dataset) {}
  ~GDALView() override { GDALClose(dataset_); }
  std::uint32_t width() const override { return std::uint32_t(GDALGetRasterXSize(dataset_)); }
  std::uint32_t height() const override { return std::uint32_t(GDALGetRasterYSize(dataset_)); }
  std::uint32_t bands() const override { return std::uint32_t(GDALGetRasterCount(dataset_)); }

  int setView(std::uint32_t windowWidth, std::uint32_t windowHeight) override {
    if (windowWidth == 0 || windowHeight == 0 || bands() == 0) return kEmptyWindow;
    windowWidth_ = windowWidth, windowHeight_ = windowHeight;
    next_ = 0, blockStart_ = 0, blockRows_ = 0;
    return 0;
  }

  int readLineRGB(std::uint8_t* rgb) override {
    if (next_ >= windowHeight_) return kPastTheWindow;
    if (next_ >= blockStart_ + blockRows_) {
      if (const int read = readBlock(next_); read != 0) return read;
    }
    std::memcpy(rgb, block_.data() + std::size_t(next_ - blockStart_) * windowWidth_ * 3, std::size_t(windowWidth_) * 3);
    ++next_;
    return 0;
  }

  std::string errorText(int code) const override {
    if (code == kEmptyWindow) return "the window is empty";
    if (code == kPastTheWindow) return "no line left in the window";
    return CPLGetLastErrorMsg();
  }

 private:
  static constexpr int kEmptyWindow = 1, kPastTheWindow = 2, kReadFailed = 3;

  // The rows [first, first + n) of the window from the matching floating-point window of
  // the image, so that each output row samples where a whole-image resampling would.
  int readBlock(std::uint32_t first) {
    const std::uint32_t rows = std::min(kBlockRows, windowHeight_ - first);
    const double H = height(), W = width();
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    extra.bFloatingPointWindowValidity = TRUE;
    extra.dfXOff = 0;
    extra.dfXSize = W;
    extra.dfYOff = double(first) * H / windowHeight_;
    extra.dfYSize = double(rows) * H / windowHeight_;
    const int yOff = int(std::floor(extra.dfYOff));
    const int yEnd = std::min(int(H), int(std::ceil(extra.dfYOff + extra.dfYSize)));
    int bandList[3] = {1, 1, 1};
    if (bands() >= 3) bandList[1] = 2, bandList[2] = 3;
    try {
      block_.resize(std::size_t(rows) * windowWidth_ * 3);
    } catch (const std::bad_alloc&) {
      return kReadFailed;
    }
    const CPLErr e = GDALDatasetRasterIOEx(dataset_, GF_Read, 0, yOff, int(W), std::max(1, yEnd - yOff), block_.data(),
                                           int(windowWidth_), int(rows), GDT_Byte, 3, bandList, 3,
                                           GSpacing(windowWidth_) * 3, 1, &extra);
    if (e != CE_None) return kReadFailed;
    blockStart_ = first, blockRows_ = rows;
    return 0;
  }

  GDALDatasetH dataset_;
  std::uint32_t windowWidth_ = 0, windowHeight_ = 0, next_ = 0, blockStart_ = 0, blockRows_ = 0;
  std::vector<std::uint8_t> block_;
};

std::unique_ptr<ImageView> openView(const std::string& path, int* error, std::string* errorText) {
  // Only a regular file goes to GDAL, told without waiting: opening a named pipe would
  // wait for a writer. GDAL is given the name, whose suffix its ECW driver needs.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0) ::close(fd);
  if (!regular) {
    *error = 1;
    *errorText = "the file is not a regular file";
    return nullptr;
  }
  CPLErrorReset();
  GDALDatasetH dataset = GDALOpen(path.c_str(), GA_ReadOnly);
  if (!dataset) {
    *error = CPLGetLastErrorNo() ? CPLGetLastErrorNo() : 1;
    *errorText = CPLGetLastErrorMsg();
    if (errorText->empty()) *errorText = "the file is no image GDAL reads";
    // GDAL reads ECW only through a driver of its own that a user installs: without
    // it, that is said, so that the reader can name what is missing.
    if (!GDALGetDriverByName("ECW")) *errorText += od::wavedump::kNoECWDriver;
    return nullptr;
  }
  return std::make_unique<GDALView>(dataset);
}

}  // namespace

int main(int argc, char** argv) {
  // The decoder's own messages stay quiet: the tool prints its own.
  CPLSetErrorHandler(CPLQuietErrorHandler);
  GDALAllRegister();
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  const od::wavedump::Command command = od::wavedump::parseCommand(arguments);
  std::string out;
  const int status = od::wavedump::runCommand(command, argc > 0 ? argv[0] : "wavedump", openView, &out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  GDALDestroyDriverManager();
  return status;
}
