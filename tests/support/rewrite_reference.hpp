#pragma once

// The page rewrite as it ran before the passes were chained: every pass a
// whole walk of the page, one after another; and the lazy-loading attribute
// as it was put in before its scan took blocks. Kept only as the reference that
// the rewrite's tests and its fuzz target compare the client's rewrite with;
// the client never links it.

#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"

namespace test_support::rewrite_reference
{

[[nodiscard]] std::string reference_replace_all(
    std::string body,
    std::string_view needle,
    std::string_view replacement,
    std::optional<char> skip = std::nullopt);

[[nodiscard]] std::string reference_rewrite_links(
    std::string body,
    const rozuz_ovezoz::proxy::links::LinkProfile& profile,
    const rozuz_ovezoz::proxy::links::LinkConfig& config);

[[nodiscard]] std::string reference_rewrite_wiki_page(
    std::string body,
    const rozuz_ovezoz::proxy::links::LinkConfig& config);

[[nodiscard]] std::string reference_rewrite_game_page(
    std::string body,
    std::string_view path,
    const rozuz_ovezoz::proxy::rewrite::PageRewriter& rewriter);

// The lazy-loading attribute as a walk from each "<" to the next.
[[nodiscard]] std::string reference_add_lazy_loading(
    std::string body,
    const rozuz_ovezoz::proxy::links::LinkConfig& config);

} // namespace test_support::rewrite_reference
