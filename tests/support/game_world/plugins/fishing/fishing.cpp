/*
 * Answers the two fishing requests, which are chained by one-time codes kept in `character.codes`.
 * The first checks the map button's code, lists the usable baits and stores a cast code; the
 * second demands that code, spends a bait, adds the fish and starts the cooldown. A refused
 * request returns before the inventory, mass or cooldown is touched. Successful replies share one
 * RESO builder, which also sends the map buttons again.
 */
#include "support/game_world/plugins/fishing/fishing.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/game_world/pages.hpp"

namespace test_support::game_world::fishing
{

namespace
{

using json = nlohmann::json;

// RESO@messages@n_map@mapbt@dis_map@tail
std::string reso(
    WorldState& world,
    Character& character,
    const json& messages,
    std::uint64_t cooldown_secs,
    const std::string& tail)
{
    // The cooldown is the second number of the inner pair: 30 seconds give [0,[0,30]], and the
    // dialog passes 0.
    const json dis_map = json::array({0, json::array({0, cooldown_secs})});
    return fmt::format(
        "RESO@{}@[0]@{}@{}@{}",
        messages.dump(),
        pages::map_buttons_json(world, character),
        dis_map.dump(),
        tail);
}

bool holds(const Character& character, std::string_view key, const std::optional<std::string>& code)
{
    // A request without the field and a key for which no code was stored both fail, so the `*code`
    // read happens only when there is a value.
    const auto it = character.codes.find(std::string(key));
    return code && it != character.codes.end() && it->second == *code;
}

std::string dialog(const WorldRequest& request, WorldState& world, Character& character)
{
    if (!holds(character, FIS_KEY, request.field("vcode")))
    {
        return "ERR@";
    }
    json baits = json::array();
    for (const Item& item : character.inventory)
    {
        // Casting leaves a used-up stack in the inventory with count 0, so the count has to be
        // tested here as well as the mark.
        if (item.bait && item.worn_slot.empty() && item.count > 0)
        {
            baits.push_back(json::array({item.uid, item.name, item.count}));
        }
    }
    // Opening the dialog again replaces the stored code, which makes the cast code of an earlier
    // dialog useless.
    const std::string cast = world.new_code();
    character.codes[std::string(CAST_KEY)] = cast;
    const json payload = json::array(
        {1,
         character.fishing_captcha ? std::string(FISHING_CAPTCHA_ID) : std::string("00000"),
         cast,
         character.mass,
         character.mass_max,
         baits});
    return reso(world, character, json::array(), 0, payload.dump());
}

std::string cast(const WorldRequest& request, WorldState& world, Character& character, std::uint64_t now_ms)
{
    if (!holds(character, CAST_KEY, request.field("vcode")))
    {
        return "ERR@";
    }
    // A wrong captcha keeps both the cast code and the captcha, so the same dialog can be answered
    // again.
    if (character.fishing_captcha && request.field("code") != std::string(FISHING_CAPTCHA_CODE))
    {
        return "ERR@Неверный код";
    }
    if (now_ms < character.fish_ready_ms)
    {
        // Rounds up to whole seconds, so a wait is never shown as 0: 1 ms left gives 1, 1001 ms
        // give 2.
        const auto wait = (character.fish_ready_ms - now_ms + 999) / 1000;
        return "MESS@" + json::array({"Рыба ещё не клюёт, подождите", 0, wait}).dump();
    }
    // A missing `prim` becomes an empty text, which equals no printed uid and ends as a missing
    // bait.
    const std::string prim = request.field("prim").value_or("");
    const auto bait = std::ranges::find_if(character.inventory, [&](const Item& item) {
        return item.bait && std::to_string(item.uid) == prim && item.count > 0;
    });
    if (bait == character.inventory.end())
    {
        return "ERR@Нет наживки";
    }
    --bait->count;
    // One code pays for one cast; the next needs the dialog opened again.
    character.codes.erase(std::string(CAST_KEY));
    character.fishing_captcha = false;
    character.fish_ready_ms = now_ms + static_cast<std::uint64_t>(character.fish_cooldown_secs) * 1000;
    // The fish may be appended below, which can move the inventory's items, so `bait` must not be
    // used from here on.
    auto fish = std::ranges::find_if(character.inventory, [](const Item& item) { return item.name == CAUGHT_FISH; });
    if (fish == character.inventory.end())
    {
        std::uint64_t uid = 1;
        for (const Item& item : character.inventory)
        {
            // Ends one above the highest uid held: 3 and 7 give 8.
            uid = std::max(uid, item.uid + 1);
        }
        character.inventory.push_back(Item{.uid = uid, .name = std::string(CAUGHT_FISH), .count = 1});
    }
    else
    {
        ++fish->count;
    }
    character.mass += CAUGHT_FISH_KG;
    const std::string text = fmt::format("Вы поймали рыбу!<br>Вид ресурса: «{}»<br>Клёв: 1<br>Улов: 1", CAUGHT_FISH);
    return reso(world, character, json::array({text}), character.fish_cooldown_secs, "");
}

} // namespace

std::string fish_ajax(const WorldRequest& request, WorldState& world, Character& character, std::uint64_t now_ms)
{
    if (character.place != Place::Map)
    {
        return "ERR@Здесь нельзя ловить";
    }
    const std::string act = request.field("act").value_or("");
    if (act == "1")
    {
        return dialog(request, world, character);
    }
    if (act == "2")
    {
        return cast(request, world, character, now_ms);
    }
    return "ERR@";
}

} // namespace test_support::game_world::fishing
