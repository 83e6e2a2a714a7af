// Frames as the PC side builds and reads them.
#include "ComFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orn::com;

// The check is computed with the kPump variant. The result is stored high byte first, so check[0]
// holds 0x29.
TEST(ComFrame, PumpCheckIsCrcCcittHighByteFirst) {
    const std::string text = "123456789"; // the usual check input: 0x29B1
    uint8_t check[2];
    checkBytes(kPump, reinterpret_cast<const uint8_t*>(text.data()), text.size(), check);
    EXPECT_EQ(check[0], 0x29);
    EXPECT_EQ(check[1], 0xB1);
}

// Frame layout: four marker bytes, object, a type-and-length byte, a length byte, the data, then
// two check bytes, so 7 + 300 + 2 = 309. Here kWrite contributes 0x60 to byte 5, and the length
// 300 = 0x12C splits into 1 in byte 5's low bits and 300 - 256 = 44 in byte 6. The second encode
// argument overrides the declared length.
TEST(ComFrame, HeaderCarriesTypeAndThirteenLengthBits) {
    Frame f;
    f.object = 30;
    f.type = kWrite;
    f.data.assign(300, 7);
    std::vector<uint8_t> bytes = encode(f);
    ASSERT_EQ(bytes.size(), 7u + 300 + 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ORN3");
    EXPECT_EQ(bytes[4], 30);
    EXPECT_EQ(bytes[5], 0x60 | 1);
    EXPECT_EQ(bytes[6], 300 - 256);
    // A declared length that differs from the data is sent as asked.
    EXPECT_EQ(encode(f, 2)[6], 2);
}

// The stream holds noise, a partial marker "ORO", a good frame, a pump frame encoded with its
// check spoilt (third argument true), and another good frame. Fed one byte at a time, the reader
// skips the noise, and next() reports each frame with its check result. Nothing is left pending at
// the end.
TEST(ComFrame, ReaderFindsFramesInPiecesAndNoise) {
    Frame a;
    a.object = 1;
    a.type = kData | kFromDevice;
    a.data = {'K', '7', '3', '0'};
    Frame b;
    b.variant = kPump;
    b.object = 80;
    b.type = kAck;
    std::vector<uint8_t> stream = {'x', 'O', 'R', 'O'}; // noise, a false start
    for (const std::vector<uint8_t>& part : {encode(a), encode(b, -1, true), encode(a)})
        stream.insert(stream.end(), part.begin(), part.end());

    FrameReader reader;
    std::vector<std::pair<Frame, bool>> got;
    for (uint8_t byte : stream) {
        reader.feed(&byte, 1);
        Frame f;
        bool ok = false;
        while (reader.next(f, ok))
            got.push_back({f, ok});
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first.data, a.data);
    EXPECT_EQ(got[0].first.type, a.type);
    EXPECT_TRUE(got[0].second);
    EXPECT_EQ(got[1].first.variant, kPump);
    EXPECT_EQ(got[1].first.object, 80);
    EXPECT_FALSE(got[1].second) << "spoilt check";
    EXPECT_TRUE(got[2].second);
    EXPECT_EQ(reader.pending(), 0u);
}

// What a sniffer shows: every byte lands in exactly one piece, in order.
TEST(ComFrame, SplitterKeepsStrayBytesAsPiecesOfTheirOwn) {
    // The noise "xy", the false marker "ORN7", one whole frame and an 8-byte frame cut short are
    // fed one byte at a time. The cut bytes stay pending until flush hands them out as a non-frame
    // piece. A second flush finds nothing and returns false.
    Frame a;
    a.object = 1;
    std::vector<uint8_t> frame = encode(a);
    std::vector<uint8_t> stream = {'x', 'y', 'O', 'R', 'N', '7'}; // noise and a false start
    stream.insert(stream.end(), frame.begin(), frame.end());
    stream.insert(stream.end(), {'O', 'R', 'N', '3', 1, 0, 5, 9}); // cut short

    StreamSplitter splitter;
    std::vector<WirePiece> got;
    for (uint8_t byte : stream) {
        splitter.feed(&byte, 1);
        WirePiece p;
        while (splitter.next(p))
            got.push_back(p);
    }
    EXPECT_EQ(splitter.pending(), 8u) << "the cut frame may still complete";
    WirePiece rest;
    ASSERT_TRUE(splitter.flush(rest));
    got.push_back(rest);
    EXPECT_FALSE(splitter.flush(rest));

    std::vector<uint8_t> joined;
    for (const WirePiece& p : got)
        joined.insert(joined.end(), p.bytes.begin(), p.bytes.end());
    // Joining every piece must give back the exact input, so no byte is lost or doubled.
    EXPECT_EQ(joined, stream);
    std::vector<WirePiece> frames;
    for (const WirePiece& p : got)
        if (p.isFrame)
            frames.push_back(p);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, frame);
    EXPECT_TRUE(frames[0].checkOk);
    EXPECT_EQ(frames[0].frame.object, 1);
    EXPECT_FALSE(got.back().isFrame);
    EXPECT_EQ(got.back().bytes.size(), 8u);
}

} // namespace
