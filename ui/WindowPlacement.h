// Where a tool window opens the first time: beside the main window, in the
// first spot that covers neither the main window nor a window already open.
// Free of the toolkit so it can be checked alone.
#pragma once

#include <vector>

namespace placement {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool overlaps(const Rect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// Gap between windows; leaves room for a window manager's frame.
constexpr int kGap = 30;

// Top-left corner for a window of `w` x `h` on `screen`. Columns to the right
// of `main` are tried first, then to its left, each filled from the top; when
// no free spot is left the window goes to the right of `main` anyway, shifted
// down by the number of windows already open so titles stay visible.
inline Rect PlaceBeside(const Rect& main, const Rect& screen, const std::vector<Rect>& open, int w,
                        int h) {
    auto free_at = [&](int x, int y) {
        // Room for a frame and title bar all round.
        Rect r{x - kGap + 1, y - kGap + 1, w + 2 * kGap - 2, h + 2 * kGap - 2};
        if (x < screen.x || y < screen.y || x + w > screen.x + screen.w ||
            y + h > screen.y + screen.h || r.overlaps(main))
            return false;
        for (const Rect& o : open)
            if (r.overlaps(o))
                return false;
        return true;
    };
    const int step = kGap / 2;
    for (int x = main.x + main.w + kGap; x + w <= screen.x + screen.w; x += step)
        for (int y = main.y; y + h <= screen.y + screen.h; y += step)
            if (free_at(x, y))
                return {x, y, w, h};
    for (int x = main.x - w - kGap; x >= screen.x; x -= step)
        for (int y = main.y; y + h <= screen.y + screen.h; y += step)
            if (free_at(x, y))
                return {x, y, w, h};
    int x = main.x + main.w + kGap;
    if (x + w > screen.x + screen.w)
        x = screen.x + screen.w - w;
    if (x < screen.x)
        x = screen.x;
    int y = main.y + kGap * (int)open.size();
    if (y + h > screen.y + screen.h)
        y = screen.y + screen.h - h;
    if (y < screen.y)
        y = screen.y;
    return {x, y, w, h};
}

} // namespace placement
