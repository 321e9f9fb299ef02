// The slide show's loading: the five slides around the current one are loaded in the
// background (the current one first), rendered, and kept in a small cache that the
// presentation takes them from.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/GlobalLock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Effects/Velcron/FilterContexts.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

/// The index of the first entry equal to the path; kODSlideNotFound without one.
std::size_t slideIndexOfPath(const std::vector<std::string>& list, const std::string& path) {
  const auto at = std::find(list.begin(), list.end(), path);
  return at == list.end() ? kODSlideNotFound : static_cast<std::size_t>(at - list.begin());
}

}  // namespace

namespace {

/// The controller's screen, else the main screen (a controller made outside the chain).
std::optional<ODSlideScreen> slideScreenOf(const std::optional<ODSlideScreen>& own) {
  return own ? own : ODSlideShowController::primaryScreen();
}

}  // namespace

// The size is in points, not pixels. The window's size counts only outside full screen and with
// both sides above zero; otherwise the screen's size is used, and without a screen the result is 0
// by 0. The bar's height is taken off only when the area is higher than the bar, so the height
// never reaches zero or less through it.
CGSize ODSlideShowController::slideSize() const {
  CGSize size = CGSizeMake(0, 0);
  if (windowSlideSize && !showsInFullScreen() && windowSlideSize->width > 0 && windowSlideSize->height > 0) {
    size = *windowSlideSize;
  } else {
    const std::optional<ODSlideScreen> s = slideScreenOf(screen);
    if (s) size = CGSizeMake(s->width, s->height);
  }
  // The move-folders bar takes its height off the bottom of the slide area.
  if (showsMoveFolders() && size.height > kMoveFoldersBarHeight) size.height -= kMoveFoldersBarHeight;
  return size;
}

// A missing screen or a ratio of zero or less gives 1, so sizes multiplied by this factor never
// collapse to nothing.
double ODSlideShowController::backingScaleFactor() const {
  const std::optional<ODSlideScreen> s = slideScreenOf(screen);
  return s && s->devicePixelRatio > 0 ? s->devicePixelRatio : 1.0;
}

// The size is in pixels: a slide area of 1440 by 900 points at a factor of 2 asks for 2880 by
// 1800. With reduced opening off, the slide area plays no part.
CGSize ODSlideShowController::previewSize() const {
  if (!openReducedInSlideShow()) return CGSizeMake(10000, 10000);
  const CGSize points = slideSize();
  return CGSizeMake(points.width * backingScaleFactor(), points.height * backingScaleFactor());
}

// The current index must already stand on this path, because generateImages reports on the current
// slide and not on the path given here. If that slide is still loading, the path waits in
// fileToShow_ until loadDidEnd shows it.
void ODSlideShowController::showSlideAtPath(const std::string& path) {
  if (generateImages()) {
    fileToShow_ = path;
    return;
  }
  // Drops an earlier wait, so that a load ending late does not put its slide over this one.
  fileToShow_.reset();
  processImageAtPath(path);
}

// Answers whether the current slide still has to be waited for; missing neighbours do not count.
// Loads are requested before the cache is trimmed, and the trimming runs for an empty list too,
// where it drops every entry.
bool ODSlideShowController::generateImages() {
  // Signed numbers, as c - 2 goes below zero at the start of the list.
  const auto n = static_cast<std::ptrdiff_t>(files.size());
  const auto c = static_cast<std::ptrdiff_t>(currentSlideIndex_);
  bool currentMissing = false;
  if (currentSlideIndex_ != kODSlideNotFound && n > 0) {
    // The current slide first, so that its load is queued ahead of its neighbours'.
    for (const std::ptrdiff_t j : {c, c - 2, c - 1, c + 1, c + 2}) {
      std::ptrdiff_t i = j;
      if (j < 0) {
        // Neighbours before the first slide come from the end of the list, whether or not the show
        // repeats. With five files and c = 0, the positions -2 and -1 become 3 and 4. With three
        // files they become 1 and 2, which the loop meets again as c + 1 and c + 2;
        // generateImageAtPath starts no second load for them.
        if (n < 3) continue;
        i = n + j;
        if (i < 0) continue;
      } else if (j >= n) {
        // Past the end the list wraps only when the show repeats: with five files and c = 4,
        // positions 5 and 6 become 0 and 1.
        if (n < 3 || !repeatsSlideShow()) continue;
        i = j % n;
      }
      const bool missing = generateImageAtPath(files[std::size_t(i)], std::size_t(i), j == c);
      if (j == c) currentMissing = missing;
    }
  }
  cleanUnusedCache();
  return currentMissing;
}

