// The PDF engine: one small layer over poppler (open, passwords, render), qpdf (import,
// append, exchange and delete pages, scale, embedded pictures, AES-256 encryption with
// permissions) and cairo (PDF drawing contexts that take one bitmap a page). Every
// object owns its library handles; each use makes its own objects, so nothing is shared
// between threads. Nothing above this layer includes the libraries' headers.
//
// Pages count from 1 where a page number is taken and from 0 where an index is; sizes
// are in points (1/72 inch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace od {

/// Messages of the libraries (warnings, syntax and file errors), one line each with
/// flags telling their kind (kPdfMessage...). Without a sink they are dropped.
inline constexpr std::uint32_t kPdfMessageWarning = 0x2000000;
inline constexpr std::uint32_t kPdfMessageSyntaxError = 0x4000000;
inline constexpr std::uint32_t kPdfMessageFileError = 0x40000000;
using PdfMessageSink = std::function<void(const std::string& message, std::uint32_t flags)>;

// ---- Reading and rendering ------------------------------------------------------------

enum class PdfOpenResult { opened, locked, failed };

struct PdfBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PdfPageGeometry {
  PdfBox mediaBox;
  PdfBox cropBox;
  /// The page's rotation: 0, 90, 180 or 270.
  int rotation = 0;
};

/// Pixel layouts the renderer fills.
enum class PdfPixelFormat {
  gray8,  // one byte a pixel, white paper
  argb32  // alpha, red, green, blue bytes, premultiplied; transparent where nothing is painted
};

class PdfRenderDocument {
 public:
  /// Opens the file (or, with bytes, the bytes, which must outlive the document). A file
  /// that needs a password it was not given answers locked; one that cannot be read failed.
  static std::unique_ptr<PdfRenderDocument> open(const std::string& path, PdfOpenResult* result,
                                                 const std::string& password = {}, PdfMessageSink sink = {});
  static std::unique_ptr<PdfRenderDocument> openBytes(const std::uint8_t* bytes, std::size_t length,
                                                      PdfOpenResult* result, const std::string& password = {},
                                                      PdfMessageSink sink = {});
  ~PdfRenderDocument();
  PdfRenderDocument(const PdfRenderDocument&) = delete;
  PdfRenderDocument& operator=(const PdfRenderDocument&) = delete;

  int pageCount() const;
  bool pageGeometry(int index, PdfPageGeometry* geometry) const;
  /// Draws the media box (or the crop box) of the page, as stored (or, with turned, as
  /// shown: turned by its rotation, so 90 and 270 swap the sides), stretched to exactly
  /// pixelWidth x pixelHeight, into rows rowBytes apart (top row first). False for a
  /// page that does not exist, sizes the renderer cannot hold or a failed rendering.
  bool render(int index, bool cropBox, int pixelWidth, int pixelHeight, PdfPixelFormat format, bool antialias,
              std::uint8_t* pixels, std::size_t rowBytes, bool turned = false) const;

 private:
  struct Impl;
  explicit PdfRenderDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// The largest side and pixel count the renderer draws (its bitmaps count in int).
inline constexpr int kPdfMaxRenderSide = 65535;
inline constexpr std::int64_t kPdfMaxRenderBytes = std::int64_t(0x7FFFFFFF);

// ---- Building and editing documents ---------------------------------------------------

/// A page image as the document takes it: rows top first, padded as the caller likes.
/// 1 bit: grey, most significant bit first, 1 white; 8: grey; 24: blue, green, red;
/// 32: blue, green, red, alpha (straight).
struct PdfRawImage {
  const std::uint8_t* rows = nullptr;
  std::size_t rowBytes = 0;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
};

enum class PdfImageFilter { flate, jpeg };

/// Encryption when writing (AES-256). An empty password is no password; without an owner
/// password the open password protects the rights as well.
struct PdfEncryption {
  std::string openPassword;
  std::string ownerPassword;
  bool noPrinting = false;
  bool noEditing = false;
  bool noCopying = false;
};

class PdfPageDocument {
 public:
  explicit PdfPageDocument(PdfMessageSink sink = {});
  ~PdfPageDocument();
  PdfPageDocument(const PdfPageDocument&) = delete;
  PdfPageDocument& operator=(const PdfPageDocument&) = delete;

