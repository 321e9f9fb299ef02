// Entry point of ordalith. With command-line job options it runs the job without a
// window; the conversion modes arrive with the application shell.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/DebugLog.h"
#include "Controllers/App/ODApplication.h"

namespace {

void printUsage(std::FILE* out) {
  std::fputs(
      "Usage: ordalith [options]\n"
      "  -help        show this text\n"
      "The command-line conversion modes are not available yet.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  // The logging switches (-Log, -LogBrowser, -LogSlideShow) come from the launch arguments.
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  // No command-line job (nothing, files to open or launch switches): the application starts.
  if (od::isApplicationLaunch(argc, argv)) return od::runApplication(argc, argv);
  if (argc >= 2 && (std::strcmp(argv[1], "-help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    printUsage(stdout);
    return 0;
  }
  if (argc >= 2) std::fprintf(stderr, "ordalith: unknown option \"%s\"\n", argv[1]);
  printUsage(stderr);
  return 1;
}
