// A file written in full before it takes the place of a target: the bytes go into a new
// temporary file in the target's folder, which is renamed over the target on commit.
// Until then (and when anything fails) an existing target stays as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace od {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  /// Discards the temporary file unless committed.
  ~ReplacingFile();

  /// Creates the temporary file beside path; false when the folder takes no new file.
  bool open(const std::string& path);
  /// The open temporary file, or null.
  std::FILE* file() const { return file_; }
  /// Writes bytes; false once any write has failed.
  bool write(const void* data, std::size_t size);
  /// Flushes, closes and renames over the target; false (and nothing replaced) when any
  /// step or an earlier write failed.
  bool commit();

 private:
  void discard();
  std::FILE* file_ = nullptr;
  std::string target_;
  std::string temporary_;
  bool failed_ = false;
};

/// The whole of data as the new contents of path, through a ReplacingFile.
bool replaceFileContents(const std::string& path, const void* data, std::size_t size);

}  // namespace od
