// The ordalith program of the build tree that holds the running test program, for tests
// that run it as users do. Each test program lives in its folder's place in the build
// tree, the program in the tree's bin/ folder: found by walking up from the test
// program's own folder, so it serves every test folder and every checkout.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/ToolSupport.h"

namespace od::test {

/// The program's path; empty when this build tree has none.
inline std::string ordalithProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (std::filesystem::path at = self.parent_path(); !at.empty() && at != at.root_path(); at = at.parent_path())
    if (std::filesystem::is_regular_file(at / "bin" / "ordalith", error)) return (at / "bin" / "ordalith").string();
  return {};
}

/// Converts input to output in the given format (the command line's -format word) with
/// the program, as a user does; true on exit status 0. The program's output goes to
/// logPath.
inline bool convertWithProgram(const std::string& input, const std::string& output, const std::string& format,
                               const std::string& logPath) {
  const std::string program = ordalithProgram();
  return !program.empty() &&
         runCommand(program + " -convert " + input + " -to " + output + " -format " + format, logPath);
}

}  // namespace od::test
