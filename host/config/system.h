// Inside host/config: what differs from system to system, each in its folder (places.cpp in
// posix/ or windows/).
#pragma once

#include <string>
#include <vector>

// The folders the game's data files are looked for in when --data is not given, in order; "."
// is the current folder.
std::vector<std::string> data_folders();
// --help's words for the statuses of a run that the system ended from outside.
extern const char* const outside_ending_statuses;
