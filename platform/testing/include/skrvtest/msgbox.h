// Records the message boxes a test causes and answers them from a script,
// in place of real dialogs.
#pragma once
#include <deque>
#include <mutex>
#include <vector>

#include "ruvo_msgbox.h"

namespace skrvtest {

class MessageBoxRecorder {
  public:
    // Installs the message-box test hook for the recorder's lifetime.
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    // The next shown box answers this (wxOK, wxYES, wxNO, wxCANCEL), in
    // order; without a scripted answer a box answers as its default button.
    void pushAnswer(int answer);
    // Every call so far, hidden ones included, in order.
    std::vector<ruvoMessageBoxCall> calls() const;
    size_t count() const;

  private:
    int record(const ruvoMessageBoxCall &call);
    mutable std::mutex m_lock;
    std::vector<ruvoMessageBoxCall> m_calls;
    std::deque<int> m_answers;
};

}  // namespace skrvtest
