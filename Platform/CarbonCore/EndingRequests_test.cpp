#include "Platform/CarbonCore/EndingRequests.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace od {
namespace {

std::atomic<int> heardSignal{0};

void noteHeard(int signal) {
  heardSignal = signal;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "heard %d\n", signal);
  if (length > 0) (void)!::write(2, line, std::size_t(length));
}

void libraryHandler(int) { _exit(9); }

// A request to end reaches the program's watcher though a library's thread set its own
// action for the signal after the start (as a scanner driver's reader does): the main
// thread hears of it and ends with the request's signal, the mark gone, also when the
// library's thread unblocks it and so receives it; a main thread that never answers (it
// waits for good) is ended by the request's signal within the bound all the same, or the
// alarm set for the bound and two seconds more ends it by another signal.
TEST(EndingRequests, ARequestOutlivesALibrarysOwnAction) {
  GTEST_FLAG_SET(death_test_style, "fast");
  constexpr unsigned kBound = 1;
  struct Case {
    const char* what;
    int signal;
    void (*libraryAction)(int);  // null: the action is left as it is
    bool libraryUnblocks, mainAnswers;
  } cases[] = {
      {"a library's own handler", SIGTERM, libraryHandler, false, true},
      {"the default action set again", SIGTERM, SIG_DFL, false, true},
      {"the request ignored", SIGHUP, SIG_IGN, false, true},
      {"a library's thread that unblocks it", SIGTERM, nullptr, true, true},
      {"a main thread that never answers", SIGINT, SIG_DFL, false, false},
  };
  const std::filesystem::path mark =
      std::filesystem::temp_directory_path() / ("od-ending-mark-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(mark) << "running\n";
    EXPECT_EXIT(
        {
          blockEndingRequests();
          if (!listenForEndingRequests(noteHeard, kBound, mark.c_str())) std::_Exit(3);
          std::atomic<bool> ready{false};
          std::thread library([&c, &ready] {
            if (c.libraryAction) {
              struct sigaction own {};
              own.sa_handler = c.libraryAction;
              sigemptyset(&own.sa_mask);
              sigaction(c.signal, &own, nullptr);
            }
            if (c.libraryUnblocks) {
              sigset_t only;
              sigemptyset(&only);
              sigaddset(&only, c.signal);
              pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
              ready = true;
              for (;;) ::pause();
            }
            ready = true;
          });
          while (!ready) std::this_thread::yield();
          if (c.libraryUnblocks) {
            // Delivered to that thread, as the kernel may choose it.
            pthread_kill(library.native_handle(), c.signal);
            library.detach();
          } else {
            library.join();
            ::kill(::getpid(), c.signal);
          }
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (heardSignal == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          if (heardSignal != c.signal) std::_Exit(4);
          if (!c.mainAnswers) {
            ::alarm(kBound + 2);
            for (;;) ::pause();
          }
          endWithRequestSignal();
        },
        ::testing::KilledBySignal(c.signal), "heard " + std::to_string(c.signal));
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the mark stayed";
  }
  std::filesystem::remove(mark);
}

}  // namespace
}  // namespace od
