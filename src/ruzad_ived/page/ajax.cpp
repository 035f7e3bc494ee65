/*
 * Turns the raw bytes of an ajax reply into JSON and sets two failures apart: a body that does not
 * parse and a reply that reports a lost session. Parsing runs on the decoded and trimmed text, so
 * positions in its error message count from there.
 */
#include "ruzad_ived/page/ajax.hpp"

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::page::ajax
{

std::string AjaxReplyError::text() const
{
    if (const auto* not_json = std::get_if<NotJson>(&kind))
    {
        return not_json->text;
    }
    return "a live session's reply, not `error: session`";
}

std::expected<nlohmann::json, AjaxReplyError> ajax_reply_error(std::string_view body)
{
    const std::string decoded = page::text::decode_cp1251(body);
    const std::string_view trimmed = page::text::trim(decoded);
    auto value = jsglobals::parse_strict_json(trimmed);
    if (!value)
    {
        return std::unexpected(AjaxReplyError{AjaxReplyError::NotJson{value.error().message}});
    }
    if (value->is_object())
    {
        const auto error = value->find("error");
        // Other members play no part: {"error": "session", "x": 1} is a lost session too, while
        // {"error": 5} is returned as a value.
        if (error != value->end() && error->is_string() && error->get_ref<const std::string&>() == "session")
        {
            return std::unexpected(AjaxReplyError{AjaxReplyError::SessionLost{}});
        }
    }
    return std::move(*value);
}

std::optional<std::unordered_map<std::string, std::string>> json_object_to_map(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::nullopt;
    }
    std::unordered_map<std::string, std::string> map;
    for (const auto& [key, member] : value.items())
    {
        if (member.is_string())
        {
            // An object without string members gives an empty map, not nullopt.
            map.emplace(key, member.get<std::string>());
        }
    }
    return map;
}

} // namespace ruzad_ived::page::ajax
