// A slide show written as a movie: each picture comes in through the transition the
// live show would use, rendered off screen frame by frame at 25 frames a second, stays
// for the slide duration, and the movie ends with the transition to the background.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Platform/AVFoundation/MovieSound.h"
#include "Platform/AVFoundation/MovieWriter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/ODSlideTransitions.h"

namespace od {

namespace {

/// Movie time units of the writer: 1/600 s.
constexpr std::int64_t kExportTimeScale = 600;
constexpr std::int64_t kTransitionFrameDuration = kExportTimeScale / 25;

struct ExportFrame {
  CGPtr<CGContext> context;
  std::uint8_t* bytes() const { return static_cast<std::uint8_t*>(CGBitmapContextGetData(context.get())); }
  std::size_t stride() const { return CGBitmapContextGetBytesPerRow(context.get()); }
};

/// A frame of the movie's size holding the slide, or the bare background without one.
std::optional<ExportFrame> exportFrameOf(const ODSlidePicture& slide, std::size_t width, std::size_t height) {
  ExportFrame frame{CGPtr<CGContext>(ODQCreateXRGBBitmapContext(width, height))};
  if (!frame.context) return std::nullopt;
  std::memset(frame.bytes(), 0, ODQGetBitmapContextDataSize(frame.context.get()));
  if (slide.image) CGContextDrawImage(frame.context.get(), ODQGetBitmapContextBounds(frame.context.get()), slide.image.get());
  return frame;
}

long exportSizeValue(const char* key, long fallback) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  if (d.objectForKey(key).isNull()) return fallback;
  return static_cast<long>(d.integerForKey(key));
}

}  // namespace

std::vector<double> ODSlideShowController::exportTransitionFrameTimes(double length) {
  std::vector<double> times;
  if (!std::isfinite(length) || length < 0) length = 0;
  // Repeated addition, as the frames are counted: a second gives 25 frames, t = 0 ... 0.96.
  for (double t = 0; t <= length; t += 0.04) times.push_back(t);
  return times;
}

std::int64_t ODSlideShowController::exportHoldDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(std::min(seconds, 1e7) * 60)) * (kExportTimeScale / 60);
}

int ODSlideShowController::exportQuantiserForQualityIndex(long index) {
  switch (index) {
    case 0: return 1;   // lossless: the best JPEG gives
    case 1: return 2;   // maximum
    case 2: return 31;  // minimum
    case 3: return 10;  // low
    case 5: return 3;   // high
    default: return 5;  // normal
  }
}

