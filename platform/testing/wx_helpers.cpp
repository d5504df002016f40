#include <X11/Xlib.h>
#include <dlfcn.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <chrono>

#include "skrvtest/wx.h"

namespace skrvtest {

namespace {

using Clock = std::chrono::steady_clock;

// One round of event processing; true when anything was there to do.
bool processOnce(Clock::time_point deadline) {
    bool busy = false;
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive()) {
        // Dispatch only what is pending: Dispatch() itself would block.
        while (Clock::now() < deadline && loop->Pending()) {
            loop->Dispatch();
            busy = true;
        }
    }
    if (wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
        busy = true;
    }
    // Idle work: deferred deletions, UI updates, handlers that ask for more.
    if (wxTheApp->ProcessIdle()) busy = true;
    return busy;
}

// The screen as the X server shows it now. The toolkit's screen context
// keeps the copy it read first, so later screenshots would show old pixels.
typedef void *(*defaultDisplayFn)();
typedef Display *(*xDisplayFn)(void *);
typedef Window (*rootWindowFn)(Display *);
typedef XImage *(*getImageFn)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int);

template <typename T>
T entry(const char *name) {
    return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

bool readScreen(const wxPoint &origin, const wxSize &size, wxImage &image) {
    auto defaultDisplay = entry<defaultDisplayFn>("gdk_display_get_default");
    auto xDisplay = entry<xDisplayFn>("gdk_x11_display_get_xdisplay");
    auto rootWindow = entry<rootWindowFn>("XDefaultRootWindow");
    auto getImage = entry<getImageFn>("XGetImage");
    if (!defaultDisplay || !xDisplay || !rootWindow || !getImage || !defaultDisplay()) return false;
    Display *display = xDisplay(defaultDisplay());
    if (!display) return false;
    XImage *pixels = getImage(display, rootWindow(display), origin.x, origin.y, size.x, size.y, AllPlanes, ZPixmap);
    if (!pixels) return false;
    image.Create(size.x, size.y, false);
    unsigned char *out = image.GetData();
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const unsigned long p = pixels->f.get_pixel(pixels, x, y);
            *out++ = (p & pixels->red_mask) >> 16;
            *out++ = (p & pixels->green_mask) >> 8;
            *out++ = p & pixels->blue_mask;
        }
    pixels->f.destroy_image(pixels);
    return true;
}

// Paints window as GTK paints a frame (what changed laid out first, then
// drawn) and waits for that frame. A Update() drew at once, before the
// layout: a notebook's tab that had just come in was drawn without a size
// and GTK warned of a gadget with negative dimensions. Without a frame clock
// (another toolkit) the window is refreshed and the events drained.
void paintFrame(wxWindow *window) {
    using frameClockOf = void *(*)(void *);
    using connect = unsigned long (*)(void *, const char *, void (*)(void *, int *), int *, void *, int);
    using disconnect = void (*)(void *, unsigned long);
    static const auto clockOf = entry<frameClockOf>("gtk_widget_get_frame_clock");
    static const auto connectData = entry<connect>("g_signal_connect_data");
    static const auto disconnectHandler = entry<disconnect>("g_signal_handler_disconnect");
    wxWindow *top = wxGetTopLevelParent(window);
    void *clock = clockOf && top && top->GetHandle() ? clockOf(top->GetHandle()) : nullptr;
    window->Refresh();
    if (!clock || !connectData || !disconnectHandler) {
        drainEvents(300);
        return;
    }
    int painted = 0;
    const unsigned long handler = connectData(
        clock, "after-paint", [](void *, int *count) { ++*count; }, &painted, nullptr, 0);
    waitFor([&painted] { return painted > 0; }, 5000);
    disconnectHandler(clock, handler);
    drainEvents(100);
}

}  // namespace

void drainEvents(int maxMs) {
    if (!wxTheApp) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxMs < 0 ? 0 : maxMs);
    // Each round is bounded and so is the number of rounds: a handler that
    // keeps asking for idle time cannot hold the caller.
    while (processOnce(deadline) && Clock::now() < deadline) {
    }
}

bool waitFor(const std::function<bool()> &predicate, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (predicate()) return true;
        if (Clock::now() >= deadline) return predicate();
        drainEvents(20);
        wxMilliSleep(2);
    }
}

bool saveScreenshot(wxWindow *window, const std::string &path) {
    if (!window || !window->IsShownOnScreen()) return false;
    window->Raise();
    paintFrame(window);
    // Read back from the screen: under GTK 3 a window's own DC cannot be
    // read, but the X server's copy of the screen can. A window that
    // reaches past the screen is pictured as far as the screen shows it
    // (the X server ends the program for a read outside its screen).
    const int display = wxDisplay::GetFromWindow(window);
    wxRect shown(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    shown.Intersect(wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetGeometry());
    if (shown.width <= 0 || shown.height <= 0) return false;
    const wxPoint origin = shown.GetPosition();
    const wxSize size = shown.GetSize();
    wxImage image;
    if (!readScreen(origin, size, image)) {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxScreenDC screen;
            wxMemoryDC memory(bitmap);
            if (!memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y)) return false;
        }
        image = bitmap.ConvertToImage();
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

void sendMouse(wxWindow *target, int type, int x, int y, bool leftDown) {
    if (!target) return;
    wxMouseEvent ev(static_cast<wxEventType>(type));
    ev.m_x = x;
    ev.m_y = y;
    ev.m_leftDown = leftDown;
    ev.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(ev);
}

}  // namespace skrvtest
