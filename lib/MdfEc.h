#pragma once

namespace orn {

class MdfBase;

// Electrochemical and catalytic (EC/PL) sensor memories: a 4096-byte image
// with a directory of six measuring ranges at the start, the records it points
// to behind it, and the first kilobyte mirrored into the second.
class MdfEc {
public:
    static const int kImageSize = 4096;
    static const int kRanges = 6;

    static void compile(MdfBase& mdf);
};

} // namespace orn
