#include "common/literal_set.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include <hs.h>

namespace common
{

namespace
{

// The matcher takes a length that fits an unsigned int; a longer text is
// read in pieces that overlap by a literal's length less one.
constexpr std::size_t LONGEST_PIECE = std::size_t{1} << 30;
// The distribution's matcher can miss a place that ends in the last few
// dozen bytes of a scanned piece past 64 bytes, at some alignments of the
// text; a scan looks through that many bytes plainly as well.
constexpr std::size_t MATCHER_TAIL = 64;

// Ranges up to this long are walked with the pair table instead.
constexpr std::size_t SHORT_RANGE = 512;

// Recurring literals dropped once found, at most: one matcher is kept for
// each set of them.
constexpr std::size_t MOST_DROPPED = 5;

std::atomic<std::uint64_t> next_database_id{1};

// One scratch space per thread, grown to fit every database the thread
// has searched with.
struct ThreadScratch
{
    hs_scratch_t* scratch = nullptr;
    std::vector<std::uint64_t> fitted;

    ThreadScratch() = default;
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    ~ThreadScratch()
    {
        if (scratch != nullptr)
        {
            hs_free_scratch(scratch);
        }
    }
};

struct Hits
{
    std::span<std::size_t> first;
    const std::vector<std::string>* literals;
    std::size_t lowest;
    // Offset of the piece in the text, and the end of the starts that count.
    std::size_t base;
    std::size_t limit;
    std::size_t* remaining;
    // Per literal: its bit among the recurring literals dropped once found.
    const std::vector<unsigned>* bits;
    // The recurring literals the matcher leaves out; the one whose first
    // place this piece found (the scan stops there to go on without it),
    // and where that place ends.
    unsigned without = 0;
    unsigned dropped = 0;
    std::size_t dropped_end = 0;
};

int on_match(unsigned int id, unsigned long long /*from*/, unsigned long long to, unsigned int /*flags*/, void* context)
{
    auto& hits = *static_cast<Hits*>(context);
    const std::size_t index = id;
    const std::size_t start = hits.base + static_cast<std::size_t>(to) - (*hits.literals)[index].size();
    if (index < hits.lowest || start >= hits.limit || start >= hits.first[index])
    {
        return 0;
    }
    const bool was_missing = hits.first[index] == LiteralSet::NPOS;
    hits.first[index] = start;
    if (was_missing && hits.remaining != nullptr && --*hits.remaining == 0)
    {
        return 1;
    }
    // Places come in order of their end, so a recurring literal has its
    // first place here: its later ones only cost the search time.
    if (const unsigned bit = (*hits.bits)[index]; bit != 0 && (hits.without & bit) == 0)
    {
        hits.dropped = bit;
        hits.dropped_end = hits.base + static_cast<std::size_t>(to);
        return 1;
    }
    return 0;
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t find_from(std::string_view text, std::string_view literal, std::size_t from, bool caseless)
{
    if (!caseless)
    {
        return text.find(literal, from);
    }
    for (std::size_t at = from; at < text.size() && text.size() - at >= literal.size(); ++at)
    {
        if (std::ranges::equal(text.substr(at, literal.size()), literal, {}, lower, lower))
        {
            return at;
        }
    }
    return LiteralSet::NPOS;
}

struct Places
{
    const std::vector<std::string>* literals;
    void (*on_place)(std::size_t, std::size_t, void*);
    void* context;
    std::size_t base;
    // Places ending past this are left to the plain search (`MATCHER_TAIL`).
    std::size_t last_end;
};

int on_place_match(
    unsigned int id,
    unsigned long long /*from*/,
    unsigned long long to,
    unsigned int /*flags*/,
    void* context)
{
    auto& places = *static_cast<Places*>(context);
    if (places.base + static_cast<std::size_t>(to) > places.last_end)
    {
        return 0;
    }
    const std::size_t start = places.base + static_cast<std::size_t>(to) - (*places.literals)[id].size();
    places.on_place(id, start, places.context);
    return 0;
}

// Where each member's literals start among all of them, then their end.
std::vector<std::size_t> member_starts(std::span<const LiteralSet* const> members)
{
    std::vector<std::size_t> starts{0};
    for (const LiteralSet* member : members)
    {
        starts.push_back(starts.back() + member->size());
    }
    return starts;
}

} // namespace

struct LiteralSet::Database
{
    hs_database_t* database = nullptr;
    std::uint64_t id = 0;

    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    ~Database()
    {
        if (database != nullptr)
        {
            hs_free_database(database);
        }
    }

