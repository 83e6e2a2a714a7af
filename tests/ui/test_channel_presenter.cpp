// The connection list and its buttons against a real channel (widgets only,
// no window is shown).
#include "Fl_VersatileChannelPresenter.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>

#include <gtest/gtest.h>

#include <string>

namespace {

class Presenter : public ::testing::Test {
protected:
    void SetUp() override {
        Fl_Group::current(nullptr);
        channel_.provideOwnListener();
        presenter_.on_update = [this] { updates_++; };
        presenter_.wire(&choice_, &connect_, &disconnect_);
        presenter_.wire(&channel_);
    }
    // Closing here ends any connection a test left open, so a listening channel from one case does
    // not carry into the next.
    void TearDown() override { channel_.close(); }

    // A null selection text becomes "(none)", so cases can compare plain strings even when nothing
    // is selected.
    std::string Selected() const {
        const char* t = presenter_.selectionText();
        return t ? t : "(none)";
    }

    Fl_Choice choice_{0, 0, 100, 20};
    Fl_Button connect_{0, 0, 10, 10};
    Fl_Button disconnect_{0, 0, 10, 10};
    orn::VersatileChannel channel_;
    Fl_VersatileChannelPresenter presenter_;
    int updates_ = 0;
};

// select matches names ignoring case and keeps paths with slashes, underscores, ampersands and
// colons whole; an unlisted name such as COM9 falls back to the first entry.
TEST_F(Presenter, DevicePathsStayWholeAndSelectIgnoresCase) {
    EXPECT_EQ(Selected(), "(none)");
    for (const char* name : {"/dev/ttyUSB0", "/dev/tty_a&b", "localhost:9900"})
        presenter_.addPort(name);
    const struct {
        const char* ask;
        const char* selected;
    } cases[] = {
        {"/DEV/TTYUSB0", "/dev/ttyUSB0"},
        {"/dev/tty_a&b", "/dev/tty_a&b"},
        {"LOCALHOST:9900", "localhost:9900"},
        {"COM9", "/dev/ttyUSB0"}, // not offered: the first entry
    };
    for (const auto& c : cases) {
        presenter_.select(c.ask);
        EXPECT_EQ(Selected(), c.selected) << c.ask;
    }
}

// Connecting to listen:0 returns 0, opens the channel, disables the list and the connect button
// and enables disconnect; disconnecting brings back the opposite state.
TEST_F(Presenter, ButtonsFollowTheChannel) {
    EXPECT_TRUE(connect_.active());
    EXPECT_FALSE(disconnect_.active());
    presenter_.addPort("listen:0");
    presenter_.select("listen:0");
    int before = updates_;
    connect_.do_callback();
    EXPECT_EQ(presenter_.lastResult(), 0);
    EXPECT_TRUE(channel_.isOpen());
    EXPECT_FALSE(choice_.active());
    EXPECT_FALSE(connect_.active());
    EXPECT_TRUE(disconnect_.active());
    EXPECT_GT(updates_, before);

    disconnect_.do_callback();
    EXPECT_FALSE(channel_.isOpen());
    EXPECT_TRUE(choice_.active());
    EXPECT_TRUE(connect_.active());
    EXPECT_FALSE(disconnect_.active());
}

// Both an empty list and an unknown name give kUnknownName, and the list and buttons stay as they
// were before the attempt.
TEST_F(Presenter, AFailedConnectLeavesTheListUsable) {
    connect_.do_callback(); // nothing to choose from
    EXPECT_EQ(presenter_.lastResult(), orn::VersatileChannel::kUnknownName);
    presenter_.addPort("bogus");
    presenter_.select("bogus");
    connect_.do_callback();
    EXPECT_EQ(presenter_.lastResult(), orn::VersatileChannel::kUnknownName);
    EXPECT_TRUE(choice_.active());
    EXPECT_TRUE(connect_.active());
    EXPECT_FALSE(disconnect_.active());
}

// Fl_Menu_::size() counts the menu's terminating empty item, so size()-2 is the last real entry,
// which is where the kept selection is expected after the scan.
TEST_F(Presenter, ScanKeepsTheSelection) {
    presenter_.addPort("x");
    presenter_.addPort("TCPIP");
    presenter_.select("tcpip");
    presenter_.scanPorts(true);
    EXPECT_EQ(Selected(), "TCPIP");
    EXPECT_EQ(std::string(choice_.text(choice_.size() - 2)), "TCPIP") << "listed last";
}

} // namespace
