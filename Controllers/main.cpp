// Entry point of ordalith. With three or more arguments the command line may name a
// batch mode (convert, metadata export, XMP writing, multiscale), which then runs
// without a window and ends the process with its status; otherwise the interface
// starts with the arguments unchanged.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/DebugLog.h"
#include "Controllers/CommandLine/CommandLineRun.h"
#include "Controllers/CommandLine/CommandLineScan.h"

namespace {

// Until the interface arrives, its start shows what the command line offers.
int startInterfaceStandIn(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs(od::commandLineUsage().c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The logging switches (-Log, -LogBrowser, -LogSlideShow) come from the launch arguments.
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  if (const std::optional<int> status = od::runCommandLine(argc, argv)) return *status;
  return startInterfaceStandIn(argc, argv);
}
