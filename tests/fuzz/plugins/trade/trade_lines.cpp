// The trade lines of the chat, each read as every trade kind, and the trade
// journal's lines read back with the game day of each entry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/chat/message.hpp"
#include "ruzad_ived/plugins/trade/parser.hpp"
#include "ruzad_ived/plugins/trade/totals.hpp"
#include "ruzad_ived/rules/game_days.hpp"

// Offers one text to the chat line reader under four system kinds, then to the amount readers and
// the journal reader. Entries from the chat and journal paths go into the same totals, which are
// written out last. Results are not compared with anything, so only a crash or a sanitizer report
// counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace chat = ruzad_ived::plugins::chat::message;
    namespace trade = ruzad_ived::plugins::trade;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    trade::totals::TradeTotals totals;
    chat::ChatMessage message;
    message.msg = std::string(text);
    // Fixed times make a saved input replay the same way on each run.
    message.ts = 1'000'000;
    message.stime = chat::ServerTime{0, 5, 0};
    for (const auto kind :
         {chat::SystemKind::Exchange,
          chat::SystemKind::Market,
          chat::SystemKind::Auction,
          chat::SystemKind::Numismatics})
    {
        // Only the kind changes between rounds; text and times stay as set above.
        message.sys = kind;
        if (const auto entry = trade::parser::read_trade_line(message, 1'200'000))
        {
            // Totals carry over between kinds, so a text that reads under two of them is applied
            // twice.
            trade::totals::apply_trade_entry(totals, *entry);
            (void)trade::totals::parse_trade_entry(trade::parser::trade_entry_to_json(*entry)
                                                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }
    (void)trade::parser::parse_milli_amount(text);
    (void)trade::parser::parse_nv_amount(text);
    if (const auto entry = trade::totals::parse_trade_entry(text))
    {
        trade::totals::apply_trade_entry(totals, *entry);
        // Its game day, with the widest corrections either way.
        namespace gd = ruzad_ived::rules::game_days;
        // The upper end is one millisecond short of half a day while the lower end is the full
        // half, so the range covers exactly one day with no correction counted twice.
        for (const std::int64_t correction : {-gd::HALF_DAY_MS, std::int64_t{0}, gd::HALF_DAY_MS - 1})
        {
            (void)gd::game_day_start(entry->ts_ms, correction);
        }
    }
    (void)trade::totals::trade_totals_to_json(totals).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
