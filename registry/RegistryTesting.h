#pragma once
// Hooks for tests of code that reads the registry.

#include <cstddef>
#include <functional>

// Runs `hook` after every successful size query (RegQueryValueExA without a buffer), so a
// test can change the value before the data is read; an empty function removes it.
void SetRegQueryHookForTesting(std::function<void()> hook);

// How many handles are open (HKEY_CURRENT_USER not counted).
std::size_t RegOpenKeyCountForTesting();

// How many times this process has parsed a hive file.
std::size_t HiveParseCountForTesting();
