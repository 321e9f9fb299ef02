// The image verifier's store over arbitrary stored data: a store made at a fresh folder,
// then rows written into it from outside as a damaged or foreign store would hold them
// (the input's first three lines as a file record's folder, name and resolved path, the
// next eight bytes as its kind, numbers, dates, check type and statuses, the next byte
// the length of its checksum, then the checksum's bytes, and the rest as a root
// folder's bookmark),
// and the store opened again and asked what the browser and the checker ask. Every
// outcome is fine except a crash, a leak or a read outside the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Browser/Caches/SQLiteApi.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct VerifierInput {
  const std::uint8_t* at;
  const std::uint8_t* end;
  std::string line() {
    const std::uint8_t* stop = std::find(at, end, std::uint8_t('\n'));
    std::string text(at, stop);
    at = stop == end ? end : stop + 1;
    return text;
  }
  std::int64_t byte() { return at < end ? std::int64_t(*at++) - 64 : 0; }
};

bool bindVerifierText(sqlite3_stmt* s, int index, const std::string& text) {
  return sqlite3_bind_text(s, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool writeVerifierRows(const std::string& store, VerifierInput& in) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const std::string folder = in.line(), name = in.line(), resolved = in.line();
  std::int64_t numbers[8];
  for (std::int64_t& n : numbers) n = in.byte();
  std::size_t checksumLength = 0;
  if (in.at < in.end) {
    checksumLength = *in.at;
    ++in.at;
    checksumLength = std::min<std::size_t>(checksumLength, std::size_t(in.end - in.at));
  }
  const std::uint8_t* checksum = in.at;
  in.at += checksumLength;
  sqlite3_stmt* s = nullptr;
  bool ok = sqlite3_prepare_v2(db,
                               "INSERT INTO file_item (folderPath, name, resolvedPath, isFolder, fileNumber, fileSize,"
                               " modDate, addedDate, checkedDate, lastCheckType, statusFormat, statusChecksum,"
                               " checkSum) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &s, nullptr) == SQLITE_OK;
  ok = ok && bindVerifierText(s, 1, folder) && bindVerifierText(s, 2, name) && bindVerifierText(s, 3, resolved);
  // isFolder, fileNumber, fileSize, the three dates, lastCheckType, statusFormat; the
  // checksum status is the last number again, so a record may say anything of itself.
  for (int i = 0; ok && i < 8; ++i)
    ok = (i >= 3 && i <= 5 ? sqlite3_bind_double(s, 4 + i, double(numbers[i]) * 1e6)
                           : sqlite3_bind_int64(s, 4 + i, numbers[i])) == SQLITE_OK;
  ok = ok && sqlite3_bind_int64(s, 12, numbers[7] ^ numbers[6]) == SQLITE_OK;
  ok = ok && (checksumLength ? sqlite3_bind_blob(s, 13, checksum, int(checksumLength), SQLITE_TRANSIENT)
                             : sqlite3_bind_null(s, 13)) == SQLITE_OK;
  ok = ok && sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  s = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO root_folder (path, bookmark, listPosition) VALUES (?, ?, ?)", -1, &s,
                                nullptr) == SQLITE_OK;
  ok = ok && bindVerifierText(s, 1, folder) &&
       sqlite3_bind_blob(s, 2, in.at, int(in.end - in.at), SQLITE_TRANSIENT) == SQLITE_OK &&
       sqlite3_bind_int64(s, 3, numbers[0]) == SQLITE_OK && sqlite3_step(s) == SQLITE_DONE;
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  std::string folder = (std::filesystem::temp_directory_path() / "od-fuzz-verifier-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 0;
  const std::string store = folder + "/iv.storedata";
  VerifierInput in{data, data + size};
  VerifierInput fields = in;
  const std::string folderPath = fields.line(), name = fields.line(), resolved = fields.line();
  bool written = false;
  if (auto made = od::ODImageVerifierDBManager::openAt(store)) {
    made->drain();
    made.reset();
    written = writeVerifierRows(store, in);
  }
  if (written) {
    if (auto opened = od::ODImageVerifierDBManager::openAt(store)) {
      opened->setMainQueuePosterForTesting([](std::function<void()> work) { work(); });
      const std::string itemPath = folderPath + "/" + name;
      opened->checksumStatusOfItemAtPath(resolved);
      opened->formatStatusOfItemAtPath(resolved);
      opened->isCachedItemAtPath(itemPath);
      opened->isCachedFolderAtResolvedPath(resolved);
      opened->cachedFoldersForResolvedPath(resolved);
      opened->fetchFolderStats(folderPath);
      opened->fetchItemToVerifyWithMask(0x7FFF);
      opened->imageVerifierFolderBookmarks();
      opened->fileItemCount();
      opened->drain();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}
