#pragma once

namespace orn {

class MdfBase;

// Infrared sensor memories. The identity section's version chooses the image:
// 1 a single range in 256 bytes, 2 up to two ranges in 1024 bytes, 3 up to six
// ranges reached through a directory in a 32768-byte image.
class MdfIr {
public:
    static void compile(MdfBase& mdf);

private:
    static void compileVersion1(MdfBase& mdf);
    static void compileVersion2(MdfBase& mdf);
    static void compileVersion3(MdfBase& mdf);
};

} // namespace orn
