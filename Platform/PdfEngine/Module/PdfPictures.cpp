// The pictures a PDF's pages draw, found by walking their content: image XObjects and
// inline images in drawing order, forms handed to the template callback first. Pictures
// stored as JPEG or JPEG 2000 are handed over as stored; others are decoded on demand
// into an uncompressed TIFF.
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {
namespace {

// Decoded samples beyond this are refused before decoding: a picture's stream must not
// buy more memory than its size and depth promise, and those are capped.
inline constexpr std::uint64_t kMaxDecodedPictureBytes = std::uint64_t(1) << 30;
// A page is walked at depth 0 and a form is entered only while the depth is below this, so at most
// 16 forms nest. Without the bound, a form that draws itself would recurse until the stack ran
// out.
inline constexpr int kMaxFormDepth = 16;

// Collects decoded bytes up to a limit; more than that aborts the decoding.
class CappedBuffer : public Pipeline {
 public:
  // The null next stage makes this the end of the pipeline: bytes are kept here and passed to
  // nobody.
  CappedBuffer(std::uint64_t limit) : Pipeline("picture", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t len) override {
    // The check comes before the insert, so the vector does not grow past the limit even for one
    // huge block.
    if (data_.size() + len > limit_)
      throw std::length_error("picture stream holds more than its size promises");
    data_.insert(data_.end(), data, data + len);
  }
  void finish() override {}
  std::vector<std::uint8_t>& data() { return data_; }

 private:
  std::uint64_t limit_;
  std::vector<std::uint8_t> data_;
};

// ---- Colour spaces -------------------------------------------------------------------

struct ColourLayout {
  int components = 0;        // of the samples as stored
  int outputComponents = 0;  // after an index lookup
  std::vector<std::uint8_t> palette;  // Indexed: (hival + 1) x outputComponents
  // Stays false for any space layoutOf cannot describe, such as a Separation or a pattern, and
  // decodePictureAsTIFF then gives the picture up.
  bool valid = false;
};

// Zero means "not a plain family", which layoutOf takes as the sign to look further. The
// calibrated spaces count as their device counterparts; their white point and gamma are not used.
int componentsOfFamily(const std::string& name) {
  if (name == "/DeviceGray" || name == "/G" || name == "/CalGray")
    return 1;
  if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB")
    return 3;
  if (name == "/DeviceCMYK" || name == "/CMYK")
    return 4;
  return 0;
}

// Resolves a colour space by recursion: a device name answers at once, another name is looked up
// in the resources, and an Indexed array asks for the layout of its base. Device names are tried
// first, so a resource of the same name does not replace them.
ColourLayout layoutOf(QPDFObjectHandle cs, QPDFObjectHandle resources, int depth = 0) {
  ColourLayout out;
  // Names can lead to names, even back to themselves (/A defined as /A). Depths 0 to 4 are
  // followed and the next call answers an invalid layout, which ends such a circle.
  if (depth > 4)
    return out;
  if (cs.isName()) {
    const int n = componentsOfFamily(cs.getName());
    if (n) {
      out.components = out.outputComponents = n;
      out.valid = true;
      return out;
    }
    if (resources.isDictionary()) {
      auto named = resources.getKey("/ColorSpace");
      if (named.isDictionary() && named.hasKey(cs.getName()))
        return layoutOf(named.getKey(cs.getName()), resources, depth + 1);
    }
    return out;
  }
  if (!cs.isArray() || cs.getArrayNItems() < 1 || !cs.getArrayItem(0).isName())
    return out;
  const std::string family = cs.getArrayItem(0).getName();
  if (family == "/ICCBased" && cs.getArrayNItems() >= 2 && cs.getArrayItem(1).isStream()) {
    // Only the number of components is taken from an ICC space. The profile is not applied, so the
    // samples pass on as grey, RGB or CMYK according to 1, 3 or 4.
    auto n = cs.getArrayItem(1).getDict().getKey("/N");
    if (n.isInteger() && (n.getIntValue() == 1 || n.getIntValue() == 3 || n.getIntValue() == 4)) {
      out.components = out.outputComponents = int(n.getIntValue());
      out.valid = true;
    }
    return out;
  }
  if (const int n = componentsOfFamily(family)) {
    out.components = out.outputComponents = n;
    out.valid = true;
    return out;
  }
  if ((family == "/Indexed" || family == "/I") && cs.getArrayNItems() >= 4) {
    const ColourLayout base = layoutOf(cs.getArrayItem(1), resources, depth + 1);
    auto hival = cs.getArrayItem(2);
    auto lookup = cs.getArrayItem(3);
    // A base with a palette of its own is refused, since one lookup must give final samples. The
    // range 0 to 255 keeps the table at 256 entries or fewer.
    if (!base.valid || base.palette.size() || !hival.isInteger() || hival.getIntValue() < 0 ||
        hival.getIntValue() > 255)
      return out;
    std::string table;
    if (lookup.isString())
      table = lookup.getStringValue();
    else if (lookup.isStream()) {
      // A lookup stream that cannot be decoded throws here; the handler around decodePictureAsTIFF
      // in offer turns that into a plain false.
      auto buffer = lookup.getStreamData(qpdf_dl_generalized);
      table.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } else {
      return out;
    }
    // The palette gets its full size whatever the table holds: a short table leaves zeros at the
    // end, a long one is cut. With hival 3 over RGB it is 4 x 3 = 12 bytes, so a table of 10 bytes
    // leaves the last two at 0.
    const std::size_t entries = std::size_t(hival.getIntValue()) + 1;
    out.palette.assign(entries * std::size_t(base.outputComponents), 0);
    std::copy_n(table.begin(), std::min(table.size(), out.palette.size()), out.palette.begin());
    // Each stored sample is one index, while the output has as many samples as the base space. The
    // two counts differ only for Indexed spaces.
    out.components = 1;
    out.outputComponents = base.outputComponents;
    out.valid = true;
  }
  return out;
}

// ---- TIFF ----------------------------------------------------------------------------

void put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// A little-endian baseline TIFF of one uncompressed strip.
void buildTIFF(int width, int height, int samplesPerPixel, int bitsPerSample, int photometric,
               const std::vector<std::uint8_t>& samples, std::vector<std::uint8_t>* tiff) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  const int entryCount = 10;
  // Two bytes of entry count, 12 for each entry and 4 for the next directory's offset make 126.
  // The bit depths then start at 8 + 126 = 134, and the samples at 134 for grey, 140 for RGB and
  // 142 for CMYK. The writes below must follow exactly this order and these sizes, or the offsets
  // point to the wrong bytes.
  const std::uint32_t ifdSize = 2 + entryCount * 12 + 4;
  const std::uint32_t bitsOffset = 8 + ifdSize;
  const std::uint32_t dataOffset = bitsOffset + (samplesPerPixel > 2 ? 2 * samplesPerPixel : 0);
  // TIFF wants the entries in ascending order of tag, and entryCount must equal their number
  // because it also fixes the offsets. Up to two 16-bit depths fit in the value field itself;
  // three or more are stored outside, and the field holds their offset.
  const Entry entries[entryCount] = {
      {256, 4, 1, std::uint32_t(width)},
      {257, 4, 1, std::uint32_t(height)},
      {258, 3, std::uint32_t(samplesPerPixel),
       samplesPerPixel > 2 ? bitsOffset : std::uint32_t(bitsPerSample | (samplesPerPixel == 2 ? bitsPerSample << 16 : 0))},
      {259, 3, 1, 1},
      {262, 3, 1, std::uint32_t(photometric)},
      {273, 4, 1, dataOffset},
      {277, 3, 1, std::uint32_t(samplesPerPixel)},
      {278, 4, 1, std::uint32_t(height)},
      {279, 4, 1, std::uint32_t(samples.size())},
      {284, 3, 1, 1},
  };
  tiff->clear();
  tiff->reserve(dataOffset + samples.size());
  tiff->insert(tiff->end(), {'I', 'I', 42, 0});
  put32(*tiff, 8);
  put16(*tiff, entryCount);
  for (const auto& e : entries) {
    put16(*tiff, e.tag);
    put16(*tiff, e.type);
    put32(*tiff, e.count);
    if (e.type == 3 && e.count == 1) {
      put16(*tiff, e.value);
      put16(*tiff, 0);
    } else {
      put32(*tiff, e.value);
    }
  }
  put32(*tiff, 0);
  // These depths fill the gap between bitsOffset and dataOffset, so the condition must match the
  // one used for dataOffset.
  if (samplesPerPixel > 2)
    for (int i = 0; i < samplesPerPixel; ++i)
      put16(*tiff, std::uint32_t(bitsPerSample));
  tiff->insert(tiff->end(), samples.begin(), samples.end());
}

// The image dictionary's samples decoded and checked against its size and depth.
bool decodePictureAsTIFF(QPDFObjectHandle stream, QPDFObjectHandle resources, std::vector<std::uint8_t>* tiff) {
  auto dict = stream.getDict();
  auto integer = [&](const char* key) {
    auto v = dict.getKey(key);
    // A missing or non-integer entry becomes -1, which the size and depth checks below refuse.
    return v.isInteger() ? v.getIntValue() : -1;
  };
  const long long width = integer("/Width");
  const long long height = integer("/Height");
  const bool mask = dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue();
  // A stencil mask has one bit a sample by definition, so its own depth entry is not consulted.
  const long long bpc = mask ? 1 : integer("/BitsPerComponent");
  // The bound on the sides also keeps the products below from overflowing: with 4 components of 16
  // bits, a row is under 2^27 bytes and the whole picture under 2^51.
  if (width <= 0 || height <= 0 || width > 0xFFFFFF || height > 0xFFFFFF ||
      (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16))
    return false;
  ColourLayout colour;
  if (mask) {
    colour.components = colour.outputComponents = 1;
    colour.valid = true;
  } else {
    colour = layoutOf(dict.getKey("/ColorSpace"), resources);
  }
  if (!colour.valid)
    return false;
  // Each row is padded to a whole byte: 10 one-bit grey pixels give (10 + 7) / 8 = 2 bytes, not
  // 1.25.
  const std::uint64_t rowBytes = (std::uint64_t(width) * std::uint64_t(colour.components) * std::uint64_t(bpc) + 7) / 8;
  const std::uint64_t expected = rowBytes * std::uint64_t(height);
  // Checked apart from the stored size because the output can be far larger: one-bit indices into
  // an RGB palette grow from 1 bit to 24 bits a pixel.
  const std::uint64_t outputBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(colour.outputComponents);
  if (expected > kMaxDecodedPictureBytes || outputBytes > kMaxDecodedPictureBytes)
    return false;
  // Some writers add a line end or padding after the samples: a little slack is taken.
  CappedBuffer decoded(expected + expected / 16 + 4096);
  bool filtered = false;
  // When qpdf cannot undo the filters at this level, as with JPEG data, filtered stays false;
  // without that test, still-compressed bytes could pass for samples. Too few bytes are refused
  // too, because the loops below read the full expected size unchecked.
  if (!stream.pipeStreamData(&decoded, &filtered, 0, qpdf_dl_generalized, true) || !filtered ||
      decoded.data().size() < expected)
    return false;
  const std::uint8_t* data = decoded.data().data();

  auto decodeArray = dict.getKey("/Decode");
  // Only the first number of the array decides, for all components: [1 0] inverts, [0 1] does not,
  // and ranges in between are not interpolated.
  const bool inverted = decodeArray.isArray() && decodeArray.getArrayNItems() >= 2 &&
                        decodeArray.getArrayItem(0).isNumber() && decodeArray.getArrayItem(0).getNumericValue() > 0.5;

  // One bit of grey stays one bit; everything else becomes 8 bits a sample.
  if (bpc == 1 && colour.palette.empty() && colour.outputComponents == 1) {
    // TIFF pads one-bit rows to whole bytes just as PDF does, so the rows are copied unchanged and
    // only the slack after them is dropped. Inverted grey is expressed by photometric 0 (white is
    // zero) instead of by flipping bits.
    std::vector<std::uint8_t> rows(data, data + expected);
    buildTIFF(int(width), int(height), 1, 1, inverted || mask ? 0 : 1, rows, tiff);
    return true;
  }
  const int out = colour.outputComponents;
  std::vector<std::uint8_t> samples(outputBytes);
  const std::uint32_t maxValue = (1u << bpc) - 1;
  for (long long y = 0; y < height; ++y) {
    const std::uint8_t* row = data + std::uint64_t(y) * rowBytes;
    std::uint8_t* dst = samples.data() + std::uint64_t(y) * std::uint64_t(width) * std::uint64_t(out);
    // Counts stored samples, not pixels. With a palette there is one sample a pixel, so i is the
    // pixel and its colour goes to i * out; otherwise i is also the place of the output sample.
    for (long long i = 0; i < width * colour.components; ++i) {
      std::uint32_t v;
      // For 16 bits the high byte comes first and is the only one kept. Smaller depths are
      // unpacked from the top of the byte down: at 4 bits, sample 3 is in byte 12 / 8 = 1 with
      // shift 8 - 4 - 4 = 0, the low half.
      if (bpc == 8)
        v = row[i];
      else if (bpc == 16)
        v = row[2 * i];
      else
        v = (row[(i * bpc) / 8] >> (8 - bpc - (i * bpc) % 8)) & maxValue;
      if (!colour.palette.empty()) {
        // An index past the end takes the last colour instead of reading outside the palette: with
        // 4 entries, index 9 becomes 3.
        const std::size_t entry = std::min<std::size_t>(v, colour.palette.size() / std::size_t(out) - 1);
        std::copy_n(colour.palette.begin() + std::ptrdiff_t(entry) * out, out, dst + i * out);
      } else {
        // Stretches small depths over the full range: the 2-bit value 2 becomes 2 * 255 / 3 = 170,
        // and the highest value of each depth becomes 255.
        const std::uint32_t scaled = bpc >= 8 ? v : v * 255 / maxValue;
        dst[i] = std::uint8_t(inverted ? 255 - scaled : scaled);
      }
    }
  }
  // Photometric 1 is grey with black at zero, 2 is RGB and 5 is CMYK; layoutOf yields no other
  // counts than 1, 3 and 4.
  buildTIFF(int(width), int(height), out, 8, out == 1 ? 1 : out == 3 ? 2 : 5, samples, tiff);
  return true;
}

// ---- Content walking -----------------------------------------------------------------

std::string expandedInlineKey(const std::string& key) {
  static const std::map<std::string, std::string> keys = {
      {"/W", "/Width"},           {"/H", "/Height"}, {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"},
      {"/F", "/Filter"},          {"/DP", "/DecodeParms"}, {"/IM", "/ImageMask"}, {"/D", "/Decode"},
      {"/I", "/Interpolate"}};
  // A key already written in full, or not in the table, passes unchanged, so both spellings reach
  // drawInline as one.
  auto it = keys.find(key);
  return it == keys.end() ? key : it->second;
}

// Arrays are rebuilt item by item, so [/I /RGB 3 table] becomes [/Indexed /DeviceRGB 3 table].
// Values need a table apart from the keys because /I means Interpolate as a key but Indexed as a
// value. Names not listed, such as a colour space from the resources, stay as they are for
// layoutOf to look up.
QPDFObjectHandle expandedInlineValue(QPDFObjectHandle value) {
  static const std::map<std::string, std::string> names = {
      {"/G", "/DeviceGray"}, {"/RGB", "/DeviceRGB"}, {"/CMYK", "/DeviceCMYK"}, {"/I", "/Indexed"},
      {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"}, {"/Fl", "/FlateDecode"},
      {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"}, {"/DCT", "/DCTDecode"}};
  if (value.isName()) {
    auto it = names.find(value.getName());
    return it == names.end() ? value : QPDFObjectHandle::newName(it->second);
  }
  if (value.isArray()) {
    auto copy = QPDFObjectHandle::newArray();
    for (auto& item : value.getArrayAsVector())
      copy.appendItem(expandedInlineValue(item));
    return copy;
  }
  return value;
}

// Decides from the filters alone whether the stored bytes can be handed over as a file. An array
// of one filter counts as that filter, and no filter at all means raw samples to decode.
int storedKind(QPDFObjectHandle filter) {
  if (filter.isArray() && filter.getArrayNItems() == 1)
    filter = filter.getArrayItem(0);
  if (filter.isNull())
    return kPdfPictureDecoded;
  const auto decodable = [](const std::string& f) {
    return f == "/FlateDecode" || f == "/LZWDecode" || f == "/ASCIIHexDecode" || f == "/ASCII85Decode" ||
           f == "/RunLengthDecode";
  };
  if (filter.isName()) {
    const std::string f = filter.getName();
    if (f == "/DCTDecode")
      return kPdfPictureJPEG;
    if (f == "/JPXDecode")
      return kPdfPictureJPEG2000;
    return decodable(f) ? kPdfPictureDecoded : kPdfPictureOther;
  }
  if (filter.isArray()) {
    // One filter outside the list makes the whole chain "other". That includes /ASCII85Decode
    // followed by /DCTDecode, whose stored bytes are text and not a JPEG.
    for (auto& item : filter.getArrayAsVector())
      if (!item.isName() || !decodable(item.getName()))
        return kPdfPictureOther;
    return kPdfPictureDecoded;
  }
  return kPdfPictureOther;
}

// One of these lives for a whole parsePdfContent call and is shared by reference between the page
// walkers and the form walkers nested in them.
struct ParseRun {
  QPDF* pdf = nullptr;
  const PdfContentCallbacks* callbacks = nullptr;
  bool stopped = false;
  // Runs on across forms and pages, so two inline images of one run do not get the same identity.
  // The numbers depend on the order of walking, and change with the page range.
  std::uint64_t inlineCounter = 0;
};

// Receives the content objects one at a time and gathers operands until an operator uses them up.
// For an inline image, BI clears the operands, the dictionary's keys and values follow, ID saves
// them, and the image data comes next as an object of its own.
class ContentWalker : public QPDFObjectHandle::ParserCallbacks {
 public:
  ContentWalker(ParseRun& run, QPDFObjectHandle resources, int depth)
      : run_(run), resources_(resources), depth_(depth) {}

  void handleObject(QPDFObjectHandle object) override {
    if (run_.stopped) {
      terminateParsing();
      return;
    }
    if (object.isOperator()) {
      const std::string op = object.getOperatorValue();
      if (op == "Do" && !operands_.empty() && operands_.back().isName())
        drawXObject(operands_.back().getName());
      else if (op == "ID")
        inlineDictionary_ = operands_;
      operands_.clear();
    } else if (object.isInlineImage()) {
      drawInline(object.getInlineImageValue());
      operands_.clear();
    } else if (operands_.size() < 4096) {
      // Past the limit, operands are dropped until the next operator clears the list, so content
      // without operators cannot grow it endlessly.
      operands_.push_back(object);
    }
    // A stop inside a form ends only the form's parsing; this test then ends the parsing of the
    // content that drew it, level by level.
    if (run_.stopped)
      terminateParsing();
  }
  void handleEOF() override {}

 private:
  void offer(PdfPicture& picture, QPDFObjectHandle stream) {
    std::shared_ptr<Buffer> raw;
    if (picture.kind == kPdfPictureJPEG || picture.kind == kPdfPictureJPEG2000) {
      // The local handle keeps the buffer alive through the callback. The stored pointer must not
      // be used after onPicture returns, so a callback that wants the bytes later has to copy
      // them.
      raw = stream.getRawStreamData();
      picture.stored = raw->getBuffer();
      picture.storedLength = raw->getSize();
    }
    // Copied to a local so that the lambda holds the handle itself and not a pointer to this
    // walker. The handles still belong to the QPDF of parsePdfContent, so the decoding has to be
    // asked for before that call returns.
    QPDFObjectHandle resources = resources_;
    picture.decodeAsTIFF = [stream, resources](std::vector<std::uint8_t>* tiff) mutable {
      try {
        return tiff && decodePictureAsTIFF(stream, resources, tiff);
      } catch (const std::exception&) {
        return false;
      }
    };
    // Only a negative answer stops the run; zero and positive ones go on.
    if (run_.callbacks->onPicture && run_.callbacks->onPicture(picture) < 0)
      run_.stopped = true;
  }

  void drawXObject(const std::string& name) {
    if (!resources_.isDictionary())
      return;
    auto xobjects = resources_.getKey("/XObject");
    if (!xobjects.isDictionary() || !xobjects.hasKey(name))
      return;
    auto object = xobjects.getKey(name);
    if (!object.isStream())
      return;
    auto dict = object.getDict();
    auto subtype = dict.getKey("/Subtype");
    if (!subtype.isName())
      return;
    const QPDFObjGen og = object.getObjGen();
    // The object number sits above 16 bits of generation, so a picture drawn twice has the same
    // identity. Object 12, generation 0 gives 12 * 65536 = 786432, and the picture gets 786433;
    // the added one keeps zero unused.
    const std::uint64_t identity = (std::uint64_t(std::uint32_t(og.getObj())) << 16) | std::uint16_t(og.getGen());
    if (subtype.getName() == "/Image") {
      PdfPicture picture;
      picture.kind = storedKind(dict.getKey("/Filter"));
      picture.width = dict.getKey("/Width").isInteger() ? int(dict.getKey("/Width").getIntValue()) : 0;
      picture.height = dict.getKey("/Height").isInteger() ? int(dict.getKey("/Height").getIntValue()) : 0;
      picture.identity = identity + 1;
      offer(picture, object);
    } else if (subtype.getName() == "/Form" && depth_ < kMaxFormDepth) {
      // Any non-zero answer skips this form alone, unlike onPicture, where a negative one ends the
      // run.
      if (run_.callbacks->onTemplate && run_.callbacks->onTemplate(std::uint64_t(std::uint32_t(og.getObj()))) != 0)
        return;
      // A form without resources of its own looks names up in those of the content that draws it.
      auto formResources = dict.getKey("/Resources");
      ContentWalker inner(run_, formResources.isDictionary() ? formResources : resources_, depth_ + 1);
      object.parseAsContents(&inner);
    }
  }

  void drawInline(const std::string& data) {
    auto dict = QPDFObjectHandle::newDictionary();
    // Takes the operands as pairs of key and value; a last key without a value is left out.
    for (std::size_t i = 0; i + 1 < inlineDictionary_.size(); i += 2)
      if (inlineDictionary_[i].isName())
        dict.replaceKey(expandedInlineKey(inlineDictionary_[i].getName()), expandedInlineValue(inlineDictionary_[i + 1]));
    inlineDictionary_.clear();
    auto stream = run_.pdf->newStream(data);
    auto filter = dict.getKey("/Filter");
    // The stream is made unfiltered; the inline image's filters go with its data.
    stream.replaceStreamData(data, filter, dict.getKey("/DecodeParms"));
    // The filter entries were set together with the data above; the rest is copied so that
    // decodePictureAsTIFF reads this stream just like an image XObject.
    for (auto& key : dict.getKeys())
      if (key != "/Filter" && key != "/DecodeParms")
        stream.getDict().replaceKey(key, dict.getKey(key));
    PdfPicture picture;
    picture.kind = storedKind(filter);
    picture.width = dict.getKey("/Width").isInteger() ? int(dict.getKey("/Width").getIntValue()) : 0;
    picture.height = dict.getKey("/Height").isInteger() ? int(dict.getKey("/Height").getIntValue()) : 0;
    picture.isInline = true;
    // The top bit keeps inline identities apart from those of XObjects, which stay below 2^49.
    picture.identity = (std::uint64_t(1) << 63) | ++run_.inlineCounter;
    offer(picture, stream);
  }

  ParseRun& run_;
  QPDFObjectHandle resources_;
  int depth_;
  std::vector<QPDFObjectHandle> operands_;
  // Filled at ID and emptied by drawInline, because the operands themselves are cleared before the
  // image data arrives.
  std::vector<QPDFObjectHandle> inlineDictionary_;
};

}  // namespace

bool parsePdfContent(const std::string& path, const std::function<bool(int pageCount)>& pageFilter, int firstPage,
                     int lastPage, const PdfContentCallbacks& callbacks, int* pageCount, PdfMessageSink sink) {
  if (pageCount)
    *pageCount = 0;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    const int count = int(pages.size());
    if (pageCount)
      *pageCount = count;
    // A filter that declines is no failure: the caller has the page count and no page is walked.
    if (pageFilter && !pageFilter(count))
      return true;
    const int first = std::max(firstPage, 1);
    // Pages count from 1, and a last page of zero or less means the end: 0 and 0 on a file of 5
    // pages walk 1 to 5. A first page past the last walks nothing and still succeeds.
    const int last = lastPage <= 0 ? count : std::min(lastPage, count);
    ParseRun run;
    run.pdf = &pdf;
    run.callbacks = &callbacks;
    for (int n = first; n <= last && !run.stopped; ++n) {
      auto& page = pages[std::size_t(n) - 1];
      try {
        // Resources may be inherited from the page tree, so they are asked for as an attribute and
        // not read from the page's own dictionary.
        ContentWalker walker(run, page.getAttribute("/Resources", false), 0);
        page.parseContents(&walker);
      } catch (const std::exception& e) {
        // A damaged page ends its own walk; the next page is walked all the same.
        if (sink)
          sink(e.what(), kPdfMessageSyntaxError);
      }
    }
    return true;
  } catch (const std::exception& e) {
    if (sink)
      sink(e.what(), kPdfMessageFileError);
    return false;
  }
}

}  // namespace od
