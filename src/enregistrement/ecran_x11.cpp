// X11 backend: shared-memory grabs of the primary monitor (RandR), the cursor drawn from XFixes,
// and the windows under the discreet rule painted out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "cadre/discret.hpp"
#include "enregistrement/ecran.hpp"

namespace kv::enregistrement {

namespace {

struct Moniteur {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
};

// Geometry of the monitor to grab, in root-window coordinates; it falls back to the whole default
// screen when RandR is missing or reports nothing usable.
Moniteur moniteur_principal(Display* d, Window racine) {
    Moniteur m{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    int base = 0, erreur = 0, n = 0;
    if (!XRRQueryExtension(d, &base, &erreur)) return m;
    XRRMonitorInfo* infos = XRRGetMonitors(d, racine, True, &n);
    if (!infos) return m;
    // The primary one, else the one holding the screen origin, else the first.
    int choisi = -1;
    for (int i = 0; i < n && choisi < 0; ++i)
        if (infos[i].primary) choisi = i;
    for (int i = 0; i < n && choisi < 0; ++i)
        if (infos[i].x == 0 && infos[i].y == 0) choisi = i;
    if (choisi < 0 && n > 0) choisi = 0;
    // A monitor reporting zero width or height is ignored, which keeps the whole-screen fallback.
    if (choisi >= 0 && infos[choisi].width > 0 && infos[choisi].height > 0)
        m = {infos[choisi].x, infos[choisi].y, infos[choisi].width, infos[choisi].height};
    XRRFreeMonitors(infos);
    return m;
}

// Owns its own display connection and one XImage that is reused across grabs. liberer_image drops
// the image on a geometry change, and lire rebuilds it at the next grab.
class EcranX11 final : public Ecran {
  public:
    explicit EcranX11(Display* d) : d_(d), racine_(DefaultRootWindow(d)) {
        int base = 0, erreur = 0;
        // Each extension is probed once: without XFixes no cursor is drawn, and without MIT-SHM
        // grabs go through plain requests.
        curseur_ = XFixesQueryExtension(d_, &base, &erreur);
        shm_ = XShmQueryExtension(d_);
        m_ = moniteur_principal(d_, racine_);
    }
    ~EcranX11() override {
        liberer_image();
        XCloseDisplay(d_);
    }

    Taille taille() const override { return {m_.largeur, m_.hauteur}; }

    bool saisir(Image& image, std::string& raison) override {
        // A resolution change is rare: look every 15 grabs (about a second).
        if (++tours_ % 15 == 0) {
            Moniteur m = moniteur_principal(d_, racine_);
            // Any change of size or position drops the image, so the next read builds one that
            // matches the new geometry; taille() then reports the new size.
            if (m.largeur != m_.largeur || m.hauteur != m_.hauteur || m.x != m_.x || m.y != m_.y) {
                liberer_image();
                m_ = m;
            }
        }
        std::vector<cadre::discret::Zone> zones = cadre::discret::zones_exclues();
        if (!lire(raison)) return false;
        const int pas = x_->bytes_per_line;
        auto* pixels = reinterpret_cast<std::uint8_t*>(x_->data);
        dessiner_curseur(pixels, pas);
        // Zones before and after the grab: a window that moved meanwhile is covered too.
        for (auto& z : cadre::discret::zones_exclues()) zones.push_back(z);
        if (!zones.empty())
            cadre::discret::peindre({pixels, static_cast<std::size_t>(pas) * x_->height}, x_->width,
                                    x_->height, pas, m_.x, m_.y, zones);
        // The pointer aims into x_'s buffer, so the next grab overwrites it and liberer_image
        // frees it.
        image = {pixels, x_->width, x_->height, pas};
        return true;
    }

  private:
    bool lire(std::string& raison) {
        // The image is created on first use and again after each geometry change.
        if (!x_ && !creer_image(raison)) return false;
        if (shm_) {
            if (!XShmGetImage(d_, racine_, x_, m_.x, m_.y, AllPlanes)) {
                raison = "XShmGetImage a échoué";
                return false;
            }
            return true;
        }
        // Without shared memory (a remote display): a plain request into the same image.
        if (!XGetSubImage(d_, racine_, m_.x, m_.y, static_cast<unsigned>(m_.largeur),
                          static_cast<unsigned>(m_.hauteur), AllPlanes, ZPixmap, x_, 0, 0)) {
            raison = "XGetImage a échoué";
            return false;
        }
        return true;
    }

    bool creer_image(std::string& raison) {
        Visual* v = DefaultVisual(d_, DefaultScreen(d_));
        const int profondeur = DefaultDepth(d_, DefaultScreen(d_));
        // Below 24 bits a pixel, the 4-byte layout that Image promises cannot hold; 24 bits still
        // has to pass the 32-bits-a-pixel check below.
        if (profondeur < 24) {
            raison = "profondeur d'écran non prise en charge (" + std::to_string(profondeur) + ")";
            return false;
        }
        const auto w = static_cast<unsigned>(m_.largeur), h = static_cast<unsigned>(m_.hauteur);
        if (shm_) {
            x_ = XShmCreateImage(d_, v, static_cast<unsigned>(profondeur), ZPixmap, nullptr, &info_,
                                 w, h);
            if (x_) {
                // The segment is sized from the image's own row stride times its height, so any
                // row padding the server uses is included.
                info_.shmid =
                    shmget(IPC_PRIVATE, static_cast<std::size_t>(x_->bytes_per_line) * x_->height,
                           IPC_CREAT | 0600);
                if (info_.shmid >= 0) {
                    info_.shmaddr = x_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
                    info_.readOnly = False;
                    // Marked for removal at once: it goes when both sides detach, crash included.
                    shmctl(info_.shmid, IPC_RMID, nullptr);
                    // shmat reports failure as (char*)-1. XSync waits until the server has
                    // processed the attach before the segment counts as usable.
                    if (info_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d_, &info_)) {
                        XSync(d_, False);
                        attache_ = true;
                    }
                }
                // Any failed shared-memory step undoes what was done and turns shm_ off, so this
                // grab and all later ones use XGetImage and XGetSubImage. data is nulled so that
                // XDestroyImage does not free the shared address as heap memory.
                if (!attache_) {
                    if (info_.shmaddr && info_.shmaddr != reinterpret_cast<char*>(-1))
                        shmdt(info_.shmaddr);
                    x_->data = nullptr;
                    XDestroyImage(x_);
                    x_ = nullptr;
                    shm_ = false;
                }
            } else {
                shm_ = false;
            }
        }
        if (!x_) {
            // Here the first XGetImage both allocates and fills the image; later grabs refill it
            // through XGetSubImage.
            x_ = XGetImage(d_, racine_, m_.x, m_.y, w, h, AllPlanes, ZPixmap);
            if (!x_) {
                raison = "XGetImage a échoué";
                return false;
            }
        }
        // Only 32-bit pixels match the 4-byte B, G, R, A layout that Image describes.
        if (x_->bits_per_pixel != 32) {
            raison = "format de pixels non pris en charge";
            liberer_image();
            return false;
        }
        return true;
    }

    void liberer_image() {
        if (!x_) return;
        // The server detaches and syncs before shmdt, so it never touches a segment this process
        // has dropped. Nulling data keeps XDestroyImage from freeing the shared memory.
        if (attache_) {
            XShmDetach(d_, &info_);
            XSync(d_, False);
            shmdt(info_.shmaddr);
            x_->data = nullptr;
            attache_ = false;
            info_ = {};
        }
        XDestroyImage(x_);
        x_ = nullptr;
    }

    // XFixes gives premultiplied ARGB in unsigned longs.
    void dessiner_curseur(std::uint8_t* pixels, int pas) {
        if (!curseur_) return;
        XFixesCursorImage* c = XFixesGetCursorImage(d_);
        if (!c) return;
        // Top-left corner of the cursor picture in monitor coordinates. For example, a pointer at
        // (1930, 10) with hotspot (1, 1) on a monitor at x 1920 gives (9, 9).
        const int x0 = c->x - c->xhot - m_.x, y0 = c->y - c->yhot - m_.y;
        // Both loops skip rows and columns off the top or left and stop at the image edges, so a
        // cursor that straddles a border is clipped.
        for (int j = std::max(0, -y0); j < c->height && y0 + j < x_->height; ++j) {
            std::uint8_t* ligne = pixels + static_cast<std::size_t>(y0 + j) * pas;
            for (int i = std::max(0, -x0); i < c->width && x0 + i < x_->width; ++i) {
                const unsigned long p = c->pixels[j * c->width + i];
                const unsigned a = (p >> 24) & 0xff;
                if (!a) continue;
                std::uint8_t* q = ligne + (x0 + i) * 4;
                const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                // Premultiplied "over": the source colour plus the destination scaled by 255-a.
                // For example, b=128 and a=128 over q=200 gives 128 + 200*127/255 = 128 + 99 =
                // 227. The alpha byte is left as it was.
                q[0] = static_cast<std::uint8_t>(b + q[0] * (255 - a) / 255);
                q[1] = static_cast<std::uint8_t>(g + q[1] * (255 - a) / 255);
                q[2] = static_cast<std::uint8_t>(r + q[2] * (255 - a) / 255);
            }
        }
        XFree(c);
    }

    Display* d_;
    Window racine_;
    Moniteur m_;
    bool curseur_ = false, shm_ = false, attache_ = false;
    XImage* x_ = nullptr;
    XShmSegmentInfo info_{};
    unsigned tours_ = 0;
};

}  // namespace

std::unique_ptr<Ecran> ouvrir_ecran(std::string& raison) {
    // Our own connection: the toolkit's belongs to the main thread.
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        raison = "Écran introuvable : aucun affichage X11";
        return nullptr;
    }
    return std::make_unique<EcranX11>(d);
}

}  // namespace kv::enregistrement
