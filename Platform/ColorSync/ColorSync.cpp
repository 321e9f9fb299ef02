/*
 * Opens ICC profiles from memory, files or built-in names, finds the installed ones, and converts
 * pixels through chains of them with Little CMS. Whatever its source, a profile ends up in
 * adoptBytes, which pairs its bytes with an open handle. A transform makes a link for a pair of
 * pixel formats when that pair is first needed and caches it under the transform's lock.
 * Conversion works out both formats, copies rows when nothing would change, and otherwise runs the
 * link over one or more bands of rows. The Lab functions are one-pixel conversions over the same
 * path.
 */
#include "Platform/ColorSync/ColorSync.h"

#include <lcms2.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/Quartz/QuartzTasks.h"
#include "Platform/CarbonCore/UTF8.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// Little CMS is mapped at the first profile or transform: a conversion that manages no
// colour never pays for loading it. When it is missing every profile fails to open and
// every transform to be made, and standard error hears why once. The calls below go
// through the table by their usual names.
#define OD_LCMS_FUNCTIONS(X) \
  X(cmsBuildGamma) X(cmsCloseProfile) X(cmsCreateExtendedTransform) X(cmsCreateGrayProfile) \
  X(cmsCreateLab4Profile) X(cmsDeleteTransform) X(cmsDoTransformLineStride) \
  X(cmsFormatterForColorspaceOfProfile) X(cmsFreeToneCurve) X(cmsGetColorSpace) \
  X(cmsGetHeaderRenderingIntent) X(cmsGetProfileInfo) X(cmsMLUalloc) X(cmsMLUfree) X(cmsMLUsetASCII) \
  X(cmsOpenProfileFromMem) X(cmsSaveProfileToMem) X(cmsWriteTag) X(cmsCreate_sRGBProfile) X(cmsD50_xyY)

