/*
 * Exports the GPS positions of pictures as one KML file with embedded previews, as one GPX track,
 * or as a small KML file beside a single picture. Each export reads positions from EXIF, builds
 * the whole document as a string and hands it to one writer that replaces the destination and
 * reports failures. Names and captions pass through the XML escaper, since they may hold markup
 * characters or bytes that are not UTF-8. Pictures without a position are skipped and collected
 * with a reason for the caller.
 */
#include "Metadata/GPS/KMLExport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {
namespace {

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string lastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot, so "a.b.jpg" becomes "a.b". A name whose only dot comes first, such as
// ".hidden", is kept whole instead of becoming empty.
std::string withoutExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The format must take exactly one double. Output longer than 63 characters is cut, far beyond
// what a coordinate needs.
std::string number(const char* format, double v) {
  char t[64];
  std::snprintf(t, sizeof t, format, v);
  return t;
}

// The message is looked up as a localization key, so callers pass the plain English text. Without
// an alert service nothing is shown, and the button pressed is ignored.
void showExportAlert(const std::string& message) {
  HostAlert a;
  a.message = getLocalizedString(message);
  a.buttons = {getLocalizedString("OK")};
  if (hostServices().alert) hostServices().alert(a);
}

/// Writes the whole text in place of the destination; a failure is reported by name.
OSErr writeExport(ODBContextManager* context, const std::string& destination, const std::string& text) {
  // Cleared first, so that an error left by an earlier call cannot be taken for the cause of this
  // failure.
  errno = 0;
  if (replaceFileContents(destination, text.data(), text.size())) return noErr;
  // Permission errors and read-only volumes give -5000, any other failure ioErr, even when errno
  // was not set. The code is worked out before reportFileError runs, which could change errno.
  const OSErr err = errno == EACCES || errno == EPERM || errno == EROFS ? OSErr(-5000) : OSErr(ioErr);
  reportFileError(context, err, lastComponent(destination), 0);
  return err;
}

/// A collection is written even when it holds nothing; then the alert says so.
OSErr writeCollection(ODBContextManager* context, const std::string& destination, const std::string& text, bool any,
                      const char* emptyMessage) {
  const OSErr err = writeExport(context, destination, text);
  // A failed write has already been reported, so the notice about an empty collection is left for
  // a successful one and the user does not get both.
  if (err == noErr && !any) showExportAlert(emptyMessage);
  return err;
}

// Reads the IPTC caption of a file. A path that cannot be resolved, a file without IPTC data and
// an empty caption all give an empty string, so callers need just one test.
std::string captionOf(ODBContextManager* context, const std::string& path) {
  FSRef ref{};
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return {};
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &ref, &iptc, &packet, &xmp, &container, false, false);
  // The text is copied into a string of its own before the record it comes from is freed below.
  std::string caption = iptc ? stringFromIPTCValue(iptc->caption) : std::string();
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  freeIPTCRecord(&iptc);
  return caption;
}

}  // namespace

// True means that a position was found; the date is extra and may be empty even then. On false the
// caller must not use latitude or longitude.
bool getFileGPSPositionAndDate(const std::string& path, double* latitude, double* longitude, std::string* date) {
  date->clear();
  FSRef ref{};
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return false;
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&ref, &record);
  const bool has = record && getEXIFGPSLatLong(record, latitude, longitude);
  if (has) {
    std::string text;
    // The first 19 characters are the date and time, as in "2024:05:06 07:08:09"; anything after
    // the seconds is dropped.
    if (readEXIFDateString(record, &text, false)) *date = text.substr(0, 19);
  }
  // Reached with and without a position, so the record is freed in both cases.
  freeEXIFStruct(&record);
  return has;
}

// Turns "2024:05:06 07:08:09" into "2024-05-06T07:08:09Z" by replacing three separators at fixed
// places. Text shorter than 19 characters gives an empty string, which createGPXFile treats as
// undated. The digits themselves are not checked.
std::string gpxTimeFromEXIFDate(const std::string& exifDate) {
  std::string t = exifDate.substr(0, 19);
  if (t.size() < 19) return {};
  t[4] = '-';
  t[7] = '-';
  t[10] = 'T';
  return t + "Z";
}

