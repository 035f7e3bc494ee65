#pragma once

// A fixed set of byte strings found in one pass over a text: where each one
// first occurs. The set is compiled once into a literal matcher (a vectorised
// scan of short fingerprints, verified where one fits), so a page is read
// once for all of its markers instead of once per marker. Built once,
// read-only afterwards: any number of threads may search with it at once
// (each thread keeps its own scratch space).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common
{

class LiteralSet
{
public:
    static constexpr std::size_t NPOS = std::string_view::npos;

    struct Options
    {
        // ASCII letters match either case.
        bool caseless = false;
        // Every place of every literal is found (`for_each_place`), not only
        // the first (`find_first`, `lower_first`).
        bool every = false;
        // Literals a text may hold over and over (one in every row of a
        // table). A first-place search goes on without each once it is
        // found, so its later places cost nothing; the answer is the same.
        std::vector<std::string> recurring = {};
    };

    // An empty literal is never found; duplicates are allowed.
    explicit LiteralSet(std::vector<std::string> literals);
    LiteralSet(std::vector<std::string> literals, Options options);
    ~LiteralSet();
    LiteralSet(LiteralSet&&) noexcept;
    LiteralSet& operator=(LiteralSet&&) noexcept;
    LiteralSet(const LiteralSet&) = delete;
    LiteralSet& operator=(const LiteralSet&) = delete;

    [[nodiscard]] std::size_t size() const
    {
        return literals_.size();
    }

    [[nodiscard]] std::size_t longest() const
    {
        return longest_;
    }

    [[nodiscard]] const std::string& literal(std::size_t index) const
    {
        return literals_[index];
    }

    // Where each literal first occurs in `text`, NPOS where it does not.
    [[nodiscard]] std::vector<std::size_t> find_first(std::string_view text) const;

    // Lowers `first[i]`, for each literal i >= `lowest`, to the first position
    // in [from, to) where it starts in `text` before `first[i]`. A literal may
    // run on past `to`. `first` holds one entry per literal.
    void lower_first(
        std::string_view text,
        std::size_t from,
        std::size_t to,
        std::size_t lowest,
        std::span<std::size_t> first) const;

    // Calls `on_place(index, start)` for every place where a literal starts,
    // in ascending order of where it ends. A set built with `every` only.
    template <typename OnPlace>
    void for_each_place(std::string_view text, OnPlace&& on_place) const
    {
        each_place(
            text,
            [](std::size_t index, std::size_t start, void* context) {
                (*static_cast<OnPlace*>(context))(index, start);
            },
            &on_place);
    }

private:
    friend class JoinedLiteralSet;

    struct Database;

    // `caseless` and `recurring` hold one entry per literal.
    LiteralSet(std::vector<std::string> literals, std::vector<bool> caseless, std::vector<bool> recurring, bool every);

    void compile();

    // The matcher for the non-empty literals but the recurring ones in
    // `without`, or null (`failed` set where it could not be built).
    [[nodiscard]] std::unique_ptr<Database> compile_database(unsigned without, bool& failed) const;

    // The matcher for the literals but the recurring ones in `without` (bits
    // by `recurring_ids_`), compiled on first use; null when none is left.
    [[nodiscard]] const Database* database_without(unsigned without) const;

    void each_place(std::string_view text, void (*on_place)(std::size_t, std::size_t, void*), void* context) const;

    void scan(
        std::string_view text,
        std::size_t from,
        std::size_t to,
        std::size_t lowest,
        std::span<std::size_t> first,
        std::size_t* remaining) const;
    void walk(
        std::string_view text,
        std::size_t from,
        std::size_t to,
        std::size_t lowest,
        std::span<std::size_t> first,
        std::size_t* remaining) const;
    void scan_plain(
        std::string_view text,
        std::size_t from,
        std::size_t to,
        std::size_t lowest,
        std::span<std::size_t> first) const;

    std::vector<std::string> literals_;
    // Per literal: ASCII letters match either case.
    std::vector<bool> caseless_;
    // Per literal: marked as recurring; the first of them that the search
    // drops once found, in index order.
    std::vector<bool> recurring_;
    std::vector<std::size_t> recurring_ids_;
    // Per literal: its bit among `recurring_ids_`, 0 for one never dropped.
    std::vector<unsigned> recurring_bits_;
    bool any_caseless_ = false;
    bool every_ = false;
    std::size_t longest_ = 0;
    std::size_t non_empty_ = 0;
    // For short ranges, where the matcher's setup costs more than the walk:
    // the first eight bytes of each literal (fewer for a shorter one) and the
    // mask of the bytes it has, compared in one step before any memcmp; one
    // bit per (first byte, second byte) that starts a literal, the first byte
    // in the low half of the index (a one-byte literal sets all 256); the
    // literals by first byte, in index order.
    std::vector<std::uint64_t> heads_;
    std::vector<std::uint64_t> head_masks_;
    std::array<std::uint64_t, 1024> pairs_{};
    std::array<std::vector<std::uint32_t>, 256> by_first_;
    // Null when no literal has a byte, or where the matcher cannot be built
    // on this machine (then a plain search per literal answers the same).
    std::unique_ptr<Database> database_;
    // The matchers without found recurring literals, one per set of them.
    struct Without;
    std::unique_ptr<Without> without_;
};

// Several sets searched in one pass over a text, for readers that all take
// the same text: each member's literals keep their own case rule, and each
// member reads from the answer exactly what its own `find_first` of that text
// gives. First places only: a member's `every` is not carried over. Built
// once, read-only afterwards, like its members.
class JoinedLiteralSet
{
public:
    // Where each literal of every member first occurs in one text.
    class Found
    {
    public:
        // What `find_first` of member `member` gives for the text.
        [[nodiscard]] std::span<const std::size_t> of(std::size_t member) const
        {
            return std::span(first_).subspan(starts_[member], starts_[member + 1] - starts_[member]);
        }

    private:
        friend class JoinedLiteralSet;

        Found() = default;

        std::vector<std::size_t> first_;
        std::vector<std::size_t> starts_;
    };

    // The members' literals are copied: the members need not outlive the set.
    // Each member is read with the index it has in `members`.
    explicit JoinedLiteralSet(std::span<const LiteralSet* const> members);

    [[nodiscard]] std::size_t members() const
    {
        return starts_.size() - 1;
    }

    [[nodiscard]] Found find_first(std::string_view text) const;

private:
    [[nodiscard]] static LiteralSet join(std::span<const LiteralSet* const> members);

    // Where each member's literals start in `all_`, then their end.
    std::vector<std::size_t> starts_;
    LiteralSet all_;
};

} // namespace common
