#pragma once

// Whether the current page offers the inventory, and how to leave it: read
// from every page the after-load hook sees, for the action checks and the
// executors. The two flags are locked one after the other, never together.
//
// Thread: any.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/literal_set.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::proxy::page_flags
{

inline constexpr std::string_view INV_ENTRY_URL_SLOT = "InvEntryUrl";

// The inventory entry link last read from a page; kept when a page offers none.
using InvEntryUrl = locks::RwLock<std::optional<std::string>>;

void update_page_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const ruzad_ived::page::PageKind& kind,
    std::string_view body);

// The texts the flags look for in a whole body, for a caller that finds them
// in the body together with texts of its own.
[[nodiscard]] const common::LiteralSet& page_mark_set();

// The same for a body whose texts were found already: `marks` is what
// `page_mark_set().find_first(body)` gives (marks of another length are not
// read; the body is searched).
void update_page_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const ruzad_ived::page::PageKind& kind,
    std::string_view body,
    std::span<const std::size_t> marks);

} // namespace rozuz_ovezoz::proxy::page_flags
