// The use request of each row shape and the reading of the game's answer,
// with the few helpers the other items files share.

#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <fmt/format.h>

#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items_internal.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

namespace excursion = action_queue::excursion;
namespace session = action_queue::executors::session;

namespace
{

namespace inv_page = ruzad_ived::plugins::inventory::page::inventory;
namespace use_page = ruzad_ived::plugins::inventory::page::inventory_use;
using excursion::SettleMode;
using ruzad_ived::page::InventoryCategory;

// Kept as plain text and encoded in w28_use_body together with the page values.
constexpr std::string_view APPLY_BUTTON = "Применить";

// UTF-8 continuation bytes have the form 10xxxxxx. In "П" (D0 9F) the mask turns 9F into 80, a
// continuation, and D0 into C0, the start of a character.
bool is_continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// Moves left to the start of the character that `at` falls into. An offset at or past the end is
// returned unchanged, since there is no byte to test.
std::size_t back_to_boundary(std::string_view text, std::size_t at)
{
    while (at > 0 && at < text.size() && is_continuation(text[at]))
    {
        --at;
    }
    return at;
}

// Moves right past the rest of a split character, so a window's end keeps that character whole.
// The result never exceeds the text's size.
std::size_t forward_to_boundary(std::string_view text, std::size_t at)
{
    while (at < text.size() && is_continuation(text[at]))
    {
        ++at;
    }
    return std::min(at, text.size());
}

// Page values and the nick both go through here, so a form body has one encoding throughout:
// CP1251 with blanks as "+".
std::string encode_value(std::string_view value)
{
    return ruzad_ived::page::util::url_encode_cp1251(value, U'+');
}

} // namespace

// ---- Shared by the items executors ----

namespace detail
{

// Widens [at, end) by the two margins, clamps it to the text and then rounds outwards to whole
// characters. The comparison before subtracting keeps the unsigned offset from wrapping: at 100
// with a margin of 160 gives 0, not a huge number. `at` must not lie past the end of the text, or
// substr throws.
std::string_view window_around(
    std::string_view text,
    std::size_t at,
    std::size_t end,
    std::size_t before,
    std::size_t after)
{
    const std::size_t from = back_to_boundary(text, at > before ? at - before : 0);
    const std::size_t to = forward_to_boundary(text, std::min(text.size(), end + after));
    return text.substr(from, to - from);
}

} // namespace detail

// ---- The use request ----

std::string category_text(const InventoryCategory& category)
{
    return fmt::format("?{}={}", category.kind == InventoryCategory::Kind::Wca ? "wca" : "im", category.number);
}

bool find_nickname_entry(std::string_view page, std::string_view name)
{
    // The wanted name is normalized once, outside the loop; each marker offset is then tested
    // against it.
    const std::string wanted = ruzad_ived::page::names::normalize_name(name);
    for (const std::size_t at : inv_page::split_at_marker(page, inv_page::CLASS_NICKNAME))
    {
        if (inv_page::consumable_name_matches(wanted, page, at))
        {
            return true;
        }
    }
    return false;
}

// Encodes the page's strings and the button text, but passes `extra` through untouched. Encoding
// it here as well would escape the percent signs of values that are already encoded.
std::string w28_use_body(const ItemUseWire::W28Form& form, std::span<const std::pair<std::string, std::string>> extra)
{
    const std::string vcode = encode_value(form.vcode);
    const std::string wuid = encode_value(form.wuid);
    const std::string wsolid = encode_value(form.wsolid);
    const std::string agree = encode_value(APPLY_BUTTON);
    return use_page::build_item_use_body({
        .vcode = vcode,
        .wuid = wuid,
        .wsolid = wsolid,
        .post_id = 25,
        .wsubid = form.wsubid,
        .extra = extra,
        .agree = agree,
    });
}

std::string_view wire_name(const ItemUseWire& wire)
{
    // The numbers are positions in the shape variant, so they must follow the order of its
    // alternatives. Reordering those would still compile but give forms the wrong names in tags
    // and error texts.
    switch (wire.shape.index())
    {
        case 1:
            return "magicreform";
        case 2:
            return "abil_svitok";
        case 3:
            return "w28_form";
        default:
            return "";
    }
}

