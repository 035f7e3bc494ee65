#include "ruzad_ived/plugins/auto_siege/page/building_object.hpp"

#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/auto_siege/page/siege.hpp"

namespace ruzad_ived::plugins::auto_siege::page::building_object
{

using namespace ruzad_ived::page;
using namespace ruzad_ived::page::building;

using nlohmann::json;
using text::PageParseError;

namespace
{

// Null for a missing global.
std::expected<json, PageParseError> read_object_global(std::string_view page, std::string_view name)
{
    const auto literal = ruzad_ived::page::jsglobals::find_js_global(page, name, '{', '}');
    if (!literal)
    {
        return json();
    }
    auto value = ruzad_ived::page::jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::unexpected(PageParseError::malformed_json(std::move(value.error().message)));
    }
    return std::move(*value);
}

const json* member(const json& value, std::string_view key)
{
    if (!value.is_object())
    {
        return nullptr;
    }
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> trimmed_text(const json* value)
{
    const auto text = json_fields::string_view_of(value);
    if (!text || text::trim(*text).empty())
    {
        return std::nullopt;
    }
    return std::string(text::trim(*text));
}

} // namespace

std::expected<BuildingPage, PageParseError> parse_obj_info(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    auto actions = read_obj_actions(page);
    if (!actions)
    {
        return std::unexpected(std::move(actions.error()));
    }
    const auto info = read_object_global(page, "objInfo");
    if (!info)
    {
        return std::unexpected(info.error());
    }
    const auto status = read_object_global(page, "objStatus");
    if (!status)
    {
        return std::unexpected(status.error());
    }
    BuildingPage out;
    out.actions = std::move(*actions);
    out.board = plugins::auto_siege::page::siege::parse_fort_status(*status);
    if (bytes.find("var build") != std::string_view::npos)
    {
        if (const auto build = json_fields::find_js_value(page, "build", '[', ']');
            build && build->is_array() && build->size() >= 10)
        {
            out.title = trimmed_text(json_fields::element(*build, 9));
        }
    }
    out.vitals = vitals::parse_inshp(page);
    out.name = trimmed_text(member(*info, "name"));
    if (const json* price = member(*info, "upPrice"))
    {
        out.up_price = ruzad_ived::page::util::json_is_unsigned_int(*price);
    }
    return out;
}
} // namespace ruzad_ived::plugins::auto_siege::page::building_object
