/*
 * Lets a test run the chat pipeline on scripted inputs and then look at what it read, sent and
 * asked for. The fixture owns the stores and hands out ports that point back to it, so a test
 * changes a field, calls the pipeline with fresh ports and checks the recorded vectors or events.
 * Stored state lives in the fixture and not in the ports, and therefore carries over from one call
 * to the next within a test.
 */
#pragma once

// Pipeline ports over a record fixture: settings the test sets, a server
// clock it sets, a wall clock it moves, a clan-war status it scripts, and
// records of what went to the battle log and the chat notices.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/record_fixture.hpp"

namespace test_support
{

// Answers from the verdicts a test has put in and records the calls made. Resolving a nick never
// adds a verdict, so a test has to fill in verdicts itself.
class ScriptedClanWars final : public rozuz_ovezoz::plugins::chat::pipeline::ClanWarStatus
{
public:
    using BossVerdict = rozuz_ovezoz::plugins::chat::pipeline::BossVerdict;

    std::optional<BossVerdict> verdict(std::string_view nick) override
    {
        auto it = verdicts.find(std::string(nick));
        return it == verdicts.end() ? std::nullopt : std::optional(it->second);
    }

    bool begin_resolution(std::string_view nick) override
    {
        // The insert succeeds just for a nick not yet in the set, so the first call returns true
        // and a repeat returns false. No method here removes a nick, so it stays in flight until
        // the test erases it.
        return inflight.insert(std::string(nick)).second;
    }

    void resolve(std::string nick) override
    {
        resolved.push_back(std::move(nick));
    }

    void emit_status(std::string_view nick, const BossVerdict&) override
    {
        // Only the nick is kept; the verdict passed in is ignored.
        emitted.emplace_back(nick);
    }

    std::map<std::string, BossVerdict> verdicts;
    std::set<std::string> inflight;
    std::vector<std::string> resolved;
    std::vector<std::string> emitted;
};

struct PipelineFixture
{
    PipelineFixture()
    {
        // The character name becomes part of the record paths, which is why tests read files such
        // as data/trade/Tor1.jsonl.
        records.set_cookie("Tor1");
    }

    // The lambdas capture this, so the fixture must outlive the ports and stay at the same
    // address. Each call builds new ports around the same lines, battle and clan_wars objects.
    rozuz_ovezoz::plugins::chat::pipeline::PipelinePorts ports()
    {
        namespace pipeline = rozuz_ovezoz::plugins::chat::pipeline;
        return pipeline::PipelinePorts{
            .records = records.ports,
            .lines = lines,
            .battle_journal = battle,
            .player_setting =
                [this](std::string_view section, std::string_view key) { return read(player, section, key); },
            .global_setting =
                [this](std::string_view section, std::string_view key) { return read(global, section, key); },
            .server_ms_of_day = [this] { return ms_of_day; },
            .now_ms = [this] { return now; },
            .send_fight_exp =
                [this](rozuz_ovezoz::plugins::battle_log::FightExp message) {
                    fight_exps.push_back(std::move(message));
                },
            .chat_notices =
                [this](const pipeline::ChatBatch& batch, bool backlog) {
                    // Keeps the size of the batch and the backlog flag, not the lines, so a test
                    // can tell how many lines were left after filtering.
                    notices.push_back({batch.size(), backlog});
                },
            .clan_wars = clan_wars,
        };
    }

    std::optional<nlohmann::json> read(const nlohmann::json& document, std::string_view section, std::string_view key)
    {
        // The read is noted before the lookup, so a missing setting is counted too. Player and
        // global reads look the same in this list, for example "trade.enabled".
        reads.push_back(std::string(section) + "." + std::string(key));
        const auto it = document.find(std::string(section));
        // A missing section, a section that is not an object and a missing key all give nullopt,
        // so a test can leave settings out to get the defaults.
        if (it == document.end() || !it->is_object() || !it->contains(std::string(key)))
        {
            return std::nullopt;
        }
        return it->at(std::string(key));
    }

    // Returns copies in the order in which the events were sent.
    [[nodiscard]] std::vector<RecordedEvent> events_named(std::string_view name) const
    {
        std::vector<RecordedEvent> out;
        for (auto& event : records.sink->events())
        {
            if (event.name == name)
            {
                out.push_back(event);
            }
        }
        return out;
    }

    RecordFixture records;
    std::shared_ptr<rozuz_ovezoz::plugins::chat::ChatLinesRecord> lines =
        std::make_shared<rozuz_ovezoz::plugins::chat::ChatLinesRecord>();
    std::shared_ptr<rozuz_ovezoz::plugins::battle_log::journal::BattleJournalStore> battle =
        std::make_shared<rozuz_ovezoz::plugins::battle_log::journal::BattleJournalStore>();
    std::shared_ptr<ScriptedClanWars> clan_wars = std::make_shared<ScriptedClanWars>();
    nlohmann::json player = nlohmann::json::object();
    nlohmann::json global = nlohmann::json::object();
    // Empty means that the server clock is not known yet; tests set it to milliseconds since the
    // game's midnight.
    std::optional<std::uint32_t> ms_of_day;
    // 2025-02-01T00:00Z.
    std::uint64_t now = 1'738'368'000'000;
    std::vector<std::string> reads;
    std::vector<rozuz_ovezoz::plugins::battle_log::FightExp> fight_exps;
    std::vector<std::pair<std::size_t, bool>> notices;
};

} // namespace test_support
