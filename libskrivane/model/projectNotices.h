// What the readers and editors below the windows tell them about the open
// project: that it now differs from its file, and which file was imported
// last (a bug report carries it). The rooms that keep the saved state and the
// bug report install the hooks when the engine loads; an empty hook drops
// the notice.
#pragma once

class wxString;

struct projectNoticeHooks {
    void (*changed)();
    void (*lastImportFile)(const wxString &path);
};
projectNoticeHooks &projectNotices();

// The open project now differs from its file (closing asks to save).
void markProjectChanged();
// path is about to be read: a file that fails or crashes its reader is the
// one a bug report needs most.
void noteLastImportFile(const wxString &path);
