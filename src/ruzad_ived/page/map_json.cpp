/*
 * Turns parsed JSON values into the world map's cells, buttons, numbers and time of day. Both list
 * readers go through `read_all`, which applies a reader to one entry after another, so a caller
 * gets the complete list or a single error text. Coordinates are checked against the map's bounds
 * before the minimum is subtracted, which makes columns and rows count from 0. The number and time
 * readers accept a null pointer, as `json_fields::element` returns for a missing element, and
 * answer with a default or nothing instead of an error.
 */
#include "ruzad_ived/page/map_json.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page
{

namespace
{

using nlohmann::json;

constexpr std::array<std::string_view, 10> LIST_A = {
    "4-83",
    "27-286",
    "12-268",
    "18-502",
    "34-188",
    "14-202",
    "33-122",
    "8-537",
    "9-303",
    "3-312",
};

constexpr std::array<std::string_view, 5> LIST_B = {"12-428", "12-494", "12-521", "8-259", "8-294"};

// A string goes in without its quotes, another value as its JSON text.
std::string pair_text(const json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::expected<AdjacentCell, std::string> read_adjacent_cell(const json& entry)
{
    if (!entry.is_array())
    {
        return std::unexpected("adjacent entry is not an array");
    }
    const auto x = json_fields::unsigned_integer(json_fields::element(entry, 0));
    if (!x)
    {
        return std::unexpected("adjacent x");
    }
    const auto y = json_fields::unsigned_integer(json_fields::element(entry, 1));
    if (!y)
    {
        return std::unexpected("adjacent y");
    }
    // Compared at full width: 66458 is off the map, not column 0.
    if (*x < MAP_X_MIN || *x > MAP_X_MAX || *y < MAP_Y_MIN || *y > MAP_Y_MAX)
    {
        return std::unexpected("adjacent coord off the map");
    }
    const auto vcode = json_fields::string_view_of(json_fields::element(entry, 2));
    if (!vcode)
    {
        return std::unexpected("adjacent vcode");
    }
    // The bounds check above keeps these subtractions from wrapping: x 1101 gives column 179 and y
    // 1067 gives row 113.
    return AdjacentCell{
        .vcode = std::string(*vcode),
        .col = static_cast<std::uint16_t>(*x - MAP_X_MIN),
        .row = static_cast<std::uint16_t>(*y - MAP_Y_MIN),
    };
}

// An entry is [key, label, code, pairs]. The pairs may be missing and matter only to a kind with a
// built link. The label is checked last, so a bad key or code is reported before it.
std::expected<button::PageButton, std::string> read_map_button(const json& entry)
{
    if (!entry.is_array())
    {
        return std::unexpected("button entry is not an array");
    }
    const auto key = json_fields::string_view_of(json_fields::element(entry, 0));
    if (!key)
    {
        return std::unexpected("button key");
    }
    const auto code = json_fields::string_view_of(json_fields::element(entry, 2));
    if (!code)
    {
        return std::unexpected("button code");
    }
    button::PageButton result{
        .label = {},
        .vcode = std::string(*code),
        .link = {},
        .kind = button::map_button_from_code(*key)};
    if (result.kind.has_built_link())
    {
        std::string link = button::button_link(result.kind.code(), result.vcode);
        // Pairs [["a", 1], ["b", "x"]] append "&a=1&b=x". An entry that is no array or has fewer
        // than two elements is skipped without an error.
        if (const json* pairs = json_fields::element(entry, 3); pairs != nullptr && pairs->is_array())
        {
            for (const json& pair : *pairs)
            {
                if (pair.is_array() && pair.size() >= 2)
                {
                    link += '&';
                    link += pair_text(pair[0]);
                    link += '=';
                    link += pair_text(pair[1]);
                }
            }
        }
        result.link = std::move(link);
    }
    const auto label = json_fields::string_view_of(json_fields::element(entry, 1));
    if (!label)
    {
        return std::unexpected("button label");
    }
    result.label = std::string(*label);
    return result;
}

// Every entry read, or the first entry's error.
template <class Entry, class Read>
std::expected<std::vector<Entry>, std::string> read_all(const json& value, Read read)
{
    if (!value.is_array())
    {
        return std::unexpected("not an array");
    }
    std::vector<Entry> entries;
    entries.reserve(value.size());
    for (const json& entry : value)
    {
        auto read_entry = read(entry);
        if (!read_entry)
        {
            return std::unexpected(std::move(read_entry.error()));
        }
        entries.push_back(std::move(*read_entry));
    }
    return entries;
}

} // namespace

std::string_view time_of_day_name(TimeOfDay time)
{
    return time == TimeOfDay::Day ? "day" : "night";
}

std::expected<json, std::string> parse_json_text(std::string_view value)
{
    // The reader sees just the trimmed text, so the place in its message counts from there.
    auto parsed = jsglobals::parse_strict_json(text::trim(value));
    if (!parsed)
    {
        return std::unexpected(std::move(parsed.error().message));
    }
    return std::move(*parsed);
}

std::expected<std::vector<AdjacentCell>, std::string> read_adjacent_cells(const json& value)
{
    return read_all<AdjacentCell>(value, read_adjacent_cell);
}

std::expected<std::vector<button::PageButton>, std::string> read_map_buttons(const json& value)
{
    return read_all<button::PageButton>(value, read_map_button);
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> map_cell_of(std::uint16_t x, std::uint16_t y)
{
    if (x < MAP_X_MIN || x > MAP_X_MAX || y < MAP_Y_MIN || y > MAP_Y_MAX)
    {
        return std::nullopt;
    }
    return std::pair(static_cast<std::uint16_t>(x - MAP_X_MIN), static_cast<std::uint16_t>(y - MAP_Y_MIN));
}

JsonNumberText read_json_number(const json* value)
{
    if (value == nullptr || !value->is_number())
    {
        return {.text = "0", .value = 0};
    }
    // The text keeps the number unclamped: 70000 gives the text "70000" beside the value 65535.
    JsonNumberText number{.text = value->dump()};
    // Tested first because `is_number_integer` is true for unsigned numbers too.
    if (value->is_number_unsigned())
    {
        number.value = json_fields::saturate<std::uint16_t>(value->get<std::uint64_t>());
    }
    else if (value->is_number_integer())
    {
        const auto n = value->get<std::int64_t>();
        // The sign is tested before the cast; as an unsigned number -1 would be huge and saturate
        // to 65535 instead of giving 0.
        number.value = n < 0 ? 0 : json_fields::saturate<std::uint16_t>(static_cast<std::uint64_t>(n));
    }
    else
    {
        // 2.1 gives 3 and -0.5 gives 0. The clamp must come before the cast, since converting a
        // double outside the 16-bit range is undefined.
        const double n = std::ceil(value->get<double>());
        number.value = static_cast<std::uint16_t>(std::clamp(n, 0.0, 65535.0));
    }
    return number;
}

std::optional<std::string> read_third_text(const json& value)
{
    const auto third = json_fields::string_view_of(json_fields::element(value, 2));
    if (!third || third->empty())
    {
        return std::nullopt;
    }
    return std::string(*third);
}

// Accepts the plain string "day" or an object with that single key and a null value, {"day":
// null}; "night" works the same way. Other names and shapes give nothing.
std::optional<TimeOfDay> read_time_of_day(const json* value)
{
    if (value == nullptr)
    {
        return std::nullopt;
    }
    // A view into `value`, so no text is copied. Left unset, it equals neither name below and the
    // function falls through to the end.
    std::optional<std::string_view> name;
    if (value->is_string())
    {
        name = value->get_ref<const std::string&>();
    }
    else if (value->is_object() && value->size() == 1 && value->begin().value().is_null())
    {
        name = value->begin().key();
    }
    if (name == "day")
    {
        return TimeOfDay::Day;
    }
    if (name == "night")
    {
        return TimeOfDay::Night;
    }
    return std::nullopt;
}

bool cell_in_list_a(std::string_view id)
{
    return std::ranges::find(LIST_A, id) != LIST_A.end();
}

// Ids are compared as text, so "8-259" is found and "08-259" is not.
bool cell_in_list_b(std::string_view id)
{
    return std::ranges::find(LIST_B, id) != LIST_B.end();
}

} // namespace ruzad_ived::page
