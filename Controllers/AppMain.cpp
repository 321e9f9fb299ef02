// Entry point of the interface program: the application shell with the launch
// arguments (files to open, the browser, the slide show, logging switches).
#include <string>
#include <vector>

#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "Backend/Utils/DebugLog.h"
#include "Controllers/App/ODApplication.h"

int main(int argc, char** argv) {
  od::setDebugLogArguments(std::vector<std::string>(argv, argv + argc));
  return od::runApplication(argc, argv);
}
