#pragma once

// The action kinds of the market: each request with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::executors::market_kinds
{

// The market's ajax reply: parts separated by "|", the listing code after
// the first "@" of the second part, and a status at the end.
struct MarketReply
{
    // Empty only when `error` is present.
    std::string code;
    // The fourth part when it is no status.
    std::string detail;
    std::optional<std::string> error;

    friend bool operator==(const MarketReply&, const MarketReply&) = default;
};

struct MarketOpen
{};

struct MarketList
{
    std::uint32_t cat_id = 0;
    std::string vcode;
};

struct MarketOffers
{
    std::uint32_t cat_id = 0;
    std::uint32_t w_uid = 0;
    std::string vcode;
};

using MarketQueryKind = std::variant<MarketOpen, MarketList, MarketOffers>;

struct MarketShell
{
    std::string code;
    bool operator==(const MarketShell&) const = default;
};

struct MarketWrongPage
{
    ruzad_ived::page::PageKind page;
    bool operator==(const MarketWrongPage&) const = default;
};

struct MarketListing
{
    MarketReply reply;
    bool operator==(const MarketListing&) const = default;
};

struct MarketFailed
{
    std::string text;
    bool operator==(const MarketFailed&) const = default;
};

using MarketQueryReply = std::variant<MarketShell, MarketWrongPage, MarketListing, MarketFailed>;

// Reads the market without changing anything.
struct MarketQuery
{
    static constexpr kinds::ActionKind KIND{"MarketQuery", "", false};
    MarketQueryKind kind = MarketOpen{};
    rt::OneshotSender<MarketQueryReply> reply;
};

void perform(Performer& performer, MarketQuery& action);

} // namespace rozuz_ovezoz::action_queue::executors::market_kinds
