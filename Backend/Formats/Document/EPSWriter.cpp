/*
 * Saves a bitmap context as an EPS file whose samples are plain hexadecimal, run-length coded or a
 * JPEG stream, with an optional EPSI, PICT or TIFF preview. Text collects in an Output and reaches
 * the save fork in pieces; the fork is closed only after the last piece, and an earlier exit
 * abandons it. The prolog and the sample writer must agree on the encoding and on the order of the
 * colour rows, since the PostScript reads the data that follows it in the same file. PICT and TIFF
 * previews are added afterwards, to the closed file.
 */
#include "Backend/Formats/Document/EPSWriter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>
#include <string>

#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/Save/PICTCreation.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace eps_writing {


// PostScript that undoes encodeEPSRunLengthRow. readrlestring expands one packet into the string
// it is given and leaves the number of bytes made: a first byte up to 127 announces that many plus
// one literals, a larger one 256 minus it repeats. readstring calls it until the row string is
// full, so a packet must not run past the end of a row.
constexpr const char* kRunLengthProlog[] = {
    "/rlestr1 1 string def", "/readrlestring {", "/rlestr exch def", "  currentfile rlestr1 readhexstring pop",
    "  0 get", "  dup 127 le {", "    currentfile rlestr 0", "    4 3 roll", "    1 add  getinterval",
    "    readhexstring pop", "    length", "  } {", "    256 exch sub dup", "    currentfile rlestr1 readhexstring pop",
    "    0 get", "    exch 0 exch 1 exch 1 sub {", "      rlestr exch 2 index put", "    } for", "    pop",
    "  } ifelse", "} bind def", "/readstring {", "  dup length 0 {", "    3 copy exch", "    1 index sub",
    "    getinterval", "    readrlestring", "    add", "    2 copy le { exit } if", "  } loop", "  pop pop",
    "} bind def"};

// The local calendar date as year-month-day; tm_year counts from 1900 and tm_mon from 0, hence the
// two additions.
std::string makeEPSCreationDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

/// The line ending of the kind: 0 CR, 1 CR LF, 2 LF, any other none.
void writeEPSLineEnding(std::string& buffer, SInt64 kind) {
  // Kind 1 passes both tests, which gives CR before LF.
  if (kind == 0 || kind == 1) buffer += '\r';
  if (kind == 1 || kind == 2) buffer += '\n';
}

/// The text going out, handed to the file in pieces.
struct Output {
  // The first five fields are filled by position where writeEPSFImage creates the Output, so their
  // order matters.
  ODBContextManager* context;
  FSIORefNum fork;
  int reportMode;
  SInt64 lineEnding;
  std::string pending;
  // Bytes on the current hexadecimal line. The count carries over from row to row, so line breaks
  // fall independently of the picture's rows.
  int hexOnLine = 0;

  void line(const std::string& text) { pending += text, writeEPSLineEnding(pending, lineEnding); }
  void hex(UInt8 value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    pending += kDigits[value >> 4], pending += kDigits[value & 15];
    // 40 bytes make a line of 80 digits. The breaks do no harm to the data, since readhexstring
    // skips characters that are not hexadecimal digits.
    if (++hexOnLine == 40) hexOnLine = 0, writeEPSLineEnding(pending, lineEnding);
  }
  bool flush() {
    if (pending.empty()) return true;
    const bool ok =
        writeForkBytesReportingError(context, fork, UInt32(pending.size()), pending.data(), reportMode);
    // The text is dropped even after a failed write, so a caller has to stop on false; a second
    // flush would have nothing to send and answer true.
    pending.clear();
    return ok;
  }
};

}  // namespace eps_writing

