#pragma once

#include <exception>
#include <string>
#include <utility>

namespace orn {

// Base of every failure the support library reports; the message is meant
// to be shown to the user as it is.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }

    // Short name of the failure kind, for prefixes such as "Syntax error: ...".
    virtual const char* name() const { return "Error"; }

private:
    std::string message_;
};

class SyntaxException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Syntax error"; }
};

class DataFormatException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Data format error"; }
};

class DataException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Data error"; }
};

class RangeException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Range error"; }
};

class NotFoundException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Not found"; }
};

class ExistsException : public Exception {
public:
    using Exception::Exception;
    const char* name() const override { return "Already exists"; }
};

} // namespace orn
