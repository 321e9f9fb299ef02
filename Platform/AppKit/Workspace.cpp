#include "Platform/AppKit/Workspace.h"

#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/Quartz/ImageReduction.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

#define OD_GIO_FUNCTIONS(X)                                                                                  \
  X(g_filename_to_uri) X(g_compute_checksum_for_string) X(g_free) X(g_error_free) X(g_file_new_for_path) \
  X(g_file_set_attribute_string) X(g_object_unref) X(g_unix_mounts_get) X(g_unix_mount_guess_should_display)  \
  X(g_unix_mount_get_mount_path) X(g_unix_mount_free) X(g_list_free) X(g_dbus_address_get_for_bus_sync)       \
  X(g_dbus_connection_new_for_address_sync) X(g_dbus_connection_signal_subscribe)                         \
  X(g_dbus_connection_signal_unsubscribe) X(g_dbus_connection_close_sync) X(g_main_context_new)            \
  X(g_main_context_push_thread_default) X(g_main_context_pop_thread_default) X(g_main_context_iteration)   \
  X(g_main_context_wakeup) X(g_main_context_unref) X(g_variant_n_children) X(g_variant_get_child_value)   \
  X(g_variant_classify) X(g_variant_get_boolean) X(g_variant_unref) X(g_settings_schema_source_get_default)    \
  X(g_settings_schema_source_lookup) X(g_settings_schema_has_key) X(g_settings_schema_unref)                   \
  X(g_settings_new_full) X(g_settings_set_string) X(g_settings_get_string) X(g_settings_sync)

struct Gio {
  OnDemandLibraries libraries{"libglib-2.0.so.0", "libgobject-2.0.so.0", "libgio-2.0.so.0"};
#define OD_GIO_MEMBER(name) decltype(&::name) name = nullptr;
  OD_GIO_FUNCTIONS(OD_GIO_MEMBER)
#undef OD_GIO_MEMBER
  bool loaded = false;
  Gio() {
#define OD_GIO_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(libraries.find(#name));
    OD_GIO_FUNCTIONS(OD_GIO_RESOLVE)
#undef OD_GIO_RESOLVE
    loaded = libraries.loaded();
  }
};

const Gio* gio() {
  static Gio* once = new Gio;  // kept for the process, as the libraries are
  return once->loaded ? once : nullptr;
}

/// A text GLib allocated, taken over.
std::string takeGString(const Gio& g, gchar* text) {
  std::string out = text ? text : "";
  g.g_free(text);
  return out;
}

std::string md5Of(const std::string& text) {
  const Gio* g = gio();
  return g ? takeGString(*g, g->g_compute_checksum_for_string(G_CHECKSUM_MD5, text.data(), gssize(text.size())))
           : std::string();
}

/// The environment's folder, else the home folder's fallback.
std::string xdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return home && home[0] ? std::string(home) + "/" + fallback : std::string();
}