// The function list expands here to declare the members and again in lcmsLibrary to fill them, so
// the two stay in step.
struct LCMSLibrary {
  bool loaded = false;
  OD_LCMS_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

// The static is built on the first call, once even when several threads arrive together. It is
// never deleted, so profiles and transforms held in statics can still release their handles
// through it at exit.
const LCMSLibrary& lcmsLibrary() {
  static const auto* once = new OnDemandTable<LCMSLibrary>(
      {"liblcms2.so.2"},
      [](OnDemandLibraries& libraries, LCMSLibrary& table) { OD_LCMS_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Colours cannot be managed: Little CMS could not be loaded");
  return once->table;
}

}  // namespace
}  // namespace od

// These must come after lcms2.h, whose own declarations they would otherwise rewrite. A macro's
// name is not expanded again inside its own expansion, so the member call stays as written. A
// newly used function needs both an entry in the list above and a macro here; without the macro
// the call would refer to the library directly.
#define cmsBuildGamma(...) ::od::lcmsLibrary().cmsBuildGamma(__VA_ARGS__)
#define cmsCreate_sRGBProfile(...) ::od::lcmsLibrary().cmsCreate_sRGBProfile(__VA_ARGS__)
#define cmsD50_xyY(...) ::od::lcmsLibrary().cmsD50_xyY(__VA_ARGS__)
#define cmsCloseProfile(...) ::od::lcmsLibrary().cmsCloseProfile(__VA_ARGS__)
#define cmsCreateExtendedTransform(...) ::od::lcmsLibrary().cmsCreateExtendedTransform(__VA_ARGS__)
#define cmsCreateGrayProfile(...) ::od::lcmsLibrary().cmsCreateGrayProfile(__VA_ARGS__)
#define cmsCreateLab4Profile(...) ::od::lcmsLibrary().cmsCreateLab4Profile(__VA_ARGS__)
#define cmsDeleteTransform(...) ::od::lcmsLibrary().cmsDeleteTransform(__VA_ARGS__)
#define cmsDoTransformLineStride(...) ::od::lcmsLibrary().cmsDoTransformLineStride(__VA_ARGS__)
#define cmsFormatterForColorspaceOfProfile(...) ::od::lcmsLibrary().cmsFormatterForColorspaceOfProfile(__VA_ARGS__)
#define cmsFreeToneCurve(...) ::od::lcmsLibrary().cmsFreeToneCurve(__VA_ARGS__)
#define cmsGetColorSpace(...) ::od::lcmsLibrary().cmsGetColorSpace(__VA_ARGS__)
#define cmsGetHeaderRenderingIntent(...) ::od::lcmsLibrary().cmsGetHeaderRenderingIntent(__VA_ARGS__)
#define cmsGetProfileInfo(...) ::od::lcmsLibrary().cmsGetProfileInfo(__VA_ARGS__)
#define cmsMLUalloc(...) ::od::lcmsLibrary().cmsMLUalloc(__VA_ARGS__)
#define cmsMLUfree(...) ::od::lcmsLibrary().cmsMLUfree(__VA_ARGS__)
#define cmsMLUsetASCII(...) ::od::lcmsLibrary().cmsMLUsetASCII(__VA_ARGS__)
#define cmsOpenProfileFromMem(...) ::od::lcmsLibrary().cmsOpenProfileFromMem(__VA_ARGS__)
#define cmsSaveProfileToMem(...) ::od::lcmsLibrary().cmsSaveProfileToMem(__VA_ARGS__)
#define cmsWriteTag(...) ::od::lcmsLibrary().cmsWriteTag(__VA_ARGS__)

namespace od {

namespace fs = std::filesystem;

const char* const kColorSyncSRGBProfile = "sRGB";
const char* const kColorSyncGenericGrayProfile = "GenericGray";
const char* const kColorSyncGenericRGBProfile = "GenericRGB";
const char* const kColorSyncGenericLabProfile = "GenericLab";
const char* const kColorSyncGenericCMYKProfile = "GenericCMYK";

namespace {

// 64 MiB, or 67,108,864 bytes; a larger file is refused before a buffer is allocated for it.
constexpr std::uintmax_t kMaxProfileFileBytes = 64u << 20;

// Replaces a leading ~ only when it stands alone or before a slash: with HOME=/h, "~/a.icc"
// becomes "/h/a.icc", while "~name/a.icc" comes back unchanged. So does every path when HOME is
// unset or empty.
std::string expandHome(const std::string& path) {
  if (path.size() >= 1 && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + path.substr(1);
  }
  return path;
}

}  // namespace

/// One opened profile: its ICC bytes and the Little CMS handle over them. Little CMS
/// handles are not safe to use from two threads at once, hence the lock.
struct ColorSyncProfile {
  // The serialized profile, handed out by ColorSyncProfileCopyData and compared by sameProfile.
  std::vector<std::uint8_t> bytes;
  cmsHPROFILE handle = nullptr;
  // Mutable because the getters and linkFor lock profiles they see as const.
  mutable std::mutex lock;
  ~ColorSyncProfile() {
    if (handle) cmsCloseProfile(handle);
  }
};

namespace {

// An ICC header alone takes 128 bytes, so anything shorter cannot be a profile. The upper bound
// protects the cast to 32 bits: 4,294,967,424 bytes would otherwise be announced as 128.
ColorSyncProfileRef adoptBytes(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < 128 || bytes.size() > 0xFFFFFFFFu) return {};
  cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  if (!h) return {};
  auto p = std::make_shared<ColorSyncProfile>();
  p->bytes = std::move(bytes);
  // The handle read everything it needs; keep the bytes the caller may copy back.
  p->handle = h;
  return p;
}

// Takes ownership of h and closes it whether or not saving works. The profile is written to memory
// and opened again, so a built-in one has bytes just as one read from a file does. The first save
// call, with a null buffer, only reports the size; the second fills the buffer.
ColorSyncProfileRef adoptHandle(cmsHPROFILE h) {
  if (!h) return {};
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  if (cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(h);
  return bytes.empty() ? ColorSyncProfileRef{} : adoptBytes(std::move(bytes));
}

// Stores the text under en-US, the language ColorSyncProfileCopyDescriptionString asks for. The
// tag gets its own copy, so mlu is freed here. If the allocation fails, the profile keeps the
// description it had.
void setDescription(cmsHPROFILE h, const char* text) {
  cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
  if (!mlu) return;
  cmsMLUsetASCII(mlu, "en", "US", text);
  cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
  cmsMLUfree(mlu);
}

cmsHPROFILE makeSRGB() {
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  if (h) setDescription(h, "sRGB");
  return h;
}

// A gray profile with a D50 white point and a pure power curve: a sample of 0.5 stands for
// 0.5^2.2, about 0.218 of white. The profile keeps its own copy of the curve, so the curve is
// freed whether or not the profile was made.
cmsHPROFILE makeGenericGray() {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
  if (!curve) return nullptr;
  cmsHPROFILE h = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  if (h) setDescription(h, "Generic Gray Gamma 2.2 Profile");
  return h;
}

// Stops at n or at the first zero. Surrogates and values beyond Unicode become U+FFFD, which keeps
// appendUTF8's limit on its argument. As an example, 0xE9 comes out as the two bytes C3 A9.
std::string utf8FromWide(const wchar_t* w, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && w[i]; ++i) {
    std::uint32_t c = std::uint32_t(w[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    appendUTF8(out, c);
  }
  return out;
}

// Guards gResourceFolder, both when it is set and when it is chosen on first use.
std::mutex gResourceLock;
std::string gResourceFolder;  // empty: not chosen yet

// Looks beside the program, then one folder up: for /opt/a/bin/prog that is
// /opt/a/bin/Resources/Profiles, then /opt/a/Resources/Profiles. An empty result is not remembered
// as a choice, so ColorSyncResourceFolder searches again on its next call.
std::string defaultResourceFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const fs::path& base : {exe.parent_path(), exe.parent_path().parent_path()}) {
    const fs::path p = base / "Resources" / "Profiles";
    if (fs::is_directory(p, ec)) return p.string();
  }
#ifdef OD_SOURCE_RESOURCES_DIR
  // A program run from its build folder uses the profiles of the source tree, as the
  // other resources do.
  if (const fs::path p = fs::path(OD_SOURCE_RESOURCES_DIR) / "Profiles"; fs::is_directory(p, ec)) return p.string();
#endif
  return {};
}

// Ignores case, so "A.ICC" counts. The lambda takes unsigned char because tolower is undefined for
// negative char values.
bool isProfileName(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".icc" || ext == ".icm";
}

}  // namespace

// Copies the caller's bytes, which need not outlive the call. Null or too short a block gives an
// empty reference before anything is copied.
ColorSyncProfileRef ColorSyncProfileCreate(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 128) return {};
  return adoptBytes(std::vector<std::uint8_t>(data, data + size));
}

