#pragma once
// Settings of the platform layer come from environment variables so that tests can point every
// service at a temporary folder. A variable that is unset or empty counts as absent.
//
// Settings read very often (the code pages, at every text conversion) are read once and kept;
// a change made through SetEnvironmentValue is seen by the next read, a change made with
// setenv directly is not.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::optional<std::string> EnvironmentValue(const char* name);

// Sets the variable (or removes it, for no value) and tells every kept setting to read again.
void SetEnvironmentValue(const char* name, const std::optional<std::string>& value);

// A number that changes whenever SetEnvironmentValue has changed the environment: a setting
// kept with the number it was read under is current while the number is the same.
uint64_t EnvironmentGeneration();

}  // namespace platform
