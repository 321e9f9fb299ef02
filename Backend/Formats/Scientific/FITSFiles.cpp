/*
 * Reads a FITS image into a 16-bit grey picture, with the planes of a third axis as film frames,
 * and writes a picture as a 16-bit FITS file. On reading, the header's cards give the axes, the
 * sample kind and the start of the data; samples of the first plane then give one linear stretch,
 * which converts that plane and the later frames alike. The height is cut to the rows that arrived
 * before a bitmap is made. On writing, the cards, the grey rows and the zero padding go to the
 * fork in that order, and a failed step stops those after it.
 */
#include "Backend/Formats/Scientific/FITSFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/GreyRowWriting.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/FITSSamples.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

// Header and data are each filled up to whole blocks of this size; a header block holds 36 cards.
constexpr SInt64 kBlockBytes = 2880;
constexpr SInt64 kCardBytes = 80;

using ContextPtr = CGPtr<CGContext>;

// Reads the leading number and ignores what follows it, so "16/bits" gives 16. Without a leading
// number it returns false and leaves *out as it was.
bool parseInteger(const std::string& text, SInt32* out) {
  SInt64 v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end == text.data()) return false;
  // Values beyond 32 bits make no usable axis or kind.
  *out = v >= INT32_MIN && v <= INT32_MAX ? SInt32(v) : 0;
  return true;
}

// Leaves *out alone when the text does not start with a number, so the header keeps its earlier
// value.
void parseDouble(const std::string& text, double* out) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && end != text.data()) *out = v;
}

bool usableKind(SInt32 bitpix) {
  // -16 is no FITS sample kind; files that claim it are refused.
  return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == 64 || bitpix == -32 || bitpix == -64;
}

// A sample v is shown as offset + scale * v.
struct Stretch {
  double offset = 0;
  double scale = 0;
};

