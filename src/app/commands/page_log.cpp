/*
 * Writes messages from the page to the program's log under one target. The page's level number is
 * mapped to a log level, and the text is shortened and cleaned before it is written.
 */
#include "app/commands/page_log.hpp"

#include <string>

#include "common/log.hpp"
#include "common/utf8.hpp"

namespace keldmark_lib::commands::page_log
{

namespace
{

using command::Answer;
using common::log::Level;
using declared::Arg;
using declared::Type;

constexpr Arg LOG_ARGS[] = {
    {.key = "level", .type = Type::Integer, .min = 1, .max = 5},
    {.key = "message", .type = Type::Text},
    {.key = "location", .type = Type::Any, .required = false},
    {.key = "file", .type = Type::Any, .required = false},
    {.key = "line", .type = Type::Any, .required = false},
    {.key = "keyValues", .type = Type::Any, .required = false},
};

// The page's numbering runs the other way from the facade's.
Level level_of(std::int64_t number)
{
    // The declaration limits the number to 1 to 5, so the default branch stands for 5.
    switch (number)
    {
        case 1:
            return Level::Trace;
        case 2:
            return Level::Debug;
        case 3:
            return Level::Info;
        case 4:
            return Level::Warn;
        default:
            return Level::Error;
    }
}

Answer write_line(const declared::Call& call)
{
    const auto level = level_of(call.integer("level"));
    // Tested first so that a message below the active level isn't copied and cleaned for nothing.
    if (common::log::enabled(level, TARGET))
    {
        common::log::write(level, TARGET, shown_message(call.text("message")));
    }
    return nullptr;
}

constexpr declared::Command FACILITY[] = {
    {"plugin:log|log", declared::Needs::Nothing, LOG_ARGS, write_line},
};

} // namespace

std::string shown_message(std::string_view message)
{
    const bool cut = message.size() > MAX_MESSAGE_BYTES;
    // Cutting comes before cleaning, so the work on a huge message stays bounded.
    std::string out(common::utf8::prefix(message, MAX_MESSAGE_BYTES));
    out = common::utf8::sanitize(out);
    for (auto& byte : out)
    {
        const auto code = static_cast<unsigned char>(byte);
        // Line breaks and other control bytes become spaces, which keeps a message on one log
        // line. Bytes of multi-byte UTF-8 characters are 0x80 or higher and aren't touched.
        if (code < 0x20 || code == 0x7f)
        {
            byte = ' ';
        }
    }
    if (cut)
    {
        out += "…";
    }
    return out;
}

std::span<const declared::Command> facility_commands()
{
    return FACILITY;
}

} // namespace keldmark_lib::commands::page_log
