/*
 * Collects the log of one fight at a time and appends it to that fight's archive. Live page
 * snapshots supply the newest entries, and fetched log pages fill the positions still missing
 * below them. Messages enter through `handle`; a snapshot or a fetched page changes the capture,
 * `flush` writes what is pending, and `schedule` starts the next fetch, whose result comes back as
 * another message. `finalize` writes an end record and is repeated when a late page adds entries.
 * `fetch_log_page` does the request itself and touches no driver state, only sending its result to
 * the driver.
 */
#include "rozuz_ovezoz/plugins/battle_log/records/battle_log.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "common/log.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::plugins::battle_log
{

namespace
{

// Positions and pages both count from 1: with 20 entries a page, position 20 gives 19 / 20 + 1 = 1
// and position 21 gives 2. Needs a position of at least 1 and a page size above 0; `merge` takes
// the size from a page that has entries.
std::uint32_t page_of(std::uint64_t position, std::uint32_t page_size)
{
    const std::uint64_t page = (position - 1) / page_size + 1;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(page, std::numeric_limits<std::uint32_t>::max()));
}

// A new capture keeps nothing of the old one.
FightCapture new_capture(const std::string& fid)
{
    FightCapture capture;
    capture.meta.fid = fid;
    return capture;
}

} // namespace

// The first value held for a position wins, so a page seen again changes nothing. Just new
// positions become pending, which keeps `flush` from writing an entry twice.
bool record_entry(FightCapture& capture, std::uint64_t position, nlohmann::json value)
{
    if (position == 0)
    {
        return false;
    }
    if (!capture.entries.try_emplace(position, std::move(value)).second)
    {
        return false;
    }
    capture.pending_positions.push_back(position);
    return true;
}

// Walks the held positions upwards and turns the gaps into page numbers, ascending and without
// repeats. With 10 entries a page, `seq_high` 35 and positions 1-10 and 31-35 held, the gap 11-30
// gives pages 2 and 3.
std::vector<std::uint32_t> missing_pages(const FightCapture& capture)
{
    std::vector<std::uint32_t> pages;
    // Held positions are distinct, start at 1 and do not pass `seq_high`, so an equal count means
    // there is no gap.
    if (capture.entries.size() >= capture.seq_high)
    {
        return pages;
    }
    // Without a page size a gap cannot be turned into page numbers. Page 1 starts at position 1
    // whatever the size, and when it is not the last page `merge` learns the size from it.
    if (!capture.page_size)
    {
        pages.push_back(1);
        return pages;
    }
    const std::uint32_t size = *capture.page_size;
    auto add_gap = [&](std::uint64_t first, std::uint64_t last) {
        for (std::uint32_t page = page_of(first, size); page <= page_of(last, size); ++page)
        {
            // Two gaps can share a page: with 10 a page, gaps 12-13 and 17-18 both lie on page 2.
            // Gaps come in ascending order, so comparing with the last page is enough.
            if (pages.empty() || pages.back() < page)
            {
                pages.push_back(page);
            }
            // The increment would wrap to 0 here and the loop would not end.
            if (page == std::numeric_limits<std::uint32_t>::max())
            {
                break;
            }
        }
    };
    std::uint64_t next = 1; // the first position not known to be held
    for (const auto& [position, value] : capture.entries)
    {
        if (position > capture.seq_high)
        {
            break;
        }
        if (position > next)
        {
            add_gap(next, position - 1);
        }
        next = position + 1;
    }
    if (next <= capture.seq_high)
    {
        add_gap(next, capture.seq_high);
    }
    return pages;
}

BattleLogDriver::BattleLogDriver(DriverPorts ports)
    : ports_(std::move(ports))
{}

void BattleLogDriver::handle(BattleLogMsg message)
{
    std::visit(
        [this](auto&& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Config>)
            {
                on_config(m);
            }
            else if constexpr (std::is_same_v<T, PageSnapshot>)
            {
                on_snapshot(std::move(m.page));
            }
            else if constexpr (std::is_same_v<T, PageFetched>)
            {
                on_fetched(std::move(m));
            }
            else if constexpr (std::is_same_v<T, ClearArchive>)
            {
                on_clear(std::move(m));
            }
            else
            {
                on_exp(m);
            }
        },
        std::move(message));
}

