// The number rules and the readers of fighters, sides, the turn form and the
// usable slots of the battle page.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"
#include "ruzad_ived/plugins/battle/page/parser_internal.hpp"
#include "ruzad_ived/plugins/battle/page/slot_catalog.hpp"

namespace ruzad_ived::plugins::battle::page::parser
{

namespace
{

using nlohmann::json;
using Items = std::span<const json>;

// The returned view points into `scratch`, so the caller must keep that string alive and unchanged
// while it reads the view. Only A to Z are folded; the bytes of other characters pass through
// untouched.
std::string_view to_lower_ascii_copy(std::string_view text, std::string& scratch)
{
    scratch.assign(text);
    for (char& c : scratch)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return scratch;
}

// A plain range test, so a negative `char` is simply not a digit, where `std::isdigit` would need
// a cast first.
bool is_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// A decimal floating-point text: an optional sign, then "inf", "infinity" or
// "nan" in any case, or digits with an optional fraction and exponent. Values
// beyond the double range read as an infinity or as 0, as strtod's would,
// without strtod's dependence on the locale.
std::optional<double> parse_float(std::string_view text)
{
    bool negative = false;
    // `std::from_chars` accepts no leading plus, so the sign comes off here and is multiplied back
    // at each return. Only one is taken: "--1" leaves "-1", which has no digits at its start and
    // is refused.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;
    std::string scratch;
    const std::string_view lower = to_lower_ascii_copy(text, scratch);
    if (lower == "inf" || lower == "infinity")
    {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (lower == "nan")
    {
        return std::numeric_limits<double>::quiet_NaN();
    }

    // The grammar is checked by hand before the conversion, because `std::from_chars` stops
    // quietly at the first character it can't use. The digit views cut out on the way are needed
    // again if the value is out of range.
    std::size_t i = 0;
    const std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i]))
    {
        ++i;
    }
    const std::string_view int_digits = text.substr(int_start, i - int_start);
    std::string_view frac_digits;
    if (i < text.size() && text[i] == '.')
    {
        const std::size_t frac_start = ++i;
        while (i < text.size() && is_digit(text[i]))
        {
            ++i;
        }
        frac_digits = text.substr(frac_start, i - frac_start);
    }
    // One side of the point is enough, so "5." and ".5" pass, while an empty text, "." and "e5"
    // are refused.
    if (int_digits.empty() && frac_digits.empty())
    {
        return std::nullopt;
    }
    bool exp_negative = false;
    std::string_view exp_digits;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        {
            exp_negative = text[i] == '-';
            ++i;
        }
        const std::size_t exp_start = i;
        while (i < text.size() && is_digit(text[i]))
        {
            ++i;
        }
        exp_digits = text.substr(exp_start, i - exp_start);
        // An exponent mark needs digits after it: "1e" and "1e+" are refused instead of being read
        // as 1.
        if (exp_digits.empty())
        {
            return std::nullopt;
        }
    }
    // Anything left over, such as the "px" of "12px", makes the whole text unreadable.
    if (i != text.size())
    {
        return std::nullopt;
    }

    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size())
    {
        return sign * value;
    }
    if (error != std::errc::result_out_of_range)
    {
        return std::nullopt;
    }
    // Out of range: the decimal place of the first significant digit, moved
    // by the exponent, tells an overflow from an underflow.
    std::int64_t exponent = 0;
    for (const char c : exp_digits)
    {
        // The cap keeps a very long exponent from overflowing the integer: the largest
        // intermediate value is 10,000,009.
        exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000);
    }
    if (exp_negative)
    {
        exponent = -exponent;
    }
    std::int64_t place = 0;
    // Leading zeros don't count. "00123" has size 5 and its first significant digit at 2, so place
    // 3; "0.001" has it at 2 in the fraction, so place -2. "1e400" then gives 1 + 400, above 0, an
    // infinity, and "0.001e-400" gives -2 - 400, a zero.
    if (const auto first = int_digits.find_first_not_of('0'); first != std::string_view::npos)
    {
        place = static_cast<std::int64_t>(int_digits.size() - first);
    }
    else if (const auto first_frac = frac_digits.find_first_not_of('0'); first_frac != std::string_view::npos)
    {
        place = -static_cast<std::int64_t>(first_frac);
    }
    const bool huge = place + exponent > 0;
    return huge ? sign * std::numeric_limits<double>::infinity() : sign * 0.0;
}