bool ODSlideShowController::exportSlideShowForPaths(const std::vector<std::string>& paths, const std::string& moviePath,
                                                     bool isFromBrowser, const ODExportProgress& progress,
                                                     std::string* error, const std::string& soundPath,
                                                     std::string* skipped) {
  const auto fail = [error](const char* reason) {
    if (error) *error = reason;
    return false;
  };
  bool cancel = false;
  const auto report = [&](int code, const std::string* text) {
    if (progress) progress(code, text, &cancel);
  };
  UserDefaults& d = UserDefaults::standardUserDefaults();
  const long width = exportSizeValue("ODSlideShowExportMovieSizeWidth", 640);
  const long height = exportSizeValue("ODSlideShowExportMovieSizeHeight", 480);
  if (width < 16 || height < 16 || width > 8192 || height > 8192) return fail("The movie size is not usable.");
  const long quality = d.objectForKey("ODSlideShowExportMovieCompression").isNull()
                           ? 4
                           : static_cast<long>(d.integerForKey("ODSlideShowExportMovieCompression"));
  const bool endTransition = d.objectForKey("ODSlideShowExportEndTransitionToBlackFrame").isNull() ||
                             d.boolForKey("ODSlideShowExportEndTransitionToBlackFrame");

  // A controller of its own reads the settings and filters the files, so a show that
  // runs meanwhile keeps its list.
  const Ptr settings = initPrivate(nullptr);
  const long depth = static_cast<long>(d.integerForKey("ODConvertAndModifyFoldersDepth")) + (isFromBrowser ? 0 : 1);
  // Entries that reach one file (a link and its target, hard links) give one slide: told
  // apart by their own names before links are followed, and again among a folder's files.
  LeftOutFiles leftOut;
  const std::vector<std::string> entries = distinctSelectionFiles(SelectionLinks::filesBeforeLinks(paths), &leftOut);
  // A link in the folder that leads nowhere stays in the list, to be named by its kind.
  ODFileSystemBridge::prepareFilesFromPaths(entries, &settings->files, depth, false, false, false, 0, {}, true, true,
                                            true);
  settings->filterFiles({});
  sortItems(&settings->files);

  std::unique_ptr<MovieWriter> movie = MovieWriter::create(moviePath, int(width), int(height));
  if (!movie) return fail("The movie file could not be created.");
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const int qscale = exportQuantiserForQualityIndex(quality);
  ODSlideInfo slideInfo;
  slideInfo.slideWidth = double(width);
  slideInfo.slideHeight = double(height);
  slideInfo.backingScaleFactor = 1;
  std::optional<ExportFrame> previous = exportFrameOf(slideInfo.slideImageWithGenerationInfo(settings->slideGenInfo), w, h);
  const std::optional<ExportFrame> blank = exportFrameOf(ODSlidePicture{}, w, h);
  std::optional<ExportFrame> out = exportFrameOf(ODSlidePicture{}, w, h);
  if (!previous || !blank || !out) return fail("There is not enough memory for the movie's frames.");

  bool writeFailed = false;
  // One transition from the previous frame to the next, then the hold of the next.
  const auto addTransition = [&](std::size_t transition, double length, const ExportFrame& from, const ExportFrame& to,
                                 std::int64_t hold) {
    const ODSlideFrames frames{from.bytes(), to.bytes(), out->bytes(), w, h, out->stride()};
    for (const double t : exportTransitionFrameTimes(length)) {
      renderSlideTransition(transition, frames, length > 0 ? t / length : 1);
      if (!movie->addFrameWithQuantiser(out->bytes(), out->stride(), kTransitionFrameDuration, qscale))
        return writeFailed = true, void();
    }
    if (hold > 0 && !movie->addFrameWithQuantiser(to.bytes(), to.stride(), hold, qscale)) writeFailed = true;
  };

  settings->files = distinctSelectionFiles(settings->files, &leftOut);
  const std::size_t count = settings->files.size();
  std::size_t slides = 0;
  struct TellSkipped {
    const LeftOutFiles& files;
    std::string* into;
    ~TellSkipped() {
      if (into) *into = files.notice();
    }
  } tellSkipped{leftOut, skipped};
  const std::int64_t hold = exportHoldDuration(settings->slideShowingInterval());
  for (std::size_t i = 0; i < count && !cancel && !writeFailed; ++i) {
    const std::string& path = settings->files[i];
    // One file's pictures at a time, loaded at the movie's size.
    {
      const std::string readPath = isFileAliasAtPath(path) ? resolvedPath(path) : path;
      ODSlideInfo info = slideInfo;
      info.path = path;
      info.filesLocation = i;
      info.filesCount = count;
      std::shared_ptr<ODImageDocumentDataBridge> data = ODLoaderBridge::selectionPreviewDataForURL(
          readPath, &leftOut, nullptr, CGSizeMake(double(width), double(height)));
      const std::optional<ODSlideCacheEntry> slide = generateSlideInfoForImageData(data, info, settings->slideGenInfo);
      data.reset();
      if (slide) {
        std::optional<ExportFrame> next = exportFrameOf(slide->destinationSlide, w, h);
        if (!next) return fail("There is not enough memory for the movie's frames.");
        if (slides == 0)
          addTransition(0, settings->showHideInterval(), *previous, *next, hold);
        else
          addTransition(settings->pickTransition(), settings->transitionInterval(), *previous, *next, hold);
        previous = std::move(next);
        ++slides;
      }
    }
    const std::string status = "Processing file: " + std::filesystem::path(path).filename().string();
    report(-1, &status);
    report(int(double(i + 1) * (100.0 / double(count))), nullptr);
  }
  if (slides == 0 && !cancel && !writeFailed) {
    report(255, nullptr);
    // Nothing could be shown: the show's own alert tells so.
    performOnMainThread([] {
      if (const Ptr shared = sharedSlideShowController(); shared && shared->host_)
        shared->host_->showAlertWithNoSupportedFiles(*shared);
    });
    if (error) error->clear();
    return false;
  }
  if (!cancel && !writeFailed && endTransition)
    addTransition(0, settings->showHideInterval(), *previous, *blank, 0);
  report(255, nullptr);
  if (cancel) return fail("The export was cancelled.");
  if (writeFailed) return fail("A frame could not be written to the movie.");
  // The destination is replaced only now, by the finished movie.
  if (!movie->finish()) return fail("The movie could not be finished.");
  std::string soundError;
  if (!soundPath.empty() && !addLoopedSoundToMovie(moviePath, soundPath, &soundError))
    logSlideShowDebugMessage("ERR: Cannot create audio file: %s", soundError.c_str());
  return true;
}

}  // namespace od
