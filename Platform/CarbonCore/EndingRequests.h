#pragma once
// The requests to end the program (SIGTERM at logout or from a process manager, SIGINT,
// SIGHUP) are taken by a thread of their own, with the signals blocked in every thread:
// the action a library sets for them (a scanner driver's reader thread sets its own)
// can then neither take a request away nor end the program before its work is kept.

namespace od {

/// Blocks the requests in the calling thread and every thread it starts from now on:
/// call it first in main, before any thread is made. Children started by a fork get the
/// plain mask back (spawned ones take it through their attributes).
void blockEndingRequests();

/// Starts the thread that waits for the first request. It calls `heard` once, on that
/// thread, with the signal; if the program still runs `boundSeconds` later it ends it with
/// the request's signal (after removing the file `removedAtEnd`, when given). False when
/// the thread could not be made (the requests are then unblocked in the calling thread
/// and end the program as they would have).
bool listenForEndingRequests(void (*heard)(int signal), unsigned boundSeconds, const char* removedAtEnd);

/// Ends the program as the request's signal would have (SIGTERM when none came), the file
/// given to listenForEndingRequests removed first. Only calls a signal handler may make.
[[noreturn]] void endWithRequestSignal();

}  // namespace od
