/*
 * libFuzzer entry point that passes each input to the serial-side harness.
 */
#include "ComHarness.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return k730fuzz::ComFuzzOne(data, size);
}
