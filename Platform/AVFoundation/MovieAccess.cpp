/*
 * Opens a movie by reading its whole file once through libavformat and keeping the times it finds,
 * not an open file. Movie::open picks a video stream, or failing that a sound stream, and fills in
 * duration and frame times. setCurrentTime and stepForward then move current_ over that index
 * without touching the file. Times are kept in 1/600 s and count from the start of the stream, and
 * current_ stays between 0 and the duration.
 */
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/AVFoundation/FFmpegHandles.h"

#include <algorithm>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

using namespace ffmpeg;

// Rounds to the nearest unit, halves away from zero: timestamp 1 in a 1/5 s base becomes 120.
// PASS_MINMAX hands INT64_MIN and INT64_MAX through unscaled.
SInt64 toMovieScale(int64_t value, AVRational base) {
  return av_rescale_q_rnd(value, base, AVRational{1, kMovieTimeScale},
                          AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

}  // namespace

const std::vector<std::string>& movieFileTypes() {
  // A function-local static, so the list is built on the first call and the returned reference
  // stays valid.
  static const std::vector<std::string> types = [] {
    // Video and sound containers only: libavformat also reads still images (its image2
    // demuxers), which must never open as movies.
    struct Entry {
      const char* demuxer;  // libavformat's name of the container
      std::vector<const char*> extensions;
    };
    const Entry entries[] = {
        {"mov", {"mov", "qt", "mp4", "m4v", "3gp", "3g2"}},
        {"avi", {"avi"}},
        {"mpeg", {"mpg", "mpeg", "mpe", "m1v", "vob"}},
        {"mpegts", {"ts", "mts", "m2ts"}},
        {"matroska", {"mkv", "webm"}},
        {"flv", {"flv"}},
        {"asf", {"wmv", "asf"}},
        {"dv", {"dv", "dif"}},
        {"ogg", {"ogv"}},
        {"mxf", {"mxf"}},
        // Sound-only movies (MP3 files are left to the image readers' MP3 cover search).
        {"wav", {"wav"}},
        {"aiff", {"aif", "aiff"}},
        {"mov", {"m4a"}},
        {"caf", {"caf"}},
    };
    // Named, not asked of libavformat: telling a movie by its name must not load the
    // codec libraries. A demuxer the installed FFmpeg lacks fails at open instead.
    std::vector<std::string> out;
    for (const Entry& e : entries)
      for (const char* x : e.extensions) out.emplace_back(x);
    for (const char* t : {"'MooV'", "'MPEG'", "'VfW '", "'dvc!'", "'mpg4'", "'M4V '"}) out.emplace_back(t);
    return out;
  }();
  return types;
}

std::shared_ptr<Movie> Movie::open(const std::string& path, OSErr* error) {
  OSErr dummy;
  OSErr& err = error ? *error : dummy;
  err = noErr;
  if (!available()) {
    err = unimpErr;
    return nullptr;
  }
  AVFormatContext* raw = nullptr;
  if (openUserInput(&raw, path) < 0) {
    err = fnfErr;
    return nullptr;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) {
    err = paramErr;
    return nullptr;
  }
  int video = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) {
    // A sound-only movie: no picture and no frames, as long as its sound lasts.
    const int sound = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (sound < 0) {
      err = paramErr;
      return nullptr;
    }
    AVStream* stream = fmt->streams[sound];
    SInt64 length = 0;
    // The stream's own length is preferred. The container's, counted in microseconds, is the
    // fallback: 2000000 becomes 1200.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      length = toMovieScale(stream->duration, stream->time_base);
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
      length = toMovieScale(fmt->duration, AVRational{1, AV_TIME_BASE});
    // Also refuses a sound so short that it rounds to 0 units, which is anything under 1/1200 s.
    if (length <= 0) {
      err = paramErr;
      return nullptr;
    }
    std::shared_ptr<Movie> movie(new Movie());
    movie->path_ = path;
    movie->duration_ = length;
    movie->hasSound_ = true;
    return movie;
  }
  AVStream* stream = fmt->streams[video];
  // The constructor is private, so std::make_shared could not reach it.
  std::shared_ptr<Movie> movie(new Movie());
  movie->path_ = path;
  movie->hasSound_ = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  movie->width_ = stream->codecpar->width;
  movie->height_ = stream->codecpar->height;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!packet) {
    err = memFullErr;
    return nullptr;
  }
  SInt64 end = 0;
  // Packets are read but not decoded, so the cost of opening grows with the length of the file.
  while (av_read_frame(fmt.get(), packet.get()) >= 0) {
    if (packet->stream_index == video) {
      int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (ts != AV_NOPTS_VALUE) {
        // Some streams start at a timestamp other than 0. Subtracting it puts the movie's start at
        // 0, and copyFrameImageAtTime adds it back.
        int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        SInt64 t = toMovieScale(ts - start, stream->time_base);
        movie->frameTimes_.push_back(t);
        // The end is the latest frame time plus that frame's length: 480 + 120 = 600 for five
        // frames of 0.2 s.
        end = std::max(end, t + (packet->duration > 0 ? toMovieScale(packet->duration, stream->time_base) : 0));
      }
    }
    av_packet_unref(packet.get());
  }
  // Packets come in decoding order, which differs from display order when frames refer to later
  // ones. stepForward's binary search needs ascending times. Frames that round to the same unit
  // count as one.
  std::sort(movie->frameTimes_.begin(), movie->frameTimes_.end());
  movie->frameTimes_.erase(std::unique(movie->frameTimes_.begin(), movie->frameTimes_.end()),
                           movie->frameTimes_.end());
  if (movie->frameTimes_.empty()) {
    err = paramErr;
    return nullptr;
  }
  SInt64 declared = 0;
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    declared = toMovieScale(stream->duration, stream->time_base);
  else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
    declared = toMovieScale(fmt->duration, AVRational{1, AV_TIME_BASE});
  // The longer of the two wins, so a container that states too short a length cannot cut off the
  // last frame.
  movie->duration_ = std::max(declared, end);
  return movie;
}

MovieTime Movie::duration() const { return {duration_, kMovieTimeScale, 0}; }
MovieTime Movie::currentTime() const { return {current_, kMovieTimeScale, 0}; }

void Movie::setCurrentTime(const MovieTime& time) {
  // A time without a valid scale goes to the start. A value of 1 in scale 5 becomes 120.
  if (time.timeScale <= 0 || time.timeScale == kMovieTimeScale)
    current_ = time.timeScale <= 0 ? 0 : time.timeValue;
  else
    current_ = av_rescale_q_rnd(time.timeValue, AVRational{1, time.timeScale}, AVRational{1, kMovieTimeScale},
                                AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
  current_ = std::clamp<SInt64>(current_, 0, duration_);
}

void Movie::stepForward() {
  // upper_bound finds the first time strictly after the current one, so a step from 120 reaches
  // 240 and a step from 480, the last frame, reaches the duration and stays there. Without frames
  // the first step goes straight to the duration.
  auto next = std::upper_bound(frameTimes_.begin(), frameTimes_.end(), current_);
  current_ = next == frameTimes_.end() ? duration_ : std::min(*next, duration_);
}

}  // namespace od
