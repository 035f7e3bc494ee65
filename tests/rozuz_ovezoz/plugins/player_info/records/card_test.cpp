/*
 * Runs fetch_player_card with its url and get ports replaced by lambdas, so canned cp1251 replies
 * stand in for the network. One test reads the closing log line through a sink of its own, the
 * other records the addresses asked for. Together they show where the id comes from: the caller if
 * it is a plain number, otherwise the id cache, otherwise a getid request by nick.
 */
#include "rozuz_ovezoz/plugins/player_info/records/card.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/player_info/records/id_cache.hpp"

namespace player_card_test
{

namespace
{

namespace card = rozuz_ovezoz::plugins::player_info::card;

// Keeps the text of records from the card target alone, so logging from elsewhere cannot disturb
// the check of the last line.
class Lines : public common::log::Sink
{
public:
    void write(const common::log::Record& record) override
    {
        std::lock_guard lock(mutex_);
        if (record.target == card::LOG_TARGET)
        {
            lines_.push_back(record.text);
        }
    }

    std::vector<std::string> lines()
    {
        // Returns a copy made under the lock, as write may run on another thread.
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(PlayerCardLookup, the_done_line_quotes_the_nick_and_the_clan)
{
    // Fields are split by bars. The last one, 4242, is reported as the fight; the reply in the
    // next test leaves it empty.
    const std::string reply =
        common::cp1251::encode("1|a\r\n3|Лесник \"Л\"|12|3|x|sign|Клан Ели|||||1||1|Столица|4242\r\n");
    card::CardPorts ports;
    ports.url = [](std::string_view path) {
        return "http://127.0.0.1/" + std::string(path);
    };
    ports.get = [&](const std::string&, std::string_view) -> std::expected<std::string, std::string> {
        return reply;
    };
    auto lines = std::make_shared<Lines>();
    common::log::add_sink(lines);
    const auto found = card::fetch_player_card(ports, "Лесник \"Л\"", std::string_view("77"));
    // Removed before the first ASSERT, which would return early on failure and leave the sink
    // registered.
    common::log::remove_sink(lines);
    ASSERT_TRUE(found) << found.error();
    const auto written = lines->lines();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(
        written.back(),
        "fetch_player_info: done nick=\"Лесник \\\"Л\\\"\" id=77 level=12 clan=\"Клан Ели\" online=true "
        "fight=Some(\"4242\")");
}

TEST(PlayerCardLookup, a_caller_id_that_is_not_a_number_is_no_id_and_the_nick_is_looked_up)
{
    const std::string card_reply = common::cp1251::encode("1|a\r\n3|Лесник|12|3|x|sign|Клан Ели|||||1||1|Столица|\r\n");

    struct Case
    {
        const char* name;
        std::string_view given;
        bool remembered;
        std::vector<std::string> asked;
    };

    // Pasted into the address as it is, "77&x=1" would add a parameter of its own. Such an id is
    // dropped whole, not cut down to 77.
    const std::vector<Case> cases = {
        {"a plain number", "77", false, {"modules/api/info.cgi?playerid=77&info=1&hmu=1&effects=1"}},
        {"more than a number, nothing remembered",
         "77&x=1",
         false,
         {"modules/api/getid.cgi?%CB%E5%F1%ED%E8%EA", "modules/api/info.cgi?playerid=51&info=1&hmu=1&effects=1"}},
        {"more than a number, an id remembered",
         "7 7",
         true,
         {"modules/api/info.cgi?playerid=64&info=1&hmu=1&effects=1"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new cache per case, so an id learned in one cannot answer the next.
        rozuz_ovezoz::plugins::player_info::id_cache::PlayerIdCache ids;
        if (c.remembered)
        {
            rozuz_ovezoz::plugins::player_info::id_cache::remember_player_id(ids, "Лесник", "64");
        }
        std::vector<std::string> asked;
        card::CardPorts ports;
        ports.ids = &ids;
        ports.url = [](std::string_view path) {
            return std::string(path);
        };
        ports.get = [&](const std::string& url, std::string_view) -> std::expected<std::string, std::string> {
            asked.push_back(url);
            // The getid reply is 51, which is why the second case then asks for playerid=51.
            return url.starts_with("modules/api/getid.cgi") ? std::string("51") : card_reply;
        };
        const auto found = card::fetch_player_card(ports, "Лесник", c.given);
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(asked, c.asked);
    }
}

} // namespace

} // namespace player_card_test