// Switching off drops the capture without an end record; what was already flushed stays in the
// archive. After switching on again, the next snapshot starts a new capture.
void BattleLogDriver::on_config(const Config& config)
{
    if (ports_.set_enabled)
    {
        ports_.set_enabled(config.enabled);
    }
    if (enabled_ && !config.enabled)
    {
        drop_capture();
    }
    enabled_ = config.enabled;
    retention_days_ = config.retention_days;
}

// `fetch_in_flight_` stays set, so no second fetch starts before the old result has come in.
void BattleLogDriver::drop_capture()
{
    // The fetch in flight belongs to the driver: its result is dropped on arrival.
    capture_.reset();
}

void BattleLogDriver::on_snapshot(BattleLogPage page)
{
    if (!enabled_)
    {
        return;
    }
    // Another fight id closes the old capture with no outcome. If its end record already covers
    // the same entries, `finalize` writes nothing more.
    if (!capture_ || capture_->meta.fid != page.fid)
    {
        finalize(std::nullopt, std::nullopt);
        capture_ = new_capture(page.fid);
    }
    FightCapture& capture = *capture_;
    if (!capture.meta.g1 && page.g1)
    {
        capture.meta.g1 = std::move(page.g1);
        capture.meta.g2 = std::move(page.g2);
        capture.meta_dirty = true;
    }
    // A newest position above the limit is not believed: its entries are skipped and `seq_high`
    // stays, since it would otherwise open a huge gap to fetch.
    const bool trusted = page.entries && page.entries->newest <= NEWEST_LIMIT;
    if (trusted)
    {
        PageEntries& shown = *page.entries;
        capture.seq_high = std::max(capture.seq_high, shown.newest);
        // Entries are listed newest first: with `newest` 57 and 20 entries, they take positions 57
        // down to 38.
        for (std::uint64_t k = 0; k < shown.entries.size(); ++k)
        {
            if (k >= shown.newest)
            {
                break; // positions below 1 are not there
            }
            // The page is this driver's own: its entries move, most of them already held.
            (void)record_entry(capture, shown.newest - k, std::move(shown.entries[k]));
        }
    }
    if (page.vitals)
    {
        FightLogVitals vitals = *page.vitals;
        // Vitals are tied to the newest entry known at that moment. A snapshot older than the last
        // recorded vitals, or one with the same mp and mp_max, adds no record.
        vitals.after = trusted ? page.entries->newest : capture.seq_high;
        const auto& last = capture.last_vitals;
        if (!last || (vitals.after >= last->after && (vitals.mp != last->mp || vitals.mp_max != last->mp_max)))
        {
            capture.last_vitals = vitals;
            capture.pending_vitals.push_back(vitals);
        }
    }
    if (page.stat_rows && !page.stat_rows->empty() && *page.stat_rows != capture.stat_rows)
    {
        capture.stat_rows = *page.stat_rows;
        capture.stats_dirty = true;
    }
    flush();
    schedule();
    // The end may be written while pages are still missing. Outcome and exp stay in the capture so
    // that `on_fetched` can write a fuller end record later.
    if (page.stat_rows && page.ended && capture_)
    {
        capture_->outcome = page.outcome;
        capture_->exp = page.exp;
        finalize(page.outcome, page.exp);
    }
}

