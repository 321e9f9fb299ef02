/*
 * Turns every colour-adjustment request into false while keeping the cache and file-naming rules
 * around it. A 64-bit context goes from adjustColorsForContext to adjustColorsForContext16, and
 * prepareAndRunBlock returns false without calling the block handed to it. Programs are cached by
 * context handle and then by name, and cacheProgram accepts only a program that reports a context.
 */
#include "Effects/ODAcceleratorOpenCL.h"

#include <cstdio>

namespace od {

namespace {
constexpr std::uint64_t kDeviceTypeCPU = 1u << 1;
constexpr std::uint64_t kDeviceTypeGPU = 1u << 2;
}  // namespace

std::shared_ptr<ODOpenCLProgram> ODOpenCLProgram::clProgramWith(void* handle) {
  if (!handle) return nullptr;
  return std::shared_ptr<ODOpenCLProgram>(new ODOpenCLProgram(handle));
}

ODAcceleratorOpenCL& ODAcceleratorOpenCL::accelerator() {
  static ODAcceleratorOpenCL shared;
  return shared;
}

void ODAcceleratorOpenCL::logAcceleratorInfo() { std::fprintf(stderr, "=== %d OpenCL platform(s) found: ===\n", 0); }

bool ODAcceleratorOpenCL::adjustColorsForContext(CGContextRef context, const tagODAdjustColorsParameters& parameters) {
  // The null test comes first so that the depth is asked only of a real context; 64 bits are four
  // components of 16.
  if (context && CGBitmapContextGetBitsPerPixel(context) == 64) return adjustColorsForContext16(context, parameters);
  return false;
}

bool ODAcceleratorOpenCL::adjustColorsForContext16(CGContextRef, const tagODAdjustColorsParameters&) {
  // The effect program first; no OpenCL runtime can make its kernels here, so even a
  // program would answer NO. With no device the block is never called at all.
  return prepareAndRunBlock([this](void* device, void* context, void*) {
    cachedProgramNamed(kEffectProgramName, context, device);
    return false;
  });
}

std::shared_ptr<ODOpenCLProgram> ODAcceleratorOpenCL::cachedProgramNamed(const std::string& name, void* context,
                                                                         void* device) {
  // The lookup uses the caller's context, but cacheProgram files under the program's own
  // clContext(), so a later hit needs both to be the same handle.
  if (auto found = programForKey(name, context)) return found;
  auto program = programNamed(name, context, device);
  if (program) cacheProgram(program, name);
  return program;
}

std::shared_ptr<ODOpenCLProgram> ODAcceleratorOpenCL::programNamed(const std::string&, void*, void*) { return nullptr; }

bool ODAcceleratorOpenCL::cacheProgram(const std::shared_ptr<ODOpenCLProgram>& program, const std::string& name) {
  // The program is tested before it is dereferenced; a null context would otherwise become one key
  // shared by unrelated programs.
  if (!program || !program->clContext()) return false;
  progCache[program->clContext()][name] = program;
  return true;
}

std::shared_ptr<ODOpenCLProgram> ODAcceleratorOpenCL::programForKey(const std::string& name, void* context) const {
  // A miss must not insert an empty inner map, as operator[] would, and this method is const.
  const auto byContext = progCache.find(context);
  if (byContext == progCache.end()) return nullptr;
  const auto found = byContext->second.find(name);
  return found == byContext->second.end() ? nullptr : found->second;
}

std::vector<std::uint8_t> ODAcceleratorOpenCL::checkSumForProgramFile(const std::string& fileName) const {
  const auto found = progCheckSum.find(fileName);
  return found == progCheckSum.end() ? std::vector<std::uint8_t>() : found->second;
}

std::string ODAcceleratorOpenCL::programExtensionForDevice(std::uint64_t deviceTypeBits, UInt32 addressBits) {
  // The type is a bit mask: 6 has both bits set and takes this branch. A GPU width other than 32
  // or 64 gives an empty string and does not fall through to the CPU names.
  if (deviceTypeBits & kDeviceTypeGPU) {
    if (addressBits == 64) return "cl.gpu_64.bc";
    if (addressBits == 32) return "cl.gpu_32.bc";
    return {};
  }
  if (deviceTypeBits & kDeviceTypeCPU) return addressBits == 32 ? "cl.i386.bc" : "cl.x86_64.bc";
  return {};
}

std::string ODAcceleratorOpenCL::fileNameForProgramNamed(const std::string& name, std::uint64_t deviceTypeBits,
                                                         UInt32 addressBits) {
  const std::string extension = programExtensionForDevice(deviceTypeBits, addressBits);
  // For example, "ODEffectKernel" with type bits 4 and width 32 gives
  // "ODEffectKernel.cl.gpu_32.bc".
  return extension.empty() ? std::string() : name + "." + extension;
}

}  // namespace od
