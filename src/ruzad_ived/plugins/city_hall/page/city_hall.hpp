#pragma once

// The city hall's plain-text feed: a header "city|start|end", then "order"
// lines (orders separated by "@", fields by ",") and "store" lines (fields
// by "|"); and the game's date-times, written in Moscow time (UTC+3). Part
// of the page module; all pure.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::city_hall::page::city_hall
{

class GoodsKind
{
public:
    enum class Variant : std::uint8_t
    {
        Item,
        Resource,
        // Any other word, carried as text.
        Other,
    };

    GoodsKind(Variant variant = Variant::Other)
        : variant_(variant)
    {}

    [[nodiscard]] static GoodsKind other(std::string word)
    {
        GoodsKind kind(Variant::Other);
        kind.other_ = std::move(word);
        return kind;
    }

    [[nodiscard]] Variant variant() const noexcept
    {
        return variant_;
    }

    // "item", "resource" or the carried word.
    [[nodiscard]] std::string_view text() const noexcept;

    friend bool operator==(const GoodsKind&, const GoodsKind&) = default;

private:
    Variant variant_;
    std::string other_;
};

struct CityHallOrder
{
    GoodsKind kind;
    std::uint32_t id = 0;
    std::string name;
    std::string img;
    double delivered = 0;
    double required = 0;

    friend bool operator==(const CityHallOrder&, const CityHallOrder&) = default;
};

struct CityHallStoreItem
{
    GoodsKind kind;
    std::string name;
    std::string img;
    double qty = 0;

    friend bool operator==(const CityHallStoreItem&, const CityHallStoreItem&) = default;
};

struct CityHallFeed
{
    std::uint8_t city = 0;
    // Unix milliseconds.
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::vector<CityHallOrder> orders;
    std::vector<CityHallStoreItem> store;

    friend bool operator==(const CityHallFeed&, const CityHallFeed&) = default;
};

enum class CityHallFeedError : std::uint8_t
{
    EmptyFeed,
    MalformedHeaderLine,
    MalformedPeriodStamp,
};

// "empty feed", "malformed header line", "malformed period stamp".
[[nodiscard]] std::string_view feed_error_text(CityHallFeedError error) noexcept;

// Malformed records are skipped; only the header can fail the feed.
[[nodiscard]] std::expected<CityHallFeed, CityHallFeedError> parse_city_hall_orders(std::string_view bytes);
// The same over a text already decoded.
[[nodiscard]] std::expected<CityHallFeed, CityHallFeedError> parse_city_hall_text(std::string_view decoded);

// "day.month.year hours:minutes[:seconds]" in UTC+3, years 2000 to 2100, as
// Unix milliseconds.
[[nodiscard]] std::optional<std::int64_t> parse_game_datetime(std::string_view text);

// Trimmed; "item", "res" and "resource" in any ASCII case are known.
[[nodiscard]] GoodsKind parse_goods_kind(std::string_view text);

} // namespace ruzad_ived::plugins::city_hall::page::city_hall
