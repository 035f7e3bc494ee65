/*
 * Holds the marks, notes and dig counts of mine cells for one file at a time: warm() loads the
 * file into a single process-wide cache, callers read or change that cache under one mutex, and
 * save() writes it back whole. The path-taking functions lock, warm and then work on the cache,
 * whereas the editing and merging functions that take a MineTiles reference do no locking or file
 * work of their own. Reading is strict, so one bad value refuses the whole file, and a refused
 * file is renamed aside rather than overwritten. Imported knowledge goes through merge_knowledge,
 * which settles marks by time and dig samples by source.
 */
#include "rozuz_ovezoz/plugins/mines/records/tiles.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "ruzad_ived/plugins/mines/atlas.hpp"

namespace rozuz_ovezoz::plugins::mines::tiles
{

namespace
{

using nlohmann::json;

// `data` belongs to `path`; no path means nothing has been loaded yet. `read_failed` says that
// `data` is an empty start standing in for a file still on disk, and save() refuses to write while
// it is set.
struct Cache
{
    std::optional<std::filesystem::path> path;
    bool read_failed = false;
    MineTiles data;
};

// Not recursive, and held while the callbacks of with_mine_tiles, edit_mine_tiles,
// reset_mine_tiles and merge_mine_tiles run. A callback must therefore not call a function that
// locks the store again.
std::mutex& store_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold store_mutex() for as long as they use the reference; whatever outlives the lock has
// to be a copy.
Cache& cache()
{
    static Cache value;
    return value;
}

// Guarded by the store's mutex, like the cache.
std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth>& health_slot()
{
    static std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health;
    return health;
}

// Expects the store's mutex to be held, since it reads the health slot. With no health record set
// it does nothing, and the caller's log line is then the sole trace of the failure.
void report_failure(bool is_write, const std::filesystem::path& path, const std::error_code& error)
{
    if (const auto& health = health_slot())
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *health,
            rozuz_ovezoz::records::storage_health::StoreKind::CharacterRecords,
            is_write,
            path,
            error);
    }
}

// These names have to stay the ones read_tile accepts, or a saved file would be refused on the
// next load.
std::string_view kind_name(TileKind kind)
{
    switch (kind)
    {
        case TileKind::Good:
            return "good";
        case TileKind::Neutral:
            return "neutral";
        case TileKind::Bad:
            return "bad";
    }
    // Reached only by a value outside the three enumerators, such as one cast from a number.
    return "neutral";
}

// J decides the member order: ordered_json keeps the order of insertion, plain json sorts by key.
// The insertions follow the order of SAMPLE_MEMBERS.
template <class J>
J sample_value(const TileSample& sample)
{
    J res = J::object();
    for (const auto& [name, count] : sample.res)
    {
        res[name] = count;
    }
    J out = J::object();
    out["digs"] = sample.digs;
    out["finds"] = sample.finds;
    out["res"] = std::move(res);
    out["last_ts_ms"] = sample.last_ts_ms;
    return out;
}

// Unset optionals are left out instead of written as null; read_tile takes both for "not set".
template <class J>
J tile_value(const MineTile& tile)
{
    J out = J::object();
    if (tile.kind)
    {
        out["kind"] = kind_name(*tile.kind);
    }
    if (tile.note)
    {
        out["note"] = *tile.note;
    }
    if (tile.kind_at)
    {
        out["kind_at"] = *tile.kind_at;
    }
    if (tile.note_at)
    {
        out["note_at"] = *tile.note_at;
    }
    // The same test as sample_is_empty: an own sample with nothing but a time is left out. Shared
    // samples below are written even when they are empty.
    if (tile.own.digs != 0 || tile.own.finds != 0 || !tile.own.res.empty())
    {
        out["own"] = sample_value<J>(tile.own);
    }
    if (!tile.shared.empty())
    {
        J shared = J::object();
        for (const auto& [source, sample] : tile.shared)
        {
            shared[source] = sample_value<J>(sample);
        }
        out["shared"] = std::move(shared);
    }
    return out;
}

