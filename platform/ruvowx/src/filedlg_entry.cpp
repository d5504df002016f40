#include "filedlg_entry.h"

#include <dlfcn.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/dialog.h>

#include <cstring>

namespace {

// GTK is in the process through wxWidgets; its entries are looked up rather
// than linked, so the platform library needs no GTK development files.
template <typename T>
T gtkEntry(const char *name) {
    return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

typedef void (*callbackFn)(void *, void *);
typedef int (*keyHandlerFn)(void *, void *, void *);

struct gtkCalls {
    void (*forall)(void *, callbackFn, void *) = gtkEntry<decltype(forall)>("gtk_container_forall");
    unsigned long (*containerType)() = gtkEntry<decltype(containerType)>("gtk_container_get_type");
    int (*isA)(void *, unsigned long) = gtkEntry<decltype(isA)>("g_type_check_instance_is_a");
    const char *(*typeName)(void *) = gtkEntry<decltype(typeName)>("g_type_name_from_instance");
    void *(*getCompletion)(void *) = gtkEntry<decltype(getCompletion)>("gtk_entry_get_completion");
    void (*setCompletion)(void *, void *) = gtkEntry<decltype(setCompletion)>("gtk_entry_set_completion");
    void *(*ref)(void *) = gtkEntry<decltype(ref)>("g_object_ref");
    void (*unref)(void *) = gtkEntry<decltype(unref)>("g_object_unref");
    unsigned long (*connect)(void *, const char *, void (*)(), void *, void *, int) =
        gtkEntry<decltype(connect)>("g_signal_connect_data");
    int (*keyval)(const void *, unsigned *) = gtkEntry<decltype(keyval)>("gdk_event_get_keyval");
    int (*state)(const void *, unsigned *) = gtkEntry<decltype(state)>("gdk_event_get_state");
    const char *(*text)(void *) = gtkEntry<decltype(text)>("gtk_entry_get_text");
    void *(*toplevel)(void *) = gtkEntry<decltype(toplevel)>("gtk_widget_get_toplevel");
    char *(*folder)(void *) = gtkEntry<decltype(folder)>("gtk_file_chooser_get_current_folder");
    void (*gfree)(void *) = gtkEntry<decltype(gfree)>("g_free");

    bool complete() const {
        return forall && containerType && isA && typeName && getCompletion && setCompletion && ref && unref &&
               connect && keyval && state && text && toplevel && folder && gfree;
    }
};

const gtkCalls &gtk() {
    static const gtkCalls calls;
    return calls;
}

// Attaching the completion again takes its list down and puts its key
// handler behind those connected before.
void reattachCompletion(void *entry) {
    const gtkCalls &g = gtk();
    void *completion = g.getCompletion(entry);
    if (!completion) return;
    g.ref(completion);
    g.setCompletion(entry, nullptr);
    g.setCompletion(entry, completion);
    g.unref(completion);
}

struct typedAnswer {
    wxDialog *dialog;
    wxString *typed;
};

// Whether the user went into the completion list with the arrow keys since
// the text last changed: Return then takes the name chosen in the list.
const char *const kBrowsingKey = "skrv-completion-browsed";

void textChanged(void *entry, void *) {
    auto setData = gtkEntry<void (*)(void *, const char *, void *)>("g_object_set_data");
    if (setData) setData(entry, kBrowsingKey, nullptr);
}

// The name field takes a Return pressed right after the last key of a typed
// path for its completion, which is still busy with the folder typed: the
// dialog stayed open until Return was pressed again. Return with a name
// typed (not one chosen in the completion list) therefore takes the list
// down and answers the dialog with the path typed, which the caller reads
// from *typed. A folder or an empty field is left to the dialog, which
// opens the folder or refuses.
int keyPressed(void *entry, void *event, void *data) {
    auto *answer = static_cast<typedAnswer *>(data);
    const gtkCalls &g = gtk();
    unsigned key = 0, state = 0;
    if (!g.keyval(event, &key)) return 0;
    g.state(event, &state);
    auto setData = gtkEntry<void (*)(void *, const char *, void *)>("g_object_set_data");
    auto getData = gtkEntry<void *(*)(void *, const char *)>("g_object_get_data");
    if (!setData || !getData) return 0;
    constexpr unsigned up = 0xff52, down = 0xff54, pageUp = 0xff55, pageDown = 0xff56, kpUp = 0xff97,
                       kpDown = 0xff99, kpPageUp = 0xff9a, kpPageDown = 0xff9b;
    if (key == up || key == down || key == pageUp || key == pageDown || key == kpUp || key == kpDown ||
        key == kpPageUp || key == kpPageDown) {
        setData(entry, kBrowsingKey, entry);
        return 0;
    }
    constexpr unsigned returnKey = 0xff0d, kpEnter = 0xff8d, isoEnter = 0xfe34;
    constexpr unsigned modifiers = 0x1 | 0x4 | 0x8;  // Shift, Control, Alt
    if ((key != returnKey && key != kpEnter && key != isoEnter) || (state & modifiers)) return 0;
    if (getData(entry, kBrowsingKey)) return 0;
    const wxString text = wxString::FromUTF8(g.text(entry));
    if (text.empty() || text.EndsWith("/")) return 0;
    wxString path = text;
    if (path.StartsWith("~/")) path = wxGetHomeDir() + path.Mid(1);
    else if (!path.StartsWith("/")) {
        char *folder = g.folder(g.toplevel(entry));
        if (!folder) return 0;
        path = wxString::FromUTF8(folder) + "/" + path;
        g.gfree(folder);
    }
    wxFileName name(path);
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    path = name.GetFullPath();
    if (wxDirExists(path) || !wxDirExists(name.GetPath())) return 0;
    reattachCompletion(entry);
    // Not through the toolkit's accept, which asks the busy completion
    // again and drops the answer.
    *answer->typed = path;
    answer->dialog->EndModal(wxID_OK);
    return 1;
}

void forgetAnswer(void *data, void *) { delete static_cast<typedAnswer *>(data); }

void *findNameField(void *widget) {
    const gtkCalls &g = gtk();
    const char *type = g.typeName(widget);
    if (type && std::strcmp(type, "GtkFileChooserEntry") == 0) return widget;
    if (!g.isA(widget, g.containerType())) return nullptr;
    struct search {
        void *found = nullptr;
        static void visit(void *child, void *data) {
            auto *s = static_cast<search *>(data);
            if (!s->found) s->found = findNameField(child);
        }
    } s;
    g.forall(widget, &search::visit, &s);
    return s.found;
}

}  // namespace

void ruvoReturnSavesTypedName(wxDialog *dialog, wxString *typed) {
    const gtkCalls &g = gtk();
    void *widget = dialog ? static_cast<void *>(dialog->GetHandle()) : nullptr;
    if (!widget || !g.complete()) return;
    void *entry = findNameField(widget);
    if (!entry) return;
    g.connect(entry, "key-press-event", reinterpret_cast<void (*)()>(&keyPressed), new typedAnswer{dialog, typed},
              reinterpret_cast<void *>(&forgetAnswer), 0);
    g.connect(entry, "changed", reinterpret_cast<void (*)()>(&textChanged), nullptr, nullptr, 0);
    // The completion's own key handler was connected when the field was
    // made; attached again it comes after the one above.
    reattachCompletion(entry);
}