// Every failure, from a missing file to bytes Little CMS rejects, gives an empty reference.
ColorSyncProfileRef ColorSyncProfileCreateWithURL(const std::string& path) {
  if (path.empty()) return {};
  const fs::path p = expandHome(path);
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return {};
  const std::uintmax_t size = fs::file_size(p, ec);
  if (ec || size < 128 || size > kMaxProfileFileBytes) return {};
  UserFileInput in(p, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // read fails when fewer than size bytes arrive, so a file that shrank since its size was taken
  // is refused rather than padded with zeros.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return {};
  return adoptBytes(std::move(bytes));
}

// sRGB and GenericRGB both give the built-in sRGB profile. Each call makes a new object, so two
// results for one name differ in address; sameProfile compares their bytes for that reason.
// GenericCMYK has no built-in form and is empty when no file for it is found.
ColorSyncProfileRef ColorSyncProfileCreateWithName(const char* name) {
  if (!name) return {};
  if (!std::strcmp(name, kColorSyncSRGBProfile) || !std::strcmp(name, kColorSyncGenericRGBProfile))
    return adoptHandle(makeSRGB());
  if (!std::strcmp(name, kColorSyncGenericGrayProfile)) return adoptHandle(makeGenericGray());
  if (!std::strcmp(name, kColorSyncGenericLabProfile)) return adoptHandle(cmsCreateLab4Profile(nullptr));
  if (!std::strcmp(name, kColorSyncGenericCMYKProfile)) {
    const std::string path = ColorSyncGenericCMYKProfilePath();
    return path.empty() ? ColorSyncProfileRef{} : ColorSyncProfileCreateWithURL(path);
  }
  return {};
}

std::vector<std::uint8_t> ColorSyncProfileCopyData(const ColorSyncProfileRef& p) {
  return p ? p->bytes : std::vector<std::uint8_t>{};
}

std::string ColorSyncProfileCopyDescriptionString(const ColorSyncProfileRef& p) {
  if (!p) return {};
  std::lock_guard<std::mutex> g(p->lock);
  // With no buffer the call only returns the size needed, in bytes rather than characters.
  const cmsUInt32Number n = cmsGetProfileInfo(p->handle, cmsInfoDescription, "en", "US", nullptr, 0);
  if (n == 0 || n > (1u << 20)) return {};
  // One element more than n bytes hold, all zero, so the text is terminated even if the library
  // fills all n bytes. With a 4-byte wchar_t, n = 20 gives six elements and the sixth stays zero.
  std::vector<wchar_t> buf(n / sizeof(wchar_t) + 1, 0);
  cmsGetProfileInfo(p->handle, cmsInfoDescription, "en", "US", buf.data(), n);
  std::string s = utf8FromWide(buf.data(), buf.size());
  // Descriptions of old profiles often carry trailing blanks or zeros.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The result is the ICC four-character signature as a number, 0x52474220 for 'RGB '; 0 means no
// profile.
std::uint32_t ColorSyncProfileGetDataColorSpace(const ColorSyncProfileRef& p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> g(p->lock);
  return std::uint32_t(cmsGetColorSpace(p->handle));
}

// The mask keeps the value within the four ICC intents, 0 to 3, whatever the header holds: 5
// becomes 1. It takes the profile's lock, so a caller must not hold that lock already.
std::uint32_t ColorSyncProfileGetRenderingIntent(const ColorSyncProfileRef& p) {
  if (!p) return 0;
  std::lock_guard<std::mutex> g(p->lock);
  return cmsGetHeaderRenderingIntent(p->handle) & 3;
}

// ---- Folders -------------------------------------------------------------------------

void ColorSyncSetResourceFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(gResourceLock);
  gResourceFolder = folder;
}

// The search runs under the lock, so threads arriving together agree on one folder. Setting an
// empty folder brings the default back on the next call.
std::string ColorSyncResourceFolder() {
  std::lock_guard<std::mutex> g(gResourceLock);
  if (gResourceFolder.empty()) gResourceFolder = defaultResourceFolder();
  return gResourceFolder;
}

// The order is precedence: the user's folders, then the system's, then the program's own.
// ColorSyncIterateInstalledProfiles keeps the first profile of each description, so a user's copy
// hides an installed one.
std::vector<std::string> ColorSyncProfileFolders() {
  std::vector<std::string> candidates;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome == '/')
    candidates.push_back(std::string(dataHome) + "/icc");
  else if (home && *home)
    candidates.push_back(std::string(home) + "/.local/share/icc");
  if (home && *home) candidates.push_back(std::string(home) + "/.color/icc");
  std::string dirs = "/usr/local/share:/usr/share";
  if (const char* d = std::getenv("XDG_DATA_DIRS"); d && *d) dirs = d;
  std::size_t start = 0;
  // Splits at colons. min turns find's npos into the end of the text, and <= with end + 1 ends the
  // loop after the last piece: "/a:/b" gives "/a" (start 0, end 2), "/b" (start 3, end 5), then
  // start is 6. Empty and relative entries are dropped.
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') candidates.push_back(dir + "/color/icc");
    start = end + 1;
  }
  candidates.push_back("/usr/share/color/icc");
  candidates.push_back(ColorSyncResourceFolder());

  std::vector<std::string> out;
  std::set<std::string> seen;
  std::error_code ec;
  for (const std::string& c : candidates) {
    if (c.empty() || !fs::is_directory(c, ec)) continue;
    // Compared by resolved path, so a folder reached through a symbolic link or listed twice
    // counts once; the path returned is the first spelling met. If resolving fails, the plain path
    // serves as the key.
    const std::string key = fs::weakly_canonical(c, ec).string();
    if (seen.insert(ec ? c : key).second) out.push_back(c);
  }
  return out;
}

