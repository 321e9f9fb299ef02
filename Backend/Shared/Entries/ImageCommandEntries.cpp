/*
 * Runs whole-image commands on a document: tiling, bleaching blue strokes, the Velcron and Mordane
 * filters, pupil reduction, export of an animation as a movie and copying of EXIF text. The
 * commands that edit pixels share one pattern: check the input, record an undo step where one
 * applies, change the bitmap memory in place or swap in new contexts, then mark the document
 * changed. The recording has to come before the first pixel changes. The movie and EXIF commands
 * read the document and leave its pixels alone.
 */
#include "Backend/Shared/Entries/ImageCommandEntries.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/RedEye.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/AVFoundation/MovieWriter.h"
#include "Effects/Velcron/FilterContexts.h"
#include "Effects/Velcron/Mordane.h"
#include "Effects/Velcron/Velcron.h"

namespace od {
namespace {

using Context = CGPtr<CGContext>;

/// The tiled copy of a context: every destination row takes its source row h times.
Context tiledContext(CGContextRef source, std::size_t horizontal, std::size_t vertical) {
  const std::size_t width = CGBitmapContextGetWidth(source), height = CGBitmapContextGetHeight(source);
  Context tiled(ODQCreateBitmapContextLike(source, width * horizontal, height * vertical));
  if (!tiled) return tiled;
  // Just the pixel bytes of a row are copied, without the padding a stride may add. Copying whole
  // strides would put gaps between the tiles.
  const std::size_t rowBytes = width * CGBitmapContextGetBitsPerPixel(source) / 8;
  const auto* from = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  auto* to = static_cast<std::uint8_t*>(CGBitmapContextGetData(tiled.get()));
  const std::size_t fromStride = CGBitmapContextGetBytesPerRow(source);
  const std::size_t toStride = CGBitmapContextGetBytesPerRow(tiled.get());
  for (std::size_t y = 0; y < height * vertical; ++y) {
    // The modulo restarts the source for each vertical repeat: with a height of 3, destination row
    // 4 takes source row 1.
    const std::uint8_t* row = from + (y % height) * fromStride;
    std::uint8_t* out = to + y * toStride;
    for (std::size_t j = 0; j < horizontal; ++j) std::memcpy(out + j * rowBytes, row, rowBytes);
  }
  return tiled;
}

// Names the memory layout for the filter from the context's real format and refuses any other. The
// depth in the record must also be 32 or 64, so layout may already be set when false is returned;
// use it after true alone.
bool velcronLayout(ODDocumentData* document, CGContextRef image, int* layout) {
  if (!image) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  if (bits == 32 && CGBitmapContextGetBitsPerComponent(image) == 8) *layout = kVelcronLayoutXRGB8;
  else if (bits == 64 && CGBitmapContextGetBitsPerComponent(image) == 16) *layout = kVelcronLayoutRGBA16;
  else return false;
  const SInt64 recorded = document->bildPtr()->BitsProPixel;
  return recorded == 32 || recorded == 64;
}

/// Runs the Velcron steps over the current layer's rows, after recording the step.
template <typename Steps>
bool runVelcron(ODBContextManager* context, ODDocumentData* document, Steps steps) {
  if (!document) return false;
  CGContextRef image = getCurrentImageContext(document);
  int layout = 0;
  // The format is settled before the undo step is recorded, so a refused picture leaves no step
  // behind.
  if (!velcronLayout(document, image, &layout)) return false;
  registerUndoStep(context, document, kUndoActionVelcron, kUndoPixels, true);
  steps(CGBitmapContextGetData(image), std::int64_t(CGBitmapContextGetBytesPerRow(image)),
        std::int64_t(CGBitmapContextGetWidth(image)), std::int64_t(CGBitmapContextGetHeight(image)), layout);
  // This flag is what getDocVelcronApplied reports; it is set once the steps have run.
  document->bildPtr()->_velcronApplied = 1;
  markDocumentChanged(document);
  return true;
}

}  // namespace

// ---- Repeat and blue strokes -------------------------------------------------------------

bool repeatDocImage(ODBContextManager* context, ODDocumentData* document, SInt32 horizontal, SInt32 vertical) {
  if (!document || horizontal < 1 || vertical < 1) return false;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  const std::int64_t width = std::int64_t(CGBitmapContextGetWidth(image));
  const std::int64_t height = std::int64_t(CGBitmapContextGetHeight(image));
  // The products are taken in 64 bits, as width and height are, so a large repeat count is refused
  // by the limit and does not wrap round first.
  if (width * horizontal > kMaxCanvasSide || height * vertical > kMaxCanvasSide) return false;
  // Image, mask and film frames are all tiled into locals first. A failed allocation at any point
  // therefore returns with the document untouched.
  Context tiled = tiledContext(image, std::size_t(horizontal), std::size_t(vertical));
  if (!tiled) return false;
  Context tiledAlpha;
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    tiledAlpha = tiledContext(alpha, std::size_t(horizontal), std::size_t(vertical));
    if (!tiledAlpha) return false;
  }
  T_BildRecS* r = document->bildPtr();
  const bool frames = isFrameAnimationFilm(document);
  std::vector<Context> tiledFrames;
  if (frames && r->FilmPtr) {
    // The recorded frame number is clamped to the array's capacity, so a wrong count cannot lead
    // the loop past it.
    const SInt32 count = std::clamp<SInt32>(r->FilmBilderAnz, 0, kFilmFrameCapacity);
    for (SInt32 i = 0; i < count; ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      // A missing frame still adds an empty entry, which keeps the index in tiledFrames equal to
      // the frame number used when storing below.
      tiledFrames.push_back(frame ? tiledContext(frame, std::size_t(horizontal), std::size_t(vertical)) : Context());
      if (frame && !tiledFrames.back()) return false;
    }
  }
  // The step is recorded for documents that are not frame animations, and only now that nothing
  // can fail any more.
  if (!frames) registerUndoStep(context, document, kUndoActionRepeat, kUndoPixels | kUndoPixelsAndSlices, true);
  setCurrentImageContext(document, tiled.get());
  // Without a mask tiledAlpha is empty and null is stored, so the document stays without one.
  setCurrentAlphaContext(document, tiledAlpha.get());
  for (std::size_t i = 0; i < tiledFrames.size(); ++i) {
    if (!tiledFrames[i]) continue;
    setFilmFrameContext(document, SInt64(i), tiledFrames[i].get());
    r->FilmPtr->BildArr[i].FrameRect = {0, 0, SInt32(width * horizontal), SInt32(height * vertical)};
  }
  // The recorded size has to follow the new contexts: 100 x 80 repeated 3 by 2 becomes 300 x 160.
  setImageDimensions(document, width * horizontal, height * vertical);
  markDocumentChanged(document);
  return true;
}