// One row of a `read_required` list. `items` is only a view, so the JSON array must outlive the
// call; `what` is the label the error carries when the number can't be read.
struct RequiredNumber
{
    Items items;
    std::size_t index;
    const char* what;
};

// Each number in order; the first that is missing or unreadable is the error.
template <std::size_t N>
std::expected<std::array<std::uint64_t, N>, PageParseError> read_required(const RequiredNumber (&fields)[N])
{
    // Results follow the order of the rows, not the index inside the JSON array: in
    // `read_combatant`, result 0 is param[1]. `N` is deduced from the braced list, so adding or
    // moving a row means renumbering the uses of the result.
    std::array<std::uint64_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
    {
        const auto number = json_u64_lenient(detail::element(fields[i].items, fields[i].index));
        if (!number)
        {
            return std::unexpected(PageParseError::unexpected_shape(fields[i].what));
        }
        out[i] = *number;
    }
    return out;
}

// Everything but classes 1 and 2 becomes `MSlot`, including class 0, which an id beyond the
// catalog has. `aimed` is false for every slot built here.
SlotKind slot_kind(std::uint8_t slot_class) noexcept
{
    switch (slot_class)
    {
        case 1:
            return {SlotKind::Variant::USlot, false};
        case 2:
            return {SlotKind::Variant::BSlot, false};
        default:
            return {SlotKind::Variant::MSlot, false};
    }
}

} // namespace

namespace detail
{

// Only an index past the end gives nothing at this point. An element that exists, even a JSON
// null, is handed to `js_value_to_text`.
std::optional<std::string> text_at(Items items, std::size_t index)
{
    const json* value = element(items, index);
    if (value == nullptr)
    {
        return std::nullopt;
    }
    return ruzad_ived::page::jsglobals::js_value_to_text(*value);
}

} // namespace detail

