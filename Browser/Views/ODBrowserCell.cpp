/*
 * Paints one thumbnail cell of the browser and keeps the process-wide caches that make repainting
 * cheap. Drawing and hit testing both start by refreshing the record's info, then gather text
 * sizes, rating and picture size into one layout input, from which the geometry functions work out
 * the rectangles. The drawing steps then fill those rectangles from back to front, and the icon
 * and drag cells supply their own versions of some steps. Texts go through a shared table of
 * measured and laid-out strings, pictures through scaled copies attached to their record and
 * trimmed by bytes. The caches have no locks, so they belong to the main thread.
 */
#include "Browser/Views/ODBrowserCell.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QHash>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <string>
#include <optional>
#include <any>
#include <set>
#include <map>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <memory>
#include <vector>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/RowBands.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace G = ODBrowserCellGeometry;

namespace {

// The largest signed 64-bit value stands for no index; like 0, it makes the drawing code leave the
// number badge out.
constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// These are compared with the byte order bits of a picture's bitmap info in wrap(): 2 << 12 is
// 8192 and 4 << 12 is 16384.
constexpr CGBitmapInfo kByteOrder32Little = 2 << 12;
constexpr CGBitmapInfo kByteOrder32Big = 4 << 12;
// Seconds from 1970 to the reference date of the stored dates (2001-01-01 UTC).
constexpr double kReferenceDateOffset = 978307200.0;

bool pref(const char* key, bool registered) { return ODUserDefaults::boolForKey(key, registered); }

// Kept premultiplied, the painter's own form: drawing them is then a plain blend, not a
// conversion of the picture's rows at every drawing.
QImage premultiplied(const QImage& image) {
  // A null picture or one already in the right form comes back sharing its pixels, so no
  // conversion is paid for twice.
  return image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied
             ? image
             : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage named(const char* name) { return premultiplied(imageNamed(name)); }

// One named image per process, loaded on first use; null while its preference is off.
struct NamedImages {
  QImage badgesBackground = named("BadgesBackground"), rotation = named("Icon_Rotation"), exif = named("Icon_EXIF"),
         iptc = named("Icon_IPTC"), gps = named("Icon_GPS"), points = named("Icon_Points"),
         flash = named("Icon_Splash"), unapplied = named("XMP_Changes_Not_Applied"), lock = named("Icon_Lock"),
         alias = named("Icon_AliasMark"), star = named("Rating_Star");
  // A slot from 1 to 5 picks the element one lower; indexBadge() checks that range before it reads
  // either badge array.
  QImage badges[5] = {named("DropArea_Badge"), named("DropArea_Badge_2"), named("DropArea_Badge_3"),
                      named("DropArea_Badge_4"), named("DropArea_Badge_5")};
  QImage dragBadges[5] = {named("Star2"), named("Star2"), named("Star3"), named("Star4"), named("Star5")};
  QImage error = named("icn_big_err"), warning = named("icn_big_warn");
};
const NamedImages& images() {
  // Built by the first call, so the pictures load when a cell first needs one, and they stay for
  // the life of the process. References to them may therefore be kept freely while drawing.
  static const NamedImages shared;
  return shared;
}

// The size in points, not pixels: a picture of 32 by 32 pixels with a device pixel ratio of 2
// measures 16 by 16. A null picture gives an empty size.
QSizeF pointSize(const QImage& image) { return image.isNull() ? QSizeF() : image.deviceIndependentSize(); }

// With the preference off the result is one shared null picture, so the reference stays valid and
// pointSize() turns it into an empty size. This is how a preference takes an icon out of the
// layout.
const QImage& gated(const QImage& image, const char* key) {
  static const QImage none;
  return pref(key, true) ? image : none;
}

// Takes strings, integers and reals, in that order; a null pointer or another kind of value gives
// an empty string, so the result of info() can be passed without a check.
QString text(const PropertyValue* v) {
  if (!v) return {};
  if (const auto* s = v->asString()) return QString::fromStdString(*s);
  if (const auto* i = v->asInteger()) return QString::number(*i);
  if (const auto* d = v->asReal()) return QString::number(*d);
  return {};
}

// A missing value counts as false, and so does a string, whatever it says; numbers are true when
// they are not zero.
bool isTrue(const PropertyValue* v) {
  if (!v) return false;
  if (const auto* b = v->asBool()) return *b;
  if (const auto* i = v->asInteger()) return *i != 0;
  if (const auto* d = v->asReal()) return *d != 0;
  return false;
}

// The one date formatter of the cells, rebuilt when the preferred format changes.
QString formatDate(std::int64_t format, qint64 msecs) {
  // Local time as Qt keeps it (a system time zone made per call reads the zone files).
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(msecs);
  // The default locale, which is also the one browserCellDateText() compares before it reuses a
  // text; formatting with another locale would leave stale texts in its table.
  const QLocale locale;
  // Format 1 gives, in English, "5 Mar 2024 14:07:09". An unknown number falls to the last form,
  // which has the same date but the locale's short time.
  switch (format) {
    case 0:
      return locale.toString(when, QLocale::ShortFormat);
    case 1:
      return locale.toString(when.date(), "d MMM yyyy") + " " + locale.toString(when.time(), "HH:mm:ss");
    case 2:
      return locale.toString(when.date(), QLocale::LongFormat) + " " + locale.toString(when.time(), "HH:mm:ss");
    case 3:
      return locale.toString(when, QLocale::LongFormat);
    default:
      return locale.toString(when.date(), "d MMM yyyy") + " " + locale.toString(when.time(), QLocale::ShortFormat);
  }
}

}  // namespace

// The dates of the shown items, formatted once per format and locale (main thread only).
QString browserCellDateText(double secondsSinceReference, std::int64_t format) {
  // Keyed by format and time, for the locale they were made in.
  static QHash<std::pair<std::int64_t, qint64>, QString> kept;
  // Remembers the locale of the kept texts. A change of the default locale empties the table, as
  // the key holds nothing about the language.
  static QLocale keptLocale;
  // Moves the origin from 2001 to 1970 and goes to whole milliseconds: 1.5 seconds becomes
  // 978307201500. The whole number is also what makes the time usable as an exact key.
  const auto msecs = static_cast<qint64>((secondsSinceReference + kReferenceDateOffset) * 1000.0);
  if (const QLocale locale; locale != keptLocale) {
    kept.clear();
    keptLocale = locale;
  }
  const std::pair<std::int64_t, qint64> key{format, msecs};
  if (auto it = kept.constFind(key); it != kept.constEnd()) return *it;
  // The bound is kept by emptying the whole table once it holds 8192 texts; those still on show
  // are formatted again at their next drawing.
  if (kept.size() >= 8192) kept.clear();
  return *kept.insert(key, formatDate(format, msecs));
}

namespace {

// The cells' dates in the preferred format.
QString formattedDate(double secondsSinceReference) {
  return browserCellDateText(secondsSinceReference, ODUserDefaults::integerForKey("ODBrowserDateFormat", 1));
}

// A bounded table that lets its oldest entry go for each new one past the bound: a
// scroll through a large folder keeps meeting new texts, and dropping one at a time
// costs no frame the sudden emptying of thousands of laid-out texts.
template <class K, class V>
struct KeptTable {
  static constexpr std::size_t kLimit = 8192;
  QHash<K, V> entries;
  std::deque<K> order;  // oldest first
  // The pointer leads into the hash and holds only until the next insert() or clear() on the same
  // table, so callers use or copy the value at once.
  const V* find(const K& key) const {
    const auto it = entries.constFind(key);
    return it == entries.constEnd() ? nullptr : &*it;
  }
  // The key must not be in the table yet, which callers ensure by calling find() first. A key
  // inserted twice would stand twice in the order, and letting the older one go would remove the
  // live entry. With 8192 entries held, the next insert drops the oldest inserted, however
  // recently it was used.
  const V& insert(const K& key, V value) {
    if (order.size() >= kLimit) {
      entries.remove(order.front());
      order.pop_front();
    }
    order.push_back(key);
    return *entries.insert(key, std::move(value));
  }
  void clear() {
    entries.clear();
    order.clear();
  }
};

// Text measured and laid out once per text and font: a view draws the same titles and
// info lines at every repaint. Main thread only.
struct TextCache {
  // The cells ask with a few fonts in turn (title, info, badges): each gets a number, so
  // that a text's key is that number and the text, with nothing worked out per lookup.
  static constexpr std::size_t kFontsKept = 16;
  using Key = std::pair<int, QString>;
  // Widths are compared exactly, so the same text at 100 and at 100.5 points makes two entries.
  // The line count separates texts wrapped under different limits.
  struct FittedKey {
    Key text;
    double width;
    Qt::TextElideMode mode;
    int lines = 1;
    bool operator==(const FittedKey& o) const {
      return width == o.width && mode == o.mode && lines == o.lines && text == o.text;
    }
    // Found by QHash through argument lookup. It has to cover the same fields as the comparison
    // above, or equal keys could land in different places and be missed.
    friend size_t qHash(const FittedKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.text.first, k.text.second, k.width, int(k.mode), k.lines);
    }
  };
  KeptTable<Key, QSizeF> sizes;
  KeptTable<Key, QStaticText> prepared;
  KeptTable<FittedKey, QString> elided;
  KeptTable<FittedKey, QStringList> wrapped;
  std::vector<QFont> fonts;
  // The place in fonts of the font asked for last; a run of calls with one font then costs one
  // comparison instead of a search.
  std::size_t last = 0;
  static TextCache& shared() {
    static TextCache cache;
    return cache;
  }
  // The font's number is its place in fonts, found by testing the last one used and then searching
  // the rest. A key is good only until the fonts are emptied, so it must not be stored outside
  // these tables.
  static Key key(const QString& s, const QFont& font) {
    TextCache& cache = shared();
    if (cache.last >= cache.fonts.size() || !(cache.fonts[cache.last] == font)) {
      auto it = std::find(cache.fonts.begin(), cache.fonts.end(), font);
      if (it == cache.fonts.end()) {
        // A seventeenth font empties the fonts and the four tables together. They must go
        // together: number 0 is handed out again, and a size kept under the old number 0 would be
        // returned for the new font.
        if (cache.fonts.size() >= kFontsKept) {
          cache.sizes.clear();
          cache.prepared.clear();
          cache.elided.clear();
          cache.wrapped.clear();
          cache.fonts.clear();
        }
        it = cache.fonts.insert(cache.fonts.end(), font);
      }
      cache.last = std::size_t(it - cache.fonts.begin());
    }
    return {int(cache.last), s};
  }
};

}  // namespace

