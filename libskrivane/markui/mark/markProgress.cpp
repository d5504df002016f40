// The Progress page's bookkeeping (see markProgress.h).
#include "markui/mark/markProgress.h"

#include <cmath>
#include <ctime>

#include "markui/mark/markLoops.h"
#include "model/resource_bundle.h"

// Turns progress messages into the texts and gauge values the page copies. apply stores what a
// message carries, then resets, updates, ends or starts the display. A start records the time and
// total that later updates need for their estimates. A reset must come before the next start,
// because a leftover count or text would make it an update.
markProgressDisplay::markProgressDisplay() {
    nowSeconds = [] { return int64_t(std::time(nullptr)); };
    m_view.slice = m_view.elapsed = m_view.estimated = m_view.remaining = m_view.pauseStatus = "---";
}

markProgressDisplay::view markProgressDisplay::apply(int total, int current, const wxString &text, bool hidden) {
    if (total > 0) m_total = total;
    if (current > 0) m_current = current;
    if (!text.empty()) m_text = text;
    m_view.changed = m_view.gaugeChanged = m_view.clearPaused = false;
    m_view.percentEvent = -1;
    // Hidden messages skip the start below as well, so later updates show no times until a start
    // arrives with the page present.
    if (hidden) return m_view;
    if (total == 0 && current == 0) {
        m_text.clear();
        m_view.percentEvent = 0;
        m_view.slice = m_view.elapsed = m_view.estimated = m_view.remaining = m_view.pauseStatus = "---";
        m_view.gaugeValue = 0;
        m_view.buttonsEnabled = false;
        m_view.changed = m_view.gaugeChanged = true;
        m_total = m_current = 0;
        m_startTotal = 0;
    } else if (m_current > 0 || !m_text.empty()) {
        const int64_t now = nowSeconds();
        // Refreshes at most once per clock second; counts from skipped messages are already
        // stored.
        if (m_startTotal != 0 && now != m_lastUpdate) {
            m_lastUpdate = now;
            const double elapsed = double(now - m_startTime);
            // After 30 s with 50 of 200 done this gives 120 s, leaving 90. Before the first count,
            // one step is assumed done.
            const double estimated = m_current > 0 ? elapsed * m_startTotal / m_current : elapsed * m_startTotal;
            m_view.slice = m_text.empty() ? wxString::Format("%d / %d", m_current, m_total)
                                          : wxString::Format("%d / %d (%s)", m_current, m_total, m_text);
            m_view.elapsed = formatDuration(unsigned(elapsed));
            m_view.estimated = formatDuration(unsigned(estimated));
            m_view.remaining = formatDuration(unsigned(estimated > elapsed ? estimated - elapsed : 0));
            if (m_total > 0) m_view.gaugeRange = m_total;
            m_view.gaugeValue = m_current;
            m_view.changed = m_view.gaugeChanged = true;
        }
    } else if (total < 0) {
        m_view.gaugeValue = m_view.gaugeRange;
        m_view.gaugeChanged = true;
    } else if (total > 0) {
        m_view.percentEvent = int(std::lround(double(current) * 100.0 / total));
        m_startTime = nowSeconds();
        m_startTotal = total;
        m_view.gaugeRange = total;
        m_view.buttonsEnabled = true;
        m_view.clearPaused = true;
        m_view.pauseStatus = translate("Running");
        m_view.changed = m_view.gaugeChanged = true;
    }
    return m_view;
}
