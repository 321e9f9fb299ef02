/*
 * Walks a chain of IPTC datasets in memory, filling the document's IPTC record and loading a
 * picture if the chain carries one. A single pass gathers texts from record 2, the picture's size
 * and layout from record 3, pieces of picture data from record 8 and their confirmed sizes from
 * record 9. A preview in dataset 2:202 is decoded during the walk and ends it; the object picture
 * is decoded afterwards, and only if its sizes were confirmed. Pieces are kept as offsets, so the
 * source buffer must stay valid until decoding is done. Texts already read stay in the record even
 * when no picture is loaded.
 */
#include "Backend/Formats/MetadataFiles/NAAIPTCImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// A range of the source buffer, not a copy. The walk stores it only after checking that the value
// lies inside the buffer, and joinPieces relies on that.
struct Piece {
  std::uint64_t offset;
  std::uint64_t length;
};

/// What the walk over the datasets noted about the object data.
struct ObjectData {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  int components = 0;
  // The value 2 means that the components share one stream, which is then read from pieces[0]
  // alone; with other values each component has its own list.
  int interleave = 0;
  std::vector<Piece> pieces[kNAAMaxComponents];
  std::uint64_t largest = 0;   // the largest running size of a component
  std::uint64_t confirmed = 0;  // the last confirmed size
  // Set when a confirmed size equals the bytes counted and enough components are in. Without it
  // the object is not decoded.
  bool complete = false;
};

// The first byte holds the length, so longer text is cut to 255 bytes. "NAA/IPTC" is stored as 8
// followed by its eight characters; the bytes behind them keep their old content.
void setPascalText(Str255 out, const char* text) {
  const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, text, n);
}

/// The pieces of one component joined into one stream.
std::vector<UInt8> joinPieces(const UInt8* buffer, const std::vector<Piece>& pieces) {
  std::vector<UInt8> joined;
  for (const Piece& p : pieces) joined.insert(joined.end(), buffer + p.offset, buffer + p.offset + p.length);
  return joined;
}

/// The FreeHand rule: which data a FreeHand-checking caller reads, re-typing a JPEG-typed
/// file to what it is.
bool shouldReadBlock(const UInt8* buffer, std::uint64_t length, OSType fileType, const FSRef* file) {
  if (length < 2 || buffer[0] != 0x1C) return false;
  struct Kind {
    UInt8 second;
    OSType type;
    OSType creator;
  };
  static constexpr Kind kKinds[] = {{0x00, FOUR_CHAR_CODE("AGD5"), FOUR_CHAR_CODE("FH10")},
                                    {0x01, FOUR_CHAR_CODE("AGD6"), FOUR_CHAR_CODE("FH11")}};
  for (const Kind& k : kKinds) {
    // The second byte has to agree with the file type, unless the file is typed JPEG, which is
    // accepted with either byte: 1C 00 passes for AGD5 or JPEG, but not for AGD6.
    if (buffer[1] != k.second || (fileType != k.type && fileType != FOUR_CHAR_CODE("JPEG"))) continue;
    FileInfo info{};
    // The present Finder info is read first so that only type and creator change. If it cannot be
    // read the file keeps its type, but the data are still accepted.
    if (fileType == FOUR_CHAR_CODE("JPEG") && file && getFSRefFinderInfo(file, &info) == noErr) {
      info.fileType = k.type;
      info.fileCreator = k.creator;
      setFSRefFinderInfo(file, &info);
    }
    return true;
  }
  return false;
}

