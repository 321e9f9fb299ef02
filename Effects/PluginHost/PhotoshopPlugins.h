// The Photoshop-compatible plug-in modules the user installed: each module is a bundle
// folder (one holding "Contents") in the plug-ins folder of the user's data folder,
// searched ten folders deep. The bundle's resource map (Contents/Resources/*.rsrc)
// holds one PiPL resource per plug-in; its x86-64 shared object (Contents/Linux/*.so)
// holds the entry that the 'mi64' property names. The list lives from the core's start
// to its end, and the menus find a plug-in again by its command number.
//
// Modules are native code: a bundle is taken only when it, its files and the folders
// down to it belong to the user and no one else may write them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

inline constexpr std::uint32_t kPluginKindFilter = 0x3842464Du;   // '8BFM'
inline constexpr std::uint32_t kPluginKindAcquire = 0x3842414Du;  // '8BAM'
inline constexpr std::uint32_t kPluginKindExport = 0x3842454Du;   // '8BEM'
inline constexpr std::int32_t kFirstPluginMenuCommand = 11000;

/// The record of one listed plug-in, read from one PiPL resource.
class ODPhotoShopPlugin {
 public:
  /// Reads the PiPL's bytes (big-endian, whatever the processor); a damaged list gives
  /// what was read before the damage. The name falls back to the bundle's file name.
  static std::shared_ptr<ODPhotoShopPlugin> initWithBundleURL(const std::string& bundleUrl, const void* piplData,
                                                             std::size_t length);

  const std::string& bundleUrl() const { return bundleUrl_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::optional<std::string>& category() const { return category_; }
  const std::optional<std::string>& entryPointName() const { return entryPointName_; }
  bool isIntel() const { return isIntel_; }
  std::uint32_t resourceType() const { return resourceType_; }
  std::int32_t menuCommandID() const { return menuCommandID_; }
  void setMenuCommandID(std::int32_t id) { menuCommandID_ = id; }
  std::int16_t modi() const { return modi_; }
  void setModi(std::int16_t modi) { modi_ = modi; }
  /// The bundle's shared object, found by the scan; empty when it has none.
  const std::string& codePath() const { return codePath_; }
  void setCodePath(std::string path) { codePath_ = std::move(path); }
  /// Why the plug-in cannot run, in words (its bundle has no module, the module exports
  /// no entry of the described name); empty for one that can. It is listed all the same.
  const std::string& unusableReason() const { return unusableReason_; }
  void setUnusableReason(std::string reason) { unusableReason_ = std::move(reason); }

 private:
  ODPhotoShopPlugin() = default;
  std::string bundleUrl_, name_, codePath_, unusableReason_;
  std::optional<std::string> category_, entryPointName_;
  bool isIntel_ = false;
  std::uint32_t resourceType_ = 0;
  std::int32_t menuCommandID_ = 0;
  std::int16_t modi_ = 0;
};
using ODPhotoShopPluginPtr = std::shared_ptr<ODPhotoShopPlugin>;
using PhotoshopPluginList = std::vector<ODPhotoShopPluginPtr>;

/// The plug-ins folder ($XDG_DATA_HOME/Ordalith/Plug-ins), made when missing.
std::string photoshopPluginsFolder();
/// Scans the plug-ins folder and numbers the list from 11000; a list that exists is kept.
void loadPhotoshopPlugins();
/// The same over another folder (the plug-ins folder of a test).
void loadPhotoshopPluginsFromFolder(const std::string& folder);
/// Scans one bundle into the list.
void scanPhotoshopPluginBundle(const std::string& bundle);
/// Scans a folder's bundles, and its plain folders while depth is 9 or less.
void scanPhotoshopPluginFolder(const std::string& folder, int depth);
/// Releases the list; there is none until a plug-in is listed again.
void releasePhotoshopPluginList();
/// The list; null until the first plug-in is listed.
const PhotoshopPluginList* photoshopPluginList();
/// The first plug-in of the command number; null when none has it.
ODPhotoShopPluginPtr findPhotoshopPluginByMenuCommand(std::int32_t command);
/// Calls the block for every plug-in of the kind in the list's order until it sets the
/// stop flag.
void enumeratePhotoshopPluginsOfType(std::uint32_t kind,
                                     const std::function<void(const ODPhotoShopPlugin& plugin, bool* stop)>& block);

/// Whether the shared object's dynamic symbol table defines one of the names (read from
/// the file's ELF headers, every offset and size checked; the module is not loaded).
/// False for a file that is not a 64-bit little-endian ELF object.
bool moduleExportsSymbol(const std::string& path, const std::vector<std::string>& names);

/// The real path of an item that lies in the scanned plug-ins folder and that, with every
/// folder from it up to that folder, belongs to the user and may be written by no one
/// else; empty (and logged) otherwise.
std::string trustedPluginPath(const std::string& path);

// ---- Modules that bring the program down ---------------------------------------------
// A module is native code in the program's process: one that crashes takes every window
// with it. Each run is marked before the module is first called, and the mark goes when
// the run ends; a mark found at the next start names the module that never returned,
// which is then set aside so that it cannot do it again.

/// A bundle set aside at start: the plug-in's name, where the bundle lay and where it went
/// (empty when it could not be moved).
struct SetAsidePlugin {
  std::string name, bundle, movedTo;
};

/// The mark of a run under way ("Plug-in.running" beside the plug-ins folder).
std::string pluginRunMarkPath();
/// The folder set-aside modules go to ("Plug-ins (Disabled)" beside the plug-ins folder).
std::string disabledPluginsFolder();
/// The start time of the process of that number (field 22 of its /proc stat, as text);
/// empty when no such process runs.
std::string processStartTime(long pid);
/// Marks a run of the plug-in as under way (its bundle, name, this process's number and
/// start time),
/// on the disk before it returns; false when the mark could not be written.
bool beginPluginRunMark(const ODPhotoShopPlugin& plugin, const std::string& markPath = pluginRunMarkPath());
/// Removes this process's mark.
void endPluginRunMark(const std::string& markPath = pluginRunMarkPath());
/// What keeps the user's work safe from a module that crashes: before runs ahead of a
/// run's mark (on the main thread, before the module is first called) and answers whether
/// the run may go (false: the work could not be kept and the user chose not to run the
/// module, which is then never called); after runs as the mark of a run that went goes
/// (on the thread the run ends on). None by default.
void setPluginRunSafeguard(std::function<bool()> before, std::function<void()> after);
/// The safeguard's before (true without one): whether the run may go.
bool pluginRunMayGo();
/// The start's check, before the scan: a mark whose process no longer runs names a module
/// that never returned. Its bundle, when it lies in the plug-ins folder, moves into the
/// disabled folder under a free name, and the mark goes. Nothing without such a mark.
std::optional<SetAsidePlugin> setAsideCrashedPlugin(const std::string& pluginsFolder, const std::string& markPath,
                                                    const std::string& disabledFolder);
/// What loadPhotoshopPlugins set aside, handed out once (the interface tells the user).
std::optional<SetAsidePlugin> takeSetAsidePlugin();

/// The host's log lines (the scan's, the loads'): to standard error, and to a sink a
/// test installs (an empty one removes it).
void pluginHostLog(const std::string& line);
void setPluginHostLogSink(std::function<void(const std::string&)> sink);

}  // namespace od
