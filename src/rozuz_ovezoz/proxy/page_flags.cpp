#include "rozuz_ovezoz/proxy/page_flags.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/button_globals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::proxy::page_flags
{

namespace
{

using ruzad_ived::page::PageKind;
using Variant = PageKind::Variant;
namespace button = ruzad_ived::page::button;

// The string search would stop at every first byte of the marker.
bool contains(std::string_view body, std::string_view text)
{
    return ruzad_ived::page::text::find_text(body, text) != std::string_view::npos;
}

bool has_marker(std::string_view body)
{
    if (contains(body, "go=inv") || contains(body, "go=ret"))
    {
        return true;
    }
    if (body.size() >= 9 && (contains(body, "var vcode") || contains(body, "var mapbt")))
    {
        return true;
    }
    return body.size() >= 10 && contains(body, "objActions");
}

} // namespace

void update_page_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const PageKind& kind,
    std::string_view body)
{
    std::optional<std::string> inventory_link;
    std::optional<proxy_state::PageEscape> escape;
    const Variant variant = kind.variant;
    if (body.size() >= 6 && has_marker(body))
    {
        // The page is read in its bytes, not decoded whole: what the questions
        // below take is a few links and globals of it. Its buttons are read
        // once for both questions, as are the globals.
        button::PageGlobals globals = button::PageGlobals::of_bytes(body);
        const std::vector<button::PageButton> buttons = button::read_page_buttons(globals);
        if (variant != Variant::Inventory && variant != Variant::Mine)
        {
            const button::PageButtonKind inv = button::PageButtonKind::Variant::Inv;
            if (auto found = button::resolve_button_link(globals, buttons, std::span(&inv, 1)))
            {
                inventory_link = std::move(found->second);
            }
        }
        if (variant != Variant::Login && variant != Variant::Battle && variant != Variant::Map &&
            variant != Variant::City)
        {
            const std::array<button::PageButtonKind, 2> wanted = {
                button::PageButtonKind::Variant::Up,
                button::PageButtonKind::Variant::Ret};
            if (auto found = button::resolve_button_link(globals, buttons, wanted))
            {
                escape =
                    proxy_state::PageEscape{.link = std::move(found->second), .via = std::string(found->first.code())};
            }
        }
    }
    const bool has_inventory = variant == Variant::Inventory || variant == Variant::Mine || inventory_link.has_value();
    if (inventory_link)
    {
        *util::write_named(inv_entry_url, INV_ENTRY_URL_SLOT) = std::move(inventory_link);
    }
    *util::lock_named(state.current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) = has_inventory;
    *util::lock_named(state.current_page_escape, proxy_state::slot::CURRENT_PAGE_ESCAPE) = std::move(escape);
}

} // namespace rozuz_ovezoz::proxy::page_flags
