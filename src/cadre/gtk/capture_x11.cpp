/*
 * Captures the whole X11 root window with the excluded windows painted out, and encodes an image
 * as PNG through cairo. capturer_ecran opens and closes its own display connection on each call,
 * so it can run off the main thread. It only yields an image when the root is at least 24 bits
 * deep and the grabbed image has 32 bits a pixel, otherwise nothing.
 */
#include "cadre/gtk/capture_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstring>

#include "cadre/discret.hpp"

namespace cadre::discret {

std::optional<Image> capturer_ecran() {
    // Our own connection: the toolkit's may only be used from the main thread.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    Window racine = DefaultRootWindow(d);
    XWindowAttributes att;
    std::optional<Image> r;
    if (XGetWindowAttributes(d, racine, &att) && att.depth >= 24) {
        // Zones before and after the grab: a window that moved or appeared meanwhile is covered.
        std::vector<Zone> zones = zones_exclues();
        XImage* x = XGetImage(d, racine, 0, 0, static_cast<unsigned>(att.width),
                              static_cast<unsigned>(att.height), AllPlanes, ZPixmap);
        if (x && x->bits_per_pixel == 32) {
            Image i;
            i.largeur = x->width;
            i.hauteur = x->height;
            // The copy is packed at width*4 bytes a row, while the XImage's bytes_per_line may
            // include padding, hence the copy row by row.
            i.pas = x->width * 4;
            i.pixels.resize(static_cast<std::size_t>(i.pas) * static_cast<std::size_t>(i.hauteur));
            for (int y = 0; y < x->height; ++y)
                std::memcpy(i.pixels.data() + static_cast<std::size_t>(y) * i.pas,
                            x->data + static_cast<std::size_t>(y) * x->bytes_per_line,
                            static_cast<std::size_t>(i.pas));
            // The second zones_exclues adds areas that changed during the grab; a zone listed
            // twice only repaints the same pixels.
            for (auto& z : zones_exclues()) zones.push_back(z);
            peindre(i.pixels, i.largeur, i.hauteur, i.pas, 0, 0, zones);
            r = std::move(i);
        }
        if (x) XDestroyImage(x);
    }
    XCloseDisplay(d);
    return r;
}

std::vector<std::uint8_t> en_png(const Image& i) {
    std::vector<std::uint8_t> png;
    // Works on a copy because cairo takes writable data, so the caller's image is left untouched.
    std::vector<std::uint8_t> copie = i.pixels;
    for (std::size_t p = 3; p < copie.size(); p += 4) copie[p] = 0xff;
    cairo_surface_t* s = cairo_image_surface_create_for_data(copie.data(), CAIRO_FORMAT_RGB24,
                                                             i.largeur, i.hauteur, i.pas);
    // The capture-less lambda converts to the C callback cairo expects, and it appends each chunk
    // cairo writes to png, which is passed as the closure pointer.
    cairo_surface_write_to_png_stream(
        s,
        [](void* c, const unsigned char* d, unsigned int n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(c);
            v->insert(v->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(s);
    return png;
}

}  // namespace cadre::discret
