#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "dialog_registry.h"
#include "ruvo_dataproc.h"
#include "ruvo_msgdlg.h"

namespace ruvowx {
namespace {

std::mutex g_lock;
// Open boxes per live engine, the newest last (a box may open while
// another one waits in a nested modal loop).
std::map<const ruvoDataProcessingBase *, std::vector<ruvoMessageDialog *>> g_engines;

}  // namespace

void registerEngine(ruvoDataProcessingBase *engine) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_engines[engine];
}

void unregisterEngine(ruvoDataProcessingBase *engine) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_engines.find(engine);
    if (it == g_engines.end()) return;
    // Each box is still in its modal loop (it is detached before its dialog
    // is destroyed, under this lock), so queuing its end is safe.
    for (ruvoMessageDialog *dialog : it->second) dialog->cancelDialogue();
    g_engines.erase(it);
}

void attachDialog(ruvoDataProcessingBase *engine, ruvoMessageDialog *dialog) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_engines.find(engine);
    if (it != g_engines.end()) it->second.push_back(dialog);
}

void detachDialog(ruvoDataProcessingBase *engine, ruvoMessageDialog *dialog) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_engines.find(engine);
    if (it == g_engines.end()) return;
    auto &open = it->second;
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}

bool hasDialog(const ruvoDataProcessingBase *engine) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_engines.find(engine);
    return it != g_engines.end() && !it->second.empty();
}

bool confirmDialog(ruvoDataProcessingBase *engine) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_engines.find(engine);
    if (it == g_engines.end() || it->second.empty()) return false;
    return it->second.back()->confirmDialogue();
}

}  // namespace ruvowx

ruvoDataProcessingBase::ruvoDataProcessingBase() : m_dialogMutex(ruvo_thread_mutex_create()) {
    ruvowx::registerEngine(this);
}

ruvoDataProcessingBase::~ruvoDataProcessingBase() {
    ruvowx::unregisterEngine(this);
    ruvo_thread_mutex_release(m_dialogMutex);
}

bool ruvoDataProcessingBase::isMessageDialogOpen() const { return ruvowx::hasDialog(this); }

bool ruvoDataProcessingBase::confirmMessageDialog() { return ruvowx::confirmDialog(this); }
