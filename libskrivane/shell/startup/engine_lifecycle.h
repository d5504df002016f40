// Start modes, the engine's own GUI thread, the start-up sequence and the
// shutdown.
#pragma once

#include <functional>

struct engineInitData;

// Picks the start mode and runs the start-up sequence in the thread that owns
// the event loop; returns its result (1, 7, 9, 11 or a step's code).
int launchEngine();
// The start-up sequence; sets startupDone on every way out.
int runStartup();
// Ends everything the start-up built; safe when nothing was started.
void shutdownEngine();
// A call of the exported interface that comes while an exit runs waits until
// the exit has ended, so that it answers as after the exit instead of acting
// on an engine that is going. The exit's own thread and the thread of the
// engine's event loop (which the exit may use) go on at once.
void waitForRunningExit();
// The event loop that carries the engine runs (own thread or wxWidgets host),
// or a host-window start is up.
bool isEngineActive();
// A start has ended well, no exit came since, and the engine's event loop
// still runs: a further start is refused.
bool isEngineRunning();
// Creates the engine's init record when there is none; false when memory is
// short. The record is created and released under the lock isEngineActive
// reads it with.
bool ensureEngineInitRecord();
// Clears startupDone (every start call does).
void clearStartupDone();

// The engine's frame was closed: tell the host (SKRV_EVENT_ENGINE_ENDED) and
// end the engine's own loop (or a wxWidgets host's main loop given with the
// "wxApp" key). Never ends the process. GUI thread only.
void endEngineFromFrame();

// Runs fn in the thread that owns the engine's event loop and waits for it;
// at once when the caller is that thread or the engine has no loop of its own.
void runInEngineThread(const std::function<void()> &fn);
// The caller is the thread of the engine's event loop: the engine's own GUI
// thread, or the main thread of a wxWidgets host or of a host-window start.
bool isEngineEventThread();
// Queues fn to the thread of the engine's event loop and returns at once;
// false (fn dropped) when no loop runs there to take it.
bool postToEngineThread(std::function<void()> fn);
