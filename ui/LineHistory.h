// The lines typed into a command field, walked with the up and down keys as
// a shell does: up goes back, down forward, and past the newest line the
// text being typed comes back. Free of the toolkit so it can be checked alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class LineHistory {
public:
    explicit LineHistory(std::size_t limit = 200) : limit_(limit) {}

    // A line that was run; blank lines and repeats of the last are not kept.
    void add(const std::string& line) {
        pos_ = npos;
        if (line.find_first_not_of(" \t") == std::string::npos)
            return;
        if (!lines_.empty() && lines_.back() == line)
            return;
        lines_.push_back(line);
        if (lines_.size() > limit_)
            lines_.erase(lines_.begin());
    }

    // The line before the one shown; `current` is the text in the field,
    // kept to come back to. False at the oldest line.
    bool up(const std::string& current, std::string& line) {
        if (lines_.empty() || pos_ == 0)
            return false;
        if (pos_ == npos) {
            draft_ = current;
            pos_ = lines_.size();
        }
        line = lines_[--pos_];
        return true;
    }

    // The line after the one shown, or the draft past the newest. False when
    // not walking the history.
    bool down(std::string& line) {
        if (pos_ == npos)
            return false;
        if (++pos_ >= lines_.size()) {
            pos_ = npos;
            line = draft_;
        } else {
            line = lines_[pos_];
        }
        return true;
    }

    std::size_t size() const { return lines_.size(); }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t limit_;
    std::vector<std::string> lines_;
    std::size_t pos_ = npos;
    std::string draft_;
};
