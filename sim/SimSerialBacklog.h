// Bytes the instrument has sent that the peer has not taken yet. A UART never
// loses its own frames: what the channel does not take waits here and goes
// out in order as the peer makes room; while the queue is full the
// transmitter waits, as it would with the line held.
#pragma once

#include <cstddef>
#include <string>

namespace orn {
class VersatileChannel;
}

class SimSerialBacklog {
public:
    // As a serial driver's transmit queue.
    static constexpr std::size_t kBound = 4096;

    // How many bytes the transmitter may hand over now, at most `want`. The
    // first time the queue is full in an episode, the log says so.
    unsigned room(unsigned want);
    // Queues bytes behind those that wait (host text may pass the bound).
    void append(const std::string& bytes);
    // Writes what waits, in order, as far as the channel takes it. False when
    // the channel failed; the bytes then stay queued.
    bool flush(orn::VersatileChannel& channel);
    // The connection is gone: its bytes have nowhere to go.
    void clear();
    std::size_t size() const { return pending_.size(); }

private:
    std::string pending_;
    bool full_reported_ = false;
};
