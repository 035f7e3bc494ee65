/*
 * Turns a CP1251 inventory page into one record, and reads the equipment sets from the same kind
 * of bytes. The page is decoded and squashed once, and the readers then work on views into that
 * one string, so names, uids and links are copied before it goes away. Items are cut at the
 * "nickname" markers: the equip link is looked for before a marker, name and state after it. The
 * worn slots come from quoted, '@'-separated lists in which one position describes one slot.
 * Without the page marker parsing fails; other missing parts leave their fields empty.
 */
#include "ruzad_ived/plugins/inventory/page/inventory_page.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory_page
{

namespace
{

constexpr std::string_view EQUIP_MARKER = "get_id=57";
constexpr std::string_view COMPLECT_CALL = "compl_view(\"";

// Piece `index` of an '@'-separated list.
std::optional<std::string_view> piece(std::string_view list, std::size_t index)
{
    // The index is tested before the missing '@', so the last piece is returned too. For "a@b"
    // index 1 gives "b" and index 2 gives nothing; an empty list still has an empty piece 0.
    for (std::size_t i = 0;; ++i)
    {
        const auto at = list.find('@');
        if (i == index)
        {
            return list.substr(0, at);
        }
        if (at == std::string_view::npos)
        {
            return std::nullopt;
        }
        list.remove_prefix(at + 1);
    }
}

// The places of a marker in a text, asked for by stretches that go forward:
// each stretch takes the places within it, and the text is searched once,
// not once per stretch.
class MarkerPlaces
{
public:
    MarkerPlaces(std::string_view text, std::string_view marker) noexcept
        : text_(text)
        , marker_(marker)
    {}

    // The first place at or after `from`, npos when none; `from` never goes
    // back between calls.
    std::size_t first_from(std::size_t from) noexcept
    {
        // A place still at or after `from` is reused, and npos is final because a later start can
        // find nothing new. That is why `from` must not go back: an earlier place would be missed.
        if (!searched_ || (next_ != std::string_view::npos && next_ < from))
        {
            next_ = ruzad_ived::page::text::find_text(text_, marker_, from);
            searched_ = true;
        }
        return next_;
    }

    // Whether the marker stands whole in [from, end).
    bool within(std::size_t from, std::size_t end) noexcept
    {
        const std::size_t at = first_from(from);
        return at != std::string_view::npos && at + marker_.size() <= end;
    }

private:
    std::string_view text_;
    std::string_view marker_;
    std::size_t next_ = 0;
    bool searched_ = false;
};

// The first link in the stretch [from, end) of the area whose query (after
// its '?') has s=1.
std::optional<std::string> equip_link(std::string_view area, MarkerPlaces& markers, std::size_t from, std::size_t end)
{
    // Cutting the stretch first keeps the link reader out of the neighbouring blocks; marker
    // places count from the area, hence `at - from` below.
    const std::string_view stretch = area.substr(from, end - from);
    // `within` has shown that the marker ends by `end`, so stepping past it stays inside the
    // stretch and the next stretch can still ask forward.
    for (std::size_t at = markers.first_from(from); markers.within(at, end);
         at = markers.first_from(at + EQUIP_MARKER.size()))
    {
        std::string link = ruzad_ived::page::text::extract_main_php_link(stretch, at - from);
        // A marker whose link fails this test does not end the search; the next one in the same
        // stretch is tried.
        if (link.find('?') != std::string::npos && ruzad_ived::page::text::query_param(link, "s") == "1")
        {
            return link;
        }
    }
    return std::nullopt;
}

// The title cut of the item list: a "(xN)" suffix goes only when N is not 0.
std::optional<std::string> item_name(std::string_view from)
{
    // A missing or empty title gives no name, and the caller then drops the whole item.
    const auto title = inventory::parse_bold_fraction(from);
    if (!title || title->empty())
    {
        return std::nullopt;
    }
    const auto [name, count] = inventory::name_count_suffix(*title);
    return std::string(count == 0 ? *title : name);
}

// An item's link stands before its own marker, in the stretch since the previous one. With markers
// at 100 and 300, a link at 250 belongs to the item at 300, and the item at 100 takes its link
// from [0, 100).
std::vector<InventoryItem> read_items(std::string_view area)
{
    std::vector<InventoryItem> items;
    const auto starts = inventory::split_at_marker(area, inventory::NICKNAME);
    // The equip marker cannot overlap itself, so stepping past each place
    // meets them all; of the gift marker only whether one stands whole in a
    // block counts, which its first place from the block's start answers.
    MarkerPlaces equip_markers(area, EQUIP_MARKER);
    MarkerPlaces gift_markers(area, inventory::GIFT_MARKER);
    std::size_t previous = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        const std::size_t at = starts[i];
        auto link = equip_link(area, equip_markers, previous, at);
        // Moved on even when the block is skipped below; otherwise its stretch would be searched
        // again for the next item, and the marker search would go backwards.
        previous = at;
        if (!link)
        {
            // Items without a put-on link are left out, and so is a "nickname" that has no such
            // link before it.
            continue;
        }
        auto name = item_name(area.substr(at));
        if (!name)
        {
            continue;
        }
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : area.size();
        const std::string_view block = area.substr(at, end - at);
        InventoryItem item;
        item.expiry = inventory::parse_expiry(block);
        item.name = std::move(*name);
        item.equip_link = std::move(*link);
        // Both numbers are set together, which keeps the record's rule that they are both present
        // or both absent.
        if (const auto durability = inventory::parse_durability(block))
        {
            item.durability = durability->first;
            item.durability_max = durability->second;
        }
        item.gift = gift_markers.within(at, end);
        items.push_back(std::move(item));
    }
    return items;
}

// Makes a blank value the same as a missing one, so callers have one case to test.
std::optional<std::string> non_empty_trimmed(std::optional<std::string_view> value)
{
    if (!value)
    {
        return std::nullopt;
    }
    const std::string_view trimmed = ruzad_ived::page::text::trim(*value);
    if (trimmed.empty())
    {
        return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace

std::expected<InventoryPage, ruzad_ived::page::text::PageParseError> parse_inventory_page(std::string_view bytes)
{
    // Must live to the end of the function: `names`, `args` and the item area are all views into
    // it.
    const std::string page = ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(bytes));
    if (ruzad_ived::page::text::find_text(page, inventory::INVENTORY_MARKER) == std::string_view::npos)
    {
        return std::unexpected(
            ruzad_ived::page::text::PageParseError::missing_marker(std::string(inventory::INVENTORY_MARKER)));
    }
    InventoryPage out;

    // Declared outside the block because the weapon and the occupancy are read from it further
    // down.
    std::optional<std::string_view> names;
    if (const auto args = find_slots_inv_args(page))
    {
        names = nth_quoted(*args, 2);
        const auto uids = nth_quoted(*args, 3);
        const auto vcodes = nth_quoted(*args, 4);
        // Depends on the names alone. Without uids or vcodes the two slot entries stay empty, but
        // the weapon name and occupancy are still read.
        out.has_slot_list = names.has_value();
        if (names && uids && vcodes)
        {
            const SlotLists lists{*names, *uids, *vcodes, nth_quoted(*args, 5)};
            out.primary = read_slot_entry(lists, 2);
            out.second = read_slot_entry(lists, 12);
        }
    }

    if (const auto area = inventory::item_area(page))
    {
        out.items = read_items(*area);
    }
    out.vitals = ruzad_ived::page::vitals::parse_inshp(page);
    out.buttons = ruzad_ived::page::button::read_html_buttons(page);
    if (names)
    {
        // The same position as `primary`, but only the name is needed, so a weapon with a blank
        // uid still shows here.
        if (const auto weapon = piece(*names, 2))
        {
            out.worn_weapon = inventory::slot_item_name(*weapon);
        }
        out.occupancy = inventory::parse_slot_occupancy(*names);
    }
    out.weight = inventory::parse_inventory_weight(page);
    return out;
}

// Name, uid and vcode must all be there at this position, or there is no entry. With uids
// "11@@13", position 1 is blank and gives nothing. A missing or unreadable number only leaves
// `number` empty.
std::optional<SlotEntry> read_slot_entry(const SlotLists& lists, std::size_t position)
{
    const auto name_piece = piece(lists.names, position);
    auto name = name_piece ? inventory::slot_item_name(*name_piece) : std::nullopt;
    auto uid = non_empty_trimmed(piece(lists.uids, position));
    auto vcode = non_empty_trimmed(piece(lists.vcodes, position));
    if (!name || !uid || !vcode)
    {
        return std::nullopt;
    }
    SlotEntry entry{std::move(*name), std::move(*uid), std::move(*vcode), std::nullopt};
    if (lists.numbers)
    {
        if (const auto number = piece(*lists.numbers, position))
        {
            if (const auto value = ruzad_ived::page::text::parse_decimal(
                    ruzad_ived::page::text::trim(*number),
                    std::numeric_limits<std::uint32_t>::max()))
            {
                entry.number = static_cast<std::uint32_t>(*value);
            }
        }
    }
    return entry;
}

std::optional<std::string_view> find_slots_inv_args(std::string_view page)
{
    constexpr std::string_view CALL = "slots_inv(";
    const auto at = ruzad_ived::page::text::find_text(page, CALL);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view rest = page.substr(at + CALL.size());
    const auto end = rest.find(';');
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    // The closing bracket stays in the result, which does not matter to `nth_quoted`, as it looks
    // at quotes only.
    return rest.substr(0, end);
}

std::optional<std::string_view> nth_quoted(std::string_view text, std::size_t n)
{
    // For `"a","b"` and n = 1, three quotes are skipped, at 0, 2 and 4; the string then starts at
    // 5 and ends before the quote at 6.
    std::size_t pos = 0;
    // Skip 2n + 1 quotes; the string runs to the next one.
    for (std::size_t quotes = 0; quotes < 2 * n + 1; ++quotes)
    {
        const auto at = text.find('"', pos);
        if (at == std::string_view::npos)
        {
            return std::nullopt;
        }
        pos = at + 1;
    }
    const auto close = text.find('"', pos);
    return text.substr(pos, close == std::string_view::npos ? close : close - pos);
}

std::optional<std::vector<Complect>> parse_complects(std::string_view bytes)
{
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
    if (page.find(inventory::INVENTORY_MARKER) == std::string::npos)
    {
        return std::nullopt;
    }
    // A view is needed here: `substr` on the std::string would return a temporary, and `rest`
    // would point into freed memory.
    const std::string_view text = page;
    std::vector<Complect> sets;
    for (const std::size_t at : inventory::split_at_marker(text, COMPLECT_CALL))
    {
        const std::string_view rest = text.substr(at + COMPLECT_CALL.size());
        // The marker holds the opening quote and this end holds the closing one, so `A","1","x` is
        // left and splits into A, 1 and x.
        const auto end = rest.find("\")");
        if (end == std::string_view::npos)
        {
            continue;
        }
        const auto pieces = ruzad_ived::page::text::split(rest.substr(0, end), "\",\"", 4);
        if (pieces.size() != 3)
        {
            continue;
        }
        sets.push_back(Complect{std::string(pieces[0]), std::string(pieces[1]), std::string(pieces[2])});
    }
    // Calls that cannot be read are skipped, so a page without a usable one gives an empty list,
    // not an absent one.
    return sets;
}

std::optional<std::string> item_uid(const InventoryItem& item)
{
    return non_empty_trimmed(ruzad_ived::page::text::query_param(item.equip_link, "uid"));
}

const InventoryItem* find_item_uid(
    const InventoryPage& page,
    std::string_view name,
    std::span<const std::string> excluded)
{
    for (const InventoryItem& item : page.items)
    {
        // An item without durability passes, since an empty optional does not equal 0.
        if (!ruzad_ived::page::names::names_match(item.name, name) || item.durability == 0u)
        {
            continue;
        }
        const auto uid = item_uid(item);
        // An item without a uid cannot be excluded and is accepted.
        if (uid && std::ranges::find(excluded, *uid) != excluded.end())
        {
            continue;
        }
        // Points into `page.items`, so it is valid only while the page lives and that list is
        // unchanged.
        return &item;
    }
    return nullptr;
}

} // namespace ruzad_ived::plugins::inventory::page::inventory_page
