#include "Backend/Formats/Further/JPEGXRFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/DecoderProcesses.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Formats/Further/JXRDecoder/JXRDecoderProtocol.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

UInt32 jxrLE(const std::vector<UInt8>& b, std::size_t at, int n) {
  UInt32 v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + std::size_t(i)];
  return v;
}

/// Whether the file is a JPEG XR container, and whether its picture data lies in it:
/// jxrlib decodes a cut file without a word, so the first directory's image offset and
/// byte count (tags 0xBCC0 and 0xBCC1) are checked against the file's length first.
JXRDecodeResult jxrContainerCheck(const std::string& path, SInt64* fileLength) {
  std::FILE* f = openUserFileStream(path.c_str(), "rb");
  if (!f) return JXRDecodeResult::notJPEGXR;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::rewind(f);
  *fileLength = length;
  std::vector<UInt8> head(std::size_t(std::clamp<long>(length, 0, 65536)));
  const bool read = !head.empty() && std::fread(head.data(), 1, head.size(), f) == head.size();
  std::fclose(f);
  if (!read || head.size() < 8 || head[0] != 'I' || head[1] != 'I' || head[2] != 0xBC) return JXRDecodeResult::notJPEGXR;
  const std::size_t ifd = jxrLE(head, 4, 4);
  if (ifd + 2 > head.size()) return JXRDecodeResult::damaged;
  const std::size_t count = jxrLE(head, ifd, 2);
  SInt64 offset = -1, bytes = -1;
  for (std::size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= head.size(); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const UInt32 tag = jxrLE(head, e, 2), type = jxrLE(head, e + 2, 2);
    const UInt32 value = type == 3 ? jxrLE(head, e + 8, 2) : jxrLE(head, e + 8, 4);
    if (tag == 0xBCC0) offset = value;
    if (tag == 0xBCC1) bytes = value;
  }
  return offset >= 0 && bytes > 0 && offset + bytes <= SInt64(length) ? JXRDecodeResult::decoded
                                                                        : JXRDecodeResult::damaged;
}

// The decoder process, beside the running program or in the build tree.
std::string jxrDecoderPath() {
  static const std::string path = decoderprocess::decoderProgramPath(OD_JXR_DECODER_NAME, OD_JXR_DECODER_BUILD_PATH);
  return path;
}

