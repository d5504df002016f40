#include "shell/window/screenGrab.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

namespace {

// The X connection of GTK's display, through the entries GTK and Xlib bring
// into the process; the engine links neither of them itself.
typedef void *(*defaultDisplayFn)();
typedef Display *(*xDisplayFn)(void *);
typedef Window (*rootWindowFn)(Display *);
typedef XImage *(*getImageFn)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int);

template <typename T>
T entry(const char *name) {
    return reinterpret_cast<T>(dlsym(RTLD_DEFAULT, name));
}

wxImage grabFromX(const wxRect &rect) {
    auto defaultDisplay = entry<defaultDisplayFn>("gdk_display_get_default");
    auto xDisplay = entry<xDisplayFn>("gdk_x11_display_get_xdisplay");
    auto rootWindow = entry<rootWindowFn>("XDefaultRootWindow");
    auto getImage = entry<getImageFn>("XGetImage");
    if (!defaultDisplay || !xDisplay || !rootWindow || !getImage || !defaultDisplay()) return wxImage();
    Display *display = xDisplay(defaultDisplay());
    if (!display) return wxImage();
    XImage *pixels =
        getImage(display, rootWindow(display), rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
    if (!pixels) return wxImage();
    wxImage image(rect.width, rect.height, false);
    unsigned char *out = image.GetData();
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            const unsigned long p = pixels->f.get_pixel(pixels, x, y);
            *out++ = (p & pixels->red_mask) >> 16;
            *out++ = (p & pixels->green_mask) >> 8;
            *out++ = p & pixels->blue_mask;
        }
    pixels->f.destroy_image(pixels);
    return image;
}

}  // namespace

wxImage grabScreen(const wxRect &wanted) {
    // Only what lies on the screen can be read.
    const wxRect rect = wanted.Intersect(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    if (rect.width <= 0 || rect.height <= 0) return wxImage();
    // The toolkit's screen context keeps an old copy of the screen once it
    // has read it, so the X server is asked directly where it can be.
    wxImage image = grabFromX(rect);
    if (image.IsOk()) return image;
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        if (!memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y)) return wxImage();
    }
    return bitmap.ConvertToImage();
}