// Makes text fit for XML element content. Quotes pass unchanged, so the result is not meant for
// attribute values. It must be applied once: a second pass would turn "&amp;" into "&amp;amp;".
std::string xmlEscapedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // The loop has no step of its own, because each branch moves on by the number of bytes it used.
  for (std::size_t i = 0; i < n;) {
    const unsigned c = p[i];
    if (c < 0x80) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';  // not allowed in XML 1.0
      else out += char(c);
      ++i;
      continue;
    }
    // The top bits of the first byte give the length of the sequence: 110 means two bytes, 1110
    // three and 11110 four. Any other byte gives 0, including a continuation byte with no lead
    // before it.
    const std::size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The length is checked against the end of the text before any later byte is read. C0 and C1
    // could only begin overlong forms, and bytes above F4 lie beyond Unicode.
    bool ok = len != 0 && i + len <= n && c >= 0xC2 && c <= 0xF4;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
    if (ok && len == 3) {
      // The first two bytes settle the matter, since the third adds less than 0x40 and both limits
      // are multiples of that. E0 9F gives 0x7C0, an overlong form, and ED A0 gives 0xD800, a
      // surrogate; both are refused.
      const unsigned v = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6);
      ok = v >= 0x800 && !(v >= 0xD800 && v <= 0xDFFF);
    }
    if (ok && len == 4) {
      // The same test for four bytes: F0 8F gives 0xF000, which is overlong, and F4 90 gives
      // 0x110000, past the last code point.
      const unsigned v = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12);
      ok = v >= 0x10000 && v <= 0x10FFFF;
    }
    if (ok) {
      out.append(text, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
      // Moves on by one byte, not by the announced length, so a good character right after a
      // broken one is still found. A three-byte character cut after two bytes becomes two
      // replacement characters.
      ++i;
    }
  }
  return out;
}

// Makes a JPEG preview of at most 512 pixels a side. Every failure gives an empty vector, and
// createSingleKML then still writes the placemark, with no image data in it.
std::vector<UInt8> placemarkPictureJPEG(ODBContextManager* context, const std::string& path) {
  std::vector<UInt8> jpeg;
  FSRef ref{};
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return jpeg;
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, 1, &document, true, false, ref, 4, nullptr, false, 0, 0, nullptr, nullptr, 0) ||
      !document)
    return jpeg;
  CGImageRef image = newReadyToDrawImage(context, document.get(), false);
  if (!image) return jpeg;
  const double width = double(CGImageGetWidth(image)), height = double(CGImageGetHeight(image));
  CGImageRef picture = image;
  // Pictures are only made smaller, never larger. The smaller of the two factors keeps the
  // proportions: 4000 by 3000 gives 0.128 and so 512 by 384.
  if (width > 512 || height > 512) {
    const float f = std::min(512.0f / float(width), 512.0f / float(height));
    const std::size_t w = std::max<std::size_t>(1, std::size_t(width * f));
    // A very flat picture would otherwise round down to nothing: 10000 by 10 gives a height of
    // 0.512, which is raised to 1.
    const std::size_t h = std::max<std::size_t>(1, std::size_t(height * f));
    CGContextRef scaled = ODQCreateARGBBitmapContext(w, h);
    if (scaled) {
      CGContextSetInterpolationQuality(scaled, kCGInterpolationHigh);
      CGContextDrawImage(scaled, CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
      picture = CGBitmapContextCreateImage(scaled);
      CGContextRelease(scaled);
    } else {
      // Without a bitmap context there is no preview at all, rather than one at full size that
      // would swell the KML file.
      picture = nullptr;
    }
  }
  if (picture) {
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(&jpeg, kUTTypeJPEG, 1);
    if (destination) {
      CGImageDestinationProperties properties;
      properties.lossyCompressionQuality = 0.7;
      CGImageDestinationAddImage(destination, picture, &properties);
      // A failed finish may leave part of a JPEG in the vector, so it is emptied to keep the rule
      // that a failure gives no data.
      if (!CGImageDestinationFinalize(destination)) jpeg.clear();
      CGImageDestinationRelease(destination);
    }
    // Without scaling, picture and image are the same object; releasing it here as well would
    // release it twice.
    if (picture != image) CGImageRelease(picture);
  }
  CGImageRelease(image);
  return jpeg;
}

