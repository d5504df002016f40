// The element model's events reach the host as result events. Registered at
// load time, so that every event the model raises, from the first start-up
// step on, takes the host's callback, in the engine and in any program that
// links the model alone.
#include "model/modelEvents.h"
#include "model/result_callback.h"

namespace {

struct modelEventLink {
    modelEventLink() { setModelEventSink(&callResultCallback); }
} registerModelEventLink;

}  // namespace