  /// Appends every page of the PDF at path, its content and boxes scaled. False (the
  /// document unchanged) when the file cannot be read or needs a password.
  bool importFile(const std::string& path, double scaleX = 1.0, double scaleY = 1.0);
  /// Appends a copy of page pageNumber of another document. False for a page it lacks.
  bool appendPageOf(const PdfPageDocument& source, int pageNumber);
  int pageCount() const;
  /// Appends a page of the size holding the image over the whole page. Flate keeps the
  /// samples; JPEG is used for 8, 24 and 32-bit images (the alpha of 32 bits goes to a
  /// Flate soft mask), never for 1 bit.
  bool appendImagePage(const PdfRawImage& image, double widthPoints, double heightPoints, PdfImageFilter filter,
                       int jpegQuality);
  bool appendEmptyPage(double widthPoints, double heightPoints);
  bool exchangePages(int first, int second);
  bool deletePage(int pageNumber);
  /// The whole document, encrypted when asked. False when it cannot be written.
  bool write(std::vector<std::uint8_t>* bytes, const PdfEncryption* encryption = nullptr) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Embedded pictures ----------------------------------------------------------------

/// Stored kinds of a picture.
inline constexpr int kPdfPictureDecoded = 0;
inline constexpr int kPdfPictureJPEG = 4;
inline constexpr int kPdfPictureJPEG2000 = 7;
/// Stored with filters the engine does not undo (fax, JBIG2, chains ending in JPEG).
inline constexpr int kPdfPictureOther = 1;

struct PdfPicture {
  int kind = kPdfPictureDecoded;
  /// The stored bytes of a JPEG or JPEG 2000 picture, unchanged.
  const std::uint8_t* stored = nullptr;
  std::size_t storedLength = 0;
  int width = 0;
  int height = 0;
  bool isInline = false;
  /// Equal for every use of the same stored picture within one parse.
  std::uint64_t identity = 0;
  /// Decodes a picture of kind 0 into a TIFF file's bytes; false for a picture whose
  /// samples, colour space or filters cannot be decoded, or whose stream does not hold
  /// the samples its size and depth promise.
  std::function<bool(std::vector<std::uint8_t>* tiff)> decodeAsTIFF;
};

struct PdfContentCallbacks {
  /// A form used as a template (its object number): 1 skips it, 0 parses its content.
  std::function<int(std::uint64_t identifier)> onTemplate;
  /// Each picture drawn, in content order: 0 goes on, -1 stops the parse.
  std::function<int(const PdfPicture& picture)> onPicture;
};

/// Opens the PDF, stores its page count in *pageCount (0 when it cannot be opened) and
/// parses the content of the pages from firstPage to lastPage (1-based, clamped; 0 for
/// lastPage: to the end) when pageFilter accepts the count. False when the file cannot
/// be opened.
bool parsePdfContent(const std::string& path, const std::function<bool(int pageCount)>& pageFilter, int firstPage,
                     int lastPage, const PdfContentCallbacks& callbacks, int* pageCount, PdfMessageSink sink = {});

// ---- Metafiles ------------------------------------------------------------------------

/// Where an enhanced metafile goes on its page: the page is the picture's size plus
/// margin points both ways, the picture at (offset, offset).
struct PdfMetafilePlacement {
  double margin = 0;
  double offset = 0;
};

/// Draws the enhanced metafile (its bytes) as the one page of a new PDF at path, through
/// libemf2svg (records to SVG) and librsvg (SVG onto the page, vectors kept); *bounds
/// (may be null) receives the picture's size in points. False, and no file, when either
/// library declines the data.
bool convertMetafileToPDFPage(const std::uint8_t* bytes, std::size_t length, const std::string& path,
                              const PdfMetafilePlacement& placement, PdfBox* bounds = nullptr);

}  // namespace od
