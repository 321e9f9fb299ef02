// What a file's IPTC and XMP metadata say of its keywords, caption, place and rating, and
// its XMP packet,
// read for the browser's previews, keyword palette and searches. Every reader opens the
// file's metadata, takes what it needs and frees everything again; they share no state
// and run on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The keywords, each followed by ";"; none when the file has no IPTC record.
std::optional<std::string> getIPTCKeywordsOfFile(ODBContextManager* context, const FSRef* file);

/// The summary of the preview information. Every output may be null. The rating and
/// the flag start as 0, the texts as none and the position as 0.0; with an IPTC record
/// come the rating, the joined keywords, and each text that exists (caption, object
/// name as title, country, city). The flag tells of stored adjustment effects not
/// applied to the pixels (none are read yet: it stays 0). Longitude and latitude come
/// from the XMP's GPS properties.
void getIPTCInfoOfFile(ODBContextManager* context, const FSRef* file, SInt32* rating, std::optional<std::string>* caption,
                       std::optional<std::string>* keywords, std::optional<std::string>* title,
                       std::optional<std::string>* country, std::optional<std::string>* city,
                       SInt32* unappliedChanges, double* longitude, double* latitude);

/// The rating of the IPTC record of the file at path; 0 without one.
void getRatingOfFile(ODBContextManager* context, const char* path, SInt32* rating);
/// The rating, 0 without an IPTC record.
SInt32 getRatingFromFileMetadata(ODBContextManager* context, const FSRef* file);
/// The rating (0) and the joined keywords (none) together.
void getRatingAndKeywordsOfFile(ODBContextManager* context, SInt32* rating, std::optional<std::string>* keywords,
                                const FSRef* file);

/// The bytes of the file's XMP packet; none without one.
std::optional<std::vector<std::uint8_t>> createXMPDataOfFile(ODBContextManager* context, const FSRef* file);

}  // namespace od
