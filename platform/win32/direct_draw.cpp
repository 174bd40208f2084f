// Software DirectDraw: the objects check and decide, the kernels copy.
#include <atomic>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/win32/blit_kernels.h"
#include "platform/win32/direct_draw.h"
#include "platform/win32/host.h"
#include "platform/win32/surface_changes.h"
#include "platform/win32/user.h"

namespace platform {
namespace {

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Bounds surface sides and BltFast offsets, so coordinate sums stay small: at most 8192 + 8192 =
// 16384, well inside a LONG.
constexpr DWORD largestSide = 8192;
constexpr DWORD bitsPerPixel = 16;

// Never reused, unlike addresses: a serial names a surface that may be gone.
uint64_t NextSerial() {
    // The first serial is 1, which leaves 0 free to mean "no surface" in mirrorOf_ and shownOn_.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

class Surface;

// The one surface with an unkeyed block waiting to be copied onto it, if
// any: a block blitted on this thread (each run of a program draws on its
// own).
thread_local Surface* waiting = nullptr;

class Surface final : public IDirectDrawSurface {
  public:
    // The host's padding is in bytes: 640 pixels with 32 bytes of padding give a pitch of 656.
    // pixels_ is sized from pitch_, so pitch_ must stay declared before it.
    Surface(DWORD width, DWORD height, DWORD caps, PixelMasks masks)
        : width_(width),
          height_(height),
          caps_(caps),
          masks_(masks),
          pitch_(width + CurrentHost().SurfacePitchPadding() / sizeof(uint16_t)),
          pixels_(pitch_ * height) {}

    // Takes over the reference the back buffer was created with; Release gives it back.
    void Attach(Surface* backBuffer) { attached_ = backBuffer; }

    HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* attached) override {
        if (caps == nullptr || attached == nullptr) return DDERR_INVALIDPARAMS;
        *attached = nullptr;
        if (attached_ == nullptr || (caps->dwCaps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
        const HRESULT result = CurrentHost().StartDisplayStep(DisplayStep::backBuffer, nullptr);
        if (result != DD_OK) return result;
        // The caller gets a reference of its own and must release it, apart from the one this
        // surface holds.
        ++attached_->references_;
        *attached = attached_;
        return DD_OK;
    }

    HRESULT GetPixelFormat(LPDDPIXELFORMAT format) override {
        if (format == nullptr || format->dwSize != sizeof(DDPIXELFORMAT))
            return DDERR_INVALIDPARAMS;
        *format = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB,    0, bitsPerPixel, masks_.red,
                                masks_.green,          masks_.blue, 0};
        return DD_OK;
    }

    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        const RECT area = rect != nullptr ? *rect : Whole();
        if (!Contains(area)) return DDERR_INVALIDRECT;
        if (locked_) return DDERR_SURFACEBUSY;
        CopyWaiting();
        BringUp(Whole(), false);
        if (IsPrimary()) {
            Repay();
            CurrentHost().ScreenChanging();
        }
        Written(Whole());  // the pointer reaches every row, whatever the rectangle
        locked_ = true;
        *desc = DDSURFACEDESC{};
        desc->dwSize = sizeof(DDSURFACEDESC);
        desc->dwFlags =
            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
        desc->dwWidth = width_;
        desc->dwHeight = height_;
        desc->lPitch = static_cast<LONG>(Pitch() * sizeof(uint16_t));
        desc->lpSurface = At(area.left, area.top);
        desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        GetPixelFormat(&desc->ddpfPixelFormat);
        desc->ddsCaps.dwCaps = caps_;
        return DD_OK;
    }

    // The first interface takes the locked address, but nothing depends
    // on it: a surface holds one lock at a time.
    HRESULT Unlock(LPVOID) override {
        if (!locked_) return DDERR_NOTLOCKED;
        locked_ = false;
        return DD_OK;
    }

    // Source and destination must have equal sizes, as nothing here scales. Copy repeats the
    // bounds checks, but the sizes are compared on rectangles already known to be valid.
    HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags,
                LPDDBLTFX effects) override {
        if (source == nullptr) return DDERR_INVALIDPARAMS;  // colour fills are not offered
        // The wait flag is accepted without effect: a locked surface still gives DDERR_SURFACEBUSY
        // immediately.
        if (effects != nullptr || (flags & ~(DDBLT_WAIT | DDBLT_KEYSRC)) != 0)
            return DDERR_UNSUPPORTED;
        auto& from = static_cast<Surface&>(*source);
        const RECT to = destRect != nullptr ? *destRect : Whole();
        const RECT area = sourceRect != nullptr ? *sourceRect : from.Whole();
        if (!Contains(to) || !from.Contains(area)) return DDERR_INVALIDRECT;
        if (to.right - to.left != area.right - area.left ||
            to.bottom - to.top != area.bottom - area.top)
            return DDERR_UNSUPPORTED;  // no stretching
        return Copy(to.left, to.top, from, area, (flags & DDBLT_KEYSRC) != 0);
    }