// Codes one row into packets of a length byte and data. With A A A B C C the run gives 253 A, and
// the rest, too short for another run, gives 2 B C C: three literals. Each row is coded by itself,
// which keeps packets inside the row string that readstring fills.
std::vector<UInt8> encodeEPSRunLengthRow(const UInt8* values, SInt64 n) {
  std::vector<UInt8> out;
  SInt64 u = 0;
  while (u < n) {
    // A single value left at the end becomes a literal packet of one; the search below starts at
    // two values and would read past the row.
    if (u == n - 1) {
      out.push_back(0), out.push_back(values[u]);
      ++u;
      continue;
    }
    SInt64 j = 1;
    while (j < 128 && u + j < n && values[u + j] == values[u]) ++j;
    // A run of two saves nothing over literals. Runs of 3 to 128 give length bytes 253 down to
    // 128, all above the literal range of 0 to 127.
    if (j >= 3) {
      out.push_back(UInt8(256 - j)), out.push_back(values[u]);
      u += j;
      continue;
    }
    // Literals up to the next pair of equal values (which may start a run).
    SInt64 k = 2;
    bool pair = false;
    for (; k <= 127 && u + k < n; ++k)
      if (values[u + k - 2] == values[u + k - 1]) {
        pair = true;
        break;
      }
    // The first value of the pair still goes out as a literal: for B C C C, k stops at 3 and the
    // packet holds B and C. The count is therefore at least 1, so the loop moves on, and at most
    // 128, so the length byte stays within 127.
    const SInt64 count = pair ? k - 1 : k;
    out.push_back(UInt8(count - 1));
    out.insert(out.end(), values + u, values + u + count);
    u += count;
  }
  return out;
}

namespace eps_writing {

/// A new context of the size holding the image's first width x height pixels scaled
/// (an 8-bit grey one with grey, else 32-bit xRGB); null when it cannot be made.
CGContextRef scaledCopy(CGContextRef image, SInt64 width, SInt64 height, SInt64 toWidth, SInt64 toHeight, bool grey) {
  CGContextRef out = grey ? ODQCreateGrayBitmapContext(std::size_t(toWidth), std::size_t(toHeight), 8)
                          : ODQCreateXRGBBitmapContext(std::size_t(toWidth), std::size_t(toHeight));
  if (!out || !CGBitmapContextGetData(out)) {
    CGContextRelease(out);
    return nullptr;
  }
  // The source rectangle picks out the wanted pixels even when the context is larger. The caller
  // releases the returned context.
  ODQCopyContextRect(image, out, nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                     CGRectMake(0, 0, CGFloat(toWidth), CGFloat(toHeight)));
  return out;
}

/// The page size in points (W x 72 / round(dpi), truncated) and the rounded preview
/// size round(W x 72 / dpi) of the document's resolution.
struct PageSize {
  // Without a record, or with a resolution below 1, 72 dpi stands, so one pixel is one point. The
  // whole numbers are never 0 and can be divided by.
  SInt64 xdpi = 72, ydpi = 72;
  double exactX = 72, exactY = 72;
  explicit PageSize(const ODDocumentData* document) {
    const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
    if (rec && rec->Xdpi >= 1) xdpi = SInt64(std::lround(rec->Xdpi)), exactX = rec->Xdpi;
    if (rec && rec->Ydpi >= 1) ydpi = SInt64(std::lround(rec->Ydpi)), exactY = rec->Ydpi;
  }
  SInt64 previewSide(SInt64 pixels, double dpi) const {
    // At 300 dpi a side of 1003 pixels gives 240.72 and so 241 here, while the truncated page size
    // is 240. A tiny picture keeps a side of at least 1.
    return std::max<SInt64>(1, SInt64(std::lround(double(pixels) * 72.0 / dpi)));
  }
};

/// The EPSI preview: the image fitted into 100 x 100 (never enlarged) as 8-bit grey,
/// one comment line of upper-case hexadecimal digits a row.
bool writeEPSIPreview(Output& o, CGContextRef image, SInt64 width, SInt64 height) {
  SInt64 pw = 1, ph = 1;
  fitSizeIntoBox(100, 100, &pw, &ph, double(width), double(height));
  CGContextRef grey = scaledCopy(image, width, height, pw, ph, true);
  if (!grey) return false;
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(grey));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(grey);
  const std::string h = std::to_string(ph);
  // The fields are width, height, bits per sample and the number of comment lines; the height
  // appears twice because each row takes one line.
  o.line("%%BeginPreview: " + std::to_string(pw) + " " + h + " 8 " + h);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (SInt64 y = 0; y < ph; ++y) {
    // The percent sign makes the row a comment, so a PostScript interpreter passes over it. A row
    // of 100 samples is 201 characters long.
    std::string row = "%";
    const UInt8* p = base + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < pw; ++x) row += kDigits[p[x] >> 4], row += kDigits[p[x] & 15];
    o.line(row);
  }
  o.line("%%EndPreview");
  CGContextRelease(grey);
  return true;
}

