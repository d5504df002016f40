// The CSV trace log: one record per marking run, appended to the file the
// project names. Fields are quoted with embedded quotes doubled, so that a
// name or a text with a comma or a quote cannot shift the columns.
#include <cstdio>
#include <ctime>

#include "marking/links/factoryLinks.h"
#include "marking/links/factoryLinksInternal.h"
#include "model/projectData.h"

time_t (*TraceLog::now)() = [] { return std::time(nullptr); };

namespace {

std::string quoted(const wxString &text, size_t maxChars) {
    std::string out = "\"";
    for (char c : linkAscii(text, maxChars)) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

void TraceLog::setFileName(const uint8_t *field) { setFileName(readTextField(field, 700)); }

void TraceLog::setFileName(const wxString &name) {
    m_fileName = linkAscii(name, 350);
    if (m_fileName.empty()) m_buffer.clear();
}

void TraceLog::setMachineName(const uint8_t *field) {
    const wxString name = readTextField(field, 256);
    m_machineName = linkAscii(name, 128);
    setLinkMachineName(name);
}

void TraceLog::append(const std::string &piece) {
    // A piece that does not fit is dropped whole: half a field would break the row.
    if (m_buffer.size() + piece.size() < kBufferSize) m_buffer += piece;
}

void TraceLog::flush() {
    if (m_buffer.empty()) return;
    if (FILE *f = std::fopen(m_fileName.c_str(), "a+")) {
        std::fprintf(f, "%s\r", m_buffer.c_str());
        std::fclose(f);
    }
    m_buffer.clear();
}

void TraceLog::record(int state) {
    if (m_fileName.empty()) return;
    if (state == LINK_STATE_MARKING) {
        if (!m_buffer.empty()) return;
        const time_t t = now();
        struct tm local;
        localtime_r(&t, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "\"%F %T\",", &local);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%lld,", static_cast<long long>(t));
        append(std::string(stamp) + seconds);
    } else if (state == LINK_STATE_IDLE || state == LINK_STATE_READY) {
        flush();
    }
}

void TraceLog::writeProjectName(const wxString &name) {
    if (m_fileName.empty()) return;
    flush();
    append(quoted(name, kBufferSize) + ",");
    flush();
}

void TraceLog::addTraceData(const wxString &name, const wxString &value) {
    if (m_fileName.empty()) return;
    append(quoted(name, kBufferSize) + "," + quoted(value, kBufferSize) + ",");
}

void TraceLog::newRow() {
    if (m_fileName.empty()) return;
    append("\r,,");
}
