// Closes top-level windows of the X display the way a user does with the
// window's close button: a WM_DELETE_WINDOW message to each window whose
// title contains the given text, one title after the other.
//
//   close_window <timeout-seconds> <title> [<title> ...]
//
// Exit code 0 when every title was found and asked to close, 1 otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string titleOf(Display *display, Window window) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// A window may go away between listing it and reading it (its program
// closed it meanwhile, as a progress window does): the request fails, the
// window counts as not there, and the search goes on. Xlib's own handler
// would end this program instead.
int ignoreVanishedWindow(Display *, XErrorEvent *) { return 0; }

bool isViewable(Display *display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The first shown top-level window whose title contains text, or 0.
Window findWindow(Display *display, const char *text) {
    Window root = DefaultRootWindow(display), parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        if (isViewable(display, children[i]) && titleOf(display, children[i]).find(text) != std::string::npos)
            found = children[i];
    if (children) XFree(children);
    return found;
}

void askToClose(Display *display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: close_window <timeout-seconds> <title> [<title> ...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "close_window: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreVanishedWindow);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    for (int i = 2; i < argc; ++i) {
        Window window = 0;
        while (!(window = findWindow(display, argv[i]))) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "close_window: no window \"%s\"\n", argv[i]);
                XCloseDisplay(display);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Give the window a moment to take input before it is asked to close.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        askToClose(display, window);
        std::printf("close_window: asked \"%s\" to close\n", argv[i]);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    XCloseDisplay(display);
    return 0;
}
