/*
 * Reads the arena page's script globals into an ArenaPage and picks the offer to accept from it.
 * The bytes are decoded once and fields are taken by position: "arpar" must be there, while
 * "vcode" and "data" may be missing and then leave their fields empty. match_arena_offer works on
 * the parsed page alone, with the caller's limits and clock, and relies on the parser having
 * turned out-of-range levels and states into 0.
 */
#include "ruzad_ived/page/arena.hpp"

#include <array>
#include <limits>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::page
{

namespace
{

using nlohmann::json;
using text::PageParseError;

// A non-negative JSON integer element, saturated to T; 0 otherwise.
template <class T>
T number_at(const json& array, std::size_t index)
{
    return json_fields::saturate<T>(json_fields::unsigned_integer(json_fields::element(array, index)).value_or(0));
}

// The same, but a value too large for T reads as 0: a level or state out
// of range is no level or state at all, and a saturated one would pass the
// level checks of the offers.
template <class T>
T in_range_number_at(const json& array, std::size_t index)
{
    const auto value = json_fields::unsigned_integer(json_fields::element(array, index)).value_or(0);
    // The comparison comes before the cast, which would wrap: as std::uint8_t, 300 gives 0 here,
    // 255 in number_at and 44 by a bare cast.
    return value > std::numeric_limits<T>::max() ? T{0} : static_cast<T>(value);
}

std::string text_at(const json& array, std::size_t index)
{
    // Absent text and empty text look the same to the caller; non_empty_text_at serves the fields
    // where absence has to show as nullopt.
    return std::string(json_fields::string_view_of(json_fields::element(array, index)).value_or(""));
}

std::optional<std::string> non_empty_text_at(const json& array, std::size_t index)
{
    const auto text = json_fields::string_view_of(json_fields::element(array, index));
    if (!text || text->empty())
    {
        return std::nullopt;
    }
    return std::string(*text);
}

// A button with a fixed label, and the place of its action code in the "vcode" array.
struct VcodeButton
{
    std::string_view label;
    button::PageButtonKind::Variant kind;
    std::size_t index;
};

// The row order is the order of ArenaPage::buttons, and the indices agree with those in
// vcode_global_code of button.cpp.
const std::array<VcodeButton, 3> VCODE_BUTTONS = {{
    {"Ваш персонаж", button::PageButtonKind::Variant::Inf, 0},
    {"Инвентарь", button::PageButtonKind::Variant::Inv, 1},
    {"Подняться", button::PageButtonKind::Variant::Up, 2},
}};

} // namespace

std::optional<ArenaEntry> read_arena_entry(const json& value)
{
    const auto id = json_fields::unsigned_integer(json_fields::element(value, 0));
    // The id is the one field an entry cannot do without; the others fall back to 0 or empty text.
    if (!id || *id == 0)
    {
        return std::nullopt;
    }
    return ArenaEntry{
        .restriction = text_at(value, 9),
        .id = *id,
        .starts_in = number_at<std::uint64_t>(value, 3),
        .group_id = number_at<std::uint64_t>(value, 8),
        .level_min = in_range_number_at<std::uint32_t>(value, 6),
        .level_max = in_range_number_at<std::uint32_t>(value, 7),
        .joined = number_at<std::uint32_t>(value, 10),
        .capacity = number_at<std::uint32_t>(value, 11),
        .joined_extra = number_at<std::uint32_t>(value, 16),
        .kind = number_at<std::uint8_t>(value, 1),
    };
}

std::expected<ArenaPage, PageParseError> parse_arena_page(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    auto arpar_read = jsglobals::read_required_assigned_js_array(page, "arpar");
    if (!arpar_read)
    {
        return std::unexpected(std::move(arpar_read.error()));
    }
    const json& arpar = *arpar_read;
    if (!arpar.is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("arpar"));
    }

    ArenaPage arena;
    if (const auto vcode = json_fields::find_js_value(page, "vcode", '[', ']'); vcode && vcode->is_array())
    {
        for (const VcodeButton& row : VCODE_BUTTONS)
        {
            const auto code = non_empty_text_at(*vcode, row.index);
            // A missing code drops just this button; the later rows are still read.
            if (!code)
            {
                continue;
            }
            const button::PageButtonKind kind(row.kind);
            arena.buttons.push_back(button::PageButton{
                .label = std::string(row.label),
                .vcode = *code,
                .link = button::button_link(kind.code(), *code),
                .kind = kind,
            });
        }
        arena.accept_vcode = non_empty_text_at(*vcode, 4);
    }
    if (const auto data = json_fields::find_js_value(page, "data", '[', ']'); data && data->is_array())
    {
        for (const json& element : *data)
        {
            if (auto entry = read_arena_entry(element))
            {
                // Page order is kept, and it matters: match_arena_offer takes the first offer that
                // fits.
                arena.entries.push_back(std::move(*entry));
            }
        }
    }
    arena.vitals = vitals::parse_inshp(page);

    arena.tag = text_at(arpar, 17);
    if (const json* bonus = json_fields::element(arpar, 21))
    {
        // The element may be a number or a string, hence the general conversion; a value it cannot
        // convert leaves the text empty.
        arena.bonus = jsglobals::js_value_to_text(*bonus).value_or("");
    }
    arena.pending_text = non_empty_text_at(arpar, 12);
    arena.text22 = non_empty_text_at(arpar, 22);
    arena.committed = number_at<std::uint64_t>(arpar, 10);
    arena.group_id = number_at<std::uint64_t>(arpar, 2);
    arena.value18 = number_at<std::uint64_t>(arpar, 18);
    arena.level = in_range_number_at<std::uint32_t>(arpar, 1);
    // A state of 259 must not wrap to 3, which match_arena_offer takes as open; the range check
    // makes it 0.
    arena.state = in_range_number_at<std::uint8_t>(arpar, 8);
    return arena;
}

