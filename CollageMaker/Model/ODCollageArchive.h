// The collage model's classes in keyed archives: their decoders, and reading an archive
// that may name only them (and the platform classes they use).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// Registers the decoders of every collage model class (once; thread-safe).
void registerCollageModelArchiveClasses();
/// The class names a collage model archive may hold.
const std::vector<std::string>& collageModelArchiveClasses();
/// The root object of an archive of collage model objects; none when the bytes are no
/// archive, name another class, or hold damaged data.
std::shared_ptr<ArchivableObject> unarchiveCollageModelObject(const std::vector<std::uint8_t>& bytes);

}  // namespace od
