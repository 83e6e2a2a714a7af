// Changes to records of the sensor memories in the device memory, for
// scripts that need a sensor with other data than the built-in image's.
#pragma once

#include <string>
#include <vector>

// Replaces bytes from `offset` on in the record behind directory entry `dir`
// of a sensor memory ("ec1", "ec2", "ec3", "pl") and writes the record's new
// check bytes to the main copy and the mirror. Before power-on (the memory is
// loaded then) the change waits and is made right after loading. False with
// `error` set when the sensor, entry or bytes do not fit; a waiting change is
// checked when it is made (and then only logged).
bool sim_sensor_patch(const std::string& sensor, unsigned dir, unsigned offset,
                      const std::vector<unsigned char>& bytes, std::string& error,
                      std::string& done);
// Called once the device memory is loaded: makes the waiting changes.
void sim_sensor_patch_loaded();
