/*
 * Documents leave here as QuickTime movies or PICS files, and numbered frame files are joined into
 * a movie. Both document exports walk through an animation by selecting one frame after the other,
 * which makes it the current image, and select the formerly shown frame again at the end. Movie
 * writing runs under the movie lock and PICS writing under the resource fork lock. Results travel
 * as OSErr codes, where a cancel has its own value so that it ends the save without an error
 * report.
 */
#include "Backend/Formats/Save/MovieExport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr OSType kPICSFilm = FOUR_CHAR_CODE("PICS");
constexpr OSType kPICTResource = FOUR_CHAR_CODE("PICT");
constexpr SInt16 kFirstPICTResource = 128;
constexpr std::size_t kMaxPathBytes = 2048;

// Every loop over BildArr takes its bound from here, so a missing table gives 0 and a count
// outside the table's range is clamped.
SInt64 frameCountOf(const T_BildRecS* r) {
  return r->FilmPtr ? std::clamp<SInt64>(r->FilmBilderAnz, 0, kMaxFilmFrames) : 0;
}

/// Frames whose transparency is on get it painted in: an indexed frame's transparent
/// index becomes 255, any other frame is redrawn over white without its key colour.
void flattenFrameTransparency(ODDocumentData* document) {
  T_BildRecS* r = document->bildPtr();
  for (SInt64 i = 0; i < frameCountOf(r); ++i) {
    T_FrameRecS& frame = r->FilmPtr->BildArr[i];
    if (!frame.FrameTransparentAktiv) continue;
    // The flag is cleared because the transparency ends up in the pixels; a second export then
    // finds nothing left to do for this frame.
    frame.FrameTransparentAktiv = 0;
    CGContextRef pixels = frame.frameContext;
    if (!pixels) continue;
    // Indexed frames are kept as 8-bit grey contexts whose bytes are palette indices, so they are
    // changed in place without any colour matching.
    if (ODQIsBitmapContextGray(pixels) && CGBitmapContextGetBitsPerPixel(pixels) == 8) {
      const std::size_t w = CGBitmapContextGetWidth(pixels), h = CGBitmapContextGetHeight(pixels);
      for (std::size_t y = 0; y < h; ++y) {
        UInt8* row = static_cast<UInt8*>(CGBitmapContextGetData(pixels)) + y * CGBitmapContextGetBytesPerRow(pixels);
        for (std::size_t x = 0; x < w; ++x)
          if (row[x] == UInt8(frame.FrameTransparentIndex)) row[x] = 255;
      }
      continue;
    }
    ContextPtr white(ODQCreateBitmapContextLike(pixels, CGBitmapContextGetWidth(pixels),
                                                CGBitmapContextGetHeight(pixels)));
    if (!white) continue;
    // Pixels of the key colour are skipped by the masked copy below, so whatever the new context
    // holds there remains visible. It has to be white before the copy.
    std::memset(CGBitmapContextGetData(white.get()), 0xFF, ODQGetBitmapContextDataSize(white.get()));
    const RGBColor& key = frame.FrameTransparentRGB;
    // The 16-bit components are scaled to the range 0 to 1, for example 65535 to 1.0.
    CGPtr<CGColor> color(CGColorCreateGenericRGB(key.red / 65535.0, key.green / 65535.0, key.blue / 65535.0, 1));
    const CGRect whole = ODQGetBitmapContextBounds(pixels);
    ODQCopyContextRectMaskingColor(pixels, white.get(), nullptr, color.get(), whole, whole);
    setFilmFrameContext(document, i, white.get());
  }
}

/// Copies the current image into the work context and adds it to the movie.
bool addCurrentImage(ODDocumentData* document, CGContextRef work, MovieWriter* movie, SInt64 duration) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  const CGRect whole = ODQGetBitmapContextBounds(work);
  // The work context is shared by all frames, so it is whitened before each one; otherwise the
  // previous frame could show through where the copy leaves pixels untouched.
  std::memset(CGBitmapContextGetData(work), 0xFF, ODQGetBitmapContextDataSize(work));
  // The image's whole bounds are mapped onto the whole work context, because each movie frame must
  // have the movie's size.
  ODQCopyContextRect(image, work, nullptr, ODQGetBitmapContextBounds(image), whole);
  return movie->addFrame(static_cast<const UInt8*>(CGBitmapContextGetData(work)), CGBitmapContextGetBytesPerRow(work),
                         duration, kMovieFrameQuality);
}

