#pragma once

// The city and clan files of the game world double. The game's service host
// is a server of its own on 127.0.0.1 (`ServiceHost`: "/info/clans.txt",
// "/rate/clans.txt", "/rate/weekly_<n>.txt", "/info/cityhall_<n>.txt", each
// with an optional Last-Modified); the main host answers
// "/modules/api/wars.cgi" and "/modules/api/getcity.cgi" (`serve_city_api`).
// Texts are given in UTF-8 and sent in windows-1251.
//
// Threads: any; the host answers on its own threads.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/game_world/game_world.hpp"
#include "support/test_server.hpp"

namespace test_support::game_world::city
{

// The stand-in content: two clans with rosters and a rating, a weekly
// rating, and city 1's feed with a teleport scroll on sale.
[[nodiscard]] std::string sample_clan_rosters();
[[nodiscard]] std::string sample_clan_rating();
[[nodiscard]] std::string sample_weekly_rating();
// A feed for `city` whose store sells `store_items` (names).
[[nodiscard]] std::string city_hall_feed(int city, const std::vector<std::string>& store_items);
// A war of clans "dark" and "light", running.
[[nodiscard]] std::string sample_wars();
[[nodiscard]] std::string sample_buildings();
inline constexpr std::string_view SAMPLE_LAST_MODIFIED = "Sun, 27 Dec 2026 08:55:00 GMT";

class ServiceHost
{
public:
    ServiceHost();

    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string base_url() const;

    // Serves `text` at `path`; later calls replace earlier ones.
    void put(const std::string& path, const std::string& text, std::optional<std::string> last_modified = {});
    // Serves `text` at `path` as UTF-8 after a byte-order mark, as a host
    // that left the game's code page would: characters windows-1251 lacks
    // arrive as they are.
    void put_utf8(const std::string& path, const std::string& text);
    // Answers `path` with `status` and an empty body.
    void fail(const std::string& path, int status);
    // The stand-in files above, city 1 selling "Телепорт (Гиблая Топь)".
    void put_samples();

    // The paths asked for so far, in order.
    [[nodiscard]] std::vector<std::string> paths() const;
    void clear_requests();

private:
    TestServer server_;
};

// wars.cgi and getcity.cgi with the given texts; replaced by a later call.
void serve_city_api(GameWorld& world, const std::string& wars, const std::string& buildings);

} // namespace test_support::game_world::city
