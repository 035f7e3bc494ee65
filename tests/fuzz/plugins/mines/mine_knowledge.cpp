// A mine knowledge file as the user picks it, read into a batch and merged
// into an empty store.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "rozuz_ovezoz/plugins/mines/records/knowledge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace knowledge = rozuz_ovezoz::plugins::mines::knowledge;
    namespace tiles = rozuz_ovezoz::plugins::mines::tiles;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto batch = knowledge::import_mine_knowledge(text))
    {
        tiles::MineTiles store;
        const auto report = tiles::merge_knowledge(store, std::move(*batch), std::nullopt);
        (void)tiles::import_report_json(report).dump();
        (void)tiles::tiles_file_text(store);
    }
    return 0;
}
