// Entry point of ordalith. With three or more arguments the command line may name a
// batch mode (convert, metadata export, XMP writing, multiscale), which then runs
// without a window and ends the process with its status; otherwise the interface
// starts with the arguments unchanged.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/DebugLog.h"
#include "Controllers/App/ODApplication.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Controllers/CommandLine/CommandLineScan.h"

int main(int argc, char** argv) {
  // The logging switches (-Log, -LogBrowser, -LogSlideShow) come from the launch arguments.
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  if (const std::optional<int> status = od::runCommandLine(argc, argv)) return *status;
  // No command-line job (nothing, files to open or launch switches): the application starts.
  if (od::isApplicationLaunch(argc, argv)) return od::runApplication(argc, argv);
  if (std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(od::commandLineUsage().c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "unknown option %s\n", argv[1]);
  std::fputs(od::commandLineUsage().c_str(), stderr);
  return 2;
}