    HRESULT BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE source, LPRECT sourceRect,
                    DWORD flags) override {
        if (source == nullptr) return DDERR_INVALIDPARAMS;
        if ((flags & ~(DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY)) != 0) return DDERR_UNSUPPORTED;
        // Checked before the casts to LONG, where 0xFFFFFFFF would turn into -1, and before Copy
        // adds the block's size.
        if (x > largestSide || y > largestSide) return DDERR_INVALIDRECT;
        auto& from = static_cast<Surface&>(*source);
        const RECT area = sourceRect != nullptr ? *sourceRect : from.Whole();
        return Copy(static_cast<LONG>(x), static_cast<LONG>(y), from, area,
                    (flags & DDBLTFAST_SRCCOLORKEY) != 0);
    }

    HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override {
        if ((flags & DDCKEY_SRCBLT) == 0 || (flags & ~DDCKEY_SRCBLT) != 0) return DDERR_UNSUPPORTED;
        if (key == nullptr) {
            sourceKey_.reset();
        } else {
            // Only the low 16 bits of the low value count; the high end of the key range is not
            // used.
            sourceKey_ = static_cast<uint16_t>(key->dwColorSpaceLowValue);
        }
        return DD_OK;
    }

    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            CopyWaiting();
            if (IsPrimary()) {
                Repay();
                CurrentHost().ScreenChanging();
            }
            if (lender_ != nullptr) lender_->borrower_ = nullptr;
            if (attached_ != nullptr) attached_->Release();
            delete this;
        }
        return left;
    }

  private:
    RECT Whole() const { return RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}; }
    bool IsWhole(const RECT& r) const {
        return r.left == 0 && r.top == 0 && r.right == static_cast<LONG>(width_) &&
               r.bottom == static_cast<LONG>(height_);
    }
    size_t Pitch() const { return pitch_; }
    bool IsPrimary() const { return (caps_ & DDSCAPS_PRIMARYSURFACE) != 0; }
    uint16_t* At(LONG x, LONG y) { return pixels_.data() + size_t(y) * Pitch() + size_t(x); }

    // Right and bottom are exclusive, so they may equal the width and height. Empty rectangles
    // pass; inverted ones do not.
    bool Contains(const RECT& r) const {
        return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
               r.right <= static_cast<LONG>(width_) && r.bottom <= static_cast<LONG>(height_);
    }

    // Both rectangles checked (x, y at most largestSide), then the copy; a
    // blit onto the primary surface presents it. An unkeyed blit of a whole
    // surface of the primary's size is a show, which copies only changes.
    HRESULT Copy(LONG x, LONG y, Surface& from, const RECT& area, bool keyed) {
        if (!from.Contains(area)) return DDERR_INVALIDRECT;
        const LONG w = area.right - area.left, h = area.bottom - area.top;
        if (!Contains(RECT{x, y, x + w, y + h})) return DDERR_INVALIDRECT;
        if (locked_ || from.locked_) return DDERR_SURFACEBUSY;
        if (keyed && !from.sourceKey_) return DDERR_NOCOLORKEY;
        const RECT to{x, y, x + w, y + h};
        if (keyed && waiting == this && &from != this && pending_->to == to) {
            Layer(from, area);
            return DD_OK;
        }
        CopyWaiting();
        if (!keyed && !IsPrimary() && &from != this) {
            pending_ = Block{&from, area, to};
            waiting = this;
            return DD_OK;
        }
        if (IsPrimary() && !keyed && x == 0 && y == 0 && &from != this && IsWhole(area) &&
            from.IsWhole(area)) {
            Show(from);
        } else {
            CopyBlock(x, y, from, area, keyed);
            Written(to);
        }
        if (IsPrimary())
            CurrentHost().Present(
                Frame{pixels_.data(), int(width_), int(height_), masks_, int(pitch_)});
        return DD_OK;
    }

    void CopyBlock(LONG x, LONG y, Surface& from, const RECT& area, bool keyed) {
        const LONG w = area.right - area.left, h = area.bottom - area.top;
        from.BringUp(area, false);
        BringUp(RECT{x, y, x + w, y + h}, !keyed && &from != this);
        if (IsPrimary()) Repay();
        std::vector<uint16_t> staged;
        const uint16_t* in = from.At(area.left, area.top);
        size_t inPitch = from.Pitch();
        if (&from == this) {  // a block moved within one surface may overlap itself
            staged.resize(size_t(w) * size_t(h));
            CopyPixels(staged.data(), size_t(w), in, inPitch, size_t(w), size_t(h));
            in = staged.data();
            inPitch = size_t(w);
        }
        if (keyed) {
            CopyPixelsKeyed(At(x, y), Pitch(), in, inPitch, size_t(w), size_t(h), *from.sourceKey_);
        } else {
            CopyPixels(At(x, y), Pitch(), in, inPitch, size_t(w), size_t(h));
        }
    }

    // An unkeyed blit from another surface onto one that is not a primary
    // waits: a keyed blit onto exactly that block next (a picture over its
    // background) makes the two one pass, or none when the block holds the
    // same two already and neither source was written since. Anything else
    // done to any surface copies the block first. A capture of the intro
    // runs some 20 % faster for it (all but the warp's blits are gone on
    // the frames that only show a page).
    static void CopyWaiting() {
        if (waiting == nullptr) return;
        Surface& on = *std::exchange(waiting, nullptr);
        const Block block = *std::exchange(on.pending_, std::nullopt);
        on.CopyBlock(block.to.left, block.to.top, *block.from, block.area, false);
        on.Written(block.to);
    }

    // The keyed `area` of `over` onto the block waiting on this surface.
    void Layer(Surface& over, const RECT& area) {
        waiting = nullptr;
        const Block under = *std::exchange(pending_, std::nullopt);
        const Layers layers{under.from->serial_, under.from->writes_,
                            under.area,          over.serial_,
                            over.writes_,        area,
                            *over.sourceKey_,    under.to};
        if (layers_ == layers) return;
        under.from->BringUp(under.area, false);
        over.BringUp(area, false);
        BringUp(under.to, true);
        const KeyedLayers pixels{under.from->At(under.area.left, under.area.top),
                                 under.from->Pitch(), over.At(area.left, area.top), over.Pitch(),
                                 *over.sourceKey_};
        CopyPixelsLayered(At(under.to.left, under.to.top), Pitch(), pixels,
                          size_t(under.to.right - under.to.left),
                          size_t(under.to.bottom - under.to.top));
        Written(under.to);
        layers_ = layers;
    }

    // All of `from` onto this primary, which ends up holding every pixel
    // of it. When it already held them as of from's last show here, only
    // the areas written to from since can differ.
    void Show(Surface& from) {
        const bool holdsFrom = mirrorOf_ == from.serial_ && from.shownOn_ == serial_;
        const RECT whole = Whole();
        const std::span<const RECT> areas =
            holdsFrom ? from.changes_.Areas() : std::span<const RECT>(&whole, 1);
        if (!from.IsPrimary() && from.pitch_ == pitch_) {
            Trade(from, areas);
        } else {
            for (const RECT& area : areas) CopyBlock(area.left, area.top, from, area, false);
        }
        for (const RECT& area : areas) Changed(area);
        mirrorOf_ = from.serial_;
        from.shownOn_ = serial_;
        from.changes_.Clear();
    }

    // A show takes from's memory, which holds the new screen, and gives
    // from this primary's, which holds the old one: from is then behind in
    // `areas`, where the two can differ, and brings them up from here only
    // when it is read or written there, or this primary is about to change.
    // A page composed anew at every frame is then written once, not copied
    // again onto the screen: a capture of the intro runs some 10 % faster
    // for it (the present's copies were 17 % of its time).
    void Trade(Surface& from, std::span<const RECT> areas) {
        if (areas.empty()) return;
        from.BringUp(from.Whole(), false);
        Repay();
        SurfaceChanges behind;
        for (const RECT& area : areas) behind.Add(area);
        std::swap(pixels_, from.pixels_);
        from.behind_ = behind;
        from.lender_ = this;
        borrower_ = &from;
    }

    // Before `area` of this surface's memory is read, or written in part:
    // the areas behind there come from the primary that holds them. When
    // all of `area` is about to be written (`overwritten`), those inside it
    // need nothing.
    void BringUp(const RECT& area, bool overwritten) {
        if (lender_ == nullptr) return;
        behind_.TakeOverlapping(area, overwritten, [&](const RECT& r) {
            CopyPixels(At(r.left, r.top), Pitch(), lender_->At(r.left, r.top), lender_->Pitch(),
                       size_t(r.right - r.left), size_t(r.bottom - r.top));
        });
        if (!behind_.Areas().empty()) return;
        lender_->borrower_ = nullptr;
        lender_ = nullptr;
    }

    // On a primary about to change: the surface it holds areas of takes them.
    void Repay() {
        if (borrower_ != nullptr) borrower_->BringUp(borrower_->Whole(), false);
    }

    // Any write but a show: this no longer holds another surface's pixels.
    void Written(const RECT& area) {
        mirrorOf_ = 0;
        Changed(area);
    }

    // Changes are kept only while a primary holds this surface's pixels.
    void Changed(const RECT& area) {
        ++writes_;
        if (layers_ && Overlap(layers_->to, area)) layers_.reset();
        if (shownOn_ != 0) changes_.Add(area);
    }

    DWORD width_, height_, caps_;
    PixelMasks masks_;
    size_t pitch_;  // in pixels
    std::vector<uint16_t> pixels_;
    std::optional<uint16_t> sourceKey_;
    bool locked_ = false;
    ULONG references_ = 1;
    Surface* attached_ = nullptr;  // the back buffer, one reference held
    const uint64_t serial_ = NextSerial();
    uint64_t mirrorOf_ = 0;        // the surface whose pixels this one holds, all of them
    uint64_t shownOn_ = 0;         // the primary that took all of this surface last
    SurfaceChanges changes_;       // written since
    SurfaceChanges behind_;        // areas whose pixels lender_ holds, since a show
    Surface* lender_ = nullptr;    // the primary holding them
    Surface* borrower_ = nullptr;  // on a primary: the surface it holds areas of
    uint64_t writes_ = 0;          // changes so far: a source's version

    struct Block {
        Surface* from;
        RECT area, to;
    };
    std::optional<Block> pending_;  // the copy waiting, while waiting is this

    // What block `to` holds: `area` of surface `under` as of its version,
    // then `overArea` of `over` keyed onto it.
    struct Layers {
        uint64_t under, underWrites;
        RECT area;
        uint64_t over, overWrites;
        RECT overArea;
        uint16_t key;
        RECT to;
        bool operator==(const Layers&) const = default;
    };
    std::optional<Layers> layers_;  // until anything is written there
};