/// The comments that open every file: kind, creator, title, date, pages and box.
void writeEPSComments(Output& o, const std::string& name, const std::string& points) {
  // The comment block is left open here, because the JPEG file adds a further comment before its
  // %%EndComments.
  o.line("%!PS-Adobe-3.0 EPSF-3.0");
  o.line("%%Creator: Ordalith 7");
  o.line("%%Title: " + name);
  o.line("%%CreationDate: " + makeEPSCreationDate());
  o.line("%%Pages: 1");
  o.line("%%BoundingBox: 0 0 " + points);
}

/// The whole file of the JPEG encoding: the stream decoded by the level-2 DCT filter.
bool writeEPSJPEGFile(Output& o, const std::vector<UInt8>& jpeg, bool grey, SInt64 width, SInt64 height,
                      const std::string& name, const std::string& points) {
  const std::string W = std::to_string(width), H = std::to_string(height);
  writeEPSComments(o, name, points);
  o.line("%%DocumentData: Clean7Bit");
  o.line("%%EndComments");
  o.line("%%BeginProlog");
  o.line("%%EndProlog");
  o.line("%%Page: 1 1");
  o.line("%ImageData: " + W + " " + H + " 8 " + (grey ? "1" : "3") + " 0 " +
         std::to_string(grey ? width : 3 * width) + " 2 \"} exec\"");
  // An interpreter below level 2, or one that does not know languagelevel, prints a message and
  // stops before it meets the filters.
  o.line("/languagelevel where {pop languagelevel 2 lt} {true} ifelse {");
  o.line(" (JPEG picture requires Postscript level 2");
  o.line(") dup print flush");
  o.line(" /Helvetica findfont 20 scalefont setfont 100 100 moveto show showpage stop");
  o.line("} if");
  o.line("save");
  // Two filters are stacked on the file itself: RawData turns digits into bytes and Data turns
  // those into samples.
  o.line("/RawData currentfile /ASCIIHexDecode filter def");
  o.line("/Data RawData << >> /DCTDecode filter def");
  const std::size_t blank = points.find(' ');
  // The points text "240 180" is split at its blank to give "240.00 180.00 scale", which stretches
  // the unit square the image is drawn in to the page.
  o.line(points.substr(0, blank) + ".00 " + points.substr(blank + 1) + ".00 scale");
  o.line(std::string("/Device") + (grey ? "Gray" : "RGB") + " setcolorspace");
  // The commands sit in a procedure that is run by exec, so the interpreter has scanned all of
  // them before the image operator starts reading. The data can then follow directly after the
  // exec line.
  o.line("{ << /ImageType 1");
  o.line("     /Width " + W);
  o.line("     /Height " + H);
  // The negative height flips the picture: the top of the unit square, y = 1, maps to row 0, the
  // first row in the stream.
  o.line("     /ImageMatrix [ " + W + " 0 0 -" + H + " 0 " + H + " ]");
  o.line("     /DataSource Data");
  o.line("     /BitsPerComponent 8");
  o.line(std::string("     /Decode [0 1") + (grey ? "" : " 0 1 0 1") + "]");
  o.line(" >> image");
  o.line(" Data closefile");
  // Reads on to the end marker of the hexadecimal data, so that no leftover digits are taken for
  // PostScript.
  o.line(" RawData flushfile");
  o.line(" showpage");
  o.line(" restore");
  o.line("} exec");
  if (!o.flush()) return false;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < jpeg.size(); ++i) {
    o.pending += kDigits[jpeg[i] >> 4], o.pending += kDigits[jpeg[i] & 15];
    // Breaks the line after 31 bytes, or 62 digits.
    if (i % 31 == 30) writeEPSLineEnding(o.pending, o.lineEnding);
    // Sending the text in pieces of about 10000 characters avoids holding the whole hexadecimal
    // stream, twice the size of the JPEG, in memory.
    if (o.pending.size() > 10000 && !o.flush()) return false;
  }
  // The closing bracket is the end marker of ASCIIHexDecode, which flushfile looks for.
  o.line(">");
  o.line("%%EOF");
  return o.flush();
}

