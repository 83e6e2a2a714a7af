/*
 * Ties a choice of port names and connect and disconnect buttons to an orn::VersatileChannel. The
 * channel gets this object as its view, and the button callbacks forward to connect() and
 * disconnect(). Every change ends in update(), which greys the widgets by whether the channel is
 * open and then calls on_update. scanPorts rebuilds the list and restores the earlier selection by
 * its text.
 */
#include "Fl_VersatileChannelPresenter.h"

#include "StringUtil.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>

#include <string>

namespace {

// Menu labels treat '/', '\', '&' and '_' specially; device paths have slashes.
std::string MenuLabel(const char* name) {
    std::string label;
    for (const char* p = name; *p; ++p) {
        // A backslash goes before each special character, so "/dev/ttyS0" becomes "\/dev\/ttyS0"
        // and stays one item instead of a submenu path.
        if (*p == '/' || *p == '\\' || *p == '&' || *p == '_')
            label.push_back('\\');
        label.push_back(*p);
    }
    return label;
}

} // namespace

Fl_VersatileChannelPresenter::~Fl_VersatileChannelPresenter() {
    // Clears the channel's view so it no longer holds a pointer to this object.
    if (channel_)
        channel_->setView(nullptr);
}

void Fl_VersatileChannelPresenter::wire(Fl_Choice* choice, Fl_Button* connect,
                                        Fl_Button* disconnect) {
    choice_ = choice;
    connect_ = connect;
    disconnect_ = disconnect;
    if (connect_)
        connect_->callback(ConnectCb, this);
    if (disconnect_)
        disconnect_->callback(DisconnectCb, this);
    update();
}

void Fl_VersatileChannelPresenter::wire(orn::VersatileChannel* channel) {
    if (channel_)
        channel_->setView(nullptr);
    channel_ = channel;
    if (channel_)
        channel_->setView(this);
    update();
}

void Fl_VersatileChannelPresenter::scanPorts(bool withTcpip) {
    if (!choice_)
        return;
    const char* selected = selectionText();
    // Copied because clear() deletes the menu items that selected points into.
    std::string keep = selected ? selected : "";
    choice_->clear();
    ports_.refresh();
    for (const std::string& name : ports_.names())
        addPort(name.c_str());
    if (withTcpip)
        addPort("TCPIP");
    select(keep.c_str());
    choice_->redraw();
}

void Fl_VersatileChannelPresenter::addPort(const char* name) {
    if (choice_ && name && *name)
        choice_->add(MenuLabel(name).c_str());
}

void Fl_VersatileChannelPresenter::select(const char* name) {
    // size() counts the menu's closing empty item, so 1 or less means no entries, and the loop
    // below stops before that item too.
    if (!choice_ || choice_->size() <= 1)
        return;
    // No match, or a null name, leaves entry 0 selected.
    int found = 0;
    for (int i = 0; name && i < choice_->size() - 1; i++) {
        const char* text = choice_->text(i);
        if (text && orn::iequals(text, name)) {
            found = i;
            break;
        }
    }
    choice_->value(found);
    choice_->redraw();
}

const char* Fl_VersatileChannelPresenter::selectionText() const {
    if (!choice_ || choice_->value() < 0)
        return nullptr;
    return choice_->text();
}

void Fl_VersatileChannelPresenter::update() {
    // Open channel: list and Connect greyed, Disconnect live; closed channel: the reverse.
    bool open = channel_ && channel_->isOpen();
    if (choice_) {
        if (open)
            choice_->deactivate();
        else
            choice_->activate();
    }
    if (connect_) {
        if (open)
            connect_->deactivate();
        else
            connect_->activate();
    }
    if (disconnect_) {
        if (open)
            disconnect_->activate();
        else
            disconnect_->deactivate();
    }
    if (on_update)
        on_update();
}

void Fl_VersatileChannelPresenter::connect() {
    // An empty list opens nothing and says so (-103).
    if (channel_)
        last_result_ = channel_->open(selectionText());
    update();
}

void Fl_VersatileChannelPresenter::disconnect() {
    if (channel_)
        channel_->close();
    update();
}

void Fl_VersatileChannelPresenter::ConnectCb(Fl_Widget*, void* self) {
    // self is the pointer registered in wire(), so the presenter must outlive the buttons'
    // callbacks.
    static_cast<Fl_VersatileChannelPresenter*>(self)->connect();
}

void Fl_VersatileChannelPresenter::DisconnectCb(Fl_Widget*, void* self) {
    static_cast<Fl_VersatileChannelPresenter*>(self)->disconnect();
}
