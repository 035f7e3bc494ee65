/*
 * Turns the store of mine cells into a JSON bundle and gives the store a source id when it lacks
 * one. Building a bundle first takes a copy of the store, through the step that ensures the id,
 * and then writes the text from that copy, so no store lock is needed while the text is made.
 * Cells are filtered by time, and samples by source and emptiness.
 */
#include "rozuz_ovezoz/plugins/mines/bundle.hpp"

#include <array>
#include <map>
#include <random>
#include <utility>

namespace rozuz_ovezoz::plugins::mines::bundle
{

namespace
{

using nlohmann::ordered_json;

// A missing time counts as 0 and the comparison is strict: with since at 1000 a kind set at 1000
// stays out and one set at 1001 goes in. Shared samples alone do not bring a cell in.
bool taken(const tiles::MineTile& tile, std::uint64_t since)
{
    return since == 0 || tile.kind_at.value_or(0) > since || tile.note_at.value_or(0) > since ||
           tile.own.last_ts_ms > since;
}

} // namespace

std::string new_source_id()
{
    std::random_device random;
    constexpr std::string_view DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int i = 0; i < 16; ++i)
    {
        // Only the low eight bits of each draw are used; 0xA7 gives the digits "a" and "7".
        const auto byte = static_cast<unsigned>(random() & 0xFFU);
        out.push_back(DIGITS[byte >> 4U]);
        out.push_back(DIGITS[byte & 0xFU]);
    }
    return out;
}

std::string mine_bundle_text(
    const tiles::MineTiles& store,
    std::string_view own_id,
    std::string_view app_version,
    std::uint64_t exported_at_ms,
    const BundleScope& scope)
{
    ordered_json tiles = ordered_json::object();
    for (const auto& [key, tile] : store.tiles)
    {
        if (!taken(tile, scope.since))
        {
            continue;
        }
        // The own id sorts among the shared ones: readers see one ordered list.
        std::map<std::string_view, const tiles::TileSample*> chosen;
        for (const auto& [source, sample] : tile.shared)
        {
            // Shared samples under the own id are passed over, since tile.own speaks for that id.
            // An unset exclude_source differs from every source and so leaves nothing out.
            if (source != own_id && source != scope.exclude_source && !tiles::sample_is_empty(sample))
            {
                // Views and pointers into the store, valid because the store is not changed while
                // this runs.
                chosen.emplace(source, &sample);
            }
        }
        if (!tiles::sample_is_empty(tile.own))
        {
            chosen.insert_or_assign(own_id, &tile.own);
        }
        ordered_json samples = ordered_json::object();
        for (const auto& [source, sample] : chosen)
        {
            samples[std::string(source)] = tiles::sample_json(*sample);
        }
        ordered_json cell = ordered_json::object();
        if (tile.kind)
        {
            cell["kind"] = tiles::tile_kind_name(*tile.kind);
        }
        if (tile.note)
        {
            cell["note"] = *tile.note;
        }
        if (tile.kind_at)
        {
            cell["kindAt"] = *tile.kind_at;
        }
        if (tile.note_at)
        {
            cell["noteAt"] = *tile.note_at;
        }
        if (!samples.empty())
        {
            cell["samples"] = std::move(samples);
        }
        // A cell with no mark, note, time or sample left gets no entry at all.
        if (!cell.empty())
        {
            tiles[key] = std::move(cell);
        }
    }
    ordered_json bundle = ordered_json::object();
    bundle["kind"] = MINE_BUNDLE_KIND;
    bundle["version"] = MINE_BUNDLE_VERSION;
    bundle["appVersion"] = app_version;
    bundle["exportedAt"] = exported_at_ms;
    bundle["tiles"] = std::move(tiles);
    // dump throws on text that is not valid UTF-8, which a note could hold.
    try
    {
        return bundle.dump(2);
    }
    catch (const nlohmann::json::exception&)
    {
        return "{}";
    }
}

namespace
{

// A copy of the store of `path` that has an own source id: a store without
// one gets a new id, kept unless one came meanwhile, saved, and `emit` gets
// the whole store.
tiles::MineTiles copy_with_source_id(
    const std::filesystem::path& path,
    const std::function<void(const nlohmann::json&)>& emit)
{
    tiles::MineTiles copy = tiles::copy_mine_tiles(path);
    if (copy.source_id)
    {
        return copy;
    }
    const std::string fresh = new_source_id();
    // The id is tested again inside the edit, because another caller may have set one since the
    // copy was taken; the first id then stays.
    tiles::edit_mine_tiles(
        path,
        [&fresh](tiles::MineTiles& tiles) {
            if (!tiles.source_id)
            {
                tiles.source_id = fresh;
            }
        },
        [&](const tiles::MineTiles& tiles) {
            // Replaces the earlier copy, so the caller sees the id that was really kept, not
            // always the fresh one.
            copy = tiles;
            emit(tiles::tiles_json(tiles));
        });
    return copy;
}

} // namespace

std::string ensure_source_id(
    const std::optional<std::filesystem::path>& path,
    const std::function<void(const nlohmann::json&)>& emit)
{
    if (!path)
    {
        return new_source_id();
    }
    auto copy = copy_with_source_id(*path, emit);
    // The fallback id covers a copy that still has none; it is not saved.
    return copy.source_id ? *copy.source_id : new_source_id();
}

std::string build_mine_knowledge_bundle(
    const std::optional<std::filesystem::path>& path,
    std::string_view app_version,
    std::uint64_t now_ms,
    const BundleScope& scope,
    const std::function<void(const nlohmann::json&)>& emit)
{
    // Without a path nothing is saved or emitted, and the bundle has its header fields with an
    // empty tiles object.
    const tiles::MineTiles copy = path ? copy_with_source_id(*path, emit) : tiles::MineTiles{};
    const std::string own_id = copy.source_id.value_or("");
    return mine_bundle_text(copy, own_id, app_version, now_ms, scope);
}

} // namespace rozuz_ovezoz::plugins::mines::bundle