/// The picture's samples as a layer: grey of 8 bits (and bilevel) as xRGB, grey of 16
/// as 16-bit grey, RGB (and grey with alpha) as ARGB or RGBA 16 with the alpha apart,
/// CMYK as CMYK of its depth (8 or 16 bits) marked for conversion, its alpha apart.
bool installJXRPicture(ODDocumentData* document, const JXRPicture& p) {
  const SInt64 w = p.width, h = p.height;
  const int n = p.components + (p.alpha ? 1 : 0);
  const bool wide = p.sampleBytes == 2;
  const auto sample8 = [&](const UInt8* at) { return wide ? UInt8((unsigned(at[0] | at[1] << 8) * 255 + 32767) / 65535) : at[0]; };
  T_BildRecS* rec = document->bildPtr();
  if (p.components == 4) {
    // 16-bit CMYK keeps its samples in a 64-bit layer (C, M, Y, K least significant byte
    // first), which the conversion after loading reads as 16-bit CMYK.
    CGContextRef image = ODQCreateBitmapContextForColorModelWithData(nullptr, std::size_t(w), std::size_t(h),
                                                                     wide ? 64 : 32, kODQModelRGB, false, nullptr,
                                                                     nullptr);
    CGContextRef alpha = p.alpha ? ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), 8) : nullptr;
    if (!image || (p.alpha && !alpha)) {
      if (image) CGContextRelease(image);
      if (alpha) CGContextRelease(alpha);
      return false;
    }
    auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
    auto* alphaBase = alpha ? static_cast<UInt8*>(CGBitmapContextGetData(alpha)) : nullptr;
    const std::size_t alphaRow = alpha ? CGBitmapContextGetBytesPerRow(alpha) : 0;
    for (SInt64 y = 0; y < h; ++y) {
      const UInt8* in = p.samples.data() + std::size_t(y * w * n * p.sampleBytes);
      UInt8* out = base + std::size_t(y) * rowBytes;
      for (SInt64 x = 0; x < w; ++x, in += n * p.sampleBytes, out += 4 * p.sampleBytes) {
        std::memcpy(out, in, std::size_t(4 * p.sampleBytes));
        // Alpha contexts hold the complement (255 fully transparent).
        if (alphaBase) alphaBase[std::size_t(y) * alphaRow + std::size_t(x)] = UInt8(255 - sample8(in + 4 * p.sampleBytes));
      }
    }
    setImageDimensions(document, w, h);
    rec = document->bildPtr();
    rec->BitsProPixel = wide ? 64 : 32;
    setCurrentImageContext(document, image);
    if (alpha) setCurrentAlphaContext(document, alpha);
    CGContextRelease(image);
    if (alpha) CGContextRelease(alpha);
    rec->QuellDatenSindCMYK = 1;
    return true;
  }
  const bool grey16 = p.components == 1 && wide && !p.alpha;
  const SInt64 bits = grey16 ? 16 : wide ? 64 : 32;
  ODGWorld* world = nullptr;
  if (createODGWorld(&world, w, h, bits) != 0 || !world) return false;
  for (SInt64 y = 0; y < h; ++y) {
    const UInt8* in = p.samples.data() + std::size_t(y * w * n * p.sampleBytes);
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < w; ++x, in += n * p.sampleBytes) {
      // Grey gives all three colours; the alpha is the last sample, else opaque.
      const UInt8* r = in;
      const UInt8* g = p.components == 3 ? in + p.sampleBytes : in;
      const UInt8* b = p.components == 3 ? in + 2 * p.sampleBytes : in;
      const UInt8* a = p.alpha ? in + p.components * p.sampleBytes : nullptr;
      if (grey16) {
        // 16-bit grey worlds are most significant byte first.
        *out++ = in[1], *out++ = in[0];
      } else if (wide) {
        for (const UInt8* s : {r, g, b}) *out++ = s[0], *out++ = s[1];
        *out++ = a ? a[0] : 0xFF, *out++ = a ? a[1] : 0xFF;
      } else {
        *out++ = a ? a[0] : 0xFF, *out++ = r[0], *out++ = g[0], *out++ = b[0];
      }
    }
  }
  setImageDimensions(document, w, h);
  rec = document->bildPtr();
  rec->BitsProPixel = bits;
  disposeODGWorld(&rec->BildODGWorldPtr);
  rec->BildODGWorldPtr = world;
  commitODGWorldToCurrentLayerWithMode(document, p.alpha, true, grey16);
  return getCurrentImageContext(document) != nullptr;
}

/// The file is JPEG XR and was refused with its reason: detection stops there, so that
/// no other reader (TIFF's, whose signature the container shares) says a second, wrong one.
void reportJXRFailure(DetectionRequest& r, const std::string& name, const std::string& what) {
  const std::string message = "The file \"" + name + "\" " + what;
  if (r.context) reportMessageByMode(*r.context, message, SInt16(r.reportMode));
  else std::fprintf(stderr, "[OD] %s\n", message.c_str());
  if (r.stopFlag) *r.stopFlag = 1;
}

}  // namespace

