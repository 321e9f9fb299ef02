#include "Platform/CarbonCore/EndingRequests.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace od {

namespace {

constexpr int kRequests[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t requestSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kRequests) sigaddset(&set, signal);
  return set;
}

// What the thread and the end need, set before the thread starts (no allocation later).
char removedPath[4096];
void (*heardCallback)(int) = nullptr;
unsigned bound = 0;
std::atomic<int> takenSignal{0};

void plainMaskInChild() {  // also the calling thread's when no thread takes them
  const sigset_t set = requestSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

pthread_t watcher;

// A thread that unblocked a request (a library's own thread may) receives it here: it goes
// on to the watcher, which takes it as it takes the others.
void forwardToWatcher(int signal) {
  const int saved = errno;
  pthread_kill(watcher, signal);
  errno = saved;
}

void* waitForRequest(void*) {
  const sigset_t set = requestSet();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  takenSignal.store(signal);
  if (heardCallback) heardCallback(signal);
  // The program ends within the bound, whatever the main thread is doing.
  timespec left{time_t(bound), 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  endWithRequestSignal();
}

}  // namespace

void blockEndingRequests() {
  const sigset_t set = requestSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  static const bool registered = pthread_atfork(nullptr, nullptr, plainMaskInChild) == 0;
  (void)registered;
}

bool listenForEndingRequests(void (*heard)(int), unsigned boundSeconds, const char* removedAtEnd) {
  removedPath[0] = '\0';
  if (removedAtEnd && std::strlen(removedAtEnd) < sizeof removedPath)
    std::memcpy(removedPath, removedAtEnd, std::strlen(removedAtEnd) + 1);
  heardCallback = heard;
  bound = boundSeconds;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  const bool started = pthread_create(&watcher, &attributes, waitForRequest, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  // Without the thread nothing would take them: they end the program as they would have.
  if (!started) {
    plainMaskInChild();
    return false;
  }
  struct sigaction forward {};
  forward.sa_handler = forwardToWatcher;
  sigfillset(&forward.sa_mask);
  forward.sa_flags = SA_RESTART;
  for (int signal : kRequests) sigaction(signal, &forward, nullptr);
  return true;
}

void endWithRequestSignal() {
  if (removedPath[0]) ::unlink(removedPath);
  const int taken = takenSignal.load();
  const int signal = taken ? taken : SIGTERM;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  _exit(128 + signal);
}

}  // namespace od