// Builds one KML document with a placemark for each picture that has a position. The document's
// name is the destination's file name without its extension.
OSErr createSingleKML(ODBContextManager* context, const std::vector<std::string>& selection,
                      const std::string& destination, LeftOutFiles* leftOut) {
  std::string kml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  kml += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
  kml += "<name>" + xmlEscapedText(withoutExtension(lastComponent(destination))) + "</name>\n";
  bool any = false;
  // Kept apart from the unread files, because these notes reach the caller only if at least one
  // picture had a position.
  LeftOutFiles without;
  // The selection road: each file once, only pictures that read whole; the rest named.
  LeftOutFiles unread;
  const std::vector<std::string> paths = wholeSelectionPictures(context, selection, &unread);
  if (leftOut)
    for (const LeftOutFiles::File& file : unread.files()) leftOut->add(file.path, file.sentence);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    double latitude = 0, longitude = 0;
    std::string date;
    if (!getFileGPSPositionAndDate(paths[i], &latitude, &longitude, &date)) {
      without.addWithReason(paths[i], "has no GPS position: it is not in the KML file.");
      continue;
    }
    any = true;
    kml += "<Placemark>\n<name>" + xmlEscapedText(withoutExtension(lastComponent(paths[i]))) + "</name>\n";
    char snippet[64];
    // The number is the picture's place among the readable pictures, so skipped ones leave gaps:
    // if the second has no position, "Photo 3" follows "Photo 1". A translation must keep exactly
    // one %ld, and text beyond 63 bytes is cut.
    std::snprintf(snippet, sizeof snippet, getLocalizedString("Photo %ld").c_str(), long(i + 1));
    kml += "<Snippet>" + xmlEscapedText(snippet) + "</Snippet>\n";
    // The CDATA section spares the HTML from escaping. Base64 has no square brackets, so the
    // picture data cannot end the section early.
    kml += "<description><![CDATA[<img src=\"data:image/jpeg;base64," +
           base64EncodedString(placemarkPictureJPEG(context, paths[i])) + "\"/>]]></description>";
    // KML puts longitude before latitude, unlike the GPX attributes below.
    kml += "<Point>\n<coordinates>" + number("%.6lf", longitude) + "," + number("%.6lf", latitude) +
           "</coordinates>\n</Point>\n</Placemark>\n";
  }
  kml += "</Document>\n</kml>\n";
  // When no picture had a position, the alert from writeCollection says so for all of them, and a
  // note for each file would repeat it.
  if (leftOut && any)
    for (const LeftOutFiles::File& file : without.files()) leftOut->add(file.path, file.sentence);
  return writeCollection(context, destination, kml, any,
                         "The exported KML does not contain any location because the selected source files contains "
                         "no gps data.");
}

OSErr createGPXFile(ODBContextManager* context, const std::vector<std::string>& selection,
                    const std::string& destination, LeftOutFiles* leftOut) {
  // A track is read as a journey: its points go in the order they were taken (points
  // without a date after the dated ones, in the order given).
  struct Point {
    double latitude = 0, longitude = 0, elevation = 0;
    bool hasElevation = false;
    // An empty date marks an undated point. The path is kept because the name and caption are
    // written after sorting, when the order of the input is gone.
    std::string date, path;
  };
  std::vector<Point> points;
  LeftOutFiles without;
  const auto leave = [&without](const std::string& path) {
    without.addWithReason(path, "has no GPS position: it is not in the GPX track.");
  };
  // The selection road: each file once, only pictures that read whole; the rest named
  // for what they are, not as files without a position.
  LeftOutFiles unread;
  const std::vector<std::string> paths = wholeSelectionPictures(context, selection, &unread);
  if (leftOut)
    for (const LeftOutFiles::File& file : unread.files()) leftOut->add(file.path, file.sentence);
  for (const std::string& path : paths) {
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) != noErr) {
      leave(path);
      continue;
    }
    EXIFStructRec* record = nullptr;
    readEXIFFromFile(&ref, &record);
    Point p;
    p.path = path;
    const bool has = record && readEXIFGPSDetails(record, &p.latitude, &p.longitude, &p.hasElevation, &p.elevation,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::string text;
    if (has && readEXIFDateString(record, &text, false)) p.date = gpxTimeFromEXIFDate(text);
    // Freed before the position is judged, so the early continue below cannot leak it.
    freeEXIFStruct(&record);
    // A broken rational can yield infinity or NaN, which would be printed as a word in the
    // coordinates. Such a position counts as missing, while a bad elevation costs just the
    // elevation.
    if (!has || !std::isfinite(p.latitude) || !std::isfinite(p.longitude)) {
      leave(path);
      continue;
    }
    if (!std::isfinite(p.elevation)) p.hasElevation = false;
    points.push_back(std::move(p));
  }
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    // Dated points come before undated ones. The dates have a fixed width and run from year to
    // second, so comparing them as text sorts them by time. Equal or missing dates keep their
    // order through the stable sort.
    if (a.date.empty() != b.date.empty()) return b.date.empty();
    return a.date < b.date;
  });
  std::string gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  gpx += "<gpx version=\"1.1\" creator=\"Ordalith\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk>\n";
  gpx += "<name>" + xmlEscapedText(withoutExtension(lastComponent(destination))) + "</name>\n<trkseg>\n";
  for (const Point& p : points) {
    gpx += "<trkpt lat=\"" + number("%.6lf", p.latitude) + "\" lon=\"" + number("%.6lf", p.longitude) + "\">\n";
    // GPX 1.1 orders a point's children: ele, time, then name and desc.
    if (p.hasElevation) gpx += "<ele>" + number("%.2lf", p.elevation) + "</ele>\n";
    if (!p.date.empty()) gpx += "<time>" + p.date + "</time>\n";
    gpx += "<name>" + xmlEscapedText(lastComponent(p.path)) + "</name>\n";
    // Captions are read this late so that the metadata is opened only for pictures that are in the
    // track.
    const std::string caption = captionOf(context, p.path);
    if (!caption.empty()) gpx += "<desc>" + xmlEscapedText(caption) + "</desc>\n";
    gpx += "</trkpt>\n";
  }
  gpx += "</trkseg>\n</trk>\n</gpx>\n";
  if (leftOut && !points.empty())
    for (const LeftOutFiles::File& file : without.files()) leftOut->add(file.path, file.sentence);
  return writeCollection(context, destination, gpx, !points.empty(),
                         "The exported GPX does not contain any point because the selected source files contained no "
                         "any gps data.");
}

