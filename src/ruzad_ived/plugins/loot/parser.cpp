/*
 * Reads chat lines about loot and quest rewards into journal entries, and writes such entries as
 * JSON. A bot-search line is cut at its marker, split into segments at descriptor words outside
 * quotes, and each segment becomes at most one finding, with its weight or money amount taken from
 * the text. A quest line is split at commas and its experience rewards are added into one entry.
 * Timestamps come from the caller and are copied through unchanged. Text that does not fit is
 * dropped without an error, apart from a flag for experience rewards that could not be read.
 */
#include "ruzad_ived/plugins/loot/parser.hpp"

#include <algorithm>
#include <limits>

#include "common/utf8.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::loot::parser
{

namespace
{

struct Descriptor
{
    std::string_view word;
    FindingKind kind;
};

// The words are matched as exact bytes in this order and the first match decides the kind.
constexpr Descriptor DESCRIPTORS[] = {
    {"Вещь", FindingKind::Item},
    {"Ресурс", FindingKind::Resource},
    {"Денежные средства", FindingKind::Money},
};

constexpr std::string_view OPEN_QUOTE = "«";
constexpr std::string_view CLOSE_QUOTE = "»";

// Grams from the text in the parentheses after the name: the leading run of
// digits, ',' and '.', read as a decimal number of kilograms.
std::optional<std::uint32_t> weight_of(std::string_view after_name)
{
    const auto open = after_name.find('(');
    if (open == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto close = after_name.find(')', open + 1);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view inner = after_name.substr(open + 1, close - open - 1);
    // Reading stops at the first other character, so a unit after the number is ignored; a comma
    // is stored as a point, leaving one separator to deal with.
    std::string run;
    for (const char c : inner)
    {
        if ((c < '0' || c > '9') && c != ',' && c != '.')
        {
            break;
        }
        run += c == ',' ? '.' : c;
    }
    const auto point = run.find('.');
    // A run without digits or with two separators is no weight. "1.250,5" is refused, while ".5"
    // passes and means 500 grams.
    if (run.empty() || run == "." || (point != std::string::npos && run.find('.', point + 1) != std::string::npos))
    {
        return std::nullopt;
    }
    // Without a separator, point is npos and substr keeps the whole run.
    const std::string_view whole = std::string_view(run).substr(0, point);
    const std::string_view fraction =
        point == std::string::npos ? std::string_view() : std::string_view(run).substr(point + 1);
    constexpr std::uint64_t MAX_GRAMS = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t grams = 0;
    for (const char c : whole)
    {
        // Clamping at each digit keeps a long number from wrapping, and leaves room for the
        // multiplication by 1000 in 64 bits.
        grams = std::min<std::uint64_t>(grams * 10 + static_cast<std::uint64_t>(c - '0'), MAX_GRAMS);
    }
    grams *= 1000;
    // Three decimals of a kilogram are grams, with absent digits counted as zero: "1,25" gives 1 *
    // 1000 + 250 = 1250.
    std::uint64_t milli = 0;
    for (std::size_t i = 0; i < 3; ++i)
    {
        milli = milli * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    }
    // Halves away from zero: the fourth decimal decides.
    if (fraction.size() > 3 && fraction[3] >= '5')
    {
        // This may reach 1000, and the sum below carries it: "0.9996" gives 999 + 1 = 1000 grams.
        ++milli;
    }
    return static_cast<std::uint32_t>(std::min(grams + milli, MAX_GRAMS));
}

std::optional<Finding> money_of(const std::string& name, std::uint64_t ts_ms)
{
    LootCurrency currency = LootCurrency::Nv;
    // "NV" is looked for first, so a text holding both signs counts as Nv; one with neither is not
    // money.
    if (name.find("NV") == std::string::npos)
    {
        if (name.find('$') == std::string::npos)
        {
            return std::nullopt;
        }
        currency = LootCurrency::Dollars;
    }
    std::uint64_t amount = 0;
    bool digits = false;
    std::size_t pos = 0;
    while (pos < name.size())
    {
        const char32_t c = common::utf8::next(name, pos);
        // The first letter, separator or dollar sign ends the amount, while other characters such
        // as blanks are passed over. "1 250 NV" gives 1250, "12.50 NV" gives 12, and "$5" gives
        // nothing because it stops before a digit.
        if (c == '$' || c == ',' || c == '.' || page::text::is_alphabetic(c))
        {
            break;
        }
        if (c >= '0' && c <= '9')
        {
            digits = true;
            // A sum too large for 64 bits drops the finding; unlike the weight, it is not clamped.
            if (__builtin_mul_overflow(amount, 10, &amount) || __builtin_add_overflow(amount, c - '0', &amount))
            {
                return std::nullopt;
            }
        }
    }
    if (!digits)
    {
        // Separates a text without digits from a real amount of 0, which is kept.
        return std::nullopt;
    }
    Finding out;
    out.ts_ms = ts_ms;
    out.kind = FindingKind::Money;
    out.amount = amount;
    out.currency = currency;
    return out;
}

std::optional<Finding> read_segment(std::string_view segment, FindingKind kind, std::uint64_t ts_ms)
{
    const auto open = segment.find(OPEN_QUOTE);
    if (open == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto name_begin = open + OPEN_QUOTE.size();
    // The search starts behind the opening quote, whose length is taken in bytes because it is a
    // multi-byte UTF-8 character.
    const auto close = segment.find(CLOSE_QUOTE, name_begin);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    Finding out;
    out.ts_ms = ts_ms;
    out.kind = kind;
    out.name = std::string(segment.substr(name_begin, close - name_begin));
    if (kind == FindingKind::Money)
    {
        // For money the quoted text is the sum itself, so it is parsed and not kept as a name.
        return money_of(out.name, ts_ms);
    }
    if (kind == FindingKind::Resource)
    {
        // Just the text behind the closing quote is searched, so parentheses within the name are
        // not taken for a weight. An unreadable weight leaves the field empty but keeps the
        // finding.
        out.weight_g = weight_of(segment.substr(close + CLOSE_QUOTE.size()));
    }
    return out;
}

// These strings must stay equal to the kind names the loot totals code reads, or written lines
// would no longer parse there.
std::string_view kind_name(FindingKind kind)
{
    switch (kind)
    {
        case FindingKind::Item:
            return "item";
        case FindingKind::Resource:
            return "resource";
        case FindingKind::Money:
            return "money";
    }
    return "item";
}

} // namespace

nlohmann::ordered_json loot_entry_to_json(const LootEntry& entry)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (const auto* finding = std::get_if<Finding>(&entry))
    {
        out["ts_ms"] = finding->ts_ms;
        out["kind"] = kind_name(finding->kind);
        out["name"] = finding->name;
        // Absent optionals are left out, not written as null.
        if (finding->weight_g)
        {
            out["weight_g"] = *finding->weight_g;
        }
        if (finding->amount)
        {
            out["amount"] = *finding->amount;
        }
        // Nv is not written, which relies on the journal reader taking a missing "currency" as Nv.
        if (finding->currency == LootCurrency::Dollars)
        {
            out["currency"] = "dollars";
        }
    }
    else if (const auto* exp = std::get_if<ExpFinding>(&entry))
    {
        out["ts_ms"] = exp->ts_ms;
        out["exp"] = exp->exp;
        if (exp->earned)
        {
            out["earned"] = *exp->earned;
        }
    }
    else
    {
        const auto& quest = std::get<QuestExp>(entry);
        out["ts_ms"] = quest.ts_ms;
        out["quest_exp"] = quest.quest_exp;
    }
    return out;
}

std::vector<Finding> parse_loot_message(std::string_view body, std::uint64_t ts_ms)
{
    struct Start
    {
        std::size_t at;
        FindingKind kind;
    };

    // Collects the segment starts first, as a segment's end is known only from the next start. For
    // "Вещь «Нож», Ресурс «Руда» (1,5)" there are two starts, giving an item and a resource of
    // 1500 grams.
    std::vector<Start> starts;
    // While set, descriptor words are ignored, so an item whose name contains "Ресурс" does not
    // open a segment.
    bool quoted = false;
    std::size_t pos = 0;
    while (pos < body.size())
    {
        const std::string_view here = body.substr(pos);
        if (here.starts_with(OPEN_QUOTE))
        {
            quoted = true;
        }
        else if (here.starts_with(CLOSE_QUOTE))
        {
            quoted = false;
        }
        else if (!quoted)
        {
            for (const auto& descriptor : DESCRIPTORS)
            {
                if (here.starts_with(descriptor.word))
                {
                    starts.push_back({pos, descriptor.kind});
                    break;
                }
            }
        }
        // Steps by a whole UTF-8 character through a copy of the position.
        std::size_t next = pos;
        (void)common::utf8::next(body, next);
        pos = next;
    }
    std::vector<Finding> out;
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // The last segment runs to the end of the body. One that fails to read still ends its
        // predecessor, so its text is not mixed into a neighbour.
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1].at : body.size();
        if (auto finding = read_segment(body.substr(starts[i].at, end - starts[i].at), starts[i].kind, ts_ms))
        {
            out.push_back(std::move(*finding));
        }
    }
    return out;
}