// True means that the slide is not in the cache, whether its load starts now or is already under
// way. A load under way keeps the priority it was queued with. The path must enter filesToLoad_
// before the load starts, since loadDidEnd ignores results for paths not listed there.
bool ODSlideShowController::generateImageAtPath(const std::string& path, std::size_t listIndex, bool currentSlide) {
  if (hasCachedSlideForPath(path)) return false;
  if (!isLoadingImageForPath(path)) {
    filesToLoad_.push_back(path);
    loadImageWithPath(path, listIndex, currentSlide);
  }
  return true;
}

bool ODSlideShowController::hasCachedSlideForPath(const std::string& path) const {
  return std::any_of(slidesCachedInfo_.begin(), slidesCachedInfo_.end(),
                     [&](const ODSlideCacheEntry& e) { return e.path == path; });
}

bool ODSlideShowController::isLoadingImageForPath(const std::string& path) const {
  return std::find(filesToLoad_.begin(), filesToLoad_.end(), path) != filesToLoad_.end();
}

// Takes a snapshot of the sizes and the position in the list, so the background load need not read
// the controller. The picture and the metadata text are filled in later by the load.
ODSlideInfo ODSlideShowController::slideInfoForPath(const std::string& path, std::size_t listIndex) const {
  ODSlideInfo slide;
  slide.path = path;
  const CGSize points = slideSize();
  slide.slideWidth = points.width;
  slide.slideHeight = points.height;
  slide.backingScaleFactor = backingScaleFactor();
  slide.filesLocation = listIndex < files.size() ? listIndex : kODSlideInfoNotFound;
  slide.filesCount = files.size();
  return slide;
}

std::shared_ptr<ODImageDocumentDataBridge> ODSlideShowController::loadSlidePreview(const std::string& readPath,
                                                                                  CGSize size, LeftOutFiles* leftOut) {
  // Every frame of an animation: its slide plays them as a movie.
  ODDictionaryUserDefaults options;
  options.setBool(false, "ODLoadOnlyFirstFrame");
  return ODLoaderBridge::selectionPreviewDataForURL(readPath, leftOut, &options, size);
}

std::optional<ODSlideCacheEntry> ODSlideShowController::brokenPictureSlide(ODSlideInfo slideInfo,
                                                                           const ODSlideGenerationInfo& generationInfo) {
  // A quarter of the slide's shorter side, but at least 64: a slide of 1440 by 900 gives 225, one
  // of 200 by 160 gives 64 instead of 40.
  const double side = std::max(64.0, std::min(slideInfo.slideWidth, slideInfo.slideHeight) / 4);
  CGPtr<CGImage> mark(ODPreviewLoader::newBrokenPictureIcon(slideInfo.path, CGSizeMake(side, side), false));
  if (!mark) return std::nullopt;
  // The image must be set before the slide is rendered from slideInfo. The entry takes over
  // ownership of the mark only after that.
  slideInfo.setImage(mark.get());
  ODSlideCacheEntry entry;
  entry.destinationSlide = slideInfo.slideImageWithGenerationInfo(generationInfo);
  if (!entry.destinationSlide) return std::nullopt;
  entry.slideImage = std::move(mark);
  entry.path = slideInfo.path;
  return entry;
}

