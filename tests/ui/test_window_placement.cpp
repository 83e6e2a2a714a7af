// Where tool windows open: beside the main window, never over it or over
// one another while there is room.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

using placement::PlaceBeside;
using placement::Rect;

namespace {

const Rect kScreen{0, 0, 1280, 1024};
// The main window sits in the screen's top-left corner, 400 by 525.
const Rect kMain{0, 0, 400, 525};

} // namespace

TEST(WindowPlacement, FirstWindowRightOfTheMainWindowAtItsTop) {
    // With nothing else open, the window goes kGap to the right of the main window's right edge (x
    // = 400 + kGap) and level with its top (y = 0).
    Rect r = PlaceBeside(kMain, kScreen, {}, 240, 100);
    EXPECT_EQ(r.x, 400 + placement::kGap);
    EXPECT_EQ(r.y, 0);
}

TEST(WindowPlacement, WindowsOpenedOneAfterAnotherNeverOverlap) {
    // The tool windows' sizes, opened in menu order on a screen with room.
    const int sizes[][2] = {{430, 330}, {240, 100}, {280, 290}, {220, 395},
                            {250, 105}, {360, 140}, {400, 300}};
    const Rect screen{0, 0, 1920, 1080};
    std::vector<Rect> open;
    for (const auto& s : sizes) {
        // Each call is given every window placed before it, as the windows would be when opened
        // one by one.
        Rect r = PlaceBeside(kMain, screen, open, s[0], s[1]);
        EXPECT_FALSE(r.overlaps(kMain)) << r.x << "," << r.y;
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, screen.w);
        EXPECT_LE(r.y + r.h, screen.h);
        for (const Rect& o : open) {
            // A gap between them for a window manager's frame.
            Rect padded{o.x - placement::kGap / 2, o.y - placement::kGap / 2, o.w + placement::kGap,
                        o.h + placement::kGap};
            EXPECT_FALSE(r.overlaps(padded)) << r.x << "," << r.y << " at " << o.x << "," << o.y;
        }
        open.push_back(r);
    }
}

TEST(WindowPlacement, LeftOfTheMainWindowWhenTheRightIsFull) {
    // The main window ends at x 1100, which leaves only 180 columns on its right for a window 300
    // wide; the window must therefore go to its left and end at or before x 700.
    const Rect main{700, 100, 400, 525};
    Rect r = PlaceBeside(main, kScreen, {}, 300, 200);
    EXPECT_FALSE(r.overlaps(main));
    EXPECT_LE(r.x + r.w, main.x);
}

TEST(WindowPlacement, NoRoomStillStaysOnTheScreenAndCascades) {
    const Rect screen{0, 0, 800, 600};
    // The open window fills x 430 to 800 at full height, and the main window fills x 0 to 400 down
    // to y 525, so no free area of 300 by 500 is left.
    std::vector<Rect> open{{430, 0, 370, 600}};
    Rect a = PlaceBeside(kMain, screen, open, 300, 500);
    open.push_back(a);
    Rect b = PlaceBeside(kMain, screen, open, 300, 500);
    for (const Rect& r : {a, b}) {
        EXPECT_GE(r.x, 0);
        EXPECT_LE(r.x + r.w, screen.w);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.y + r.h, screen.h);
    }
    // Both calls see the same crowded screen, so only the cascade can make their positions differ.
    EXPECT_NE(a.y, b.y) << "cascaded, so both titles show";
}

TEST(WindowPlacement, OverlapIsStrict) {
    const Rect a{0, 0, 10, 10};
    struct Case {
        Rect b;
        bool overlaps;
    } cases[] = {{{10, 0, 5, 5}, false},
                 {{9, 9, 5, 5}, true},
                 {{0, 10, 5, 5}, false},
                 {{-5, -5, 6, 6}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(a.overlaps(c.b), c.overlaps) << c.b.x << "," << c.b.y;
}
