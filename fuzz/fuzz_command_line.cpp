// The argument scan over arbitrary argument vectors (the input split at NUL bytes):
// every outcome is fine except a crash or a read outside the arguments; a step position
// is below the number of arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Controllers/CommandLine/CommandLineScan.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  std::vector<std::string> words{"ordalith"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(current);
      current.clear();
    } else {
      current.push_back(char(data[i]));
    }
  }
  words.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  const od::CommandLineScan scan = od::scanCommandLine(
      int(argv.size()), argv.data(), [](const std::string&) {}, [](const std::string& key) { return key == "ODKey"; });
  (void)od::checkCommandLineScan(scan);
  for (std::int64_t p : scan.settings.stepPosition)
    if (p >= std::int64_t(argv.size())) std::abort();
  return 0;
}