// Everything the load needs from the controller is read here, before the dispatch. The background
// block uses only these copies and reaches the controller again through loadDidEnd on the main
// thread.
void ODSlideShowController::loadImageWithPath(const std::string& path, std::size_t listIndex, bool currentSlide) {
  requestedLoads_.push_back(path);
  const CGSize size = previewSize();
  ODSlideInfo slide = slideInfoForPath(path, listIndex);
  // Only the reading follows an alias. The entry keeps the path as listed, because the cache,
  // filesToLoad_ and the file list are all searched by that path.
  const std::string readPath = isFileAliasAtPath(path) ? resolvedPath(path) : path;
  // Lets loadDidEnd recognise a load that began before the last clearSlideCache.
  const std::uint64_t generation = loadGeneration_;
  // A weak reference, so a pending load does not keep a closed show alive; its result is then
  // dropped.
  const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
  // The load keeps its own copy of the settings: a refresh meanwhile changes only later slides.
  ODSlideGenerationInfo settings = slideGenInfo;
  dispatchBackground(currentSlide ? ODBackgroundPriority::normal : ODBackgroundPriority::low,
                     [weak, readPath, path, size, slide = std::move(slide), settings = std::move(settings),
                      generation]() mutable {
                       logSlideShowDebugMessage("<<<<< Loading image is working >>>>>");
                       LeftOutFiles leftOut;
                       std::shared_ptr<ODImageDocumentDataBridge> data = loadSlidePreview(readPath, size, &leftOut);
                       if (data) {
                         // The conversion is applied to the loaded data ahead of the enhancement
                         // and the rendering, so both work on the converted picture. Other mode
                         // values leave the data as it is.
                         switch (settings.convert3DMode) {
                           case 1:
                             data->applyEffectsConvertTo1080pFramePacking();
                             break;
                           case 2:
                             data->applyEffectsConvertToInterleaved(true);
                             break;
                           case 3:
                             data->applyEffectsConvertToHSBS();
                             break;
                           default:
                             break;
                         }
                         if (settings.enhanceWithVelcronInSlideShow) optimizeImageDataWithVelcron(data);
                       }
                       logSlideShowDebugMessage("<<<<< Loading image is finished >>>>>");
                       // The slide is passed as a copy here, because the broken picture below may
                       // still need it.
                       std::optional<ODSlideCacheEntry> entry =
                           data ? generateSlideInfoForImageData(data, slide, settings) : std::nullopt;
                       // The mark stands in only when the loader has noted something left out.
                       // Without such a note the entry stays empty, and loadDidEnd takes the file
                       // off the list.
                       if (!entry && !leftOut.empty()) {
                         std::fprintf(stderr, "[OD] %s\n", leftOut.notice().c_str());
                         entry = brokenPictureSlide(std::move(slide), settings);
                       }
                       // The document is let go here on the background queue, so it does not stay
                       // in memory while the result waits for the main thread. A movie lives on
                       // through the entry's own shared pointer.
                       data.reset();
                       // An empty result is delivered too; otherwise the path would stay in
                       // filesToLoad_ and a slide waiting for it would never move on.
                       performOnMainThread([weak, path, generation, entry = std::move(entry)]() mutable {
                         if (const auto show = weak.lock()) show->loadDidEnd(path, generation, std::move(entry));
                       });
                     });
}

// Always answers an object: without coordinates it still carries the title, and the address is
// asked for only when there are coordinates.
std::shared_ptr<const ODSlideLocation> ODSlideShowController::slideLocationOfData(ODImageDocumentDataBridge& data) {
  auto location = std::make_shared<ODSlideLocation>();
  double latitude = 0, longitude = 0, altitude = 0, distance = 0, bearing = 0, direction = 0, pitch = 0, roll = 0;
  bool altitudeValid = false, extended = false;
  location->hasGPSCoordinate = readEXIFGPSDetails(data.exifDataPtr(), &latitude, &longitude, &altitudeValid, &altitude,
                                                  &extended, &distance, &bearing, &direction, &pitch, &roll);
  if (location->hasGPSCoordinate) {
    // The sign moves into the direction fields: a latitude of -33.9 is stored as 33.9 with dir1 =
    // 2, and zero counts as positive with 1.
    location->latitude = std::fabs(latitude);
    location->longitude = std::fabs(longitude);
    location->dir1 = latitude < 0 ? 2 : 1;
    location->dir2 = longitude < 0 ? 2 : 1;
    if (altitudeValid) location->altitude = altitude;
    // Distance, tilt and azimuth keep their initial values unless the extended details were read;
    // bearing and roll are read but not passed on.
    if (extended) {
      location->distance = distance;
      location->tilt = pitch;
      location->azimuth = direction;
    }
    if (data.isLocationDataAvailable()) location->address = data.getLocationData();
  }
  location->title = data.imageFileName();
  return location;
}

