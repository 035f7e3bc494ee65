#pragma once

// The dwarf shop's recipe list, the reply of "gameplay/ajax/quest_ajax.php"
// with "type=dwarfshop&action=getRecipes". Lenient past the first step: a
// malformed recipe or requirement is skipped, a missing part is empty or 0.
//
// Pure; any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/ajax.hpp"

namespace ruzad_ived::plugins::craft::recipes
{

struct RecipeRequirement
{
    std::uint64_t item_type = 0;
    std::uint64_t item_id = 0;
    std::uint64_t count = 0;

    bool operator==(const RecipeRequirement&) const = default;
};

struct Recipe
{
    std::uint64_t id = 0;
    std::string name;
    bool can_craft = false;
    std::vector<RecipeRequirement> required;

    bool operator==(const Recipe&) const = default;
};

struct RecipesReply
{
    std::vector<Recipe> recipes;
    std::uint64_t time_left = 0;
    std::unordered_map<std::string, std::string> actions;
    std::vector<std::string> messages;
};

// The "m" array of an ajax reply, one trimmed text per element ("" for an
// element that is neither a string nor a number).
[[nodiscard]] std::vector<std::string> ajax_reply_messages(const nlohmann::json& reply);

[[nodiscard]] std::expected<RecipesReply, ruzad_ived::page::ajax::AjaxReplyError> parse_recipes_reply(
    std::string_view body);

} // namespace ruzad_ived::plugins::craft::recipes