// Reads a number as a page may write it, either as a JSON unsigned integer or as text. Text goes
// through `parse_float` and is rounded down and clamped: "12.9" gives 12, "-3" and "nan" give 0,
// "1e30" gives the 64-bit maximum. Nothing is returned for a null pointer, for text that is no
// number and for the remaining JSON types, so callers can tell unreadable from 0.
std::optional<std::uint64_t> json_u64_lenient(const json* value)
{
    if (value == nullptr)
    {
        return std::nullopt;
    }
    if (const auto exact = ruzad_ived::page::util::json_is_unsigned_int(*value))
    {
        return exact;
    }
    if (!value->is_string())
    {
        return std::nullopt;
    }
    const auto number = parse_float(ruzad_ived::page::text::trim(value->get_ref<const std::string&>()));
    if (!number)
    {
        return std::nullopt;
    }
    const double v = *number;
    // Casting a NaN, a negative or a too large double to an unsigned integer is undefined
    // behaviour, so both ends of the range are settled before the cast below.
    if (std::isnan(v) || v <= 0)
    {
        return 0;
    }
    // 2^64: the first double past the unsigned range.
    if (v >= 18446744073709551616.0)
    {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(std::floor(v));
}

// Stricter than `json_u64_lenient`: the sign is kept, and a value outside the signed 64-bit range
// gives nothing instead of being clamped. A JSON floating-point number gives nothing too, even
// 5.0.
std::optional<std::int64_t> json_uint(const json& value)
{
    constexpr auto MAX = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // This test must come before the next one, since `is_number_integer` is also true for unsigned
    // values, and reading 2^63 or more as signed would change the number.
    if (value.is_number_unsigned())
    {
        const auto n = value.get<std::uint64_t>();
        return n <= MAX ? std::optional<std::int64_t>(static_cast<std::int64_t>(n)) : std::nullopt;
    }
    if (value.is_number_integer())
    {
        return value.get<std::int64_t>();
    }
    if (!value.is_string())
    {
        return std::nullopt;
    }
    std::string_view digits = ruzad_ived::page::text::trim(value.get_ref<const std::string&>());
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
    {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // The negative range reaches one further than the positive one, so the limit is
    // 9223372036854775808 after a minus and 9223372036854775807 otherwise.
    const auto magnitude = ruzad_ived::page::text::parse_decimal(digits, negative ? MAX + 1 : MAX);
    if (!magnitude)
    {
        return std::nullopt;
    }
    if (!negative)
    {
        return static_cast<std::int64_t>(*magnitude);
    }
    // -(2^63) has no positive twin; negate in unsigned arithmetic.
    return static_cast<std::int64_t>(~*magnitude + 1);
}

// The name and the first five numbers are required, and the first that can't be read becomes the
// error. Numbers too big for their field stop at its maximum, so a level of 70000 reads as 65535.
std::expected<Combatant, PageParseError> read_combatant(Items param)
{
    Combatant out;
    auto name = detail::text_at(param, 0);
    if (!name)
    {
        return std::unexpected(PageParseError::unexpected_shape("param[0] name"));
    }
    out.name = std::move(*name);

    const auto read = read_required({
        {param, 1, "param[1] hp"},
        {param, 2, "param[2] hp_max"},
        {param, 3, "param[3] mp"},
        {param, 4, "param[4] mp_max"},
        {param, 5, "param[5] level"},
    });
    if (!read)
    {
        return std::unexpected(read.error());
    }
    out.hp = detail::saturate<std::uint32_t>((*read)[0]);
    out.hp_max = detail::saturate<std::uint32_t>((*read)[1]);
    out.mp = detail::saturate<std::uint32_t>((*read)[2]);
    out.mp_max = detail::saturate<std::uint32_t>((*read)[3]);
    out.level = detail::saturate<std::uint16_t>((*read)[4]);
    // A shorter array is still a valid fighter and leaves the fatigue as `Combatant` initialises
    // it; an unreadable element 11 counts as 0.
    if (param.size() >= 12)
    {
        out.fatigue_pct = detail::unsigned_at<std::uint16_t>(param, 11).value_or(0);
    }
    return out;
}

// Never fails: a value that is no array gives an empty list, and an entry with fewer than two
// elements or without a readable kind or name is skipped. The result can therefore be shorter than
// the input, and its positions need not match.
std::vector<GroupMember> read_group_members(const json* lives)
{
    std::vector<GroupMember> out;
    if (lives == nullptr || !lives->is_array())
    {
        return out;
    }
    for (const json& entry : *lives)
    {
        const Items items = detail::elements(entry);
        if (items.size() < 2)
        {
            continue;
        }
        // Saturating matters here: a kind of 257 becomes 255, where a plain cast would wrap it to
        // 1 and select the long shape.
        const auto kind = detail::unsigned_at<std::uint8_t>(items, 0);
        auto name = detail::text_at(items, 1);
        if (!kind || !name)
        {
            continue;
        }
        GroupMember member;
        member.kind = *kind;
        member.name = std::move(*name);
        // Kind 1 is the long shape: level at [2], hp, hp_max and uid at [5] to [7].
        const bool long_shape = member.kind == 1;
        // The three numbers stand side by side in both shapes, so one start index serves: 5, 6 and
        // 7 for the long shape, 2, 3 and 4 for the others, which leave the level unset.
        const std::size_t hp_at = long_shape ? 5 : 2;
        if (long_shape)
        {
            member.level = detail::unsigned_at<std::uint16_t>(items, 2);
        }
        member.hp = detail::unsigned_at<std::uint32_t>(items, hp_at).value_or(0);
        member.hp_max = detail::unsigned_at<std::uint32_t>(items, hp_at + 1).value_or(0);
        member.uid = detail::unsigned_at<std::uint64_t>(items, hp_at + 2).value_or(0);
        out.push_back(std::move(member));
    }
    return out;
}

// Builds the turn form from two page arrays plus the enemy level the caller passes in, which goes
// out as `lev_bot`. Elements 2 and 8 of `fight_pm` fall back to 0; the other numbers and the vcode
// are needed, and the first failure ends the read.
std::expected<TurnParams, PageParseError> read_turn_params(Items fight_pm, Items fight_ty, std::uint16_t enemy_level)
{
    TurnParams out;
    // Element 0 is indexed directly below, without the bounds check of `detail::element`, so an
    // empty span has to be turned away first.
    if (fight_pm.empty())
    {
        return std::unexpected(PageParseError::unexpected_shape("fight_pm[1]"));
    }
    // A null leaves `mana_cap` unset, which differs from a cap of 0. Any other value must be
    // readable.
    if (!fight_pm[0].is_null())
    {
        const auto cap = json_u64_lenient(&fight_pm[0]);
        if (!cap)
        {
            return std::unexpected(PageParseError::unexpected_shape("fight_pm[0]"));
        }
        out.mana_cap = detail::saturate<std::uint32_t>(*cap);
    }
    const auto points = read_required({{fight_pm, 1, "fight_pm[1]"}});
    if (!points)
    {
        return std::unexpected(points.error());
    }
    out.action_points = detail::saturate<std::uint32_t>((*points)[0]);
    out.od_offset = detail::unsigned_at<std::uint32_t>(fight_pm, 2).value_or(0);
    auto vcode = detail::text_at(fight_pm, 4);
    if (!vcode)
    {
        return std::unexpected(PageParseError::unexpected_shape("fight_pm[4] vcode"));
    }
    out.vcode = std::move(*vcode);
    const auto rest = read_required({
        {fight_pm, 5, "fight_pm[5]"},
        {fight_pm, 6, "fight_pm[6]"},
        {fight_pm, 7, "fight_pm[7]"},
        {fight_pm, 10, "fight_pm[10]"},
        {fight_ty, 2, "fight_ty[2] ftr"},
    });
    if (!rest)
    {
        return std::unexpected(rest.error());
    }
    // Kept at the full 64 bits because `opponent_is_bot` compares it with member uids of that
    // width; saturating it could make different fighters look equal.
    out.enemy = (*rest)[0];
    out.group = detail::saturate<std::uint32_t>((*rest)[1]);
    out.inf_bot = detail::saturate<std::uint32_t>((*rest)[2]);
    out.inf_zb = detail::saturate<std::uint32_t>((*rest)[3]);
    out.ftr = detail::saturate<std::uint32_t>((*rest)[4]);
    out.change_enemy_count = detail::unsigned_at<std::uint32_t>(fight_pm, 8).value_or(0);
    out.lev_bot = enemy_level;
    return out;
}

// The two arrays run in parallel: the alchemy value of a slot stands at the slot's own position.
// Ids that are 0 or unreadable are skipped without renumbering, so [0, 7, "x", 9] gives two slots,
// at positions 1 and 3.
std::vector<MagicSlot> read_magic_slots(const json* magic_in, const json* alchemy)
{
    std::vector<MagicSlot> out;
    if (magic_in == nullptr || !magic_in->is_array())
    {
        return out;
    }
    // Without an alchemy array the span is empty, and each slot then gets the value 0.
    const Items alchemy_items = alchemy == nullptr ? Items{} : detail::elements(*alchemy);
    const Items items = detail::elements(*magic_in);
    for (std::size_t position = 0; position < items.size(); ++position)
    {
        const auto number = json_u64_lenient(&items[position]);
        if (!number || *number == 0)
        {
            continue;
        }
        MagicSlot slot;
        slot.slot = detail::saturate<std::uint32_t>(position);
        slot.id = detail::saturate<std::uint32_t>(*number);
        // An id outside the catalog isn't dropped: it stays in the list with an empty name, class
        // 0 and zero costs.
        const auto row = slot_catalog::slot_catalog(slot.id);
        slot.name = std::string(row.name);
        slot.kind = slot_kind(row.slot_class);
        slot.pos_type = row.slot_class;
        slot.mp_cost = row.mp_cost;
        slot.od_cost = row.od_cost;
        slot.alchemy = detail::unsigned_at<std::uint64_t>(alchemy_items, position).value_or(0);
        out.push_back(std::move(slot));
    }
    return out;
}

// Unreadable items are dropped, but a 0 is kept, unlike in `read_magic_slots`. A value that is no
// array gives an empty list.
std::vector<std::uint32_t> read_stand_in(const json* stand_in)
{
    std::vector<std::uint32_t> out;
    if (stand_in == nullptr)
    {
        return out;
    }
    for (const json& item : detail::elements(*stand_in))
    {
        if (const auto number = json_u64_lenient(&item))
        {
            out.push_back(detail::saturate<std::uint32_t>(*number));
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::battle::page::parser
