#include "rozuz_ovezoz/proxy/page_flags.hpp"

#include <array>
#include <span>
#include <string>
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

// The texts that tell a page with buttons. "go=inv" stays out of
// `page_mark_set()`: a page often has it in every row, and the one pass
// would check each place of it.
constexpr std::string_view INV_MARK = "go=inv";
// The flags' own texts, which open `page_mark_set()`; the button readers'
// texts follow them.
constexpr std::array<std::string_view, 2> OWN_MARKS = {"go=ret", "objActions"};
constexpr std::string_view VCODE_MARK = "var vcode";
constexpr std::string_view MAPBT_MARK = "var mapbt";

bool has_marker(std::string_view body)
{
    if (contains(body, INV_MARK) || contains(body, OWN_MARKS[0]))
    {
        return true;
    }
    if (body.size() >= 9 && (contains(body, VCODE_MARK) || contains(body, MAPBT_MARK)))
    {
        return true;
    }
    return body.size() >= 10 && contains(body, OWN_MARKS[1]);
}

// The same from the marks found: a text of the set is there whatever the
// body's size, and "go=inv" is looked for only when none of them is.
bool has_marker(std::string_view body, std::span<const std::size_t> marks)
{
    const common::LiteralSet& set = page_mark_set();
    for (std::size_t i = 0; i < set.size(); ++i)
    {
        const std::string& text = set.literal(i);
        const bool page_mark = i < OWN_MARKS.size() || text == VCODE_MARK || text == MAPBT_MARK;
        if (page_mark && marks[i] != common::LiteralSet::NPOS)
        {
            return true;
        }
    }
    return contains(body, INV_MARK);
}

void update_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const PageKind& kind,
    std::string_view body,
    std::optional<std::span<const std::size_t>> marks)
{
    std::optional<std::string> inventory_link;
    std::optional<proxy_state::PageEscape> escape;
    const Variant variant = kind.variant;
    if (body.size() >= 6 && (marks ? has_marker(body, *marks) : has_marker(body)))
    {
        // The page is read in its bytes, not decoded whole: what the questions
        // below take is a few links and globals of it. Its buttons are read
        // once for both questions, as are the globals.
        button::PageGlobals globals = marks ? button::PageGlobals::of_bytes(body, marks->subspan(OWN_MARKS.size()))
                                            : button::PageGlobals::of_bytes(body);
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
        *locks::write_named(inv_entry_url, INV_ENTRY_URL_SLOT) = std::move(inventory_link);
    }
    *locks::lock_named(state.current_page_has_inventory, proxy_state::slot::CURRENT_PAGE_HAS_INVENTORY) = has_inventory;
    *locks::lock_named(state.current_page_escape, proxy_state::slot::CURRENT_PAGE_ESCAPE) = std::move(escape);
}

} // namespace

const common::LiteralSet& page_mark_set()
{
    static const common::LiteralSet set = [] {
        std::vector<std::string> texts(OWN_MARKS.begin(), OWN_MARKS.end());
        const common::LiteralSet& buttons = button::page_mark_set();
        for (std::size_t i = 0; i < buttons.size(); ++i)
        {
            texts.push_back(buttons.literal(i));
        }
        return common::LiteralSet(std::move(texts));
    }();
    return set;
}

void update_page_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const PageKind& kind,
    std::string_view body)
{
    update_flags(state, inv_entry_url, kind, body, std::nullopt);
}

void update_page_flags(
    proxy_state::ProxyState& state,
    InvEntryUrl& inv_entry_url,
    const PageKind& kind,
    std::string_view body,
    std::span<const std::size_t> marks)
{
    // Positions found for another set of texts are never read.
    if (marks.size() != page_mark_set().size())
    {
        update_flags(state, inv_entry_url, kind, body, std::nullopt);
        return;
    }
    update_flags(state, inv_entry_url, kind, body, marks);
}

} // namespace rozuz_ovezoz::proxy::page_flags
