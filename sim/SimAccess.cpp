/*
 * Copies the host-set access codes and day offsets into the firmware's `access_codes` table.
 */
#include "SimAccess.h"

#include "com.h"

#include <cstring>

SimAccessSettings sim_access;

namespace {

void Put(char (&dst)[4], const std::string& code) {
    // The entry is zeroed first, so a code of any other length, such as three characters, leaves
    // all four bytes zero.
    std::memset(dst, 0, sizeof dst);
    if (code.size() == sizeof dst)
        std::memcpy(dst, code.data(), sizeof dst);
}

} // namespace

void sim_access_apply() {
    Put(access_codes.level12, sim_access.level12);
    Put(access_codes.level22, sim_access.level22);
    for (int i = 0; i < 3; i++) {
        Put(access_codes.service[i], sim_access.service[i]);
        // The modulo keeps each offset below 10000 before it is narrowed to u16.
        access_codes.day_offset[i] = (u16)(sim_access.day_offset[i] % 10000);
    }
}