namespace ODBrowserCellText {

// The size of a text laid out without wrapping; line breaks in the text do start new lines, which
// the height methods rely on when they measure several lines joined. An empty text measures zero
// and takes no entry.
QSizeF measure(const QString& s, const QFont& font) {
  if (s.isEmpty()) return {};
  TextCache& cache = TextCache::shared();
  const TextCache::Key key = TextCache::key(s, font);
  if (const QSizeF* kept = cache.sizes.find(key)) return *kept;
  // The box is a million points each way, so no real text reaches its edge and the result is the
  // text's natural size.
  const QRectF r = QFontMetricsF(font).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, s);
  return cache.sizes.insert(key, r.size());
}

// One line of text drawn from its kept layout with its top-left corner at the point.
void drawLine(QPainter& p, QPointF topLeft, const QString& s, const QFont& font) {
  TextCache& cache = TextCache::shared();
  const TextCache::Key key = TextCache::key(s, font);
  const QStaticText* prepared = cache.prepared.find(key);
  if (!prepared) {
    QStaticText text(s);
    // File names are shown literally: without this, a name containing something like a tag could
    // be taken for rich text.
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
    prepared = &cache.prepared.insert(key, text);
  }
  // The layout was prepared for this font, and with another one set on the painter it would have
  // to be made again. The font stays set afterwards, so callers that care save the painter around
  // the call.
  p.setFont(font);
  p.drawStaticText(topLeft, *prepared);
}

void drawLines(QPainter& p, QPointF topLeft, const QStringList& lines, const QFont& font) {
  const QFontMetricsF metrics(font);
  double y = 0;
  // The offset is rounded up after each line so that lines start at whole steps: with a height of
  // 15.2 and no leading they start at 0, 16 and 32.
  for (const QString& line : lines) {
    drawLine(p, {topLeft.x(), topLeft.y() + y}, line, font);
    y = std::ceil(y + metrics.height() + metrics.leading());
  }
}

// A text that fits comes back unchanged and uses no entry in the table of shortened texts;
// otherwise the shortened form is kept for this exact width and mode.
QString fitted(const QString& s, const QFont& font, double width, Qt::TextElideMode mode) {
  if (measure(s, font).width() <= width) return s;
  TextCache& cache = TextCache::shared();
  const TextCache::FittedKey key{TextCache::key(s, font), width, mode};
  if (const QString* kept = cache.elided.find(key)) return *kept;
  return cache.elided.insert(key, QFontMetricsF(font).elidedText(s, mode, width));
}

QStringList wrapped(const QString& s, const QFont& font, double width, int maxLines) {
  if (s.isEmpty()) return {};
  // With a single line allowed, or a text that fits on one, there is nothing to break and fitted()
  // settles it, shortening the end if needed.
  if (maxLines <= 1 || measure(s, font).width() <= width) return {fitted(s, font, width, Qt::ElideRight)};
  TextCache& cache = TextCache::shared();
  // The key stays good through the loop below, although measure() and fitted() ask for more keys:
  // they use the same font, so its number cannot change meanwhile.
  const TextCache::FittedKey key{TextCache::key(s, font), width, Qt::ElideRight, maxLines};
  if (const QStringList* kept = cache.wrapped.find(key)) return *kept;
  // Each line as long as fits, ended where a name breaks best: after a space, an
  // underscore or a hyphen, or before the full stop of an extension ("huge_claim" /
  // ".png", not "huge_claim.p" / "ng"); a run without such a place is cut where it fills
  // the width, and so is one whose break place would leave too much for the last line.
  const auto fits = [&font, width](const QString& text) { return measure(text, font).width() <= width; };
  QStringList lines;
  QString rest = s;
  while (!rest.isEmpty() && lines.size() < maxLines) {
    // On the last line allowed, or when the rest fits, there is no search for a break. This also
    // bounds the result to maxLines lines.
    if (lines.size() + 1 == maxLines || fits(rest)) {
      // The last line holds the rest, cut at its end when it is too long.
      lines << fitted(rest.trimmed(), font, width, Qt::ElideRight);
      break;
    }
    // A search by halves. It starts at 1 so that a line takes at least one character and the rest
    // grows shorter, and ends at size minus 1 because the whole rest is known not to fit. The
    // middle is rounded up, as with low 4 and high 5 a middle of 4 would repeat forever.
    qsizetype low = 1, high = rest.size() - 1;  // the longest prefix that fits
    while (low < high) {
      const qsizetype mid = (low + high + 1) / 2;
      if (fits(rest.left(mid))) low = mid;
      else high = mid - 1;
    }
    qsizetype cut = low;
    // Walks back from the longest fit to the nearest break place. For "huge_claim.png" with 12
    // characters fitting, places 12 and 11 are no break, and at 10 stands the full stop, so the
    // line is "huge_claim". Stopping above 0 keeps a leading full stop from giving an empty line.
    for (qsizetype i = low; i > 0; --i) {
      const QChar before = rest[i - 1];
      if (rest[i] == QLatin1Char('.') || before == QLatin1Char(' ') || before == QLatin1Char('_') ||
          before == QLatin1Char('-')) {
        cut = i;
        break;
      }
    }
    // A break place that would leave the last line too long gives way to the full width:
    // the whole name shown beats a tidy break.
    if (cut != low && lines.size() + 2 == maxLines && !fits(rest.mid(cut).trimmed()) && fits(rest.mid(low).trimmed()))
      cut = low;
    // Trimming drops the space that a break after a space leaves at the end, which would otherwise
    // shift the line when it is centred.
    lines << rest.left(cut).trimmed();
    rest = rest.mid(cut);
  }
  return cache.wrapped.insert(key, lines);
}

}  // namespace ODBrowserCellText

using ODBrowserCellText::drawLine;
using ODBrowserCellText::fitted;
using ODBrowserCellText::measure;

// ---- Picture cache ------------------------------------------------------------------------------

