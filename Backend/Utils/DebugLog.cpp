/*
 * Prints diagnostic lines to standard error for the switches that are on. A logger asks isOn,
 * which settles an undecided switch from the launch arguments and remembers the answer, and then
 * hands its arguments to writeLine, the shared formatter. setDebugLogArguments fills in the
 * answers beforehand, so the later look at the launch arguments does not happen.
 */
#include "Backend/Utils/DebugLog.h"

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

enum : int { kUnknown = -1, kOff = 0, kOn = 1 };

struct Switch {
  const char* argument;
  std::atomic<int> state{kUnknown};
};

Switch generalSwitch{"-Log"};
Switch browserSwitch{"-LogBrowser"};
Switch slideShowSwitch{"-LogSlideShow"};


int decide(const Switch& s, const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), s.argument) != arguments.end() ? kOn : kOff;
}

// Two threads may decide at once; both arrive at the same answer.
bool isOn(Switch& s) {
  int state = s.state.load(std::memory_order_acquire);
  if (state == kUnknown) {
    state = decide(s, currentProcessArguments());
    s.state.store(state, std::memory_order_release);
  }
  return state == kOn;
}

// The loggers cannot pass on their "..." arguments, so they hand over a va_list. A va_list can be
// walked only once: the copy serves to measure the text, the original to write it.
void writeLine(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0) return;
  // One more byte for the terminating zero, cut off again below: "hi" measures 2 and needs 3.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(size));

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  char stamp[96];
  // A long program name is cut at the size of stamp; the message itself stays whole. 45678901 ns
  // print as .045.
  std::snprintf(stamp, sizeof stamp, "[OD] %04d-%02d-%02d %02d:%02d:%02d.%03ld %s[%ld:%ld] ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, now.tv_nsec / 1000000,
                program_invocation_short_name, static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)));
  std::string line = stamp + text;
  // The stamp keeps line from being empty, so back() is valid.
  if (line.back() != '\n') line += '\n';
  // One write per message so that lines from several threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void logDebugMessage(const char* format, ...) {
  if (!format || !isOn(generalSwitch)) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void logBrowserDebugMessage(const char* format, ...) {
  if (!format || !isOn(browserSwitch)) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void logSlideShowDebugMessage(const char* format, ...) {
  if (!format || !isOn(slideShowSwitch)) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void setDebugLogArguments(const std::vector<std::string>& arguments) {
  for (Switch* s : {&generalSwitch, &browserSwitch, &slideShowSwitch})
    s->state.store(decide(*s, arguments), std::memory_order_release);
}

}  // namespace od
