/*
 * Builds and splits frames of the "ORN" object protocol. encode() writes the seven-byte header,
 * the data and two check bytes, and checkBytes() picks the check method by variant. StreamSplitter
 * collects fed bytes and hands them back either as runs that cannot start a frame or as whole
 * frames, each with its check result. FrameReader wraps a splitter and throws away the non-frame
 * runs. Both readers keep the bytes they have not yet handed out in the splitter's buffer, so
 * later feeds add to a frame that is still incomplete.
 */
#include "ComFrame.h"

#include "Crc.h"

#include <algorithm>
#include <utility>

namespace orn {
namespace com {

namespace {

// MSB-first CRC with polynomial 0x1021, starting from 0xFFFF and with no final XOR; each byte is
// XORed into the high byte, then shifted out bit by bit.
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
        // The pump variant sends the CRC high byte first.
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
    // A length over 13 bits cannot be carried, so the field is capped at 0x1FFF; the data bytes
    // are still appended as given.
    length = std::min(length, kMaxData);
    std::vector<uint8_t> out(kStart, kStart + 3);
    out.push_back(frame.variant == kPump ? '5' : '3');
    out.push_back(frame.object);
    // Byte 5 holds the type in bits 7-5 and length bits 12-8 in its low five bits; for example,
    // length 300 (0x12C) with type 0x40 gives 0x41, then 0x2C.
    out.push_back(static_cast<uint8_t>((frame.type & 0xE0) | (length >> 8)));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    uint8_t check[2];
    checkBytes(frame.variant, out.data(), out.size(), check);
    if (spoilCheck) {
        // XOR with a non-zero constant makes the second check byte always differ from the correct
        // one.
        check[1] = static_cast<uint8_t>(check[1] ^ 0x5A);
    }
    out.push_back(check[0]);
    out.push_back(check[1]);
    return out;
}

void StreamSplitter::feed(const uint8_t* bytes, std::size_t n) {
    buffer_.insert(buffer_.end(), bytes, bytes + n);
}

std::size_t StreamSplitter::possibleStart() const {
    // The last one to three bytes may only be the start of "ORN" plus a variant, so they count as
    // a possible start; this holds them back until more bytes show whether a frame follows.
    for (std::size_t at = 0; at < buffer_.size(); ++at) {
        std::size_t n = std::min<std::size_t>(4, buffer_.size() - at);
        bool fits = true;
        for (std::size_t k = 0; k < n && fits; ++k) {
            uint8_t b = buffer_[at + k];
            fits = k < 3 ? b == kStart[k] : (b == '3' || b == '5');
        }
        if (fits) {
            return at;
        }
    }
    return buffer_.size();
}

bool StreamSplitter::next(WirePiece& piece) {
    std::size_t start = possibleStart();
    // Bytes before the first possible start can never belong to a frame, so they come out at once
    // as a non-frame piece. If nothing matches, start equals the size and the whole buffer comes
    // out.
    if (start > 0) {
        piece.isFrame = false;
        piece.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(start));
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(start));
        return true;
    }
    if (buffer_.size() < kHeaderSize) {
        return false;
    }
    // The length is 13 bits: the low five bits of byte 5 are bits 12-8, and byte 6 holds bits 7-0.
    const std::size_t length = ((buffer_[5] & 0x1F) << 8) | buffer_[6];
    const std::size_t total = kHeaderSize + length + 2;
    if (buffer_.size() < total) {
        return false;
    }
    Frame& frame = piece.frame;
    frame.variant = buffer_[3] == '5' ? kPump : kPc;
    frame.object = buffer_[4];
    frame.type = static_cast<uint8_t>(buffer_[5] & 0xE0);
    frame.data.assign(buffer_.begin() + kHeaderSize, buffer_.begin() + kHeaderSize + length);
    uint8_t check[2];
    checkBytes(frame.variant, buffer_.data(), kHeaderSize + length, check);
    piece.isFrame = true;
    // A frame with a wrong check still counts as a frame and is consumed; only checkOk reports the
    // mismatch.
    piece.checkOk = check[0] == buffer_[total - 2] && check[1] == buffer_[total - 1];
    piece.bytes.assign(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(total));
    return true;
}

bool StreamSplitter::flush(WirePiece& piece) {
    if (buffer_.empty()) {
        return false;
    }
    piece.isFrame = false;
    // The swap hands the buffer to the piece without copying; the clear then drops whatever bytes
    // the piece held before.
    piece.bytes.swap(buffer_);
    buffer_.clear();
    return true;
}

bool FrameReader::next(Frame& frame, bool& checkOk) {
    WirePiece piece;
    // Non-frame pieces are dropped here, so the loop ends either on a frame or once the splitter
    // must wait for more bytes.
    while (splitter_.next(piece)) {
        if (piece.isFrame) {
            frame = std::move(piece.frame);
            checkOk = piece.checkOk;
            return true;
        }
    }
    return false;
}

std::string typeName(uint8_t type) {
    std::string name;
    // Only bits 6-5 choose the name, so 0x60 and any other value fall to "write"; bit 7 adds the
    // suffix, e.g. 0xA0 gives "ack from device".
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
    // Each known code is one bit; a combination such as 3 gives "unknown error".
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