// The range of the samples at 0, step, 2 step, … of the first plane that the data holds
// (floats: only normal finite values), as its stretch to 0..65535.
Stretch measureStretch(const UInt8* data, SInt64 available, const FITSHeader& h, SInt64 step, bool statistic,
                       double belowDeviations, double aboveDeviations) {
  const SInt64 size = SInt64(fitsSampleBytes(h.bitpix));
  const SInt64 plane = SInt64(h.naxis1) * h.naxis2;
  // Counts only whole samples that are present; with less than one, nothing is measured and the
  // result is mid-grey.
  const SInt64 count = std::min(plane, available / size);
  const bool floats = isFITSFloatFormat(h.bitpix);
  double lo = INFINITY, hi = -INFINITY, sum = 0;
  SInt64 n = 0;
  // Among floats this leaves out NaN, infinities and denormals, and also 0.0, which is not a
  // normal number either. Integer samples all count.
  auto valid = [&](double v) { return !floats || std::isnormal(v); };
  // step must be positive, or the loop would not end.
  for (SInt64 i = 0; i < count; i += step) {
    const double v = fitsSampleValue(data + i * size, h.bitpix);
    if (!valid(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
    ++n;
  }
  // The second pass has to visit the same samples as the first, since n and mean come from there.
  // The limits may lie outside the measured range: mean 1000, deviation 100, 2 below and 3 above
  // give 800 to 1300.
  if (n > 0 && statistic) {
    const double mean = sum / double(n);
    double squares = 0;
    for (SInt64 i = 0; i < count; i += step) {
      const double v = fitsSampleValue(data + i * size, h.bitpix);
      if (valid(v)) squares += (v - mean) * (v - mean);
    }
    const double deviation = std::sqrt(squares / double(n));
    hi = mean + aboveDeviations * deviation;
    lo = mean - belowDeviations * deviation;
  }
  // A stretch of no width (one value, or no valid sample) shows mid-grey.
  if (!(n > 0 && hi > lo) || !std::isfinite(hi - lo)) return {32768, 0};
  // Maps lo to 0 and hi to 65535. For samples from 100 to 1100 the scale is 65.535 and the offset
  // -6553.5, so 600 becomes 32767.5.
  const double scale = 65535.0 / (hi - lo);
  return {-lo * scale, scale};
}

}  // namespace

// card must have 80 readable bytes; it is not a terminated string. The value is the run of
// characters up to the next blank, so a quoted text with a blank in it is cut there. Pass a null
// value to test the keyword alone.
bool matchFITSCard(std::string_view keyword, const char* card, std::string* value) {
  const std::size_t k = keyword.size();
  if (k == 0 || k >= std::size_t(kCardBytes) || std::memcmp(card, keyword.data(), k) != 0) return false;
  // Keeps NAXIS from matching a NAXIS1 card, whose next character is a digit.
  if (card[k] != ' ' && card[k] != '=') return false;
  std::size_t at = k;
  while (at < 79 && (card[at] == ' ' || card[at] == '=')) ++at;
  std::size_t end = at;
  while (end < 79 && card[end] != ' ') ++end;
  if (value) value->assign(card + at, end - at);
  return true;
}

// Fills the header from its cards and leaves in *position the offset of the data. Fields without a
// card keep what the caller put there, and of repeated cards the last readable one wins. A header
// without END, with an unusable sample kind or with an empty first or second axis gives false, but
// *position and the fields may have changed by then.
bool parseFITSHeader(const UInt8* bytes, SInt64* position, FITSHeader* header, SInt64 length) {
  if (!bytes || !position || !header) return false;
  *position = 0;
  bool ended = false;
  std::string v;
  // The comparison is strict, so at least one byte follows each block read and the caller has data
  // to start on. END is acted on only after its whole block: with END in the 40th card, the data
  // starts at 5760.
  while (!ended && *position + kBlockBytes < length) {
    for (SInt64 c = 0; c < kBlockBytes / kCardBytes; ++c) {
      const char* card = reinterpret_cast<const char*>(bytes + *position + c * kCardBytes);
      if (matchFITSCard("SIMPLE", card, &v))
        header->simple = v == "T" || v == "t";
      else if (matchFITSCard("BITPIX", card, &v))
        parseInteger(v, &header->bitpix);
      else if (matchFITSCard("NAXIS", card, &v))
        parseInteger(v, &header->naxis);
      else if (matchFITSCard("NAXIS1", card, &v))
        parseInteger(v, &header->naxis1);
      else if (matchFITSCard("NAXIS2", card, &v))
        parseInteger(v, &header->naxis2);
      else if (matchFITSCard("NAXIS3", card, &v))
        parseInteger(v, &header->naxis3);
      else if (matchFITSCard("DATAMIN", card, &v))
        parseDouble(v, &header->dataMin);
      else if (matchFITSCard("DATAMAX", card, &v))
        parseDouble(v, &header->dataMax);
      else if (matchFITSCard("BZERO", card, &v))
        parseDouble(v, &header->bzero);
      else if (matchFITSCard("BSCALE", card, &v))
        parseDouble(v, &header->bscale);
      else if (matchFITSCard("END ", card, nullptr))
        ended = true;
    }
    *position += kBlockBytes;
  }
  // An axis beyond 32 bits was stored as 0 and is refused here. Callers divide by the sample size,
  // so the kind has to be checked before they use it.
  return ended && usableKind(header->bitpix) && header->naxis1 > 0 && header->naxis2 > 0;
}

void convertFITSSamples(SInt64 width, SInt64 height, SInt32 bitpix, const UInt8* samples, SInt64 available,
                        CGContextRef grey, double offset, double scale, bool firstRowAtBottom) {
  drawFITSSamplesToGrayContext(width, height, bitpix, samples, available, grey, offset, scale, firstRowAtBottom);
}

// With probing set, only the three FITS extensions are taken; otherwise the header alone decides.
// An unreadable header gives false without a message, while later refusals are reported.
bool readFITSImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes) return false;
  if (probing) {
    const std::string ext = getUpperCaseExtension(args.fileName);
    if (ext != "FTS" && ext != "FIT" && ext != "FITS") return false;
  }
  FITSHeader h;
  SInt64 start = 0;
  if (!parseFITSHeader(args.bytes, &start, &h, args.length)) return false;
  // A primary header says it follows the standard (SIMPLE = T); any other value is a
  // header no FITS reader takes.
  if (!h.simple) {
    refuseDamagedFile(args.context, args.fileName, "its SIMPLE card is not T", args.alertKind);
    return false;
  }
  const SInt64 width = h.naxis1;
  const UInt8* data = args.bytes + start;
  const SInt64 available = args.length - start;
  // A plane whose data ends early is made only as tall as the rows that arrived (the
  // bottom of the picture: FITS stores it first), never at the size the header claims.
  const SInt64 sampleRowBytes = width * SInt64(fitsSampleBytes(h.bitpix));
  // Rounds up, so a row that arrived in part still counts: at 200 bytes a row, 1050 bytes make 6
  // rows.
  const SInt64 rowsArrived =
      sampleRowBytes > 0 ? std::max<SInt64>(1, (std::max<SInt64>(available, 0) + sampleRowBytes - 1) / sampleRowBytes)
                         : h.naxis2;
  const bool planeCut = rowsArrived < h.naxis2;
  const SInt64 height = planeCut ? rowsArrived : h.naxis2;
  // Every picture, the film's frames too, is held to what the data can buy.
  if (!layerFitsDataBudget(width, height, 16, args.length)) {
    // The message names the height the header claims, not the cut one.
    reportPictureSizeRefused(args.context, args.fileName, width, h.naxis2, args.alertKind);
    return false;
  }
  ContextPtr image(ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 16));
  if (!image) {
    reportFileError(args.context, -108, args.fileName, args.alertKind);
    return false;
  }

  T_BildRecS* rec = args.document->bildPtr();
  fillGrayPalette(rec->Palette, 8, false);
  rec->BitsProPixel = 16;
  setImageDimensions(args.document, width, height);
  startLoadTiming(args.document);

  const SInt64 planeBytes = width * height * SInt64(fitsSampleBytes(h.bitpix));
  const DeepSampleStretch o = deepSampleStretch(args.context);
  // Measured once, on the first plane; the frames below reuse it, so equal samples keep the same
  // grey throughout the film.
  const Stretch s = measureStretch(data, available, h, o.step, o.statistic, o.belowDeviations, o.aboveDeviations);
  convertFITSSamples(width, height, h.bitpix, data, available, image.get(), s.offset, s.scale, true);
  // The second condition catches a plane whose last row alone is incomplete: the rounded-up row
  // count then equals naxis2 and planeCut stays false.
  if (planeCut || available < planeBytes) reportIncompleteImageData(args.fileName);
  setCurrentImageContext(args.document, image.get());

  // A third axis: every plane the data reaches a frame, as many as the film table and
  // the data's budget hold.
  if (h.naxis3 >= 2 && !planeCut) {
    // The old frames have to go before FilmPtr is overwritten, as their table is reached through
    // it.
    disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
    rec->FilmPtr = allocateFilmTable();
    if (rec->FilmPtr) {
      rec->FilmTyp = FOUR_CHAR_CODE("FITS");
      rec->FilmBilderAnz = 0;
      rec->DelayZeit = 500;
      const SInt64 budget = std::min(decodeBudgetForData(args.length), readerMemoryCeiling());
      const SInt64 frames = std::min<SInt64>(h.naxis3, kMaxFilmFrames);
      for (SInt64 k = 0; k < frames; ++k) {
        // A plane with no data at all ends the film, while one that has begun still becomes a
        // frame. With data for 2.5 planes there are three frames, the last one incomplete.
        if (k > 0 && k * planeBytes >= available) {
          reportIncompleteImageData(args.fileName);
          break;
        }
        // A frame takes 2 bytes a pixel: at 1000 by 1000, a budget of 9,000,000 bytes allows 4
        // frames. The film then ends early, but the read still succeeds.
        if ((k + 1) > budget / std::max<SInt64>(1, width * height * 2)) break;
        // The first frame is the picture already converted. The extra retain balances the release
        // by frame, as image releases its own reference too.
        ContextPtr frame(k == 0 ? CGContextRetain(image.get())
                                : ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 16));
        if (!frame) break;
        if (k > 0) {
          const SInt64 at = k * planeBytes;
          if (at + planeBytes > available) reportIncompleteImageData(args.fileName);
          convertFITSSamples(width, height, h.bitpix, data + at, available - at, frame.get(), s.offset, s.scale,
                             true);
        }
        T_FrameRecS& f = rec->FilmPtr->BildArr[k];
        setLongRectangle(&f.FrameRect, 0, 0, SInt32(width), SInt32(height));
        f.FrameBitsProPixel = SInt32(rec->BitsProPixel);
        f.FramePalettePtr = copyFramePalette(rec->Palette);  // the grey ramp
        setFilmFrameContext(args.document, k, frame.get());
        f.Gueltig = 1;
        f.DelayZeit = 500;
        f.UserInput = 0;
        f.FrameTransparentAktiv = 0;
        f.FrameTransparentIndex = 0;
        // Raised only once the frame is filled in, so the count never covers an unfinished entry
        // when the loop stops early.
        rec->FilmBilderAnz = SInt32(k + 1);
        if (codecRowCancelled(args, k + 1, frames)) {
          // A cancelled read takes back the picture set above, so the document is not left showing
          // it.
          setCurrentImageContext(args.document, nullptr);
          return false;
        }
      }
    }
  }
  codecSetFormat(args.document, "FITS", FOUR_CHAR_CODE("FITS"));
  stopLoadTiming(args.document);
  return true;
}

