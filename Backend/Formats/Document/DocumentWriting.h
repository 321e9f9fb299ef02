// What the EPS, SWF and RTF writers share: an open save fork that is abandoned unless
// it is closed after a whole write (so the old file stays), the JPEG quality steps of
// their options, and the image encoded into memory by the image destinations.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A save fork that is abandoned when it goes out of scope still open.
struct OpenSaveFork {
  FSIORefNum fork = 0;
  bool open = false;
  OpenSaveFork() = default;
  OpenSaveFork(const OpenSaveFork&) = delete;
  OpenSaveFork& operator=(const OpenSaveFork&) = delete;
  ~OpenSaveFork() {
    if (open) FSAbandonFork(fork);
  }
};

/// Writes the bytes to the open fork and closes it, so that the file takes its place;
/// reports a failure under name (the fork is then abandoned) and answers false.
bool writeAndCloseSaveFork(ODBContextManager* context, OpenSaveFork& fork, const std::string& name,
                           const void* bytes, std::size_t count, int reportMode);

/// The JPEG quality of a quality step: 0, 1, 2, 3, 4 give 0.0, 0.2, 0.6, 0.8, 1.0; any
/// other value 0.6.
double jpegQualityOfStep(SInt64 step);

/// The first width x height pixels of the context encoded by the destination of the type
/// (kUTTypeJPEG, kUTTypePNG, kUTTypeTIFF) with the properties; empty when that fails.
std::vector<UInt8> encodeContextImage(CGContextRef image, SInt64 width, SInt64 height, const char* type,
                                      const CGImageDestinationProperties& properties = {});
/// The first width x height pixels of the context as a JPEG stream of the quality (0.0 to
/// 1.0); empty when that fails.
std::vector<UInt8> ODQCreateJPEGFromContext(CGContextRef image, SInt64 width, SInt64 height, double quality);
/// The same at a quality step (jpegQualityOfStep) into *jpeg; true when a stream was made.
bool encodeContextAsJPEGHandle(CGContextRef image, SInt64 width, SInt64 height, SInt64 qualityStep,
                               std::vector<UInt8>* jpeg);

}  // namespace od
