#pragma once
// Where the platform keeps per-user files: "${XDG_CONFIG_HOME:-$HOME/.config}/dorvina". The
// environment is read here, by the platform, never by the program.

#include <filesystem>

std::filesystem::path UserConfigFolder();