void removeBlueStrokes(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionRemoveBlue, kUndoPixels, true);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t stride = CGBitmapContextGetBytesPerRow(image);
  auto* rows = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  if (bits == 32 && CGBitmapContextGetBitsPerComponent(image) == 8) {
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* p = rows + y * stride;  // X, R, G, B
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        const int red = p[1], green = p[2], blue = p[3];
        // A pixel turns white when blue is above 80 and leads both other colours by more than 10.
        // (100, 120, 200) is bleached; (195, 120, 200) stays, as 195 is not below 190. The X byte
        // is not touched.
        if (blue > 80 && red < blue - 10 && green < blue - 10) p[1] = p[2] = p[3] = 255;
      }
    }
  } else if (bits == 64 && CGBitmapContextGetBitsPerComponent(image) == 16) {
    for (std::size_t y = 0; y < height; ++y) {
      auto* p = reinterpret_cast<std::uint16_t*>(rows + y * stride);  // R, G, B, X
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        const std::int32_t red = p[0], green = p[1], blue = p[2];
        // The same test at 16 bits, with the limits scaled by 257: 80 * 257 = 20,560 and 10 * 257
        // = 2,570. Change both branches together, or the result will depend on the depth.
        if (blue > 20560 && red < blue - 2570 && green < blue - 2570) p[0] = p[1] = p[2] = 65535;
      }
    }
  }
  markDocumentChanged(document);
}

// ---- Add-on filters ----------------------------------------------------------------------

bool getDocVelcronApplied(ODDocumentData* document) { return document && document->bildPtr()->_velcronApplied; }

bool applyVelcronToLayer(ODBContextManager* context, ODDocumentData* document) {
  return runVelcron(context, document,
                    [](void* pixels, std::int64_t stride, std::int64_t width, std::int64_t height, int layout) {
                      // The order matters: the engine is set up and its statistics cleared, then
                      // the whole picture is measured, and only then is the correction computed
                      // and written over the same pixels.
                      auto parms = std::make_unique<VelcronParms>();
                      initVelcronEngine(parms.get(), 1);
                      clearVelcronStatistics(parms.get());
                      accumulateVelcronStatistics(parms.get(), pixels, stride, width, height, layout);
                      computeVelcronCorrection(parms.get());
                      applyVelcronCorrection(parms.get(), pixels, stride, width, height, layout);
                    });
}

