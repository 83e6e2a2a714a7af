#pragma once

#include "Channel.h"

#include <string>

namespace orn {

// A pseudo-terminal pair made on open: this side is the master, and PC software
// opens slavePath() (such as /dev/pts/3) as if it were a serial port.
//
// The slave starts raw (no echo, no line editing), so what we write never comes
// back to us. We keep a handle on the slave ourselves: PC software may then close
// and reopen it without this side seeing a hang-up, and bytes written while no
// one has it open wait in the slave's queue.
//
// With a link path, a symbolic link there names the slave for as long as the
// pair is open, so PC software can keep one port setting from run to run. The
// link never replaces a file: a path that exists is refused, unless it is a
// link into /dev/pts/ that leads nowhere (left by a run that was killed).
// The link is removed on close if it is still ours.
//
// open results: 0 done, -1 no pseudo-terminal could be made, -2 the link path
// exists and is not a stale link of ours, -3 the link cannot be made there.
class PseudoTerminal : public Channel {
public:
    static constexpr int kLinkPathTaken = -2;
    static constexpr int kLinkFailed = -3;

    PseudoTerminal() = default;
    ~PseudoTerminal() override;

    const char* className() const override { return "PseudoTerminal"; }

    // The name "pty:PATH" asks for a link (see ChannelNames.h); any other name
    // for none. Settings are ignored; a pair already open is closed first.
    int open(const char* name, const void* settings) override;
    int open() { return openLinked(std::string()); }
    // An empty link path: no link.
    int openLinked(const std::string& link);
    int close() override;
    bool isOpen() const override { return master_ >= 0; }
    // Bytes read; 0 when nothing is waiting; -1 on error.
    int read(char* buf, unsigned len) override;
    // Bytes written; 0 when the slave's queue is full (nobody reads it); -1 on error.
    int write(const char* buf, unsigned len) override;

    // Empty while closed.
    const std::string& slavePath() const { return slavePath_; }
    // The link made at open; empty without one.
    const std::string& linkPath() const { return linkPath_; }

private:
    int makeLink(const std::string& link);

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};

} // namespace orn
