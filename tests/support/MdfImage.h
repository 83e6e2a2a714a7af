// Helpers for tests of memory description files: description texts built
// from a map, and expected images put together by hand.
#pragma once

#include "Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mdftest {

// The record check written out step by step, independently of the library:
// c0 -= ror(~c0 ^ b), c1 += rol(b ^ c1), from c0 = 0x18, c1 = 0x34.
struct RecordCheck {
    uint8_t c0 = 0x18;
    uint8_t c1 = 0x34;

    void add(uint8_t b) {
        const uint8_t t = static_cast<uint8_t>(~c0 ^ b);
        const uint8_t u = static_cast<uint8_t>(b ^ c1);
        c0 = static_cast<uint8_t>(c0 - static_cast<uint8_t>((t >> 1) | (t << 7)));
        c1 = static_cast<uint8_t>(c1 + static_cast<uint8_t>((u << 1) | (u >> 7)));
    }
    void add(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) {
            add(b);
        }
    }
};

// Little-endian 16-bit words.
inline std::vector<uint8_t> le16(const std::vector<int>& words) {
    std::vector<uint8_t> bytes;
    for (int w : words) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
    }
    return bytes;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An image as the sensor memory should hold it, assembled block by block.
struct ExpectedImage {
    explicit ExpectedImage(int size) : bytes(static_cast<std::size_t>(size), 0) {}

    // The data, then c1 and c0 of its check.
    void block(int addr, const std::vector<uint8_t>& data) {
        RecordCheck check;
        check.add(data);
        std::size_t at = static_cast<std::size_t>(addr);
        for (uint8_t b : data) {
            bytes.at(at++) = b;
        }
        bytes.at(at++) = check.c1;
        bytes.at(at) = check.c0;
    }
    // A directory entry: length, then the address high byte first.
    void directory(int addr, int length, int target) {
        block(addr, {static_cast<uint8_t>(length), static_cast<uint8_t>(target >> 8),
                     static_cast<uint8_t>(target & 0xFF)});
    }
    void mirror(int src, int dst, int len) {
        for (int i = 0; i < len; ++i) {
            bytes.at(static_cast<std::size_t>(dst + i)) =
                bytes.at(static_cast<std::size_t>(src + i));
        }
    }

    std::vector<uint8_t> bytes;
};

// "" when equal, else where the first difference lies.
inline std::string difference(const std::vector<uint8_t>& actual,
                              const std::vector<uint8_t>& expected) {
    if (actual.size() != expected.size()) {
        return "size " + std::to_string(actual.size()) + ", expected " +
               std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return "byte " + std::to_string(i) + " is " + std::to_string(actual[i]) +
                   ", expected " + std::to_string(expected[i]);
        }
    }
    return "";
}

// A description text as sections of keys; rendered in name order.
using Text = std::map<std::string, std::map<std::string, std::string>>;

inline std::string render(const Text& text) {
    std::string out;
    for (const auto& section : text) {
        out += "[" + section.first + "]\n";
        for (const auto& entry : section.second) {
            out += entry.first + " = " + entry.second + "\n";
        }
    }
    return out;
}

inline void setDirectory(Text& text, const std::string& name, int length, int addr) {
    text[name]["len"] = std::to_string(length);
    text[name]["addr"] = std::to_string(addr);
}

// Keys name:first ... name:first+count-1 with value(k).
template <typename F>
void setTable(Text& text, const std::string& section, const std::string& name, int count, F value) {
    for (int k = 0; k < count; ++k) {
        text[section][name + ":" + std::to_string(k)] = std::to_string(value(k));
    }
}

// Kinds of failure, to check the exception class a case expects.
enum class Failure { Syntax, DataFormat, Data, Range, NotFound, Exists };

inline bool isKind(const orn::Exception& e, Failure kind) {
    switch (kind) {
    case Failure::Syntax:
        return dynamic_cast<const orn::SyntaxException*>(&e) != nullptr;
    case Failure::DataFormat:
        return dynamic_cast<const orn::DataFormatException*>(&e) != nullptr;
    case Failure::Data:
        return dynamic_cast<const orn::DataException*>(&e) != nullptr;
    case Failure::Range:
        return dynamic_cast<const orn::RangeException*>(&e) != nullptr;
    case Failure::NotFound:
        return dynamic_cast<const orn::NotFoundException*>(&e) != nullptr;
    case Failure::Exists:
        return dynamic_cast<const orn::ExistsException*>(&e) != nullptr;
    }
    return false;
}

// Runs f, which must throw the given kind of orn::Exception with the message.
template <typename F> void expectFailure(F f, Failure kind, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no failure, expected: " << message;
    } catch (const orn::Exception& e) {
        EXPECT_EQ(e.message(), message);
        EXPECT_TRUE(isKind(e, kind)) << "wrong exception class for: " << e.message();
    }
}

} // namespace mdftest