// Looks in each folder and one level of subfolders below it, no deeper. Each candidate is opened,
// and one that does not open as a profile is left out.
std::vector<ColorSyncProfileInfo> ColorSyncIterateInstalledProfiles() {
  std::vector<ColorSyncProfileInfo> out;
  std::set<std::string> descriptions;
  for (const std::string& folder : ColorSyncProfileFolders()) {
    std::vector<fs::path> files;
    std::vector<fs::path> subfolders;
    std::error_code ec;
    // The error_code forms end the listing at an unreadable folder instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec))
        subfolders.push_back(it->path());
      else if (isProfileName(it->path()))
        files.push_back(it->path());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& sub : subfolders) {
      std::vector<fs::path> inner;
      for (fs::directory_iterator it(sub, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec) && isProfileName(it->path())) inner.push_back(it->path());
      files.insert(files.end(), inner.begin(), inner.end());
    }
    // Directory order is unspecified; sorting fixes which of several files with the same
    // description is kept.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(f.string());
      if (!p) continue;
      ColorSyncProfileInfo info{f.string(), ColorSyncProfileCopyDescriptionString(p),
                                ColorSyncProfileGetDataColorSpace(p)};
      // The file name without its extension stands in for a missing description, and takes part in
      // the duplicate test like any other.
      if (info.description.empty()) info.description = f.stem().string();
      if (descriptions.insert(info.description).second) out.push_back(std::move(info));
    }
  }
  return out;
}