/// Makes the folder and its missing parents with the mode.
bool makeFolders(const std::string& path, mode_t mode) {
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

/// The PNG with tEXt chunks (key, value) behind its header chunk.
std::vector<std::uint8_t> withTextChunks(const std::vector<std::uint8_t>& png,
                                  const std::vector<std::pair<std::string, std::string>>& texts) {
  constexpr std::size_t kHeaderEnd = 8 + 12 + 13;  // signature, IHDR
  if (png.size() < kHeaderEnd) return {};
  std::vector<std::uint8_t> out(png.begin(), png.begin() + kHeaderEnd);
  for (const auto& [key, value] : texts) {
    std::vector<std::uint8_t> chunk{'t', 'E', 'X', 't'};
    chunk.insert(chunk.end(), key.begin(), key.end());
    chunk.push_back(0);
    chunk.insert(chunk.end(), value.begin(), value.end());
    put32(out, std::uint32_t(chunk.size() - 4));
    out.insert(out.end(), chunk.begin(), chunk.end());
    put32(out, std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
  }
  out.insert(out.end(), png.begin() + kHeaderEnd, png.end());
  return out;
}

/// The size of a picture of w x h fitted into a square of side, never enlarged.
std::pair<std::size_t, std::size_t> fittedSize(std::size_t w, std::size_t h, std::size_t side) {
  const double scale = std::min(1.0, double(side) / double(std::max(w, h)));
  return {std::max<std::size_t>(1, std::size_t(std::lround(double(w) * scale))),
          std::max<std::size_t>(1, std::size_t(std::lround(double(h) * scale)))};
}

/// The picture of `from` fitted into a square of side as the image would be (`from` may be
/// a reduction of it), drawn with the high-quality filter; the caller releases it. An
/// opaque image stays opaque, so that the resampler takes its direct paths for 8-bit
/// colour, and the PNG carries no alpha it would not use.
CGImageRef fittedImage(CGImageRef image, std::size_t side, CGImageRef from = nullptr) {
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  if (w == 0 || h == 0 || side == 0) return nullptr;
  const auto [fw, fh] = fittedSize(w, h, side);
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGImageRef fitted = createReducedImage(from ? from : image, fw, fh, rgb, kCGInterpolationHigh);
  CGColorSpaceRelease(rgb);
  return fitted;
}

/// The image as PNG bytes (empty when it cannot be written).
std::vector<std::uint8_t> pngOf(CGImageRef image) {
  std::vector<std::uint8_t> png;
  CGImageDestinationRef destination = image ? CGImageDestinationCreateWithData(&png, kUTTypePNG, 1) : nullptr;
  if (destination) {
    CGImageDestinationAddImage(destination, image, nullptr);
    if (!CGImageDestinationFinalize(destination)) png.clear();
    CGImageDestinationRelease(destination);
  }
  return png;
}

/// The image fitted into a square of side (never enlarged) as PNG bytes; the square is
/// dropped, the PNG has the fitted size.
std::vector<std::uint8_t> fittedPNG(CGImageRef image, std::size_t side) {
  CGImageRef fitted = fittedImage(image, side);
  std::vector<std::uint8_t> png = pngOf(fitted);
  if (fitted) CGImageRelease(fitted);
  return png;
}

/// Writes a file of the program's own caches (a thumbnail, an icon): a link planted at
/// its name is replaced itself, never written through onto what it names, and a name
/// held by a pipe, a device, a socket or a folder is refused.
bool writeReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  ReplacementFile file;
  if (bytes.empty() || openReplacement(path, &file, mode, LinkAtTarget::replaced) != 0) return false;
  if (writeAllBytes(file.fd, bytes.data(), bytes.size()) != 0) {
    abandonReplacement(&file);
    return false;
  }
  return commitReplacement(&file) == 0;
}

/// The value of the PNG's tEXt chunk of that key; empty when the file is no PNG, has no
/// such chunk before its image data, or the chunk's length points past the file.
std::string pngTextValue(const std::string& path, const std::string& key) {
  constexpr std::size_t kMaxThumbnailBytes = 16 << 20;
  FILE* f = openUserFileStream(path.c_str(), "rb");
  if (!f) return {};
  std::vector<std::uint8_t> bytes(8);
  std::string value;
  if (std::fread(bytes.data(), 1, 8, f) == 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    std::size_t read = 8;
    std::uint8_t head[8];
    while (std::fread(head, 1, 8, f) == 8) {
      const std::uint32_t length = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                   std::uint32_t(head[2]) << 8 | head[3];
      read += 12 + std::size_t(length);
      if (read > kMaxThumbnailBytes || std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0)
        break;
      if (std::memcmp(head + 4, "tEXt", 4) == 0 && length > key.size()) {
        std::vector<std::uint8_t> data(length);
        if (std::fread(data.data(), 1, length, f) != length) break;
        if (std::memcmp(data.data(), key.data(), key.size()) == 0 && data[key.size()] == 0) {
          value.assign(reinterpret_cast<const char*>(data.data()) + key.size() + 1, length - key.size() - 1);
          break;
        }
        if (std::fseek(f, 4, SEEK_CUR) != 0) break;
      } else if (std::fseek(f, long(length) + 4, SEEK_CUR) != 0) {
        break;
      }
    }
  }
  std::fclose(f);
  return value;
}

}  // namespace

bool hasCurrentFreedesktopThumbnails(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const std::string uri = workspaceURIOfPath(path);
  if (uri.empty()) return false;
  for (const char* size : {"normal", "large"}) {
    const std::string thumbnail = freedesktopThumbnailPath(path, size);
    if (thumbnail.empty() || pngTextValue(thumbnail, "Thumb::URI") != uri ||
        pngTextValue(thumbnail, "Thumb::MTime") != std::to_string(st.st_mtime))
      return false;
  }
  return true;
}

