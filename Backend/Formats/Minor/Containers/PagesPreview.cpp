/*
 * Gets the PDF preview out of a Pages document and either hands it to the PDF reader or writes it
 * to a folder as a file. Both routes go through readPagesPreviewData, which opens the zip archive
 * over the caller's bytes and returns a copy of the one member wanted. The libzip functions are
 * reached through a table filled on first use, so a missing library makes previews unreadable but
 * leaves the rest working.
 */
#include "Backend/Formats/Minor/Containers/PagesPreview.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// One list serves twice, to declare the table's entries and to resolve them, so a function added
// here gets both. A libzip function called through the table has to be in it.
#define OD_ZIP_FUNCTIONS(X)                                                                                     \
  X(zip_source_buffer_create) X(zip_open_from_source) X(zip_source_free) X(zip_name_locate) X(zip_stat_index) \
  X(zip_fopen_index) X(zip_fread) X(zip_fclose) X(zip_discard) X(zip_error_init) X(zip_error_fini)

struct ZipApi {
  bool loaded = false;
  OD_ZIP_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const ZipApi& zipApi() {
  // Made on the first call and never deleted, so the returned reference stays valid until the
  // program ends.
  static const auto* once = new OnDemandTable<ZipApi>(
      {"libzip.so.4"}, [](OnDemandLibraries& libraries, ZipApi& table) { OD_ZIP_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Pages previews cannot be read: libzip could not be loaded");
  return once->table;
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::optional<std::vector<UInt8>> readPagesPreviewData(const UInt8* bytes, SInt64 length) {
  const ZipApi& z = zipApi();
  // 22 bytes is the size of a zip's end record, and so of the smallest possible archive.
  if (!z.loaded || !bytes || length < 22) return std::nullopt;
  zip_error_t error;
  z.zip_error_init(&error);
  // The 0 leaves the bytes with the caller: libzip reads them in place and does not free them, so
  // they must outlive the archive.
  zip_source_t* source = z.zip_source_buffer_create(bytes, zip_uint64_t(length), 0, &error);
  zip_t* archive = source ? z.zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  z.zip_error_fini(&error);
  if (!archive) {
    // An opened archive owns its source, but after a failed open it still belongs to this
    // function.
    if (source) z.zip_source_free(source);
    return std::nullopt;
  }
  std::optional<std::vector<UInt8>> out;
  const zip_int64_t index = z.zip_name_locate(archive, kPagesPreviewMember, 0);
  zip_stat_t stat;
  // The declared size decides before anything is decompressed.
  const SInt64 cap = std::min(kPagesPreviewMaxBytes, readerMemoryCeiling());
  // A missing member gives index -1. The size is used only if libzip marks it valid, as the buffer
  // below is allocated from it.
  if (index >= 0 && z.zip_stat_index(archive, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > 0 && stat.size <= zip_uint64_t(cap)) {
    if (zip_file_t* member = z.zip_fopen_index(archive, zip_uint64_t(index), 0)) {
      std::vector<UInt8> data(std::size_t(stat.size));
      const zip_int64_t read = z.zip_fread(member, data.data(), stat.size);
      // A member shorter than it says, or failing its check sum, is no preview.
      if (z.zip_fclose(member) == 0 && read == zip_int64_t(stat.size)) out = std::move(data);
    }
  }
  // Closes the archive without writing anything and releases the source with it.
  z.zip_discard(archive);
  return out;
}

bool readPagesPreview(const CodecReadArgs& args) {
  // Files of another kind are turned down silently; only one that passes these tests and lacks a
  // preview is reported.
  if (!args.document || !args.bytes || args.length < 4 || minorExtension(args) != "PAGES" ||
      std::memcmp(args.bytes, "PK", 2) != 0)
    return false;
  const std::optional<std::vector<UInt8>> pdf = readPagesPreviewData(args.bytes, args.length);
  if (!pdf) {
    std::fprintf(stderr, "[OD] %s has no readable %s\n", args.fileName.c_str(), kPagesPreviewMember);
    return false;
  }
  return readEmbeddedPDF(args, pdf->data(), SInt64(pdf->size()));
}

bool exportPagesPreviewPDF(const FSRef* source, const FSRef* destinationFolder, const std::string& targetName) {
  if (!source || !destinationFolder) return false;
  const std::string path = POSIXPathOfFSRef(source), folder = POSIXPathOfFSRef(destinationFolder);
  if (path.empty() || folder.empty()) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // Checked before the buffer is allocated, since the whole document is read into memory. An empty
  // file passes here and is refused later as too short for a zip.
  if (ec || size > std::uintmax_t(readerMemoryCeiling())) return false;
  std::vector<UInt8> zip(std::size_t(size), 0);
  {
    UserFileInput in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(zip.data()), std::streamsize(zip.size()))) return false;
  }
  const std::optional<std::vector<UInt8>> pdf = readPagesPreviewData(zip.data(), SInt64(zip.size()));
  if (!pdf) return false;
  // A name, never a path: nothing outside the folder is written.
  const std::string name = targetName.empty()
                               ? std::filesystem::path(fileNameOf(path)).replace_extension(".pdf").string()
                               : targetName;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  const std::string target = folder + "/" + name;
  // Written whole beside the target, then put in its place.
  const std::optional<std::string> temporary = makeUniqueTempURL(false, folder, ".preview-", ".pdf");
  if (!temporary) return false;
  bool written = false;
  {
    std::ofstream out(*temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pdf->data()), std::streamsize(pdf->size()));
    // Closed before the state is tested, so that an error while flushing the last buffered bytes,
    // such as a full disk, counts as a failed write.
    out.close();
    written = bool(out);
  }
  // The rename replaces an existing target in one step; on failure that target is untouched and
  // only the temporary file is removed.
  if (!written || std::rename(temporary->c_str(), target.c_str()) != 0) {
    std::remove(temporary->c_str());
    return false;
  }
  return true;
}

}  // namespace od