// Drains the pending parts into one append: meta, entries, vitals, then stat rows. While no entry
// is held, nothing is written and the pending parts wait.
void BattleLogDriver::flush()
{
    if (!capture_ || capture_->entries.empty())
    {
        return;
    }
    FightCapture& capture = *capture_;
    std::vector<store::FightLogRecord> records;
    if (capture.meta_dirty)
    {
        records.emplace_back(capture.meta);
        capture.meta_dirty = false;
    }
    // Snapshots add positions downwards and fetched pages upwards; sorting puts the batch in log
    // order.
    std::ranges::sort(capture.pending_positions);
    for (std::uint64_t position : capture.pending_positions)
    {
        // The entry stays in the map, where `record_entry` and `missing_pages` still need it to
        // know the position is held.
        records.emplace_back(store::LogEntry{.i = position, .v = capture.entries.at(position)});
    }
    capture.pending_positions.clear();
    for (const FightLogVitals& vitals : capture.pending_vitals)
    {
        records.emplace_back(vitals);
    }
    capture.pending_vitals.clear();
    if (capture.stats_dirty)
    {
        records.emplace_back(store::StatRows{.rows = capture.stat_rows});
        capture.stats_dirty = false;
    }
    auto appended = store::append_fight_log(ports_.records, capture.meta.fid, records);
    if (!appended)
    {
        common::log::warn(LOG_TARGET, "battle log: {}", appended.error());
    }
}

void BattleLogDriver::finalize(std::optional<FightOutcome> outcome, std::optional<std::uint32_t> exp)
{
    if (!capture_ || capture_->entries.empty())
    {
        return;
    }
    FightCapture& capture = *capture_;
    const std::uint64_t count = capture.entries.size();
    // An end record is repeated only when the entry count or `seq_high` has moved since the last
    // one.
    if (capture.end_written && capture.seq_high == capture.end_seq_high && count == capture.end_count)
    {
        return;
    }
    const std::uint64_t ended_at = ports_.now_ms ? ports_.now_ms() : 0;
    const bool complete = count == capture.seq_high;
    capture.end_written = true;
    capture.end_seq_high = capture.seq_high;
    capture.end_count = count;
    // Pending entries go out first, so the end record follows the entries it counts.
    flush();
    const std::vector<store::FightLogRecord> end{store::FightLogEnd{
        .ended_at = ended_at,
        .outcome = outcome,
        .exp = exp,
        .exp_received = std::nullopt,
        .seq_high = capture.seq_high,
        .complete = complete,
    }};
    auto appended = store::append_fight_log(ports_.records, capture.meta.fid, end);
    if (!appended)
    {
        common::log::warn(LOG_TARGET, "battle log: {}", appended.error());
        return;
    }
    common::log::info(
        LOG_TARGET,
        "battle log: archived fight {} — {}/{} entries{}",
        capture.meta.fid,
        count,
        capture.seq_high,
        complete ? "" : " (incomplete)");
    events::event_sink::emit_event_owned(
        *ports_.records.sink,
        SAVED_EVENT,
        nlohmann::json{{"fid", capture.meta.fid}, {"seqHigh", capture.seq_high}, {"complete", complete}});

    auto dir = store::battle_logs_dir(ports_.records);
    if (!dir)
    {
        return;
    }
    if (saves_since_prune_ < std::numeric_limits<std::uint32_t>::max())
    {
        ++saves_since_prune_;
    }
    // Prunes on the first save into a folder other than the last pruned one, then again after
    // `PRUNE_EVERY` saves there.
    if (last_pruned_dir_ == *dir && saves_since_prune_ < PRUNE_EVERY)
    {
        return;
    }
    last_pruned_dir_ = *dir;
    saves_since_prune_ = 0;
    store::prune_fight_logs(ports_.records, retention_days_);
}