std::int64_t arena_seconds_left(const ArenaEntry& entry, std::uint64_t read_at, std::uint64_t now)
{
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t start = 0;
    if (__builtin_add_overflow(read_at, entry.starts_in, &start))
    {
        // The start lies beyond what 64 bits hold, so it is later than any `now`.
        return std::numeric_limits<std::int64_t>::max();
    }
    // The smaller value is taken from the larger, so the unsigned difference cannot wrap. With
    // read_at 1000 and starts_in 60, a `now` of 1010 gives 50 and one of 1075 gives -15.
    if (start >= now)
    {
        const std::uint64_t left = start - now;
        return left > MAX ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(left);
    }
    const std::uint64_t passed = now - start;
    // The bound is tested before the cast, so the negated value always fits the signed type.
    return passed > MAX ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(passed);
}

std::uint32_t arena_fighters(const ArenaEntry& entry)
{
    // One operand is widened first, so the sum is made in 64 bits and 4294967295 + 1 saturates
    // instead of wrapping to 0.
    return json_fields::saturate<std::uint32_t>(std::uint64_t{entry.joined} + entry.joined_extra);
}

std::optional<ArenaEntry> match_arena_offer(const ArenaAcceptLimits& limits, const ArenaPage& page, std::uint64_t now)
{
    if (page.state != 3 || page.committed != 0 || page.pending_text || !page.accept_vcode)
    {
        return std::nullopt;
    }
    for (const ArenaEntry& entry : page.entries)
    {
        // Only the first group's places count here, while arena_fighters adds both groups: joined
        // 3, capacity 3 and joined_extra 1 is full, though it has 4 fighters.
        const bool open = entry.joined < entry.capacity;
        // A level_max that was too large was read as 0, so such an offer fails for every page
        // level from 1 up.
        const bool in_range = entry.level_min <= page.level && page.level <= entry.level_max;
        const bool group = entry.group_id == 0 || entry.group_id == page.group_id;
        const bool restriction = entry.restriction.empty() || entry.restriction == "n" || entry.restriction == page.tag;
        if (open && in_range && group && restriction &&
            arena_seconds_left(entry, limits.read_at, now) >= limits.min_seconds_left &&
            arena_fighters(entry) >= limits.min_fighters)
        {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::page
