// Entry point of the interface program: the application shell with the launch
// arguments (files to open, the browser, the slide show, logging switches).
#include <malloc.h>

#include <string>
#include <vector>

#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/DebugLog.h"
#include "Controllers/App/ODApplication.h"
#include "Controllers/App/ODMovieDocumentWindow.h"
#include "Controllers/App/ODScriptingService.h"
#include "Platform/CarbonCore/EndingRequests.h"

int main(int argc, char** argv) {
  // The requests to end reach the program's own watcher in every thread made after this.
  od::blockEndingRequests();
  // The scripting interfaces' definition for the bus's interface folder, written by the
  // scripts that install the activation file.
  if (argc == 3 && std::string(argv[1]) == "--write-dbus-interfaces")
    return od::writeScriptingInterfaceFiles(argv[2]) ? 0 : 1;
  // Pictures of 128 KiB and more (thumbnails, previews, drawn copies) are mapped on their
  // own and given back when freed. Left to itself the allocator raises that threshold as
  // soon as a large block is freed, after which the browser's churn of thumbnails through
  // its caches fragments the heaps of the loader threads and the resident size creeps up
  // with every page of a large folder.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // Before any thread starts and before the first sound or movie is played.
  od::useMovieBackend();
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  return od::runApplication(argc, argv);
}
