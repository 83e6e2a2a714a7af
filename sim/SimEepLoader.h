// Fills the device memory at power-on: a whole image from a file or the
// built-in default, sensor images, and gas table entries from the command line.
#pragma once

class ISimDma;

// A file embedded in the simulator at build time.
struct SimResource {
    const char* name;
    const unsigned char* data;
    unsigned size;
};

// The built-in resource of that name, or null.
const SimResource* SimFindResource(const char* name);

// Loads a raw image, or a memory description file (name ending in ".mdf"),
// into target from offset on; length 0 takes the whole file, otherwise at
// most length bytes. 0 loaded; -1 no such regular file; -2 cannot be opened;
// -3 cannot be read; 1 the description could not be read or compiled
// (reported on standard error). A failure leaves the memory unchanged.
int LoadFromFile(ISimDma* target, const char* path, unsigned offset, unsigned length);

// The whole power-on sequence into eep_int.
void SimLoadEeproms();

// Gas table entry k of the device memory from a -gt override: the record
// with its check, and its mirror.
void SimWriteGasTableOverride(ISimDma* target, int k, int gas_type, int gas_unit, int lel);