// An empty result means the name cannot be used: the folder has no path, the name is empty or
// contains a slash, or the joined path is longer than 2048 bytes. Both movie functions check for
// it before they create a writer.
std::string joinPath(const FSRef* folder, const std::string& name) {
  std::string path = POSIXPathOfFSRef(folder);
  if (path.empty() || name.empty() || name.find('/') != std::string::npos) return {};
  if (path.back() != '/') path += '/';
  path += name;
  return path.size() > kMaxPathBytes ? std::string() : path;
}

}  // namespace

// The product is formed in 64 bits, so a large delay cannot overflow. Division rounds down: 100 ms
// gives 60, 33 ms gives 19, and 1 ms gives 0, which is raised to 1 so that no frame has a zero
// duration.
SInt64 movieDurationForDelay(SInt32 milliseconds) { return std::max<SInt64>(1, 6 * SInt64(milliseconds) / 10); }

int codecQualityForIndex(SInt64 index) {
  static constexpr int kQualities[] = {1024, 1023, 0, 256, 512, 768};
  return index >= 0 && index < 6 ? kQualities[index] : 512;
}

std::string temporaryFramePath(SInt64 index) {
  char name[32];
  // Four digits are a minimum and not a limit: 7 becomes od0007.TIFF and 12345 becomes
  // od12345.TIFF. Even the longest 64-bit number fits into the 32 bytes.
  std::snprintf(name, sizeof name, "od%04ld.TIFF", long(index));
  return makeTemporaryFolderPath() + "/" + name;
}

OSErr exportDocumentToMovie(ODBContextManager* /*context*/, ODDocumentData* document, MovieWriter* movie,
                            ProgressReporter* progress) {
  if (!document || !movie) return 0;
  T_BildRecS* r = document->bildPtr();
  if (r->Breite <= 0 || r->Hoehe <= 0) return 0;
  ContextPtr work(ODQCreateXRGBBitmapContext(std::size_t(r->Breite), std::size_t(r->Hoehe)));
  if (!work) return 0;
  const bool animation = isFrameAnimationFilm(document);
  if ((animation || r->FilmTyp == kPICSFilm) && r->FilmPtr) {
    // This must come before the first selection, since selecting a frame makes its pixels the
    // current image that is then copied.
    flattenFrameTransparency(document);
    const SInt16 current = r->FilmAktBild;
    const SInt64 count = frameCountOf(r);
    OSErr result = 0;
    for (SInt64 i = 0; i < count && result == 0; ++i) {
      selectFilmFrame(document, i);
      // Animation frames each carry their own delay, while a PICS film has one delay for the whole
      // document.
      const SInt32 delay = animation ? r->FilmPtr->BildArr[i].DelayZeit : r->DelayZeit;
      if (!addCurrentImage(document, work.get(), movie, movieDurationForDelay(delay))) result = 1;
      else if (reportProgressAndCheckCancel(progress, SInt32(100 * (i + 1) / count))) result = kSaveCancelled;
    }
    // Reached after a failure or a cancel as well, so the user's shown frame is selected again in
    // each case.
    selectFilmFrame(document, current);
    return result;
  }
  // A single image (pages are exported one by one by the page loader): 0.1 s.
  return addCurrentImage(document, work.get(), movie, 60) ? 0 : 1;
}

