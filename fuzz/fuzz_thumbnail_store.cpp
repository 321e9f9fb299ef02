// The browser's thumbnail store over arbitrary stored data: a store made at a fresh
// folder, then one record written into it from outside as a damaged or foreign store
// would hold it (the input's first line as a thumbnail's size text, then a length of two
// bytes and that many bytes as the record's archived information, the rest as the
// thumbnail's file), and the store opened again and asked for the item's information
// and pictures as the browser asks. Every outcome is fine except a crash, a leak or a read
// outside the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/SQLiteApi.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr const char* kThumbnailName = "0123ABCD-4567-89EF-0123-456789ABCDEF";

bool writeRecord(const std::string& store, const std::string& itemPath, const std::string& size,
                 const std::uint8_t* information, std::size_t informationLength) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* s = nullptr;
  bool ok = sqlite3_prepare_v2(db,
                               "INSERT INTO ODImageMetadata (id, path, modificationDate, fileSystemFileNumber, "
                               "lastAccess, fileInfo) VALUES (1, ?, 1000.0, 7, 0, ?)",
                               -1, &s, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_text(s, 1, itemPath.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_bind_blob(s, 2, information, int(informationLength), SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  s = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO ODThumbnail (imageMetadata, path, size, previewType, page, fileSize) "
                                "VALUES (1, ?, ?, 0, 0, 0)",
                                -1, &s, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_text(s, 1, kThumbnailName, -1, SQLITE_STATIC) == SQLITE_OK &&
       sqlite3_bind_text(s, 2, size.data(), int(size.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::uint8_t* end = data + size;
  const std::uint8_t* line = std::find(data, end, std::uint8_t('\n'));
  const std::string sizeText(data, line);
  const std::uint8_t* rest = line == end ? end : line + 1;
  std::size_t informationLength = 0;
  if (end - rest >= 2) {
    informationLength = std::min<std::size_t>(std::size_t(rest[0]) | std::size_t(rest[1]) << 8, std::size_t(end - rest - 2));
    rest += 2;
  }
  const std::uint8_t* information = rest;
  const std::uint8_t* picture = rest + informationLength;

  std::string folder = (std::filesystem::temp_directory_path() / "od-fuzz-thumbs-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 0;
  const od::ODDatabaseItem item{folder + "/item.jpg", 1000.0, 7};
  bool written = false;
  if (od::ODDatabaseManager::openAtLocation(folder)) {
    written = writeRecord(folder + "/cache.storedata", item.path, sizeText, information, informationLength);
    std::ofstream(folder + "/Thumbnails/" + kThumbnailName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(picture), std::streamsize(end - picture));
  }
  if (written) {
    if (auto store = od::ODDatabaseManager::openAtLocation(folder)) {
      store->fileInfoForItem(item);
      store->coordinateForItem(item);
      store->isCachedGPSForItem(item);
      for (const double side : {16.0, 128.0}) {
        std::uint32_t type = 0;
        store->existsCachedImageForItem(item, od::CGSize{side, side}, type, 0);
        if (od::CGImageRef image = store->copyCachedImageForItem(item, od::CGSize{side, side}, &type, 0))
          od::CGImageRelease(image);
      }
      store->getDatabaseSize();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
