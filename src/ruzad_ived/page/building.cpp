/*
 * Reads building pages: the text links of "objActions", the building's code and names, and the
 * islands of "telep". read_obj_actions takes its text as it stands, while the readers of bytes
 * decode windows-1251 themselves. They also differ in strictness: an "objActions" member of the
 * wrong kind is skipped, but a "telep" entry without a usable island id fails the whole list.
 */
#include "ruzad_ived/page/building.hpp"

#include <fmt/format.h>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::page::building
{

using nlohmann::json;
using text::PageParseError;

std::expected<ActionMap, PageParseError> read_obj_actions(std::string_view page)
{
    const auto literal = jsglobals::find_js_global(page, "objActions", '{', '}');
    if (!literal)
    {
        return std::unexpected(PageParseError::missing_marker("objActions"));
    }
    auto value = jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::unexpected(PageParseError::malformed_json(std::move(value.error().message)));
    }
    if (!value->is_object())
    {
        return std::unexpected(PageParseError::missing_marker("objActions"));
    }
    ActionMap actions;
    for (const auto& [key, entry] : value->items())
    {
        if (entry.is_string())
        {
            actions.emplace(key, entry.get<std::string>());
        }
    }
    return actions;
}

std::optional<button::BuildingInfo> read_build_var(std::string_view bytes)
{
    // The raw bytes are searched: a page is decoded only when it has a
    // building.
    return read_build_var(bytes, bytes.size() > 8 && text::find_text(bytes, BUILD_VAR_MARK) != std::string_view::npos);
}

std::optional<button::BuildingInfo> read_build_var(std::string_view bytes, bool holds_mark)
{
    // The size is tested here as well, because callers that searched the bytes themselves come
    // straight to this overload.
    if (bytes.size() <= 8 || !holds_mark)
    {
        return std::nullopt;
    }
    // The mark alone decides whether there is a result: if the globals then prove unreadable, the
    // caller gets a BuildingInfo with empty fields, not nullopt.
    return button::read_building_info(text::decode_cp1251(bytes));
}

std::expected<std::vector<PlanarGate>, PageParseError> read_planar_menu(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    auto telep = jsglobals::read_required_assigned_js_array(page, "telep");
    if (!telep)
    {
        return std::unexpected(std::move(telep.error()));
    }
    if (!telep->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("telep"));
    }
    std::vector<PlanarGate> gates;
    // Serves the error texts; an entry that is not counted has already ended the read.
    std::size_t index = 0;
    for (const json& entry : *telep)
    {
        if (!entry.is_array())
        {
            return std::unexpected(PageParseError::malformed_json(fmt::format("telep[{}] is not an array", index)));
        }
        const auto island = json_fields::unsigned_integer(json_fields::element(entry, 0));
        // The range is checked before the narrowing below, where 256 would become island 0.
        if (!island || *island > 255)
        {
            return std::unexpected(PageParseError::malformed_json(fmt::format("telep[{}].island_id", index)));
        }
        PlanarGate gate;
        gate.island_id = static_cast<std::uint8_t>(*island);
        // Three elements are enough for the value, but the name is the fourth: [7, "a", 60] gives
        // value 60 and an empty name.
        if (entry.size() >= 3)
        {
            // A number over 32 bits leaves the value at 0; it is not saturated as the arena's
            // counts are.
            if (const auto value = json_fields::unsigned_integer(json_fields::element(entry, 2));
                value && *value <= 0xFFFF'FFFFU)
            {
                gate.value = static_cast<std::uint32_t>(*value);
            }
            gate.name = std::string(json_fields::string_view_of(json_fields::element(entry, 3)).value_or(""));
        }
        // Stands outside the size check, since a short entry simply has no element 4 and keeps its
        // code unset.
        if (const auto code = json_fields::string_view_of(json_fields::element(entry, 4)); code && !code->empty())
        {
            gate.code = std::string(*code);
        }
        gates.push_back(std::move(gate));
        ++index;
    }
    return gates;
}

} // namespace ruzad_ived::page::building