bool saveDocumentAsMovie(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                         const std::string& name, int reportMode, ProgressReporter* progress, FSRef* outRef,
                         const T_SavePrefsRecS* savePrefs) {
  if (!document) return false;
  const std::string path = joinPath(folder, name);
  const T_BildRecS* r = document->bildPtr();
  // This value survives only if the path is empty, so an unusable name is reported as a bad name.
  OSErr result = bdNamErr;
  if (!path.empty()) {
    // The lock covers creating, filling and finishing the movie. At the end of the block the
    // writer is destroyed first and the lock released after it, before the icon resources are
    // written into the file.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    std::unique_ptr<MovieWriter> movie = MovieWriter::create(path, int(r->Breite), int(r->Hoehe));
    result = movie ? exportDocumentToMovie(context, document, movie.get(), progress) : OSErr(ioErr);
    // An unfinished movie is dropped: an existing file of the name stays as it was.
    if (result == 0 && !movie->finish()) result = ioErr;
  }
  FSRef file{};
  if (result == 0 && makeFSRefForNamedChild(folder, name, &file) == noErr) {
    result = writeIconResourcesForDocument(context, document, false, reportMode, &file, savePrefs);
    if (outRef) *outRef = file;
  }
  // A cancel is not reported, yet the function still returns false for it.
  if (result != 0 && result != kSaveCancelled) reportFileError(context, result, "", reportMode);
  return result == 0;
}

bool saveDocumentAsPICS(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                        const std::string& name, bool append, SInt16 resourceNumber, int reportMode,
                        ProgressReporter* progress, FSRef* outRef) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // Held until the function returns, so reading the film's original file, deleting the old file
  // and writing the new one form one step for other users of this lock.
  ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
  FSRef file{};
  OSErr error = noErr;
  // A new file's frames are all made before the old file goes: a failure keeps it, and
  // a PICS film saved over the file it came from still finds its frames there.
  std::vector<ResourceToWrite> resources;
  ResourceMapFile* fork = nullptr;
  SInt64 first = 0;
  if (append) {
    error = makeFSRefForNamedChild(folder, name, &file);
    if (error == noErr) error = openResourceMapFile(&file, fsRdWrPerm, &fork);
    if (error == noErr) {
      if (resourceNumber == kAppendPICSFrame) {
        // PICT resources are numbered from 128 without gaps, so their count is the next free
        // index: three frames occupy 128 to 130, and the new one becomes 131.
        first = countResourcesInMapFile(fork, kPICTResource);
      } else {
        // A given number replaces that frame: 130 means index 2, and the old resource is removed
        // so that the new picture can take its number. Numbers below 128 give a negative index,
        // which addPicture refuses.
        first = resourceNumber - kFirstPICTResource;
        removeResourceFromMapFile(fork, kPICTResource, resourceNumber);
      }
    }
  }
  // One frame as resource 128 + index; a number past the 16-bit range is refused.
  const auto addPicture = [&](SInt64 index, bool useSelection) -> OSErr {
    const SInt64 id = kFirstPICTResource + index;
    // The highest usable index is 32639, which gives resource 32767; one more would no longer fit
    // into SInt16.
    if (index < 0 || id > 32767) return paramErr;
    Handle pict = createPICTHandleFromDocument(context, document, useSelection, false);
    if (!pict) return memFullErr;
    const UInt8* bytes = reinterpret_cast<const UInt8*>(*pict);
    // The bytes are copied out of the handle, so it can be disposed of right away and the resource
    // list owns its data.
    resources.push_back({kPICTResource, SInt16(id), "", std::vector<UInt8>(bytes, bytes + GetHandleSize(pict))});
    DisposeHandle(pict);
    return noErr;
  };
  if (error == noErr) {
    if (isFrameAnimationFilm(document) && r->FilmPtr) {
      const SInt16 current = r->FilmAktBild;
      const SInt64 count = frameCountOf(r);
      for (SInt64 i = 0; i < count && error == noErr; ++i) {
        selectFilmFrame(document, i);
        error = addPicture(first + i, false);
        if (error == noErr && reportProgressAndCheckCancel(progress, SInt32(100 * (i + 1) / count)))
          error = kSaveCancelled;
      }
      selectFilmFrame(document, current);
    } else if (r->FilmTyp != kPICSFilm || append) {
      // A plain image, or any document without an animation that is appended, contributes just its
      // current image.
      error = addPicture(first, false);
    } else {
      // A PICS film saved anew: the shown frame from the image, the others unchanged
      // from the file the film came from.
      error = addPicture(r->FilmAktBild, false);
      ResourceMapFile* original = nullptr;
      if (error == noErr && openResourceMapFile(&r->FilmRef, fsRdPerm, &original) == noErr) {
        for (SInt64 i = 0; i < frameCountOf(r) && kFirstPICTResource + i <= 32767; ++i) {
          // This frame was already added from the image, which may have been edited since; taking
          // it from the file too would give two resources with one number.
          if (i == r->FilmAktBild) continue;
          if (const ResourceToWrite* e = findResourceInMapFile(original, kPICTResource, SInt16(kFirstPICTResource + i)))
            resources.push_back({kPICTResource, e->id, "", e->data});
        }
        closeResourceMapFile(&original);
      }
    }
  }
  // The delay belongs to the file as a whole, so appending a frame behind the last one leaves the
  // stored value alone. The resource has eight bytes: the delay in the first four, zeros in the
  // rest.
  if (error == noErr && resourceNumber != kAppendPICSFrame) {
    std::vector<UInt8> time(8, 0);
    const SInt32 delay = r->DelayZeit;
    std::memcpy(time.data(), &delay, sizeof delay);  // host byte order, as the format keeps it
    resources.push_back({FOUR_CHAR_CODE("time"), 128, "Delay between PICTs", std::move(time)});
  }
  if (error == noErr && !append) {
    // From here on the old file is gone, so this step must stay behind the creation of all
    // resources and the reading of the original film.
    deleteNamedChild(folder, name);
    error = createResourceFileWithTypeAndCreator(folder, name, kApplicationCreator, kPICSFilm, &file);
    if (error == noErr) error = openResourceMapFile(&file, fsRdWrPerm, &fork);
  }
  for (const ResourceToWrite& p : resources)
    if (error == noErr) error = addResourceToMapFile(fork, p.type, p.id, p.name, p.data.data(), p.data.size());
  if (fork && error != noErr) fork->changed = false;  // a failed save leaves the fork as it was
  const OSErr closed = closeResourceMapFile(&fork);
  // An error on closing makes the save fail, but it does not hide an earlier one.
  if (error == noErr) error = closed;
  if (outRef) *outRef = file;
  if (error != noErr && error != kSaveCancelled) reportFileError(context, error, name, reportMode);
  return error == noErr;
}

