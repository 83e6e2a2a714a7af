// A text file written line by line, each line pushed to disk at once, so it
// can be followed while the simulation runs (traces, the serial log).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class SimLineFile {
public:
    // `what` names the file in messages ("trace file", "serial log"); `title`
    // starts the message of a failed write ("Trace", "Serial log").
    SimLineFile(const char* what, const char* title) : what_(what), title_(title) {}

    // Opens (empties) the file; false with "Cannot open WHAT PATH: reason".
    bool open(const std::string& path, std::string& error);
    // Writes the text and flushes it; false with "Cannot write WHAT PATH: reason".
    bool write(const std::string& text, std::string& error);
    // As write, but a failure closes the file and says so on stderr and in the
    // log: "TITLE to PATH stopped: cannot write: reason".
    bool writeOrStop(const std::string& text);
    // False with "Cannot complete WHAT PATH: reason"; closed either way.
    bool close(std::string& error);

    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

private:
    bool put(const std::string& text);

    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, Closer> file_;
    std::string path_;
    const char* what_;
    const char* title_;
};
