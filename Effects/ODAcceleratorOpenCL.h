// The GPU path of the colour adjustment, switched off: this build links no OpenCL
// library, isAvailable answers NO, and every colour adjustment takes the CPU kernels.
// The accelerator keeps its shape (the shared instance, the in-memory program cache and
// the checksum table) so that callers ask it as they would a working one, but it never
// loads program binaries (neither from the application's resources nor from the
// user-writable cache folder) and writes no device log to standard output.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The colour-adjust settings: brightness 100 means no offset; contrast and saturation
/// are percentages (100 = factor 1); hues in units of 1/256 turn.
struct tagODAdjustColorsParameters {
  SInt32 brightnessRed, brightnessGreen, brightnessBlue;
  SInt32 contrastRed, contrastGreen, contrastBlue;
  SInt32 saturation;
  SInt32 hueRed, hueGreen, hueBlue;
};

/// The one effect program: its kernels adjust the colours of 16-bit contexts.
inline constexpr const char* kEffectProgramName = "ODEffectKernel";

/// One program handle (opaque here); equal when the handles are.
class ODOpenCLProgram {
 public:
  /// Null for a null handle.
  static std::shared_ptr<ODOpenCLProgram> clProgramWith(void* handle);
  void* clObj() const { return cl_obj; }
  /// The program's context: none without an OpenCL runtime.
  void* clContext() const { return nullptr; }
  UInt32 devicesCount() const { return 0; }
  /// The first device's binary: none without an OpenCL runtime.
  std::vector<std::uint8_t> binaryData() const { return {}; }
  bool operator==(const ODOpenCLProgram& other) const { return cl_obj == other.cl_obj; }
  std::size_t hash() const { return reinterpret_cast<std::size_t>(cl_obj); }

 private:
  explicit ODOpenCLProgram(void* handle) : cl_obj(handle) {}
  void* cl_obj;  // the program handle
};

/// A program binary and the SHA-1 of the resource file it was built from.
struct ODOpenCLProgramCache {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> checkSum;
};

class ODAcceleratorOpenCL {
 public:
  /// The shared instance, made once (safely against concurrent first calls).
  static ODAcceleratorOpenCL& accelerator();
  /// NO: the accelerator is switched off.
  static bool isAvailable() { return false; }
  /// The device log, on standard error: this build sees no OpenCL platform.
  static void logAcceleratorInfo();

  /// NO, pixels unchanged: a 64-bit context goes to adjustColorsForContext16, which
  /// finds no device; any other context is not touched.
  bool adjustColorsForContext(CGContextRef context, const tagODAdjustColorsParameters& parameters);
  bool adjustColorsForContext16(CGContextRef context, const tagODAdjustColorsParameters& parameters);
  /// Runs the block with a device, context and queue; NO when none can be set up
  /// (always, here).
  template <class Block>
  bool prepareAndRunBlock(Block&&) {
    return false;
  }

  /// The program from the in-memory cache, else from programNamed (stored when found).
  std::shared_ptr<ODOpenCLProgram> cachedProgramNamed(const std::string& name, void* context, void* device);
  /// Always null: binaries are never loaded, from the resources or the cache folder.
  std::shared_ptr<ODOpenCLProgram> programNamed(const std::string& name, void* context, void* device);
  /// Stores the program under its own context; NO when it has none.
  bool cacheProgram(const std::shared_ptr<ODOpenCLProgram>& program, const std::string& name);
  std::shared_ptr<ODOpenCLProgram> programForKey(const std::string& name, void* context) const;
  /// The SHA-1 recorded for a program file; empty when none was recorded (no program
  /// file is ever read here, so none is).
  std::vector<std::uint8_t> checkSumForProgramFile(const std::string& fileName) const;

  /// The binary extension for a device of these CL_DEVICE_TYPE bits and address width:
  /// "cl.gpu_64.bc", "cl.gpu_32.bc", "cl.i386.bc", "cl.x86_64.bc", or empty for none.
  /// The GPU bit is tested before the CPU bit.
  static std::string programExtensionForDevice(std::uint64_t deviceTypeBits, UInt32 addressBits);
  /// The program name, a dot and the extension; empty without an extension.
  static std::string fileNameForProgramNamed(const std::string& name, std::uint64_t deviceTypeBits,
                                             UInt32 addressBits);

 private:
  ODAcceleratorOpenCL() = default;
  // Context handle -> program name -> program. A stored program keeps its context alive,
  // so the handle cannot be reused while the entry exists.
  std::map<void*, std::map<std::string, std::shared_ptr<ODOpenCLProgram>>> progCache;
  // Program file name -> SHA-1 of the file; an entry once made is never replaced.
  std::map<std::string, std::vector<std::uint8_t>> progCheckSum;
};

}  // namespace od