bool buildMovieFromFrameFiles(const FSRef* folder, const std::string& name, SInt64 count, SInt64 defaultDuration,
                              SInt64 qualityIndex, const std::vector<SInt64>* durations) {
  const std::string path = joinPath(folder, name);
  if (path.empty()) return false;
  ODGlobalLockScope lock(ODGlobalLock::movieLock());
  std::unique_ptr<MovieWriter> movie;
  ContextPtr work;
  bool ok = true;
  for (SInt64 k = 0; k < count; ++k) {
    const std::string framePath = temporaryFramePath(k);
    CGPtr<CGImage> image(ODCreateImageFromFile(framePath));
    // The frame file is removed as soon as it has been read, and also when it could not be
    // decoded, so skipped frames leave no file behind.
    unlink(framePath.c_str());
    // An unreadable frame is left out, but k still counts it, so the later frames keep the
    // durations meant for them.
    if (!image) continue;
    if (!movie) {
      // The first frame decides the movie's size.
      const std::size_t w = CGImageGetWidth(image.get()), h = CGImageGetHeight(image.get());
      movie = MovieWriter::create(path, int(w), int(h));
      work = ContextPtr(ODQCreateXRGBBitmapContext(w, h));
      if (!movie || !work) return false;
    }
    // Later frames are stretched to the first one's size. White is laid down first, so transparent
    // parts of a frame appear white and not as the frame before.
    std::memset(CGBitmapContextGetData(work.get()), 0xFF, ODQGetBitmapContextDataSize(work.get()));
    CGContextDrawImage(work.get(), ODQGetBitmapContextBounds(work.get()), image.get());
    const SInt64 duration =
        durations && k < SInt64(durations->size()) ? (*durations)[std::size_t(k)] : defaultDuration;
    // The call stands before ok on purpose: after a failed frame the loop still goes on adding
    // frames and removing their files, while the failure is remembered.
    ok = movie->addFrame(static_cast<const UInt8*>(CGBitmapContextGetData(work.get())),
                         CGBitmapContextGetBytesPerRow(work.get()), duration, codecQualityForIndex(qualityIndex)) &&
         ok;
  }
  // Without a single readable frame there is no writer, and the result is false.
  return movie && movie->finish() && ok;
}

}  // namespace od
