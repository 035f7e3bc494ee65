#pragma once

// The root-relative link scan and the lazy-loading scan by the blocks they
// take, for the suites that hold their block widths to one another; the
// rewrite takes the widest the processor runs, and a width it lacks is taken
// as that one. Pure functions; any thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/links.hpp"

namespace rozuz_ovezoz::proxy::links::detail
{

// Every "=" that a "/" follows, directly or after one quote, ascending.
[[nodiscard]] std::vector<std::size_t> slash_value_equals(std::string_view body, common::cpu::Vectors vectors);

// The start of every root-relative value of a URL attribute, ascending.
[[nodiscard]] std::vector<std::size_t> root_relative_places(std::string_view body, common::cpu::Vectors vectors);

// Where `add_lazy_loading` puts its attribute (right after each img tag's
// name that takes it), ascending.
[[nodiscard]] std::vector<std::size_t> lazy_loading_places(
    std::string_view body,
    const LinkConfig& config,
    common::cpu::Vectors vectors);

} // namespace rozuz_ovezoz::proxy::links::detail
