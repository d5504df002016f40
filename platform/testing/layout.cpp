// The layout rule of skrvtest/layout.h.
#include "skrvtest/layout.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/treectrl.h>
#include <wx/toplevel.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "ruvo_controls.h"

namespace skrvtest {

namespace {

std::string utf8(const wxString &s) { return s.utf8_string(); }

std::string className(const wxWindow *w) {
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
    const std::string out = status == 0 && name ? name : typeid(*w).name();
    std::free(name);
    return out;
}

// The text a control shows: its label, or the value of a number field.
wxString shownText(wxWindow *w) {
    if (auto *spin = dynamic_cast<wxSpinCtrl *>(w)) return spin->GetTextValue();
    if (auto *text = dynamic_cast<wxTextCtrl *>(w)) return text->GetValue();
    if (auto *choice = dynamic_cast<wxChoice *>(w)) return choice->GetStringSelection();
    if (auto *combo = dynamic_cast<wxComboBox *>(w)) return combo->GetValue();
    if (auto *label = dynamic_cast<wxStaticText *>(w)) return label->GetLabelText();
    return w->GetLabel();
}

std::string describe(wxWindow *w, const wxRect &r) {
    wxString text = shownText(w);
    text.Replace("\n", " ");
    if (text.length() > 40) text = text.Left(37) + "...";
    return className(w) + " \"" + utf8(text) + "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
           std::to_string(r.width) + "x" + std::to_string(r.height);
}

// The widest line of text in the control's font.
wxSize textExtent(wxWindow *w, const wxString &text) {
    wxSize out(0, 0);
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    int count = 0;
    while (lines.HasMoreTokens()) {
        const wxSize e = w->GetTextExtent(lines.GetNextToken());
        out.x = std::max(out.x, e.x);
        out.y = std::max(out.y, e.y);
        ++count;
    }
    out.y *= std::max(count, 1);
    return out;
}

// Whether a scroll bar of the parent that is shown reaches the part of
// child outside the visible area.
bool scrollReaches(wxWindow *parent, const wxRect &child, const wxRect &area) {
    auto *scroll = dynamic_cast<wxScrollHelper *>(parent);
    if (!scroll) return false;
    const wxPoint virt = scroll->CalcUnscrolledPosition(child.GetPosition());
    const wxSize size = parent->GetVirtualSize();
    const bool outX = child.x < area.x || child.GetRight() > area.GetRight();
    const bool outY = child.y < area.y || child.GetBottom() > area.GetBottom();
    // A pixel or two past the scrolled area is the toolkit rounding a frame.
    constexpr int slack = 2;
    if (outX && !(scroll->IsScrollbarShown(wxHORIZONTAL) && virt.x >= -slack && virt.x + child.width <= size.x + slack))
        return false;
    if (outY && !(scroll->IsScrollbarShown(wxVERTICAL) && virt.y >= -slack && virt.y + child.height <= size.y + slack))
        return false;
    return true;
}

// The left border a label must keep off: of its page, box or window.
wxWindow *frameOf(wxWindow *w) {
    for (wxWindow *p = w->GetParent(); p; p = p->GetParent()) {
        if (p->IsTopLevel() || dynamic_cast<wxStaticBox *>(p)) return p;
        if (dynamic_cast<wxBookCtrlBase *>(p->GetParent())) return p;
    }
    return nullptr;
}

void checkText(wxWindow *w, const wxRect &r, std::vector<std::string> &faults) {
    const wxSize have = w->GetSize();
    if (auto *label = dynamic_cast<wxStaticText *>(w)) {
        const wxString text = label->GetLabelText();
        if (text.empty()) return;
        const wxSize need = textExtent(w, text);
        // A label narrower than its text is cut, unless it is tall enough
        // for the toolkit to wrap the text onto another line.
        if (need.x > have.x + 1 && (have.y < need.y * 2 || text.Find(' ') == wxNOT_FOUND))
            faults.push_back(describe(w, r) + ": the text needs " + std::to_string(need.x) + " pixels");
        if (wxWindow *frame = frameOf(w)) {
            const int x = w->GetScreenPosition().x - frame->ClientToScreen(wxPoint(0, 0)).x;
            if (x < 2) faults.push_back(describe(w, r) + ": flush with the left border");
        }
        return;
    }
    const bool choice = dynamic_cast<wxChoice *>(w) ||
                        (dynamic_cast<wxComboBox *>(w) && w->HasFlag(wxCB_READONLY));
    if (auto *button = dynamic_cast<wxButton *>(w)) {
        // A button shows its label with a little padding on each side; its
        // best size also holds the toolkit's least width for buttons.
        const wxString text = button->GetLabelText();
        if (text.empty()) return;
        const int need = std::min(textExtent(w, text).x + 8, button->GetBestSize().x);
        if (have.x < need)
            faults.push_back(describe(w, r) + ": its text needs " + std::to_string(need) + " pixels");
        return;
    }
    const bool labelled = (dynamic_cast<wxCheckBox *>(w) || dynamic_cast<wxRadioButton *>(w)) && !w->GetLabel().empty();
    if (choice || labelled) {
        const wxSize best = w->GetBestSize();
        if (have.x + 1 < best.x)
            faults.push_back(describe(w, r) + ": its texts need " + std::to_string(best.x) + " pixels");
        return;
    }
    // An empty field shows its whole hint, which says what to type.
    if (auto *text = dynamic_cast<wxTextCtrl *>(w); text && !text->IsMultiLine() && text->IsEmpty()) {
        const wxString hint = text->GetHint();
        if (!hint.empty()) {
            const int need = text->GetSizeFromTextSize(w->GetTextExtent(hint).x).x;
            if (have.x + 1 < need)
                faults.push_back(describe(w, r) + ": its hint \"" + utf8(hint) + "\" needs " + std::to_string(need) +
                                 " pixels");
        }
    }
    // A number field shows its whole value.
    const bool number = dynamic_cast<ruvoFloatCtrl *>(w) || dynamic_cast<wxSpinCtrl *>(w);
    if (number) {
        const wxString text = shownText(w);
        if (text.empty()) return;
        int need = 0;
        if (auto *spin = dynamic_cast<wxSpinCtrl *>(w))
            need = spin->GetSizeFromTextSize(w->GetTextExtent(text).x).x;
        else
            need = static_cast<wxTextCtrl *>(w)->GetSizeFromTextSize(w->GetTextExtent(text).x).x;
        if (have.x + 1 < need)
            faults.push_back(describe(w, r) + ": its value needs " + std::to_string(need) + " pixels");
    }
}

// Whether GTK draws window's scroll bars over its content only while the
// pointer moves there (its overlay scrolling): shown then means not seen.
bool overlayBars(wxWindow *window) {
    const char *env = std::getenv("GTK_OVERLAY_SCROLLING");
    if (env && std::string(env) == "0") return false;
    using getOverlay = int (*)(void *);
    using isA = int (*)(void *, unsigned long);
    using typeOf = unsigned long (*)();
    static const auto overlay = reinterpret_cast<getOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_overlay_scrolling"));
    static const auto instanceIsA = reinterpret_cast<isA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const auto scrolledType = reinterpret_cast<typeOf>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    void *widget = window->GetHandle();
    if (!overlay || !instanceIsA || !scrolledType || !widget || !instanceIsA(widget, scrolledType())) return false;
    return overlay(widget) != 0;
}

// Every item of a tree that shows (its parents expanded) ends inside the
// tree's width, or the tree's horizontal scroll bar is drawn and reaches it:
// a name cut at the tree's edge reads as another name. A bar GTK lays over
// the items only while the pointer moves does not count: the tree looked
// complete with it.
void checkTree(wxTreeCtrl *tree, std::vector<std::string> &faults) {
    const int width = tree->GetClientSize().x;
    auto *scroll = dynamic_cast<wxScrollHelper *>(tree);
    const bool bar = scroll && scroll->IsScrollbarShown(wxHORIZONTAL) && !overlayBars(tree);
    const int reach = bar ? tree->GetVirtualSize().x : width;
    std::vector<wxTreeItemId> below{tree->GetRootItem()};
    while (!below.empty()) {
        const wxTreeItemId parent = below.back();
        below.pop_back();
        if (!parent.IsOk()) continue;
        const bool hiddenRoot = parent == tree->GetRootItem() && tree->HasFlag(wxTR_HIDE_ROOT);
        if (!hiddenRoot && !tree->IsExpanded(parent)) continue;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie)) {
            below.push_back(item);
            wxRect text;
            if (!tree->GetBoundingRect(item, text, true)) continue;
            // The rectangle is in the scrolled view; the item's end in the
            // tree's whole width.
            const int end = scroll ? scroll->CalcUnscrolledPosition(text.GetBottomRight()).x : text.GetRight();
            if (end + 1 > reach)
                faults.push_back(className(tree) + " item \"" + utf8(tree->GetItemText(item)) + "\" ends at " +
                                 std::to_string(end + 1) + " of the tree's " + std::to_string(width) + " pixels" +
                                 (bar ? ", past its scroll bar's reach" : ", no horizontal scroll bar drawn"));
        }
    }
}

}  // namespace

