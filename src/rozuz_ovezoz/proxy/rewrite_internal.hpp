#pragma once

// The input tag scan by the blocks it takes, for the suites that hold its
// block widths to one another; the rewrite takes the widest the processor
// runs, and a width it lacks is taken as that one. Pure functions; any
// thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/cpu.hpp"

namespace rozuz_ovezoz::proxy::rewrite::detail
{

// Right after every "<input" (any case) that a tag gap, "/" or ">" follows,
// ascending.
[[nodiscard]] std::vector<std::size_t> autofill_places(std::string_view body, common::cpu::Vectors vectors);

} // namespace rozuz_ovezoz::proxy::rewrite::detail
