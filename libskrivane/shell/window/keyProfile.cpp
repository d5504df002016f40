/*
 * Keeps the keyboard shortcuts of the menu commands as a list of bindings, moves them to and from
 * the configuration, and writes them back into the menu labels. The commands come from the menu
 * bar; a stored profile is laid over them through setShortcut, which ignores ids the bar does not
 * have and keeps a key from belonging to two commands. Shortcuts are compared as plain text, which
 * works because they enter the list in the toolkit's own spelling. The panel edits its own copy,
 * and the menu changes only when that copy has been saved.
 */
#include "shell/window/keyProfile.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include "model/resource_bundle.h"

namespace {

// idFromKey skips this prefix by its length of 4, so the two must change together.
const char *const BIND_PREFIX = "bind";

// Walks the menu depth first. A submenu contributes its items but gets no binding itself, and
// separators are passed over.
void collect(wxMenu *menu, std::vector<keyBinding> &out) {
    for (wxMenuItem *item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            collect(item->GetSubMenu(), out);
            continue;
        }
        if (item->IsSeparator()) continue;
        keyBinding b;
        b.id = item->GetId();
        b.name = item->GetItemLabelText();
        b.description = item->GetHelp();
        // GetAccel hands over a new object that the caller owns, hence the delete.
        if (wxAcceleratorEntry *accel = item->GetAccel()) {
            b.shortcuts.Add(accel->ToString());
            delete accel;
        }
        out.push_back(b);
    }
}

// The id from an entry key "bind<id>-type<type>"; 0 when it is none.
int idFromKey(const wxString &key) {
    // For "bind5001-type4660" the rest is "5001-type4660"; the part before the first dash gives
    // 5001. The entries "name" and "desc" lack the prefix and yield 0, which makes load skip them.
    // Only positive ids count, and the number after "type" is not compared.
    if (!key.StartsWith(BIND_PREFIX)) return 0;
    const wxString rest = key.Mid(4);
    long id = 0;
    if (!rest.BeforeFirst('-').ToLong(&id) || !rest.AfterFirst('-').StartsWith("type")) return 0;
    return id > 0 && id < 0x7FFFFFFF ? static_cast<int>(id) : 0;
}

}  // namespace

wxString normaliseShortcut(const wxString &text) {
    wxAcceleratorEntry entry;
    // Parsing and printing through the toolkit gives one spelling per key, so "ctrl-n" and
    // "Ctrl+N" become equal texts.
    if (text.empty() || !entry.FromString(text)) return wxString();
    return entry.ToString();
}

KeyProfile KeyProfile::fromMenuBar(wxMenuBar *bar) {
    KeyProfile profile;
    if (!bar) return profile;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) collect(bar->GetMenu(i), profile.list);
    return profile;
}

// The pointer leads into the vector and holds only until bindings are added or the list is
// replaced.
keyBinding *KeyProfile::find(int id) {
    for (keyBinding &b : list)
        if (b.id == id) return &b;
    return nullptr;
}

bool KeyProfile::load(wxConfigBase *config, const wxString &group) {
    if (!config || !config->HasGroup(group)) return false;
    // The current path belongs to the configuration object, which other code shares, so it is put
    // back before either return below.
    const wxString oldPath = config->GetPath();
    config->SetPath("/" + group);
    std::vector<keyBinding> loaded;
    config->Read("name", &name, name);
    config->Read("desc", &description, description);
    wxString key;
    long cookie = 0;
    for (bool more = config->GetFirstEntry(key, cookie); more; more = config->GetNextEntry(key, cookie)) {
        const int id = idFromKey(key);
        if (!id) continue;
        wxString value;
        if (!config->Read(key, &value)) continue;
        // Empty fields must be kept, because the position tells what a field is. "New||Ctrl+N|"
        // gives "New", "", "Ctrl+N" and ""; without the empty ones the shortcut would be taken for
        // the description. The last empty field normalises to nothing and is dropped.
        wxArrayString fields = wxStringTokenize(value, "|", wxTOKEN_RET_EMPTY_ALL);
        keyBinding b;
        b.id = id;
        if (fields.size() > 0) b.name = fields[0];
        if (fields.size() > 1) b.description = fields[1];
        for (size_t i = 2; i < fields.size(); ++i) {
            const wxString shortcut = normaliseShortcut(fields[i]);
            if (!shortcut.empty()) b.shortcuts.Add(shortcut);
        }
        loaded.push_back(b);
    }
    config->SetPath(oldPath);
    // The bindings held so far are replaced only when at least one was read.
    if (loaded.empty()) return false;
    list = loaded;
    return true;
}

