/*
 * Turns the dwarf shop's JSON reply into plain recipe structures. parse_recipes_reply first has
 * the body checked and parsed by the shared ajax code, and only a failure there fails the whole
 * call. The remaining readers walk the document through member(), which yields null for anything
 * absent, so odd shapes end in defaults or skipped entries instead of exceptions.
 */
#include "ruzad_ived/plugins/craft/recipes.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::craft::recipes
{

namespace
{

using nlohmann::json;

// Null stands both for a missing key and for a value that is not an object. The pointer refers
// into `object`, so it must not outlive that document.
const json* member(const json& object, std::string_view key)
{
    if (!object.is_object())
    {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> unsigned_member(const json& object, std::string_view key)
{
    const json* value = member(object, key);
    return value ? ruzad_ived::page::util::json_is_unsigned_int(*value) : std::nullopt;
}

// Reads the flag from several JSON types: true, a number above zero, or a string other than "" and
// "0" mean yes. Null, floating-point numbers, arrays and objects mean no.
bool can_craft(const json* value)
{
    if (value == nullptr)
    {
        return false;
    }
    if (value->is_boolean())
    {
        return value->get<bool>();
    }
    // Must come before the is_number_integer test, which is also true for unsigned values; a
    // number above the signed 64-bit range would not survive the signed read below.
    if (value->is_number_unsigned())
    {
        return value->get<std::uint64_t>() != 0;
    }
    if (value->is_number_integer())
    {
        return value->get<std::int64_t>() > 0;
    }
    if (value->is_string())
    {
        const auto& text = value->get_ref<const std::string&>();
        return !text.empty() && text != "0";
    }
    return false;
}

std::vector<RecipeRequirement> read_requirements(const json* list)
{
    std::vector<RecipeRequirement> out;
    if (list == nullptr || !list->is_array())
    {
        return out;
    }
    for (const json& element : *list)
    {
        const auto type = unsigned_member(element, "itemType");
        const auto id = unsigned_member(element, "itemId");
        // Type and id are what identify a requirement, so an entry lacking either is dropped,
        // while a missing count merely becomes 0.
        if (!type || !id)
        {
            continue;
        }
        out.push_back(RecipeRequirement{
            .item_type = *type,
            .item_id = *id,
            .count = unsigned_member(element, "count").value_or(0),
        });
    }
    return out;
}

std::vector<Recipe> read_recipes(const json& reply)
{
    std::vector<Recipe> out;
    const json* r = member(reply, "r");
    const json* list = r ? member(*r, "recipes") : nullptr;
    if (list == nullptr || !list->is_array())
    {
        return out;
    }
    for (const json& element : *list)
    {
        const auto id = unsigned_member(element, "id");
        const json* name = member(element, "name");
        auto text = name ? ruzad_ived::page::jsglobals::js_value_to_text(*name) : std::nullopt;
        if (!id || !text)
        {
            continue;
        }
        out.push_back(Recipe{
            .id = *id,
            .name = std::move(*text),
            .can_craft = can_craft(member(element, "canCraft")),
            .required = read_requirements(member(element, "required")),
        });
    }
    return out;
}

} // namespace

std::vector<std::string> ajax_reply_messages(const json& reply)
{
    std::vector<std::string> out;
    const json* list = member(reply, "m");
    if (list == nullptr || !list->is_array())
    {
        return out;
    }
    for (const json& element : *list)
    {
        auto text = ruzad_ived::page::jsglobals::js_value_to_text(element);
        // An unreadable element still adds an empty text, which keeps the output positions equal
        // to those in the "m" array.
        out.emplace_back(text ? std::string(ruzad_ived::page::text::trim(*text)) : std::string());
    }
    return out;
}

std::expected<RecipesReply, ruzad_ived::page::ajax::AjaxReplyError> parse_recipes_reply(std::string_view body)
{
    // Despite its name, the call yields the parsed reply on success; the error is only the other
    // half of the result.
    auto reply = ruzad_ived::page::ajax::ajax_reply_error(body);
    if (!reply)
    {
        return std::unexpected(std::move(reply.error()));
    }
    RecipesReply out;
    out.recipes = read_recipes(*reply);
    if (const json* s = member(*reply, "s"))
    {
        out.time_left = unsigned_member(*s, "timeLeft").value_or(0);
    }
    // An "a" that cannot be read as a map leaves the actions empty without spoiling the recipes.
    if (const json* a = member(*reply, "a"))
    {
        out.actions =
            ruzad_ived::page::ajax::json_object_to_map(*a).value_or(std::unordered_map<std::string, std::string>{});
    }
    out.messages = ajax_reply_messages(*reply);
    return out;
}

} // namespace ruzad_ived::plugins::craft::recipes
