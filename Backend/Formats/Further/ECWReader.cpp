/*
 * Decodes a picture by running an external converter and reading back what it leaves on disk. The
 * text of the first run is cut into lines and parsed for width and height, ecwOutputSize turns
 * these into the size to request, and the second run fills a temporary file that is unpacked row
 * by row into a bitmap. The checks go from cheap to costly, and the document is not touched until
 * the raw file is known to be long enough for the size in its header.
 */
#include "Backend/Formats/Further/ECWReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

constexpr SInt64 kECWWidthLimit = 20000;

/// The converter's standard output; none when it could not run.
std::optional<std::string> runWavedump(const ToolArguments& arguments) {
  const char* tool = getWavedumpToolPath();
  if (!tool || !*tool) return std::nullopt;
  ToolTask task{tool, arguments};
  std::optional<ToolData> out;
  // Only -1 or missing output counts as a failure to run. Any other result passes the text on, so
  // the caller judges success by its words or by the file written.
  if (runTask(&task, nullptr, &out, nullptr) == -1 || !out) return std::nullopt;
  return std::string(out->begin(), out->end());
}

// The piece after the last newline is added too, so the result is never empty; text ending in a
// newline gets an empty last element.
std::vector<std::string> ecwTextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

bool ecwRefuse(const std::string& name, const std::string& why) {
  std::fprintf(stderr, "[OD] %s: %s\n", name.c_str(), why.c_str());
  return false;
}

}  // namespace

SInt64 parseConverterValue(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return 0;
  std::size_t at = colon + 1;
  while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
  SInt64 value = 0;
  // Digits are dropped once the value reaches 2^40, so it stays near 1.1e13 at most, and its
  // product with the 20,000 width limit still fits 64 bits. The first other character ends the
  // number.
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at)
    if (value < (SInt64(1) << 40)) value = value * 10 + (line[at] - '0');
  return negative ? -value : value;
}

ECWOutputSize ecwOutputSize(SInt64 width, SInt64 height, bool downsample, SInt64 wantedWidth) {
  // The preview size is tested first and does not count as reduced. 4000 x 3001 with 1000 wanted
  // gives a height of 3001 * 1000 / 4000 = 750, the fraction dropped.
  if (downsample && wantedWidth > 0 && width > wantedWidth) return {wantedWidth, height * wantedWidth / width, false};
  if (width > kECWWidthLimit) return {kECWWidthLimit, height * kECWWidthLimit / width, true};
  return {width, height, false};
}

