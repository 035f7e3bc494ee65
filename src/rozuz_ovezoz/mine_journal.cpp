/*
 * Turns a mine record into one line of JSON text and appends it through the shared journal code.
 * The caller passes the store to append to; mine_journal() supplies the process-wide one.
 */
#include "rozuz_ovezoz/mine_journal.hpp"

namespace rozuz_ovezoz::mine_journal
{

namespace
{

// The line's members in the entry's order, whatever order the value keeps.
std::string entry_text(const nlohmann::json& line)
{
    // Plain nlohmann::json sorts its keys by name, so an ordered object is filled in the wanted
    // order. Keys that are missing are skipped, not written as null: {"y":2,"ts_ms":5,"x":1}
    // becomes {"ts_ms":5,"x":1,"y":2,"findings":[]}.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const char* key : {"ts_ms", "mine_id", "level", "x", "y"})
    {
        if (const auto found = line.find(key); found != line.end())
        {
            out[key] = *found;
        }
    }
    // The array is written even when the input has none or holds another type there. An element
    // that is not an object still yields an empty {}, so the count of findings is kept.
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
        // dump() throws on text that is not valid UTF-8; the exception becomes the error value
        // here.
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

} // namespace rozuz_ovezoz::mine_journal
