#include "ComFrame.h"

#include "Crc.h"

#include <algorithm>

namespace orn {
namespace com {

namespace {

uint16_t ccitt(const uint8_t* bytes, std::size_t n) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

const uint8_t kStart[3] = {'O', 'R', 'N'};

} // namespace

void checkBytes(Variant variant, const uint8_t* bytes, std::size_t n, uint8_t out[2]) {
    if (variant == kPump) {
        uint16_t crc = ccitt(bytes, n);
        out[0] = static_cast<uint8_t>(crc >> 8);
        out[1] = static_cast<uint8_t>(crc);
    } else {
        // The memory check carries c0 in its high byte; the frame sends c0 first.
        uint16_t c = crc16Orn(bytes, static_cast<int>(n), kCrc16OrnStart);
        out[0] = static_cast<uint8_t>(c >> 8);
        out[1] = static_cast<uint8_t>(c);
    }
}

std::vector<uint8_t> encode(const Frame& frame, long declaredLength, bool spoilCheck) {
    std::size_t length =
        declaredLength >= 0 ? static_cast<std::size_t>(declaredLength) : frame.data.size();
    length = std::min(length, kMaxData);
    std::vector<uint8_t> out(kStart, kStart + 3);
    out.push_back(frame.variant == kPump ? '5' : '3');
    out.push_back(frame.object);
    out.push_back(static_cast<uint8_t>((frame.type & 0xE0) | (length >> 8)));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    uint8_t check[2];
    checkBytes(frame.variant, out.data(), out.size(), check);
    if (spoilCheck) {
        check[1] = static_cast<uint8_t>(check[1] ^ 0x5A);
    }
    out.push_back(check[0]);
    out.push_back(check[1]);
    return out;
}

void FrameReader::feed(const uint8_t* bytes, std::size_t n) {
    buffer_.insert(buffer_.end(), bytes, bytes + n);
}

bool FrameReader::next(Frame& frame, bool& checkOk) {
    for (;;) {
        auto start = std::search(buffer_.begin(), buffer_.end(), kStart, kStart + 3);
        if (start == buffer_.end()) {
            // Keep a start that has only begun to arrive ("O" or "OR").
            std::size_t keep = 0;
            if (!buffer_.empty() && buffer_.back() == 'O') {
                keep = 1;
            } else if (buffer_.size() >= 2 && buffer_[buffer_.size() - 2] == 'O' &&
                       buffer_.back() == 'R') {
                keep = 2;
            }
            buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<long>(keep));
            return false;
        }
        buffer_.erase(buffer_.begin(), start);
        if (buffer_.size() < kHeaderSize) {
            return false;
        }
        const uint8_t v = buffer_[3];
        if (v != '3' && v != '5') {
            buffer_.erase(buffer_.begin()); // not a start after all
            continue;
        }
        const std::size_t length = ((buffer_[5] & 0x1F) << 8) | buffer_[6];
        const std::size_t total = kHeaderSize + length + 2;
        if (buffer_.size() < total) {
            return false;
        }
        frame.variant = v == '5' ? kPump : kPc;
        frame.object = buffer_[4];
        frame.type = static_cast<uint8_t>(buffer_[5] & 0xE0);
        frame.data.assign(buffer_.begin() + kHeaderSize, buffer_.begin() + kHeaderSize + length);
        uint8_t check[2];
        checkBytes(frame.variant, buffer_.data(), kHeaderSize + length, check);
        checkOk = check[0] == buffer_[total - 2] && check[1] == buffer_[total - 1];
        buffer_.erase(buffer_.begin(), buffer_.begin() + total);
        return true;
    }
}

std::string typeName(uint8_t type) {
    std::string name;
    switch (type & 0x60) {
    case kRead:
        name = "read";
        break;
    case kAck:
        name = "ack";
        break;
    case kData:
        name = "data";
        break;
    default:
        name = "write";
        break;
    }
    return (type & kFromDevice) ? name + " from device" : name;
}

std::string errorText(uint8_t code) {
    switch (code) {
    case 1:
        return "wrong data length or receive overflow";
    case 2:
        return "memory access failed";
    case 4:
        return "unknown object";
    case 8:
        return "check value wrong";
    case 16:
        return "not available";
    case 32:
        return "value out of range";
    default:
        return "unknown error";
    }
}

} // namespace com
} // namespace orn