namespace {

// What a record keeps for the cells: the picture it was made from (retained, so the
// wrapped pixels stay valid), the wrapped picture and its scaled copies.
struct DrawingCache {
  // Keeping the picture alive has a second use: its address cannot be taken by a new picture, so
  // comparing addresses in drawingCacheOf() tells for certain whether the record's picture was
  // replaced.
  CGPtr<CGImage> image;
  QImage wrapped;
  // The oldest made comes first, and keep() holds the number to kScaledSizesKept.
  std::vector<QImage> scaled;
  // Its place in the order of use (below), while it holds copies.
  std::list<std::weak_ptr<DrawingCache>>::iterator used;
  // Tells whether the iterator above may be used. It must go back to false whenever the list entry
  // is erased, or the next use would splice through a dead iterator.
  bool listed = false;
};
// Views at different zooms draw one record at different sizes; a few sizes are kept.
constexpr std::size_t kScaledSizesKept = 3;

// The two formats the painter handles most directly; a picture that has no alpha channel skips
// blending altogether.
QImage::Format nativeFormat(const QImage& image) {
  return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The record's picture at the size in the painter's own format, so that drawing it is a
// plain blend; an opaque picture in a format with alpha (most decoded thumbnails) as the
// opaque picture it is, drawn by a copy of rows instead of a blend.
QImage scaledCopy(const QImage& wrapped, QSize size) { return ODBrowserCellImageCache::shrunk(wrapped, size); }

// The wrapped picture itself serves when its size and format already fit, and no copy is made. The
// pointer leads into the cache and holds until the next keep() or trimming.
const QImage* keptCopy(const DrawingCache& cache, QSize size) {
  if (cache.wrapped.size() == size && cache.wrapped.format() == nativeFormat(cache.wrapped)) return &cache.wrapped;
  for (const QImage& kept : cache.scaled)
    if (kept.size() == size) return &kept;
  return nullptr;
}

// A fourth size pushes out the one made first, even if that was used more recently. The reference
// ends with the next call, since the vector then erases or grows.
const QImage& keep(DrawingCache& cache, QImage copy) {
  if (cache.scaled.size() >= kScaledSizesKept) cache.scaled.erase(cache.scaled.begin());
  cache.scaled.push_back(std::move(copy));
  return cache.scaled.back();
}

// The bytes of pixels a drawing cache holds beyond the record's own picture.
std::size_t drawnBytes(const DrawingCache& cache) {
  // A wrapped picture that points straight at the record's pixels costs nothing extra and is not
  // counted; one that had to be converted has its own memory and is.
  std::size_t bytes = 0;
  if (!cache.wrapped.isNull() && cache.wrapped.constBits() != CGImageGetBytePtr(cache.image.get()))
    bytes += std::size_t(cache.wrapped.sizeInBytes());
  for (const QImage& kept : cache.scaled) bytes += std::size_t(kept.sizeInBytes());
  return bytes;
}

// The drawing caches in the order they were last used, the latest last (main thread).
// Only those of the cells drawn lately keep their copies: a record that scrolled away
// keeps just its picture, in the preview cache, so that paging through a large folder
// costs the copies of a few screens and not of every item seen.
std::list<std::weak_ptr<DrawingCache>>& usedDrawingCaches() {
  // Allocated once and not deleted, so it does not take part in the destruction of static objects
  // at exit.
  static auto* used = new std::list<std::weak_ptr<DrawingCache>>;
  return *used;
}
// 64 MB, or 67108864 bytes. A copy of 200 by 150 pixels at 4 bytes each takes 120000 bytes, so
// about 559 of them fit.
constexpr std::size_t kDrawnBytesKept = std::size_t(64) << 20;

// Moves the cache to the latest end of the order. Splicing moves the list node itself, so the
// stored iterator stays valid, and the weak pointers let a cache die with its record; trimming
// clears away the entries left behind.
void noteDrawingCacheUsed(const std::shared_ptr<DrawingCache>& cache) {
  auto& used = usedDrawingCaches();
  if (cache->listed) {
    used.splice(used.end(), used, cache->used);
  } else {
    cache->used = used.insert(used.end(), cache);
    cache->listed = true;
  }
}

// Gives the record's cache, made new when there is none or when the record now has another
// picture, so copies of the old picture are not drawn again. The cast relies on the record's
// drawing cache being set by this function with this type. Null without a picture.
DrawingCache* drawingCacheOf(ODPreviewImage& record) {
  CGImageRef image = record.browserImage();
  if (!image) return nullptr;
  auto cache = std::static_pointer_cast<DrawingCache>(record.drawingCache());
  if (!cache || cache->image.get() != image) {
    cache = std::make_shared<DrawingCache>();
    cache->image = CGPtr<CGImage>(CGImageRetain(image));
    record.setDrawingCache(cache);
  }
  // Empty in a new cache and also after trimming, which drops the wrapped picture but leaves the
  // cache on its record.
  if (cache->wrapped.isNull()) cache->wrapped = ODBrowserCellImageCache::wrap(image);
  noteDrawingCacheUsed(cache);
  return cache.get();  // the record holds it
}

}  // namespace

// Lets Qt read the picture's own memory when its layout is one of four that Qt shares, and
// otherwise converts it through imageWithCGImage(). A null picture gives a null image.
QImage ODBrowserCellImageCache::wrap(CGImageRef image) {
  if (!image) return {};
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  const CGBitmapInfo bits = CGImageGetBitmapInfo(image);
  const CGBitmapInfo alpha = bits & kCGBitmapAlphaInfoMask, order = bits & kCGBitmapByteOrderMask;
  const std::uint8_t* px = CGImageGetBytePtr(image);
  std::optional<QImage::Format> format;
  // Four channels of 8 bits are the precondition for sharing the memory. The size limit of
  // 1073741824 keeps the width and height within the int that QImage takes.
  if (px && CGImageGetBitsPerComponent(image) == 8 && CGImageGetBitsPerPixel(image) == 32 && w <= 1u << 30 &&
      h <= 1u << 30) {
    // The default order is read as big: the bytes lie in memory as red, green, blue, then alpha or
    // filler. In the little order with alpha first they lie as blue, green, red, alpha, which is
    // Qt's 32-bit ARGB on a little-endian machine.
    const bool big = order == kCGBitmapByteOrderDefault || order == kByteOrder32Big;
    if (big && alpha == kCGImageAlphaPremultipliedLast) format = QImage::Format_RGBA8888_Premultiplied;
    if (big && alpha == kCGImageAlphaNoneSkipLast) format = QImage::Format_RGBX8888;
    if (order == kByteOrder32Little && alpha == kCGImageAlphaPremultipliedFirst)
      format = QImage::Format_ARGB32_Premultiplied;
    if (order == kByteOrder32Little && alpha == kCGImageAlphaNoneSkipFirst) format = QImage::Format_RGB32;
  }
  // The QImage reads the picture's own pixels: whoever keeps it keeps the picture too.
  return format ? QImage(px, int(w), int(h), qsizetype(CGImageGetBytesPerRow(image)), *format)
                : imageWithCGImage(image);
}

// The image returned may still read the record's pixels, so it must not outlive the picture it was
// wrapped from.
QImage ODBrowserCellImageCache::imageFor(ODPreviewImage& record) {
  DrawingCache* cache = drawingCacheOf(record);
  return cache ? cache->wrapped : QImage();
}

QImage ODBrowserCellImageCache::scaledImageFor(ODPreviewImage& record, QSize size) {
  DrawingCache* cache = drawingCacheOf(record);
  if (!cache || cache->wrapped.isNull() || size.isEmpty()) return {};
  if (const QImage* kept = keptCopy(*cache, size)) return *kept;
  // Taken by value before trimming: if this one cache goes over the byte limit, its copies are
  // cleared, and the image held here still owns its share of the pixels.
  QImage made = keep(*cache, scaledCopy(cache->wrapped, size));
  trimDrawnCopies();
  return made;
}

// Goes from the latest used to the oldest, adding up bytes, and drops the copies once the sum
// passes the limit. Dropped ones stay in the sum, so everything older goes too: with 30, 30, 10
// and 1 MB the sums are 30, 60, 70 and 71, and the last two are cleared.
void ODBrowserCellImageCache::trimDrawnCopies() {
  auto& used = usedDrawingCaches();
  std::size_t bytes = 0;
  for (auto it = used.end(); it != used.begin();) {
    --it;
    const std::shared_ptr<DrawingCache> cache = it->lock();
    if (cache) bytes += drawnBytes(*cache);
    if (cache && bytes <= kDrawnBytesKept) continue;
    if (cache) {
      cache->wrapped = QImage();
      cache->scaled.clear();
      // The list entry is erased just below, so the stored iterator ends here. The next use of the
      // record lists the cache anew.
      cache->listed = false;
    }
    // Erasing gives the entry after the removed one, and the step back at the top of the loop then
    // reaches the next older entry. Entries whose cache has died are removed here as well.
    it = used.erase(it);
  }
}

// Makes the copies for many cells at once in three stages: collect what is lacking, scale in
// parallel, then store the results. The records in the argument keep the caches alive while the
// jobs hold plain pointers to them.
void ODBrowserCellImageCache::prepareScaledImages(
    const std::vector<std::pair<std::shared_ptr<ODPreviewImage>, QSize>>& wanted) {
  // The records' caches are touched here, on the main thread; the pool's tasks only read
  // the pictures and fill their own slots.
  struct Job {
    DrawingCache* cache;
    QSize size;
    QImage made;
  };
  std::vector<Job> jobs;
  for (const auto& [record, size] : wanted) {
    DrawingCache* cache = record && !size.isEmpty() ? drawingCacheOf(*record) : nullptr;
    if (!cache || cache->wrapped.isNull() || keptCopy(*cache, size)) continue;
    // The size is captured by name: a lambda cannot capture a structured binding in clang 14.
    const QSize& wantedSize = size;
    // Two cells may show one record at one size; without this test the same copy would be made
    // twice.
    if (std::none_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.cache == cache && j.size == wantedSize; }))
      jobs.push_back({cache, size, {}});
  }
  // Each task writes only its own job, and the vector does not grow meanwhile. The loop below
  // reads the results, so it depends on this call returning once every index is done.
  forIndexRuns(jobs.size(), [&](std::size_t i) { jobs[i].made = scaledCopy(jobs[i].cache->wrapped, jobs[i].size); });
  for (Job& job : jobs)
    if (!keptCopy(*job.cache, job.size)) keep(*job.cache, std::move(job.made));
  trimDrawnCopies();
}

