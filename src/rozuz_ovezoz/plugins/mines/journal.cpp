#include "rozuz_ovezoz/plugins/mines/journal.hpp"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "common/record_reader.hpp"
#include "rozuz_ovezoz/records/storage_health.hpp"

namespace rozuz_ovezoz::mine_journal
{

namespace
{

// The line's members in the entry's order, whatever order the value keeps.
std::string entry_text(const nlohmann::json& line)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const char* key : {"ts_ms", "mine_id", "level", "x", "y"})
    {
        if (const auto found = line.find(key); found != line.end())
        {
            out[key] = *found;
        }
    }
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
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
    return out.dump();
}

namespace rr = common::record_reader;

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
    return record->finish(std::move(out));
}

// One line as an entry, or none when it does not decode.
std::optional<nlohmann::ordered_json> read_entry(std::string_view line)
{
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

journal::JournalSpec& mine_journal()
{
    static journal::JournalSpec store{
        .trim_limit = TRIM_LIMIT,
        .folder = FOLDER,
        .label = LABEL,
        .kind = storage_health::StoreKind::MineJournal,
    };
    return store;
}

std::optional<std::filesystem::path> mine_journal_path(const journal::RecordPorts& ports)
{
    return journal::record_path(ports, FOLDER, journal::JOURNAL_EXTENSION);
}

std::expected<void, std::string> append_mine_journal(
    journal::JournalSpec& store,
    const journal::RecordPorts& ports,
    const nlohmann::json& line)
{
    return journal::append_journal_entry(store, ports, [&line]() -> std::expected<std::string, std::string> {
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
    const journal::RecordPorts& ports,
    std::size_t limit)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    const auto path = mine_journal_path(ports);
    if (!path)
    {
        return out;
    }
    auto text = journal::read_journal_text(*path);
    if (!text)
    {
        storage_health::report_storage_failure(
            *ports.health,
            storage_health::StoreKind::MineJournal,
            false,
            *path,
            text.error());
        return std::unexpected(journal::step_error("read journal", *path, text.error()));
    }
    // From the end back: only the lines that can be among the last `limit`
    // entries are decoded.
    const auto lines = journal::journal_lines(*text);
    std::vector<nlohmann::ordered_json> entries;
    for (auto line = lines.rbegin(); line != lines.rend() && entries.size() < limit; ++line)
    {
        if (auto entry = read_entry(*line))
        {
            entries.push_back(std::move(*entry));
        }
    }
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        out.push_back(std::move(*entry));
    }
    return out;
}

std::expected<void, std::string> clear_mine_journal(journal::JournalSpec& store, const journal::RecordPorts& ports)
{
    const auto path = mine_journal_path(ports);
    if (!path)
    {
        return {};
    }
    std::lock_guard lock(store.file_mutex);
    std::error_code error;
    std::filesystem::remove(*path, error);
    if (error && error != std::errc::no_such_file_or_directory)
    {
        return std::unexpected(fmt::format("remove journal {}: {}", path->string(), error.message()));
    }
    return {};
}

} // namespace rozuz_ovezoz::mine_journal