bool KeyProfile::save(wxConfigBase *config, const wxString &group) const {
    if (!config) return false;
    // Deleting the group first keeps entries of commands no longer in the list from surviving.
    config->DeleteGroup("/" + group);
    const wxString oldPath = config->GetPath();
    config->SetPath("/" + group);
    bool ok = config->Write("name", name) && config->Write("desc", description);
    for (const keyBinding &b : list) {
        // A command without a shortcut is stored too, as "New|Create a file|". Loading it gives an
        // empty shortcut list, and this is how a key the user removed stays removed although the
        // menu defines one.
        wxString value = b.name + "|" + b.description + "|";
        for (const wxString &s : b.shortcuts) value += s + "|";
        // The write stands before "&& ok" so that the remaining entries are still attempted after
        // one has failed. Flush below stands first for the same reason.
        ok = config->Write(wxString::Format("%s%d-type%d", BIND_PREFIX, b.id, KEY_PROFILE_MENU_TYPE), value) && ok;
    }
    config->SetPath(oldPath);
    return config->Flush() && ok;
}

void KeyProfile::applyTo(wxMenuBar *bar) const {
    if (!bar) return;
    for (const keyBinding &b : list) {
        wxMenuItem *item = bar->FindItem(b.id);
        if (!item || item->IsSubMenu()) continue;
        // In a menu label a tab separates the text from the accelerator. "&New\tCtrl+N" is cut to
        // "&New" and the profile's key appended; with no shortcut the item is left without an
        // accelerator.
        wxString label = item->GetItemLabel().BeforeFirst('\t');
        if (!b.shortcuts.empty()) label += "\t" + b.shortcuts[0];
        item->SetItemLabel(label);
    }
}

bool KeyProfile::setShortcut(int id, const wxString &shortcut) {
    keyBinding *b = find(id);
    if (!b) return false;
    if (shortcut.empty()) {
        b->shortcuts.clear();
        return true;
    }
    // The text is checked before anything is changed, so a bad one leaves all bindings as they
    // were.
    const wxString normal = normaliseShortcut(shortcut);
    if (normal.empty()) return false;
    // One key, one command: whoever had it before loses it.
    for (keyBinding &other : list) {
        const int at = other.shortcuts.Index(normal);
        if (at != wxNOT_FOUND) other.shortcuts.RemoveAt(at);
    }
    b->shortcuts.clear();
    b->shortcuts.Add(normal);
    return true;
}

wxString KeyProfile::shortcutOf(int id) const {
    for (const keyBinding &b : list)
        if (b.id == id) return b.shortcuts.empty() ? wxString() : b.shortcuts[0];
    return wxString();
}

int KeyProfile::commandWithShortcut(const wxString &shortcut) const {
    const wxString normal = normaliseShortcut(shortcut);
    if (normal.empty()) return 0;
    for (const keyBinding &b : list)
        if (b.shortcuts.Index(normal) != wxNOT_FOUND) return b.id;
    return 0;
}

void loadKeyProfile(wxMenuBar *bar, wxWindow *) {
    if (!bar) return;
    // Starting from the bar and laying the stored keys over it also copes with swaps. If A has
    // Ctrl+A and B has Ctrl+B, and the profile exchanges them, A first takes Ctrl+B from B, then B
    // gets Ctrl+A, which is free by then. A command missing from the profile still loses its key
    // if a stored one claims it.
    KeyProfile profile = KeyProfile::fromMenuBar(bar);
    KeyProfile stored;
    if (!stored.load(wxConfigBase::Get(), "MainMenu")) return;
    // Commands the stored profile does not know keep their own keys.
    for (const keyBinding &b : stored.bindings()) profile.setShortcut(b.id, b.shortcuts.empty() ? "" : b.shortcuts[0]);
    profile.applyTo(bar);
}

