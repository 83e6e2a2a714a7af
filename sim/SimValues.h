// Named values of the firmware and the host, for `get` and `expect`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using SimValueGetter = std::function<int64_t()>;

// Later registrations replace earlier ones of the same name.
void sim_value_register(const std::string& name, SimValueGetter getter);
bool sim_value_get(const std::string& name, int64_t* value);
// All names in registration order.
std::vector<std::string> sim_value_names();

// Registers the values every build has (device, time base, keys, panel).
void sim_values_register_core();
