// A battle page's log as the attack check reads it: the opening entry, its
// kind and participants, and the attackers of an attack on the character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/battle/page/log.hpp"
#include "ruzad_ived/plugins/battle/page/opening.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace opening = ruzad_ived::plugins::battle::page::opening;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entry = opening::read_opening_entry(ruzad_ived::plugins::battle::page::log::read_battle_page_log(bytes));
    if (!entry)
    {
        return 0;
    }
    // The character defends as the first one off the attacking side, and the
    // enemy shown is the first attacker: the reader's longest road.
    std::string own;
    std::string enemy;
    for (const auto& p : entry->participants)
    {
        if (p.side != 1 && own.empty())
        {
            own = p.name;
        }
        if (p.side == 1 && enemy.empty())
        {
            enemy = p.name;
        }
    }
    const auto attackers = opening::detect_attackers(entry->kind, entry->participants, own, enemy);
    if (attackers && (attackers->empty() || !opening::mentions_attack(entry->kind)))
    {
        std::abort();
    }
    return 0;
}
