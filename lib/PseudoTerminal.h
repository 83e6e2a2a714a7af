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
// open results: 0 done, -1 no pseudo-terminal could be made.
class PseudoTerminal : public Channel {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() override;

    const char* className() const override { return "PseudoTerminal"; }

    // Name and settings are ignored; a pair already open is closed first.
    int open(const char* name, const void* settings) override;
    int open() { return open(nullptr, nullptr); }
    int close() override;
    bool isOpen() const override { return master_ >= 0; }
    // Bytes read; 0 when nothing is waiting; -1 on error.
    int read(char* buf, unsigned len) override;
    // Bytes written; 0 when the slave's queue is full (nobody reads it); -1 on error.
    int write(const char* buf, unsigned len) override;

    // Empty while closed.
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace orn