// Keeps at most one fetch running. `on_fetched` calls this again after each result, so a backfill
// goes on page by page until nothing is missing or the attempts are used up.
void BattleLogDriver::schedule()
{
    if (fetch_in_flight_ || !enabled_ || !capture_ || capture_->dropped)
    {
        return;
    }
    FightCapture& capture = *capture_;
    if (capture.inconsistent || capture.seq_high == capture.entries.size() || !store::valid_fight_id(capture.meta.fid))
    {
        capture.chain = 0;
        return;
    }
    std::optional<std::uint32_t> chosen;
    for (std::uint32_t page : missing_pages(capture))
    {
        // A page that used up its attempts is passed over, so one bad page does not hold up the
        // later gaps.
        auto tried = capture.page_attempts.find(page);
        if (tried == capture.page_attempts.end() || tried->second < PAGE_ATTEMPTS)
        {
            chosen = page;
            break;
        }
    }
    if (!chosen)
    {
        capture.chain = 0;
        return;
    }
    ++capture.page_attempts[*chosen];
    // The first fetch of a chain starts at once; the following ones wait `CHAIN_PAUSE`.
    const auto pause = capture.chain != 0 ? CHAIN_PAUSE : std::chrono::milliseconds(0);
    if (capture.chain < std::numeric_limits<std::uint32_t>::max())
    {
        ++capture.chain;
    }
    fetch_in_flight_ = true;
    ports_.start_fetch(capture.meta.fid, *chosen, pause);
}

void BattleLogDriver::on_fetched(PageFetched fetched)
{
    // Cleared before anything else, because `schedule` refuses to start a fetch while it is set.
    fetch_in_flight_ = false;
    if (!fetched.result)
    {
        common::log::warn(LOG_TARGET, "battle log: {} (page {})", fetched.result.error(), fetched.page);
        schedule();
        return;
    }
    // The result belongs to a fight no longer captured; the current one may have been waiting for
    // the fetch slot.
    if (!capture_ || capture_->meta.fid != fetched.fid)
    {
        schedule();
        return;
    }
    const FetchedPage& page = *fetched.result;
    if (page.pages == 0)
    {
        common::log::debug(LOG_TARGET, "battle log: fight {} log dropped server-side mid-backfill", fetched.fid);
        // Stops further fetches for this fight; snapshots can still add entries to it.
        capture_->dropped = true;
        schedule();
        return;
    }
    merge(page);
    flush();
    FightCapture& capture = *capture_;
    // The page came after the end was written. If the end said 20 of 57 entries and the page
    // brought 20 more, a new end record says 40 of 57.
    if (capture.end_written &&
        (capture.seq_high != capture.end_seq_high || capture.entries.size() != capture.end_count))
    {
        finalize(capture.outcome, capture.exp);
    }
    schedule();
}

// Fills in meta that is still absent and places the page's entries, oldest first, by page number
// and page size. Needs a capture of the same fight, which `on_fetched` checks.
void BattleLogDriver::merge(const FetchedPage& page)
{
    FightCapture& capture = *capture_;
    if (capture.inconsistent)
    {
        return;
    }
    if (page.header && !capture.meta.started_at)
    {
        capture.meta.started_at = page.header->started_at;
        capture.meta.kind = page.header->kind;
        capture.meta_dirty = true;
    }
    if (!capture.meta.g1 && page.g1)
    {
        capture.meta.g1 = page.g1;
        capture.meta.g2 = page.g2;
        capture.meta_dirty = true;
    }
    if (page.entries.empty())
    {
        return;
    }
    const auto count = static_cast<std::uint32_t>(
        std::min<std::size_t>(page.entries.size(), std::numeric_limits<std::uint32_t>::max()));
    // The last page may be short, so only an earlier page tells the page size.
    if (page.page < page.pages)
    {
        if (!capture.page_size)
        {
            capture.page_size = count;
        }
        else if (*capture.page_size != count)
        {
            // With two different sizes, positions can no longer be worked out from page numbers,
            // so merging and fetching both stop for this capture.
            capture.inconsistent = true;
            return;
        }
    }
    if (page.page == 0 || (page.page > 1 && !capture.page_size))
    {
        return;
    }
    // With 20 entries a page, page 3 starts at 2 * 20 + 1 = 41.
    const std::uint64_t first = page.page == 1 ? 1 : static_cast<std::uint64_t>(page.page - 1) * *capture.page_size + 1;
    if (first > NEWEST_LIMIT)
    {
        return;
    }
    for (std::size_t k = 0; k < page.entries.size(); ++k)
    {
        (void)record_entry(capture, first + k, page.entries[k]);
    }
    // The log may have grown past the last snapshot: 17 entries from position 41 raise `seq_high`
    // to 57.
    capture.seq_high = std::max<std::uint64_t>(capture.seq_high, first + page.entries.size() - 1);
}

