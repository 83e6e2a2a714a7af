#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orn {

// Frames of the instrument's serial object protocol, as PC software builds
// and reads them: "ORN", variant '3' (PC) or '5' (pump), object, type in
// bits 7-5 and length bits 12-8, length bits 7-0, data, two check bytes.
namespace com {

enum Variant { kPc = 0, kPump = 1 };

// Frame types; the instrument sets kFromDevice in everything it sends.
const uint8_t kRead = 0x00;
const uint8_t kAck = 0x20;
const uint8_t kData = 0x40;
const uint8_t kWrite = 0x60;
const uint8_t kFromDevice = 0x80;

const uint8_t kErrorObject = 255;
const std::size_t kHeaderSize = 7;
const std::size_t kMaxData = 0x1FFF;

struct Frame {
    Variant variant = kPc;
    uint8_t object = 0;
    uint8_t type = 0; // bits 7-5
    std::vector<uint8_t> data;
};

// The two check bytes as they go on the wire, over header and data: variant 3
// the ORN check from 0x3418 low byte first, variant 5 CRC-CCITT from 0xFFFF
// high byte first.
void checkBytes(Variant variant, const uint8_t* bytes, std::size_t n, uint8_t out[2]);

// A whole frame. `declaredLength` overrides the length field (a lie for tests),
// `spoilCheck` sends a wrong check value.
std::vector<uint8_t> encode(const Frame& frame, long declaredLength = -1, bool spoilCheck = false);

// A stretch of a byte stream as it went over the wire: a whole frame, or
// bytes that form none.
struct WirePiece {
    bool isFrame = false;
    std::vector<uint8_t> bytes; // as on the wire
    Frame frame;                // isFrame only
    bool checkOk = false;       // isFrame only
};

// Cuts a byte stream into frames and the bytes between them, as a sniffer
// shows them. Bytes that cannot begin a frame come out as soon as that is
// certain; a frame comes out when its last check byte is in.
class StreamSplitter {
public:
    void feed(const uint8_t* bytes, std::size_t n);
    // The next settled piece; false while what is left may still become a frame.
    bool next(WirePiece& piece);
    // What is left, as bytes that formed no frame (one cut short); false when nothing is.
    bool flush(WirePiece& piece);
    std::size_t pending() const { return buffer_.size(); }

private:
    // Where the first frame may begin: the first place whose bytes, as far
    // as they go, read "ORN" and a variant.
    std::size_t possibleStart() const;

    std::vector<uint8_t> buffer_;
};

// Reads frames out of a byte stream; bytes before a start are skipped.
class FrameReader {
public:
    void feed(const uint8_t* bytes, std::size_t n) { splitter_.feed(bytes, n); }
    void feed(const std::string& bytes) {
        feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // The next complete frame; false while none is complete. `checkOk` tells
    // whether its check value matched.
    bool next(Frame& frame, bool& checkOk);
    std::size_t pending() const { return splitter_.pending(); }

private:
    StreamSplitter splitter_;
};

// "0x40 data", "0xa0 ack from device", ...
std::string typeName(uint8_t type);
// What an error code of object 255 means.
std::string errorText(uint8_t code);

} // namespace com
} // namespace orn