// Takes a bare file name: one with a slash gives an empty path, so the result is an entry of the
// resource folder itself.
std::string ColorSyncResourceProfilePath(const std::string& fileName) {
  const std::string folder = ColorSyncResourceFolder();
  if (folder.empty() || fileName.empty() || fileName.find('/') != std::string::npos) return {};
  std::error_code ec;
  const fs::path p = fs::path(folder) / fileName;
  return fs::is_regular_file(p, ec) ? p.string() : std::string{};
}

// A cmyk.icc in the resource folder wins over the installed copies. Empty when there is none at
// all, which makes the GenericCMYK name fail.
std::string ColorSyncGenericCMYKProfilePath() {
  if (std::string own = ColorSyncResourceProfilePath("cmyk.icc"); !own.empty()) return own;
  // Ghostscript's SWOP profile is free (AGPL) but not ours to ship; use the installed copy.
  std::error_code ec;
  for (const char* p : {"/usr/share/color/icc/ghostscript/default_cmyk.icc",
                        "/usr/local/share/color/icc/ghostscript/default_cmyk.icc"})
    if (fs::is_regular_file(p, ec)) return p;
  return {};
}

// ---- Transforms ------------------------------------------------------------------------

struct ColorSyncTransform {
  // These references keep the profiles alive for as long as the transform.
  std::vector<ColorSyncTransformStep> steps;
  // One per step, already resolved to 0 to 3, in the order linkFor passes them.
  std::vector<cmsUInt32Number> intents;
  cmsUInt32Number flags = 0;
  // Guards cache. Conversions run after it is released.
  std::mutex lock;
  // Keyed by input and output pixel format. A null value records a link that could not be made, so
  // the pair is not tried again.
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> cache;
  ~ColorSyncTransform() {
    for (auto& [k, t] : cache)
      if (t) cmsDeleteTransform(t);
  }
};

