#pragma once

// Starting this program again: a further copy beside this one, or this copy
// replaced by a fresh start with the same arguments.
//
// Thread: any.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace platform::system::process
{

// The running executable.
[[nodiscard]] std::expected<std::filesystem::path, std::string> current_exe();

// Starts `program` with no arguments, with this process's environment,
// folder and standard handles, to run on its own. The process layer's one
// reaper waits for it and reaps it when it ends; a child still running when
// this process exits is left to the system.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const std::filesystem::path& program);

// Children started by `spawn_detached` and not yet reaped.
[[nodiscard]] std::size_t children_outstanding();

// Replaces this process with a new start of `program` with `arguments`
// (argument 0 included); returns only on failure.
[[nodiscard]] std::string restart(const std::filesystem::path& program, const std::vector<std::string>& arguments);

} // namespace platform::system::process
