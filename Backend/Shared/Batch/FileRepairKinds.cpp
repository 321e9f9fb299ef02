#include "Backend/Shared/Batch/FileRepairKinds.h"

#include <filesystem>
#include <fstream>

#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The largest TIFF file kind 54 reads whole.
constexpr std::uintmax_t kMaximumRepairedTIFF = 1ull << 30;

std::string repairBaseName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool stripResourceFork(ODBContextManager* context, const T_BatchFileRecS* entry) {
  FSRef file{};
  if (makeFSRefOfBatchEntry(entry, &file) == noErr) deleteResourceForkOfFile(context, &file);
  return true;
}

bool setTIFFHeaderFirstIFDOffset(unsigned char header[8], std::uint32_t offset) {
  const bool big = header[0] == 'M' && header[1] == 'M';
  const bool little = header[0] == 'I' && header[1] == 'I';
  if (!big && !little) return false;
  for (int i = 0; i < 4; ++i)
    header[4 + i] = static_cast<unsigned char>(big ? offset >> (24 - 8 * i) : offset >> (8 * i));
  return true;
}

bool changeTIFFFirstIFDOffset(ODBContextManager* context, const FSRef* file) {
  const std::string path = POSIXPathOfFSRef(file);
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  const std::string backup = (dot == std::string::npos || dot == 0 ? name + "." : name) + "~";
  std::error_code ec;
  fs::copy_file(path, fs::path(path).parent_path() / backup, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (context) reportFileError(context, ioErr, backup, kReportToBatch);
    return false;
  }
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[8] = {};
  io.read(reinterpret_cast<char*>(header), 8);
  if (!io || io.gcount() != 8) {
    if (context) reportFileError(context, ioErr, name, kReportToBatch);
    return true;
  }
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!setTIFFHeaderFirstIFDOffset(header, std::uint32_t(p ? getParamConvertAndModifyChangeTIFFOffset(p) : 8)))
    return true;
  io.seekp(0);
  io.write(reinterpret_cast<const char*>(header), 8);
  io.flush();
  if (!io && context) reportFileError(context, wrPermErr, name, kReportToBatch);
  return true;
}

std::vector<unsigned char> unshiftedTIFFData(const std::vector<unsigned char>& file) {
  // The data kept runs from the start to 16,384 and from 32,767 on; its length is the
  // file's less 16,384, which drops the file's last byte.
  if (file.size() < 32768) return {};
  std::vector<unsigned char> data(file.begin(), file.begin() + 16384);
  data.insert(data.end(), file.begin() + 32767, file.end());
  data.resize(file.size() - 16384);
  return data;
}

void repairShiftedTIFF(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* file,
                       const FSRef* destination) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (extension != "tif" || !context || !destination) return;
  std::error_code ec;
  const fs::path path = fs::canonical(POSIXPathOfFSRef(file), ec);
  const std::uintmax_t size = ec ? 0 : fs::file_size(path, ec);
  if (ec || size > kMaximumRepairedTIFF) return;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (in.gcount() != std::streamsize(bytes.size())) return;
  std::vector<unsigned char> data = unshiftedTIFFData(bytes);
  if (data.empty()) return;
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  if (!document || !readTIFFImage(context, document.get(), data.data(), SInt64(data.size()), file, name, 0, nullptr,
                                  false, 0, 0, nullptr, nullptr))
    return;
  T_BildRecS* record = document->bildPtr();
  record->UniValid = 0;
  if (saveOptions) saveOptions->setInteger(1, "ODSaveTIFFCompression");
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image) return;
  // The pixels' bytes 1 to 3 turn: new 1, 2, 3 are the old 2, 3, 1.
  if (CGBitmapContextGetBitsPerPixel(image) == 32) {
    auto* rows = static_cast<unsigned char*>(CGBitmapContextGetData(image));
    const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
    const std::size_t stride = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; rows && y < height; ++y) {
      unsigned char* p = rows + y * stride;
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        const unsigned char first = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = first;
      }
    }
  }
  FSRef written{};
  if (!writeTIFFImage(context, document.get(), image, record->Breite, record->Hoehe, repairBaseName(name) + "_FIXED.TIF",
                      record->Xdpi, record->Ydpi, destination, saveOptions, 0, nullptr, &written, nullptr))
    return;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr)
    FSSetCatalogInfo(&written, kFSCatInfoFinderInfo, &info);
}

}  // namespace od