bool readECWImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file, const std::string& fileName,
                  SInt32 reportMode, bool downsample, SInt64 wantedWidth) {
  if (!document || !file) return false;
  std::string name = fileName.empty() ? getNameStringOfFSRef(file) : fileName;
  if (getUpperCaseExtension(name) != "ECW") return false;
  const std::string source = POSIXPathOfFSRef(file);
  if (!ownHelperPresent(context, getWavedumpToolPath(), "wavedump", "ECW", SInt16(reportMode))) return false;
  const std::optional<std::string> info = runWavedump({"-info", source});
  if (info && info->find("SUCCESS") == std::string::npos && info->find("(GDAL has no ECW driver)") != std::string::npos) {
    // The words wavedump adds when GDAL lacks the driver: the driver is named, as for
    // MrSID, rather than the file taken for one of no known format.
    const std::string message = "The file \"" + name +
                                "\" is in the ECW format; reading it needs GDAL's ECW driver, which is not installed.";
    if (context) reportMessageByMode(*context, message, SInt16(reportMode));
    else std::fprintf(stderr, "[OD] %s\n", message.c_str());
    return false;
  }
  // Other failures of the information run end here without a message.
  if (!info || info->find("SUCCESS") == std::string::npos) return false;
  const std::vector<std::string> lines = ecwTextLines(*info);
  // Values are found by position, not by label: width on the second line, height on the third. A
  // missing line counts as 0 and is refused below.
  const SInt64 width = lines.size() > 1 ? parseConverterValue(lines[1]) : 0;
  const SInt64 height = lines.size() > 2 ? parseConverterValue(lines[2]) : 0;
  const ECWOutputSize size = ecwOutputSize(width, height, downsample, wantedWidth);
  // This also catches a height rounded away: 30000 x 1 becomes 20000 wide, and 1 * 20000 / 30000
  // is 0.
  if (size.width < 1 || size.height < 1) return ecwRefuse(name, "the converter gives the picture no size");
  // The raw picture the conversion would write is held to the file's budget first.
  struct stat st {};
  if (stat(source.c_str(), &st) != 0 || !layerFitsDataBudget(size.width, size.height, 32, SInt64(st.st_size)))
    return ecwRefuse(name, pictureSizeMessage("", size.width, size.height));

  ODTemporaryFile raw("raw");
  if (!raw.ready) return false;
  const std::optional<std::string> converted = runWavedump(
      {"-convert", source, raw.path, std::to_string(size.width), std::to_string(size.height)});
  // The text of this run is only logged; whether it worked is judged by the raw file.
  if (converted && context && context->stdUserDefaults() && context->stdUserDefaults()->boolForKey("ODUseVerboseConsole"))
    std::fprintf(stderr, "%s\n", converted->c_str());

  std::FILE* in = openUserFileStream(raw.path.c_str(), "rb");
  if (!in) return ecwRefuse(name, "the converter wrote no picture");
  // Declared after raw, so on every return the stream is closed before raw is destroyed.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  UInt8 header[12];
  if (std::fread(header, 1, 12, in) != 12) return ecwRefuse(name, "the converter wrote no picture");
  const SInt64 rawWidth = bytes_detail::le32(header), rawHeight = bytes_detail::le32(header + 4),
               bands = bytes_detail::le32(header + 8);
  // A zero width would divide by zero in the length check below.
  if (rawWidth == 0 || rawHeight == 0) return false;
  const SInt64 perPixel = bands == 1 ? 1 : 3;
  // Every row must be there before anything is made: a short file is a failed
  // conversion, not a picture.
  struct stat rawStat {};
  // Dividing the file's length avoids the product of width, height and bytes per pixel, which
  // could overflow 64 bits. For 4 x 3 in three bands, 24 bytes after the header give 24 / 12 = 2
  // rows, fewer than 3, so the file is refused.
  if (fstat(fileno(in), &rawStat) != 0 || rawWidth > (SInt64(rawStat.st_size) - 12) / perPixel ||
      (SInt64(rawStat.st_size) - 12) / (rawWidth * perPixel) < rawHeight)
    return ecwRefuse(name, "the converter's picture is shorter than its size");

  startLoadTiming(document);
  CGContextRef image = bands == 1 ? ODQCreateGrayBitmapContext(std::size_t(rawWidth), std::size_t(rawHeight), 8)
                                  : ODQCreateXRGBBitmapContext(std::size_t(rawWidth), std::size_t(rawHeight));
  // Stays false when no bitmap could be made, so that case ends in the same refusal as a failed
  // read.
  bool read = false;
  if (image) {
    setImageDimensions(document, rawWidth, rawHeight);
    document->bildPtr()->BitsProPixel = bands == 1 ? 8 : 32;
    std::vector<UInt8> row(std::size_t(rawWidth * perPixel));
    auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(image));
    // Rows are addressed by the context's own stride, which may be longer than the pixels need.
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    read = true;
    for (SInt64 y = 0; y < rawHeight && read; ++y) {
      read = std::fread(row.data(), 1, row.size(), in) == row.size();
      UInt8* out = pixels + std::size_t(y) * rowBytes;
      if (perPixel == 1) {
        // The converter writes one band inverted (255 - grey): the grey is put back.
        for (SInt64 x = 0; x < rawWidth; ++x) out[x] = UInt8(255 - row[std::size_t(x)]);
      } else {
        for (SInt64 x = 0; x < rawWidth; ++x, out += 4) {
          out[0] = 0;
          std::memcpy(out + 1, row.data() + 3 * x, 3);
        }
      }
    }
    // A picture broken off midway is never handed to the document; the local reference is released
    // either way.
    if (read) setCurrentContextsFromBitmap(document, image, true, false);
    CGContextRelease(image);
  }
  T_BildRecS* rec = document->bildPtr();
  rec->Format = FOUR_CHAR_CODE(".ECW");
  getStr255(size.reduced ? "ECW (reduced)" : "ECW", rec->Verfahren);
  stopLoadTiming(document);
  if (!read) return ecwRefuse(name, "the converter's picture could not be read");
  return true;
}

bool readECWImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file) return false;
  // The larger side of the preview box serves as the wanted width: for a 300 x 200 box, a 1000 x
  // 2000 picture is requested as 300 x 600.
  return readECWImage(r.context, r.document, r.file, r.name, r.reportMode, r.preview,
                      r.preview ? std::max(r.previewWidth, r.previewHeight) : 0);
}

}  // namespace od
