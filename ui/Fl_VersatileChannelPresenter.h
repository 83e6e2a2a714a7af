// Shows a versatile channel: a choice of port names, connect and disconnect
// buttons greyed to match the channel's state.
#pragma once

#include "SerialPortList.h"
#include "VersatileChannel.h"

#include <functional>

class Fl_Button;
class Fl_Choice;
class Fl_Widget;

class Fl_VersatileChannelPresenter : public orn::VersatileChannel_View_Adapter {
public:
    Fl_VersatileChannelPresenter() = default;
    Fl_VersatileChannelPresenter(const Fl_VersatileChannelPresenter&) = delete;
    Fl_VersatileChannelPresenter& operator=(const Fl_VersatileChannelPresenter&) = delete;
    ~Fl_VersatileChannelPresenter() override;

    // Each ends with update(). The channel is told to report to this view.
    void wire(Fl_Choice* choice, Fl_Button* connect, Fl_Button* disconnect);
    void wire(orn::VersatileChannel* channel);

    // The machine's serial ports (and "TCPIP" when asked), keeping the selection.
    void scanPorts(bool withTcpip);
    void addPort(const char* name);
    // The entry equal to name (any case), else the first entry.
    void select(const char* name) override;
    // The selected entry's text; null when the list is empty.
    const char* selectionText() const;
    void update() override;

    void connect();
    void disconnect();
    // The result of the last connect (negative: it failed).
    int lastResult() const { return last_result_; }
    // Called at the end of every update, for what else shows the state.
    std::function<void()> on_update;

private:
    static void ConnectCb(Fl_Widget*, void* self);
    static void DisconnectCb(Fl_Widget*, void* self);

    Fl_Choice* choice_ = nullptr;
    Fl_Button* connect_ = nullptr;
    Fl_Button* disconnect_ = nullptr;
    orn::SerialPortList ports_;
    orn::VersatileChannel* channel_ = nullptr;
    int last_result_ = 0;
};
