// The fishing replies as the game sends them: the first byte picks the
// reader (the dialog payload, the dialog or cast outcome, a catch text, a
// statistics file).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/fishing/replies.hpp"
#include "ruzad_ived/plugins/fishing/stats.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"

// Feeds one group of fishing readers per input and drops what they return, so a finding is a crash
// or a sanitizer report, not a wrong value. Two branches wrap the bytes in an answered reply
// before reading, and three pass them straight to text readers. Where a read succeeds, the dialog
// and statistics branches carry the result on into the JSON writers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace fishing = ruzad_ived::plugins::fishing;
    namespace replies = fishing::replies;
    if (size == 0)
    {
        // The selector below needs data[0], so an empty input stops here.
        return 0;
    }
    const std::uint8_t selector = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // A first byte of 7 gives 7 % 5 = 2, the cast reply; the remainder 4 falls to default.
    switch (selector % 5)
    {
        case 0:
            (void)replies::parse_dialog_payload(bytes);
            break;
        case 1:
        {
            const replies::FishAjaxReply reply{replies::FishAjaxReply::Answered{{}, std::string(bytes), 0}};
            const auto dialog = replies::read_dialog_reply(reply);
            // The phase takes a FishingDialog, so the state JSON is built only when the reply was
            // read as one.
            if (const auto* read = std::get_if<replies::FishingDialog>(&dialog.kind))
            {
                (void)fishing::step::fishing_state_json(
                    fishing::step::FishingPhase{fishing::step::FishingPhase::AwaitingPick{*read}},
                    {});
            }
            break;
        }
        case 2:
        {
            // Here the bytes fill the first field of Answered; the dialog case puts them in the
            // second.
            const replies::FishAjaxReply reply{replies::FishAjaxReply::Answered{{std::string(bytes)}, {}, 7}};
            (void)replies::read_cast_reply(reply);
            break;
        }
        case 3:
            if (const auto record = fishing::stats::read_fishing_stats_record(bytes))
            {
                (void)fishing::stats::fishing_stats_json(*record).dump();
            }
            break;
        default:
            (void)fishing::parse_fishing_stats(bytes);
            (void)fishing::fish_species_by_name(bytes);
            (void)fishing::canonical_rod_name(bytes);
            break;
    }
    return 0;
}
