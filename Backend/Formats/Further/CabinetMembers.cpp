/*
 * Counts and extracts the pictures inside a cabinet file through libmspack. Both functions open
 * the cabinet anew and walk its list with the same name test, so a member number is the position
 * among the counted pictures, starting at 0. Extraction goes through a temporary file, which is
 * read into a memory block and then deleted.
 */
#include "Backend/Formats/Further/CabinetMembers.h"

#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {

namespace {

// libmspack is taken when the first cabinet is opened: a conversion of other files never
// maps it. Its decompressor's own calls go through the decompressor's table.
#define OD_MSPACK_FUNCTIONS(X) \
  X(mspack_sys_selftest_internal) X(mspack_create_cab_decompressor) X(mspack_destroy_cab_decompressor)

struct MSPackApi {
  bool loaded = false;
  OD_MSPACK_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

// The table is built on the first call and kept until the process ends, so its entries outlast
// every OpenCabinet.
const MSPackApi& mspackApi() {
  static const auto* once = new OnDemandTable<MSPackApi>(
      {"libmspack.so.0"}, [](OnDemandLibraries& libraries, MSPackApi& table) { OD_MSPACK_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Cabinet files cannot be read: libmspack could not be loaded");
  return once->table;
}

// Looks at what follows the last dot, and case counts: "a.b.png" passes, "a.PNG" and "a.jpeg" do
// not.
bool isPictureMember(const char* name) {
  if (!name) return false;
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* extension : {"jpg", "png", "tif", "gif"})
    if (std::strcmp(dot + 1, extension) == 0) return true;
  return false;
}

/// The decompressor and one open cabinet, closed and destroyed together.
class OpenCabinet {
 public:
  // Each failure leaves the pointers null, so files() is null and the callers' loops simply do not
  // run. The self-test compares this code's size of off_t with the library's.
  explicit OpenCabinet(const std::string& path) {
    const MSPackApi& api = mspackApi();
    if (!api.loaded || api.mspack_sys_selftest_internal(sizeof(off_t)) != MSPACK_ERR_OK) return;
    decompressor_ = api.mspack_create_cab_decompressor(nullptr);
    if (decompressor_) cabinet_ = decompressor_->open(decompressor_, path.c_str());
  }
  // The cabinet is closed through its decompressor, so it has to go first.
  ~OpenCabinet() {
    if (cabinet_) decompressor_->close(decompressor_, cabinet_);
    if (decompressor_) mspackApi().mspack_destroy_cab_decompressor(decompressor_);
  }
  OpenCabinet(const OpenCabinet&) = delete;
  OpenCabinet& operator=(const OpenCabinet&) = delete;

  mscab_decompressor* decompressor() const { return decompressor_; }
  // The list belongs to the open cabinet and may not be used after this object is gone.
  mscabd_file* files() const { return cabinet_ ? cabinet_->files : nullptr; }

 private:
  mscab_decompressor* decompressor_ = nullptr;
  mscabd_cabinet* cabinet_ = nullptr;
};

}  // namespace

void countCabinetImageMembers(const std::string& cabinetPath, SInt32* count) {
  if (!count) return;
  *count = 0;
  OpenCabinet cabinet(cabinetPath);
  for (mscabd_file* file = cabinet.files(); file; file = file->next)
    if (isPictureMember(file->filename)) ++*count;
}

// The returned block passes to the caller. The length stays 0 unless the whole member was read.
void* extractCabinetImageMember(const std::string& cabinetPath, SInt32 member, SInt64* length) {
  if (length) *length = 0;
  if (member < 0) return nullptr;
  OpenCabinet cabinet(cabinetPath);
  SInt32 number = 0;
  for (mscabd_file* file = cabinet.files(); file; file = file->next) {
    if (!isPictureMember(file->filename)) continue;
    // Only pictures advance the number: in a list of a.txt, b.png, c.jpg, member 1 is c.jpg.
    if (number++ != member) continue;
    // A member's declared length buys its extraction: one beyond what the cabinet's
    // bytes could decode to within a reader's budget is refused before anything is
    // written.
    struct stat st {};
    if (stat(cabinetPath.c_str(), &st) != 0 || SInt64(file->length) > decodeBudgetForData(SInt64(st.st_size)))
      return nullptr;
    FSRef folder;
    std::string name;
    if (prepareTempFile("cabmember", &folder, &name) != noErr) return nullptr;
    std::string path = POSIXPathOfFSRef(&folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    void* block = nullptr;
    if (cabinet.decompressor()->extract(cabinet.decompressor(), file, path.c_str()) ==
        MSPACK_ERR_OK) {
      FSRef extracted;
      UInt32 bytes = 0;
      // A size other than the declared one counts as failure.
      if (FSRefFromPOSIXPath(path, &extracted) == noErr && readWholeDataFork(&extracted, &block, &bytes) == noErr &&
          block && bytes == file->length) {
        if (length) *length = bytes;
      } else if (block) {
        freeSizedBlock(&block);
      }
    }
    // Runs after a failed extraction too, so no partial file remains.
    unlink(path.c_str());
    return block;
  }
  return nullptr;
}

}  // namespace od
