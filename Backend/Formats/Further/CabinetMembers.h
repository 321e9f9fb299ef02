// The picture members of Microsoft cabinet archives, through libmspack: the members whose
// names end in "jpg", "png", "tif" or "gif" after their last dot (compared exactly, so
// "a.JPG" is not one), numbered from 0 in the order of the cabinet's file list.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Stores the number of picture members in *count: 0 when the file is no cabinet or the
/// library fails.
void countCabinetImageMembers(const std::string& cabinetPath, SInt32* count);

/// The bytes of picture member `member` as a new SizedBlock (its length in *length), or
/// null: no such member, a member that cannot be extracted, or one whose declared length
/// is beyond what a reader may spend (it is refused before anything is extracted).
void* extractCabinetImageMember(const std::string& cabinetPath, SInt32 member, SInt64* length);

}  // namespace od
