#pragma once

// What this test process has running below it: its threads and its children
// that ended and were never reaped.

#include <map>
#include <string>
#include <vector>

namespace test_support
{

// The process's threads now: kernel id and name.
[[nodiscard]] std::map<std::string, std::string> threads_now();

// "name (id)" for each thread in `after` that `before` did not have.
[[nodiscard]] std::vector<std::string> threads_added(
    const std::map<std::string, std::string>& before,
    const std::map<std::string, std::string>& after);

// The pids of this process's children that have ended and wait to be reaped.
[[nodiscard]] std::vector<int> unreaped_children();

} // namespace test_support
