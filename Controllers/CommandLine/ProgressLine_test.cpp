// The progress line of a long command-line run, as the user sees it: on a terminal one
// line rewritten in place, its percentage only rising, ended by a newline before the
// program exits; on a pipe no percentages at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

struct ProgramRun {
  int status = -1;
  std::string errors;  // everything written to standard error
};

/// Runs the program with standard error on a new pseudo-terminal (raw, so that the
/// bytes arrive as written) or on a pipe, and collects what it wrote there.
ProgramRun runWithErrorsOn(bool terminal, const ScratchFolder& home, const std::vector<std::string>& arguments) {
  const std::string program = test::ordalithProgram();
  std::vector<const char*> argv{program.c_str()};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const std::string config = "XDG_CONFIG_HOME=" + home.file("config");
  const std::string data = "XDG_DATA_HOME=" + home.file("data");
  const std::string cache = "XDG_CACHE_HOME=" + home.file("cache");
  std::vector<std::string> environment{config, data, cache};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_", 0) != 0) environment.push_back(entry);
  }
  std::vector<const char*> envp;
  for (const std::string& e : environment) envp.push_back(e.c_str());
  envp.push_back(nullptr);

  ProgramRun run;
  int readEnd = -1, writeEnd = -1;
  if (terminal) {
    readEnd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (readEnd < 0 || grantpt(readEnd) != 0 || unlockpt(readEnd) != 0) return run;
    writeEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (writeEnd < 0 || tcgetattr(writeEnd, &mode) != 0) return run;
    cfmakeraw(&mode);
    tcsetattr(writeEnd, TCSANOW, &mode);
  } else {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return run;
    readEnd = ends[0];
    writeEnd = ends[1];
  }
  const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(writeEnd, 2) < 0 || dup2(nullFd, 1) < 0) _exit(120);
    execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
    _exit(121);
  }
  close(writeEnd);
  close(nullFd);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(readEnd, buffer, sizeof buffer);
    if (n > 0) run.errors.append(buffer, std::size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // end of the pipe, or EIO once the terminal's last writer is gone
  }
  close(readEnd);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(ProgressLine, OneRisingLineOnATerminalAndNoPercentagesOnAPipe) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ASSERT_FALSE(test::ordalithProgram().empty()) << "no ordalith in this build tree";
  ScratchFolder folder, home;
  for (const char* sub : {"config", "data", "cache"}) std::filesystem::create_directories(home.file(sub));
  // Large enough that the run takes more than the 3 seconds after which the line shows.
  const std::string picture = folder.file("noise.tif");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.merge('RGB', [Image.effect_noise((4000, 4000), 60 + 20 * i) for i in range(3)])"
                              ".save(sys.argv[1])\n",
                              picture));
  for (const bool terminal : {true, false}) {
    const std::string target = folder.file(terminal ? "terminal.jpg" : "pipe.jpg");
    const ProgramRun run = runWithErrorsOn(terminal, home, {"-convert", picture, "-to", target, "-sharpen", "40",
                                                      "-width", "3900"});
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(std::filesystem::exists(target));
    if (!terminal) {
      EXPECT_EQ(run.errors.find('%'), std::string::npos) << run.errors;
      continue;
    }
    const std::size_t first = run.errors.find('%');
    if (first == std::string::npos) continue;  // the run ended before the line was due
    // One line: rewritten with carriage returns, no newline until the last percentage,
    // then one newline; each rewrite shows a higher figure than the one before.
    const std::size_t last = run.errors.rfind('%');
    EXPECT_EQ(run.errors.find('\n', first), run.errors.find('\n', last)) << run.errors;
    EXPECT_NE(run.errors.find('\n', last), std::string::npos) << "the line was never ended: " << run.errors;
    int previous = -1;
    for (std::size_t at = run.errors.find('%'); at != std::string::npos; at = run.errors.find('%', at + 1)) {
      std::size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(run.errors[digits - 1]))) --digits;
      ASSERT_LT(digits, at) << run.errors;
      const int shown = std::stoi(run.errors.substr(digits, at - digits));
      EXPECT_GT(shown, previous) << run.errors;
      previous = shown;
    }
  }
}

}  // namespace
}  // namespace od
