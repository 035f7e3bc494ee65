/*
 * Turns inventory page text into item charges, expiry keys, carried weight and worn belt items.
 * Item lookups cut the list into blocks at the nickname marker, read the title from the first bold
 * text of a block and the charges from the bold fraction after the durability label. Text that
 * does not have the expected form gives an empty optional rather than an error. Functions that
 * return a string_view or offsets refer to the caller's text, which has to outlive them. No state
 * is shared between calls.
 */
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

#include <algorithm>
#include <limits>

#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/chat/parser.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory
{

namespace
{

constexpr std::string_view DURABILITY_MARKER = "Долговечность:";
constexpr std::string_view EXPIRY_MARKER = "Срок годности:";
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

bool ascii_white_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool ascii_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Lets a failed find flow on as an empty view, where substr with npos would throw.
std::string_view after(std::string_view text, std::size_t pos) noexcept
{
    return pos == std::string_view::npos ? std::string_view() : text.substr(pos);
}

// '<' ... '>' runs go, and so do stray '>'; an unclosed '<' takes the rest.
std::string strip_markup(std::string_view text)
{
    std::string out;
    bool in_tag = false;
    for (const char c : text)
    {
        if (c == '<')
        {
            in_tag = true;
        }
        else if (c == '>')
        {
            in_tag = false;
        }
        else if (!in_tag)
        {
            out.push_back(c);
        }
    }
    return out;
}

// Always inline: called, it would return its optional through a one-byte
// store read back in a wide load.
[[gnu::always_inline]] inline std::optional<std::uint32_t> plus_u32(std::string_view text) noexcept
{
    const auto value = ruzad_ived::page::json_fields::parse_plus_decimal(
        ruzad_ived::page::text::trim(text),
        std::numeric_limits<std::uint32_t>::max());
    if (!value)
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// The builtin returns true on overflow; the result is then pinned to the maximum instead of
// wrapping round to a small number.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept
{
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? U64_MAX : out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept
{
    std::uint64_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? U64_MAX : out;
}

// The first pieces of the run at `pos` of digits and `separator`, as
// `ruzad_ived::page::text::split` with a limit of N cuts it, each read as a number on the way.
template <std::size_t N>
struct NumberPieces
{
    std::array<std::uint64_t, N> values{};
    // Bit k: piece k is one or more digits within 64 bits.
    unsigned numbers = 0;
    std::size_t count = 0;

    [[nodiscard]] bool number(std::size_t k) const noexcept
    {
        return ((numbers >> k) & 1u) != 0;
    }
};

// Reads the run in one pass and moves `pos` past the whole of it.
template <std::size_t N>
NumberPieces<N> read_number_pieces(std::string_view text, std::size_t& pos, char separator) noexcept
{
    NumberPieces<N> pieces;
    std::uint64_t n = 0;
    bool digits = false;
    bool fits = true;
    // Stores the running piece and resets the accumulator. A piece without digits, or one too
    // large for 64 bits, is still counted, but its bit in numbers stays clear.
    const auto close_piece = [&] {
        pieces.values[pieces.count] = n;
        pieces.numbers |= (digits && fits ? 1u : 0u) << pieces.count;
        ++pieces.count;
        n = 0;
        digits = false;
        fits = true;
    };
    for (; pos < text.size(); ++pos)
    {
        const char c = text[pos];
        if (ascii_digit(c))
        {
            digits = true;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Below the bound the next digit always fits: no checked step.
            if (n <= (U64_MAX - 9) / 10)
            {
                n = n * 10 + digit;
            }
            else
            {
                // After an overflow n may hold a wrapped value, but fits stays false until the
                // piece closes, so that value is never marked as a number.
                fits = fits && !__builtin_mul_overflow(n, 10, &n) && !__builtin_add_overflow(n, digit, &n);
            }
        }
        else if (c != separator)
        {
            // Any other character ends the run and pos stays on it, so the caller can check what
            // follows.
            break;
        }
        else if (pieces.count < N)
        {
            close_piece();
        }
    }
    // The last piece has no separator after it and is closed here. An empty run thus yields one
    // piece that is not a number. The count test prevents a write past values when further
    // separators were skipped.
    if (pieces.count < N)
    {
        close_piece();
    }
    return pieces;
}

std::size_t skip_ascii_white_space(std::string_view text, std::size_t pos) noexcept
{
    while (pos < text.size() && ascii_white_space(text[pos]))
    {
        ++pos;
    }
    return pos;
}

} // namespace

// The weight marker takes precedence over the items marker wherever each stands on the page. The
// area starts right after the marker found.
std::optional<std::string_view> item_area(std::string_view page)
{
    for (const std::string_view marker : {WEIGHT_MARKER, ITEMS_MARKER})
    {
        if (const auto at = ruzad_ived::page::text::find_text(page, marker); at != std::string_view::npos)
        {
            return page.substr(at + marker.size());
        }
    }
    return std::nullopt;
}

std::string_view bait_item_name(BaitKind kind) noexcept
{
    return kind == BaitKind::Bait ? "Приманка Для Ботов" : "Планарный Призыв";
}

// Sums current durability times stack count over all blocks with the wanted name: "(x3)" at 5/10
// and a single copy at 2/10 give 17. No value means the page is not an inventory page, while 0
// means an inventory page without charges for that name.
std::optional<std::uint32_t> find_inventory_item(std::string_view page, std::string_view name)
{
    if (ruzad_ived::page::text::find_text(page, INVENTORY_MARKER) == std::string_view::npos)
    {
        return std::nullopt;
    }
    if (ruzad_ived::page::text::find_text(page, DURABILITY_MARKER) == std::string_view::npos)
    {
        return 0;
    }
    const std::string squashed = ruzad_ived::page::text::squash_html_spaces(page);
    const auto area = item_area(squashed);
    if (!area)
    {
        return 0;
    }
    const std::string wanted = ruzad_ived::page::names::normalize_name(name);
    const auto starts = split_at_marker(*area, NICKNAME);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        const auto title = parse_bold_fraction(area->substr(starts[i]));
        if (!title)
        {
            continue;
        }
        const auto [stack, count] = name_count_suffix(*title);
        if (ruzad_ived::page::names::normalize_name(stack) != wanted)
        {
            continue;
        }
        // A block runs to the next marker, so an item without durability cannot pick up the
        // fraction of its neighbour.
        const auto end = i + 1 < starts.size() ? starts[i + 1] : area->size();
        const auto durability = parse_durability(area->substr(starts[i], end - starts[i]));
        if (!durability)
        {
            continue;
        }
        // A product of two 32-bit numbers fits in 64 bits, and capping the total at each step
        // keeps the final cast from cutting bits off.
        total = std::min<std::uint64_t>(
            saturating_add(total, std::uint64_t{durability->first} * count),
            std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(total);
}

bool bait_charges_equal(BaitKind kind, std::uint32_t expected, std::string_view page)
{
    // A lookup gives 0 for an absent item too, so an expected 0 would match a page that shows no
    // bait at all.
    if (expected == 0)
    {
        return false;
    }
    const auto charges = find_inventory_item(page, bait_item_name(kind));
    return charges && *charges == expected;
}

// Returns the trimmed text of the first "<b" tag up to the next '<', whatever it holds; callers
// here use it for item titles. Attributes in the tag are skipped.
std::optional<std::string_view> parse_bold_fraction(std::string_view text)
{
    const auto tag = text.find("<b");
    if (tag == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto close = text.find('>', tag);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto next = text.find('<', close + 1);
    if (next == std::string_view::npos)
    {
        return std::nullopt;
    }
    return ruzad_ived::page::text::trim(text.substr(close + 1, next - close - 1));
}

// Only a last parenthesis of the form "(x" plus a number is a count: "Суши (x2)" gives "Суши" and
// 2, while "Телепорт (Остров Туротор)" stays whole with 1.
std::pair<std::string_view, std::uint32_t> name_count_suffix(std::string_view title)
{
    title = ruzad_ived::page::text::trim(title);
    if (title.ends_with(')'))
    {
        const auto open = title.rfind('(', title.size() - 1);
        if (open != std::string_view::npos)
        {
            const std::string_view inside = title.substr(open + 1, title.size() - open - 2);
            if (inside.size() > 1 && inside.front() == 'x')
            {
                if (const auto count = ruzad_ived::page::text::parse_decimal(
                        inside.substr(1),
                        std::numeric_limits<std::uint32_t>::max()))
                {
                    return {ruzad_ived::page::text::trim(title.substr(0, open)), static_cast<std::uint32_t>(*count)};
                }
            }
        }
    }
    return {title, 1};
}

std::optional<Durability> parse_durability(std::string_view block)
{
    const std::string_view rest = after(block, ruzad_ived::page::text::find_text(block, DURABILITY_MARKER));
    const std::string_view bold = after(rest, rest.find("<b"));
    if (bold.empty())
    {
        return std::nullopt;
    }
    // Dropping the two characters of "<b" makes the first '>' the end of that tag, so
    // `<b>17/20</b>` gives "17/20".
    const auto inside = plugins::chat::parser::text_between(bold.substr(2), ">", "</b>");
    if (!inside)
    {
        return std::nullopt;
    }
    // Most fractions hold no markup to strip.
    std::string plain;
    std::string_view fraction = *inside;
    if (std::ranges::any_of(fraction, [](char c) { return c == '<' || c == '>'; }))
    {
        plain = strip_markup(fraction);
        // The view now points into plain, which is declared outside this block so that it lives
        // until the numbers are read.
        fraction = plain;
    }
    const auto slash = fraction.find('/');
    if (slash == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto current = plus_u32(fraction.substr(0, slash));
    const auto maximum = plus_u32(fraction.substr(slash + 1));
    if (!current || !maximum)
    {
        return std::nullopt;
    }
    return Durability{*current, *maximum};
}

std::vector<std::size_t> split_at_marker(std::string_view text, std::string_view marker)
{
    std::vector<std::size_t> positions;
    // An empty marker would never move the search position forward.
    if (marker.empty())
    {
        return positions;
    }
    for (auto at = ruzad_ived::page::text::find_text(text, marker); at != std::string_view::npos;
         at = ruzad_ived::page::text::find_text(text, marker, at + marker.size()))
    {
        positions.push_back(at);
    }
    return positions;
}

// Gives the block from the first nickname marker at or after start up to the next one, or to the
// end of the text. Without a marker it gives everything from start. A start past the end is
// clamped, since substr would throw.
std::string_view nickname_span(std::string_view text, std::size_t start)
{
    const std::string_view rest = text.substr(std::min(start, text.size()));
    const auto first = ruzad_ived::page::text::find_text(rest, NICKNAME);
    if (first == std::string_view::npos)
    {
        return rest;
    }
    const auto second = ruzad_ived::page::text::find_text(rest, NICKNAME, first + NICKNAME.size());
    return rest.substr(first, second == std::string_view::npos ? second : second - first);
}

// Builds a number that sorts by time: "05.03.2031 14:30" gives 20310305143000. Parts are not
// checked against the calendar, and missing or unreadable seconds count as 0.
std::optional<std::uint64_t> parse_expiry(std::string_view text)
{
    const auto marker = ruzad_ived::page::text::find_text(text, EXPIRY_MARKER);
    if (marker == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::size_t pos = skip_ascii_white_space(text, marker + EXPIRY_MARKER.size());
    const auto date = read_number_pieces<3>(text, pos, '.');
    if (pos >= text.size() || !ascii_white_space(text[pos]))
    {
        return std::nullopt;
    }
    pos = skip_ascii_white_space(text, pos);
    const auto time = read_number_pieces<3>(text, pos, ':');
    if (date.count < 3 || !date.number(0) || !date.number(1) || !date.number(2) || time.count < 2 || !time.number(0) ||
        !time.number(1))
    {
        return std::nullopt;
    }
    const auto [day, month, year] = date.values;
    const std::uint64_t hours = time.values[0];
    const std::uint64_t minutes = time.values[1];
    const std::uint64_t seconds = time.count > 2 && time.number(2) ? time.values[2] : 0;

    // Saturation makes an absurdly large year sort as the latest expiry instead of wrapping round
    // to an early one.
    std::uint64_t key = saturating_mul(year, 10'000'000'000ULL);
    key = saturating_add(key, saturating_mul(month, 100'000'000ULL));
    key = saturating_add(key, saturating_mul(day, 1'000'000ULL));
    key = saturating_add(key, saturating_mul(hours, 10'000ULL));
    key = saturating_add(key, saturating_mul(minutes, 100ULL));
    return saturating_add(key, seconds);
}

// The title is normalized here but wanted is compared as given, so the caller has to pass an
// already normalized name.
bool consumable_name_matches(std::string_view wanted, std::string_view page, std::size_t start)
{
    const auto title = parse_bold_fraction(page.substr(std::min(start, page.size())));
    return title && ruzad_ived::page::names::normalize_name(name_count_suffix(*title).first) == wanted;
}

// Decodes before squashing, because the weight marker is searched in decoded text. The strings are
// temporary, but the result holds only numbers.
std::optional<InventoryWeight> read_inventory_weight(std::string_view bytes)
{
    return parse_inventory_weight(
        ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(bytes)));
}

std::optional<InventoryWeight> parse_inventory_weight(std::string_view squashed)
{
    const auto marker = ruzad_ived::page::text::find_text(squashed, WEIGHT_MARKER);
    if (marker == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string_view rest = squashed.substr(marker + WEIGHT_MARKER.size());
    // The value ends at the next tag; without one, find gives npos and substr takes the rest.
    // "12.5/40<" becomes 12.5 and 40.
    rest = ruzad_ived::page::text::trim(rest.substr(0, rest.find('<')));
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto current = parse_decimal_float(ruzad_ived::page::text::trim(rest.substr(0, slash)));
    const auto max = parse_decimal_float(ruzad_ived::page::text::trim(rest.substr(slash + 1)));
    if (!current || !max)
    {
        return std::nullopt;
    }
    return InventoryWeight{*current, *max};
}

std::optional<double> parse_decimal_float(std::string_view text) noexcept
{
    // The sign is dropped only for the check of the first character; the parser below gets the
    // full text.
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-'))
    {
        digits.remove_prefix(1);
    }
    // The words "inf" and "nan" are no decimal numbers.
    if (digits.empty() || !(ascii_digit(digits.front()) || digits.front() == '.'))
    {
        return std::nullopt;
    }
    return ruzad_ived::page::json_fields::parse_float(text);
}

// Reads fixed positions among the '@' records: 3 is the belt, those from 4 on are the slots on it,
// and 9 is the pocket. Fewer than ten records give nothing rather than a partial answer.
std::optional<SlotOccupancy> parse_slot_occupancy(std::string_view slots)
{
    const auto pieces = ruzad_ived::page::text::split(slots, "@", 10);
    if (pieces.size() < 10)
    {
        return std::nullopt;
    }
    SlotOccupancy occupancy;
    occupancy.belt_worn = slot_item_name(pieces[3]).has_value();
    for (std::size_t i = 0; i < occupancy.belt.size(); ++i)
    {
        occupancy.belt[i] = slot_item_name(pieces[4 + i]);
    }
    occupancy.pocket = slot_item_name(pieces[9]);
    return occupancy;
}

std::optional<std::string> slot_item_name(std::string_view piece)
{
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view key = piece.substr(0, colon);
    // A picture name starting with "sl_" is treated as an empty slot, so the text after the colon
    // is not taken for an item.
    if (key.size() >= 3 && key.starts_with("sl_"))
    {
        return std::nullopt;
    }
    std::string_view value = piece.substr(colon + 1);
    value = ruzad_ived::page::text::trim(value.substr(0, value.find(':')));
    if (value.empty())
    {
        return std::nullopt;
    }
    return std::string(value);
}

// The inverse of bait_item_name; both sides are normalized, so the spellings need to agree only
// after normalization.
std::optional<BaitKind> bait_item_kind(std::string_view name)
{
    const std::string normal = ruzad_ived::page::names::normalize_name(name);
    for (const BaitKind kind : {BaitKind::Bait, BaitKind::Planar})
    {
        if (normal == ruzad_ived::page::names::normalize_name(bait_item_name(kind)))
        {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::inventory::page::inventory