    // The calling thread's scratch, fitted to this database; null when the
    // matcher could not make one.
    [[nodiscard]] hs_scratch_t* scratch() const
    {
        thread_local ThreadScratch own;
        if (std::find(own.fitted.begin(), own.fitted.end(), id) == own.fitted.end())
        {
            if (hs_alloc_scratch(database, &own.scratch) != HS_SUCCESS)
            {
                return nullptr;
            }
            own.fitted.push_back(id);
        }
        return own.scratch;
    }
};

struct LiteralSet::Without
{
    std::array<std::once_flag, std::size_t{1} << MOST_DROPPED> compiled;
    std::array<std::unique_ptr<Database>, std::size_t{1} << MOST_DROPPED> databases;
    // Per set: the matcher could not be built, so the whole one stands in.
    std::array<bool, std::size_t{1} << MOST_DROPPED> failed{};
};

namespace
{

std::vector<bool> marked(const std::vector<std::string>& literals, const std::vector<std::string>& recurring)
{
    std::vector<bool> marks(literals.size(), false);
    for (std::size_t i = 0; i < literals.size(); ++i)
    {
        marks[i] = std::ranges::find(recurring, literals[i]) != recurring.end();
    }
    return marks;
}

} // namespace

std::unique_ptr<LiteralSet::Database> LiteralSet::compile_database(unsigned without, bool& failed) const
{
    const std::vector<std::string>& literals = literals_;
    std::vector<const char*> texts;
    std::vector<std::size_t> lengths;
    std::vector<unsigned> ids;
    std::vector<unsigned> flags;
    for (std::size_t i = 0; i < literals.size(); ++i)
    {
        if (literals[i].empty() || (recurring_bits_[i] & without) != 0)
        {
            continue;
        }
        texts.push_back(literals[i].data());
        lengths.push_back(literals[i].size());
        ids.push_back(static_cast<unsigned>(i));
        flags.push_back(
            (every_ ? 0U : unsigned{HS_FLAG_SINGLEMATCH}) | (caseless_[i] ? unsigned{HS_FLAG_CASELESS} : 0U));
    }
    failed = false;
    if (texts.empty())
    {
        return nullptr;
    }
    if (literals.size() > UINT_MAX)
    {
        failed = true;
        return nullptr;
    }
    auto database = std::make_unique<Database>();
    hs_compile_error_t* error = nullptr;
    if (hs_compile_lit_multi(
            texts.data(),
            flags.data(),
            ids.data(),
            lengths.data(),
            static_cast<unsigned>(texts.size()),
            HS_MODE_BLOCK,
            nullptr,
            &database->database,
            &error) != HS_SUCCESS)
    {
        hs_free_compile_error(error);
        failed = true;
        return nullptr;
    }
    database->id = next_database_id.fetch_add(1, std::memory_order_relaxed);
    return database;
}

LiteralSet::LiteralSet(std::vector<std::string> literals)
    : LiteralSet(std::move(literals), Options{})
{}

LiteralSet::LiteralSet(std::vector<std::string> literals, Options options)
    : literals_(std::move(literals))
    , caseless_(literals_.size(), options.caseless)
    , recurring_(marked(literals_, options.recurring))
    , every_(options.every)
{
    compile();
}

LiteralSet::LiteralSet(
    std::vector<std::string> literals,
    std::vector<bool> caseless,
    std::vector<bool> recurring,
    bool every)
    : literals_(std::move(literals))
    , caseless_(std::move(caseless))
    , recurring_(std::move(recurring))
    , every_(every)
{
    compile();
}

const LiteralSet::Database* LiteralSet::database_without(unsigned without) const
{
    if (without == 0 || without_ == nullptr)
    {
        return database_.get();
    }
    std::call_once(without_->compiled[without], [&] {
        without_->databases[without] = compile_database(without, without_->failed[without]);
    });
    return without_->failed[without] ? database_.get() : without_->databases[without].get();
}

void LiteralSet::compile()
{
    any_caseless_ = std::ranges::find(caseless_, true) != caseless_.end();
    heads_.assign(literals_.size(), 0);
    head_masks_.assign(literals_.size(), 0);
    for (std::size_t i = 0; i < literals_.size(); ++i)
    {
        const std::string& needle = literals_[i];
        if (needle.empty())
        {
            continue;
        }
        const std::size_t head_size = std::min<std::size_t>(needle.size(), 8);
        std::memcpy(&heads_[i], needle.data(), head_size);
        head_masks_[i] = head_size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (head_size * 8)) - 1;
        const auto head = static_cast<unsigned char>(needle[0]);
        by_first_[head].push_back(static_cast<std::uint32_t>(i));
        for (unsigned second = 0; second < 256; ++second)
        {
            if (needle.size() == 1 || static_cast<unsigned char>(needle[1]) == second)
            {
                const unsigned key = head | (second << 8);
                pairs_[key >> 6] |= std::uint64_t{1} << (key & 63);
            }
        }
    }