KeyProfilePanel::KeyProfilePanel(wxWindow *parent, wxMenuBar *bar)
    : wxPanel(parent, wxID_ANY), menuBar(bar), edited(KeyProfile::fromMenuBar(bar)) {
    // The same overlay as in loadKeyProfile, but into the panel's copy; the bar is not touched
    // here.
    KeyProfile stored;
    if (stored.load(wxConfigBase::Get(), "MainMenu"))
        for (const keyBinding &b : stored.bindings())
            edited.setShortcut(b.id, b.shortcuts.empty() ? "" : b.shortcuts[0]);

    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(360, 240),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    list->AppendColumn(translate("Command"), wxLIST_FORMAT_LEFT, 220);
    list->AppendColumn(translate("Shortcut"), wxLIST_FORMAT_LEFT, 120);
    keyField = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    keyField->SetHint(translate("Press the new keys here"));
    // The hint says what to do; cut at the field's edge it said nothing. The
    // entry's frame and padding are not known before it is shown: room for
    // them is kept beside the text.
    keyField->SetMinSize(wxSize(keyField->GetTextExtent(keyField->GetHint()).x + 28, -1));
    keyField->Bind(wxEVT_KEY_DOWN, &KeyProfilePanel::onKeyDown, this);
    auto *assign = new wxButton(this, wxID_ANY, translate("Assign"));
    auto *remove = new wxButton(this, wxID_ANY, translate("Remove"));
    assign->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { assignToSelection(); });
    remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { removeFromSelection(); });

    auto *keys = new wxBoxSizer(wxHORIZONTAL);
    keys->Add(new wxStaticText(this, wxID_ANY, translate("New shortcut")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    keys->Add(keyField, 1, wxRIGHT, 6);
    keys->Add(assign, 0, wxRIGHT, 6);
    keys->Add(remove, 0);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(list, 1, wxEXPAND | wxALL, 6);
    top->Add(keys, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    SetSizer(top);
    fillList();
}

void KeyProfilePanel::setProfile(const KeyProfile &profile) {
    // Only the first shortcut of each binding is taken over, and ids that are not on the menu bar
    // are refused by setShortcut.
    for (const keyBinding &b : profile.bindings()) edited.setShortcut(b.id, b.shortcuts.empty() ? "" : b.shortcuts[0]);
    fillList();
}

void KeyProfilePanel::fillList() {
    // Rebuilding the rows loses the selection, so callers that act on the selected command select
    // it again afterwards. The command id travels as item data, which is how a row leads back to
    // its binding.
    list->DeleteAllItems();
    long row = 0;
    for (const keyBinding &b : edited.bindings()) {
        const long at = list->InsertItem(row++, b.name);
        list->SetItem(at, 1, b.shortcuts.empty() ? wxString() : b.shortcuts[0]);
        list->SetItemData(at, b.id);
    }
}

int KeyProfilePanel::selectedCommand() const {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // 0 stands for no selection, and the callers treat it so.
    return row < 0 ? 0 : static_cast<int>(list->GetItemData(row));
}

bool KeyProfilePanel::selectCommand(int id) {
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (static_cast<int>(list->GetItemData(row)) == id) {
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            list->EnsureVisible(row);
            return true;
        }
    return false;
}

void KeyProfilePanel::setKeyText(const wxString &text) { keyField->ChangeValue(text); }

bool KeyProfilePanel::assignToSelection() {
    const int id = selectedCommand();
    // An empty key field is accepted: setShortcut then clears the command's keys and returns true,
    // so assigning works like removing.
    if (!id || !edited.setShortcut(id, keyField->GetValue())) return false;
    fillList();
    selectCommand(id);
    return true;
}

void KeyProfilePanel::removeFromSelection() {
    const int id = selectedCommand();
    if (!id) return;
    edited.setShortcut(id, wxString());
    fillList();
    selectCommand(id);
}

bool KeyProfilePanel::save(wxConfigBase *config) {
    // The menu follows only after a successful write; on failure the bar keeps its keys and the
    // edits stay in the panel.
    if (!edited.save(config, "MainMenu")) return false;
    edited.applyTo(menuBar);
    return true;
}

void KeyProfilePanel::onKeyDown(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    // A modifier alone is no shortcut yet; Tab still moves the focus.
    if (code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL) return;
    // Skip passes the event on to the toolkit, which moves the focus. Other keys are not passed
    // on, so the field shows the shortcut's name and not the typed character. Shift+Tab has a
    // modifier and is taken as a shortcut.
    if (code == WXK_TAB && !event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // The modifier bits of key events and accelerators have the same values for Alt, Ctrl and
    // Shift, so they pass unchanged: Ctrl is 2 and Shift 4, and 6 with N shows "Ctrl+Shift+N". The
    // mask drops other modifiers.
    wxAcceleratorEntry entry(event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT), code);
    keyField->ChangeValue(entry.ToString());
}