// Members in the order of the file form; map keys in byte order.
template <class J>
J tiles_value(const MineTiles& tiles)
{
    J out = J::object();
    if (tiles.source_id)
    {
        out["source_id"] = *tiles.source_id;
    }
    if (!tiles.sources.empty())
    {
        J sources = J::object();
        for (const auto& [source, name] : tiles.sources)
        {
            sources[source] = name;
        }
        out["sources"] = std::move(sources);
    }
    // Written even with no cells, unlike the two members above, so an empty store becomes
    // {"tiles":{}}.
    J cells = J::object();
    for (const auto& [key, tile] : tiles.tiles)
    {
        cells[key] = tile_value<J>(tile);
    }
    out["tiles"] = std::move(cells);
    return out;
}

// Thrown by fail() and caught in parse_mine_tiles. It does not derive from std::exception, so the
// read helpers below must run inside that try block.
struct ParseError
{
    std::string text;
};

[[noreturn]] void fail(std::string text)
{
    throw ParseError{std::move(text)};
}

// Accepts unsigned numbers and signed ones that are not negative; 3.0 is refused because it is
// stored as a float. The sign is tested before the conversion, since -1 read as unsigned would
// turn into a huge value. `max` itself is still allowed.
std::uint64_t read_u64(const json& value, std::string_view what, std::uint64_t max)
{
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
    {
        fail(std::string(what) + " is not a whole number");
    }
    const auto number = value.get<std::uint64_t>();
    if (number > max)
    {
        fail(std::string(what) + " is out of range");
    }
    return number;
}