std::vector<std::string> layoutFaults(wxWindow *window) {
    std::vector<std::string> faults;
    if (!window || !window->IsShown()) return faults;
    if (window->IsTopLevel()) {
        const int d = wxDisplay::GetFromWindow(window);
        const wxRect screen = wxDisplay(d == wxNOT_FOUND ? 0u : unsigned(d)).GetGeometry();
        const wxRect r = window->GetScreenRect();
        if (!screen.Contains(r))
            faults.push_back(className(window) + " at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                             std::to_string(r.width) + "x" + std::to_string(r.height) + " does not fit the screen " +
                             std::to_string(screen.width) + "x" + std::to_string(screen.height));
    }
    std::vector<wxWindow *> parents{window};
    for (size_t p = 0; p < parents.size(); ++p) {
        wxWindow *parent = parents[p];
        const wxRect area(wxPoint(0, 0), parent->GetClientSize());
        for (wxWindow *child : parent->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            const wxRect r(parent->ScreenToClient(child->GetScreenPosition()), child->GetSize());
            checkText(child, r, faults);
            if (auto *tree = dynamic_cast<wxTreeCtrl *>(child)) checkTree(tree, faults);
            if (r.width <= 0 || r.height <= 0) continue;
            parents.push_back(child);
            if (!area.Contains(r) && !scrollReaches(parent, r, area))
            {
                std::string scroll;
                if (auto *helper = dynamic_cast<wxScrollHelper *>(parent)) {
                    const wxSize v = parent->GetVirtualSize();
                    scroll = " (it scrolls over " + std::to_string(v.x) + "x" + std::to_string(v.y) +
                             (helper->IsScrollbarShown(wxVERTICAL) ? ", a vertical bar shown" : ", no vertical bar") +
                             ")";
                }
                faults.push_back(describe(child, r) + " lies outside the visible " +
                                 std::to_string(area.width) + "x" + std::to_string(area.height) + " of " +
                                 className(parent) + " \"" + utf8(parent->GetLabel()) + "\"" + scroll);
            }
        }
    }
    return faults;
}

}  // namespace skrvtest
