/*
 * Keeps the sink in one atomic pointer shared by all callers.
 */
#include "model/modelEvents.h"

#include <atomic>

namespace {

std::atomic<modelEventSink> registeredSink{nullptr};

}  // namespace

void setModelEventSink(modelEventSink sink) { registeredSink.store(sink); }

void notifyModelEvent(int event, int a, int b, int c, int d, double e, void *p) {
    // Loading once keeps a concurrent clear from nulling the pointer between test and call.
    if (modelEventSink sink = registeredSink.load()) sink(event, a, b, c, d, e, p);
}
