#pragma once

// An ordered list of rewrite passes over raw page bytes (replacements and
// insertions) that gives exactly what running them one after another gives,
// while walking the page far fewer times: one walk finds which replacement
// texts occur at all, passes whose text is absent are skipped, and after a
// pass has written, only the bytes around what it wrote are walked again for
// the passes after it.
//
// A `Chain` is built once per rewrite configuration and shared read-only;
// `apply` may run on any number of threads at once.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::rule_chain
{

// Where an insertion pass puts its text: byte positions of the body,
// ascending, each at most once.
using InsertPlaces = std::vector<std::size_t> (*)(std::string_view body);

// One pass. A replacement pass is `scan::replace_all` of `text` by
// `replacement` with `skip`; an insertion pass (`inserts` set, `text` empty)
// puts `replacement` before each position that `inserts` names.
struct Step
{
    std::string text;
    std::string replacement;
    std::optional<char> skip;
    InsertPlaces inserts = nullptr;
    // Runs only for a request route that ends with it; empty: always.
    std::string route_suffix;
    // Runs only when that earlier pass (its index in the chain) changed the body.
    std::optional<std::size_t> after_change_of;
    // For an insertion pass: text that an earlier insertion pass put in the
    // body leaves this pass's places where they were, moved by the text, as
    // long as the two passes share no place. The two are then found in the
    // same body and written in one copy of it.
    bool sees_through_inserts = false;
    // A replacement text a page may hold in every row: the search for where
    // the texts first occur goes on without it once it is found.
    bool recurs = false;
};

// Room that a caller wants around the body in the buffer a rewrite hands
// back: `front` bytes before the body, of no set value, for text the caller
// writes there next without copying the page again, and `back` bytes of
// capacity after it.
struct Room
{
    std::size_t front = 0;
    std::size_t back = 0;
};

[[nodiscard]] Step replace_step(std::string text, std::string replacement, std::optional<char> skip = std::nullopt);

[[nodiscard]] Step insert_step(std::string text, InsertPlaces places);

class Chain
{
public:
    explicit Chain(std::vector<Step> steps);

    // The body after every pass in order; the same buffer when no pass
    // changes anything. `route` is the request path before its query.
    [[nodiscard]] std::string apply(std::string body, std::string_view route = {}) const;
    // The same for a body the caller keeps: the first pass that changes
    // anything reads it in place, so it is copied only when none does.
    [[nodiscard]] std::string apply_view(std::string_view body, std::string_view route = {}) const;
    // The same with `room` around the body: the body starts at byte
    // `room.front` of the answer, changed or not.
    [[nodiscard]] std::string apply_view(std::string_view body, std::string_view route, Room room) const;
    // The same for a body whose replacement texts were found already:
    // `first` is what `needles().find_first(body)` gives (when it holds
    // another count, they are found again).
    [[nodiscard]] std::string apply_view(
        std::string_view body,
        std::string_view route,
        Room room,
        std::vector<std::size_t> first) const;

    // The replacement texts, one per pass (empty for an insertion), for a
    // caller that finds them in a body together with texts of its own.
    [[nodiscard]] const scan::NeedleSet& needles() const
    {
        return needles_;
    }

    [[nodiscard]] const std::vector<Step>& steps() const
    {
        return steps_;
    }

private:
    void follow_edits(
        std::vector<std::size_t>& first,
        std::size_t lowest,
        const std::vector<std::size_t>& at,
        std::size_t removed,
        std::size_t inserted,
        std::string_view out,
        std::string_view route,
        const std::vector<bool>& changed) const;

    // Whether a later pass that may still run for `route` could find its
    // text across what pass `index` writes; `changed` is final up to `index`.
    [[nodiscard]] bool met_by_running(std::size_t index, std::string_view route, const std::vector<bool>& changed)
        const;

    // Whether pass `index` runs for `route`, given the passes that changed the body.
    [[nodiscard]] bool runs(std::size_t index, std::string_view route, const std::vector<bool>& changed) const;

    // The insertion pass that may be written together with insertion pass
    // `index`, found in the body that pass reads: the next pass that runs
    // and can change anything, when it sees through insertions and nothing
    // of what `index` writes can meet a later text. Its index, or none.
    [[nodiscard]] std::optional<std::size_t> joined_insertion(
        std::size_t index,
        std::string_view route,
        const std::vector<bool>& changed,
        const std::vector<std::size_t>& first) const;

    // The body after every pass, with `room` around it, or nothing when no
    // pass changes it.
    [[nodiscard]] std::optional<std::string> run(std::string_view body, std::string_view route, Room room = {}) const;
    [[nodiscard]] std::optional<std::string> run(
        std::string_view body,
        std::string_view route,
        Room room,
        std::vector<std::size_t> first) const;

    std::vector<Step> steps_;
    // The replacement texts, one per pass (empty for an insertion).
    scan::NeedleSet needles_;
    // Per pass: the later passes whose text could occur across what it
    // writes. Where none of them runs, the later texts occur after the pass
    // exactly where they did before it, moved by the edits, and no walk is
    // needed to follow them.
    std::vector<std::vector<std::size_t>> met_later_;
};

} // namespace rozuz_ovezoz::proxy::rule_chain
