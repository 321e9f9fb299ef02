/*
 * Turns a movie file into a document whose image is one drawn frame, and redraws that image for
 * other times. openMovieDocument attaches the movie, sizes the image from it and draws the first
 * frame through the same render functions that serve later redraws. The movie lock guards the
 * opening and the reading of times and frames. A document without a movie is left untouched by the
 * render functions.
 */
#include "Backend/Formats/Open/MovieDocuments.h"

#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"

namespace od {
namespace {

// Marks a file that gave no usable movie. openMovieDocument then returns false without a report
// and leaves errorReported at 0.
constexpr OSErr kMovieNotOpened = -39;

Movie* movieOf(ODDocumentData* document) {
  const auto& m = document ? document->movie() : nullptr;
  return m ? m->movie() : nullptr;
}

}  // namespace

// Copies the frame under the movie lock and draws it after this scope has let go. Without a frame
// or an image context it returns before the white fill, so the earlier pixels stay.
void renderMovieFrameAtTime(ODDocumentData* document, const MovieTime& time) {
  if (!movieOf(document)) return;
  CGPtr<CGImage> image;
  {
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    Movie* movie = movieOf(document);
    // Used for the log line only; a time scale of 0 gives 0 and avoids the division. A time of 60
    // / 600 is logged as 0.10 seconds.
    const double seconds = time.timeScale > 0 ? double(time.timeValue) / time.timeScale : 0;
    logDebugMessage("[OD] Copying frame at time: %.2lf seconds, %ld / %ld", seconds, long(time.timeValue),
                    long(time.timeScale));
    image = CGPtr<CGImage>(movie->copyFrameImageAtTime(time));
  }
  CGContextRef context = getCurrentImageContext(document);
  if (!image || !context) return;
  const CGRect bounds = ODQGetBitmapContextBounds(context);
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, bounds);
  ODQDrawImageInBands(context, image.get(), bounds);
}

// Only the time is read in this lock scope; the drawing takes the lock for itself.
void renderCurrentMovieFrame(ODDocumentData* document) {
  MovieTime now;
  {
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    Movie* movie = movieOf(document);
    if (!movie) return;
    now = movie->currentTime();
  }
  renderMovieFrameAtTime(document, now);
}

bool openMovieDocument(ODBContextManager* context, ODDocumentData* document, const FSRef* file, int reportMode,
                       UInt8* errorReported) {
  if (errorReported) *errorReported = 0;
  if (!document || !file) return false;
  T_BildRecS* r = document->bildPtr();
  OSErr error = noErr;
  bool opened = false;
  {
    // Held from the opening to the first drawn frame. The render functions called below take the
    // same lock again, so it must admit a second entry by the thread that holds it.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    std::shared_ptr<Movie> movie = Movie::open(POSIXPathOfFSRef(file));
    document->setMovie(movie ? std::make_shared<QTMovie>(movie) : nullptr);
    // A sound-only movie has no picture: its document holds one white pixel, which no
    // frame ever replaces. Only the user's own opens (report modes 0 and 5) take one:
    // batches, previews and shows want pictures and pass over sound files.
    const bool soundOnly =
        movie && !movie->hasVideo() && movie->hasSound() && (reportMode == 0 || reportMode == 5);
    if (movie && ((movie->width() > 0 && movie->height() > 0) || soundOnly)) {
      startLoadTiming(document);
      const int width = soundOnly ? 1 : movie->width(), height = soundOnly ? 1 : movie->height();
      setImageDimensions(document, width, height);
      // Size and depth are set before the bitmap is made, because createContextLikeDocument takes
      // the document as its model.
      r->BitsProPixel = 32;
      CGPtr<CGContext> image(createContextLikeDocument(document, std::size_t(width), std::size_t(height), false));
      if (image && soundOnly) {
        CGContextSetRGBFillColor(image.get(), 1, 1, 1, 1);
        CGContextFillRect(image.get(), ODQGetBitmapContextBounds(image.get()));
      }
      if (image) {
        setCurrentImageContext(document, image.get());
        r->Format = kBlankFourCharCode;
        if (reportMode == 3 || reportMode == 4) {
          const MovieTime d = movie->duration();
          // A duration of 600 / 600 gives the time 60 / 600, a tenth of the way in. The other
          // report modes draw the movie's current time.
          renderMovieFrameAtTime(document, MovieTime{d.timeValue / 10, d.timeScale, 0});
        } else {
          renderCurrentMovieFrame(document);
        }
        cToPascalString("QuickTime - MOV", r->Verfahren);
        opened = true;
      }
      stopLoadTiming(document);
    } else {
      // Detaches the rejected movie, so that movieOf finds none in this document afterwards.
      document->setMovie(nullptr);
      error = kMovieNotOpened;
    }
  }
  if (opened) {
    setDocFileURL(document, POSIXPathOfFSRef(file));
    r->Format = FOUR_CHAR_CODE("MooV");
    // Runs after the movie lock is released, and its answer becomes the result of the open.
    return finishLoadedDocument(context, document, 0, false, reportMode, true);
  }
  if (error != kMovieNotOpened) {
    if (errorReported) *errorReported = 1;
    reportFileError(context, error, getNameStringOfFSRef(file), reportMode);
  }
  return false;
}

}  // namespace od