JXRDecodeResult decodeJXRFile(const std::string& path, JXRPicture* picture) {
  *picture = JXRPicture{};
  SInt64 length = 0;
  if (const JXRDecodeResult container = jxrContainerCheck(path, &length); container != JXRDecodeResult::decoded)
    return container;
  const SInt64 budget = decodeBudgetForData(length);
  ToolTask task;
  task.launchPath = jxrDecoderPath();
  if (task.launchPath.empty()) return JXRDecodeResult::noDecoder;
  task.arguments = {std::to_string(budget), path};
  std::optional<ToolData> answer, errors;
  int status = -1;
  {
    // A damaged header can make jxrlib reserve what it claims before it reads a sample:
    // the process gets the address space the picture's budget allows.
    const ScopedChildAddressSpace space(helperAddressSpace(budget, length));
    status = runTask(&task, nullptr, &answer, &errors);
  }
  if (status == -1) return JXRDecodeResult::noDecoder;
  if (WIFEXITED(status) && WEXITSTATUS(status) == jxrdecoder::kUnreadFormat) return JXRDecodeResult::unreadFormat;
  if (status != 0 || !answer || answer->size() < jxrdecoder::kHeaderBytes ||
      !std::equal(answer->begin(), answer->begin() + 4, jxrdecoder::kMagic))
    return JXRDecodeResult::damaged;
  const std::vector<UInt8>& a = *answer;
  JXRPicture p;
  p.width = jxrLE(a, 4, 4), p.height = jxrLE(a, 8, 4);
  p.components = int(jxrLE(a, 12, 4)), p.alpha = jxrLE(a, 16, 4) != 0, p.sampleBytes = int(jxrLE(a, 20, 4));
  p.xResolution100 = jxrLE(a, 24, 4), p.yResolution100 = jxrLE(a, 28, 4);
  const UInt64 total = UInt64(jxrLE(a, 32, 4)) | UInt64(jxrLE(a, 36, 4)) << 32;
  const bool shaped = p.width > 0 && p.height > 0 && (p.components == 1 || p.components == 3 || p.components == 4) &&
                      (p.sampleBytes == 1 || p.sampleBytes == 2);
  if (!shaped || total != a.size() - jxrdecoder::kHeaderBytes ||
      UInt64(p.width) * UInt64(p.height) * UInt64(p.components + (p.alpha ? 1 : 0)) * UInt64(p.sampleBytes) != total ||
      !layerFitsDataBudget(p.width, p.height, p.sampleBytes == 2 ? 64 : 32, length))
    return JXRDecodeResult::damaged;
  p.samples.assign(a.begin() + long(jxrdecoder::kHeaderBytes), a.end());
  *picture = std::move(p);
  return JXRDecodeResult::decoded;
}

bool readJPEGXRImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file) return false;
  std::string name = r.name.empty() ? getNameStringOfFSRef(r.file) : r.name;
  const std::string extension = getUpperCaseExtension(name);
  if (extension != "WDP" && extension != "HDP" && extension != "JXR") return false;
  const std::string path = POSIXPathOfFSRef(r.file);
  startLoadTiming(r.document);
  JXRPicture picture;
  const JXRDecodeResult result = decodeJXRFile(path, &picture);
  switch (result) {
    case JXRDecodeResult::decoded: break;
    case JXRDecodeResult::notJPEGXR: break;
    case JXRDecodeResult::noDecoder:
      ownHelperPresent(r.context, "", OD_JXR_DECODER_NAME, "JPEG XR", SInt16(r.reportMode));
      break;
    case JXRDecodeResult::unreadFormat:
      reportJXRFailure(r, name, "holds a JPEG XR pixel format that Ordalith does not read.");
      break;
    case JXRDecodeResult::damaged:
      reportJXRFailure(r, name, "is damaged: its JPEG XR data could not be decoded.");
      // The load is marked too (the message above is the only one said): its judge calls
      // the file damaged, not of no format.
      reportDamagedImageData(r.context, name, "its JPEG XR data could not be decoded", -1);
      break;
  }
  if (result != JXRDecodeResult::decoded || !installJXRPicture(r.document, picture)) {
    stopLoadTiming(r.document);
    return false;
  }
  T_BildRecS* rec = r.document->bildPtr();
  rec->Xdpi = double(picture.xResolution100) / 100.0;
  rec->Ydpi = double(picture.yResolution100) / 100.0;
  rec->Format = FOUR_CHAR_CODE(".wdp");
  getStr255("JPEG XR/HD Photo HDP/Windows Media Photo WDP", rec->Verfahren);
  stopLoadTiming(r.document);
  return true;
}

}  // namespace od
