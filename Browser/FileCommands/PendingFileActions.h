// The per-file metadata actions that the command table calls but whose operations are
// made elsewhere: each answers whether it changed the file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace od::pending {

bool setAllIPTCToXMP(const std::string& path);
bool copyJPEGCommentToIPTCCaption(const std::string& path);
bool copyJPEGIPTCCaptionToComment(const std::string& path);
bool copyHeadlineToTitle(const std::string& path);
bool copyTitleToCaption(const std::string& path);
// kind is a plain long, so the compiler accepts any integer here and in actions of the same shape.
bool copyFileNameToIPTC(const std::string& path, long kind);
bool copyIPTCObjectNameToFileName(const std::string& path, long kind);
bool copyEXIFDateToIPTCDate(const std::string& path);
bool copyIPTCDateToEXIFDate(const std::string& path);
bool copyXMPCreateDateToEXIFDate(const std::string& path);
bool copyMicrosoftTags(const std::string& path);
bool copySpotlightCommentToCaption(const std::string& path);
bool copySpotlightCommentToKeywords(const std::string& path);
bool copyPanasonicTagsToIPTC(const std::string& path);
// Both arguments are strings, so swapping them still compiles: the path comes first.
bool copyEXIFTagsToCaption(const std::string& path, const std::string& tags);
bool insertDESCRIPTIONIntoCaption(const std::string& path);
bool rebuildMetadata(const std::string& path);
bool copyEXIFToXMP(const std::string& path);
// The map holds one value per key and iterates in key order, so the order in which fields were
// added does not reach this call.
bool writeIPTCDictionary(const std::string& path, const std::map<std::string, std::string>& iptc);
bool pasteIPTC(const std::string& path, const std::vector<std::uint8_t>& data);
// For both blocks std::nullopt and an empty vector are different values, which lets a caller tell
// no block from a block of zero bytes.
bool pasteEXIFAndGPS(const std::string& path, const std::optional<std::vector<std::uint8_t>>& exif,
                     const std::optional<std::vector<std::uint8_t>>& gps, bool* overwrite);
// The options are numbers here, against strings in changeFileTypeCreator, and the result is a
// short rather than a bool.
short removeJPEGMetadata(const std::string& path, const std::map<std::string, long>& options, bool useTool);
bool removeResourceFork(const std::string& path);
bool changeFileTypeCreator(const std::string& path, const std::map<std::string, std::string>& options);
// The resolution comes first and the path last, the reverse of the functions above; swapped
// arguments do not compile, since a string does not convert to double.
bool changeJPEGResolution(double resolution, const std::string& path);

}  // namespace od::pending
