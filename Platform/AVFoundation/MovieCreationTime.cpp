/*
 * Reads the creation time from the tags that opening the container yields, trying the container's
 * own tag first and then the streams in order.
 */
#include "Platform/AVFoundation/MovieCreationTime.h"

#include <cstdint>
#include <memory>

#include "Platform/AVFoundation/FFmpegHandles.h"

namespace od {
namespace {

std::optional<double> timeOf(AVDictionary* metadata) {
  const AVDictionaryEntry* entry = av_dict_get(metadata, "creation_time", nullptr, 0);
  if (!entry || !entry->value) return std::nullopt;
  int64_t microseconds = 0;
  // av_parse_time reads ISO 8601 dates ("2015-07-04T18:30:00.000000Z") as UTC.
  if (av_parse_time(&microseconds, entry->value, 0) < 0) return std::nullopt;
  // The parsed value counts microseconds, so 1500000 gives 1.5.
  return double(microseconds) / 1e6;
}

}  // namespace

std::optional<double> movieCreationTime(const std::string& path) {
  if (!ffmpeg::available()) return std::nullopt;
  AVFormatContext* raw = nullptr;
  if (ffmpeg::openUserInput(&raw, path) < 0) return std::nullopt;
  std::unique_ptr<AVFormatContext, ffmpeg::FormatCloser> format(raw);
  // A container tag that is present but cannot be parsed counts as none, and the search goes on to
  // the streams.
  if (auto t = timeOf(format->metadata)) return t;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (auto t = timeOf(format->streams[i]->metadata)) return t;
  return std::nullopt;
}

}  // namespace od