void BattleLogDriver::on_clear(ClearArchive clear)
{
    std::optional<std::string> spare;
    // A fight still being captured keeps its file, since later flushes append to it. A finished
    // capture is dropped, so a later snapshot of that fight starts afresh.
    if (capture_ && !capture_->end_written)
    {
        spare = capture_->meta.fid;
    }
    else
    {
        drop_capture();
    }
    auto cleared = store::clear_fight_logs(ports_.records, spare);
    if (clear.reply)
    {
        (void)clear.reply->send(std::move(cleared));
    }
}

void BattleLogDriver::on_exp(const FightExp& exp)
{
    if (!enabled_)
    {
        return;
    }
    auto path = store::fight_log_path(ports_.records, exp.fid);
    std::error_code error;
    // The amount is added only to an archive already on disk. A failed check counts as a missing
    // file and does not throw.
    if (!path || !std::filesystem::exists(*path, error))
    {
        return;
    }
    const std::vector<store::FightLogRecord> records{store::ExpReceived{.received = exp.received}};
    auto appended = store::append_fight_log(ports_.records, exp.fid, records);
    if (!appended)
    {
        common::log::warn(LOG_TARGET, "battle log: {}", appended.error());
    }
}

void run_battle_log_driver(DriverPorts ports, rt::Receiver<BattleLogMsg> receiver, rt::StopToken stop)
{
    common::log::trace(LOG_TARGET, "battle log driver started");
    BattleLogDriver driver(std::move(ports));
    while (true)
    {
        auto message = receiver.recv(stop);
        if (!message)
        {
            if (message.error() == rt::RecvError::Closed)
            {
                common::log::trace(LOG_TARGET, "battle log driver: channel closed, exiting");
            }
            return;
        }
        // An exception costs the one message, not the loop; changes made before the throw remain
        // in the driver.
        try
        {
            driver.handle(std::move(*message));
        }
        catch (const std::exception& error)
        {
            common::log::error(LOG_TARGET, "battle log: message failed: {}", error.what());
        }
    }
}

// The id goes in unescaped; `schedule` starts fetches only for ids that pass `valid_fight_id`.
std::string log_page_path(std::string_view fid, std::uint32_t page)
{
    return "logs.fcg?fid=" + std::string(fid) + "&p=" + std::to_string(page);
}

void fetch_log_page(
    const FetchPorts& ports,
    const std::string& fid,
    std::uint32_t page,
    std::chrono::milliseconds pause)
{
    if (pause.count() > 0 && !rt::pause_for(ports.pause, pause, ports.stop))
    {
        return;
    }
    const std::string tag = "logs.fcg p=" + std::to_string(page);
    // Each failed step becomes an error text in the result, so the message is still sent and the
    // driver can free its fetch slot and try again.
    FetchedLogPage result = [&]() -> FetchedLogPage {
        auto reply = ports.get(log_page_path(fid, page));
        if (!reply)
        {
            return std::unexpected(tag + " request failed: " + reply.error());
        }
        if (reply->status < 200 || reply->status > 299)
        {
            return std::unexpected(tag + " returned HTTP " + std::to_string(reply->status));
        }
        if (!reply->body)
        {
            return std::unexpected(tag + " body read failed: " + reply->body.error());
        }
        auto read = ruzad_ived::plugins::battle_log::log_page::read_fight_log_page(
            ruzad_ived::page::text::decode_cp1251(*reply->body));
        if (!read)
        {
            return std::unexpected(tag + ": unreadable page");
        }
        return std::move(*read);
    }();
    events::event_sender::send_event(
        ports.to,
        SEND_LABEL,
        BattleLogMsg(PageFetched{.fid = fid, .page = page, .result = std::move(result)}));
}

} // namespace rozuz_ovezoz::plugins::battle_log
