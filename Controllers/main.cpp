// Entry point of ordalith. With three or more arguments the command line may name a
// batch mode (convert, metadata export, XMP writing, multiscale), which then runs
// without a window and ends the process with its status; otherwise the interface
// starts with the arguments unchanged. The interface is its own program beside this
// one, so that a conversion from the shell never loads the window toolkit.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/DebugLog.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Controllers/AppCore/LaunchArguments.h"
#include "Controllers/CommandLine/CommandLineScan.h"

namespace {

/// Replaces this process by the interface program of the same folder, with the same
/// arguments; answers only when that fails.
int startInterface(char** argv) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::fprintf(stderr, "cannot find the program's folder: %s\n", error.message().c_str());
    return 1;
  }
  const std::string program = (self.parent_path() / "ordalith-app").string();
  execv(program.c_str(), argv);
  std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The logging switches (-Log, -LogBrowser, -LogSlideShow) come from the launch arguments.
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  if (const std::optional<int> status = od::runCommandLine(argc, argv)) return *status;
  // No command-line job (nothing, files to open or launch switches): the application starts.
  if (od::isApplicationLaunch(argc, argv)) return startInterface(argv);
  if (std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(od::commandLineUsage().c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "unknown option %s\n", argv[1]);
  std::fputs(od::commandLineUsage().c_str(), stderr);
  return 2;
}