// An empty result means that the data makes no slide, be it for a movie without video, a missing
// picture or a failed rendering. The caller then decides between the broken picture and leaving
// the file out.
std::optional<ODSlideCacheEntry> ODSlideShowController::generateSlideInfoForImageData(
    const std::shared_ptr<ODImageDocumentDataBridge>& data, ODSlideInfo slideInfo,
    const ODSlideGenerationInfo& generationInfo) {
  if (!data) return std::nullopt;
  // A sound file opens as a movie without a picture: it is no slide (it may be the
  // sound beside one).
  if (const std::shared_ptr<QTMovie> movie = data->movie(); movie && movie->movie()) {
    // The movie lock covers only the question about video and is released before the picture is
    // made.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    if (!movie->movie()->hasVideo()) return std::nullopt;
  }
  CGPtr<CGImage> picture(data->newReadyToDrawImage());
  if (!picture) return std::nullopt;
  logSlideShowDebugMessage("succeed");
  logSlideShowDebugMessage("<--");
  ODSlideCacheEntry entry;
  entry.metadataInfo = ODExifHelper::slideShowMetadataInfoFromData(data->docData().get());
  // Without metadata the text keeps its initial value and the slide is still made.
  if (entry.metadataInfo) entry.metadata = generationInfo.getMetadataString(*entry.metadataInfo);
  entry.location = slideLocationOfData(*data);
  // The text and the picture must both be in slideInfo before the next rendering call, which works
  // from what it holds at that moment.
  slideInfo.metaData = entry.metadata;
  slideInfo.setImage(picture.get());
  entry.destinationSlide = slideInfo.slideImageWithGenerationInfo(generationInfo);
  if (!entry.destinationSlide) return std::nullopt;
  entry.slideImage = std::move(picture);
  entry.path = slideInfo.path;
  entry.movie = data->movie();
  // An animation's frames play as a movie made from them.
  if (!entry.movie && data->isFilmFile()) entry.movie = data->movieFromAnimation();
  // The frame comes from the same slide info and settings as the rendered slide, so the movie's
  // place agrees with the still picture's.
  if (entry.movie) entry.movieFrame = slideInfo.placement(generationInfo).drawn;
  return entry;
}

void ODSlideShowController::optimizeImageDataWithVelcron(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Only still pictures of 32 bits per pixel are enhanced; movies, animations and other depths
  // pass through unchanged.
  if (!data || data->bitsPerPixel() != 32 || data->movie() || data->isFilmFile()) return;
  CGPtr<CGContext> context(data->newImageContext());
  if (context) applyVelcronAutoEnhancement(context.get());
}

// Runs on the main thread for each load whose controller still exists. The generation is needed
// besides the path: after a clear-out the same path may be loading again, and only the number
// tells the old result from the new one. A load begun at generation 4 is dropped once the counter
// stands at 5, even if its path is listed again.
void ODSlideShowController::loadDidEnd(const std::string& path, std::uint64_t generation,
                                       std::optional<ODSlideCacheEntry> entry) {
  // A stop or a clear-out since the load began: the result belongs to nothing now.
  if (isStopped_ || generation != loadGeneration_ || !isLoadingImageForPath(path)) return;
  filesToLoad_.erase(std::find(filesToLoad_.begin(), filesToLoad_.end(), path));
  if (entry) {
    // Remembers that at least one file gave a slide, so a list that runs empty later ends the show
    // without the alert.
    selectedPathHasImages = true;
    slidesCachedInfo_.push_back(std::move(*entry));
  } else {
    std::fprintf(stderr, "[OD] The slide show leaves out %s: it could not be loaded\n", path.c_str());
    removeFromList(path);
  }
  // Also runs after a failure: the path is then off the list, and processImageAtPath moves on to
  // another slide or stops the show.
  if (fileToShow_ && *fileToShow_ == path) {
    // Cleared before the call, which may lead to a new wait that a later reset would wipe out.
    fileToShow_.reset();
    processImageAtPath(path);
  }
}

