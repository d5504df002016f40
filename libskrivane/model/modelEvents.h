// Events the element model reports to the host as result events. The
// model's own code does not call the host: the link to the result events
// (modelEventLink.cpp) registers one sink at load time, and a test may put
// its own sink in its place.
#pragma once

typedef void (*modelEventSink)(int event, int a, int b, int c, int d, double e, void *p);

// Registers sink (null clears: events are then dropped).
void setModelEventSink(modelEventSink sink);
// Passes one event to the registered sink, in the caller's thread.
void notifyModelEvent(int event, int a, int b, int c, int d, double e, void *p);