/// The header, the optional EPSI preview and the prolog of the sample encodings.
void writeEPSHeaderAndProlog(Output& o, CGContextRef image, bool grey, SInt64 width, SInt64 height,
                             const std::string& name, const std::string& points, SInt64 process, bool epsiPreview) {
  const std::string W = std::to_string(width), H = std::to_string(height);
  writeEPSComments(o, name, points);
  o.line("%%EndComments");
  // A preview that cannot be made leaves the file without one; the picture itself is whole.
  if (epsiPreview) writeEPSIPreview(o, image, width, height);
  o.line("%%BeginProlog");
  // Both prologs define readstring under the same name, so the image commands below serve either
  // encoding. This choice must match the one made for each row in writeEPSImageData.
  if (process == 1) {
    for (const char* l : kRunLengthProlog) o.line(l);
  } else {
    o.line("/readstring {");
    o.line("  currentfile exch readhexstring pop");
    o.line("} bind def");
  }
  if (grey) {
    o.line("/picstr " + W + " string def");
  } else {
    // One string per colour, each a row wide, because colorimage below takes its samples from
    // three separate procedures.
    for (const char* c : {"r", "g", "b"}) o.line(std::string("/") + c + "picstr " + W + " string def");
  }
  o.line("%%EndProlog");
  o.line("%%Page: 1 1");
  o.line("gsave");
  o.line("0 0 translate");
  o.line(points + " scale");
  o.line(W + " " + H + " 8");
  o.line("[ " + W + " 0 0 -" + H + " 0 " + H + " ]");
  if (grey) {
    o.line("{ picstr readstring }");
    o.line("image");
  } else {
    o.line("{ rpicstr readstring }");
    o.line("{ gpicstr readstring }");
    o.line("{ bpicstr readstring }");
    // True asks for separate sources and 3 is their number: the procedures are called in turn, one
    // row of red, then green, then blue. The sample writer sends its rows in that order.
    o.line("true 3");
    o.line("colorimage");
  }
}

/// The samples of the hexadecimal and run-length encodings and the trailer; false after
/// a failed write or a cancel.
bool writeEPSImageData(Output& o, CGContextRef image, bool grey, SInt64 width, SInt64 height, SInt64 process,
                       ProgressReporter* progress) {
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  std::vector<UInt8> pass(std::size_t(width), 0);
  UInt8 cancel = 0;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = base + std::size_t(y) * rowBytes;
    // A grey row goes out once, an xRGB row three times, once for each colour. The offset skips
    // the unused first byte: green (p = 1) of pixel 2 is byte 2 * 4 + 1 + 1 = 10.
    for (int p = 0; p < (grey ? 1 : 3); ++p) {
      if (grey)
        std::copy(row, row + width, pass.begin());
      else
        for (SInt64 x = 0; x < width; ++x) pass[std::size_t(x)] = row[std::size_t(x) * 4 + std::size_t(p) + 1];
      if (process == 1) {
        for (const UInt8 v : encodeEPSRunLengthRow(pass.data(), width)) o.hex(v);
      } else {
        for (const UInt8 v : pass) o.hex(v);
      }
    }
    if (o.pending.size() > 5120 && !o.flush()) return false;
    // The share counts finished rows, so the last row reports 100.
    reportProgressStoreCancelByte(progress, SInt32((y + 1) * 100 / height), &cancel);
    // Nothing is reported on a cancel; the false answer makes writeEPSFImage leave with the fork
    // still open, which abandons the file.
    if (cancel) return false;
  }
  // Ends a partly filled line, so that the trailer does not join the last digits.
  if (o.hexOnLine != 0) writeEPSLineEnding(o.pending, o.lineEnding);
  o.line("grestore");
  o.line("showpage");
  o.line("%%EOF");
  return o.flush();
}