namespace {

/// The Little CMS pixel format of a layout over a profile's colour space; 0 when none.
cmsUInt32Number pixelFormat(const ColorSyncProfile& p, ColorSyncDataDepth depth, ColorSyncDataLayout layout) {
  cmsUInt32Number bytes;
  bool isFloat = false;
  switch (depth) {
    case kColorSync8BitInteger: bytes = 1; break;
    case kColorSync16BitInteger: bytes = 2; break;
    case kColorSync32BitFloat: bytes = 4; isFloat = true; break;
    default: return 0;
  }
  // Carries the colour space, channel count and sample size; the alpha and byte order bits are
  // added to it below.
  cmsUInt32Number f = cmsFormatterForColorspaceOfProfile(p.handle, bytes, isFloat);
  if (f == 0) return 0;
  // Alpha, or a skipped byte in its place, counts as one extra channel. It comes after the colours
  // unless SWAPFIRST puts it before them, as in ARGB.
  switch (layout & kColorSyncAlphaInfoMask) {
    case kColorSyncAlphaNone: break;
    case kColorSyncAlphaPremultipliedLast:
    case kColorSyncAlphaLast:
    case kColorSyncAlphaNoneSkipLast: f |= EXTRA_SH(1); break;
    case kColorSyncAlphaPremultipliedFirst:
    case kColorSyncAlphaFirst:
    case kColorSyncAlphaNoneSkipFirst: f |= EXTRA_SH(1) | SWAPFIRST_SH(1); break;
    default: return 0;
  }
  if (bytes == 2) {
    // No stated order means the machine's own. On a little-endian machine only the big-endian
    // layout sets the swap bit.
    const ColorSyncDataLayout order = layout & 0x7000;
    const bool big = order == kColorSyncByteOrder16Big ||
                     (order == 0 && std::endian::native == std::endian::big);
    if (big != (std::endian::native == std::endian::big)) f |= ENDIAN16_SH(1);
  }
  return f;
}

// The format's byte count reads 0 for 8-byte doubles, hence the substitution. Extra channels count
// too: 8-bit RGB with alpha is 1 * (3 + 1) = 4 bytes, 16-bit CMYK is 2 * 4 = 8.
std::size_t pixelBytes(cmsUInt32Number f) {
  return std::size_t(T_BYTES(f) ? T_BYTES(f) : 8) * (T_CHANNELS(f) + T_EXTRA(f));
}

/// Whether two profiles are the same profile: one object, or the same bytes but for the
/// header's creation date and profile ID (a built-in profile made twice differs there).
bool sameProfile(const ColorSyncProfile& a, const ColorSyncProfile& b) {
  if (&a == &b) return true;
  const std::vector<std::uint8_t>&x = a.bytes, &y = b.bytes;
  // Equal sizes are needed before the ranges are compared, since y is read at x's offsets.
  if (x.size() != y.size() || x.size() < 128) return false;
  auto same = [&](std::size_t from, std::size_t to) { return std::equal(x.begin() + from, x.begin() + to, y.begin() + from); };
  // The ranges leave out bytes 24 to 35, the date, and 84 to 99, the ID.
  return same(0, 24) && same(36, 84) && same(100, x.size());
}

/// The bands a conversion of width x height pixels runs in: one for small pictures, else
/// up to one per band the host's runner allows (16 at most, 16 rows each at least).
std::size_t conversionBands(std::size_t width, std::size_t height) {
  // The threshold is 65,536 pixels, such as 256 x 256. For 1000 x 1000 on a host allowing 8 bands,
  // min(8, 62) gives 8; for 4000 x 20, 20 / 16 leaves 1.
  if (width * height < (std::size_t(1) << 16)) return 1;
  return std::clamp<std::size_t>(std::min<std::size_t>(quartzTaskBands(), height / 16), 1, 16);
}

// Returns the link for one pair of formats, making it on first use. The transform's lock is held
// throughout, so two threads asking for the same pair make it once. The transform owns the result,
// and callers must not delete it.
cmsHTRANSFORM linkFor(ColorSyncTransform& t, cmsUInt32Number in, cmsUInt32Number out) {
  std::lock_guard<std::mutex> g(t.lock);
  auto key = std::make_pair(in, out);
  if (auto it = t.cache.find(key); it != t.cache.end()) return it->second;
  const std::size_t n = t.steps.size();
  std::vector<cmsHPROFILE> handles(n);
  std::vector<cmsBool> bpc(n, FALSE);
  std::vector<cmsFloat64Number> adaptation(n, 1.0);
  std::vector<std::unique_lock<std::mutex>> held;
  std::set<const ColorSyncProfile*> locked;
  for (std::size_t i = 0; i < n; ++i) {
    const ColorSyncProfile* p = t.steps[i].profile.get();
    // A profile may serve in several steps, and a std::mutex must not be locked twice by one
    // thread, so each is locked once. The locks last until the link has been made.
    if (locked.insert(p).second) held.emplace_back(p->lock);
    handles[i] = p->handle;
  }
  // Without the one-pixel cache a link may convert on several threads at once (the
  // cache only remembers the last pixel's result: the pixels are the same without it).
  cmsUInt32Number flags = t.flags | cmsFLAGS_NOCACHE;
  // Needs an extra channel on both sides, as there must be one to copy from and one to copy to.
  if (T_EXTRA(in) && T_EXTRA(out)) flags |= cmsFLAGS_COPY_ALPHA;
  // Black point compensation is off and the adaptation state is 1.0, full adaptation, for each
  // step.
  cmsHTRANSFORM x = cmsCreateExtendedTransform(nullptr, cmsUInt32Number(n), handles.data(), bpc.data(),
                                               t.intents.data(), adaptation.data(), nullptr, 0, in, out,
                                               flags);
  // Profiles stay alive with the transform's steps; the link keeps no handle of them.
  t.cache.emplace(key, x);
  return x;
}

}  // namespace