// Gathers no statistics of its own, so parms must arrive initialised and filled with what the
// correction is computed from. The caller keeps ownership, and parms is modified by the
// computation.
bool applyCustomVelcronToLayer(ODBContextManager* context, ODDocumentData* document, VelcronParms* parms) {
  if (!parms) return false;
  return runVelcron(context, document,
                    [&](void* pixels, std::int64_t stride, std::int64_t width, std::int64_t height, int layout) {
                      computeVelcronCorrection(parms);
                      applyVelcronCorrection(parms, pixels, stride, width, height, layout);
                    });
}

bool applyCustomVelcronTwiceToLayer(ODBContextManager* context, ODDocumentData* document, VelcronParms* first,
                                    VelcronParms* second) {
  if (!first || !second) return false;
  return runVelcron(context, document,
                    [&](void* pixels, std::int64_t stride, std::int64_t width, std::int64_t height, int layout) {
                      // The second pass works on pixels the first has already changed, so swapping
                      // the two can change the result. Both run inside one runVelcron call and
                      // share a single undo step.
                      for (VelcronParms* parms : {first, second}) {
                        computeVelcronCorrection(parms);
                        applyVelcronCorrection(parms, pixels, stride, width, height, layout);
                      }
                    });
}

bool applyMordaneToLayer(ODBContextManager* context, ODDocumentData* document, MordaneRec* rec, bool suppressUndo) {
  if (!document || !rec) return false;
  CGContextRef image = getCurrentImageContext(document);
  // Unlike the Velcron filters this one takes 8-bit pixels alone; the record and the context must
  // agree on 32 bits.
  if (!image || document->bildPtr()->BitsProPixel != 32 || CGBitmapContextGetBitsPerPixel(image) != 32 ||
      CGBitmapContextGetBitsPerComponent(image) != 8)
    return false;
  // With suppressUndo the caller answers for the undo step, for example when several changes
  // should be undone as one.
  if (!suppressUndo) registerUndoStep(context, document, kUndoActionMordane, kUndoPixels, true);
  const bool done = applyMordaneToContext(rec, image);
  markDocumentChanged(document);
  return done;
}

// ---- Movie of an animation -----------------------------------------------------------------