/// Adds the 72-dpi picture as PICT resource 256, named after the file, to the file's
/// resource fork. A picture too large for PICT adds nothing; a fork that cannot be
/// opened is reported. Neither undoes the saved file.
void addPICTPreview(ODBContextManager* context, CGContextRef image, SInt64 width, SInt64 height,
                    const PageSize& page, const FSRef& file, const std::string& name, int reportMode) {
  const SInt64 pw = page.previewSide(width, page.exactX), ph = page.previewSide(height, page.exactY);
  if (!canEncodePICT(std::size_t(pw), std::size_t(ph))) return;
  CGContextRef small = scaledCopy(image, width, height, pw, ph, false);
  if (!small) return;
  std::vector<UInt8> pict;
  const bool encoded = createPICTDataFromContext(small, 72, 72, &pict);
  CGContextRelease(small);
  if (!encoded) return;
  OSErr error = noErr;
  {
    // The fork's lock covers the fork alone: the report below may show an alert.
    ODGlobalLockScope lock(ODGlobalLock::resoureForkOperationLock());
    ResourceMapFile* map = nullptr;
    error = openResourceMapFile(&file, 3, &map);
    if (error == noErr) {
      error = addResourceToMapFile(map, FOUR_CHAR_CODE("PICT"), 256, name, pict.data(), pict.size());
      // The map is closed even when adding failed, and the first error is the one kept.
      const OSErr closed = closeResourceMapFile(&map);
      if (error == noErr) error = closed;
    }
  }
  if (error != noErr) reportFileError(context, error, name, reportMode);
}

// Stores the value lowest byte first whatever the machine's own order: 30 becomes 1E 00 00 00.
void putLittle32(UInt8* at, UInt32 v) {
  for (int i = 0; i < 4; ++i) at[i] = UInt8(v >> (8 * i));
}

}  // namespace eps_writing

bool addTIFFPreviewToEPSFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, FSRef file,
                             int reportMode) {
  using namespace eps_writing;
  if (!image || !CGBitmapContextGetData(image)) return false;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(image)), height = SInt64(CGBitmapContextGetHeight(image));
  const std::string name = getNameStringOfFSRef(&file);
  void* block = nullptr;
  UInt32 length = 0;
  OSErr error = readWholeDataForkResolvingLinks(&file, &block, &length);
  if (error != noErr) {
    reportFileError(context, error, name, reportMode);
    return false;
  }
  struct Held {
    void* block;
    ~Held() { freeSizedBlock(&block); }
  } eps{block};
  const auto* bytes = static_cast<const UInt8*>(block);
  // A file that already starts with the binary header counts as done, so a second call does not
  // wrap it again.
  if (length >= 4 && bytes[0] == 0xC5 && bytes[1] == 0xD0 && bytes[2] == 0xD3 && bytes[3] == 0xC6) return true;
  try {
    const PageSize page(document);
    CGContextRef small = scaledCopy(image, width, height, page.previewSide(width, page.exactX),
                                    page.previewSide(height, page.exactY), false);
    if (!small) return false;
    CGImageDestinationProperties lzw;
    lzw.tiffCompression = 5;
    const std::vector<UInt8> tiff = encodeContextImage(small, SInt64(CGBitmapContextGetWidth(small)),
                                                SInt64(CGBitmapContextGetHeight(small)), kUTTypeTIFF, lzw);
    CGContextRelease(small);
    // The sum is kept in 64 bits so that the test against the header's 32-bit fields cannot wrap.
    // The pad byte puts the PostScript at an even offset.
    const std::uint64_t pad = tiff.size() % 2, total = 30 + tiff.size() + pad + length;
    if (tiff.empty() || total > 0xFFFFFFFFu) return false;
    std::vector<UInt8> out(30, 0);
    out[0] = 0xC5, out[1] = 0xD0, out[2] = 0xD3, out[3] = 0xC6;
    // The order is header, TIFF, PostScript. A TIFF of 1001 bytes takes one pad byte, and the
    // PostScript starts at 30 + 1001 + 1 = 1032; the TIFF length stored below leaves the pad out.
    putLittle32(&out[4], UInt32(30 + tiff.size() + pad));
    putLittle32(&out[8], length);
    putLittle32(&out[20], 30);
    putLittle32(&out[24], UInt32(tiff.size()));
    // FFFF in the checksum field means that no checksum is given.
    out[28] = out[29] = 0xFF;
    out.reserve(std::size_t(total));
    out.insert(out.end(), tiff.begin(), tiff.end());
    if (pad) out.push_back(0);
    out.insert(out.end(), bytes, bytes + length);
    // The PostScript has been copied into out, so the block can go before the write; bytes must
    // not be used from here on.
    freeSizedBlock(&eps.block);
    // The new file replaces the old one only once it is wholly written.
    FSRef folder{};
    getParentFSRef(&file, &folder);
    OpenSaveFork fork;
    if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("EPSF"), &fork.fork, false,
                               &folder, reportMode, nullptr))
      return false;
    fork.open = true;
    return writeAndCloseSaveFork(context, fork, name, out.data(), out.size(), reportMode);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

