#include "Controllers/App/ODDisplayLoss.h"

#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstdlib>

// Xlib's two calls, declared here as its header declares them: the header's macros (Bool,
// None, Status) would reach the files built in one batch with this one.
struct _XDisplay;
extern "C" {
int (*XSetIOErrorHandler(int (*handler)(_XDisplay*)))(_XDisplay*);
void XSetIOErrorExitHandler(_XDisplay* display, void (*handler)(_XDisplay*, void*), void* data);
}

namespace od {

namespace {

ODDisplayLossRoad installed;

int onIOError(_XDisplay*) {
  displayConnectionBroke();
  return 0;
}

void onIOErrorExit(_XDisplay*, void*) {
  if (endsAfterBrokenConnection()) endAfterDisplayLoss();
}

}  // namespace

void endAfterDisplayLoss() {
  std::fflush(nullptr);
  std::_Exit(1);
}

void displayConnectionBroke() {
  const ODDisplayLossRoad& road = installed;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) std::fprintf(stderr, "[OD] The connection to the display broke\n");
  if (std::this_thread::get_id() == road.mainThread) {
    // Met in the middle of one of Xlib's requests, which can neither go on nor fail: the
    // work is kept here (its copies tell no window, so nothing calls Xlib meanwhile), then
    // Xlib's exit handler ends the program.
    if (!(road.keeping && road.keeping()) && road.keepOnMainThread) road.keepOnMainThread();
    return;
  }
  // Another thread: the work is the main thread's to write. This thread waits for it,
  // bounded, and ends the program only should the main thread not.
  if (road.askMainThread) road.askMainThread();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(road.boundSeconds);
  while (road.kept && !road.kept() && std::chrono::steady_clock::now() < until) ::usleep(20 * 1000);
  // Kept: the main thread ends the program; a moment for it, then this thread does.
  ::sleep(2);
  std::_Exit(1);
}

bool endsAfterBrokenConnection() {
  const ODDisplayLossRoad& road = installed;
  return !(std::this_thread::get_id() == road.mainThread && road.keeping && road.keeping());
}

void installDisplayLossHandlers(void* display, const ODDisplayLossRoad& road) {
  installed = road;
  if (!display) return;
  XSetIOErrorHandler(onIOError);
  XSetIOErrorExitHandler(static_cast<_XDisplay*>(display), onIOErrorExit, nullptr);
}

}  // namespace od
