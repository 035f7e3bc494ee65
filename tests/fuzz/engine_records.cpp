// The engine's own small files read back, as a damaged or edited file may
// hold any bytes: the gathering spending, a mine record, a battle journal
// line, tally and tally mark, the login attempt guard and the last vitals.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rozuz_ovezoz/plugins/battle_log/journal.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/spent.hpp"
#include "rozuz_ovezoz/plugins/mines/stats.hpp"
#include "rozuz_ovezoz/session/binding.hpp"
#include "rozuz_ovezoz/session/login_guard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace engine = rozuz_ovezoz;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto spent = rozuz_ovezoz::plugins::gathering::spent::parse_gathering_spent(bytes))
    {
        (void)rozuz_ovezoz::plugins::gathering::spent::parse_gathering_spent(
            rozuz_ovezoz::plugins::gathering::spent::encode_gathering_spent(*spent));
    }
    if (auto record = rozuz_ovezoz::plugins::mines::stats::parse_mine_record(bytes))
    {
        (void)rozuz_ovezoz::plugins::mines::stats::parse_mine_record(
            rozuz_ovezoz::plugins::mines::stats::encode_mine_record(*record));
    }
    (void)rozuz_ovezoz::plugins::battle_log::journal_events::parse_battle_journal_line(bytes);
    (void)rozuz_ovezoz::plugins::battle_log::journal::parse_tally(bytes);
    if (auto mark = rozuz_ovezoz::plugins::battle_log::journal::parse_tally_mark(bytes))
    {
        // The same bytes as the journal it names.
        (void)rozuz_ovezoz::plugins::battle_log::journal::counted_end(bytes, *mark);
    }
    (void)engine::session::login_guard::parse_attempt(bytes);
    (void)engine::session::binding::parse_vitals(bytes);
    return 0;
}