bool writeEPSFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                    int reportMode, ProgressReporter* progress, FSRef* written) {
  using namespace eps_writing;
  // Process 0 writes plain hexadecimal, 1 run lengths, 2 and above JPEG. Without options all three
  // settings are 0: hexadecimal, no preview, CR line endings.
  const SInt64 process = options ? options->integerForKey("ODSaveOptionEPSFProcess") : 0;
  const SInt64 preview = options ? options->integerForKey("ODSaveOptionEPSFPreview") : 0;
  const SInt64 ending = options ? options->integerForKey("ODSaveOptionEPSFLineEnding") : 0;
  const bool gray = image && ODQIsBitmapContextGray(image) && CGBitmapContextGetBitsPerPixel(image) == 8;
  // Samples are read directly from the context's memory, so it must cover the wanted size and be
  // 8-bit grey or 32 bits a pixel.
  if (width <= 0 || height <= 0 || !image || !CGBitmapContextGetData(image) ||
      SInt64(CGBitmapContextGetWidth(image)) < width || SInt64(CGBitmapContextGetHeight(image)) < height ||
      (!gray && CGBitmapContextGetBitsPerPixel(image) != 32) || process < 0) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  try {
    const PageSize page(document);
    // Whole-number division truncates: 1003 pixels at 300 dpi give 240 points. The same text
    // serves as bounding box and as scale.
    const std::string points = std::to_string(width * 72 / page.xdpi) + " " + std::to_string(height * 72 / page.ydpi);
    // The JPEG stream is made first: when it cannot be, nothing is written.
    std::vector<UInt8> jpeg;
    if (process >= 2) {
      if (!encodeContextAsJPEGHandle(image, width, height,
                                     options ? options->integerForKey("ODSaveOptionEPSFRateJPEG") : 2, &jpeg)) {
        reportFileError(context, ioErr, name, reportMode);
        return false;
      }
    }
    FSRef made{};
    // Leaving the function before the close, by a return or an exception, destroys this object and
    // abandons the fork.
    OpenSaveFork out;
    if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("EPSF"), &out.fork,
                               preview == 2, folder, reportMode, &made))
      return false;
    out.open = true;
    Output o{context, out.fork, reportMode, ending, {}};
    bool ok;
    if (process >= 2) {
      ok = writeEPSJPEGFile(o, jpeg, gray, width, height, name, points);
    } else {
      // The EPSI preview exists only on this path; with JPEG, a preview setting of 1 adds nothing.
      writeEPSHeaderAndProlog(o, image, gray, width, height, name, points, process, preview == 1);
      ok = o.flush() && writeEPSImageData(o, image, gray, width, height, process, progress);
    }
    // The text has already gone out through Output, so this call only closes the fork.
    if (!ok || !writeAndCloseSaveFork(context, out, name, nullptr, 0, reportMode)) return false;
    // Set before the previews are added, so the caller has the file's reference even when the TIFF
    // preview fails and the answer is false.
    if (written) *written = made;
    // Both of these previews open the finished file again through its reference, so they have to
    // come after the close.
    if (preview == 2) addPICTPreview(context, image, width, height, page, made, name, reportMode);
    if (preview == 3 && !addTIFFPreviewToEPSFile(context, document, image, made, reportMode)) return false;
    return true;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

}  // namespace od
