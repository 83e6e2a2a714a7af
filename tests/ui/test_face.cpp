#include "FaceGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using face::Input;
using face::KeyPressed;

Input Click(int x, int y) {
    Input in;
    in.left_button = true;
    in.mx = x;
    in.my = y;
    return in;
}

int Pressed(int w, int h, const Input& in) {
    int keys = 0;
    for (int k = 0; k < 3; k++)
        keys |= KeyPressed(k, w, h, in) << k;
    return keys;
}

TEST(FaceKeys, HitBoxesScaleWithTheFace) {
    struct Case {
        int w, h, x, y, keys;
    };
    const Case cases[] = {
        // At the design size: centres, the box edges and one pixel beyond.
        {400, 500, 90, 236, 1},
        {400, 500, 202, 236, 2},
        {400, 500, 310, 236, 4},
        {400, 500, 90 - 24, 236 - 12, 1},
        {400, 500, 90 + 24, 236 + 12, 1},
        {400, 500, 90 + 25, 236, 0},
        {400, 500, 90 - 25, 236, 0},
        {400, 500, 310, 236 - 13, 0},
        {400, 500, 202, 236 + 13, 0},
        {400, 500, 146, 236, 0}, // between the keys, on the LED
        // Twice the size: centre (620, 472), box 48 x 24 to either side.
        {800, 1000, 620, 472, 4},
        {800, 1000, 620 + 48, 472 + 24, 4},
        {800, 1000, 620 + 49, 472, 0},
        {800, 1000, 620, 472 - 25, 0},
        {800, 1000, 310, 236, 0}, // the old place no longer presses
        // Squeezed: 300 x 400 puts the middle key at (151, 188), box 18 x 9.
        {300, 400, 151 - 18, 188 + 9, 2},
        {300, 400, 151 - 19, 188, 0},
        {300, 400, 151, 188 + 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pressed(c.w, c.h, Click(c.x, c.y)), c.keys)
            << c.w << "x" << c.h << " at " << c.x << "," << c.y;
}

TEST(FaceKeys, MouseNeedsTheLeftButton) {
    Input in = Click(90, 236);
    in.left_button = false;
    EXPECT_EQ(Pressed(400, 500, in), 0);
    in.right_button = true;
    EXPECT_EQ(Pressed(400, 500, in), 0);
    EXPECT_TRUE(KeyPressed(-1, 400, 500, in)) << "key -1 is the right button";
    EXPECT_FALSE(KeyPressed(-1, 400, 500, Click(90, 236)));
    EXPECT_FALSE(KeyPressed(3, 400, 500, Click(90, 236)));
}

TEST(FaceKeys, KeyboardAndMouseTogether) {
    Input in = Click(202, 236);
    in.letter_down[0] = true; // j
    EXPECT_EQ(Pressed(400, 500, in), 3);
    Input keypad;
    keypad.keypad_down[2] = true;
    keypad.letter_down[1] = true;
    EXPECT_EQ(Pressed(400, 500, keypad), 6) << "keypad 3 and k, no mouse";
}

// Steps the animation every 10 ms of `ms`, as the window's refresh does.
std::vector<int> Steps(face::HornAnimation& horn, int period, int from_ms, int ms, int64_t& last) {
    std::vector<int> states;
    for (int t = from_ms; t < from_ms + ms; t += 10)
        if (horn.enable(period, t, last))
            states.push_back(horn.state());
    return states;
}

TEST(HornAnimation, RingsRunOutwardsAndASilencedSweepEnds) {
    face::HornAnimation horn;
    int64_t last = 0;
    EXPECT_TRUE(Steps(horn, 0, 0, 500, last).empty()) << "silent horn at rest stays";

    std::vector<int> sounding = Steps(horn, 150, 1000, 700, last);
    EXPECT_EQ(sounding, (std::vector<int>{1, 2, 3, 1, 2}));

    // Silenced at state 2: the sweep runs out through 3 to rest, then stays.
    std::vector<int> silenced = Steps(horn, 0, 1700, 300, last);
    EXPECT_EQ(silenced, (std::vector<int>{3, 0}));
    EXPECT_EQ(horn.state(), 0);
    EXPECT_TRUE(Steps(horn, 0, 2000, 300, last).empty());
}

TEST(HornAnimation, StepsAreSharedBetweenHorns) {
    face::HornAnimation a, b;
    int64_t last = 0;
    EXPECT_TRUE(a.enable(150, 1000, last));
    EXPECT_TRUE(b.enable(150, 1000, last)) << "starting is not a step";
    EXPECT_FALSE(a.enable(150, 1149, last));
    EXPECT_TRUE(a.enable(150, 1150, last));
    EXPECT_FALSE(b.enable(150, 1200, last)) << "a's step counts for b too";
    EXPECT_EQ(a.state(), 2);
    EXPECT_EQ(b.state(), 1);
}

} // namespace