/// Decodes a JPEG stream of exactly the object's size into rows; a stream of another
/// size is not decoded (the buffer was sized from the object's own fields).
bool decodeObjectJPEG(const std::vector<UInt8>& stream, UInt8* destination, std::size_t rowBytes,
                      std::uint64_t width, std::uint64_t height, int wanted) {
  int w = 0, h = 0, c = 0, reserved = 0;
  // The header is compared before decoding because the destination holds exactly width by height
  // pixels; a larger stream would run past its end.
  if (readJPEGStreamHeader(stream.data(), stream.size(), &w, &h, &c, &reserved) != 1 || std::uint64_t(w) != width ||
      std::uint64_t(h) != height)
    return false;
  int hs = 0, vs = 0;
  return decodeJPEGStreamToRows(stream.data(), stream.size(), destination, rowBytes, std::size_t(height), 1, wanted,
                                &hs, &vs, 0, 0, nullptr) == 1;
}

/// The object case: the pieces decoded into a new bitmap of the document.
bool loadObjectPicture(ODBContextManager* context, ODDocumentData* document, const UInt8* buffer,
                       const ObjectData& o) {
  T_BildRecS* r = document->bildPtr();
  const int components = std::min(o.components, kNAAMaxComponents);
  // One component becomes an 8-bit palette picture, more become 32-bit pixels. Rows carry no
  // padding: a width of 100 gives 100 or 400 bytes per row.
  const SInt64 bits = components <= 1 ? 8 : 32;
  const std::uint64_t rowBytes = o.width * std::uint64_t(bits) / 8;
  // The buffers follow the data: the object's declared size must be a picture, and
  // within the reader's limit, before anything is allocated for it.
  if (o.width == 0 || o.height == 0 || rowBytes * o.height > kNAAMaxPixelBytes) return false;
  r->BitsProPixel = bits;
  setImageDimensions(document, SInt64(o.width), SInt64(o.height));
  Handle pixels = nullptr;
  bool decoded = false;
  if (allocateHandleWithAlert(context, &pixels, rowBytes * o.height, 0, 0)) {
    auto* out = reinterpret_cast<UInt8*>(*pixels);
    if (components <= 1 || o.interleave == 2) {
      decoded = decodeObjectJPEG(joinPieces(buffer, o.pieces[0]), out, std::size_t(rowBytes), o.width, o.height,
                                 components <= 1 ? 1 : 3);
    } else {
      const std::uint64_t plane = o.width * o.height;
      // Clearing first gives a defined value to the unused byte 0 of each pixel, and to the third
      // colour when only two components exist.
      std::memset(out, 0, std::size_t(rowBytes * o.height));
      decoded = true;
      // Bytes 1 to 3 of each pixel take three planes; a fourth plane has no place in an
      // xRGB pixel and is left out.
      for (int c = 0; c < std::min(components, 3) && decoded; ++c) {
        std::vector<UInt8> data = joinPieces(buffer, o.pieces[c]);
        // The last confirmed size tells raw planes from compressed ones. For 100 by 80 pixels a
        // plane is 8000 bytes: a confirmed 8000 is taken as raw samples, 5200 as one JPEG stream
        // per component.
        if (o.confirmed != plane) {
          std::vector<UInt8> decodedPlane(static_cast<std::size_t>(plane));
          decoded = decodeObjectJPEG(data, decodedPlane.data(), std::size_t(o.width), o.width, o.height, 1);
          data.swap(decodedPlane);
        }
        // Only raw data can fall short here, since a decoded plane was allocated at full size. The
        // check keeps the copy below from reading past the joined pieces.
        if (data.size() < plane) decoded = false;
        // For pixel 2 of plane 1 the target is byte 4 * 2 + 1 + 1 = 10.
        for (std::uint64_t i = 0; decoded && i < plane; ++i) out[4 * i + 1 + c] = data[i];
      }
    }
    // A grey ramp for the 8-bit case. Multiplying by 257 spreads 0 to 255 over the full 16-bit
    // range: 128 becomes 32896 and 255 becomes 65535.
    if (components <= 1)
      for (int i = 0; i < kPaletteEntries; ++i)
        r->Palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
    if (decoded && loadODGWorldFromHandle(context, &r->BildODGWorldPtr, SInt64(o.width), SInt64(o.height), bits,
                                          &pixels, SInt64(rowBytes)) == noErr)
      decoded = commitODGWorldToCurrentLayer(document, false, false) == noErr;
    else
      decoded = false;
  }
  // The handle went to loadODGWorldFromHandle by address, so it is tested again here and disposed
  // of only if it is still set. This also covers a failed decode.
  if (pixels) DisposeHandle(pixels);
  return decoded;
}

}  // namespace

