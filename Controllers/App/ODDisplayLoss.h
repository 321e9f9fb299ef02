// The toolkit's display connection can break under the program (the X server ends before
// the session tells the program to end). Xlib then calls its I/O error handler on the
// thread that met the broken connection, and by default ends the program with exit()
// there, while the main thread may still be writing the unsaved work, or before it began.
// The handlers here have the main thread keep the work and let no other thread end the
// program before it is kept.
#pragma once

#include <thread>

namespace od {

struct ODDisplayLossRoad {
  /// Any thread: tells the main thread to keep the work (it may not have met the broken
  /// connection yet). Only calls a signal handler may make.
  void (*askMainThread)() = nullptr;
  /// Main thread: keeps the unsaved work, once among every road that keeps it; no window
  /// may reach Xlib during it (a call there meets the broken connection, and Xlib can
  /// neither go on with that request nor return from it).
  void (*keepOnMainThread)() = nullptr;
  /// Any thread: a keep runs / has ended.
  bool (*keeping)() = nullptr;
  bool (*kept)() = nullptr;
  std::thread::id mainThread;
  /// The seconds another thread waits for the keep before it ends the program itself.
  unsigned boundSeconds = 10;
};

/// Installs the handlers on Xlib's display (a `Display*`; when null only the road is taken).
void installDisplayLossHandlers(void* display, const ODDisplayLossRoad& road);

/// What Xlib's I/O error handler does, on the thread that met the broken connection: the
/// main thread keeps the work there (Xlib's exit handler then ends the program, through
/// endAfterDisplayLoss); another thread waits for the main thread's keep, bounded, and
/// never returns.
void displayConnectionBroke();
/// What Xlib's exit handler does after it: false while the main thread keeps the work
/// (Xlib goes on), true otherwise.
bool endsAfterBrokenConnection();
/// Ends the program with status 1 once the display went and the work was kept: the
/// output flushed, no destructor of a static object run (they would reach for the
/// display), no exit handler.
[[noreturn]] void endAfterDisplayLoss();

}  // namespace od
