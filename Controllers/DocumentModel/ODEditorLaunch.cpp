#include "Controllers/DocumentModel/ODEditorLaunch.h"

#include <cctype>
#include <cerrno>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Backend/Utils/StringConversions.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/UserFileInput.h"

extern char** environ;

namespace od {
namespace {

// A key file's string escapes undone (\s \n \t \r \\); any other backslash stays for the
// quoting that follows.
std::string undoKeyFileEscapes(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string fileURL(const std::string& path) { return "file://" + percentEncode(path); }

// The words of a command line, its quoting removed as the shell does ('…' literal, "…"
// with \ before $ ` " \ and a newline, \ outside quotes), nothing else of a shell.
// Nothing when a quote is left open.
std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      break;
    } else if (c == '\'') {
      inWord = true;
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string::npos) return {};
      word += line.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= line.size()) return {};
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size() && std::strchr("$`\"\\\n", line[i + 1])) {
          if (line[++i] != '\n') word += line[i];
        } else {
          word += line[i];
        }
      }
    } else if (c == '\\') {
      if (i + 1 < line.size() && line[i + 1] == '\n') {
        ++i;
        continue;
      }
      inWord = true;
      if (i + 1 < line.size()) word += line[++i];
    } else {
      inWord = true;
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The file a program word names: itself with a slash, else its first executable match
// on PATH.
std::string resolvedProgram(const std::string& word) {
  if (word.find('/') != std::string::npos) return word;
  const char* search = std::getenv("PATH");
  const std::string list = search && *search ? search : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    const std::string file = (end > start ? list.substr(start, end - start) : std::string(".")) + "/" + word;
    if (::access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return word;
}

// Why an exec of the program failed, naming it; a script whose #! interpreter is not
// there names the interpreter (the system's answer, "No such file or directory", would
// seem to speak of the script itself).
std::string execFailure(const std::string& program, int error) {
  std::string reason = "\u201C" + program + "\u201D could not be run: " + std::strerror(error) + ".";
  if (error != ENOENT && error != EACCES) return reason;
  const std::string file = resolvedProgram(program);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return reason;
  UserFileInput in{std::filesystem::path(file)};
  char head[256] = {};
  in.read(head, sizeof head - 1);
  const std::string first(head, std::size_t(in.gcount()));
  if (first.rfind("#!", 0) != 0) return reason;
  const std::size_t end = first.find('\n');
  const std::vector<std::string> words = splitCommandLine(first.substr(2, end == std::string::npos ? end : end - 2));
  if (words.empty()) return reason;
  return "\u201C" + program + "\u201D could not be run: the program that runs it, \u201C" + words[0] + "\u201D, " +
         (error == ENOENT ? "is not there." : "cannot be run.");
}

}  // namespace

std::vector<std::string> desktopEntryCommand(const std::string& entryPath, const std::string& file) {
  UserFileInput in{std::filesystem::path(entryPath)};
  std::string line, exec, icon, name;
  bool entrySection = false, haveExec = false;
  for (int lines = 0; std::getline(in, line) && lines < 2000; ++lines) {
    if (!line.empty() && line[0] == '[') {
      entrySection = line == "[Desktop Entry]";
      continue;
    }
    if (!entrySection) continue;
    if (line.rfind("Exec=", 0) == 0 && !haveExec) {
      exec = undoKeyFileEscapes(line.substr(5));
      haveExec = true;
    }
    if (line.rfind("Icon=", 0) == 0 && icon.empty()) icon = undoKeyFileEscapes(line.substr(5));
    if (line.rfind("Name=", 0) == 0 && name.empty()) name = undoKeyFileEscapes(line.substr(5));
  }
  // The field codes become quoted words before the quoting is removed, so that a file
  // name is one argument whatever it holds.
  std::string expanded;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%' || i + 1 == exec.size()) {
      expanded += exec[i];
      continue;
    }
    switch (exec[++i]) {
      case 'f': case 'F': expanded += shellQuoted(file); break;
      case 'u': case 'U': expanded += shellQuoted(fileURL(file)); break;
      case 'i':
        if (!icon.empty()) expanded += "--icon " + shellQuoted(icon);
        break;
      case 'c': expanded += shellQuoted(name); break;
      case 'k': expanded += shellQuoted(entryPath); break;
      case '%': expanded += '%'; break;
      default: break;  // the deprecated codes (%d %D %n %N %v %m) and unknown ones go
    }
  }
  return splitCommandLine(expanded);
}

void startEditorProgram(std::vector<std::string> words, ODEditorStartFailed failed, std::chrono::milliseconds watch) {
  const auto tell = [failed](std::string reason) {
    performOnMainThread([failed, reason = std::move(reason)] {
      if (failed) failed(reason);
    });
  };
  if (words.empty() || words[0].empty()) {
    tell("The entry names no program to start.");
    return;
  }
  // The start and its first seconds are watched on a thread of their own: the main thread
  // waits on no process. The thread also collects the program once it ends, however late.
  try {
  std::thread([words = std::move(words), tell, watch] {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own (a terminal's Ctrl+C for this program does not reach it), the
    // signals as a new program has them.
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&reset, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
      tell(execFailure(words[0], spawned));
      return;
    }
    const auto until = std::chrono::steady_clock::now() + watch;
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(child, &status, WNOHANG);
      if (ended == child) break;
      if (ended < 0 && errno != EINTR) return;
      if (std::chrono::steady_clock::now() >= until) {
        // Started: it runs on; collected when it ends.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!WIFEXITED(status)) return;
    const int code = WEXITSTATUS(status);
    if (code == 127)
      tell("\u201C" + words[0] + "\u201D ended at once with status 127: a program it was to start is not installed.");
    else if (code == 126)
      tell("\u201C" + words[0] + "\u201D ended at once with status 126: a program it was to start cannot be run.");
  }).detach();
  } catch (const std::system_error& error) {
    tell(std::string("No thread could watch the start: ") + error.what() + ".");
  }
}

}  // namespace od
