#pragma once

// The battle page intake: the one place where a parsed battle page becomes
// shared state. It keeps the latest page in the battle record's page slot
// and tells the front end with "battle:page" when the page changed.
//
// Thread: the caller's (the page hook's or the dispatcher's); two intakes may
// run at once, each taking the slot's lock once.

#include <string_view>

#include "rozuz_ovezoz/event_sink.hpp"
#include "rozuz_ovezoz/plugins/battle/battle.hpp"
#include "ruzad_ived/page/battle/parser.hpp"

namespace rozuz_ovezoz::plugins::battle_attack
{

inline constexpr std::string_view PAGE_EVENT = "battle:page";

// `body` is the page as the game sent it (windows-1251). A page equal to the
// stored one changes nothing and emits nothing.
void ingest_battle_page(
    battle::BattleRecord& battle,
    event_sink::EventSink& sink,
    ruzad_ived::page::battle::parser::BattlePage page,
    std::string_view body);

} // namespace rozuz_ovezoz::plugins::battle_attack