std::optional<std::uint64_t> read_time(const json& value, std::string_view what)
{
    if (value.is_null())
    {
        return std::nullopt;
    }
    return read_u64(value, what, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::string> read_optional_text(const json& value, std::string_view what)
{
    if (value.is_null())
    {
        return std::nullopt;
    }
    if (!value.is_string())
    {
        fail(std::string(what) + " is not a text");
    }
    return value.get<std::string>();
}

// Hands back its own argument, not a copy, so the result lives only as long as `value` does.
const json& object_at(const json& value, std::string_view what)
{
    if (!value.is_object())
    {
        fail(std::string(what) + " is not an object");
    }
    return value;
}

// The order is part of the format: a record may be given as an array, where the position picks the
// member. ["good", null, 5] as a tile means kind good, no note, kind_at 5. Putting a name in the
// middle would shift the meaning of such files. Both record_at and RepeatedMembers rely on these
// lists.
constexpr std::string_view ROOT_MEMBERS[] = {"source_id", "sources", "tiles"};
constexpr std::string_view TILE_MEMBERS[] = {"kind", "note", "kind_at", "note_at", "own", "shared"};
constexpr std::string_view SAMPLE_MEMBERS[] = {"digs", "finds", "res", "last_ts_ms"};

// A member named twice in one record is an error, while a key given twice in
// one of the maps keeps its last value (as the tree parser keeps it). The
// tree has lost the repeats, so the text is walked once more for them.
class RepeatedMembers final : public nlohmann::json_sax<json>
{
public:
    // The first repeated member found; the walk stops there, so later repeats are not looked for.
    std::optional<std::string> repeated;

    bool null() override
    {
        return value();
    }

    bool boolean(bool) override
    {
        return value();
    }

    bool number_integer(number_integer_t) override
    {
        return value();
    }

    bool number_unsigned(number_unsigned_t) override
    {
        return value();
    }

    bool number_float(number_float_t, const string_t&) override
    {
        return value();
    }

    bool string(string_t&) override
    {
        return value();
    }

    bool binary(binary_t&) override
    {
        return value();
    }

    bool start_object(std::size_t) override
    {
        // child_kind() looks at the parent on top of the stack, so it has to run before the new
        // frame is pushed.
        frames_.push_back(Frame{.kind = child_kind(), .is_array = false});
        return true;
    }

    bool key(string_t& name) override
    {
        // A key arrives only inside an open object, so there is a frame to take.
        Frame& frame = frames_.back();
        frame.key = name;
        // Names are collected for records alone, unknown ones included, so a member that the
        // reader would ignore still may not appear twice. For maps the set stays empty.
        if (is_record(frame.kind) && !frame.keys.insert(name).second)
        {
            repeated = name;
            return false;
        }
        return true;
    }

    bool end_object() override
    {
        return end();
    }

    bool start_array(std::size_t) override
    {
        frames_.push_back(Frame{.kind = child_kind(), .is_array = true});
        return true;
    }

    bool end_array() override
    {
        return end();
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    // Root, Tile and Sample are records with fixed members. Tiles maps cells to tiles, Shared maps
    // sources to samples, Map holds plain values by free keys, and Other is content in which
    // repeats are not checked.
    enum class Kind : std::uint8_t
    {
        Root,
        Tile,
        Sample,
        Map,
        Tiles,
        Shared,
        Other,
    };

    struct Frame
    {
        Kind kind = Kind::Other;
        bool is_array = false;
        // Values completed so far in this frame, which for an array is the position of the next
        // one. It is counted for objects too but not used there.
        std::size_t index = 0;
        std::string key{};
        std::set<std::string> keys{};
    };

    static bool is_record(Kind kind)
    {
        return kind == Kind::Root || kind == Kind::Tile || kind == Kind::Sample;
    }

    // The member the next value stands for: its key, or its place in a record
    // given as an array.
    [[nodiscard]] std::string_view member(const Frame& frame, std::span<const std::string_view> members) const
    {
        if (!frame.is_array)
        {
            return frame.key;
        }
        // A position past the last member gives an empty name, which matches nothing and leads to
        // Kind::Other. record_at refuses such an array afterwards.
        return frame.index < members.size() ? members[frame.index] : std::string_view();
    }

    // Derives the role of an opening object or array from its parent. For
    // {"tiles":{"1:3:4:7":{"own":{"res":{}}}}} the frames become Root, Tiles, Tile, Sample and Map
    // in turn.
    [[nodiscard]] Kind child_kind() const
    {
        if (frames_.empty())
        {
            return Kind::Root;
        }
        const Frame& parent = frames_.back();
        switch (parent.kind)
        {
            case Kind::Root:
            {
                const auto name = member(parent, ROOT_MEMBERS);
                return name == "tiles" ? Kind::Tiles : name == "sources" ? Kind::Map : Kind::Other;
            }
            case Kind::Tiles:
                return Kind::Tile;
            case Kind::Tile:
            {
                const auto name = member(parent, TILE_MEMBERS);
                return name == "own" ? Kind::Sample : name == "shared" ? Kind::Shared : Kind::Other;
            }
            case Kind::Shared:
                return Kind::Sample;
            case Kind::Sample:
                return member(parent, SAMPLE_MEMBERS) == "res" ? Kind::Map : Kind::Other;
            case Kind::Map:
            case Kind::Other:
                break;
        }
        return Kind::Other;
    }

    bool value()
    {
        if (!frames_.empty())
        {
            ++frames_.back().index;
        }
        return true;
    }

    // The closed container counts as one value of its parent. In the root array [null, {}, {}] the
    // null moves the index to 1, so the first object is "sources"; its end moves the index to 2,
    // and the second object is "tiles".
    bool end()
    {
        frames_.pop_back();
        return value();
    }

    std::vector<Frame> frames_;
};

// A record as an object of its members: an object as it is, an array of the
// member values in order (those missing at the end are absent).
const json& record_at(const json& value, std::string_view what, std::span<const std::string_view> members, json& buffer)
{
    // The result refers either to `value` or to `buffer`, so callers declare the buffer before the
    // loop over the members and keep it alive until the loop ends.
    if (value.is_object())
    {
        return value;
    }
    if (!value.is_array())
    {
        fail(std::string(what) + " is not an object");
    }
    // Also keeps members[i] below within the list.
    if (value.size() > members.size())
    {
        fail(std::string(what) + " has more values than members");
    }
    buffer = json::object();
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        buffer[std::string(members[i])] = value[i];
    }
    return buffer;
}

// Members that are missing keep the defaults of TileSample, and unknown names are passed over.
// Counts are checked against the 32-bit maximum before the cast, so nothing is cut off silently.
TileSample read_sample(const json& value)
{
    TileSample sample;
    json positional;
    for (const auto& [key, member] : record_at(value, "sample", SAMPLE_MEMBERS, positional).items())
    {
        if (key == "digs")
        {
            sample.digs = static_cast<std::uint32_t>(read_u64(member, "digs", 4294967295U));
        }
        else if (key == "finds")
        {
            sample.finds = static_cast<std::uint32_t>(read_u64(member, "finds", 4294967295U));
        }
        else if (key == "res")
        {
            for (const auto& [name, count] : object_at(member, "res").items())
            {
                sample.res[name] = read_u64(count, "res", std::numeric_limits<std::uint64_t>::max());
            }
        }
        else if (key == "last_ts_ms")
        {
            sample.last_ts_ms = read_u64(member, "last_ts_ms", std::numeric_limits<std::uint64_t>::max());
        }
    }
    return sample;
}

// A bad value in a single cell throws out of here and fails the whole file, so no partly read
// store comes about.
MineTile read_tile(const json& value)
{
    MineTile tile;
    json positional;
    for (const auto& [key, member] : record_at(value, "tile", TILE_MEMBERS, positional).items())
    {
        if (key == "kind")
        {
            if (const auto text = read_optional_text(member, "kind"))
            {
                if (*text == "good")
                {
                    tile.kind = TileKind::Good;
                }
                else if (*text == "neutral")
                {
                    tile.kind = TileKind::Neutral;
                }
                else if (*text == "bad")
                {
                    tile.kind = TileKind::Bad;
                }
                else
                {
                    fail("kind is not good, neutral or bad");
                }
            }
        }
        else if (key == "note")
        {
            tile.note = read_optional_text(member, "note");
        }
        else if (key == "kind_at")
        {
            tile.kind_at = read_time(member, "kind_at");
        }
        else if (key == "note_at")
        {
            tile.note_at = read_time(member, "note_at");
        }
        else if (key == "own")
        {
            tile.own = read_sample(member);
        }
        else if (key == "shared")
        {
            for (const auto& [source, sample] : object_at(member, "shared").items())
            {
                tile.shared[source] = read_sample(sample);
            }
        }
    }
    return tile;
}

// Makes the cache hold `path`; the store's mutex must be held. A missing file is an ordinary empty
// start that may be saved. A file that cannot be read also starts empty, but with saving blocked.
// A file that reads but does not parse is moved aside first.
void warm(const std::filesystem::path& path)
{
    Cache& held = cache();
    // A loaded path is not read again, so changes made to the file from outside go unseen. A
    // failed read is not retried either until another path is loaded in between or the store is
    // reset.
    if (held.path && *held.path == path)
    {
        return;
    }
    Cache fresh{.path = path, .read_failed = false, .data = {}};
    auto read = common::bounded_read::read_file_bounded(path, FILE_CAP);
    if (!read)
    {
        if (read.error() == std::errc::no_such_file_or_directory)
        {
            common::log::info(LOG_TARGET, "no persisted {} (first run); starting empty", LABEL);
        }
        else
        {
            common::log::warn(
                "rozuz_ovezoz::storage_health",
                "{}: reading {} failed: {}; starting empty and leaving the file alone",
                LABEL,
                path.string(),
                read.error().message());
            report_failure(false, path, read.error());
            fresh.read_failed = true;
        }
    }
    else
    {
        // A file over the cap is handled like one that does not parse, so it is moved aside as
        // well.
        auto parsed = read->exceeds ? std::unexpected(std::string("file too large")) : parse_mine_tiles(read->bytes);
        if (parsed)
        {
            fresh.data = std::move(*parsed);
        }
        else
        {
            // The unreadable file is kept for the user; the next save starts anew.
            std::filesystem::path aside = path;
            aside += ".corrupt";
            std::error_code error;
            std::filesystem::rename(path, aside, error);
            common::log::warn(LOG_TARGET, "{} parse failed: {}; starting empty", LABEL, parsed.error());
            // The bad file is still in its place, so the next save would overwrite it; blocking
            // saves keeps it for the user.
            if (error)
            {
                fresh.read_failed = true;
            }
            else
            {
                common::log::info(
                    LOG_TARGET,
                    "{}: the unreadable file is kept as {}",
                    LABEL,
                    aside.filename().string());
            }
        }
    }
    held = std::move(fresh);
}

// Writes the cached store to its own path and tells whether that worked. The mutex must be held
// and warm() must have run; with no path loaded the answer is false. The change in memory stays
// when the write fails.
bool save()
{
    const Cache& held = cache();
    if (!held.path)
    {
        return false;
    }
    // The cache began empty in place of real data, and writing it would replace that data.
    if (held.read_failed)
    {
        common::log::debug("rozuz_ovezoz::storage_health", "{}: not saving — the file couldn't be read", LABEL);
        return false;
    }
    std::string text;
    // dump() throws on text that is not valid UTF-8, which a note or a name may hold.
    try
    {
        text = tiles_file_text(held.data);
    }
    catch (const nlohmann::json::exception& failure)
    {
        common::log::warn(LOG_TARGET, "{} serialize failed: {}", LABEL, failure.what());
        return false;
    }
    std::error_code error;
    // The error is not looked at here: if the folder is still missing, the write below fails and
    // reports it.
    std::filesystem::create_directories(held.path->parent_path(), error);
    if (auto written = common::atomic_file::write_file_atomic(*held.path, text); !written)
    {
        common::log::warn(LOG_TARGET, "{} persist failed: {}", LABEL, written.error().text());
        report_failure(true, *held.path, written.error().error);
        return false;
    }
    return true;
}

// A mark or a note by its time: a later time wins, an equal or earlier one
// keeps what is stored, an untimed value only fills an untimed cell.
template <class T>
void merge_timed(
    std::optional<T>& value,
    std::optional<std::uint64_t>& at,
    std::optional<T> in_value,
    std::optional<std::uint64_t> in_at)
{
    // With 100 stored, an incoming 100 is ignored and 101 wins. A later time wins even without a
    // value, which is how the removal of a mark or note travels between stores. An untimed stored
    // value gives way to any timed one.
    if (in_at)
    {
        if (at && *in_at <= *at)
        {
            return;
        }
        value = std::move(in_value);
        at = in_at;
        return;
    }
    // Without a time on either side an incoming value replaces the stored one as well, while an
    // incoming empty value changes nothing.
    if (!at && in_value)
    {
        value = std::move(in_value);
    }
}

// The number after "Игрок " in `name`, when it is one.
std::optional<std::uint32_t> player_number(std::string_view name)
{
    // The name needs at least one byte after the prefix. Blanks around the number and one leading
    // plus are allowed: "Игрок 7" and "Игрок +7" both give 7, "Игрок 7а" gives none.
    if (name.size() < PLAYER_PREFIX.size() + 1 || !name.starts_with(PLAYER_PREFIX))
    {
        return std::nullopt;
    }
    std::string_view rest = name.substr(PLAYER_PREFIX.size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
    {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
    {
        rest.remove_suffix(1);
    }
    if (rest.starts_with('+'))
    {
        rest.remove_prefix(1);
    }
    if (rest.empty())
    {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : rest)
    {
        if (c < '0' || c > '9')
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so `value` stays far below the 64-bit limit however many
        // digits follow; 4294967296 is already refused.
        if (value > std::numeric_limits<std::uint32_t>::max())
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// One above the largest number in use, without filling gaps: names numbered 1 and 3 give 4. With
// no numbered name it is 1, and at the 32-bit maximum it stays there.
std::uint32_t next_player_number(const std::map<std::string, std::string>& sources)
{
    std::optional<std::uint32_t> largest;
    for (const auto& [id, name] : sources)
    {
        if (const auto number = player_number(name); number && (!largest || *number > *largest))
        {
            largest = number;
        }
    }
    if (!largest)
    {
        return 1;
    }
    return *largest == std::numeric_limits<std::uint32_t>::max() ? *largest : *largest + 1;
}

} // namespace

std::string_view tile_kind_name(TileKind kind)
{
    return kind_name(kind);
}

nlohmann::ordered_json sample_json(const TileSample& sample)
{
    return sample_value<nlohmann::ordered_json>(sample);
}

// The time is not counted: a sample with only last_ts_ms set is empty.
bool sample_is_empty(const TileSample& sample)
{
    return sample.digs == 0 && sample.finds == 0 && sample.res.empty();
}

json tile_json(const MineTile& tile)
{
    return tile_value<json>(tile);
}

json tiles_json(const MineTiles& tiles)
{
    return tiles_value<json>(tiles);
}

nlohmann::ordered_json tiles_ordered_json(const MineTiles& tiles)
{
    return tiles_value<nlohmann::ordered_json>(tiles);
}

std::string tiles_file_text(const MineTiles& tiles)
{
    return tiles_ordered_json(tiles).dump();
}

// Turns the text into a store or gives one error text. The checked parse, with its size cap, comes
// first, and the second walk for repeated members runs only on text it accepted. Unknown root
// members are ignored.
std::expected<MineTiles, std::string> parse_mine_tiles(std::string_view text)
{
    auto parsed = common::json_limits::parse_checked(text, FILE_CAP);
    if (!parsed)
    {
        return std::unexpected(std::move(parsed.error()));
    }
    json root = std::move(*parsed);
    // The walk's own result is dropped because `repeated` alone carries the finding.
    RepeatedMembers repeats;
    (void)json::sax_parse(text.begin(), text.end(), &repeats);
    if (repeats.repeated)
    {
        return std::unexpected("duplicate field `" + *repeats.repeated + "`");
    }
    try
    {
        MineTiles out;
        if (!root.is_object() && !root.is_array())
        {
            fail("root is not an object");
        }
        json positional;
        for (const auto& [key, member] : record_at(root, "root", ROOT_MEMBERS, positional).items())
        {
            if (key == "source_id")
            {
                out.source_id = read_optional_text(member, "source_id");
            }
            else if (key == "sources")
            {
                for (const auto& [source, name] : object_at(member, "sources").items())
                {
                    if (!name.is_string())
                    {
                        fail("a source name is not a text");
                    }
                    out.sources[source] = name.get<std::string>();
                }
            }
            else if (key == "tiles")
            {
                for (const auto& [cell, tile] : object_at(member, "tiles").items())
                {
                    out.tiles[cell] = read_tile(tile);
                }
            }
        }
        return out;
    }
    catch (const ParseError& error)
    {
        return std::unexpected(error.text);
    }
}

void use_storage_health(std::shared_ptr<rozuz_ovezoz::records::storage_health::StorageHealth> health)
{
    std::lock_guard lock(store_mutex());
    health_slot() = std::move(health);
}

// No path without a key, so nothing is stored then. With the key "abc" the file is abc.json in
// FOLDER under `data`.
std::optional<std::filesystem::path> mine_tiles_path(
    const std::filesystem::path& data,
    const std::optional<std::string>& key)
{
    if (!key || key->empty())
    {
        return std::nullopt;
    }
    return data / FOLDER / (*key + ".json");
}

// Returns what `change` answered, not whether the save worked. The callback edits the cache
// itself, so it should answer false only if it left the data as it was; otherwise the edit stays
// in memory unwritten.
bool with_mine_tiles(const std::filesystem::path& path, const std::function<bool(MineTiles&)>& change)
{
    std::lock_guard lock(store_mutex());
    warm(path);
    const bool changed = change(cache().data);
    if (changed)
    {
        save();
    }
    return changed;
}

// Saves whatever `change` did, and runs `after` even when the save failed. Both callbacks see the
// cache itself and must not keep the reference beyond the call.
void edit_mine_tiles(
    const std::filesystem::path& path,
    const std::function<void(MineTiles&)>& change,
    const std::function<void(const MineTiles&)>& after)
{
    std::lock_guard lock(store_mutex());
    warm(path);
    change(cache().data);
    save();
    after(cache().data);
}

// The copy is taken under the lock, so the caller can use it at leisure while others edit the
// store.
MineTiles copy_mine_tiles(const std::optional<std::filesystem::path>& path)
{
    if (!path)
    {
        return {};
    }
    std::lock_guard lock(store_mutex());
    warm(*path);
    return cache().data;
}

// Removes the file and starts empty; no new file is written until the next save. If the removal
// fails, the cache stays as it was.
std::expected<void, std::string> reset_mine_tiles(
    const std::filesystem::path& path,
    const std::function<void(const nlohmann::json&)>& emit)
{
    std::lock_guard lock(store_mutex());
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected(fmt::format("remove {}: {}", path.string(), error.message()));
    }
    // Also clears a failed read: the file is gone, so saving can no longer overwrite anything.
    cache() = Cache{.path = path, .read_failed = false, .data = {}};
    emit(tiles_json(cache().data));
    return {};
}

namespace
{

// The cell after an edit; an empty one is removed.
std::optional<MineTile> settle_tile(MineTiles& tiles, const std::string& key)
{
    const auto it = tiles.tiles.find(key);
    if (it == tiles.tiles.end())
    {
        return std::nullopt;
    }
    if (tile_is_empty(it->second))
    {
        tiles.tiles.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void drop_empty_tiles(MineTiles& tiles)
{
    std::erase_if(tiles.tiles, [](const auto& entry) { return tile_is_empty(entry.second); });
}

} // namespace

// No `kind` clears the mark and still stamps the time, so that the removal can win over older
// marks in a merge. settle_tile may erase the cell, after which `tile` dangles and must not be
// used; the answer is then none.
std::optional<MineTile> set_tile_kind(
    MineTiles& tiles,
    const std::string& key,
    std::optional<TileKind> kind,
    std::uint64_t now_ms)
{
    MineTile& tile = tiles.tiles[key];
    tile.kind = kind;
    tile.kind_at = now_ms;
    return settle_tile(tiles, key);
}

std::optional<MineTile> set_tile_note(
    MineTiles& tiles,
    const std::string& key,
    std::optional<std::string> note,
    std::uint64_t now_ms)
{
    MineTile& tile = tiles.tiles[key];
    tile.note = std::move(note);
    tile.note_at = now_ms;
    return settle_tile(tiles, key);
}

// The times go along with the marks, so a later import can bring marks in again whatever their
// age. Dig samples are kept.
void clear_tile_marks(MineTiles& tiles)
{
    for (auto& [key, tile] : tiles.tiles)
    {
        tile.kind.reset();
        tile.note.reset();
        tile.kind_at.reset();
        tile.note_at.reset();
    }
    drop_empty_tiles(tiles);
}

// Cells known only through this source disappear. They are dropped after the loop because erasing
// from the map inside the range-for would invalidate its iterator.
void forget_tile_source(MineTiles& tiles, const std::string& source)
{
    tiles.sources.erase(source);
    for (auto& [key, tile] : tiles.tiles)
    {
        tile.shared.erase(source);
    }
    drop_empty_tiles(tiles);
}

// Creates the cell when it is new and returns a copy of it. Without `found` the dig alone is
// counted and `findings` is ignored.
MineTile add_own_dig(
    MineTiles& tiles,
    const std::string& key,
    std::span<const ruzad_ived::plugins::mines::findings::DiggFinding> findings,
    bool found,
    std::uint64_t now_ms)
{
    constexpr std::uint32_t COUNT_MAX = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t TOTAL_MAX = std::numeric_limits<std::uint64_t>::max();
    TileSample& own = tiles.tiles[key].own;
    own.digs = own.digs == COUNT_MAX ? COUNT_MAX : own.digs + 1;
    if (found)
    {
        own.finds = own.finds == COUNT_MAX ? COUNT_MAX : own.finds + 1;
        for (const auto& finding : findings)
        {
            const std::uint64_t add = ruzad_ived::plugins::mines::atlas::parse_tenths(finding.amount);
            std::uint64_t& total = own.res[finding.name];
            // Compares before adding so that the sum cannot wrap; a full total stays at the
            // maximum.
            total = total > TOTAL_MAX - add ? TOTAL_MAX : total + add;
        }
    }
    // A clock that was set back does not lower the time of the last dig.
    own.last_ts_ms = std::max(own.last_ts_ms, now_ms);
    return tiles.tiles[key];
}

// Own digs and those of every source summed into one sample, with the latest time among them; the
// tile is left unchanged. Sums stop at the maximum: 4294967290 plus 10 gives 4294967295 instead of
// wrapping to 4.
TileSample merge_tile_samples(const MineTile& tile)
{
    constexpr std::uint32_t COUNT_MAX = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint64_t TOTAL_MAX = std::numeric_limits<std::uint64_t>::max();
    const auto add_count = [](std::uint32_t a, std::uint32_t b) {
        return a > COUNT_MAX - b ? COUNT_MAX : a + b;
    };
    TileSample merged = tile.own;
    for (const auto& [source, sample] : tile.shared)
    {
        merged.digs = add_count(merged.digs, sample.digs);
        merged.finds = add_count(merged.finds, sample.finds);
        for (const auto& [name, amount] : sample.res)
        {
            std::uint64_t& total = merged.res[name];
            total = total > TOTAL_MAX - amount ? TOTAL_MAX : total + amount;
        }
        merged.last_ts_ms = std::max(merged.last_ts_ms, sample.last_ts_ms);
    }
    return merged;
}

json import_report_json(const ImportReport& report)
{
    json out = json::object();
    out["added"] = report.added;
    out["changed"] = report.changed;
    out["samples"] = report.samples;
    out["sources"] = report.sources;
    out["total"] = report.total;
    out["warnings"] = report.warnings;
    return out;
}

// Times alone do not keep a cell, nor do sources whose samples are all empty.
bool tile_is_empty(const MineTile& tile)
{
    return !tile.kind && !tile.note && sample_is_empty(tile.own) &&
           std::ranges::all_of(tile.shared, [](const auto& entry) { return sample_is_empty(entry.second); });
}

// Merges one incoming cell and tells whether the mark or the note came out different. New samples
// are counted in `run` instead, and a newer time on an equal mark does not count as a change.
// `incoming.own` is not read; foreign digs come in through `shared` alone.
bool merge_mine_tile(MineTile& stored, MineTile incoming, MergeRun& run)
{
    const auto kind_before = stored.kind;
    const auto note_before = stored.note;
    merge_timed(stored.kind, stored.kind_at, incoming.kind, incoming.kind_at);
    merge_timed(stored.note, stored.note_at, std::move(incoming.note), incoming.note_at);
    for (auto& [source, sample] : incoming.shared)
    {
        // The player's own digs coming back through someone else's file; storing them as shared
        // would count them twice in merge_tile_samples.
        if (source == run.own_source)
        {
            continue;
        }
        // Only sources new to the store count against the limit, so known ones can still be
        // updated when it is full. `skipped` counts samples: one refused source with samples in
        // five cells adds five.
        if (!run.known_sources.contains(source))
        {
            if (run.known_sources.size() >= run.limit)
            {
                ++run.skipped;
                continue;
            }
            run.known_sources.insert(source);
        }
        const auto held = stored.shared.find(source);
        if (held != stored.shared.end() && held->second == sample)
        {
            continue;
        }
        // The sample replaces the earlier one of that source and is not added to it, so importing
        // the same file twice does not inflate the counts.
        stored.shared[source] = std::move(sample);
        ++run.samples;
        if (std::ranges::find(run.sources, source) == run.sources.end())
        {
            run.sources.push_back(source);
        }
    }
    return stored.kind != kind_before || stored.note != note_before;
}

ImportReport merge_knowledge(MineTiles& store, MineKnowledgeBatch batch, const std::optional<NamedSource>& named)
{
    ImportReport report{.warnings = std::move(batch.warnings)};
    MergeRun run{.own_source = store.source_id.value_or("")};
    // Sources already in the cells, gathered up front so that the limit holds for the whole store
    // and not for each import.
    for (const auto& [key, tile] : store.tiles)
    {
        for (const auto& [source, sample] : tile.shared)
        {
            run.known_sources.insert(source);
        }
    }
    for (auto& [key, incoming] : batch.tiles)
    {
        if (auto held = store.tiles.find(key); held != store.tiles.end())
        {
            const bool changed = merge_mine_tile(held->second, std::move(incoming), run);
            // A merge can take away a cell's last mark, and such a cell is removed without being
            // counted as changed.
            if (tile_is_empty(held->second))
            {
                store.tiles.erase(held);
            }
            else if (changed)
            {
                ++report.changed;
            }
            continue;
        }
        MineTile fresh;
        (void)merge_mine_tile(fresh, std::move(incoming), run);
        if (!tile_is_empty(fresh))
        {
            store.tiles.emplace(key, std::move(fresh));
            ++report.added;
        }
    }
    if (run.skipped > 0)
    {
        report.warnings.push_back(
            fmt::format("Пропущено данных от игроков сверх лимита ({}): {}", run.limit, run.skipped));
    }
    report.samples = run.samples;
    report.sources = std::move(run.sources);
    report.total = store.tiles.size();
    // Stored before the numbering below, so this source keeps its given name, and a numbered name
    // among them is taken into account.
    if (named)
    {
        store.sources[named->id] = named->name;
    }
    for (const std::string& source : report.sources)
    {
        if ((named && source == named->id) || store.sources.contains(source))
        {
            continue;
        }
        // The name is stored at once, so the next unnamed source in the loop gets the following
        // number.
        store.sources[source] = std::string(PLAYER_PREFIX) + std::to_string(next_player_number(store.sources));
    }
    return report;
}

// Without a path nothing is merged, `emit` is not called and the report is a default one.
// Otherwise `emit` gets the merged store even when saving failed; `saved` in the report tells the
// difference.
ImportReport merge_mine_tiles(
    const std::optional<std::filesystem::path>& path,
    MineKnowledgeBatch batch,
    const std::optional<NamedSource>& named,
    const std::function<void(const nlohmann::json&)>& emit)
{
    if (!path)
    {
        return {};
    }
    std::lock_guard lock(store_mutex());
    warm(*path);
    ImportReport report = merge_knowledge(cache().data, std::move(batch), named);
    report.saved = save();
    emit(tiles_json(cache().data));
    return report;
}

} // namespace rozuz_ovezoz::plugins::mines::tiles
