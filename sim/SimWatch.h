// The watch list: `get` values the DebugWatch window keeps on show while the
// simulation runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Adds a value by its `get` name; false for an unknown name. A name already
// on the list stays where it is.
bool sim_watch_add(const std::string& name);
// False when the name is not on the list.
bool sim_watch_remove(const std::string& name);
void sim_watch_clear();
const std::vector<std::string>& sim_watch_names();
// One "name = value" line per watched value, in list order.
std::string sim_watch_table();
// Bumped whenever the list changes.
uint32_t sim_watch_changes();