std::vector<Finding> parse_bot_search_line(std::string_view line, std::uint64_t ts_ms)
{
    const auto at = line.find(BOT_SEARCH_MARKER);
    if (at == std::string_view::npos)
    {
        return {};
    }
    return parse_loot_message(line.substr(at + BOT_SEARCH_MARKER.size()), ts_ms);
}

std::optional<std::uint64_t> parse_quest_exp_reward(std::string_view part)
{
    std::string_view reward = page::text::trim(part);
    while (!reward.empty() && reward.back() == '.')
    {
        reward.remove_suffix(1);
    }
    constexpr std::string_view HEAD = "Опыт (";
    // The length test keeps the subtraction below from wrapping. "Опыт (250)." loses its period
    // and then leaves "250" as the digits.
    if (!reward.starts_with(HEAD) || reward.size() <= HEAD.size() || !reward.ends_with(')'))
    {
        return std::nullopt;
    }
    const auto digits = reward.substr(HEAD.size(), reward.size() - HEAD.size() - 1);
    return page::text::parse_decimal(digits, std::numeric_limits<std::uint64_t>::max());
}

QuestRead parse_quest_line(std::string_view line, std::uint64_t ts_ms)
{
    QuestRead out;
    const auto at = line.find(QUEST_MARKER);
    if (at == std::string_view::npos)
    {
        return out;
    }
    const std::string_view rewards = line.substr(at + QUEST_MARKER.size());
    std::uint64_t total = 0;
    bool counted = false;
    // Pieces that are not experience rewards are passed over, so "Опыт (100), Снежок, Опыт (50)."
    // totals 150.
    for (const auto piece : page::text::split(rewards, ','))
    {
        if (const auto value = parse_quest_exp_reward(piece))
        {
            counted = true;
            if (__builtin_add_overflow(total, *value, &total))
            {
                // The failed addition has stored a wrapped value, so the total is set to the
                // maximum.
                total = std::numeric_limits<std::uint64_t>::max();
            }
        }
    }
    // Rewards that add up to zero were read correctly but are worth no entry, so neither the entry
    // nor the flag is set.
    if (counted && total > 0)
    {
        out.entry = QuestExp{ts_ms, total};
    }
    else if (!counted && rewards.find("Опыт (") != std::string_view::npos)
    {
        out.unreadable = true;
    }
    return out;
}

} // namespace ruzad_ived::plugins::loot::parser
