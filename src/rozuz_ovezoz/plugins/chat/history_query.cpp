/*
 * Reads the game and global chat archives as one stream ordered by time, in pages that run towards
 * older or newer lines. A request lists each archive's files newest first, reads up to a page of
 * lines from each, and merge_history_page picks from the two and moves a cursor with one position
 * and one done flag per archive. A position is a file stem and a line number, so lines must keep
 * their numbers between requests. history_around and recent_history_per_channel take the history
 * lock and migrate first; the page functions leave the lock to their caller.
 */
#include "rozuz_ovezoz/plugins/chat/history_query.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "rozuz_ovezoz/plugins/chat/history.hpp"
#include "ruzad_ived/page/names.hpp"

namespace rozuz_ovezoz::plugins::chat::history_query
{

namespace
{

namespace fs = std::filesystem;
namespace msg = ruzad_ived::plugins::chat::message;
using records::ArchivePos;
using records::HistoryLine;
using records::HistorySearchQuery;
using ruzad_ived::plugins::chat::message::ChatChannel;

constexpr std::int64_t DAY_MS = 86'400'000;

std::int64_t saturating_add(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
    {
        // Overflow needs two operands of the same sign, so the sign of b alone tells which end was
        // passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

// A month file may carry any 32-bit year in its name; for year 2147483647 the product passes 64
// bits and the time is held at the largest value.
std::int64_t saturating_ms(std::int64_t days)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(days, DAY_MS, &out))
    {
        return days > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day)
{
    // The year is counted from March, so the leap day comes last and needs no case of its own. For
    // 2024-03-01: era 5, year_of_era 24, day_of_year 0, day_of_era 8766, and 730485 + 8766 -
    // 719468 = 19783.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<std::int64_t>(year - era * 400);
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

rozuz_ovezoz::records::storage_health::StorageHealth& health_of(const QueryPorts& ports)
{
    // The queries need records.health to be set, since the listing and reading functions take it
    // by reference.
    return *ports.records.health;
}

std::optional<fs::path> folder_of(const QueryPorts& ports, HistoryArchive archive)
{
    return archive == HistoryArchive::Game ? history::chat_history_dir(ports.records)
                                           : history::global_chat_history_dir(ports.records);
}

// The lines of a file: split at "\n", one "\r" before it dropped; a final
// line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> split_lines(std::string_view text)
{
    // Views into the text, which must outlive them. An empty line in the middle keeps its entry,
    // because the index is the line number stored in ArchivePos: "a\n\nb\n" gives "a", "" and "b".
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        const auto feed = text.find('\n', pos);
        const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        out.push_back(line);
        pos = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return out;
}

std::string folded(std::string_view text)
{
    return ruzad_ived::page::names::lower_case(common::utf8::trim_white_space(text));
}

// The filter's texts folded once; empty after trimming counts as not given.
struct Needles
{
    std::optional<std::string> nick;
    std::optional<std::string> text;
};

std::optional<std::string> needle_of(const std::optional<std::string>& value)
{
    if (!value)
    {
        return std::nullopt;
    }
    auto out = folded(*value);
    return out.empty() ? std::nullopt : std::optional(std::move(out));
}

bool is_game_channel(ChatChannel channel)
{
    return static_cast<std::size_t>(channel) < msg::GAME_CHANNEL_COUNT;
}

bool matches(const ChatMessage& message, const HistorySearchQuery& filter, const Needles& needles)
{
    if (filter.skip_masked && message.m)
    {
        return false;
    }
    // from is inclusive and to exclusive, so neighbouring ranges share no line.
    if (filter.from && message.ts < *filter.from)
    {
        return false;
    }
    if (filter.to && message.ts >= *filter.to)
    {
        return false;
    }
    if (!filter.channels.empty() && std::ranges::find(filter.channels, message.ch) == filter.channels.end())
    {
        return false;
    }
    if (needles.nick)
    {
        const auto has = [&](std::string_view name) {
            return folded(name).find(*needles.nick) != std::string::npos;
        };
        if (!(message.n && has(*message.n)) && std::ranges::none_of(message.to, has))
        {
            return false;
        }
    }
    return !needles.text || folded(message.msg).find(*needles.text) != std::string::npos;
}

// False only when the line cannot hold `text` (folded) in its message: a
// line without escapes carries its message as written, and lower-casing the
// whole line keeps the folded message inside it unless a capital sigma
// (whose lower case depends on its neighbours) is there. Saves reading the
// lines a search for a text passes over.
bool may_hold_text(std::string_view line, const std::string& text)
{
    if (line.find('\\') != std::string_view::npos || line.find("\u03A3") != std::string_view::npos)
    {
        return true;
    }
    // A hit may lie in another part of the line, so true only means that the line is worth
    // parsing; matches decides.
    return ruzad_ived::page::names::lower_case(line).find(text) != std::string::npos;
}

std::vector<SideLine> read_newer_side(
    const QueryPorts& ports,
    const std::vector<HistoryFile>& files,
    const std::optional<ArchivePos>& pos,
    std::size_t limit,
    bool skip_masked)
{
    std::vector<SideLine> out;
    // The files come newest first, so walking them backwards goes forward in time, and the result
    // is oldest first as merge_history_page needs it for this direction.
    for (auto file = files.rbegin(); file != files.rend() && out.size() < limit; ++file)
    {
        if (pos && file->stem < pos->file)
        {
            continue;
        }
        const std::uint32_t start = pos && file->stem == pos->file ? pos->line : 0;
        const auto text = history::read_history_month(health_of(ports), file->path);
        if (!text)
        {
            continue;
        }
        for (auto& [line, message] : msg::read_history_messages(*text, start, limit - out.size(), skip_masked))
        {
            out.push_back(SideLine{file->stem, line, std::move(message)});
        }
    }
    return out;
}

std::vector<SideLine> read_older_side(
    const QueryPorts& ports,
    const std::vector<HistoryFile>& files,
    const std::optional<ArchivePos>& pos,
    const HistorySearchQuery& filter,
    const Needles& needles,
    std::size_t limit)
{
    std::vector<SideLine> out;
    for (const auto& file : files)
    {
        if (pos && file.stem > pos->file)
        {
            continue;
        }
        // A file is skipped only when it ends a whole day or more before from: March 2025 is still
        // read for a from of noon on 1 April UTC, and skipped from 2 April on. The lines
        // themselves are tested in matches.
        if (filter.from && std::cmp_less_equal(saturating_add(file.end_ms, DAY_MS), *filter.from))
        {
            continue;
        }
        if (filter.to && std::cmp_greater_equal(saturating_add(file.start_ms, -DAY_MS), *filter.to))
        {
            continue;
        }
        const auto text = history::read_history_month(health_of(ports), file.path);
        if (!text)
        {
            continue;
        }
        const auto lines = split_lines(*text);
        std::size_t upto = lines.size();
        if (pos && file.stem == pos->file)
        {
            // For older lines the position is the first line not to read. The min covers a file
            // that is now shorter than the cursor says.
            upto = std::min<std::size_t>(upto, pos->line);
        }
        for (std::size_t i = upto; i-- > 0;)
        {
            if (needles.text && !may_hold_text(lines[i], *needles.text))
            {
                continue;
            }
            auto message = msg::parse_chat_message(lines[i]);
            if (!message || !matches(*message, filter, needles))
            {
                continue;
            }
            // Applied after matches, so the filter sees the message as it was stored.
            msg::apply_system_line_rule(*message);
            out.push_back(SideLine{file.stem, static_cast<std::uint32_t>(i), std::move(*message)});
            if (out.size() >= limit)
            {
                return out;
            }
        }
    }
    return out;
}

// Both sides read with `read_side` (files newest first, the side's position)
// unless the cursor marks them done, then merged.
template <class ReadSide>
HistoryPage read_both(
    const QueryPorts& ports,
    const HistoryCursor& cursor,
    std::size_t limit,
    Direction direction,
    ReadSide read_side)
{
    // Each side reads up to a whole page, since one archive may have to fill it alone. A side that
    // is done stays empty, and the merge keeps its flag.
    std::vector<SideLine> game;
    std::vector<SideLine> global;
    if (!cursor.game_done)
    {
        game = read_side(list_archive_files(ports, HistoryArchive::Game), cursor.game);
    }
    if (!cursor.global_done)
    {
        global = read_side(list_archive_files(ports, HistoryArchive::Global), cursor.global);
    }
    return merge_history_page(ports.blocked, game, global, cursor, limit, direction);
}

HistoryPage page_older(
    const QueryPorts& ports,
    const HistorySearchQuery& filter,
    HistoryCursor cursor,
    std::size_t limit)
{
    // A filter naming only game channels marks the global side done, so its files are not even
    // listed, and the other way round. The flags go on into the returned cursor.
    if (!filter.channels.empty())
    {
        const bool any_game = std::ranges::any_of(filter.channels, is_game_channel);
        const bool any_global = std::ranges::any_of(filter.channels, [](ChatChannel c) { return !is_game_channel(c); });
        cursor.game_done = cursor.game_done || !any_game;
        cursor.global_done = cursor.global_done || !any_global;
    }
    const Needles needles{needle_of(filter.nick), needle_of(filter.text)};
    return read_both(ports, cursor, limit, Direction::Older, [&](const auto& files, const auto& pos) {
        return read_older_side(ports, files, pos, filter, needles, limit);
    });
}

HistoryPage page_newer(const QueryPorts& ports, const HistoryCursor& cursor, std::size_t limit, bool skip_masked)
{
    return read_both(ports, cursor, limit, Direction::Newer, [&](const auto& files, const auto& pos) {
        return read_newer_side(ports, files, pos, limit, skip_masked);
    });
}

void migrate(history::HistoryLock& held, const QueryPorts& ports)
{
    history::open_history_folders(held, ports.records);
    if (const auto folder = history::chat_history_dir(ports.records))
    {
        history::migrate_chat_history(ports.records, *folder);
    }
}

// One archive's newest lines per channel, oldest first; stops before a file
// once every channel of the archive has enough.
std::vector<ChatMessage> recent_side(
    const QueryPorts& ports,
    HistoryArchive archive,
    std::size_t per_channel,
    std::size_t channel_count)
{
    std::array<std::size_t, msg::CHANNEL_COUNT> counts{};
    const std::size_t first = archive == HistoryArchive::Game ? 0 : msg::GAME_CHANNEL_COUNT;
    std::vector<std::vector<ChatMessage>> chunks; // newest file first
    for (const auto& file : list_archive_files(ports, archive))
    {
        // Only this archive's part of counts is looked at; the other channels stay at zero and
        // would never let the loop end early.
        const bool full = std::all_of(counts.begin() + first, counts.begin() + first + channel_count, [&](auto n) {
            return n >= per_channel;
        });
        if (full)
        {
            break;
        }
        const auto text = history::read_history_month(health_of(ports), file.path);
        if (!text)
        {
            continue;
        }
        const auto lines = msg::recent_chat_per_channel(*text, per_channel);
        std::vector<ChatMessage> taken;
        // Walked from the newest line back, so the free places go to the newest lines: with
        // per_channel 50 and 30 taken from newer files, this file gives its last 20 of the
        // channel.
        for (std::size_t line = lines.size(); line-- > 0;)
        {
            auto& count = counts[static_cast<std::size_t>(lines.channel(line))];
            if (count < per_channel)
            {
                ++count;
                taken.push_back(lines.message(line));
            }
        }
        std::reverse(taken.begin(), taken.end());
        chunks.push_back(std::move(taken));
    }
    std::vector<ChatMessage> out;
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
    {
        std::move(chunk->begin(), chunk->end(), std::back_inserter(out));
    }
    return out;
}

} // namespace

// Turns the names in the folder into files with the half-open time range [start_ms, end_ms) that
// each name stands for, without opening them. The order is newest first, which locate_anchor and
// both side readers depend on.
std::vector<HistoryFile> list_archive_files(const QueryPorts& ports, HistoryArchive archive)
{
    std::vector<HistoryFile> out;
    const auto folder = folder_of(ports, archive);
    if (!folder)
    {
        return out;
    }
    if (archive == HistoryArchive::Game)
    {
        for (const auto key : history::list_history_months(health_of(ports), *folder))
        {
            // The writer names only real months; a month 0 or 13 covers no time.
            if (key.month < 1 || key.month > 12)
            {
                continue;
            }
            const auto next =
                key.month == 12 ? history::MonthKey{key.year + 1, 1} : history::MonthKey{key.year, key.month + 1};
            auto name = history::month_file_name(key);
            out.push_back(HistoryFile{
                .stem = name.substr(0, name.size() - 6),
                .path = *folder / name,
                .start_ms = saturating_ms(days_from_civil(key.year, key.month, 1)),
                .end_ms = saturating_ms(days_from_civil(next.year, next.month, 1)),
            });
        }
        return out;
    }
    for (const auto day : history::list_history_days(health_of(ports), *folder))
    {
        auto name = history::day_file_name(day);
        out.push_back(HistoryFile{
            .stem = name.substr(0, name.size() - 6),
            .path = *folder / name,
            .start_ms = saturating_ms(day),
            .end_ms = saturating_ms(day + 1),
        });
    }
    return out;
}

std::size_t page_limit(std::uint64_t limit)
{
    // At least one line, because a page of limit 0 would choose nothing and hand the same cursor
    // back every time.
    return limit == 0 ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(limit, MAX_PAGE_LINES));
}

HistoryPage merge_history_page(
    const ruzad_ived::plugins::chat::line::BlockedSet& blocked,
    const std::vector<SideLine>& game,
    const std::vector<SideLine>& global,
    const HistoryCursor& cursor,
    std::size_t limit,
    Direction direction)
{
    const bool newer = direction == Direction::Newer;
    HistoryCursor next = cursor;
    std::vector<HistoryLine> chosen;
    std::size_t g = 0;
    std::size_t l = 0;
    while (chosen.size() < limit && (g < game.size() || l < global.size()))
    {
        bool take_game = g < game.size();
        if (g < game.size() && l < global.size())
        {
            const auto a = game[g].message.ts;
            const auto b = global[l].message.ts;
            // On equal times the newer direction takes the global line first and the older one the
            // game line; after the reversal below both give the same order.
            take_game = newer ? a < b : a >= b;
        }
        const SideLine& line = take_game ? game[g++] : global[l++];
        auto& pos = take_game ? next.game : next.global;
        pos = ArchivePos{line.stem, newer ? line.line + 1 : line.line};
        chosen.push_back(HistoryLine{
            .message = line.message,
            .archive = take_game ? HistoryArchive::Game : HistoryArchive::Global,
            .pos = ArchivePos{line.stem, line.line},
        });
    }
    // Done needs both: the reader came back with less than a page, so the archive ran out, and
    // every line it brought was chosen. With limit 50, 20 game lines all used end the side; 50
    // used lines leave it open, and the next page finds out whether more follow.
    next.game_done = cursor.game_done || (game.size() < limit && g == game.size());
    next.global_done = cursor.global_done || (global.size() < limit && l == global.size());
    if (!newer)
    {
        std::reverse(chosen.begin(), chosen.end());
    }
    // Blocked senders go last, after the cursor was set, so their lines are not read again. A page
    // may thus be short or empty while a cursor is still present; only a missing cursor means the
    // end.
    std::erase_if(chosen, [&](const HistoryLine& line) {
        return ruzad_ived::plugins::chat::line::chat_sender_is_blocked(line.message, blocked);
    });
    HistoryPage page;
    page.messages = std::move(chosen);
    if (!next.game_done || !next.global_done)
    {
        page.cursor = std::move(next);
    }
    return page;
}

// Takes no lock and migrates nothing itself: the caller holds the history lock across the call.
HistoryPage history_page_newer(
    const QueryPorts& ports,
    const HistoryCursor& cursor,
    std::uint64_t limit,
    bool skip_masked)
{
    return page_newer(ports, cursor, page_limit(limit), skip_masked);
}

HistoryPage history_page_older(
    const QueryPorts& ports,
    const HistorySearchQuery& filter,
    const HistoryCursor& cursor,
    std::uint64_t limit)
{
    return page_older(ports, filter, cursor, page_limit(limit));
}

std::optional<ArchivePos> locate_anchor(
    const std::vector<HistoryFile>& files,
    HistoryArchive archive,
    const records::HistoryAnchor& anchor,
    std::uint64_t ts,
    rozuz_ovezoz::records::storage_health::StorageHealth& health)
{
    if (files.empty())
    {
        return std::nullopt;
    }
    // Finds the oldest file that ends after ts: the list is newest first and is searched from its
    // back. When ts lies beyond every file, the newest one is used.
    const auto found = std::find_if(files.rbegin(), files.rend(), [&](const HistoryFile& file) {
        return std::cmp_greater(file.end_ms, ts);
    });
    const HistoryFile& file = found == files.rend() ? files.front() : *found;
    const auto text = history::read_history_month(health, file.path);
    if (!text)
    {
        return ArchivePos{file.stem, 0};
    }
    const auto lines = split_lines(*text);
    // The anchor's line number counts only if that line still carries the stamp ts. The size test
    // must come before the stamp, as it guards the index.
    if (anchor.archive == archive && anchor.pos.file == file.stem && anchor.pos.line < lines.size() &&
        msg::parse_stamp(lines[anchor.pos.line]) == ts)
    {
        // One past the anchor: the older page reads below this position and so includes the
        // anchor, while the newer page starts after it.
        return ArchivePos{file.stem, anchor.pos.line + 1};
    }
    // Without a usable anchor the split falls before the first later line: stamps 10, 20, 20, 30
    // with ts 20 give position 3. Lines without a stamp are passed over.
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const auto stamp = msg::parse_stamp(lines[i]);
        if (stamp && *stamp > ts)
        {
            return ArchivePos{file.stem, static_cast<std::uint32_t>(i)};
        }
    }
    return ArchivePos{file.stem, static_cast<std::uint32_t>(lines.size())};
}

records::HistoryAround history_around(
    const QueryPorts& ports,
    const records::HistoryAnchor& anchor,
    std::uint64_t ts,
    std::uint64_t before,
    std::uint64_t after,
    bool skip_masked)
{
    if (!has_game_archive(ports))
    {
        return {};
    }
    // Held to the end, so the positions found by locate_anchor and both pages refer to the same
    // state of the files.
    const auto guard = history::lock_chat_history();
    migrate(*guard, ports);
    HistoryCursor cursor;
    cursor.game = locate_anchor(
        list_archive_files(ports, HistoryArchive::Game),
        HistoryArchive::Game,
        anchor,
        ts,
        health_of(ports));
    cursor.global = locate_anchor(
        list_archive_files(ports, HistoryArchive::Global),
        HistoryArchive::Global,
        anchor,
        ts,
        health_of(ports));
    // No position means an archive without files, so its side is closed from the start.
    cursor.game_done = !cursor.game;
    cursor.global_done = !cursor.global;
    HistorySearchQuery filter;
    filter.skip_masked = skip_masked;
    return records::HistoryAround{
        .older = page_older(ports, filter, cursor, page_limit(before)),
        .newer = page_newer(ports, cursor, page_limit(after), skip_masked),
    };
}

std::vector<ChatMessage> recent_history_per_channel(const QueryPorts& ports, std::uint64_t per_channel)
{
    if (per_channel == 0 || !has_game_archive(ports))
    {
        return {};
    }
    const auto per = static_cast<std::size_t>(per_channel);
    const auto guard = history::lock_chat_history();
    migrate(*guard, ports);
    const auto game = recent_side(ports, HistoryArchive::Game, per, msg::GAME_CHANNEL_COUNT);
    const auto global = recent_side(ports, HistoryArchive::Global, per, msg::CHANNEL_COUNT - msg::GAME_CHANNEL_COUNT);
    std::vector<ChatMessage> out;
    out.reserve(game.size() + global.size());
    std::merge(
        game.begin(),
        game.end(),
        global.begin(),
        global.end(),
        std::back_inserter(out),
        [](const ChatMessage& a, const ChatMessage& b) { return a.ts < b.ts; });
    // Removed after the counting, so a channel with blocked senders can end up with fewer than
    // per_channel lines.
    ruzad_ived::plugins::chat::line::drop_blocked_lines(out, ports.blocked);
    return out;
}

bool has_game_archive(const QueryPorts& ports)
{
    return history::chat_history_dir(ports.records).has_value();
}

} // namespace rozuz_ovezoz::plugins::chat::history_query
