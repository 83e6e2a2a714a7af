// Where console lines come from: a script file or a file descriptor (stdin).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A line is kept up to this many bytes; the rest of an endless line is
// dropped, so a file or pipe without line ends cannot eat the memory. The
// console refuses the cut line as too long.
constexpr std::size_t kLineSourceMaxLine = 4096;
// A script file is read whole; a larger one is refused.
constexpr std::size_t kLineSourceMaxScript = 16u << 20;

class LineSource {
public:
    virtual ~LineSource() = default;
    // Next line without its end; false when none is available now
    // (`wait_ms`: how long to wait for one, -1 = until there is one or EOF).
    virtual bool next(std::string& line, int wait_ms) = 0;
    virtual bool atEnd() const = 0;
    // "file:line" of the line returned last, for messages.
    virtual std::string where() const = 0;
    // Folder that relative file names of the lines are taken from; empty:
    // the working directory.
    virtual std::string directory() const { return ""; }
    // Errors in scripts end the run; lines typed at a terminal only report them.
    virtual bool errorsAreFatal() const = 0;
};

class FileLineSource : public LineSource {
public:
    // Reads the whole file; false with a message in `error` when it cannot.
    bool load(const std::string& path, std::string& error);
    bool next(std::string& line, int wait_ms) override;
    bool atEnd() const override { return pos_ >= lines_.size(); }
    std::string where() const override;
    std::string directory() const override;
    bool errorsAreFatal() const override { return true; }

private:
    std::string path_;
    std::vector<std::string> lines_;
    size_t pos_ = 0;
};

class FdLineSource : public LineSource {
public:
    FdLineSource(int fd, std::string name);
    bool next(std::string& line, int wait_ms) override;
    bool atEnd() const override { return eof_ && buffer_.empty(); }
    std::string where() const override { return name_ + ":" + std::to_string(line_no_); }
    // Lines typed at a terminal only report their errors; piped or
    // redirected input is a script and ends the run on the first one.
    bool errorsAreFatal() const override { return !terminal_; }

private:
    bool takeLine(std::string& line);
    int fd_;
    bool terminal_;
    std::string name_;
    std::string buffer_;
    bool skipping_ = false; // dropping the rest of a cut line
    bool eof_ = false;
    int line_no_ = 0;
};
