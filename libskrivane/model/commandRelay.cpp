#include "model/commandRelay.h"

#include <atomic>
#include <new>
#include <utility>

#include "model/debug_log.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "model/engine_init_data.h"
#include "model/shellEngineThread.h"

namespace {

// States of a mailbox: waiting in the queue, taken by the GUI thread, done,
// or taken back by its caller (it ran in the caller or not at all).
enum : int { MAILBOX_QUEUED, MAILBOX_RUNNING, MAILBOX_DONE, MAILBOX_TAKEN_BACK };

// Steps in which a waiting caller looks at its result.
constexpr int kWaitStepMs = 100;

thread_local std::thread::id servedThreadId;

// Commands run in the calling thread: it is the GUI thread, or the host
// declared every caller to be one.
bool runsAtOnce() {
    return (engineInitPtr && engineInitPtr->customWxThread) || shellEngineThread().isEngineEventThread();
}

}  // namespace

struct commandRelay::pending {
    command args;
    std::function<int()> work;  // run(); empty for a canvas command
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> state{MAILBOX_QUEUED};
    std::atomic<int> result{-1};
    ruvoSignal *signal = nullptr;

    pending() = default;
    pending(const pending &) = delete;
    pending &operator=(const pending &) = delete;
    ~pending() { ruvo_thread_signal_release(signal); }
};

commandRelay::~commandRelay() {
    std::lock_guard<std::mutex> guard(lock);
    queue.clear();
}

void commandRelay::setHandler(int id, handler fn) {
    std::lock_guard<std::mutex> guard(lock);
    if (fn)
        handlers[id] = std::move(fn);
    else
        handlers.erase(id);
}

void commandRelay::setDefaultHandler(int id, handler fn) {
    std::lock_guard<std::mutex> guard(lock);
    if (fn && handlers.find(id) == handlers.end()) handlers[id] = std::move(fn);
}

bool commandRelay::hasHandler(int id) const {
    std::lock_guard<std::mutex> guard(lock);
    return handlers.find(id) != handlers.end();
}

std::thread::id commandRelay::servedThread() { return servedThreadId; }

int commandRelay::execute(int id, int value, const wxString &text) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    p->args.value = value;
    p->args.text = text;
    writeLog(3, "ExecuteCommand %d %d %s", id, value, text.ToAscii().data());
    return submit(p, true);
}

int commandRelay::execute(int id, const wxString &text) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    p->args.text = text;
    writeLog(3, "ExecuteCommand %d %s", id, text.ToAscii().data());
    return submit(p, true);
}

int commandRelay::execute(int id, entityBase *element) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    p->args.element = element;
    writeLog(3, "ExecuteCommand %d entityBase %p", id, static_cast<void *>(element));
    return submit(p, true);
}

int commandRelay::execute(int id, void *request) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    p->args.request = request;
    writeLog(3, "ExecuteCommand %d void %p", id, request);
    return submit(p, true);
}

int commandRelay::execute(int id, int *valueOut) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    writeLog(3, "ExecuteCommand %d int %p", id, static_cast<void *>(valueOut));
    const int rc = submit(p, true);
    // The output is written before the result, so it is complete here.
    if (valueOut && p->state.load() == MAILBOX_DONE) *valueOut = p->args.value;
    return rc;
}

void commandRelay::executeAsync(int id, entityBase *element, int value) {
    auto p = std::make_shared<pending>();
    p->args.id = id;
    p->args.element = element;
    p->args.value = value;
    writeLog(3, "ExecuteCommandAsync %d entityBase %p %d", id, static_cast<void *>(element), value);
    // Queued whatever the calling thread: the command runs after this call.
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(p);
    }
    if (shellEngineThread().postToEngineThread([this] { runQueued(); })) return;
    // Without a loop nothing else would ever run it.
    if (takeBack(p)) runOne(*p);
}

int commandRelay::run(std::function<int()> fn) {
    auto p = std::make_shared<pending>();
    p->work = std::move(fn);
    return submit(p, true);
}

bool commandRelay::takeBack(const std::shared_ptr<pending> &p) {
    int expected = MAILBOX_QUEUED;
    if (!p->state.compare_exchange_strong(expected, MAILBOX_TAKEN_BACK)) return false;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (*it == p) {
            queue.erase(it);
            break;
        }
    return true;
}

int commandRelay::submit(const std::shared_ptr<pending> &p, bool wait) {
    if (runsAtOnce()) {
        p->state = MAILBOX_RUNNING;
        return runOne(*p);
    }
    if (wait) {
        p->signal = ruvo_thread_signal_create();
        if (!p->signal) return RUVO_ERROR_NO_MEMORY;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(p);
    }
    const bool posted = shellEngineThread().postToEngineThread([this] { runQueued(); });
    // No event loop takes commands (the engine is not started, or its host
    // runs no loop of the engine's): the command runs in the caller, as the
    // engine's other work does then.
    if (!posted && takeBack(p)) return runOne(*p);
    if (!wait) return RUVO_OK;
    // The result decides, not the signal: a time-out only repeats the test.
    while (p->result.load() < 0) {
        ruvo_thread_signal_wait(p->signal, kWaitStepMs);
        if (p->result.load() >= 0) break;
        if (!shellEngineThread().isEngineActive() && takeBack(p)) {
            writeLog(3, "ExecuteCommand %d: the event loop ended before the command ran", p->args.id);
            return RUVO_ERROR_NO_RESOURCES;
        }
    }
    return p->result.load();
}

int commandRelay::runOne(pending &p) {
    const std::thread::id outer = servedThreadId;
    // A command run at once inside another one serves the same thread.
    if (p.caller != std::this_thread::get_id() || outer == std::thread::id()) servedThreadId = p.caller;
    int rc;
    try {
        if (p.work) {
            rc = p.work();
        } else {
            handler fn;
            {
                std::lock_guard<std::mutex> guard(lock);
                auto it = handlers.find(p.args.id);
                if (it != handlers.end()) fn = it->second;
            }
            if (fn) {
                rc = fn(p.args);
            } else {
                // An id nobody handles must not leave its caller waiting.
                writeLog(5, "ExecuteCommand %d: no such canvas command", p.args.id);
                rc = RUVO_ERROR_INVALID_INPUT;
            }
        }
    } catch (const std::bad_alloc &) {
        rc = RUVO_ERROR_NO_MEMORY;
    } catch (...) {
        rc = RUVO_ERROR_UNDEFINED;
    }
    servedThreadId = outer;
    if (rc < 0) rc = RUVO_ERROR_UNDEFINED;
    p.result.store(rc);
    p.state.store(MAILBOX_DONE);
    ruvo_thread_signal_send(p.signal);
    return rc;
}

void commandRelay::runQueued() {
    for (;;) {
        std::shared_ptr<pending> p;
        {
            std::lock_guard<std::mutex> guard(lock);
            while (!queue.empty() && !p) {
                p = queue.front();
                queue.pop_front();
                int expected = MAILBOX_QUEUED;
                if (!p->state.compare_exchange_strong(expected, MAILBOX_RUNNING)) p.reset();
            }
        }
        if (!p) return;
        runOne(*p);
    }
}

commandRelay &canvasCommandRelay() {
    static commandRelay relay;
    return relay;
}
