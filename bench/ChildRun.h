// A command line run as a child process (through sh) and what it cost: wall time, CPU
// time, peak resident memory, the machine's load when it started and its exit status.
// Shared by the benchmarks that compare a run of the engine with an outside program.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace odbench {

struct ChildRun {
  double wall = 0, cpu = 0, rssMiB = 0, load = 0;
  int status = 0;
};

inline ChildRun measureChild(const std::string& command) {
  double load = 0;
  getloadavg(&load, 1);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  ChildRun m;
  m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  m.rssMiB = double(usage.ru_maxrss) / 1024.0;
  m.load = load;
  m.status = status;
  return m;
}

/// The text between single quotes for sh (the benchmarks' own paths, without quotes).
inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace odbench