std::shared_ptr<QTMovie> makeMovieFromAnimation(ODBContextManager*, ODDocumentData* document) {
  if (!document) return nullptr;
  T_BildRecS* r = document->bildPtr();
  // One frame is no animation: at least two are needed, along with a film type and a frame array.
  if (r->FilmTyp == kBlankFourCharCode || !r->FilmPtr || r->FilmBilderAnz < 2) return nullptr;
  const SInt32 count = std::min<SInt32>(r->FilmBilderAnz, kFilmFrameCapacity);
  const SInt64 width = r->Breite, height = r->Hoehe;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  const std::string folder = makeTemporaryFolderPath();
  if (folder.empty()) return nullptr;
  // The counter gives each movie of this process its own file name, and being atomic it does so
  // for calls on several threads too.
  static std::atomic<unsigned> serial{0};
  const std::string path = folder + "/animation " + std::to_string(++serial) + ".mov";
  bool written = false;
  {
    // The writer lives in this inner block so that it is destroyed, and has let go of the file,
    // before the movie is opened from the same path.
    std::unique_ptr<MovieWriter> writer = MovieWriter::create(path, int(width), int(height));
    Context canvas(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    // written carries success through the loop: a missing writer or canvas skips it entirely, and
    // the first frame that cannot be added ends it.
    written = writer && canvas;
    const CGRect whole = CGRectMake(0, 0, double(width), double(height));
    for (SInt32 i = 0; written && i < count; ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      // One canvas serves all frames, so it is painted white before each. Otherwise the previous
      // frame would show around a smaller one; a missing frame comes out plain white.
      CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 1);
      CGContextFillRect(canvas.get(), whole);
      if (frame) {
        // A frame of its own rectangle sits where that rectangle says (left, top).
        const LongRectangleS& place = r->FilmPtr->BildArr[i].FrameRect;
        const double w = double(CGBitmapContextGetWidth(frame)), h = double(CGBitmapContextGetHeight(frame));
        const bool full = w == double(width) && h == double(height);
        // Quartz counts y from the bottom while the rectangle's top counts from above. In a
        // picture 100 high, a frame 20 high with top 10 lands at 100 - 10 - 20 = 70.
        const CGRect target = full ? whole : CGRectMake(place.left, double(height) - place.top - h, w, h);
        ODQCopyContextRect(frame, canvas.get(), nullptr, CGRectMake(0, 0, w, h), target);
      }
      // Thousandths are converted to six-hundredths of a second: a delay of 100 becomes 60. A
      // delay of 0 or 1 would round down to 0 and is raised to 1, so no frame has zero length.
      const SInt64 delay = std::max<SInt64>(1, SInt64(r->FilmPtr->BildArr[i].DelayZeit) * 600 / 1000);
      written = writer->addFrame(static_cast<const UInt8*>(CGBitmapContextGetData(canvas.get())),
                                 CGBitmapContextGetBytesPerRow(canvas.get()), delay, 768);
    }
    written = written && writer->finish();
  }
  std::shared_ptr<Movie> opened = written ? Movie::open(path) : nullptr;
  if (!opened) {
    std::error_code ignored;
    // The error_code form keeps a failed delete from throwing; a movie that was not written or not
    // opened should simply give null.
    std::filesystem::remove(path, ignored);
    return nullptr;
  }
  // The file lives as long as the movie: the last holder's release closes it and deletes it.
  std::shared_ptr<Movie> owned(opened.get(), [opened, path](Movie*) mutable {
    // The deleter's own copy of opened is what keeps the movie alive, which is why the raw pointer
    // passed in is ignored. It is let go before the file is removed.
    opened.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
  return std::make_shared<QTMovie>(std::move(owned));
}

// ---- Text, red eye, plug-ins, EXIF -----------------------------------------------------

void recordTextUndoStep(ODBContextManager* context, ODDocumentData* document) {
  // Records the pixels as they are now, so it has to be called before the text is drawn into them.
  if (document) registerUndoStep(context, document, kUndoActionText, kUndoPixels, true);
}

// Shrinks the eye by reduceLevel percent about its centre, cutting to whole pixels. An eye of 40 x
// 30 at level 20 gives 32 x 24, moved in by 4 and 3. A side of 10 or less after shrinking gives an
// empty rectangle, which callers must test for: 12 at level 20 becomes 9.
CGRect redEyePupilRect(CGRect eye, SInt32 reduceLevel) {
  eye = CGRectStandardize(eye);
  const double share = double(100 - reduceLevel) / 100.0;
  const double w = std::trunc(eye.size.width * share), h = std::trunc(eye.size.height * share);
  if (!(w > 10) || !(h > 10)) return CGRectMake(0, 0, 0, 0);
  return CGRectMake(eye.origin.x + std::trunc((eye.size.width - w) / 2),
                    eye.origin.y + std::trunc((eye.size.height - h) / 2), w, h);
}

void removeRedEyeWithPupilReduction(ODBContextManager* context, ODDocumentData* document, CGPoint start,
                                    CGPoint finish) {
  if (!document || (start.x == finish.x && start.y == finish.y)) return;
  // Standardising lets the drag run in any direction; a drag up or to the left would otherwise
  // give negative sizes.
  const CGRect eye = CGRectStandardize(CGRectMake(start.x, start.y, finish.x - start.x, finish.y - start.y));
  const CGRect selection = getDocSelectedBounds(document);
  // The comparisons are strict on all four sides: a selection that touches the dragged rectangle's
  // edge is refused with the message.
  const bool inside = selection.size.width > 0 && selection.size.height > 0 &&
                      CGRectGetMinX(selection) > CGRectGetMinX(eye) && CGRectGetMaxX(selection) < CGRectGetMaxX(eye) &&
                      CGRectGetMinY(selection) > CGRectGetMinY(eye) && CGRectGetMaxY(selection) < CGRectGetMaxY(eye);
  if (!inside) {
    if (context) reportNumberedMessage(*context, kRedEyePupilSelectionMessage, "", "", 5);
    return;
  }
  CGRect found = CGRectMake(0, 0, 0, 0);
  // The red is removed first, so the eye copied and shrunk below is already corrected. If nothing
  // was removed, the pupil is not reduced either.
  if (!removeRedEyeInSelection(context, document, &found)) return;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const CGRect pupil = redEyePupilRect(eye, p ? getParamRedEyeReduceLevelForPro(p) : 20);
  // For an eye too small to shrink the command ends here, with the red eye removal kept.
  if (pupil.size.width <= 0) return;
  endFloatingSelection(context, document, true);
  // The image is fetched after the floating selection has been ended, so that the context used is
  // the one current from then on.
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  const std::size_t w = std::size_t(pupil.size.width), h = std::size_t(pupil.size.height);
  const std::size_t component = CGBitmapContextGetBitsPerComponent(image);
  // The soft mask: white outside, a grey rim of 200 and 100, black (opaque) inside.
  Context mask(ODQCreateGrayBitmapContext(w, h, 8));
  // The small copy takes the image's own format, which lets the loop below blend the two sample by
  // sample at the same offsets.
  Context small(ODQCreateBitmapContextLike(image, w, h));
  if (!mask || !small || (component != 8 && component != 16)) return;
  CGContextSetGrayFillColor(mask.get(), 1, 1);
  CGContextFillRect(mask.get(), CGRectMake(0, 0, double(w), double(h)));
  const double greys[3] = {200.0 / 255, 100.0 / 255, 0};
  for (int i = 0; i < 3; ++i) {
    CGContextSetGrayFillColor(mask.get(), greys[i], 1);
    // Each ellipse is drawn one pixel further in, over the one before, which leaves rims one pixel
    // wide of 200 and 100 around the black middle.
    CGContextFillEllipseInRect(mask.get(), CGRectInset(CGRectMake(0, 0, double(w), double(h)), i, i));
  }
  ODQCopyContextRect(image, small.get(), nullptr, eye, CGRectMake(0, 0, double(w), double(h)));
  // Composite the shrunk eye through the mask, rows counted from the top in memory.
  const std::size_t imageHeight = CGBitmapContextGetHeight(image), imageWidth = CGBitmapContextGetWidth(image);
  const std::int64_t left = std::int64_t(pupil.origin.x);
  // Turns the Quartz position into a memory row: with an image 100 high, a pupil at y 30 and 24
  // high starts at row 100 - 30 - 24 = 46.
  const std::int64_t top = std::int64_t(imageHeight) - std::int64_t(pupil.origin.y) - std::int64_t(h);
  const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(image) / 8;
  const std::size_t samples = pixelBytes / (component / 8);
  for (std::size_t y = 0; y < h; ++y) {
    const std::int64_t iy = top + std::int64_t(y);
    // A drag may reach past the picture, so rows and columns outside it are skipped to keep the
    // writes within the bitmap.
    if (iy < 0 || iy >= std::int64_t(imageHeight)) continue;
    const auto* m = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask.get())) +
                    y * CGBitmapContextGetBytesPerRow(mask.get());
    const auto* s = static_cast<const std::uint8_t*>(CGBitmapContextGetData(small.get())) +
                    y * CGBitmapContextGetBytesPerRow(small.get());
    auto* d = static_cast<std::uint8_t*>(CGBitmapContextGetData(image)) + std::size_t(iy) * CGBitmapContextGetBytesPerRow(image);
    for (std::size_t x = 0; x < w; ++x) {
      const std::int64_t ix = left + std::int64_t(x);
      if (ix < 0 || ix >= std::int64_t(imageWidth)) continue;
      // The mask is inverted into a weight: white gives 0 and keeps the image, 200 gives 55, black
      // gives 255 and takes the shrunk eye whole.
      const unsigned cover = 255u - m[x];
      for (std::size_t k = 0; k < samples; ++k) {
        if (component == 8) {
          std::uint8_t& out = d[std::size_t(ix) * pixelBytes + k];
          // A weighted mean, with 127 added to round to the nearest value: eye 100 over image 200
          // at weight 55 gives (5,500 + 40,000 + 127) / 255 = 178.
          out = std::uint8_t((s[x * pixelBytes + k] * cover + out * (255u - cover) + 127) / 255);
        } else {
          auto* out = reinterpret_cast<std::uint16_t*>(d + std::size_t(ix) * pixelBytes) + k;
          const auto* in = reinterpret_cast<const std::uint16_t*>(s + x * pixelBytes) + k;
          *out = std::uint16_t((std::uint64_t(*in) * cover + std::uint64_t(*out) * (255u - cover) + 127) / 255);
        }
      }
    }
  }
  markDocumentChanged(document);
}

std::optional<std::string> exifTextForPasteboard(ODDocumentData* document) {
  const EXIFStructRec* exif = document ? document->bildPtr()->EXIFDataPtr : nullptr;
  // No value means there is no EXIF record at all; a record without lines gives an empty string
  // instead.
  if (!exif) return std::nullopt;
  std::string text;
  // Each line is the name, a tab, a colon, a space and the value, ended by a carriage return and
  // not a line feed.
  for (const EXIFTextLine& line : exifTextLinesOf(exif)) text += line.name + "\t: " + line.value + "\r";
  return text;
}

void copyEXIFTextToPasteboard(ODDocumentData* document) {
  const std::optional<std::string> text = exifTextForPasteboard(document);
  ODPasteboardItems items;
  if (text) items.emplace_back(kODPasteboardTypeString, ODPasteboardData(text->begin(), text->end()));
  // The write happens in both cases: without EXIF data the pasteboard is handed an empty list.
  generalPasteboard()->writeItems(items);
}

}  // namespace od