// Labels 1 to 7 read the row one lower: label 4 reads the fourth row, a light blue of 0.729,
// 0.863, 1.0 above a stronger one of 0.412, 0.698, 1.0. Other numbers, 0 included, have no
// colours.
std::optional<ODLabelGradientColors> labelGradientColors(std::int64_t label) {
  static const double kColors[7][6] = {
      {0.859, 0.859, 0.859, 0.714, 0.714, 0.714}, {0.871, 0.933, 0.678, 0.745, 0.863, 0.369},
      {0.902, 0.812, 0.937, 0.8, 0.62, 0.871},    {0.729, 0.863, 1.0, 0.412, 0.698, 1.0},
      {0.984, 0.957, 0.682, 0.949, 0.875, 0.369}, {1.0, 0.718, 0.694, 1.0, 0.471, 0.435},
      {0.988, 0.839, 0.639, 0.98, 0.722, 0.365}};
  if (label < 1 || label > 7) return std::nullopt;
  const double* c = kColors[label - 1];
  return ODLabelGradientColors{QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])),
                               QColor::fromRgbF(float(c[3]), float(c[4]), float(c[5]))};
}

// ---- State --------------------------------------------------------------------------------------

ODBrowserCell::ODBrowserCell() {
  titleFontSize_ = std::uint64_t(systemFontSizeForControlSize(ODControlSize::regular));
  infoFontSize_ = std::uint64_t(systemFontSizeForControlSize(ODControlSize::small));
}

ODBrowserCell::ODBrowserCell(std::shared_ptr<ODPreviewImage> preview) : ODBrowserCell() {
  setPreviewImage(std::move(preview));
}

ODBrowserCell::~ODBrowserCell() = default;

void ODBrowserCell::setShowTitle(bool v) {
  showTitle_ = v;
  // A negative height means not measured yet. A hidden title takes no height, so the kept value
  // would be wrong after this change.
  titleHeight_ = -1;
}

void ODBrowserCell::setTitleFontSize(double size) {
  // Sizes are cut to whole points: 12.9 becomes 12 and a negative size 0. Comparing the whole
  // numbers lets small changes pass without measuring again.
  const auto whole = std::uint64_t(std::max(0.0, size));
  if (whole == titleFontSize_) return;
  titleFontSize_ = whole;
  titleHeight_ = -1;
}

void ODBrowserCell::setInfoFontSize(double size) {
  const auto whole = std::uint64_t(std::max(0.0, size));
  if (whole == infoFontSize_) return;
  infoFontSize_ = whole;
  infoHeight_ = -1;
}

void ODBrowserCell::setTextSize(std::int64_t index) {
  const auto sizes = G::textSizes(index, systemFontSizeForControlSize(ODControlSize::regular),
                                  systemFontSizeForControlSize(ODControlSize::small));
  // An index without sizes leaves the current ones as they are.
  if (!sizes) return;
  setTitleFontSize(double(sizes->title));
  setInfoFontSize(double(sizes->info));
}

QColor ODBrowserCell::notSelectedTitleColor() const { return notSelectedTitleColor_.value_or(QColor(Qt::black)); }
QColor ODBrowserCell::infoColor() const { return infoColor_.value_or(QColor(Qt::darkGray)); }
QColor ODBrowserCell::selectionColor() const {
  return selectionColor_ ? *selectionColor_ : toQColor(*iconSelectionColor());
}
QColor ODBrowserCell::selectionFrameColor() const {
  return selectionFrameColor_ ? *selectionFrameColor_ : toQColor(*iconSelectionFrameColor());
}

// The three cases match the highlight drawn behind the title: the active highlight with its own
// text colour, the inactive one with black, and no highlight with the cell's normal colour.
QColor ODBrowserCell::titleColor() const {
  if (selected_ && controlViewIsKey_) return QGuiApplication::palette().color(QPalette::HighlightedText);
  if (selected_) return Qt::black;
  return notSelectedTitleColor();
}

// ---- Texts and heights --------------------------------------------------------------------------

const QFont& ODBrowserCell::SizedFont::at(std::uint64_t size) {
  const QFont application = QGuiApplication::font();
  // The font is rebuilt when the size changes or the application's font does, and otherwise
  // returned as kept. The size is raised to at least 1, because Qt does not accept a point size of
  // zero.
  if (!built || size != builtSize || !(application == base)) {
    base = application;
    font = application;
    font.setPointSizeF(double(std::max<std::uint64_t>(1, size)));
    builtSize = size;
    built = true;
  }
  return font;
}

QFont ODBrowserCell::titleFont() const { return titleFont_.at(titleFontSize_); }
QFont ODBrowserCell::infoFont() const { return infoFont_.at(infoFontSize_); }

void ODBrowserCell::setRatingStarImage(const QImage& image) { ratingStarImage_ = premultiplied(image); }

void ODBrowserCell::setPreviewImage(std::shared_ptr<ODPreviewImage> preview) {
  preview_ = std::move(preview);
  refreshInfo();
}

// Takes a fresh copy of the record's info. Texts and indicators read this copy, so drawing and hit
// testing call it first to agree with the record's present state.
void ODBrowserCell::refreshInfo() {
  if (preview_)
    infoCache_ = preview_->fileInfo();
  else
    infoCache_.clear();
}

// The pointer leads into the info copy and ends with the next refreshInfo(). Without a record it
// is null even if old entries were left, which lets isTrue(info(...)) stand in for a check of the
// record.
const PropertyValue* ODBrowserCell::info(const char* key) const {
  if (!preview_) return nullptr;
  auto it = infoCache_.find(key);
  return it == infoCache_.end() ? nullptr : &it->second;
}

QString ODBrowserCell::infoText(const char* key) const { return text(info(key)); }

QString ODBrowserCell::attributedTitle() const {
  if (!showTitle_ || !preview_ || preview_->name().empty()) return {};
  return QString::fromStdString(preview_->name());
}