    recurring_bits_.assign(literals_.size(), 0);
    for (std::size_t i = 0; i < literals_.size(); ++i)
    {
        if (literals_[i].empty())
        {
            continue;
        }
        longest_ = std::max(longest_, literals_[i].size());
        ++non_empty_;
        if (!every_ && recurring_[i] && recurring_ids_.size() < MOST_DROPPED)
        {
            recurring_bits_[i] = 1U << recurring_ids_.size();
            recurring_ids_.push_back(i);
        }
    }
    bool failed = false;
    database_ = compile_database(0, failed);
    if (database_ != nullptr && !recurring_ids_.empty())
    {
        without_ = std::make_unique<Without>();
    }
}

LiteralSet::~LiteralSet() = default;
LiteralSet::LiteralSet(LiteralSet&&) noexcept = default;
LiteralSet& LiteralSet::operator=(LiteralSet&&) noexcept = default;

void LiteralSet::walk(
    std::string_view text,
    std::size_t from,
    std::size_t to,
    std::size_t lowest,
    std::span<std::size_t> first,
    std::size_t* remaining) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    to = std::min(to, size);
    const auto try_at = [&](std::size_t pos) {
        // The eight bytes from `pos`, zeros past the end; a needle that runs
        // past the end fails its size test anyway.
        std::uint64_t here = 0;
        std::memcpy(&here, bytes + pos, std::min<std::size_t>(8, size - pos));
        for (const std::uint32_t index : by_first_[bytes[pos]])
        {
            const std::string& needle = literals_[index];
            if ((here & head_masks_[index]) != heads_[index] || index < lowest || pos >= first[index] ||
                needle.size() > size - pos ||
                (needle.size() > 8 && std::memcmp(bytes + pos + 8, needle.data() + 8, needle.size() - 8) != 0))
            {
                continue;
            }
            first[index] = pos;
            if (remaining != nullptr && --*remaining == 0)
            {
                return true;
            }
        }
        return false;
    };
    // Every position but the text's last has a pair.
    const std::size_t paired = std::min(to, size == 0 ? 0 : size - 1);
    const auto pair_bit = [&](std::size_t pos) -> std::uint64_t {
        const unsigned key = bytes[pos] | (static_cast<unsigned>(bytes[pos + 1]) << 8);
        return (pairs_[key >> 6] >> (key & 63)) & 1;
    };
    std::size_t pos = from;
    // Eight positions to one branch: most blocks hold no candidate at all.
    for (; pos + 8 <= paired; pos += 8)
    {
        std::uint64_t hits = 0;
        for (unsigned k = 0; k < 8; ++k)
        {
            hits |= pair_bit(pos + k) << k;
        }
        for (; hits != 0; hits &= hits - 1)
        {
            if (try_at(pos + static_cast<std::size_t>(std::countr_zero(hits))))
            {
                return;
            }
        }
    }
    for (; pos < paired; ++pos)
    {
        if (pair_bit(pos) != 0 && try_at(pos))
        {
            return;
        }
    }
    if (to == size && size > 0 && from < size)
    {
        (void)try_at(size - 1);
    }
}

void LiteralSet::scan_plain(
    std::string_view text,
    std::size_t from,
    std::size_t to,
    std::size_t lowest,
    std::span<std::size_t> first) const
{
    for (std::size_t index = lowest; index < literals_.size(); ++index)
    {
        const std::string& literal = literals_[index];
        if (literal.empty())
        {
            continue;
        }
        const std::size_t at = find_from(text, literal, from, caseless_[index]);
        if (at < to && at < first[index])
        {
            first[index] = at;
        }
    }
}

