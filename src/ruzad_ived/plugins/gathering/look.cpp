/*
 * Reads the look-around reply of a tile into resources, builds the fields that send one of them
 * back for cutting, and picks the chance-find text out of a reply. gathering_look_payload leads
 * the reading: it checks the case number, takes the message and coordinates, then hands each
 * element from index 4 on to read_tuple. One bad tuple fails the whole payload. Nothing is kept
 * between calls.
 */
#include "ruzad_ived/plugins/gathering/look.hpp"

#include <utility>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::gathering
{

namespace
{

using nlohmann::json;

constexpr std::size_t TUPLE_SIZE = 12;
constexpr std::string_view FOUND_PHRASE = "Случайно найдено";

// Gives none for a negative number, a floating-point value such as 3.0 or a non-number. The
// unsigned test comes first because a value above the signed 64-bit range would turn negative in
// the second one.
std::optional<std::uint64_t> whole(const json& value)
{
    if (value.is_number_unsigned())
    {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<LookResource> read_tuple(const json& tuple)
{
    if (!tuple.is_array() || tuple.size() < TUPLE_SIZE || !tuple[1].is_string())
    {
        return std::nullopt;
    }
    std::uint64_t numbers[TUPLE_SIZE] = {};
    // Index 1 is the name and index 9 the vcode; the other ten must pass whole, or the tuple is
    // refused.
    for (std::size_t i : {0, 2, 3, 4, 5, 6, 7, 8, 10, 11})
    {
        auto n = whole(tuple[i]);
        if (!n)
        {
            return std::nullopt;
        }
        numbers[i] = *n;
    }
    auto low = [&](std::size_t i) {
        // 4294967301 becomes 5 here. uid skips this step and keeps its 64 bits.
        return static_cast<std::uint32_t>(numbers[i]);
    };
    LookResource resource{
        .res_id = low(0),
        .name = tuple[1].get<std::string>(),
        .l_time = low(2),
        .r_time = low(3),
        .uid = numbers[4],
        .curs = low(5),
        .mass = low(6),
        .p = low(7),
        .count = low(8),
        .vcode = parse_payload_tuple(tuple, 9).value_or(""),
        .r_type = low(10),
        .max = low(11),
    };
    resource.profession = resource.r_type == HERB_RESOURCE_TYPE ? state::GatheringProfession::Herbalist
                                                                : state::GatheringProfession::Lumberjack;
    // A vcode that was not a string has become "" above, so it makes the resource uncuttable, not
    // malformed.
    resource.cuttable = !resource.vcode.empty() && resource.count != 0;
    return resource;
}

} // namespace

std::optional<std::string> parse_payload_tuple(const nlohmann::json& array, std::size_t index)
{
    if (!array.is_array() || index >= array.size() || !array[index].is_string())
    {
        return std::nullopt;
    }
    return array[index].get<std::string>();
}

std::expected<LookPayload, std::string> gathering_look_payload(std::string_view text)
{
    auto value = page::jsglobals::parse_strict_json(page::text::trim(text));
    if (!value)
    {
        return std::unexpected(std::move(value.error().message));
    }
    if (!value->is_array())
    {
        return std::unexpected(std::string("look payload is not an array"));
    }
    const json& payload = *value;
    // An empty array has no element 0 to read, so it ends in the same error as a first element
    // that is no whole number.
    const auto which = payload.empty() ? std::nullopt : whole(payload[0]);
    if (!which)
    {
        return std::unexpected(std::string("look payload[0]"));
    }
    if (*which != 0)
    {
        return std::unexpected("not an alchemy look payload (case " + std::to_string(*which) + ")");
    }
    LookPayload out;
    out.message = parse_payload_tuple(payload, 1).value_or("");
    // Without two whole coordinates the pair stays unset, and the resources are still read.
    if (payload.size() >= 4)
    {
        auto x = whole(payload[2]);
        auto y = whole(payload[3]);
        if (x && y)
        {
            out.pair = std::pair{static_cast<std::uint16_t>(*x), static_cast<std::uint16_t>(*y)};
        }
    }
    for (std::size_t i = 4; i < payload.size(); ++i)
    {
        auto resource = read_tuple(payload[i]);
        if (!resource)
        {
            // The index counts from the first tuple, so payload[6] is reported as 2. The replace
            // handler keeps dump from throwing on invalid UTF-8.
            return std::unexpected(
                "malformed resource tuple at index " + std::to_string(i - 4) + ": " +
                payload[i].dump(-1, ' ', false, json::error_handler_t::replace));
        }
        out.resources.push_back(std::move(*resource));
    }
    return out;
}

// The name, count and max are not sent. cuttable is not looked at, so that choice is the caller's.
FormFields build_cut_form(const LookResource& resource, std::uint16_t r_x, std::uint16_t r_y, std::string_view code)
{
    return FormFields{
        {"act", "3"},
        {"res_id", std::to_string(resource.res_id)},
        {"r_x", std::to_string(r_x)},
        {"r_y", std::to_string(r_y)},
        {"r_time", std::to_string(resource.r_time)},
        {"r_type", std::to_string(resource.r_type)},
        {"uid", std::to_string(resource.uid)},
        {"curs", std::to_string(resource.curs)},
        {"mass", std::to_string(resource.mass)},
        {"p", std::to_string(resource.p)},
        {"l_time", std::to_string(resource.l_time)},
        {"vcode", resource.vcode},
        {"code", std::string(code)},
    };
}

std::optional<std::string> gathering_found_text(std::string_view reply)
{
    const auto at = reply.find(FOUND_PHRASE);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::string_view found = page::text::trim(reply.substr(at));
    if (found.empty())
    {
        return std::nullopt;
    }
    return std::string(found);
}

} // namespace ruzad_ived::plugins::gathering
