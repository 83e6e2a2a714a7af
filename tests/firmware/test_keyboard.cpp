#include "ioavr.h"
#include "keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

class Keys : public testing::Test {
protected:
    void SetUp() override {
        kbd = kbd_t{};
        kbd_inject = kbd_inject_t{};
        key = 0;
        SetPins("-");
    }

    // "L", "M", "R" in any combination hold those keys; "-" holds none.
    static void SetPins(const std::string& held) {
        PINE.hostSetBits(0x01, held.find('L') == std::string::npos);
        PINE.hostSetBits(0x02, held.find('M') == std::string::npos);
        PIND.hostSetBits(0x20, held.find('R') == std::string::npos);
    }

    // Runs a sequence of space-separated steps:
    //   L M R LM ... -   one 25 Hz sample with these keys held; "R*5" = five samples
    //   ?N               GetKey must return N (and leave it in `key`)
    //   tN               KeyTime must be N
    //   x                StopKey      h   KeyHold
    static void Run(const std::string& steps) {
        std::istringstream in(steps);
        std::string s;
        int n = 0;
        while (in >> s) {
            n++;
            SCOPED_TRACE(testing::Message() << "step " << n << " '" << s << "'");
            if (s[0] == '?') {
                int want = std::atoi(s.c_str() + 1);
                ASSERT_EQ(GetKey(), want);
                ASSERT_EQ(key, want);
            } else if (s[0] == 't') {
                ASSERT_EQ(KeyTime(), std::atoi(s.c_str() + 1));
            } else if (s == "x") {
                StopKey();
                ASSERT_EQ(key, 0);
            } else if (s == "h") {
                KeyHold();
            } else {
                size_t star = s.find('*');
                int count = star == std::string::npos ? 1 : std::atoi(s.c_str() + star + 1);
                SetPins(s.substr(0, star));
                for (int i = 0; i < count; i++)
                    UpdateKeyStatus();
            }
        }
    }
};

TEST_F(Keys, Sequences) {
    struct Case {
        const char* what;
        const char* steps;
    };
    const Case cases[] = {
        {"held over two samples, then released", "R ?0 R ?8 t80 R ?8 - ?24 ?0"},
        {"release reported even if never seen held", "R R - ?24"},
        {"one sample only gives nothing, and still needs the lock-out",
         "R ?0 - ?0 R R ?0 - - t-40 - t0 R ?0 R ?8"},
        {"each key and its code", "L L ?2 - ?18 -*3 M M ?4 - ?20 -*3 R R ?8 - ?24"},
        {"middle then left: 4 then 6; either up first keeps 6",
         "M M ?4 LM ?0 LM ?6 L ?6 L ?6 - ?22"},
        {"left then middle: 2 then 6", "L L ?2 LM LM ?6 M ?6 - ?22"},
        {"right joins a held key", "L L ?2 LR LR ?10 - ?26"},
        {"lock-out: 80 ms after the all-up sample", "R R ?8 - ?24 - t-80 R t-40 R ?0 R ?0 R ?8"},
        {"keys held after the release event are ignored until all are up",
         "R R ?8 - ?24 R*5 ?0 - - - R ?0 R ?8"},
        {"StopKey drops the held key", "R R ?8 x ?0 R*3 ?0 - - - R R ?8"},
        {"KeyHold swallows the release event", "R R ?8 h R ?8 - ?0 ?0 - - - R R ?8 - ?24"},
        {"the held time is clamped", "R*800 t30000 ?8 - ?24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Run(c.steps);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(Keys, RepeatEvery280MsAfterTheFirst720AndNoReleaseEvent) {
    // Called on every sample: 700 ms is first reached at the 18th sample
    // (720 ms); each repeat restarts at 450 ms, seven samples short of 700.
    SetPins("R");
    std::string fired;
    for (int sample = 1; sample <= 40; sample++) {
        UpdateKeyStatus();
        if (KeyRepeat())
            fired += std::to_string(sample * 40) + " ";
        EXPECT_EQ(GetKey(), sample == 1 ? 0 : KEY_RIGHT) << sample;
    }
    EXPECT_EQ(fired, "720 1000 1280 1560 ");
    EXPECT_EQ(GetOldKey(), KEY_RIGHT);
    SetPins("-");
    UpdateKeyStatus();
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(kbd.stop, 1);
}

TEST_F(Keys, RepeatBelow700DoesNothing) {
    Run("M*17 t680");
    EXPECT_FALSE(KeyRepeat());
    EXPECT_EQ(kbd.hold, 0);
    Run("t680 - ?20");
}

TEST_F(Keys, HostRecordsTheLastCodes) {
    key_last_event = key_last_held = 0;
    Run("R R ?8 LR LR ?10 - ?26");
    EXPECT_EQ(key_last_held, 10);
    EXPECT_EQ(key_last_event, 26);
    Run("- - - ?0 ?0"); // nothing to report leaves both
    EXPECT_EQ(key_last_held, 10);
    EXPECT_EQ(key_last_event, 26);
    KeyInject(KEY_RELEASED, 0); // injected codes count as events only
    EXPECT_EQ(GetKey(), KEY_RELEASED);
    EXPECT_EQ(key_last_held, 10);
    EXPECT_EQ(key_last_event, KEY_RELEASED);
}

TEST_F(Keys, InjectedKeyComesWithReleaseBitAndItsTime) {
    struct Case {
        u8 code;
        s16 time;
        u8 expected;
    };
    const Case cases[] = {{KEY_RIGHT, 100, 24}, {6, 75, 22}, {24, 0, 24}, {KEY_LEFT, -40, 18}};
    for (const Case& c : cases) {
        SetUp();
        StopKey(); // an injection is delivered even while keys are stopped
        KeyInject(c.code, c.time);
        EXPECT_EQ(GetKey(), c.expected) << (int)c.code;
        EXPECT_EQ(key, c.expected);
        EXPECT_EQ(KeyTime(), c.time);
        EXPECT_EQ(GetKey(), 0) << "delivered once";
    }
    // Code 0 means no injection: the keys are read as usual.
    SetUp();
    Run("R R");
    KeyInject(0, 500);
    EXPECT_EQ(GetKey(), KEY_RIGHT);
    EXPECT_EQ(KeyTime(), 80);
}

} // namespace