// Joins the lines that are switched on and have a value, in a fixed order. A missing value leaves
// no blank line, so the text may have fewer lines than infoHeight() reserves.
QString ODBrowserCell::attributedInfo() const {
  if (!preview_) return {};
  QStringList lines;
  if (showTags_) {
    const QString tags = text(info(kODPreviewImagePropertyTags));
    if (!tags.isEmpty()) lines << tags;
  }
  if (showPixelSize_) {
    QString dims = text(info(kODPreviewImagePropertyExifDimensionsKey));
    const QString res = text(info(kODPreviewImagePropertyExifResolutionKey));
    // The resolution is an addition to the dimensions and is not shown by itself.
    if (!dims.isEmpty() && !res.isEmpty() && showResolution_) dims += " @ " + res;
    if (!dims.isEmpty()) lines << dims;
  }
  const QString size = QString::fromStdString(preview_->fileSize());
  // File size and number of files share one line, which is why infoHeight() counts them once. With
  // a size of "12 KB" and a fork of "3 KB" the line reads "12 KB (+3 KB)"; the number of files is
  // used when the size is off or empty.
  if (showFileSize_ && !size.isEmpty()) {
    const QString fork = QString::fromStdString(preview_->forkSize());
    lines << (showForkSize_ && !fork.isEmpty() ? size + " (+" + fork + ")" : size);
  } else if (showFilesCount_ && !preview_->filesCountText().empty()) {
    lines << QString::fromStdString(preview_->filesCountText());
  }
  if (showCreationDate_ && preview_->fileCreationDate()) lines << formattedDate(*preview_->fileCreationDate());
  if (showModificationDate_ && preview_->fileModificationDate())
    lines << formattedDate(*preview_->fileModificationDate());
  if (showShortExifInfo_) {
    const QString exif = text(info(kODPreviewImagePropertyExifShortKey));
    if (!exif.isEmpty()) lines << exif;
  }
  return lines.join('\n');
}

QSizeF ODBrowserCell::titleSize() const { return measure(attributedTitle(), titleFont()); }

QStringList ODBrowserCell::titleLines(double frameWidth) const {
  // The title's box is 8 points wider than its text and 8 narrower than the frame.
  return ODBrowserCellText::wrapped(attributedTitle(), titleFont(), std::max(1.0, frameWidth - 16), titleLineLimit_);
}

// With one line allowed this is the natural size, not yet shortened to the frame. With more, the
// text is wrapped first and the wrapped lines are measured together.
QSizeF ODBrowserCell::titleSizeForFrameWidth(double frameWidth) const {
  if (titleLineLimit_ <= 1) return titleSize();
  return measure(titleLines(frameWidth).join('\n'), titleFont());
}
QSizeF ODBrowserCell::infoSize() const { return measure(attributedInfo(), infoFont()); }

double ODBrowserCell::titleHeight() {
  if (titleHeight_ < 0) {
    // Room for every line a title may take, so that rows of cells line up.
    QStringList test;
    for (int i = 0; i < titleLineLimit_; ++i) test << QStringLiteral("TEST");
    titleHeight_ = showTitle_ ? std::ceil(measure(test.join('\n'), titleFont()).height()) : 0;
  }
  return titleHeight_;
}

double ODBrowserCell::infoHeight() {
  if (infoHeight_ < 0) {
    // Counts the lines that can appear, not those this record has, so that cells with the same
    // settings get the same height. File size, number of files and creation date together make 2
    // lines.
    int lines = (showFileSize_ || showFilesCount_) ? 1 : 0;
    for (bool shown : {showCreationDate_, showModificationDate_, showShortExifInfo_, showPixelSize_, showTags_})
      lines += shown ? 1 : 0;
    QStringList test;
    for (int i = 0; i < lines; ++i) test << "TEST";
    infoHeight_ = lines ? std::ceil(measure(test.join('\n'), infoFont()).height()) : 0;
  }
  return infoHeight_;
}

double ODBrowserCell::starsHeight() const {
  return G::starsHeight(showRating_, pref("ODBrowserThumbnailsMinimalBounds", false));
}

QSizeF ODBrowserCell::cellSizeForImageSize(QSizeF image) {
  return G::cellSizeForImageSize(image, titleHeight(), infoHeight(), starsHeight(),
                                 pref("ODBrowserThumbnailsMinimalBounds", false));
}

QSizeF ODBrowserCell::imageSizeForCellSize(QSizeF cell) {
  return G::imageSizeForCellSize(cell, titleHeight(), infoHeight(), starsHeight(),
                                 pref("ODBrowserThumbnailsMinimalBounds", false));
}

// ---- Geometry -----------------------------------------------------------------------------------

QSizeF ODBrowserCell::browserImagePixels() const {
  CGImageRef image = preview_ ? preview_->browserImage() : nullptr;
  return image ? QSizeF(double(CGImageGetWidth(image)), double(CGImageGetHeight(image))) : QSizeF();
}

// The common input of drawing and hit testing. The info text comes from the kept copy, so
// refreshInfo() has to run before it, and the title depends on the frame's width when it may wrap.
ODBrowserCellLayoutInput ODBrowserCell::layoutInput(const QRectF& frame) const {
  ODBrowserCellLayoutInput in;
  in.imagePixels = browserImagePixels();
  if (preview_) in.rating = preview_->rating();
  in.titleSize = titleSizeForFrameWidth(frame.width());
  in.infoSize = infoSize();
  in.starsHeight = starsHeight();
  in.scaleUpSmallPreviews = pref("ODBrowserThumbnailScaleUpSmallPreviews", true);
  return in;
}

ODBrowserCellIndicators ODBrowserCell::indicatorFlags() const {
  ODBrowserCellIndicators f;
  if (!preview_) return f;
  // An indicator needs its bit in the mask and its property in the info. GPS, flash and rotation
  // also ask their preference here; for unapplied changes, IPTC and EXIF the preference works
  // through the empty size from indicatorSizes().
  const std::int64_t m = showIndicatorsMask_;
  f.gps = (m & kODIndicatorGPS) && isTrue(info(kODPreviewImagePropertyExifGPSAvailableKey)) &&
          pref("ODBrowserThumbnailShouldShowGPSPositionIcon", true);
  f.flash = (m & kODIndicatorFlash) && isTrue(info(kODPreviewImagePropertyExifFlashKey)) &&
            pref("ODBrowserThumbnailShouldShowFlashIcon", true);
  f.unappliedChanges = (m & kODIndicatorUnappliedChanges) &&
                       isTrue(info(kODPreviewImagePropertyIPTCUnappliedChangesKey));
  f.iptc = (m & kODIndicatorIPTC) && isTrue(info(kODPreviewImagePropertyIPTCCaptionKeywordsKey));
  f.rotation = (m & kODIndicatorRotation) && isTrue(info(kODPreviewImagePropertyExifRotationKey)) &&
               pref("ODBrowserThumbnailShouldShowRotationIcon", true);
  f.locked = (m & kODIndicatorLocked) && isTrue(info(kODPreviewImagePropertyLockedKey));
  f.exif = (m & kODIndicatorEXIF) && isTrue(info(kODPreviewImagePropertyHasEXIF));
  return f;
}

ODBrowserCellIndicatorSizes ODBrowserCell::indicatorSizes() const {
  const NamedImages& im = images();
  ODBrowserCellIndicatorSizes s;
  s.gps = pointSize(im.gps);
  s.lock = pointSize(im.lock);
  s.points = pointSize(im.points);
  s.flash = pointSize(gated(im.flash, "ODBrowserThumbnailShouldShowFlashIcon"));
  s.unappliedChanges = pointSize(gated(im.unapplied, "ODBrowserThumbnailShouldShowXMPChangesIcon"));
  s.rotation = pointSize(gated(im.rotation, "ODBrowserThumbnailShouldShowRotationIcon"));
  s.exif = pointSize(gated(im.exif, "ODBrowserThumbnailShouldShowEXIFIcon"));
  s.iptc = pointSize(gated(im.iptc, "ODBrowserThumbnailShouldShowIPTCIcon"));
  return s;
}

ODBrowserCellPart ODBrowserCell::hitTestAtPoint(QPointF p, const QRectF& frame) {
  refreshInfo();
  // Uses the same layout input and sizes as the drawing, so a point finds the part that was
  // painted there. With the indicators hidden the flags are empty and no icon can be hit.
  return G::hitTest(p, frame, layoutInput(frame), indicatorSizes(),
                    showIndicators_ ? indicatorFlags() : ODBrowserCellIndicators{});
}

