/*
 * Sorts a launch's arguments by prefix and position alone and keeps no state between calls. An
 * argument that starts with a dash is either a logging switch, which stands alone, or a key that
 * takes the next argument as its value. isLoggingSwitch makes that split for the file list, the
 * session question and the start mode, so a new switch without a value has to be added there.
 */
#include "Controllers/AppCore/LaunchArguments.h"

#include <cctype>
#include <cstring>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {

namespace {
bool isLoggingSwitch(const char* a) {
  return std::strcmp(a, "-Log") == 0 || std::strcmp(a, "-LogBrowser") == 0 || std::strcmp(a, "-LogSlideShow") == 0;
}

// "-ODSomeKey value": a launch argument of the user defaults (a preference for this run).
bool isPreferenceArgument(int argc, char** argv, int index) {
  const char* a = argv[index];
  return index + 1 < argc && std::strncmp(a, "-OD", 3) == 0 && a[3] >= 'A' && a[3] <= 'Z';
}
}  // namespace

bool isHandedURLArgument(const std::string& argument) {
  static constexpr char kScheme[] = "odflickroauth:";
  if (argument.size() < sizeof kScheme - 1) return false;
  // sizeof counts the closing zero, so the loop ends one short of it. Only the argument is folded
  // to lower case, so kScheme must stay in lower case.
  for (std::size_t i = 0; i + 1 < sizeof kScheme; ++i)
    if (std::tolower(static_cast<unsigned char>(argument[i])) != kScheme[i]) return false;
  return true;
}

std::string fileOfLaunchArgument(const std::string& argument) {
  if (argument.rfind("file://", 0) == 0) return ArchivedURL::pathFromFileURLString(argument);
  return argument;
}

bool isApplicationLaunch(int argc, char** argv) {
  if (argc < 2) return true;
  const char* first = argv[1];
  return first[0] != '-' || isLoggingSwitch(first) || std::strcmp(first, "-slideshow") == 0 ||
         std::strcmp(first, "-browser") == 0 || isPreferenceArgument(argc, argv, 1);
}

std::vector<std::string> launchFileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] != '-') {
      if (!isHandedURLArgument(a))
        if (std::string file = fileOfLaunchArgument(a); !file.empty()) files.push_back(std::move(file));
      continue;
    }
    // "-key DIR a.png" yields only a.png, while "-Log a.png" yields a.png because the switch takes
    // no value.
    if (!isLoggingSwitch(a)) ++i;  // "-key value"
  }
  return files;
}

bool launchRestoresSession(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!isLoggingSwitch(argv[i])) return false;
  return true;
}

bool launchStartsSlideShow(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-slideshow") == 0) return true;
  return false;
}

}  // namespace od
