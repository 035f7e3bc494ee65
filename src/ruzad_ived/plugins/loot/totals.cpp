/*
 * Reads journal lines back into loot entries, folds them into running totals and writes those
 * totals as JSON. A line is parsed once and then tried against the three record shapes in turn
 * until one accepts it. Folding is additive and saturating, and the start time is a minimum, so
 * entries may be folded in any order. Folding the same entry twice counts it twice.
 */
#include "ruzad_ived/plugins/loot/totals.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "common/record_reader.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::loot::totals
{

namespace
{

namespace rr = common::record_reader;
using parser::ExpFinding;
using parser::Finding;
using parser::FindingKind;
using parser::LootCurrency;
using parser::QuestExp;

// The fields each shape knows. A field added to the writer of loot entries needs its name here and
// a read in the matching function below.
constexpr std::string_view FINDING_FIELDS[] = {"ts_ms", "kind", "name", "weight_g", "amount", "nv", "currency"};
constexpr std::string_view EXP_FIELDS[] = {"ts_ms", "exp", "earned"};
constexpr std::string_view QUEST_FIELDS[] = {"ts_ms", "quest_exp"};

constexpr rr::EnumName<FindingKind> KIND_NAMES[] = {
    {"item", FindingKind::Item},
    {"resource", FindingKind::Resource},
    {"money", FindingKind::Money},
};
constexpr rr::EnumName<LootCurrency> CURRENCY_NAMES[] = {
    {"nv", LootCurrency::Nv},
    {"dollars", LootCurrency::Dollars},
};

// Wraps the table lookup in the one-argument form that the record's field readers take.
rr::Result<FindingKind> read_kind(const nlohmann::json& value)
{
    return rr::read_enum<FindingKind>(value, KIND_NAMES);
}

rr::Result<LootCurrency> read_currency(const nlohmann::json& value)
{
    return rr::read_enum<LootCurrency>(value, CURRENCY_NAMES);
}

std::optional<Finding> read_finding(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, FINDING_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    // The values taken here count only once finish accepts the record; until then they must not be
    // used.
    Finding out;
    out.ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>);
    out.kind = record->required("kind", read_kind);
    out.name = record->required("name", rr::read_text);
    out.weight_g = record->optional("weight_g", rr::read_integer<std::uint32_t>);
    // "nv" is the older name of "amount"; a line may not carry both.
    if (record->find("amount") != nullptr && record->find("nv") != nullptr)
    {
        return std::nullopt;
    }
    // Lines with "nv" land in the same field, and a line with neither name leaves the amount
    // empty.
    out.amount = record->find("amount") != nullptr ? record->optional("amount", rr::read_integer<std::uint64_t>)
                                                   : record->optional("nv", rr::read_integer<std::uint64_t>);
    // The writer omits the currency for Nv, so a missing field has to mean Nv.
    out.currency = record->or_default("currency", read_currency, LootCurrency::Nv);
    auto built = record->finish(std::move(out));
    if (!built)
    {
        return std::nullopt;
    }
    return std::move(*built);
}

std::optional<ExpFinding> read_exp(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, EXP_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    ExpFinding out;
    out.ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>);
    out.exp = record->required("exp", rr::read_integer<std::uint64_t>);
    out.earned = record->optional("earned", rr::read_integer<std::uint64_t>);
    auto built = record->finish(std::move(out));
    if (!built)
    {
        return std::nullopt;
    }
    return *built;
}

std::optional<QuestExp> read_quest(const nlohmann::json& value)
{
    auto record = rr::Record::open(value, QUEST_FIELDS);
    if (!record)
    {
        return std::nullopt;
    }
    QuestExp out;
    out.ts_ms = record->required("ts_ms", rr::read_integer<std::uint64_t>);
    out.quest_exp = record->required("quest_exp", rr::read_integer<std::uint64_t>);
    auto built = record->finish(out);
    if (!built)
    {
        return std::nullopt;
    }
    return *built;
}