// Appends exactly 80 characters. The keyword is padded to 8, "= " follows, and a value of up to 20
// characters is set to end in column 30: "640" fills columns 28 to 30. Longer values start in
// column 11, and what passes column 80 is cut. END and blank cards get no "= ".
void writeFITSCard(std::string* header, std::string_view keyword, std::string_view value) {
  std::string card(keyword);
  if (!keyword.empty() && keyword != "END") {
    card.resize(std::max<std::size_t>(card.size(), 8), ' ');
    card += "= ";
    if (card.size() + value.size() < 30) card.resize(30 - value.size(), ' ');
    card += value;
  }
  card.resize(std::size_t(kCardBytes), ' ');
  header->append(card);
}

bool writeFITSImage(const CodecWriteArgs& args) {
  if (!args.image || !CGBitmapContextGetData(args.image)) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(args.image));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(args.image));
  // Besides refusing empty pictures, the upper limits keep 2 * width * height within 64 bits
  // further down.
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;

  // The saved file's name as a FITS text: printable ASCII, quotes doubled, within the
  // card. The save writes a temporary beside the target; the card names the target.
  std::string source = "'";
  for (unsigned char c : args.targetName.empty() ? args.fileName : args.targetName) {
    // Stopping at 66 leaves room for the worst case: a doubled quote added at 65 makes 67, the
    // closing quote 68, and with the 10 characters before the value the card reaches 78 of 80.
    if (source.size() >= 66) break;
    source += c >= 32 && c < 127 ? char(c) : '_';
    if (c == '\'') source += '\'';
  }
  source += "'";
  // SIMPLE has to come first and END last, with only blank cards after it. These ten cards take
  // 800 bytes, so 26 blank ones complete the block.
  std::string header;
  writeFITSCard(&header, "SIMPLE", "T");
  writeFITSCard(&header, "BITPIX", "16");
  writeFITSCard(&header, "NAXIS", "2");
  writeFITSCard(&header, "NAXIS1", std::to_string(width));
  writeFITSCard(&header, "NAXIS2", std::to_string(height));
  writeFITSCard(&header, "BSCALE", "1.0");
  writeFITSCard(&header, "BZERO", "0.0");
  writeFITSCard(&header, "SOURCE", source);
  writeFITSCard(&header, "CONVERSN", "'Ordalith'");
  writeFITSCard(&header, "END", "");
  while (header.size() % std::size_t(kBlockBytes) != 0) writeFITSCard(&header, "", "");

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("FITS"), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  auto write = [&](const void* bytes, SInt64 count) {
    return writeForkBytesReportingError(args.context, fork, UInt32(count), bytes, args.alertKind);
  };
  // row starts as zeros and only its odd bytes are ever set.
  std::vector<UInt8> grey(static_cast<std::size_t>(width)), row(static_cast<std::size_t>(2 * width), 0);
  bool ok = write(header.data(), SInt64(header.size())) &&
            writeGreyRows(
                args, fork, grey.data(), 2 * width,
                [&](UInt8* values) {
                  // Samples are big-endian, so the grey goes into the second byte: 200 is stored
                  // as 00 C8 and the values stay within 0 to 255.
                  for (SInt64 x = 0; x < width; ++x) row[std::size_t(2 * x + 1)] = values[x];
                  return row.data();
                },
                true);
  // For 100 by 50 pixels the data is 10000 bytes, 1360 past a block's end, so 1520 zeros complete
  // the fourth block. Data that ends on a block gets none.
  const SInt64 rest = (2 * width * height) % kBlockBytes;
  if (ok && rest != 0) {
    const std::vector<UInt8> zeros(std::size_t(kBlockBytes - rest), 0);
    ok = write(zeros.data(), SInt64(zeros.size()));
  }
  // Reached after a failed write as well, with ok false, so the opened fork is handed on in either
  // case.
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
