/*
 * Passes log records to registered sinks after filtering them by level and target. Filters and
 * sinks live in one process-wide object, and a single mutex guards each read, change and delivery.
 * A record is dropped unless its level passes the filter with the longest matching target prefix,
 * or the fallback when none matches. A capturing sink keeps records in memory, and a scoped guard
 * installs one and widens the fallback for its lifetime.
 */
#include "common/log.hpp"

#include <algorithm>
#include <mutex>

namespace common::log
{

namespace
{

struct Facade
{
    std::mutex mutex;
    Filters filters = default_filters();
    std::vector<std::shared_ptr<Sink>> sinks;
};

// Never destroyed: tasks joined at exit (handed over, or still ending) may
// still log while the process's statics go.
Facade& facade()
{
    static Facade* instance = new Facade;
    return *instance;
}

bool prefix_matches(std::string_view prefix, std::string_view target)
{
    if (!target.starts_with(prefix))
    {
        return false;
    }
    // A prefix ends on a whole segment: `a::b` covers `a::b` and `a::b::c`, but not `a::bc`.
    return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

} // namespace

std::string_view level_name(Level level)
{
    switch (level)
    {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
    }
    return "INFO";
}

std::optional<LevelFilter> parse_level_filter(std::string_view text)
{
    std::string lower(text);
    // Taking `unsigned char` keeps bytes above 127 from reaching `tolower` as negative values,
    // which is undefined.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "off")
        return LevelFilter::Off;
    if (lower == "error")
        return LevelFilter::Error;
    if (lower == "warn")
        return LevelFilter::Warn;
    if (lower == "info")
        return LevelFilter::Info;
    if (lower == "debug")
        return LevelFilter::Debug;
    if (lower == "trace")
        return LevelFilter::Trace;
    return std::nullopt;
}

LevelFilter Filters::for_target(std::string_view target) const
{
    LevelFilter found = fallback;
    std::size_t longest = 0;
    bool any = false;
    for (const auto& [prefix, filter] : targets)
    {
        // The longest prefix wins wherever it stands in the list, and the later of two equal ones.
        // With the defaults, `rozuz_ovezoz::cookie_store` gets Info: its own entry has 26
        // characters, so the later 12-character `rozuz_ovezoz` entry doesn't replace it.
        if (prefix_matches(prefix, target) && (!any || prefix.size() >= longest))
        {
            found = filter;
            longest = prefix.size();
            any = true;
        }
    }
    return found;
}

Filters default_filters()
{
    return Filters{
        .fallback = LevelFilter::Info,
        .targets = {
            {"platform::window", LevelFilter::Info},
            {"platform::http::connector", LevelFilter::Off},
            {"platform::http::pool", LevelFilter::Info},
            {"rozuz_ovezoz::cookie_store", LevelFilter::Info},
            {"ruzad_ived", LevelFilter::Debug},
            {"rozuz_ovezoz", LevelFilter::Debug},
            {"keldmark_lib", LevelFilter::Debug},
        }};
}

void set_filters(Filters filters)
{
    std::lock_guard lock(facade().mutex);
    facade().filters = std::move(filters);
}

Filters filters()
{
    std::lock_guard lock(facade().mutex);
    return facade().filters;
}

void add_sink(std::shared_ptr<Sink> sink)
{
    std::lock_guard lock(facade().mutex);
    facade().sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink)
{
    std::lock_guard lock(facade().mutex);
    // Removes every entry for this sink, so one added twice is gone after a single call.
    std::erase(facade().sinks, sink);
}

bool enabled(Level level, std::string_view target)
{
    std::lock_guard lock(facade().mutex);
    // The cast comparison needs both enums to share one scale on which a larger number is more
    // verbose. Without a sink the answer is false whatever the filters say.
    return static_cast<int>(level) <= static_cast<int>(facade().filters.for_target(target)) && !facade().sinks.empty();
}

void write(Level level, std::string_view target, std::string text)
{
    Record record{level, std::string(target), std::move(text)};
    std::lock_guard lock(facade().mutex);
    // The filter is applied here too, so a caller need not ask `enabled` first.
    if (static_cast<int>(level) > static_cast<int>(facade().filters.for_target(target)))
    {
        return;
    }
    for (const auto& sink : facade().sinks)
    {
        // Sinks run with the facade's mutex held, so all of them see records in the same order,
        // and none is still being written to once `remove_sink` returns. A sink must not log or
        // change filters from here: the mutex is not recursive.
        sink->write(record);
    }
}

void CaptureSink::write(const Record& record)
{
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

std::vector<Record> CaptureSink::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<Record> CaptureSink::records_for(std::string_view target) const
{
    std::lock_guard lock(mutex_);
    std::vector<Record> out;
    // Matches the exact target, not a prefix as the filters do.
    std::ranges::copy_if(records_, std::back_inserter(out), [&](const Record& r) { return r.target == target; });
    return out;
}

std::vector<std::string> CaptureSink::lines() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(records_.size());
    for (const Record& r : records_)
    {
        out.push_back(fmt::format("{} {}: {}", level_name(r.level), r.target, r.text));
    }
    return out;
}

void CaptureSink::clear()
{
    std::lock_guard lock(mutex_);
    records_.clear();
}

ScopedCapture::ScopedCapture()
    : sink_(std::make_shared<CaptureSink>())
    , saved_(filters())
{
    Filters open = saved_;
    // Only the fallback is widened. Targets with an entry of their own keep its level, so
    // `platform::http::connector` stays off under the defaults.
    open.fallback = LevelFilter::Trace;
    set_filters(std::move(open));
    add_sink(sink_);
}

ScopedCapture::~ScopedCapture()
{
    remove_sink(sink_);
    // Puts back the whole snapshot, discarding filters set during the capture; overlapping
    // captures must therefore end in reverse order.
    set_filters(saved_);
}

} // namespace common::log