void LiteralSet::scan(
    std::string_view text,
    std::size_t from,
    std::size_t to,
    std::size_t lowest,
    std::span<std::size_t> first,
    std::size_t* remaining) const
{
    to = std::min(to, text.size());
    if (from >= to || non_empty_ == 0)
    {
        return;
    }
    // Pair-table walks for what the matcher's setup would dominate, but
    // not for sets with a literal that matches either case.
    if (!any_caseless_ && to - from <= SHORT_RANGE)
    {
        walk(text, from, to, lowest, first, remaining);
        return;
    }
    if (database_ == nullptr)
    {
        scan_plain(text, from, to, lowest, first);
        return;
    }
    // A literal that starts before `to` ends at most this far on.
    const std::size_t end = std::min(text.size(), to + longest_ - 1);
    Hits hits{
        .first = first,
        .literals = &literals_,
        .lowest = lowest,
        .base = from,
        .limit = to,
        .remaining = remaining,
        .bits = &recurring_bits_,
    };
    // A recurring literal that no place in the range can lower is left out
    // from the start.
    for (std::size_t k = 0; k < recurring_ids_.size(); ++k)
    {
        const std::size_t index = recurring_ids_[k];
        if (index < lowest || first[index] <= from)
        {
            hits.without |= 1U << k;
        }
    }
    const Database* database = database_without(hits.without);
    while (database != nullptr && hits.base < end)
    {
        hs_scratch_t* scratch = database->scratch();
        if (scratch == nullptr)
        {
            scan_plain(text, hits.base, to, lowest, first);
            return;
        }
        const std::size_t piece = std::min(end - hits.base, LONGEST_PIECE);
        hits.dropped = 0;
        const hs_error_t result = hs_scan(
            database->database,
            text.data() + hits.base,
            static_cast<unsigned>(piece),
            0,
            scratch,
            &on_match,
            &hits);
        if (result == HS_SCAN_TERMINATED)
        {
            if (hits.dropped == 0)
            {
                return;
            }
            // On without the literal found: every place that ends where it
            // does or later starts at most the longest literal before that end.
            hits.without |= hits.dropped;
            hits.base = std::max(hits.base, hits.dropped_end > longest_ ? hits.dropped_end - longest_ : 0);
            database = database_without(hits.without);
            continue;
        }
        if (result != HS_SUCCESS)
        {
            scan_plain(text, hits.base, to, lowest, first);
            return;
        }
        const std::size_t piece_end = hits.base + piece;
        scan_plain(
            text.substr(0, piece_end),
            piece_end - std::min(piece, MATCHER_TAIL + longest_),
            std::min(to, piece_end),
            lowest,
            first);
        if (hits.base + piece >= end)
        {
            return;
        }
        hits.base += piece - (longest_ - 1);
    }
}

void LiteralSet::each_place(std::string_view text, void (*on_place)(std::size_t, std::size_t, void*), void* context)
    const
{
    if (non_empty_ == 0 || text.empty())
    {
        return;
    }
    hs_scratch_t* scratch = database_ && every_ ? database_->scratch() : nullptr;
    std::size_t plain_from = 1;
    if (scratch != nullptr && text.size() <= LONGEST_PIECE)
    {
        const std::size_t last_end = text.size() - std::min(text.size(), MATCHER_TAIL + longest_);
        Places
            places{.literals = &literals_, .on_place = on_place, .context = context, .base = 0, .last_end = last_end};
        if (hs_scan(
                database_->database,
                text.data(),
                static_cast<unsigned>(text.size()),
                0,
                scratch,
                &on_place_match,
                &places) == HS_SUCCESS)
        {
            plain_from = last_end + 1;
        }
    }
    // By end, as the matcher reports them.
    for (std::size_t end = plain_from; end <= text.size(); ++end)
    {
        for (std::size_t index = 0; index < literals_.size(); ++index)
        {
            const std::string& literal = literals_[index];
            if (!literal.empty() && literal.size() <= end &&
                find_from(text.substr(0, end), literal, end - literal.size(), caseless_[index]) == end - literal.size())
            {
                on_place(index, end - literal.size(), context);
            }
        }
    }
}

std::vector<std::size_t> LiteralSet::find_first(std::string_view text) const
{
    std::vector<std::size_t> first(literals_.size(), NPOS);
    std::size_t remaining = non_empty_;
    scan(text, 0, text.size(), 0, first, &remaining);
    return first;
}

void LiteralSet::lower_first(
    std::string_view text,
    std::size_t from,
    std::size_t to,
    std::size_t lowest,
    std::span<std::size_t> first) const
{
    scan(text, from, to, lowest, first, nullptr);
}

JoinedLiteralSet::JoinedLiteralSet(std::span<const LiteralSet* const> members)
    : starts_(member_starts(members))
    , all_(join(members))
{}

LiteralSet JoinedLiteralSet::join(std::span<const LiteralSet* const> members)
{
    std::vector<std::string> literals;
    std::vector<bool> caseless;
    std::vector<bool> recurring;
    for (const LiteralSet* member : members)
    {
        literals.insert(literals.end(), member->literals_.begin(), member->literals_.end());
        caseless.insert(caseless.end(), member->caseless_.begin(), member->caseless_.end());
        recurring.insert(recurring.end(), member->recurring_.begin(), member->recurring_.end());
    }
    return LiteralSet(std::move(literals), std::move(caseless), std::move(recurring), false);
}

JoinedLiteralSet::Found JoinedLiteralSet::find_first(std::string_view text) const
{
    Found found;
    found.first_ = all_.find_first(text);
    found.starts_ = starts_;
    return found;
}

} // namespace common
