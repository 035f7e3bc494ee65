#pragma once

// The one logging facade. A record has a target (a module path such as
// "rozuz_ovezoz::event_sender"), a level and a text. A level filter per target
// prefix decides what is written; sinks receive what passes.
//
// Thread: any. Sinks are called under the facade's lock, one record at a time.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace common::log
{

enum class Level
{
    Error = 1,
    Warn,
    Info,
    Debug,
    Trace,
};

// The most verbose level a target writes; Off writes nothing.
enum class LevelFilter
{
    Off = 0,
    Error,
    Warn,
    Info,
    Debug,
    Trace,
};

[[nodiscard]] std::string_view level_name(Level level); // "ERROR", "WARN", "INFO", "DEBUG", "TRACE"
[[nodiscard]] std::optional<LevelFilter> parse_level_filter(std::string_view text);

struct Record
{
    Level level;
    std::string target;
    std::string text;

    bool operator==(const Record&) const = default;
};

class Sink
{
public:
    virtual ~Sink() = default;
    virtual void write(const Record& record) = 0;
};

// Per-target filters, the longest matching prefix winning. A prefix matches a
// target equal to it or beginning with it followed by "::".
struct Filters
{
    LevelFilter fallback = LevelFilter::Info;
    std::vector<std::pair<std::string, LevelFilter>> targets;

    [[nodiscard]] LevelFilter for_target(std::string_view target) const;
};

// The application's filters: the window manager, connection pool and cookie
// store at Info, the HTTP connector off, and the three own libraries at Debug.
[[nodiscard]] Filters default_filters();

void set_filters(Filters filters);
[[nodiscard]] Filters filters();

void add_sink(std::shared_ptr<Sink> sink);
void remove_sink(const std::shared_ptr<Sink>& sink);

[[nodiscard]] bool enabled(Level level, std::string_view target);

// Writes one record to every sink, if the target's filter lets the level through.
void write(Level level, std::string_view target, std::string text);

template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    if (enabled(level, target))
    {
        write(level, target, fmt::format(format, std::forward<A>(args)...));
    }
}

template <class... A>
void error(std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    log(Level::Error, target, format, std::forward<A>(args)...);
}

template <class... A>
void warn(std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    log(Level::Warn, target, format, std::forward<A>(args)...);
}

template <class... A>
void info(std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    log(Level::Info, target, format, std::forward<A>(args)...);
}

template <class... A>
void debug(std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    log(Level::Debug, target, format, std::forward<A>(args)...);
}

template <class... A>
void trace(std::string_view target, fmt::format_string<A...> format, A&&... args)
{
    log(Level::Trace, target, format, std::forward<A>(args)...);
}

// Keeps every record written while it lives, for tests to assert exact lines.
// Installing one also lets every level through for targets without a filter of
// their own, so tests see debug lines; the previous filters come back when it goes.
class CaptureSink final : public Sink
{
public:
    void write(const Record& record) override;

    [[nodiscard]] std::vector<Record> records() const;
    // Records of one target only.
    [[nodiscard]] std::vector<Record> records_for(std::string_view target) const;
    // "LEVEL target: text" per record, for readable assertions.
    [[nodiscard]] std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

class ScopedCapture
{
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    CaptureSink& sink()
    {
        return *sink_;
    }

    [[nodiscard]] std::vector<Record> records() const
    {
        return sink_->records();
    }

    [[nodiscard]] std::vector<std::string> lines() const
    {
        return sink_->lines();
    }

private:
    std::shared_ptr<CaptureSink> sink_;
    Filters saved_;
};

} // namespace common::log