ColorSyncTransformRef ColorSyncTransformCreate(const std::vector<ColorSyncTransformStep>& steps,
                                               ColorSyncConvertQuality quality) {
  // A chain needs a source and a destination, and Little CMS joins at most 255 profiles.
  if (steps.size() < 2 || steps.size() > 255) return {};
  auto t = std::make_shared<ColorSyncTransform>();
  t->steps = steps;
  for (const ColorSyncTransformStep& s : steps) {
    if (!s.profile) return {};
    cmsUInt32Number intent;
    // Header intents are looked up now, while no profile lock is held. Other values outside 0 to 3
    // fail the whole transform.
    if (s.intent == kColorSyncRenderingIntentUseProfileHeader)
      intent = ColorSyncProfileGetRenderingIntent(s.profile);
    else if (s.intent >= 0 && s.intent <= 3)
      intent = cmsUInt32Number(s.intent);
    else
      return {};
    t->intents.push_back(intent);
  }
  // The flags choose a finer or coarser precalculated table; other qualities leave the size to the
  // library.
  t->flags = quality == kColorSyncBestQuality   ? cmsFLAGS_HIGHRESPRECALC
             : quality == kColorSyncDraftQuality ? cmsFLAGS_LOWRESPRECALC
                                                 : 0;
  // Link once now at 16 bits without alpha, so that profiles that cannot be joined fail here.
  const cmsUInt32Number in = pixelFormat(*steps.front().profile, kColorSync16BitInteger, 0);
  const cmsUInt32Number out = pixelFormat(*steps.back().profile, kColorSync16BitInteger, 0);
  // This link stays in the cache for later conversions. Other formats get their own, so a
  // conversion can still fail after creation succeeded.
  if (!in || !out || !linkFor(*t, in, out)) return {};
  return t;
}