// A path no longer in the list leads on to another slide while some remain or the list repeats,
// and otherwise ends the show. A listed path is shown only if its slide is in the cache; without
// one the call changes nothing.
void ODSlideShowController::processImageAtPath(const std::string& path) {
  if (isPathInvalid(path)) {
    if (!remainedFiles.empty() || (!files.empty() && repeatsSlideShow())) {
      // The entry after the removed one took its place; past the end the pass goes on
      // where it stands (the start of a repeating list).
      if (currentSlideIndex_ >= files.size())
        setCurrentSlideIndex(remainedFiles.empty() ? 0 : slideIndexOfPath(files, remainedFiles.front()));
      showCurrentSlide();
      return;
    }
    if (!selectedPathHasImages && host_) host_->showAlertWithNoSupportedFiles(*this);
    stopSlideShow(true);
    return;
  }
  const auto entry = std::find_if(slidesCachedInfo_.begin(), slidesCachedInfo_.end(),
                                  [&](const ODSlideCacheEntry& e) { return e.path == path; });
  if (entry == slidesCachedInfo_.end()) return;
  // The index is set from the path, so for a path listed twice it becomes the first position.
  setCurrentSlideIndex(slideIndexOfPath(files, path));
  if (const auto at = std::find(remainedFiles.begin(), remainedFiles.end(), path); at != remainedFiles.end())
    remainedFiles.erase(at);
  if (entry->movie && entry->movie->movie()) {
    // A movie slide plays from its start each time it is shown (a cached one may have
    // been left at its end); other users of movie files wait meanwhile.
    ODGlobalLockScope movieLock(ODGlobalLock::movieLock());
    // The time is set under the movie lock, which is held until the loop setting below is done.
    entry->movie->movie()->setCurrentTime({0, kMovieTimeScale, 0});
    // The extension includes its dot and is compared in upper case, so "clip.gif" gives ".GIF".
    // The unsigned parameter matters, as toupper is undefined for negative character values.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    // Set on each showing, also to false, so a changed preference reaches a movie already in the
    // cache.
    entry->movie->setLoops(extension == ".GIF" &&
                           UserDefaults::standardUserDefaults().boolForKey("ODSlideshowLoopGIFAnimations"));
  }
  // Read before the presentation begins, because the steps for the first slide further down need
  // the state from before it.
  const bool firstSlide = !hasSlideView_;
  beginPresentation(*entry);
  // The entry still lies in the cache here, so none of the calls up to the palette update may
  // remove it from there.
  if (host_) host_->presentSlide(*this, *entry);
  updateMetadataPalettes(entry->metadataInfo, entry->location);
  schedulePresentationTimers();
  if (firstSlide) setUpToolbar();
  // The first slide brings back the file list palette left open by the last show.
  if (firstSlide && isShared && host_ && !host_->isFileListPaletteVisible() &&
      UserDefaults::standardUserDefaults().boolForKey(visibilityStateKeyForPalette(kODFileListPaletteFrameName)))
    executeHideShowFileList();
  // And the metadata and map palettes, in that order.
  if (firstSlide && isShared && host_) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!host_->isMetadataListPaletteVisible() &&
        defaults.boolForKey(visibilityStateKeyForPalette(kODMetadataListPaletteFrameName)))
      metadataList();
    if (!host_->isMapPaletteVisible() && defaults.boolForKey(visibilityStateKeyForPalette(kODMapPaletteFrameName)))
      map();
  }
  invalidateControls();
}

bool ODSlideShowController::isPathInvalid(const std::string& path) const {
  return std::find(files.begin(), files.end(), path) == files.end();
}

// Each occurrence of the path goes from both lists, but the current index is left alone. That is
// why processImageAtPath checks for an index past the end.
void ODSlideShowController::removeFromList(const std::string& path) {
  if (isPathInvalid(path)) return;
  std::erase(remainedFiles, path);
  std::erase(files, path);
  updateFileListPalette();
}

// Keeps the entries within two places of the current slide and drops the rest, including those
// whose path has left the list. An unset current index counts as 0.
void ODSlideShowController::cleanUnusedCache() {
  const auto n = static_cast<std::ptrdiff_t>(files.size());
  const auto c = static_cast<std::ptrdiff_t>(currentSlideIndex_ == kODSlideNotFound ? 0 : currentSlideIndex_);
  const bool repeats = repeatsSlideShow();
  // The paths are gathered first, since erasing entries inside the loop would invalidate its
  // iteration.
  std::vector<std::string> evicted;
  for (const ODSlideCacheEntry& e : slidesCachedInfo_) {
    const std::size_t index = slideIndexOfPath(files, e.path);
    bool far = true;
    if (index != kODSlideNotFound) {
      const auto i = static_cast<std::ptrdiff_t>(index);
      // A repeating list is measured around its ends too. With ten files and c = 9, index 1 is 8
      // away directly but 1 + 10 - 9 = 2 across the end, so it stays; without repeating it goes.
      far = std::abs(i - c) > 2 && (!repeats || (std::abs(i + n - c) > 2 && std::abs(c + n - i) > 2));
    }
    if (far) evicted.push_back(e.path);
  }
  for (const std::string& path : evicted)
    std::erase_if(slidesCachedInfo_, [&](const ODSlideCacheEntry& e) { return e.path == path; });
}

// Running loads are not cancelled. The raised generation makes loadDidEnd ignore their results,
// and the emptied filesToLoad_ lets the same paths be requested again at once.
void ODSlideShowController::clearSlideCache() {
  slidesCachedInfo_.clear();
  filesToLoad_.clear();
  fileToShow_.reset();
  ++loadGeneration_;
}

}  // namespace od
