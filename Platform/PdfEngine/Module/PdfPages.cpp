// Building and editing documents through qpdf: pages imported from other files (whose
// QPDF objects stay alive until the document is written, as qpdf copies stream data
// lazily), page images as image XObjects, page order, and encrypted writing.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {
namespace {

// Fixed notation with up to 4 decimals, since PDF numbers have no exponent form; 0.333333 becomes
// 0.3333.
std::string number(double v) { return QUtil::double_to_string(v, 4); }

// PDF rectangles hold two corners, not a corner and a size: x 10, width 100 gives a right edge of
// 110.
QPDFObjectHandle rectangle(double x, double y, double w, double h) {
  return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x, y, x + w, y + h));
}

bool deflateBytes(const std::string& in, std::string* out) {
  uLongf size = compressBound(uLong(in.size()));
  out->resize(size);
  if (compress2(reinterpret_cast<Bytef*>(out->data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                uLong(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return false;
  // compress2 has replaced the upper bound in size with the real length, so this trims the unused
  // tail.
  out->resize(size);
  return true;
}

bool jpegBytes(const std::string& samples, int width, int height, bool gray, int quality, std::string* out) {
  tjhandle handle = tjInitCompress();
  if (!handle)
    return false;
  // Starting from null lets TurboJPEG allocate the buffer; tjFree below therefore runs on success
  // and failure alike, after the bytes are copied out.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows without padding, which is how appendImagePage packs its samples.
  // Quality is clamped, so 0 is encoded as 1.
  const int rc = tjCompress2(handle, reinterpret_cast<const unsigned char*>(samples.data()), width, 0, height,
                             gray ? TJPF_GRAY : TJPF_RGB, &jpeg, &size, gray ? TJSAMP_GRAY : TJSAMP_420,
                             std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
  if (rc == 0)
    out->assign(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  return rc == 0;
}

// Each call wraps its qpdf work: qpdf reports failures by exceptions.
template <typename Work>
bool guarded(const PdfMessageSink& sink, Work&& work) {
  try {
    // A plain false from the work passes through without a message; the sink hears of exceptions
    // only.
    return work();
  } catch (const std::exception& e) {
    if (sink)
      sink(e.what(), kPdfMessageFileError);
    return false;
  }
}

}  // namespace

struct PdfPageDocument::Impl {
  QPDF pdf;
  std::vector<std::shared_ptr<QPDF>> sources;
  PdfMessageSink sink;

  // A snapshot of handles in page order: it does not follow later additions or removals, so
  // callers fetch it again after a change.
  std::vector<QPDFPageObjectHelper> pages() { return QPDFPageDocumentHelper(pdf).getAllPages(); }

  void addPage(QPDFObjectHandle page) {
    // Page tree entries are indirect objects, hence the conversion of the directly built
    // dictionary; false appends at the end.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }

  QPDFObjectHandle newPage(double w, double h, QPDFObjectHandle resources, const std::string& content) {
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", rectangle(0, 0, w, h));
    page.replaceKey("/CropBox", rectangle(0, 0, w, h));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    return page;
  }
};

PdfPageDocument::PdfPageDocument(PdfMessageSink sink) : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  impl_->pdf.setSuppressWarnings(true);
  // Gives the QPDF a catalog and an empty page tree, which the page helpers need before the first
  // page is added.
  impl_->pdf.emptyPDF();
}

PdfPageDocument::~PdfPageDocument() = default;

int PdfPageDocument::pageCount() const {
  return guarded(impl_->sink, [&] { return true; }) ? int(impl_->pages().size()) : 0;
}

bool PdfPageDocument::importFile(const std::string& path, double scaleX, double scaleY) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (!(scaleX > 0) || !(scaleY > 0))
    return false;
  // The count to return to if the import fails partway.
  const auto before = impl_->pages().size();
  const bool ok = guarded(impl_->sink, [&] {
    auto source = std::make_shared<QPDF>();
    source->setSuppressWarnings(true);
    source->processFile(path.c_str());
    const bool scaled = scaleX != 1.0 || scaleY != 1.0;
    for (auto& page : QPDFPageDocumentHelper(*source).getAllPages()) {
      QPDFPageDocumentHelper(impl_->pdf).addPage(page, false);
      if (!scaled)
        continue;
      // The page just appended is this document's own copy, and the scaling must change that one,
      // not the source's page.
      auto copy = impl_->pages().back();
      // The content scaled about the origin inside a saved state, and every box with it.
      copy.addPageContents(impl_->pdf.newStream("q " + number(scaleX) + " 0 0 " + number(scaleY) + " 0 0 cm\n"),
                           true);
      // Closes the q put in front of the content; the leading newline keeps Q apart from the
      // content's last token.
      copy.addPageContents(impl_->pdf.newStream("\nQ\n"), false);
      for (const char* key : {"/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
        // Inherited boxes are found too, and true asks for a private copy of a shared one. A box
        // the page lacks is no rectangle and is skipped. At scale 0.5, a box of 0 0 612 792
        // becomes 0 0 306 396.
        auto box = std::string(key) == "/MediaBox" ? copy.getMediaBox(true) : copy.getAttribute(key, true);
        if (!box.isRectangle())
          continue;
        auto r = box.getArrayAsRectangle();
        copy.getObjectHandle().replaceKey(
            key, QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(r.llx * scaleX, r.lly * scaleY,
                                                                        r.urx * scaleX, r.ury * scaleY)));
      }
    }
    // Reached once all pages are in; after an exception the source is dropped and its pages are
    // removed below.
    impl_->sources.push_back(source);
    return true;
  });
  if (!ok) {
    // All or nothing: pages copied before the failure go again.
    guarded(impl_->sink, [&] {
      auto pages = impl_->pages();
      // Runs from the end down to the old count: with 3 pages before and 5 now, it removes the
      // fifth, then the fourth.
      for (auto i = pages.size(); i > before; --i)
        QPDFPageDocumentHelper(impl_->pdf).removePage(pages[i - 1]);
      return true;
    });
  }
  return ok;
}

bool PdfPageDocument::appendPageOf(const PdfPageDocument& source, int pageNumber) {
  return guarded(impl_->sink, [&] {
    auto pages = source.impl_->pages();
    // Page numbers count from 1.
    if (pageNumber < 1 || std::size_t(pageNumber) > pages.size())
      return false;
    // Unlike importFile, this does not add the source to sources, so the caller must keep the
    // source document alive until this one is written.
    QPDFPageDocumentHelper(impl_->pdf).addPage(pages[std::size_t(pageNumber) - 1], false);
    return true;
  });
}

bool PdfPageDocument::appendImagePage(const PdfRawImage& image, double widthPoints, double heightPoints,
                                      PdfImageFilter filter, int jpegQuality) {
  const int bpp = image.bitsPerPixel;
  if (!image.rows || image.width <= 0 || image.height <= 0 || !(widthPoints > 0) || !(heightPoints > 0) ||
      (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32))
    return false;
  // Bytes in one stored row, with alpha left out: 10 pixels take 2 bytes at 1 bit, 10 at 8 bits
  // and 30 at 24 or 32 bits.
  const std::size_t packed = (std::size_t(image.width) * std::size_t(bpp == 32 ? 24 : bpp) + 7) / 8;
  // Input rows may be padded but not shorter than their pixels, or the copy below would read past
  // them; at 32 bits, 10 pixels need 40 bytes.
  if (image.rowBytes < (std::size_t(image.width) * std::size_t(bpp) + 7) / 8)
    return false;
  return guarded(impl_->sink, [&] {
    // Samples as PDF keeps them: rows packed, colour as red, green, blue.
    std::string samples(packed * std::size_t(image.height), '\0');
    std::string alpha;
    if (bpp == 32)
      alpha.resize(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
      const std::uint8_t* s = image.rows + std::size_t(y) * image.rowBytes;
      char* d = samples.data() + std::size_t(y) * packed;
      if (bpp <= 8) {
        // Grey and 1-bit rows already have PDF's layout; copying just the packed length drops the
        // padding.
        std::memcpy(d, s, packed);
        continue;
      }
      const int step = bpp / 8;
      for (int x = 0; x < image.width; ++x) {
        // The input order is blue, green, red, then alpha: 10, 20, 30, 128 is stored as 30, 20, 10
        // with 128 in the alpha plane.
        d[3 * x] = char(s[step * x + 2]);
        d[3 * x + 1] = char(s[step * x + 1]);
        d[3 * x + 2] = char(s[step * x]);
        if (bpp == 32)
          alpha[std::size_t(y) * std::size_t(image.width) + std::size_t(x)] = char(s[step * x + 3]);
      }
    }
    // Compresses one plane and wraps it as an image XObject. A failure throws, so guarded reports
    // it, and no page has been added by then.
    auto makeImage = [&](const std::string& data, bool gray, int bits, bool jpeg) {
      std::string stored;
      if (jpeg ? !jpegBytes(data, image.width, image.height, gray, jpegQuality, &stored)
               : !deflateBytes(data, &stored))
        throw std::runtime_error("the page image could not be compressed");
      auto stream = impl_->pdf.newStream();
      // The data is already compressed, so the filter is named to match it; null means no decode
      // parameters.
      stream.replaceStreamData(stored, QPDFObjectHandle::newName(jpeg ? "/DCTDecode" : "/FlateDecode"),
                               QPDFObjectHandle::newNull());
      auto dict = stream.getDict();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
      dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
      dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(gray ? "/DeviceGray" : "/DeviceRGB"));
      dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
      return stream;
    };
    // 1-bit images stay with deflate even when JPEG is asked for, as the JPEG encoder takes a
    // whole byte per sample.
    const bool jpeg = filter == PdfImageFilter::jpeg && bpp != 1;
    auto picture = makeImage(samples, bpp <= 8, bpp == 1 ? 1 : 8, jpeg);
    // Transparency becomes a soft mask, always deflated so that JPEG loss does not touch the
    // edges.
    if (bpp == 32)
      picture.getDict().replaceKey("/SMask", makeImage(alpha, true, 8, false));
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", picture);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    // An image XObject fills the unit square, and cm stretches it to the page, so the proportions
    // come from the points and not from the pixels. The name /Im0 must match the resource key
    // above.
    impl_->addPage(impl_->newPage(widthPoints, heightPoints, resources,
                                  "q " + number(widthPoints) + " 0 0 " + number(heightPoints) + " 0 0 cm /Im0 Do Q\n"));
    return true;
  });
}

bool PdfPageDocument::appendEmptyPage(double widthPoints, double heightPoints) {
  if (!(widthPoints > 0) || !(heightPoints > 0))
    return false;
  return guarded(impl_->sink, [&] {
    impl_->addPage(impl_->newPage(widthPoints, heightPoints, QPDFObjectHandle::newDictionary(), ""));
    return true;
  });
}

bool PdfPageDocument::exchangePages(int first, int second) {
  return guarded(impl_->sink, [&] {
    auto pages = impl_->pages();
    const auto n = int(pages.size());
    if (first < 1 || second < 1 || first > n || second > n)
      return false;
    // Comes after the range check, so exchanging a page outside the document with itself still
    // fails.
    if (first == second)
      return true;
    // Swaps in the snapshot only; the page tree is then emptied and refilled in that order.
    // Exchanging 1 and 3 of A, B, C gives C, B, A.
    std::swap(pages[std::size_t(first) - 1], pages[std::size_t(second) - 1]);
    QPDFPageDocumentHelper helper(impl_->pdf);
    for (auto& page : pages)
      helper.removePage(page);
    for (auto& page : pages)
      helper.addPage(page, false);
    return true;
  });
}

bool PdfPageDocument::deletePage(int pageNumber) {
  return guarded(impl_->sink, [&] {
    auto pages = impl_->pages();
    if (pageNumber < 1 || std::size_t(pageNumber) > pages.size())
      return false;
    QPDFPageDocumentHelper(impl_->pdf).removePage(pages[std::size_t(pageNumber) - 1]);
    return true;
  });
}

bool PdfPageDocument::write(std::vector<std::uint8_t>* bytes, const PdfEncryption* encryption) const {
  if (!bytes)
    return false;
  return guarded(impl_->sink, [&] {
    // The method is const, yet the writer takes a mutable QPDF: const covers the impl_ pointer,
    // not what it points to.
    QPDFWriter writer(impl_->pdf);
    writer.setOutputMemory();
    if (encryption) {
      // One flag governs four permissions below: assembling, annotating, filling in forms and
      // other changes.
      const bool editing = !encryption->noEditing;
      // An empty owner password opens the file with every right and no question, which
      // would make the open password worthless: the open password stands in for it.
      const std::string& owner =
          encryption->ownerPassword.empty() ? encryption->openPassword : encryption->ownerPassword;
      // Revision 6 is the AES-256 scheme. Access for accessibility tools stays allowed whatever
      // the flags say, and the metadata is encrypted too.
      writer.setR6EncryptionParameters(encryption->openPassword.c_str(), owner.c_str(), true,
                                       !encryption->noCopying, editing, editing, editing, editing,
                                       encryption->noPrinting ? qpdf_r3p_none : qpdf_r3p_full, true);
    }
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The caller's vector is first touched here, after qpdf has finished, so a failed write leaves
    // its contents alone.
    bytes->assign(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
    return true;
  });
}

}  // namespace od