// Returns true only when a picture was loaded. On false the document may still have gained texts,
// because its IPTC record is replaced before anything is examined.
bool readNAAIPTCImage(ODBContextManager* context, ODDocumentData* document, const UInt8* buffer,
                      std::uint64_t length, bool freehandCheck, OSType fileType, const std::string& fileName,
                      UInt8 readerOption, SInt16 reportMode, const FSRef* file) {
  T_BildRecS* r = document->bildPtr();
  // Freeing comes first so that values and list entries of an earlier read do not mix with the new
  // ones.
  freeIPTCRecord(&r->IPTCPtr);
  createIPTCRecordIfNeeded(&r->IPTCPtr);
  if (!r->IPTCPtr) return false;
  // Urgency starts at -1, which stays if dataset 2:10 is absent; a digit read there gives 0 to 9.
  r->IPTCPtr->urgency = -1;
  if (freehandCheck && fileType != FOUR_CHAR_CODE("ANPA") && !shouldReadBlock(buffer, length, fileType, file))
    return false;

  T_IPTCRecS* rec = r->IPTCPtr;
  ObjectData object;
  std::uint64_t running = 0;
  int component = 0;
  bool preview = false;
  std::uint64_t position = 0;
  // A dataset header takes five bytes: marker, record, dataset and a two-byte length. Malformed
  // data end the walk without an error, and whatever was gathered up to then is still used.
  while (position + 5 <= length) {
    const UInt8* h = buffer + position;
    if (h[0] != 0x1C) break;
    const int record = h[1];
    const int dataset = h[2];
    std::uint64_t valueLength = std::uint64_t(h[3]) << 8 | h[4];
    std::uint64_t value = position + 5;
    if (valueLength & 0x8000) {
      // An extended length: the low 15 bits count the length bytes that follow.
      const std::uint64_t count = valueLength & 0x7FFF;
      // More than eight length bytes would not fit into 64 bits. As an example, 80 04 followed by
      // 00 01 00 00 gives count 4 and a value of 65536 bytes.
      if (count > 8 || value + count > length) break;
      valueLength = 0;
      for (std::uint64_t i = 0; i < count; ++i) valueLength = valueLength << 8 | buffer[value + i];
      // A length with the top bit set would turn negative in the SInt64 casts further down.
      if (valueLength >> 63) break;
      value += count;
    }
    // Comparing with length - value avoids the overflow that value + valueLength could produce;
    // the first test keeps the subtraction from wrapping.
    if (value > length || valueLength > length - value) break;
    const UInt8* v = buffer + value;
    const SInt64 at = SInt64(value);
    if (record == 2) {
      IPTCValue* field = nullptr;
      switch (dataset) {
        case 5: field = &rec->objectName; break;
        case 15: field = &rec->category; break;
        case 40: field = &rec->specialInstructions; break;
        case 55: field = &rec->dateCreated; break;
        case 80: field = &rec->byLine; break;
        case 85: field = &rec->byLineTitle; break;
        case 90: field = &rec->city; break;
        case 95: field = &rec->state; break;
        case 101: field = &rec->country; break;
        case 103: field = &rec->reference; break;
        case 105: field = &rec->headline; break;
        case 110: field = &rec->credit; break;
        case 115: field = &rec->source; break;
        case 116: field = &rec->copyright; break;
        case 120: field = &rec->caption; break;
        case 122: field = &rec->captionWriter; break;
        default: break;
      }
      if (field) {
        copyIPTCDatasetValue(context, buffer, &at, SInt64(valueLength), field, false);
      } else if (dataset == 10 && valueLength > 0) {
        // The urgency is a text digit: '5' is 53, and 53 - 48 gives 5.
        rec->urgency = SInt32(v[0]) - 48;
      } else if (dataset == 20) {
        // A full list only raises the flag; the walk goes on, so later datasets are still read.
        if (!appendIPTCListValue(context, buffer, &at, SInt64(valueLength), &rec->subCategories,
                                 &rec->subCategoryCount, false))
          rec->listOverCapacity = true;
      } else if (dataset == 25) {
        if (!appendIPTCListValue(context, buffer, &at, SInt64(valueLength), &rec->keywords, &rec->keywordCount,
                                 false))
          rec->listOverCapacity = true;
      } else if (dataset == 202 && valueLength > 0) {
        bool read = false;
        // FF D8 opens a JPEG stream; other previews are tried as BMP. The JPEG reader takes a
        // 32-bit length, so a longer one is passed over.
        if (valueLength >= 2 && v[0] == 0xFF && v[1] == 0xD8) {
          if (valueLength <= std::uint64_t(INT32_MAX))
            read = readJPEGImage(context, document, v, SInt32(valueLength), file, FOUR_CHAR_CODE("JPEG"), 0, false,
                                 0, reportMode, 0, false, 0, 0);
        } else {
          read = readBMPImage(context, document, v, SInt64(valueLength), fileName, false, readerOption, nullptr);
        }
        // This break leaves the dataset loop, so nothing behind a decoded preview is read. A
        // preview that fails to decode is skipped and the walk continues.
        if (read) {
          preview = true;
          break;
        }
      }
    } else if (record == 3 && valueLength >= 2) {
      if (dataset == 20) object.width = std::uint64_t(v[0]) << 8 | v[1];
      if (dataset == 30) object.height = std::uint64_t(v[0]) << 8 | v[1];
      if (dataset == 60) {
        object.components = v[0];
        object.interleave = v[1];
      }
    } else if (record == 8 && dataset == 10) {
      running += valueLength;
      // The component count grows with each 9:10 dataset and may pass the array's size, hence the
      // test before indexing. The running total includes pieces that are not stored.
      if (component < kNAAMaxComponents && object.pieces[component].size() < std::size_t(kNAAMaxPieces))
        object.pieces[component].push_back({value, valueLength});
    } else if (record == 9 && dataset == 10) {
      object.largest = std::max(object.largest, running);
      ++component;
      object.confirmed = valueLength >= 4 ? std::uint64_t(v[0]) << 24 | std::uint64_t(v[1]) << 16 |
                                                std::uint64_t(v[2]) << 8 | v[3]
                                          : 0;
      // Three separate components need three 9:10 datasets, and the third must match its running
      // size; with interleave 2 the first match is enough. The lower bound of 1 covers data
      // without dataset 3:60, where the component count is still 0.
      if (object.confirmed == running &&
          (object.interleave == 2 || component >= std::max(1, std::min(object.components, kNAAMaxComponents)))) {
        object.complete = true;
        break;
      }
      running = 0;
    }
    // Moving on by the value's length steps over unknown records too. The header alone advances
    // five bytes, so an empty value cannot stall the loop.
    position = value + valueLength;
  }

  // A decoded preview takes precedence: the object is not loaded, even if some of its pieces were
  // collected.
  if (preview) {
    r->Format = FOUR_CHAR_CODE("    ");
    setPascalText(r->Verfahren, "Freehand 10");
    r->Freehand10Hinweis = 1;
    return true;
  }
  if (!object.complete) return false;
  startLoadTiming(document);
  const bool loaded = loadObjectPicture(context, document, buffer, object);
  // Format and method name are set whether or not the picture could be decoded; the return value
  // alone tells the caller which it was.
  r->Format = fileType;
  stopLoadTiming(document);
  setPascalText(r->Verfahren, "NAA/IPTC");
  return loaded;
}

}  // namespace od