// Makes a KML file beside one picture. A picture without a position is noted and answers noErr, so
// a run over several pictures does not take it for an error.
OSErr writeSingleImageKMLFile(ODBContextManager* context, const std::string& path, MadeOutputNames* names,
                              LeftOutFiles* notes) {
  double latitude = 0, longitude = 0;
  std::string date;
  if (!getFileGPSPositionAndDate(path, &latitude, &longitude, &date)) {
    if (notes) notes->addWithReason(path, "has no GPS position: no KML file was made for it.");
    return noErr;
  }
  const std::string name = lastComponent(path);
  const std::size_t dot = name.find_last_of('.');
  // The last extension is replaced: "a.b.jpg" gives "a.b.kml", and a name without a dot gets
  // ".kml" added.
  const std::string outName = dot == std::string::npos ? name + ".kml" : name.substr(0, dot + 1) + "kml";
  const std::size_t slash = path.find_last_of('/');
  // The KML goes beside the picture under a name nothing holds: an earlier KML, the KML of
  // another picture of the same stem, or a link there (to a photo, say) stays as it was.
  MadeOutputNames single;
  const std::string plainPath = slash == std::string::npos ? outName : path.substr(0, slash + 1) + outName;
  // A caller that makes several files passes its own names object, which then serves all the
  // calls; otherwise a local one serves this call alone.
  const std::string outPath = (names ? names : &single)->placePath(plainPath);
  // A different last component means that the plain name was taken, and the note tells the user
  // under which name to look.
  if (notes && lastComponent(outPath) != outName)
    notes->addWithReason(path, "got its KML file as " + lastComponent(outPath) + ": an item named " + outName +
                                   " is there already and was left as it was.");
  const std::string caption = captionOf(context, path);
  // Already escaped, so it goes into the text as it is; the caption is escaped separately where it
  // is used.
  const std::string shownName = xmlEscapedText(name);
  std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r";
  kml += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r";
  kml += "  <Document>\r";
  kml += "    <name>" + shownName + "</name>\r";
  kml += "  <Placemark>\r";
  kml += "    <name>" + shownName + "</name>\r";
  kml += "    <description>" + (caption.empty() ? shownName : xmlEscapedText(caption)) + "</description>\r";
  kml += "    <Point>\r";
  // Longitude, latitude and a fixed altitude of 0, as this export does not read the altitude. The
  // helper's parameter turns the integer 0 into the double that the format needs.
  kml += "      <coordinates>" + number("%.10f", longitude) + "," + number("%.10f", latitude) + "," +
         number("%.10f", 0) + "</coordinates>\r";
  kml += "    </Point>\r  </Placemark>\r  </Document>\r</kml>\r";
  // Goes straight to writeExport, since the empty case has already returned above and there is no
  // collection to report on.
  return writeExport(context, outPath, kml);
}

}  // namespace od