std::string workspaceURIOfPath(const std::string& path) {
  const Gio* g = gio();
  if (!g || path.empty() || path[0] != '/') return {};
  return takeGString(*g, g->g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

std::string freedesktopThumbnailPath(const std::string& path, const std::string& size) {
  const std::string uri = workspaceURIOfPath(path);
  const std::string cache = xdgFolder("XDG_CACHE_HOME", ".cache");
  if (uri.empty() || cache.empty()) return {};
  return cache + "/thumbnails/" + size + "/" + md5Of(uri) + ".png";
}

bool writeFreedesktopThumbnails(CGImageRef image, const std::string& path) {
  struct stat st;
  if (!image || stat(path.c_str(), &st) != 0) return false;
  const std::string uri = workspaceURIOfPath(path);
  if (uri.empty()) return false;
  bool written = true;
  // The normal thumbnail is the large one halved: the picture is read once.
  CGImageRef large = fittedImage(image, 256);
  CGImageRef normal = large ? fittedImage(image, 128, large) : nullptr;
  for (const auto& [size, picture] : {std::pair<const char*, CGImageRef>{"normal", normal}, {"large", large}}) {
    const std::string target = freedesktopThumbnailPath(path, size);
    const std::string folder = target.substr(0, target.rfind('/'));
    // The thumbnail folders are private to their owner, as the thumbnail managers make them.
    const std::vector<std::uint8_t> png =
        withTextChunks(pngOf(picture), {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(st.st_mtime)}});
    written = !target.empty() && makeFolders(folder, 0700) && writeReplacing(target, png, 0600) && written;
  }
  if (normal) CGImageRelease(normal);
  if (large) CGImageRelease(large);
  return written;
}

std::string workspaceIconPNGPath(const std::string& path) {
  const std::string uri = workspaceURIOfPath(path);
  const std::string data = xdgFolder("XDG_DATA_HOME", ".local/share");
  if (uri.empty() || data.empty()) return {};
  return data + "/Ordalith/Icons/" + md5Of(uri) + ".png";
}

bool setWorkspaceIconForFile(CGImageRef image, const std::string& path, unsigned /*options*/) {
  const Gio* g = gio();
  const std::string png = workspaceIconPNGPath(path);
  if (!g || !image || png.empty()) return false;
  const std::vector<std::uint8_t> bytes =
      fittedPNG(image, std::max(CGImageGetWidth(image), CGImageGetHeight(image)));
  if (!makeFolders(png.substr(0, png.rfind('/')), 0700) || !writeReplacing(png, bytes, 0644)) return false;
  GFile* file = g->g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const bool set = g->g_file_set_attribute_string(file, "metadata::custom-icon", workspaceURIOfPath(png).c_str(),
                                                  G_FILE_QUERY_INFO_NONE, nullptr, &error);
  if (error) g->g_error_free(error);
  g->g_object_unref(file);
  return set;
}

std::vector<std::string> workspaceMountedVolumePaths() {
  std::vector<std::string> paths{"/"};
  const Gio* g = gio();
  if (!g) return paths;
  GList* mounts = g->g_unix_mounts_get(nullptr);
  for (GList* at = mounts; at; at = at->next) {
    auto* mount = static_cast<GUnixMountEntry*>(at->data);
    const char* path = g->g_unix_mount_get_mount_path(mount);
    if (path && std::string(path) != "/" && g->g_unix_mount_guess_should_display(mount) &&
        std::find(paths.begin(), paths.end(), path) == paths.end())
      paths.push_back(path);
    g->g_unix_mount_free(mount);
  }
  g->g_list_free(mounts);
  return paths;
}

struct WorkspaceWakeWatcher::Listener {
  GMainContext* context = nullptr;
  GDBusConnection* connection = nullptr;
  guint subscription = 0;
  std::function<void()> didWake;
  std::atomic<bool> stop{false};

  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    auto* self = static_cast<Listener*>(data);
    const Gio& g = *gio();
    if (!parameters || g.g_variant_n_children(parameters) != 1) return;
    GVariant* going = g.g_variant_get_child_value(parameters, 0);
    // The signal says true before the sleep and false after the wake.
    const bool wake = g.g_variant_classify(going) == G_VARIANT_CLASS_BOOLEAN && !g.g_variant_get_boolean(going);
    g.g_variant_unref(going);
    if (wake && self->didWake) self->didWake();
  }
};