QRectF ODBrowserCell::fittedImageRectForPixels(const QRectF& frame, QSizeF pixels) const {
  return G::fittedImageRect(frame, pixels, pref("ODBrowserThumbnailScaleUpSmallPreviews", true));
}

QSize ODBrowserCell::drawnPixelSize(const QRectF& r, double dpr) {
  // Copies are looked up by this exact size, so whoever prepares them ahead needs the same
  // rounding: 100.4 points at a ratio of 2 are 200.8 pixels and become 201.
  return {int(std::lround(r.width() * dpr)), int(std::lround(r.height() * dpr))};
}

// ---- Drawing ------------------------------------------------------------------------------------

void ODBrowserCell::drawWithFrame(QPainter& p, const QRectF& frame) {
  refreshInfo();
  const ODBrowserCellLayout l = G::layout(frame, layoutInput(frame));
  // From here the steps paint over one another, so the background comes first and the marks on the
  // picture after the picture. The indicators step begins by removing the item's tooltips, so the
  // verifier's mark, which adds its own, has to follow it.
  drawBackgroundInRect(p, l.background);
  drawImageInRect(p, l.fittedImage);
  drawAliasMarkInRect(p, G::aliasMarkRect(l.background));
  drawTitleInRect(p, l.title, frame);
  drawStarsInRect(p, l.stars);
  drawInfoInRect(p, l.info);
  if (showIndicators_) drawIndicatorsInRect(p, l.fittedImage);
  drawMovieDurationInRect(p, l.fittedImage);
  if (pref("ODBrowserImageVerifier", false) && preview_) drawVerifierMarkInRect(p, l.fittedImage);
}

namespace {

/// The verifier's statuses of the files the cells show, by resolved path: asked of the
/// store once (off the main thread) and forgotten whenever the checker tells of the file,
/// so that painting never waits for the store.
class VerifierStatusCache {
 public:
  static VerifierStatusCache& shared() {
    static VerifierStatusCache* cache = new VerifierStatusCache;  // process lifetime
    return *cache;
  }
  struct Status {
    std::int64_t format = 0, checksum = 0;
    std::string damage;  // what the format check found wrong
  };
  /// The statuses when known; asks the store otherwise.
  std::optional<Status> statusOf(const std::string& resolvedPath) {
    if (auto it = known_.find(resolvedPath); it != known_.end()) return it->second;
    // A path already asked for but not yet answered is not asked again, however often its cell is
    // painted in the meantime.
    if (!asked_.insert(resolvedPath).second) return std::nullopt;
    if (ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager())
      store->verifierStatusOfItemAtPath(resolvedPath, [this, resolvedPath](std::int64_t f, std::int64_t c,
                                                                           std::string damage) {
        // The status is stored before the news goes out, so a view that repaints on hearing it
        // finds the answer instead of asking again.
        known_[resolvedPath] = {f, c, std::move(damage)};
        // The views repaint the file's cell when they hear of it.
        ODNotificationCenter::defaultCenter().postNotificationName(
            kODVerifyItemUpdatedNotification, this,
            {{kODVerifyPathKey, resolvedPath}, {kODVerifyResolvedPathKey, resolvedPath}, {kODVerifyStatusChangedKey, true}});
      });
    return std::nullopt;
  }

 private:
  VerifierStatusCache() {
    ODNotificationCenter::defaultCenter().addObserver(
        kODVerifyItemUpdatedNotification, [this](const ODNotificationCenter::Notification& n) {
          // Without this the cache would erase the status it has just stored, and the repaint
          // would ask, store and post again without end.
          if (n.sender == this) return;  // the cache's own news
          if (auto it = n.userInfo.find(kODVerifyResolvedPathKey); it != n.userInfo.end()) {
            // The pointer form of the cast gives null when the value is not a string, and such a
            // notification is passed over instead of throwing.
            const std::string* path = std::any_cast<std::string>(&it->second);
            if (!path) return;
            // Both entries go: with the path left in asked_, the next painting would find no
            // status and also not ask for one.
            known_.erase(*path);
            asked_.erase(*path);
          }
        });
  }
  // Neither container has a lock, so the store's answers and the notifications must arrive on the
  // thread that paints.
  std::map<std::string, Status> known_;
  std::set<std::string> asked_;
};

}  // namespace

void ODBrowserCell::drawVerifierMarkInRect(QPainter& p, const QRectF& image) {
  // Resolving links touches the file system, so it is done when the path changes and not at each
  // painting. If it fails, the path itself is used.
  if (verifierPathOf_ != preview_->path()) {
    verifierPathOf_ = preview_->path();
    verifierResolvedPath_ = URLByResolvingSymlinksAndAliasInPath(verifierPathOf_).value_or(verifierPathOf_);
  }
  const auto status = VerifierStatusCache::shared().statusOf(verifierResolvedPath_);
  if (!status) return;
  // Red: the contents changed since the first check, or the picture does not decode to its
  // end; orange: a warning (unreadable, not a picture the loader reads); green: checked and
  // fine. A file waiting for its check has none. The mark's tooltip says which.
  QColor colour;
  std::string tip;
  // The order decides when more than one test holds: damage outranks a warning, and green is left
  // for what is neither.
  if (ODImageVerifierDBManager::corruptedItemStatus(status->format, status->checksum)) {
    colour = QColor(0xe0, 0x30, 0x30);
    tip = status->format == kODVerifyStatusDamaged
              ? "Damaged: " + (status->damage.empty() ? std::string("the picture does not decode") : status->damage)
              : std::string("Damaged: the file changed since it was first checked");
  } else if (ODImageVerifierDBManager::warningItemFormatStatus(status->format, status->checksum)) {
    colour = QColor(0xf0, 0x90, 0x20);
    tip = status->format == 3 ? "Warning: not a picture the program reads" : "Warning: the file could not be read";
  } else if (status->format == 2) {
    colour = QColor(0x40, 0xb0, 0x50);
    tip = status->checksum == 2 ? "Checked: the picture decodes and its contents are unchanged" : "Checked: the picture decodes";
  } else {
    return;
  }
  // The dot is 12 percent of the picture's shorter side, held between 6 and 14 points: a side of
  // 80 gives 9.6, a side of 200 would give 24 and is held to 14.
  const double d = std::clamp(std::min(image.width(), image.height()) * 0.12, 6.0, 14.0);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(colour);
  const QRectF mark(image.right() - d - 3, image.top() + 3, d, d);
  p.drawEllipse(mark);
  p.restore();
  if (toolTipHost_) toolTipHost_->updateToolTipForRect(mark, ODBrowserCellPart::verifier, itemIndex_, tip);
}

// The plain cell has no background; ODIconCell draws the selection here.
void ODBrowserCell::drawBackgroundInRect(QPainter&, const QRectF&) {}