// Holds the state that leads up to a primary surface: exclusive level first, then a display mode,
// then CreateSurface. Each step asks the host, and its result is kept only if the host agrees.
class DirectDraw final : public IDirectDraw {
  public:
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const bool exclusive = flags == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        if (!exclusive && flags != DDSCL_NORMAL) return DDERR_INVALIDPARAMS;
        if (exclusive && !IsWindow(window)) return DDERR_INVALIDPARAMS;
        const HRESULT result =
            CurrentHost().StartDisplayStep(DisplayStep::cooperativeLevel, window);
        // A refused step leaves the previous level in force.
        if (result == DD_OK) exclusive_ = exclusive;
        return result;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits) override {
        if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
        if (bits != bitsPerPixel || width == 0 || height == 0 || width > largestSide ||
            height > largestSide)
            return DDERR_UNSUPPORTEDMODE;
        const HRESULT result = CurrentHost().StartDisplayStep(DisplayStep::displayMode, nullptr);
        if (result != DD_OK) return result;
        // CreatePrimary takes its size from here; a width of 0 means no mode has been set.
        modeWidth_ = width;
        modeHeight_ = height;
        return DD_OK;
    }

    HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface,
                          IUnknown* outer) override {
        if (desc == nullptr || surface == nullptr || desc->dwSize != sizeof(DDSURFACEDESC))
            return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // A caller's pixel format is refused because surfaces take the host's display masks.
        if ((desc->dwFlags & DDSD_CAPS) == 0 || (desc->dwFlags & DDSD_PIXELFORMAT) != 0)
            return DDERR_INVALIDPARAMS;
        // The pixel vectors and the surfaces themselves throw when memory runs out; callers of
        // this interface get a result code instead, and *surface stays null.
        try {
            return (desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0
                       ? CreatePrimary(*desc, surface)
                       : CreateOffscreen(*desc, surface);
        } catch (const std::bad_alloc&) {
            return DDERR_OUTOFMEMORY;
        }
    }

    // Surfaces hold no reference to this object, so releasing it does not free them.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            CurrentHost().CloseDisplay();
            delete this;
        }
        return left;
    }

  private:
    HRESULT CreatePrimary(const DDSURFACEDESC& desc, LPDIRECTDRAWSURFACE* surface) {
        const DWORD chain = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        // Flags and capabilities must match exactly, so any additional bit is refused too.
        if (desc.dwFlags != (DDSD_CAPS | DDSD_BACKBUFFERCOUNT) || desc.dwBackBufferCount != 1 ||
            desc.ddsCaps.dwCaps != chain)
            return DDERR_UNSUPPORTED;  // only the flip chain of one back buffer
        if (modeWidth_ == 0) return DDERR_NOEXCLUSIVEMODE;
        const HRESULT result = CurrentHost().StartDisplayStep(DisplayStep::primarySurface, nullptr);
        if (result != DD_OK) return result;
        const PixelMasks masks = CurrentHost().DisplayMasks();
        // The front-buffer bit is added after the match, so callers see it in Lock's description
        // but may not ask for it.
        auto* primary = new Surface(modeWidth_, modeHeight_, chain | DDSCAPS_FRONTBUFFER, masks);
        // The same size and masks as the primary, so an unkeyed blit of the whole back buffer
        // qualifies for Show.
        primary->Attach(new Surface(modeWidth_, modeHeight_,
                                    DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX, masks));
        *surface = primary;
        return DD_OK;
    }

    // Needs both sides and the off-screen bit. Other capability bits are not carried over: the
    // surface reports plain off-screen system memory.
    HRESULT CreateOffscreen(const DDSURFACEDESC& desc, LPDIRECTDRAWSURFACE* surface) {
        const DWORD size = DDSD_WIDTH | DDSD_HEIGHT;
        if ((desc.dwFlags & size) != size || (desc.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) == 0 ||
            desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > largestSide ||
            desc.dwHeight > largestSide)
            return DDERR_INVALIDPARAMS;
        *surface =
            new Surface(desc.dwWidth, desc.dwHeight, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
                        CurrentHost().DisplayMasks());
        return DD_OK;
    }

    bool exclusive_ = false;
    DWORD modeWidth_ = 0, modeHeight_ = 0;
    ULONG references_ = 1;
};

}  // namespace
}  // namespace platform

// Only the default driver is offered, so any driver GUID is refused. The host can still turn down
// creation before an object exists.
HRESULT WINAPI DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
    if (directDraw == nullptr || driver != nullptr) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    const HRESULT result =
        platform::CurrentHost().StartDisplayStep(platform::DisplayStep::create, nullptr);
    if (result != DD_OK) return result;
    *directDraw = new (std::nothrow) platform::DirectDraw;
    // The nothrow new yields null on failure, so no exception leaves this function from the
    // allocation.
    return *directDraw != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}
