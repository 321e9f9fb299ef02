// The recording time a movie file's container states (QuickTime's creation time), read
// through FFmpeg without decoding anything.
#pragma once

#include <optional>
#include <string>

namespace od {

/// Seconds since 1970 UTC of the container's "creation_time" (else that of its first
/// stream that has one); none when the file cannot be opened or states no time.
std::optional<double> movieCreationTime(const std::string& path);

}  // namespace od
