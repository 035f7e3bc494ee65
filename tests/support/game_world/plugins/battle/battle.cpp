/*
 * Keeps at most one fight per nick in `world.battles` and draws it as an HTML page of script
 * variables. `answer` finds the requesting character's fight, moves it on when the request carries
 * the code stored in the fight, then redraws it through `show` or removes it through `close`.
 * Drawing changes state: a turn, claim or end form stores a fresh code over the old one, so the
 * form drawn last is the one that can be submitted. `start_fight` creates the arena on first use,
 * and the other entry points take a missing arena to mean that nobody fights.
 */
#include "support/game_world/plugins/battle/battle.hpp"

#include <ctime>
#include <map>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/game_world/pages.hpp"

namespace test_support::game_world::battle
{

struct Arena
{
    // The transparent comparator lets `find` take a string_view nick without building a
    // std::string.
    std::map<std::string, Fight, std::less<>> fights; // by nick
};

namespace
{

// A text as a JavaScript string literal (the double's texts hold no quotes).
std::string js(std::string_view text)
{
    return fmt::format("\"{}\"", text);
}

// Both arguments go in verbatim, and the result stays UTF-8 although the head declares
// windows-1251.
std::string page(std::string_view title, const std::string& script)
{
    return fmt::format(
        "<html><head><meta charset=\"windows-1251\"><title>{}</title></head><body>\n"
        "<script type=\"text/javascript\">\n{}</script>\n</body></html>",
        title,
        script);
}

std::string own_line(const Character& character)
{
    return fmt::format(
        "var param_ow = [{}, {}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 15];\n",
        js(character.nick),
        character.hp,
        character.hp_max,
        character.mp,
        character.mp_max,
        character.level);
}

// The worn items as the battle page's "slots_ow" gives them.
std::string worn_line(const Character& character)
{
    return fmt::format("var slots_ow = [0, {}];\n", js(pages::doll_names(character)));
}

std::string turn_page(WorldState& world, Fight& fight, const Character& character)
{
    // Stored before the script is built, so the page and the fight agree. Reloading the page
    // therefore makes the code of the earlier copy stale.
    fight.turn_code = world.new_code();
    std::string script =
        fmt::format("var fight_ty = [1, 0, 20, 1, 0, \"\", \"\", \"\", {}, [], 0, 4];\n", js(fight.fight_id));
    script += own_line(character);
    script += worn_line(character);
    script += fmt::format("var param_en = [{}, \"80\", 100, 0, 0, {}];\n", js(fight.enemy_name), fight.enemy_level);
    script +=
        fmt::format("var fight_pm = [null, 100, 10, 70, {}, {}, 1, 2, 3, 0, 4];\n", js(fight.turn_code), fight.enemy);
    script += fmt::format(
        "var lives_g1 = [[1, {}, {}, 0, 0, {}, {}, 9001]];\n",
        js(character.nick),
        character.level,
        character.hp,
        character.hp_max);
    // A bot: [3, name, hp, hp max, bot id, alive].
    script += fmt::format("var lives_g2 = [[3, {}, 80, 100, {}, 1]];\n", js(fight.enemy_name), fight.enemy);
    if (fight.attackers.empty())
    {
        script += "var logs = [1, [[0, \"12:01\"], \"Бой начался\"]];\n";
    }
    else
    {
        // Each name brings its own trailing comma: for A and B this gives `[1, 1, "A"], [1, 1,
        // "B"], `, which joins directly onto the "и" that follows.
        std::string sides;
        for (const auto& name : fight.attackers)
        {
            sides += fmt::format("[1, 1, {}], ", js(name));
        }
        script += fmt::format(
            "var logs = [1, [[0, \"12:01\"], \"Бой между \", {}\"и\", [1, 2, {}], \" начался (12:01) "
            "(нападение)\"]];\n",
            sides,
            js(character.nick));
    }
    // The game's script writes the turn form while the page loads; the battle
    // buttons overlay looks for its « Ход » button.
    script += "document.write('<form name=\"FF\" action=\"battle.php\" method=\"post\">"
              "<input type=\"submit\" name=\"btx0\" class=\"fbut\" value=\" Ход \"></form>');\n";
    return page("Бой", script);
}

// Draws the three stages after the last turn. Both claim stages keep their code in `claim_code`
// but print it at different places of "fight_ty": index 5 for Finalize, index 6 for Timeout, with
// the other left as an empty string.
std::string settled_page(WorldState& world, Fight& fight, const Character& character)
{
    std::string code_at_5;
    std::string claim_code;
    std::string gr;
    int settle = 2;
    if (fight.stage == Stage::Timeout)
    {
        settle = 3;
        fight.claim_code = world.new_code();
        claim_code = fight.claim_code;
        gr = fight.gr;
    }
    else if (fight.stage == Stage::Finalize)
    {
        settle = 5;
        fight.claim_code = world.new_code();
        code_at_5 = fight.claim_code;
    }
    // The carve's code is not stored, because `answer` recognises a carve by its uid.
    const std::string carve = fight.carve_uid == 0
                                  ? std::string("[]")
                                  : fmt::format("[3, 4, \"{}\", 6, 7, {}]", fight.carve_uid, js(world.new_code()));
    std::string script = fmt::format(
        "var fight_ty = [0, 0, {}, 0, {}, {}, {}, {}, {}, {}];\n",
        fight.trauma,
        fight.stage == Stage::Finalize ? static_cast<int>(fight.st) : settle,
        js(code_at_5),
        js(claim_code),
        js(gr),
        js(fight.fight_id),
        carve);
    script += own_line(character);
    if (fight.stage == Stage::Finished)
    {
        // Renewed on each drawing of the end screen, so a submit that was answered with the same
        // screen has to be repeated with the new code.
        fight.end_code = world.new_code();
        script += fmt::format(
            "var fexp = [{}, {}, 0, {}, {}, \"bt\", {}, 0, 1, 2, -3, 4, 5, 6];\n",
            js(fight.exp),
            js(fight.gave_up ? "Поражение" : "Победа"),
            js(fight.end_code),
            js(fight.captcha),
            fight.protection_sec);
    }
    // Without damage the page has no `list` variable at all, rather than one with a zero.
    if (fight.damage > 0)
    {
        script += fmt::format("var list = [[0, 0, {}, 0, 0, 0, {}, 0, 0, 0, 0]];\n", js(character.nick), fight.damage);
    }
    // The outer bracket stays open here and is closed where `logs` joins the script. Carves are
    // stamped one minute apart after the closing entry: the first is 12:06, the second 12:07.
    std::string logs = "[2, [[0, \"12:05\"], \"Бой окончен\"]";
    for (std::size_t i = 0; i < fight.carved.size(); ++i)
    {
        logs += fmt::format(
            ", [[0, \"12:{:02}\"], \"Разделано: \", [8, {}, {}]]",
            6 + i,
            fight.carved[i].id,
            js(fight.carved[i].name));
    }
    script += worn_line(character);
    script += "var logs = " + logs + "];\n";
    return page("Бой окончен", script);
}

std::string show(WorldState& world, Fight& fight, const Character& character)
{
    return fight.stage == Stage::Turn ? turn_page(world, fight, character) : settled_page(world, fight, character);
}

// The fight is over: the character is back where it was.
std::string close(WorldState& world, Character& character, std::uint64_t now_ms)
{
    // The game tells the fight's experience in the chat once the fight closes.
    if (const auto fight = world.battles->fights.find(character.nick);
        fight != world.battles->fights.end() && !fight->second.exp.empty() && fight->second.exp != "0")
    {
        // The id follows from the number of posts, so ids stay consecutive while posts are only
        // appended: with three posts present, the next gets FIRST_CHAT_ID + 3.
        world.chat.push_back(ChatPost{
            .id = FIRST_CHAT_ID + static_cast<std::uint32_t>(world.chat.size()),
            .html = pages::system_chat_line("Получено боевого опыта: " + fight->second.exp, now_ms),
        });
    }
    // The experience has to be read before this erase. References to the fight dangle from here
    // on, which is why `answer` returns at once after calling `close`.
    world.battles->fights.erase(character.nick);
    return pages::current_page(world, character, now_ms);
}

} // namespace

void start_fight(WorldState& world, std::string_view nick, Fight fight, std::int64_t started_at)
{
    if (!world.battles)
    {
        // Created lazily, so a world where no fight was started keeps a null pointer, which the
        // functions below check for.
        world.battles = std::make_shared<Arena>();
    }
    // The game keeps the fight's log under its id, with both sides.
    if (world.fight(fight.fight_id) == nullptr)
    {
        // An unknown nick leaves `g1` at its default, yet the log and the fight are still stored.
        FightLog log{.fid = fight.fight_id, .started_at = started_at};
        if (const Character* character = world.by_nick(nick))
        {
            log.g1 = nlohmann::json::array(
                         {nlohmann::json::array(
                             {1, character->nick, character->level, 0, "", character->hp, character->hp_max, 1})})
                         .dump();
        }
        log.g2 = nlohmann::json::array({nlohmann::json::array({3, fight.enemy_name, 100, 100, fight.enemy, 1})}).dump();
        world.fights.push_back(std::move(log));
    }
    // Comes last because `fight` is moved from here, while the log above still reads its id and
    // enemy.
    world.battles->fights.insert_or_assign(std::string(nick), std::move(fight));
}

// Removes the fight without the experience line that `close` posts to the chat. A nick that is not
// fighting is ignored.
void end_fight(WorldState& world, std::string_view nick)
{
    if (world.battles)
    {
        if (auto it = world.battles->fights.find(nick); it != world.battles->fights.end())
        {
            // Erasing by iterator works with the string_view lookup; erasing directly by a
            // string_view key needs C++23.
            world.battles->fights.erase(it);
        }
    }
}

std::optional<Fight> fight_of(const WorldState& world, std::string_view nick)
{
    if (!world.battles)
    {
        return std::nullopt;
    }
    auto it = world.battles->fights.find(nick);
    if (it == world.battles->fights.end())
    {
        return std::nullopt;
    }
    // A copy, so changing it does not affect the fight held by the arena.
    return it->second;
}

std::optional<std::string> answer(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms)
{
    if (!world.battles)
    {
        return std::nullopt;
    }
    auto it = world.battles->fights.find(character.nick);
    if (it == world.battles->fights.end())
    {
        return std::nullopt;
    }
    // A reference into the map, so the stage, counters and codes changed below persist between
    // requests.
    Fight& fight = it->second;
    const auto code = request.field("vcode").value_or("");
    const auto get_id = request.field("get_id");
    const auto act = request.field("act");
    if (request.method == "POST" && request.field("post_id") == "7")
    {
        // `turn_code` is empty until a turn page has been drawn, and a missing "vcode" reads as
        // empty too; the emptiness test keeps those two from matching.
        if (fight.stage == Stage::Turn && !code.empty() && code == fight.turn_code)
        {
            fight.gave_up = request.field("giveup") == "1";
            fight.last_post = request.field("inu").value_or("");
            fight.turn_codes.push_back(code);
            // Giving up short-circuits and leaves `rounds` alone. With rounds = 2 the first post
            // lowers it to 1 and shows another turn, and the second reaches 0 and finishes the
            // fight.
            if (fight.gave_up || --fight.rounds <= 0)
            {
                fight.stage = Stage::Finished;
            }
        }
        return show(world, fight, character);
    }
    if (get_id == "61" && act == "7" && fight.stage == Stage::Finished && code == fight.end_code)
    {
        // The seconds are not counted down here: the submit redraws the screen for as long as the
        // value is above zero. Tested before the refusals, so a protected submit does not use one
        // up.
        if (fight.protection_sec > 0)
        {
            return show(world, fight, character);
        }
        // With end_refusals = 2, two submits get the screen again and the third closes the fight.
        if (fight.end_refusals > 0)
        {
            --fight.end_refusals;
            return show(world, fight, character);
        }
        return close(world, character, now_ms);
    }
    const bool claims = get_id == "61" && (act == "6" || act == "5");
    if (claims && (fight.stage == Stage::Timeout || fight.stage == Stage::Finalize) && code == fight.claim_code)
    {
        return close(world, character, now_ms);
    }
    // A uid of 0 means no carve is offered, so a request with "uid=0" must not close the fight.
    if (get_id == "17" && fight.carve_uid != 0 && request.field("uid") == std::to_string(fight.carve_uid))
    {
        return close(world, character, now_ms);
    }
    // Whatever matched nothing above, a stale code or a plain page load, gets the current page
    // with renewed codes.
    return show(world, fight, character);
}

// Milliseconds are cut, not rounded: 1999 gives second 1. The result is in UTC and takes 29
// characters, well within the buffer. The day and month names follow the process's C locale, so
// they are English only while that locale is.
std::string http_date(std::uint64_t now_ms)
{
    const std::time_t secs = static_cast<std::time_t>(now_ms / 1000);
    std::tm parts{};
    gmtime_r(&secs, &parts);
    char out[40];
    const std::size_t size = std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return std::string(out, size);
}

} // namespace test_support::game_world::battle