// The plain cell outlines the title's box instead of writing the title; ODIconCell writes it.
void ODBrowserCell::drawTitleInRect(QPainter& p, const QRectF& title, const QRectF&) {
  p.save();
  p.setPen(QPen(titleColor(), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(title);
  p.restore();
}

void ODBrowserCell::drawEntryKindInRect(QPainter& p, const QRectF& r) {
  const PropertyValue* kind = preview_ ? info(kODPreviewImagePropertyEntryKind) : nullptr;
  const std::string* text = kind ? kind->asString() : nullptr;
  if (!text || text->empty()) return;
  // Below the icon, the entry's kind; the tooltip says why it shows no picture.
  drawSpecialText(p, QString::fromStdString(*text), r, 1, true);
  if (toolTipHost_)
    toolTipHost_->updateToolTipForRect(r, ODBrowserCellPart::image, itemIndex_,
                                       "A " + *text + ": no file of data, so it is shown by its kind and never opened");
}

void ODBrowserCell::drawImageInRect(QPainter& p, const QRectF& r) {
  if (!p.isActive()) return;
  CGImageRef image = preview_ ? preview_->browserImage() : nullptr;
  if (image) {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize px = drawnPixelSize(r, dpr);
    // Asked for at the exact device pixels, so the scaling is paid once per size and later
    // drawings find the copy kept.
    const QImage scaled = ODBrowserCellImageCache::scaledImageFor(*preview_, px);
    if (!scaled.isNull()) {
      // The copy has the rectangle's pixel size: on whole device pixels it is drawn as it
      // is, where a fractional position would resample it at every drawing.
      QRectF target = r;
      const QTransform t = p.combinedTransform();
      // Snapping applies to a painter that is merely moved; under scaling or rotation the rounding
      // would not land on device pixels. At a ratio of 1 with x 10.3 and an offset of 5.4, the
      // picture would start at 15.7; it is moved to 10.6 so that it starts at 16.
      if (t.type() <= QTransform::TxTranslate)
        target.moveTo(std::round((r.x() + t.dx()) * dpr) / dpr - t.dx(), std::round((r.y() + t.dy()) * dpr) / dpr - t.dy());
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      if (scaled.size() == px && dpr == 1)
        p.drawImage(target.topLeft(), scaled);
      else
        p.drawImage(target, scaled);
      p.restore();
    }
    // The presence of the property decides for both LIVE and HDR, not its value, and both follow
    // the same preference.
    if (pref("ODBrowserThumbnailShowHDRIndicator", true) && info(kODPreviewImagePropertyLIVEMode))
      drawSpecialText(p, QObject::tr("LIVE"), r, 0.8, false);
    if (pref("ODBrowserThumbnailShowHDRIndicator", true) && info(kODPreviewImagePropertyHDRMode))
      drawSpecialText(p, QObject::tr("HDR"), r, 1, false);
    if (pref("ODBrowserThumbnailShowRawIndicator", true)) {
      const std::string& name = preview_->name();
      const auto dot = name.rfind('.');
      // The extension is passed without its full stop, so "a.cr2" asks about "cr2". A name without
      // a full stop is not asked about at all.
      if (dot != std::string::npos && ODBrowserBridge::extensionIndicatesAdcrawFile(name.substr(dot + 1), false))
        drawSpecialText(p, QObject::tr("RAW"), r, 1, false);
    }
    if (pref("ODBrowserThumbnailShowColorModeIndicator", false)) {
      const PropertyValue* mode = info(kODPreviewImagePropertyColorMode);
      if (mode && mode->asString()) drawSpecialText(p, QString::fromStdString(*mode->asString()), r, 1, true);
    }
    drawEntryKindInRect(p, r);
    return;
  }
  // No picture yet: a dashed rounded placeholder.
  const double c = 2 * (r.width() + r.height()) / 46;
  // An empty rectangle ends here, before the pen's width, which is made from this length, is used
  // as a divisor.
  if (c <= 0) return;
  QPen pen(QColor::fromRgbF(0.67f, 0.67f, 0.67f, 0.81f));
  pen.setWidthF(0.75 * c);
  pen.setCapStyle(Qt::FlatCap);
  // Qt's dash lengths are in units of the pen's width.
  const double unit = pen.widthF();
  // For a rectangle of 128 by 102 points the unit length is 10, the pen 7.5 wide, the dashes 30
  // and the gaps 10 long. In pen widths that is a pattern of 4 and 1.33.
  pen.setDashPattern({3 * c / unit, c / unit});
  pen.setDashOffset(0.5 * c / unit);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r.adjusted(c, c, -c, -c), c, c);
  p.restore();
  drawEntryKindInRect(p, r);
}

// Writes a label along the picture's bottom edge, sized by the picture's width. On the left the
// factor is ignored: a width of 150 gives a 10 point font in a box 12 high, while on the right a
// factor of 0.8 gives 8 points in a box 10 high.
void ODBrowserCell::drawSpecialText(QPainter& p, const QString& s, const QRectF& r, double factor, bool left) {
  const double size = r.width() / 15;
  if (size <= 0) return;
  QFont font = QGuiApplication::font();
  font.setPointSizeF(std::max(0.5, size * (left ? 1.0 : factor)));
  const double v = left ? 1.2 * size : (factor + 0.2) * size;
  const QRectF box = left ? QRectF(r.x() + 4, r.y() + r.height() - v, r.width(), v)
                          : QRectF(r.x(), r.y() + r.height() - v, r.width() - 4, v);
  const int align = (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
  const QString shown = QFontMetricsF(font).elidedText(s, Qt::ElideMiddle, box.width());
  p.save();
  p.setFont(font);
  // A soft dark shadow 3 points below, then the white text.
  p.setPen(QColor(0, 0, 0, 160));
  p.drawText(box.translated(0, 3), align, shown);
  p.setPen(Qt::white);
  p.drawText(box, align, shown);
  p.restore();
}

void ODBrowserCell::drawAliasMarkInRect(QPainter& p, const QRectF& r) {
  // Also the check for a missing record: info() is then null and the method returns before the
  // record is used on the next line.
  if (!isTrue(info(kODPreviewImagePropertyIsAliasKey))) return;
  // An alias that is not a symbolic link and is shown by an icon gets no mark; a symbolic link
  // gets one in either case.
  if (!isTrue(info(kODPreviewImagePropertyIsSymbolicLinkKey)) && preview_->type() == kODPreviewTypeIcon) return;
  if (!images().alias.isNull()) p.drawImage(r, images().alias);
}

void ODBrowserCell::drawStarsInRect(QPainter& p, const QRectF& r) {
  const std::int64_t n = preview_ ? preview_->rating() : 0;
  if (!showRating_ || n < 1) return;
  // A star set on the cell takes the place of the common one.
  const QImage& star = ratingStarImage_.isNull() ? images().star : ratingStarImage_;
  if (star.isNull()) return;
  for (std::int64_t i = 0; i < n; ++i)
    p.drawImage(QRectF(r.x() + double(i) * G::kStarStep, r.y() + 2, G::kStarSide, G::kStarSide), star);
}

void ODBrowserCell::drawInfoInRect(QPainter& p, const QRectF& r) {
  const QString s = attributedInfo();
  if (s.isEmpty() || r.isEmpty()) return;
  const QFont font = infoFont();
  QStringList lines;
  // Each line is shortened by itself, so one long line does not affect the others, and the block
  // is measured only afterwards to centre it.
  for (const QString& line : s.split('\n')) lines << fitted(line, font, r.width());
  const QSizeF size = measure(lines.join('\n'), font);
  const double spacing = QFontMetricsF(font).lineSpacing();
  p.save();
  p.setPen(infoColor());
  double y = r.y() + (r.height() - size.height()) / 2;
  for (const QString& line : lines) {
    drawLine(p, {r.x() + (r.width() - measure(line, font).width()) / 2, y}, line, font);
    y += spacing;
  }
  p.restore();
}

void ODBrowserCell::drawIndicatorsInRect(QPainter& p, const QRectF& r) {
  ODBrowserCellIndicators f = indicatorFlags();
  const ODBrowserCellIndicatorSizes sizes = indicatorSizes();
  const NamedImages& im = images();
  QRectF pointsRect;
  if (f.any()) {
    if (pref("ODBrowserThumbnailShouldShowOntoGrayBox", true) && !im.badgesBackground.isNull())
      p.drawImage(QRectF(r.x(), r.y(), r.width(), pointSize(im.badgesBackground).height()), im.badgesBackground);
    // Comes before the rectangles are worked out because they depend on the flags and the points
    // rectangle as they stand after fitting; the points mark further down reads both as well.
    G::fitIndicators(r, sizes, f, pointsRect);
  }
  // Done even when no icon is shown, so that an icon that has gone leaves no tooltip behind. The
  // loop below adds those of the icons now drawn.
  if (toolTipHost_) toolTipHost_->removeToolTipsForItemWithIndex(itemIndex_);
  const ODBrowserCellIndicatorRects rects = G::indicatorRects(r, sizes, f, pointsRect);
  const struct {
    bool shown;
    const QImage& image;
    const QRectF& rect;
    ODBrowserCellPart part;
  } icons[] = {
      {f.gps, im.gps, rects.gps, ODBrowserCellPart::gps},
      {f.flash, im.flash, rects.flash, ODBrowserCellPart::flash},
      {f.unappliedChanges, im.unapplied, rects.unappliedChanges, ODBrowserCellPart::unappliedChanges},
      {f.rotation, im.rotation, rects.rotation, ODBrowserCellPart::rotation},
      {f.iptc, im.iptc, rects.iptc, ODBrowserCellPart::iptc},
      {f.exif, im.exif, rects.exif, ODBrowserCellPart::exif},
      {f.locked, im.lock, rects.lock, ODBrowserCellPart::locked},
  };
  for (const auto& icon : icons) {
    // A flag can be set while its icon's size is empty because of a preference; the empty
    // rectangle then keeps both the icon and its tooltip away.
    if (!icon.shown || icon.rect.isEmpty()) continue;
    p.drawImage(icon.rect, icon.image);
    if (toolTipHost_) toolTipHost_->updateToolTipForRect(icon.rect, icon.part, itemIndex_);
  }
  if (f.points && !im.points.isNull()) p.drawImage(pointsRect, im.points);
  const std::uint64_t n = index();
  if (n != 0 && n != kNotFound) drawIndexInRect(p, G::indexRect(r, pointSize(indexBadgeForIndex(n))));
}

void ODBrowserCell::drawCentredText(QPainter& p, const QRectF& b, const QString& s, const QFont& font,
                                    const QColor& color, double lift) const {
  // The text is centred and then raised by lift points: a text of 10 by 16 in a badge of 30 by 30
  // with a lift of 2 starts 10 points in and 5 down, where true centring gives 7.
  const QSizeF size = measure(s, font);
  const QRectF box(b.x() + (b.width() - size.width()) / 2, b.y() + (b.height() - size.height()) / 2 - lift,
                   size.width(), size.height());
  p.save();
  p.setFont(font);
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, s);
  p.restore();
}

void ODBrowserCell::drawIndexInRect(QPainter& p, const QRectF& b) {
  if (b.isEmpty()) return;
  const QImage badge = indexBadgeForIndex(index());
  if (badge.isNull()) return;
  p.drawImage(b, badge);
  QFont bold = QGuiApplication::font();
  bold.setPointSizeF(systemFontSizeForControlSize(ODControlSize::regular));
  bold.setBold(true);
  drawCentredText(p, b, QString::number(index()), bold, Qt::white, 2);
}

QImage ODBrowserCell::indexBadge(int slot) const {
  if (slot < 1 || slot > 5) return {};
  return images().badges[slot - 1];
}

void ODBrowserCell::drawMovieDurationInRect(QPainter& p, const QRectF& r) {
  const PropertyValue* v = info("ODPreviewMovieDurationKey");
  if (!v || !v->asString() || v->asString()->empty()) return;
  if (!pref("ODBrowserThumbnailShowMovieDuration", true)) return;
  const QString s = QString::fromStdString(*v->asString());
  QFont bold = QGuiApplication::font();
  const double base = systemFontSizeForControlSize(ODControlSize::regular);
  bold.setPointSizeF(base);
  bold.setBold(true);
  const double m = measure(s, bold).width();
  if (m <= 0) return;
  // The text is measured at the base size and the font scaled to make it half the picture's width,
  // but at least 43 points wide. A text of 52 points at size 13 on a picture 200 wide aims at 100
  // and gets size 25.
  const double t = std::max(43.0, r.width() / 2);
  bold.setPointSizeF(std::max(0.5, base * t / m));
  drawCentredText(p, r, s, bold, Qt::white, 0);
}

void ODBrowserCell::drawGradientInRect(QPainter& p, const QRectF& rect, double radius, std::int64_t label) {
  if (!p.isActive()) return;
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  // Label 0 means the selection and takes the palette's highlight, active or inactive with the
  // view. Labels 1 to 7 are filled with their gradient, and other numbers draw nothing.
  if (label == 0) {
    const QPalette palette = QGuiApplication::palette();
    p.setBrush(selected_ && controlViewIsKey_ ? palette.color(QPalette::Active, QPalette::Highlight)
                                              : palette.color(QPalette::Inactive, QPalette::Highlight));
    p.drawPath(path);
  } else if (const auto colors = labelGradientColors(label)) {
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, colors->top);
    // The colour changes over the upper half and stays level from the middle to the bottom.
    g.setColorAt(0.5, colors->middle);
    g.setColorAt(1, colors->middle);
    p.setClipPath(path, Qt::IntersectClip);
    p.fillRect(rect, g);
  }
  p.restore();
}