// Works for any entry because all three alternatives have a ts_ms member; a new alternative
// without one would not compile.
std::uint64_t stamp_of(const LootEntry& entry)
{
    return std::visit([](const auto& e) { return e.ts_ms; }, entry);
}

} // namespace

std::expected<LootEntry, std::string> parse_loot_entry(std::string_view line)
{
    // Text that is not valid JSON reports the parser's own message, while valid JSON of no known
    // shape reports NO_SHAPE_TEXT.
    auto value = rr::parse_strict(line);
    if (!value)
    {
        return std::unexpected(std::move(value.error().message));
    }
    // The shapes carry no tag, so only the object form can tell them apart.
    if (value->is_object())
    {
        // Why a shape refused the object is not kept; refusal just moves on to the next one.
        if (auto finding = read_finding(*value))
        {
            return LootEntry(std::move(*finding));
        }
        if (auto exp = read_exp(*value))
        {
            return LootEntry(*exp);
        }
        if (auto quest = read_quest(*value))
        {
            return LootEntry(*quest);
        }
    }
    return std::unexpected(std::string(NO_SHAPE_TEXT));
}

void fold_loot_entry(LootTotals& totals, const LootEntry& entry)
{
    const std::uint64_t ts = stamp_of(entry);
    // Keeps the earliest timestamp, so an older entry folded later still moves the start back.
    if (!totals.started_ts_ms || *totals.started_ts_ms > ts)
    {
        totals.started_ts_ms = ts;
    }
    if (const auto* quest = std::get_if<QuestExp>(&entry))
    {
        page::util::add_saturating(totals.quest_exp, quest->quest_exp);
        // Leaving here keeps quest experience out of the findings count and the other experience
        // sums.
        return;
    }
    if (const auto* exp = std::get_if<ExpFinding>(&entry))
    {
        page::util::add_saturating(totals.exp, exp->exp);
        // An entry without "earned" counts in full. With exp 500 and earned 300 the sums grow by
        // 500 and 300; without earned, both grow by 500.
        page::util::add_saturating(totals.exp_earned, exp->earned.value_or(exp->exp));
        return;
    }
    const auto& finding = std::get<Finding>(entry);
    // Money findings are counted too, so this number can exceed the sum of the item tallies.
    page::util::add_saturating(totals.count, 1);
    if (finding.kind == FindingKind::Money)
    {
        // The currency picks which sum grows. A money entry without an amount adds 0 but has
        // already been counted.
        page::util::add_saturating(
            finding.currency == LootCurrency::Dollars ? totals.dollars : totals.nv,
            finding.amount.value_or(0));
        return;
    }
    // Tallies are keyed by name alone, so an item and a resource of the same name share one.
    auto& tally = totals.items[finding.name];
    page::util::add_saturating(tally.count, 1);
    // A finding without a weight raises the count and leaves the weight as it was.
    page::util::add_saturating(tally.weight_g, finding.weight_g.value_or(0));
}

nlohmann::ordered_json loot_totals_to_json(const LootTotals& totals)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The key is missing until something has been folded, which tells "no entries yet" apart from
    // a start time of 0.
    if (totals.started_ts_ms)
    {
        out["started_ts_ms"] = *totals.started_ts_ms;
    }
    out["exp"] = totals.exp;
    out["exp_earned"] = totals.exp_earned;
    out["quest_exp"] = totals.quest_exp;
    out["nv"] = totals.nv;
    out["dollars"] = totals.dollars;
    out["count"] = totals.count;
    // Created as an object up front, so totals without items give {} and not null.
    nlohmann::ordered_json items = nlohmann::ordered_json::object();
    for (const auto& [name, tally] : totals.items)
    {
        items[name] = nlohmann::ordered_json{{"count", tally.count}, {"weight_g", tally.weight_g}};
    }
    out["items"] = std::move(items);
    return out;
}

} // namespace ruzad_ived::plugins::loot::totals