WorkspaceWakeWatcher::WorkspaceWakeWatcher(std::function<void()> didWake) : listener_(std::make_unique<Listener>()) {
  Listener& l = *listener_;
  l.didWake = std::move(didWake);
  const Gio* loaded = gio();
  if (!loaded) return;
  const Gio& g = *loaded;
  // A connection of its own, so that the signal is dispatched on this watcher's thread
  // whatever else of the process speaks to the system bus.
  gchar* address = g.g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return;
  l.connection = g.g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g.g_free(address);
  if (!l.connection) return;
  l.context = g.g_main_context_new();
  g.g_main_context_push_thread_default(l.context);
  l.subscription = g.g_dbus_connection_signal_subscribe(
      l.connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Listener::onSignal, &l, nullptr);
  g.g_main_context_pop_thread_default(l.context);
  thread_ = std::thread([&l, loaded] {
    loaded->g_main_context_push_thread_default(l.context);
    while (!l.stop.load()) loaded->g_main_context_iteration(l.context, TRUE);
    loaded->g_main_context_pop_thread_default(l.context);
  });
}

WorkspaceWakeWatcher::~WorkspaceWakeWatcher() {
  Listener& l = *listener_;
  const Gio* g = gio();
  if (!g) return;
  if (thread_.joinable()) {
    l.stop.store(true);
    g->g_main_context_wakeup(l.context);
    thread_.join();
  }
  if (l.connection) {
    if (l.subscription) g->g_dbus_connection_signal_unsubscribe(l.connection, l.subscription);
    g->g_dbus_connection_close_sync(l.connection, nullptr, nullptr);
    g->g_object_unref(l.connection);
  }
  if (l.context) {
    // What the subscription left queued goes with the context.
    while (g->g_main_context_iteration(l.context, FALSE)) {
    }
    g->g_main_context_unref(l.context);
  }
}

bool WorkspaceWakeWatcher::isListening() const { return listener_->subscription != 0; }

// ---- GNOME's desktop background -------------------------------------------------------

namespace {

constexpr const char* kBackgroundSchema = "org.gnome.desktop.background";

/// The schema's settings, when the schema with the key is installed (GIO aborts the
/// process for a missing schema, so it is looked up first); null otherwise.
GSettings* backgroundSettings(const Gio& g) {
  GSettingsSchemaSource* source = g.g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* schema = g.g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE);
  if (!schema) return nullptr;
  GSettings* settings = g.g_settings_schema_has_key(schema, "picture-uri")
                            ? g.g_settings_new_full(schema, nullptr, nullptr)
                            : nullptr;
  g.g_settings_schema_unref(schema);
  return settings;
}

}  // namespace

bool setGnomeDesktopBackground(const std::string& uri) {
  const Gio* g = gio();
  GSettings* settings = g ? backgroundSettings(*g) : nullptr;
  if (!settings) return false;
  bool set = g->g_settings_set_string(settings, "picture-uri", uri.c_str());
  // The dark style's picture follows where the schema has it.
  GSettingsSchemaSource* source = g->g_settings_schema_source_get_default();
  if (GSettingsSchema* schema = g->g_settings_schema_source_lookup(source, kBackgroundSchema, TRUE)) {
    if (g->g_settings_schema_has_key(schema, "picture-uri-dark"))
      set = g->g_settings_set_string(settings, "picture-uri-dark", uri.c_str()) && set;
    g->g_settings_schema_unref(schema);
  }
  g->g_settings_sync();
  g->g_object_unref(settings);
  return set;
}

std::string gnomeDesktopBackground() {
  const Gio* g = gio();
  GSettings* settings = g ? backgroundSettings(*g) : nullptr;
  if (!settings) return std::string();
  std::string uri = takeGString(*g, g->g_settings_get_string(settings, "picture-uri"));
  g->g_object_unref(settings);
  return uri;
}

}  // namespace od
