/*
 * Holds the instrument's outgoing bytes in one string: room() limits what the transmitter may add
 * so the queue stays below kBound, append() queues, flush() writes from the front until the
 * channel takes nothing or fails, and clear() drops everything. full_reported_ limits the
 * full-queue log line to once per episode, and flush and clear reset it.
 */
#include "SimSerialBacklog.h"

#include "VersatileChannel.h"
#include "sim_hooks.h"

#include <algorithm>
#include <climits>

unsigned SimSerialBacklog::room(unsigned want) {
    if (pending_.size() < kBound)
        return (unsigned)std::min<std::size_t>(want, kBound - pending_.size());
    if (!full_reported_) {
        full_reported_ = true;
        sim_log("Serial: the peer takes nothing; %u bytes wait and the instrument's "
                "transmitter holds\n",
                (unsigned)pending_.size());
    }
    return 0;
}

void SimSerialBacklog::append(const std::string& bytes) {
    pending_ += bytes;
}

bool SimSerialBacklog::flush(orn::VersatileChannel& channel) {
    while (!pending_.empty()) {
        const unsigned n = (unsigned)std::min<std::size_t>(pending_.size(), INT_MAX);
        const int taken = channel.write(pending_.data(), n);
        if (taken < 0)
            return false;
        if (taken == 0)
            break;
        pending_.erase(0, (std::size_t)taken);
    }
    // Below the bound again: a new episode may be reported.
    if (pending_.size() < kBound)
        full_reported_ = false;
    return true;
}

void SimSerialBacklog::clear() {
    pending_.clear();
    full_reported_ = false;
}
