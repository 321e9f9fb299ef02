// Types the parameter record's fields use beyond the classic scalar and record types.
#pragma once

#include <string>
#include <string_view>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A file URL held by a parameter record: the file's path in a heap string. Each record
/// holds its own string (null for none), so a byte copy of a record becomes a complete
/// copy once its URL members are duplicated for the new holder.
using ParameterURLRef = std::string*;

/// New URL holding path; null for an empty path or when memory is short.
ParameterURLRef newParameterURL(std::string_view path);
/// A copy of url for another holder; null for null.
ParameterURLRef duplicateParameterURL(ParameterURLRef url);
/// Frees url (nothing for null).
void releaseParameterURL(ParameterURLRef url);
/// Replaces the URL a record holds when path names another one; an empty path clears
/// it. Safe while another thread copies the current record.
void setParameterURLMember(ParameterURLRef* member, std::string_view path);
/// The path of the URL a record holds (empty for none), read under the same lock, so
/// that a URL replaced meanwhile on the main thread is never read after it was freed.
std::string readParameterURLMember(const ParameterURLRef* member);

}  // namespace od