// The nick is appended as it stands, under a different field name for each shape: "fornickname",
// "fnick" or "pnick".
std::optional<std::string> item_use_form(const ItemUseWire& wire, std::string_view encoded_nick)
{
    using W = ItemUseWire;
    if (const auto* form = std::get_if<W::Magicreform>(&wire.shape))
    {
        return "post_id=46&magicrestart=1&magicreuid=" + encode_value(form->uid) +
               "&vcode=" + encode_value(form->vcode) + "&fornickname=" + std::string(encoded_nick);
    }
    if (const auto* form = std::get_if<W::AbilSvitok>(&wire.shape))
    {
        return "post_id=44&uid=" + encode_value(form->uid) + "&mid=" + encode_value(form->mid) +
               "&curs=" + encode_value(form->curs) + "&vcode=" + encode_value(form->vcode) +
               "&fnick=" + std::string(encoded_nick);
    }
    if (const auto* form = std::get_if<W::W28Form>(&wire.shape))
    {
        const std::array<std::pair<std::string, std::string>, 1> extra{{{"pnick", std::string(encoded_nick)}}};
        return w28_use_body(*form, extra);
    }
    return std::nullopt;
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_items

namespace rozuz_ovezoz::plugins::inventory::executor_item_use
{

namespace session = action_queue::executors::session;
using action_queue::excursion::SettleMode;
using executor_items::encode_value;
using executor_items::item_use_form;
using executor_items::ItemUseWire;
using executor_items::wire_name;

std::expected<std::string, std::string> self_nick_for_form(
    const ItemUsePorts& ports,
    std::string_view tag,
    std::string_view wire)
{
    const auto nick = ports.own_nick();
    // An empty nick is treated like a missing one, so no form goes out with a blank target.
    if (!nick || nick->empty())
    {
        return std::unexpected(fmt::format("{}: no logged-in nick for {} self-use", tag, wire));
    }
    return encode_value(*nick);
}

std::expected<std::string, std::string> use_item_wire(
    const ItemUsePorts& ports,
    std::string_view tag,
    const ItemUseWire& wire)
{
    // The GET needs no nick, so it is sent before the nick is looked up and works without one.
    if (const auto* get = std::get_if<ItemUseWire::SelfGet>(&wire.shape))
    {
        return ports.get_link(get->url, fmt::format("{}-use", tag));
    }
    const std::string_view name = wire_name(wire);
    auto nick = self_nick_for_form(ports, tag, name);
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    // The dereference relies on the GET having returned above: each form shape has a branch in
    // item_use_form. A new shape needs a branch there and a name in wire_name.
    return ports.post_main_php(*item_use_form(wire, *nick), fmt::format("{} {}", tag, name));
}

// The error text is handed straight back, so a caller can settle and return its failure in one
// expression.
std::string finish_failed_use(
    const session::SessionPorts& ports,
    std::string_view label,
    const std::string& page,
    std::string error)
{
    session::settle_excursion(ports, page, label, SettleMode::RestoreReloadIfInventoryOrWorkshop);
    return error;
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_item_use

namespace rozuz_ovezoz::plugins::inventory::executor_items
{

// ---- Pure helpers ----

std::optional<std::string> excerpt_around(std::string_view text, std::string_view needle)
{
    const auto at = text.find(needle);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::string(detail::window_around(text, at, at + needle.size(), 160, 240));
}

std::string redacted_excerpt(std::string_view text, std::size_t position)
{
    // Clamping first meets window_around's precondition; a position past the end yields the tail
    // of the text.
    position = std::min(position, text.size());
    const std::string_view window = detail::window_around(text, position, position, 700, 160);
    std::string squashed;
    squashed.reserve(window.size());
    // True while the last character written stands for white space, so "a \n\t b" becomes "a b".
    bool blank = false;
    for (const char c : window)
    {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        if (space)
        {
            if (!blank)
            {
                squashed.push_back(' ');
            }
            blank = true;
            continue;
        }
        blank = false;
        squashed.push_back(c);
    }
    constexpr std::string_view KEY = "vcode=";
    std::string out;
    out.reserve(squashed.size());
    std::size_t from = 0;
    // Copies up to and including the key, then skips the letters and digits after it:
    // "vcode=ab12&x=1" becomes "vcode=<redacted>&x=1". The search resumes behind the skipped
    // value, and what follows the last match is appended after the loop.
    for (auto at = squashed.find(KEY); at != std::string::npos; at = squashed.find(KEY, from))
    {
        out.append(squashed, from, at + KEY.size() - from);
        std::size_t end = at + KEY.size();
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 7F have where char is signed.
        while (end < squashed.size() && std::isalnum(static_cast<unsigned char>(squashed[end])) != 0)
        {
            ++end;
        }
        out.append("<redacted>");
        from = end;
    }
    out.append(squashed, from);
    return out;
}

// Only when both counts are zero is the refusal put down to the game itself; a single landed or
// running frame load is enough to blame a rotated vcode.
std::string explain_stale_vcode(std::uint64_t landed, std::uint64_t in_flight, std::string_view label)
{
    if (landed == 0 && in_flight == 0)
    {
        return fmt::format("no frame render since the {} read; the game turned it down", label);
    }
    return fmt::format(
        "{} frame render(s) landed and {} in flight since the {} read; the vcode was rotated out",
        landed,
        in_flight,
        label);
}

std::string count_use_buttons(std::string_view text)
{
    // Counts matches that don't overlap. The needles include the opening quote, so a script's own
    // "function magicreform(" definition is not counted as a button.
    auto count = [&](std::string_view needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
        {
            ++n;
        }
        return n;
    };
    return fmt::format(
        "confirm={} magicreform={} abil_svitok={}",
        count("confirm('"),
        count("magicreform('"),
        count("abil_svitok('"));
}

std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow> refind_thrown_stack(
    const std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow>& previous,
    std::string_view uid,
    std::string_view page)
{
    const auto links = ruzad_ived::plugins::inventory::page::item_link::parse_linked_items(page);
    // With no earlier row to compare against, the uid alone decides. `uid` is not used on the
    // other path, which goes by `previous`.
    if (!previous)
    {
        const auto it =
            std::ranges::find(links, uid, &ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow::uid);
        return it == links.end() ? std::nullopt : std::optional(*it);
    }
    // A stack of one piece is gone after the throw, so there is nothing to look for.
    if (previous->count <= 1)
    {
        return std::nullopt;
    }
    if (std::ranges::find(links, previous->uid, &ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow::uid) !=
        links.end())
    {
        return std::nullopt;
    }
    std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow> found;
    for (const auto& link : links)
    {
        // Looks for the remainder under a new uid: after one of 5 pieces is thrown, a row with 4
        // pieces and the same name and durability. Adding to the row's count avoids an unsigned
        // subtraction.
        if (link.count + 1 != previous->count || link.name != previous->name || link.durability != previous->durability)
        {
            continue;
        }
        // Two rows fit equally well, and picking either could act on the wrong stack.
        if (found)
        {
            return std::nullopt; // ambiguous
        }
        found = link;
    }
    return found;
}

std::string count_suffix(std::optional<std::uint32_t> count)
{
    return count ? fmt::format(" [{}]", *count) : std::string();
}

std::uint64_t render_epoch(const proxy_state::ProxyState& state)
{
    return state.page_load_epoch.load();
}

// A mark above the current epoch gives 0 renders instead of wrapping to a huge number. The epoch
// and the running loads are read one after the other, not as one snapshot.
FrameActivity frame_activity_since(proxy_state::ProxyState& state, std::uint64_t mark)
{
    const std::uint64_t now = render_epoch(state);
    return {
        .renders = now > mark ? now - mark : 0,
        .in_flight = *rozuz_ovezoz::locks::lock_named(state.page_fetches, proxy_state::slot::PAGE_FETCHES),
    };
}

// `mark` is a render_epoch value taken at the read being diagnosed; a later mark would miss the
// renders in between and could shift the blame to the game.
std::string frame_render_diagnosis(proxy_state::ProxyState& state, std::uint64_t mark, std::string_view label)
{
    const FrameActivity activity = frame_activity_since(state, mark);
    return explain_stale_vcode(activity.renders, activity.in_flight, label);
}

} // namespace rozuz_ovezoz::plugins::inventory::executor_items
