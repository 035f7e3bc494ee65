/*
 * Turns the "@"-separated reply of the map action and the script array of a teleport page into
 * plain structs. A reply goes through split_reso_fields first; parse_reso_reply then reads fields
 * 1 to 4 by position as JSON and keeps the tail as text. parse_teleport_menu stands apart and
 * starts from the raw page bytes. Broken JSON ends a parse with an error, while several missing or
 * oddly shaped values fall back to empty, zero or false.
 */
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

#include <limits>

#include <fmt/format.h>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::plugins::movement::page::map_reply
{

using namespace ruzad_ived::page;

namespace
{

using nlohmann::json;
using text::PageParseError;

// Fields 1 to 4 are indexed without further checks, so this minimum guards those reads.
constexpr std::size_t RESO_FIELDS_MIN = 5;

// Puts the field's name into the error, so parse_reso_reply can pass it up unchanged.
std::expected<json, std::string> reso_field(std::string_view field, std::string_view name)
{
    auto value = parse_json_text(field);
    if (!value)
    {
        return std::unexpected(fmt::format("RESO {}: {}", name, value.error()));
    }
    return value;
}

// Saturated, never cut to the low 16 bits.
std::uint16_t dis_map_value_of(const json& dis_map)
{
    // The value sits at [1][1]: [1, [4, 70000]] gives 65535, and a missing, short or non-numeric
    // inner array gives 0.
    const json* inner = json_fields::element(dis_map, 1);
    if (inner == nullptr || !inner->is_array() || inner->size() < 2)
    {
        return 0;
    }
    return json_fields::saturate<std::uint16_t>(json_fields::unsigned_integer((*inner)[1]).value_or(0));
}

} // namespace

// Yields one field more than there are separators: "a@@b" gives "a", "" and "b", and an empty
// reply gives one empty field.
std::vector<std::string_view> split_reso_fields(std::string_view reply)
{
    std::vector<std::string_view> fields;
    reply = text::trim(reply);
    while (true)
    {
        const auto at = reply.find('@');
        fields.push_back(reply.substr(0, at));
        if (at == std::string_view::npos)
        {
            return fields;
        }
        reply.remove_prefix(at + 1);
    }
}

std::expected<ResoReply, std::string> parse_reso_reply(std::span<const std::string_view> fields)
{
    if (fields.size() < RESO_FIELDS_MIN)
    {
        return std::unexpected(fmt::format("RESO response has {} fields, expected ≥5", fields.size()));
    }
    ResoReply reply;

    auto messages = reso_field(fields[1], "messages");
    if (!messages)
    {
        return std::unexpected(std::move(messages.error()));
    }
    // Valid JSON that is not an array leaves the messages empty, and elements that are not strings
    // are dropped without an error.
    if (messages->is_array())
    {
        for (const json& message : *messages)
        {
            if (message.is_string())
            {
                reply.messages.push_back(message.get<std::string>());
            }
        }
    }

    // Parsed here but not read until dis_map has parsed, so a syntax error in a later field is
    // reported ahead of a bad adjacency list.
    auto n_map = reso_field(fields[2], "n_map");
    if (!n_map)
    {
        return std::unexpected(std::move(n_map.error()));
    }

    auto mapbt = reso_field(fields[3], "mapbt");
    if (!mapbt)
    {
        return std::unexpected(std::move(mapbt.error()));
    }
    auto buttons = read_map_buttons(*mapbt);
    if (!buttons)
    {
        return std::unexpected(fmt::format("RESO mapbt: {}", buttons.error()));
    }
    reply.buttons = std::move(*buttons);

    auto dis_map = reso_field(fields[4], "dis_map");
    if (!dis_map)
    {
        return std::unexpected(std::move(dis_map.error()));
    }

    auto number = read_json_number(json_fields::element(*n_map, 0));
    // With number 0 or no second element n_map stays unset, and the adjacency list is not read, so
    // it cannot fail the reply.
    if (const json* adjacency = json_fields::element(*n_map, 1); number.value != 0 && adjacency != nullptr)
    {
        auto adjacent = read_adjacent_cells(*adjacency);
        if (!adjacent)
        {
            return std::unexpected(fmt::format("RESO n_map adjacency: {}", adjacent.error()));
        }
        reply.n_map = ResoNMap{.number = std::move(number), .adjacent = std::move(*adjacent)};
    }

    const auto flag = json_fields::unsigned_integer(json_fields::element(*dis_map, 0));
    reply.dis_map_flag = flag.has_value() && *flag != 0;
    reply.dis_map_value = dis_map_value_of(*dis_map);

    // Puts back the separators the split removed: trailing fields "a", "" and "b" become "a@@b"
    // again. A reply of exactly five fields has an empty rest.
    std::string rest;
    for (std::size_t i = RESO_FIELDS_MIN; i < fields.size(); ++i)
    {
        if (i > RESO_FIELDS_MIN)
        {
            rest += '@';
        }
        rest += fields[i];
    }
    reply.rest = std::string(text::trim(rest));
    return reply;
}

std::expected<std::vector<TeleportDestination>, PageParseError> parse_teleport_menu(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    auto telep = ruzad_ived::page::jsglobals::read_required_assigned_js_array(page, "telep");
    if (!telep)
    {
        return std::unexpected(std::move(telep.error()));
    }
    const json& entries = *telep;
    if (!entries.is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("telep"));
    }
    const auto bad_field = [](std::size_t i, std::string_view field) {
        return std::unexpected(PageParseError::malformed_json(fmt::format("telep[{}].{}", i, field)));
    };

    std::vector<TeleportDestination> destinations;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const json& entry = entries[i];
        if (!entry.is_array())
        {
            return std::unexpected(PageParseError::malformed_json(fmt::format("telep[{}] is not an array", i)));
        }
        // Read first for two reasons: an entry without a code is skipped before its other fields
        // can fail the menu, and a string at index 4 proves that the unchecked reads of indexes 0
        // to 3 stay inside the array.
        const auto vcode = json_fields::string_view_of(json_fields::element(entry, 4));
        if (!vcode || vcode->empty())
        {
            continue;
        }
        const auto image_x = json_fields::unsigned_integer(entry[0]);
        // Rejected rather than narrowed: 65536 would become 0 in the cast below. One bad entry
        // that has a code fails the whole menu.
        if (!image_x || *image_x > std::numeric_limits<std::uint16_t>::max())
        {
            return bad_field(i, "image_x");
        }
        const auto image_y = json_fields::unsigned_integer(entry[1]);
        if (!image_y || *image_y > std::numeric_limits<std::uint16_t>::max())
        {
            return bad_field(i, "image_y");
        }
        const auto cost = json_fields::unsigned_integer(entry[3]);
        if (!cost || *cost > std::numeric_limits<std::uint32_t>::max())
        {
            return bad_field(i, "cost");
        }
        destinations.push_back(TeleportDestination{
            .title = std::string(json_fields::string_view_of(&entry[2]).value_or("")),
            .vcode = std::string(*vcode),
            .cost = static_cast<std::uint32_t>(*cost),
            .image_x = static_cast<std::uint16_t>(*image_x),
            .image_y = static_cast<std::uint16_t>(*image_y),
        });
    }
    return destinations;
}

} // namespace ruzad_ived::plugins::movement::page::map_reply