// ---- Icon cell ----------------------------------------------------------------------------------

void ODIconCell::drawBackgroundInRect(QPainter& p, const QRectF& rect) {
  if (!selected()) return;
  // Moved in by a point and then widened to whole points, so the frame line is even. As the
  // widening is less than a point on each side, it stays inside the given rectangle.
  const QRectF r = rect.adjusted(1, 1, -1, -1).toAlignedRect();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(selectionColor());
  p.setPen(QPen(selectionFrameColor(), 1));
  p.drawRoundedRect(r, 4, 4);
  p.restore();
}

void ODIconCell::drawTitleInRect(QPainter& p, const QRectF& t, const QRectF& f) {
  const QString title = attributedTitle();
  if (title.isEmpty()) return;
  const QRectF label = t.adjusted(-4, 0, 4, 0);
  const std::int64_t color = previewImage() ? previewImage()->fileLabelColor() : 0;
  if (color >= 1 && color <= 7) {
    drawGradientInRect(p, label, 8, color);
    // The selection is drawn 2 points inside the label's colour, which stays visible as a rim
    // around it.
    if (selected()) drawGradientInRect(p, label.adjusted(2, 2, -2, -2), 6, 0);
    // The side marks are squares as high as the title. They need more than 6 points beyond that
    // height left of the title: with a title 16 high the gap must be over 22, and a radius of 8
    // then makes them circles.
    if (ODUserDefaults::boolForKey("ODBrowserThumbnailShowLabelIndicator", false) &&
        t.x() - f.x() > 6 + t.height()) {
      drawGradientInRect(p, QRectF(f.x() + 2, t.y(), t.height(), t.height()), 8, color);
      drawGradientInRect(p, QRectF(f.x() + f.width() - 2 - t.height(), t.y(), t.height(), t.height()), 8, color);
    }
  } else if (selected()) {
    drawGradientInRect(p, label, 8, 0);
  }
  const QFont font = titleFont();
  const QFontMetricsF metrics(font);
  p.save();
  p.setPen(titleColor());
  // Each line centred in the title's box, the lines spaced as measure() laid them out.
  double y = 0;
  for (const QString& line : titleLines(f.width())) {
    // The lines were broken for the frame's width, and the title's box may be narrower, so each is
    // fitted once more before it is centred.
    const QString shown = fitted(line, font, t.width(), Qt::ElideRight);
    drawLine(p, {t.x() + (t.width() - measure(shown, font).width()) / 2, t.y() + y}, shown, font);
    y = std::ceil(y + metrics.height() + metrics.leading());
  }
  p.restore();
}

// ---- Drag icon cell -----------------------------------------------------------------------------

void ODDragIconCell::drawWithFrame(QPainter& p, const QRectF& frame) {
  if (!p.isActive()) return;
  p.save();
  // The half opacity covers the whole cell, picture and texts alike; the number badge sets it back
  // to full for itself.
  p.setOpacity(0.5);
  ODIconCell::drawWithFrame(p, frame);
  p.restore();
}

// While dragging, the number is the one thing drawn over the picture here: the other indicators
// are left out, and the view's tooltips are not touched.
void ODDragIconCell::drawIndicatorsInRect(QPainter& p, const QRectF& fitted) {
  const std::uint64_t n = index();
  if (n == 0 || n == kNotFound) return;
  drawIndexInRect(p, G::indexRect(fitted, pointSize(indexBadgeForIndex(n))));
}

void ODDragIconCell::drawIndexInRect(QPainter& p, const QRectF& b) {
  if (!p.isActive() || b.isEmpty()) return;
  const QImage badge = indexBadgeForIndex(index());
  if (badge.isNull()) return;
  p.save();
  // Drawn at full strength over the half transparent cell, so that the number stays readable; the
  // restore at the end brings the cell's opacity back.
  p.setOpacity(1.0);
  p.drawImage(b, badge);
  QFont bold = QGuiApplication::font();
  bold.setPointSizeF(systemFontSizeForControlSize(ODControlSize::regular));
  bold.setBold(true);
  drawCentredText(p, b, QString::number(index()), bold, Qt::white, 1);
  p.restore();
}

// The same slots 1 to 5 as in the plain cell, read from the drag pictures; outside them a null
// image makes the badge drawing stop.
QImage ODDragIconCell::indexBadge(int slot) const {
  if (slot < 1 || slot > 5) return {};
  return images().dragBadges[slot - 1];
}

}  // namespace od
