/*
 * Decides from a file's name, Finder type and, in one case, first bytes whether it opens as a
 * movie, and reads frame counts and times from movies. Both file checks look the lower-cased
 * extension up in the movie layer's type list; isMovieFile also accepts a matching Finder type and
 * may rewrite the type and creator on disk. The two functions that work on an open movie hold the
 * same process-wide lock while they use it.
 */
#include "Backend/Formats/Intake/MovieFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/GlobalLock.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string movieExtensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool listed(const std::string& entry) {
  // These two are turned down before the lookup, so they stay out even if the movie layer lists
  // them.
  if (entry == "gif" || entry == "pdf") return false;
  const auto& types = quickTimeMovieFileTypes();
  return std::find(types.begin(), types.end(), entry) != types.end();
}

std::string quotedType(OSType type) {
  // Builds the form the list uses for file types, highest byte first: 0x4D6F6F56 becomes 'MooV'
  // with its quotes.
  std::string s = "'";
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((type >> shift) & 0xFF));
  return s + "'";
}

// An ElectricImage picture: BE 16-bit 5, then a BE 32-bit value from 1 to 2047, in a
// file longer than 100 bytes.
bool isElectricImageFile(const FSRef* file) {
  std::string path = POSIXPathOfFSRef(file);
  int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  UInt8 head[6];
  // pread leaves the file position alone, and the seek to the end then yields the size.
  ssize_t n = ::pread(fd, head, sizeof head, 0);
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  if (n != 6 || size <= 100) return false;
  // The bytes 00 05 00 00 00 0A give the value 10 and pass; 00 05 00 00 08 00 give 2048 and fail.
  UInt32 value = UInt32(head[2]) << 24 | UInt32(head[3]) << 16 | UInt32(head[4]) << 8 | head[5];
  return head[0] == 0 && head[1] == 5 && value >= 1 && value <= 2047;
}

}  // namespace

const std::vector<std::string>& quickTimeMovieFileTypes() { return movieFileTypes(); }

bool isQuickTimeFile(FSRef file) {
  const std::string name = getNameStringOfFSRef(&file);
  const std::string ext = lower(movieExtensionOf(name));
  if (ext.empty() || lower(name) == "winmail.dat" || ext == "cel" || ext == "img") return false;
  return listed(ext);
}

SInt64 countMovieVideoSamples(const QTMovie* movie) {
  const Movie* m = movie ? movie->movie() : nullptr;
  if (!m) return 0;
  ODGlobalLockScope lock(ODGlobalLock::movieLock());
  return m->videoSampleCount();
}

bool isMovieFile(ODBContextManager* context, OSType fileType, const FSRef* file) {
  std::string name = getNameStringOfFSRef(file);
  std::string ext = lower(movieExtensionOf(name));
  const OSType unknown = FOUR_CHAR_CODE("????");
  bool movie = !ext.empty() && listed(ext);
  // The quoted entries of the list are file types, so the file's own type is compared
  // with them (the extension between quotes could never match a type entry).
  if (!movie && fileType != unknown && fileType != 0)
    movie = fileType == FOUR_CHAR_CODE("MooV") || listed(quotedType(fileType));
  if (!movie) return false;
  // These names are refused even when the Finder type said movie, which is why the test follows
  // the type lookup.
  if (lower(name) == "winmail.dat" || ext == "cel" || ext == "mp3") return false;
  // The file is opened only for an "img" that already counts as a movie; other names cost no disk
  // access.
  if (ext == "img" && isElectricImageFile(file)) return false;

  if (fileType != unknown && context && context->stdUserDefaults() &&
      context->stdUserDefaults()->boolForKey("ODShouldChangeMovieFileCreatorWhileOpening")) {
    OSType wanted = 0;
    if (ext == "mpg" || ext == "mpeg" || ext == "mpe" || ext == "mpa") wanted = FOUR_CHAR_CODE("MPEG");
    else if (ext == "avi") wanted = FOUR_CHAR_CODE("VfW ");
    else if (ext == "mov") wanted = FOUR_CHAR_CODE("MooV");
    // An "avi" file of type 'MPEG' gets 'VfW ' and the new creator. A file whose type is already
    // right keeps its creator, and extensions without a wanted type are left alone.
    if (wanted && fileType != wanted) changeFileTypeAndCreator(file, FOUR_CHAR_CODE("TVOD"), wanted);
  }
  return true;
}

MovieTime nextMovieFrameTime(const Movie* movie, const MovieTime& time) {
  if (!movie) return MovieTime{};
  ODGlobalLockScope lock(ODGlobalLock::movieLock());
  // Setting the time and stepping both move the current time, so they are done on a copy, made
  // under the lock as well.
  Movie copy = *movie;
  copy.setCurrentTime(time);
  copy.stepForward();
  MovieTime current = copy.currentTime(), duration = copy.duration();
  return current.timeValue >= duration.timeValue ? duration : current;
}

}  // namespace od