bool ColorSyncTransformConvert(const ColorSyncTransformRef& t, std::size_t width, std::size_t height,
                               void* dst, ColorSyncDataDepth dstDepth, ColorSyncDataLayout dstLayout,
                               std::size_t dstBytesPerRow, const void* src, ColorSyncDataDepth srcDepth,
                               ColorSyncDataLayout srcLayout, std::size_t srcBytesPerRow) {
  if (!t || !dst || !src || width == 0 || height == 0) return false;
  // Sizes and strides reach Little CMS as 32-bit numbers, so larger ones are refused rather than
  // cut.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || srcBytesPerRow > 0xFFFFFFFFu || dstBytesPerRow > 0xFFFFFFFFu)
    return false;
  const cmsUInt32Number in = pixelFormat(*t->steps.front().profile, srcDepth, srcLayout);
  const cmsUInt32Number out = pixelFormat(*t->steps.back().profile, dstDepth, dstLayout);
  if (!in || !out) return false;
  // Dividing the stride avoids overflow in width times pixel size: a 400-byte row of 4-byte pixels
  // admits a width of up to 100.
  if (width > srcBytesPerRow / pixelBytes(in) || width > dstBytesPerRow / pixelBytes(out)) return false;
  // In place, a wider output pixel would overwrite samples not yet read, as when 3-byte pixels
  // become 6-byte ones.
  if (src == dst && pixelBytes(in) != pixelBytes(out)) return false;
  // A chain from a profile to the same profile changes no sample: the rows are copied
  // as they are (or left, in place) instead of rounding through the connection space.
  if (in == out && t->steps.size() == 2 && sameProfile(*t->steps[0].profile, *t->steps[1].profile) &&
      t->intents[0] == t->intents[1]) {
    if (src != dst) {
      const std::size_t bytes = width * pixelBytes(in);
      for (std::size_t y = 0; y < height; ++y)
        std::memmove(static_cast<std::uint8_t*>(dst) + y * dstBytesPerRow,
                     static_cast<const std::uint8_t*>(src) + y * srcBytesPerRow, bytes);
    }
    return true;
  }
  cmsHTRANSFORM x = linkFor(*t, in, out);
  if (!x) return false;
  // Large pictures convert in bands of rows side by side on the host's workers; each
  // band's pixels are those a single call gives.
  const std::size_t bands = conversionBands(width, height);
  // What the bands share. each is the row count rounded up, so no row is left over: 1000 rows in
  // 16 bands give 63, and the last band takes rows 945 to 999.
  struct Job {
    cmsHTRANSFORM link;
    const std::uint8_t* src;
    std::uint8_t* dst;
    std::size_t width, height, srcBytesPerRow, dstBytesPerRow, each;
  } job{x, static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), width, height,
        srcBytesPerRow, dstBytesPerRow, (height + bands - 1) / bands};
  // It captures nothing, so it can be passed as a plain function, with its data arriving through
  // context. min keeps the last band inside the picture.
  auto band = [](void* context, std::size_t i) {
    const Job& j = *static_cast<const Job*>(context);
    const std::size_t first = std::min(j.height, i * j.each), end = std::min(j.height, first + j.each);
    if (first >= end) return;
    cmsDoTransformLineStride(j.link, j.src + first * j.srcBytesPerRow, j.dst + first * j.dstBytesPerRow,
                             cmsUInt32Number(j.width), cmsUInt32Number(end - first),
                             cmsUInt32Number(j.srcBytesPerRow), cmsUInt32Number(j.dstBytesPerRow), 0, 0);
  };
  // job lives on this stack frame, so the bands depend on runQuartzTasks not returning before they
  // have finished.
  if (bands <= 1)
    band(&job, 0);
  else
    runQuartzTasks(bands, band, &job);
  return true;
}

// ---- Lab -------------------------------------------------------------------------------

namespace {

// Both directions share the two profiles, which are opened once and kept. The relative intent maps
// the source white to the destination white.
ColorSyncTransformRef labTransform(bool toLab) {
  static const ColorSyncProfileRef srgb = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
  static const ColorSyncProfileRef lab = ColorSyncProfileCreateWithName(kColorSyncGenericLabProfile);
  const ColorSyncTransformStep a{toLab ? srgb : lab, kColorSyncRenderingIntentRelative,
                                 kColorSyncTransformDeviceToPCS};
  const ColorSyncTransformStep b{toLab ? lab : srgb, kColorSyncRenderingIntentRelative,
                                 kColorSyncTransformPCSToDevice};
  return ColorSyncTransformCreate({a, b}, kColorSyncBestQuality);
}

}  // namespace

// The transform is made on the first call and reused. Values go through as floats in Lab's own
// units, so white (1, 1, 1) gives an L near 100. A failed conversion returns a default
// ColorSyncLab.
ColorSyncLab ColorSyncLabFromSRGB(double r, double g, double b) {
  static const ColorSyncTransformRef t = labTransform(true);
  float in[3] = {float(r), float(g), float(b)};
  float out[3] = {0, 0, 0};
  if (!ColorSyncTransformConvert(t, 1, 1, out, kColorSync32BitFloat, 0, sizeof out, in, kColorSync32BitFloat,
                                 0, sizeof in))
    return {};
  return {out[0], out[1], out[2]};
}

void ColorSyncSRGBFromLab(const ColorSyncLab& lab, double rgb[3]) {
  static const ColorSyncTransformRef t = labTransform(false);
  float in[3] = {float(lab.L), float(lab.a), float(lab.b)};
  float out[3] = {0, 0, 0};
  ColorSyncTransformConvert(t, 1, 1, out, kColorSync32BitFloat, 0, sizeof out, in, kColorSync32BitFloat, 0,
                            sizeof in);
  // Lab reaches colours sRGB cannot show, whose components fall outside 0 to 1 and are cut to the
  // nearest end. If the conversion failed, out still holds zeros and the result is black.
  for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(double(out[i]), 0.0, 1.0);
}

}  // namespace od
