// A fight's archive file: folded whole into the view the front end gets,
// and each line read alone, whose record must read back the same once
// written again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rozuz_ovezoz/plugins/battle_log/records/store.hpp"
#include "ruzad_ived/page/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace store = rozuz_ovezoz::plugins::battle_log::store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)store::view_json(store::fold_fight_log(text)).dump();
    for (const std::string_view line : ruzad_ived::page::text::split(text, '\n'))
    {
        const auto record = store::parse_fight_log_record(ruzad_ived::page::text::trim(line));
        if (!record)
        {
            continue;
        }
        const auto written = store::encode_fight_log_record(*record);
        if (!written)
        {
            continue;
        }
        const auto again = store::parse_fight_log_record(*written);
        if (!again || *again != *record)
        {
            std::abort();
        }
    }
    return 0;
}
