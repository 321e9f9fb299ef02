// The name a report shows for a file: a save writes a temporary that stands for the
// user's file, and whatever its writer reports must name the user's file.
#pragma once

#include <string>

namespace od {

/// While one lives, every message reported on this thread names `shown` where it would
/// name `internal`: a save writes a temporary file that stands for the user's file,
/// and its writer's errors must name the user's file.
class ReportedFileName {
 public:
  ReportedFileName(std::string internal, std::string shown);
  ~ReportedFileName();
  ReportedFileName(const ReportedFileName&) = delete;
  ReportedFileName& operator=(const ReportedFileName&) = delete;
};
/// The text with the names of the living ReportedFileName scopes replaced.
std::string withReportedFileNames(std::string text);

}  // namespace od
