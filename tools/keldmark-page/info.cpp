/*
 * Parses a stored info reply and prints its values as one JSON object, with the effects as a
 * nested array. A file that cannot be read or parsed gives exit code 1 and no JSON.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace keldmark_page
{

int run_info(Args args)
{
    namespace info = ruzad_ived::plugins::player_info::page::self_info;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto read = info::parse_self_info(bytes);
    if (!read)
    {
        return report_failure(info::info_reply_error_name(read.error()));
    }
    // Created as an array because a default ordered_json is null: a reply without effects prints
    // [] here, not null.
    nlohmann::ordered_json effects = nlohmann::ordered_json::array();
    for (const auto& effect : read->effects)
    {
        effects.push_back(
            {{"code", effect.code}, {"name", effect.name}, {"size", effect.size}, {"leftSec", effect.left_sec}});
    }
    print_json({
        {"hp", read->hp},
        {"hp_max", read->hp_max},
        {"mp", read->mp},
        {"mp_max", read->mp_max},
        {"tiredness", read->tiredness},
        {"level", read->level},
        {"align", read->align},
        {"clan_sign", read->clan_sign},
        {"clan", read->clan},
        {"location", read->location},
        {"effects", std::move(effects)},
    });
    return 0;
}

} // namespace keldmark_page
