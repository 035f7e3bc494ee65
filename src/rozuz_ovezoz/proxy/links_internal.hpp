#pragma once

// The root-relative link scan by the blocks it takes, for the suites that
// hold its block widths to one another; the rewrite takes the widest the
// processor runs, and a width it lacks is taken as that one. Pure
// functions; any thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/cpu.hpp"

namespace rozuz_ovezoz::proxy::links::detail
{

// Every "=" that a "/" follows, directly or after one quote, ascending.
[[nodiscard]] std::vector<std::size_t> slash_value_equals(std::string_view body, common::cpu::Vectors vectors);

// The start of every root-relative value of a URL attribute, ascending.
[[nodiscard]] std::vector<std::size_t> root_relative_places(std::string_view body, common::cpu::Vectors vectors);

} // namespace rozuz_ovezoz::proxy::links::detail
