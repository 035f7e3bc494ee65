/*
 * Turns one dig into one compact JSON line of the character's journal file and reads the newest
 * lines back as entries. Appending fixes the member order; reading first tries a byte-exact reader
 * for that form, then a full JSON reader for the rest. Reading and clearing both find the file
 * through mine_journal_path and treat a missing path as nothing to do. Clearing holds the mutex of
 * the spec it is given; reading takes no lock.
 */
#include "rozuz_ovezoz/plugins/mines/journal.hpp"

#include <limits>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "common/record_reader.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace rozuz_ovezoz::plugins::mines::journal
{

namespace
{

// The line's members in the entry's order, whatever order the value keeps.
std::string entry_text(const nlohmann::json& line)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Walking a fixed key list rather than the value gives the order, and members outside the list
    // are left out; a listed member that is missing is skipped, not written as null.
    for (const char* key : {"ts_ms", "mine_id", "level", "x", "y"})
    {
        if (const auto found = line.find(key); found != line.end())
        {
            out[key] = *found;
        }
    }
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    // A missing or non-array value still yields "findings":[], so a dig that found nothing and one
    // without the member look alike in the file.
    if (const auto found = line.find("findings"); found != line.end() && found->is_array())
    {
        for (const auto& finding : *found)
        {
            nlohmann::ordered_json item = nlohmann::ordered_json::object();
            for (const char* key : {"name", "amount"})
            {
                if (finding.is_object() && finding.contains(key))
                {
                    item[key] = finding[key];
                }
            }
            findings.push_back(std::move(item));
        }
    }
    out["findings"] = std::move(findings);
    // Without an indent argument dump writes no white space or line breaks, which keeps an entry
    // on one line. It throws on text that is not valid UTF-8, and append_mine_journal turns that
    // into an error result.
    return out.dump();
}

namespace rr = common::record_reader;

// These names, the keys in entry_text and the literals in WrittenEntry describe one format and
// have to change together.
constexpr std::string_view ENTRY_FIELDS[] = {"ts_ms", "mine_id", "level", "x", "y", "findings"};
constexpr std::string_view FINDING_FIELDS[] = {"name", "amount"};

rr::Result<nlohmann::ordered_json> read_finding(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, FINDING_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = record->required("name", rr::read_text);
    out["amount"] = record->required("amount", rr::read_text);
    // The fields go in unchecked above; finish gives the verdict on the record, so out is not to
    // be used before it.
    return record->finish(std::move(out));
}

// The writer's own form of a line, read without building a JSON value
// first: the members in the writer's order, no white space, plain decimal
// numbers and strings without escapes. Anything else answers none and goes
// to the full reader, which makes the same entry of every line this takes.
// The line is valid UTF-8 already.
class WrittenEntry
{
public:
    explicit WrittenEntry(std::string_view text)
        : rest_(text)
    {}

    std::optional<nlohmann::ordered_json> read()
    {
        std::uint64_t ts = 0;
        std::uint64_t small[4] = {};
        // The literals spell the bytes entry_text dumps, order included. A failed step may leave
        // rest_ half consumed, so an instance is good for one read; read_entry gives the full
        // reader the original line.
        if (!eat("{\"ts_ms\":") || !number(std::numeric_limits<std::uint64_t>::max(), ts) || !eat(",\"mine_id\":") ||
            !number(UINT8_MAX, small[0]) || !eat(",\"level\":") || !number(UINT8_MAX, small[1]) || !eat(",\"x\":") ||
            !number(UINT8_MAX, small[2]) || !eat(",\"y\":") || !number(UINT8_MAX, small[3]) || !eat(",\"findings\":["))
        {
            return std::nullopt;
        }
        nlohmann::ordered_json findings = nlohmann::ordered_json::array();
        if (!eat("]"))
        {
            // A comma commits to another finding, so a list with a trailing comma fails here on
            // the missing brace.
            do
            {
                std::string_view name;
                std::string_view amount;
                if (!eat("{\"name\":") || !text(name) || !eat(",\"amount\":") || !text(amount) || !eat("}"))
                {
                    return std::nullopt;
                }
                nlohmann::ordered_json finding = nlohmann::ordered_json::object();
                finding["name"] = name;
                finding["amount"] = amount;
                findings.push_back(std::move(finding));
            } while (eat(","));
            if (!eat("]"))
            {
                return std::nullopt;
            }
        }
        // Bytes after the closing brace disqualify the line, even a single space or a carriage
        // return.
        if (!eat("}") || !rest_.empty())
        {
            return std::nullopt;
        }
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        out["ts_ms"] = ts;
        out["mine_id"] = static_cast<std::uint8_t>(small[0]);
        out["level"] = static_cast<std::uint8_t>(small[1]);
        out["x"] = static_cast<std::uint8_t>(small[2]);
        out["y"] = static_cast<std::uint8_t>(small[3]);
        out["findings"] = std::move(findings);
        return out;
    }

private:
    bool eat(std::string_view literal)
    {
        if (!rest_.starts_with(literal))
        {
            return false;
        }
        rest_.remove_prefix(literal.size());
        return true;
    }

    // Up to nineteen digits, no leading zero, at most `max`, and no
    // fraction or exponent after them.
    bool number(std::uint64_t max, std::uint64_t& out)
    {
        constexpr std::size_t MAX_DIGITS = 19;
        std::size_t digits = 0;
        std::uint64_t value = 0;
        // The loop may take a twentieth digit, where value can wrap, but the digit count then
        // rejects the number before value is looked at. A 20-digit ts_ms can still fit 64 bits and
        // is left to the full reader.
        while (digits < rest_.size() && digits <= MAX_DIGITS && rest_[digits] >= '0' && rest_[digits] <= '9')
        {
            value = value * 10 + static_cast<std::uint64_t>(rest_[digits] - '0');
            ++digits;
        }
        // With max 255, "0" and "255" pass while "007" and "256" fail. For "1.5" the 1 is taken
        // and the caller's next eat fails on the point.
        if (digits == 0 || digits > MAX_DIGITS || (digits > 1 && rest_[0] == '0') || value > max)
        {
            return false;
        }
        rest_.remove_prefix(digits);
        out = value;
        return true;
    }

    // A string up to its closing quote, with no escape or control byte.
    bool text(std::string_view& out)
    {
        if (!eat("\""))
        {
            return false;
        }
        std::size_t i = 0;
        while (i < rest_.size() && rest_[i] != '"')
        {
            // An escape would need decoding, and out is a plain view into the line, so such
            // strings are left to the full reader.
            if (rest_[i] == '\\' || static_cast<unsigned char>(rest_[i]) < 0x20)
            {
                return false;
            }
            ++i;
        }
        if (i == rest_.size())
        {
            return false;
        }
        out = rest_.substr(0, i);
        rest_.remove_prefix(i + 1);
        return true;
    }

    std::string_view rest_;
};

// One line as an entry, or none when it does not decode.
std::optional<nlohmann::ordered_json> read_entry(std::string_view line)
{
    if (auto written = WrittenEntry(line).read())
    {
        return written;
    }
    auto value = rr::parse_strict(line);
    if (!value)
    {
        return std::nullopt;
    }
    auto record = rr::Record::open(*value, ENTRY_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ts_ms"] = record->required("ts_ms", rr::read_integer<std::uint64_t>);
    for (const char* key : {"mine_id", "level", "x", "y"})
    {
        out[key] = record->required(key, rr::read_integer<std::uint8_t>);
    }
    out["findings"] = record->required("findings", rr::list_of(read_finding));
    auto done = record->finish(std::move(out));
    if (!done)
    {
        return std::nullopt;
    }
    return std::move(*done);
}

} // namespace

// The spec owns file_mutex, so callers have to share this reference. The local static is set up
// once, on the first call, even with several threads calling.
rozuz_ovezoz::records::journal::JournalSpec& mine_journal()
{
    static rozuz_ovezoz::records::journal::JournalSpec store{
        .trim_limit = TRIM_LIMIT,
        .folder = FOLDER,
        .label = LABEL,
        .kind = rozuz_ovezoz::records::storage_health::StoreKind::MineJournal,
    };
    return store;
}

std::optional<std::filesystem::path> mine_journal_path(const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    return rozuz_ovezoz::records::journal::record_path(
        ports,
        FOLDER,
        rozuz_ovezoz::records::journal::JOURNAL_EXTENSION);
}

std::expected<void, std::string> append_mine_journal(
    rozuz_ovezoz::records::journal::JournalSpec& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    const nlohmann::json& line)
{
    return rozuz_ovezoz::records::journal::append_journal_entry(
        store,
        ports,
        [&line]() -> std::expected<std::string, std::string> {
            try
            {
                return entry_text(line);
            }
            catch (const nlohmann::json::exception& error)
            {
                return std::unexpected(std::string(error.what()));
            }
        });
}

std::expected<nlohmann::ordered_json, std::string> read_mine_journal(
    const rozuz_ovezoz::records::journal::RecordPorts& ports,
    std::size_t limit)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    const auto path = mine_journal_path(ports);
    if (!path)
    {
        return out;
    }
    auto text = rozuz_ovezoz::records::journal::read_journal_bytes(*path);
    if (!text)
    {
        rozuz_ovezoz::records::storage_health::report_storage_failure(
            *ports.health,
            rozuz_ovezoz::records::storage_health::StoreKind::MineJournal,
            false,
            *path,
            text.error());
        return std::unexpected(rozuz_ovezoz::records::journal::step_error("read journal", *path, text.error()));
    }
    // From the end back: only the lines that can be among the last `limit`
    // entries are checked and decoded.
    std::vector<nlohmann::ordered_json> entries;
    // The callback below adds an entry before it compares, so a limit of 0 would let one through
    // without this return.
    if (limit == 0)
    {
        return out;
    }
    rozuz_ovezoz::records::journal::for_each_journal_line_backwards(*text, [&](std::string_view line) {
        // Invalid UTF-8 is repaired first, since WrittenEntry expects valid text. The repaired
        // string is a temporary, which works because an entry holds copies, not views.
        auto entry = common::utf8::is_valid(line) ? read_entry(line) : read_entry(common::utf8::sanitize(line));
        if (entry)
        {
            entries.push_back(std::move(*entry));
        }
        // Counts decoded entries, not lines: with limit 2 and a broken last line, the two good
        // lines before it are returned.
        return entries.size() < limit;
    });
    // Entries were gathered newest first, so the reverse walk restores file order.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        out.push_back(std::move(*entry));
    }
    return out;
}

std::expected<void, std::string> clear_mine_journal(
    rozuz_ovezoz::records::journal::JournalSpec& store,
    const rozuz_ovezoz::records::journal::RecordPorts& ports)
{
    const auto path = mine_journal_path(ports);
    if (!path)
    {
        return {};
    }
    // Keeps the removal from falling in the middle of another change made under the same store's
    // mutex.
    std::lock_guard lock(store.file_mutex);
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected(fmt::format("remove journal {}: {}", path->string(), error.message()));
    }
    return {};
}

} // namespace rozuz_ovezoz::plugins::mines::journal
