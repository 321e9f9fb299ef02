// The ordalith program of the build tree that holds the running test program, for tests
// that run it as users do. Each test program lives in its folder's place in the build
// tree, the program in the tree's bin/ folder: found by walking up from the test
// program's own folder, so it serves every test folder and every checkout.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/ToolSupport.h"

extern char** environ;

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

/// Runs the program with the arguments (the test's own fixed text and scratch paths), its
/// output and errors going to logPath: the exit status, or 128 + the signal's number when
/// a signal ended it (as a shell reports it), or -1 when it could not be run.
inline int runProgramStatus(const std::string& arguments, const std::string& logPath) {
  const std::string program = ordalithProgram();
  if (program.empty()) return -1;
  const int status = std::system((program + " " + arguments + " >" + logPath + " 2>&1").c_str());
  if (status == -1) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// How a run of the program ended: its exit status (-1 when it did not exit), its peak
/// resident memory, the time it took and the processor time it used.
struct MeasuredRun {
  int status = -1;
  std::int64_t peakBytes = 0;
  std::chrono::duration<double> took{};
  std::chrono::duration<double> processor{};

  /// The time the run was busy: its wall time, unless the processor time is less (a run
  /// that waited for a loaded machine's processors was not busy meanwhile). A bound on
  /// this catches a reader that works too long, not one that waited its turn.
  std::chrono::duration<double> busy() const { return processor < took ? processor : took; }
};

/// Runs the program with the arguments, its standard output dropped (or written to
/// outputPath when given) and its standard error written to errorsPath (dropped when
/// empty), and measures the run.
inline MeasuredRun runProgramMeasured(std::vector<std::string> arguments, const std::string& errorsPath = {},
                                      const std::string& outputPath = {}) {
  const std::string program = ordalithProgram();
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errorsPath.empty() ? "/dev/null" : errorsPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  MeasuredRun r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (!program.empty() && posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, 0, &usage) == pid) {
      r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      r.peakBytes = std::int64_t(usage.ru_maxrss) * 1024;
      const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
      r.processor = std::chrono::duration<double>(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    }
  }
  r.took = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

/// A measured run with what it wrote on standard error (kept in errorsPath) as text.
struct RunWithErrors : MeasuredRun {
  std::string errors;
};
inline RunWithErrors runProgramWithErrors(std::vector<std::string> arguments, const std::string& errorsPath) {
  RunWithErrors r;
  static_cast<MeasuredRun&>(r) = runProgramMeasured(std::move(arguments), errorsPath);
  std::ifstream said(errorsPath, std::ios::binary);
  r.errors.assign(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
  return r;
}

}  // namespace od::test
