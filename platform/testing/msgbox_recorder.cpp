/*
 * Captures message box calls through a test hook and answers them from a queue, with one mutex
 * guarding both lists.
 */
#include "skrvtest/msgbox.h"

namespace skrvtest {

// The hook holds this, so the recorder must stay in place until its destructor clears the hook.
MessageBoxRecorder::MessageBoxRecorder() {
    ruvoMessageBoxSetTestHook([this](const ruvoMessageBoxCall &call) { return record(call); });
}

MessageBoxRecorder::~MessageBoxRecorder() { ruvoMessageBoxSetTestHook(nullptr); }

void MessageBoxRecorder::pushAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(answer);
}

std::vector<ruvoMessageBoxCall> MessageBoxRecorder::calls() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

size_t MessageBoxRecorder::count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls.size();
}

int MessageBoxRecorder::record(const ruvoMessageBoxCall &call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
    // A call that was not shown is recorded but leaves the queue untouched.
    if (!call.shown || m_answers.empty()) return ruvoMessageBoxDefaultAnswer(call.style);
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

}  // namespace skrvtest
