// A command line run as a child process (through sh) and what it cost: wall time, CPU
// time, peak resident memory, the machine's load when it started and its exit status.
// Shared by the benchmarks that compare a run of the engine with an outside program.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

/// Camera-size JPEGs in the folder: Pillow runs the loop body (with w, h and i, the
/// picture's number) for each of the unique pictures u000.jpg, u001.jpg, ... and hard links
/// l0000.jpg ... make up the rest of the files. False when Pillow fails.
inline bool makeCameraPictures(const std::string& folder, const std::string& scratch, const std::string& loopBody,
                               int width, int height, int unique, int files) {
  const std::string script = scratch + "/make.py";
  std::ofstream(script) << "import sys\nfrom PIL import Image\n"
                        << "w, h, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
                        << "for i in range(n):\n"
                        << loopBody;
  if (std::system(("/usr/bin/python3 " + quoted(script) + " " + quoted(folder) + " " + std::to_string(width) + " " +
                   std::to_string(height) + " " + std::to_string(unique))
                      .c_str()) != 0)
    return false;
  for (int i = unique; i < files; ++i) {
    char name[32], link[32];
    std::snprintf(name, sizeof name, "/u%03d.jpg", i % unique);
    std::snprintf(link, sizeof link, "/l%04d.jpg", i);
    std::filesystem::create_hard_link(folder + name, folder + link);
  }
  return true;
}

}  // namespace odbench
