// keldmark-map: the world map files at build time and by hand.
//
//   keldmark-map stand-in OUT.xml       writes the stand-in world map
//   keldmark-map encode MAP.xml OUT.bin  reads a world map XML and writes its tiles.bin image
//   keldmark-map stats FILE             prints the figures of a world map XML or a tiles.bin image

#include <cstddef>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"
#include "stand_in.hpp"

namespace
{

namespace graph = ruzad_ived::plugins::movement::map::graph;

// Three bytes. The view's length is what load cuts from the front of XML text, so the literal must
// hold the mark and nothing else.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

int fail(const std::string& text)
{
    std::cerr << "keldmark-map: " << text << '\n';
    return 1;
}

bool read_file(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Truncates an existing file as soon as it opens, so callers finish their checks and build the
// bytes before calling this.
bool write_file(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, and a failed flush marks the stream. The state is
    // therefore tested only after this, or a full disk could pass as success.
    out.close();
    return static_cast<bool>(out);
}

// The graph of a world map XML or a tiles.bin image.
std::expected<graph::TileGraph, std::string> load(const std::string& path)
{
    std::string bytes;
    if (!read_file(path, bytes))
    {
        return std::unexpected(fmt::format("cannot read {}", path));
    }
    // The content decides the format, not the file name. Anything without these four leading
    // bytes, an empty file included, goes to the XML reader.
    if (bytes.starts_with("KDTM"))
    {
        auto read = graph::read_tiles_bin(std::as_bytes(std::span(bytes)));
        if (!read)
        {
            return std::unexpected(read.error().text());
        }
        return std::move(*read);
    }
    std::string_view text = bytes;
    if (text.starts_with(UTF8_BOM))
    {
        // Only the view moves forward; bytes keeps the text it points into and lives until load
        // returns.
        text.remove_prefix(UTF8_BOM.size());
    }
    auto tiles = ruzad_ived::plugins::movement::map_xml::read_map_xml(text);
    if (!tiles)
    {
        return std::unexpected(tiles.error());
    }
    // The XML path can fail twice, in reading the text and in building the graph. Both failures
    // end up as a plain string, like those of the image path.
    auto built = graph::build_tile_graph(std::move(*tiles));
    if (!built)
    {
        return std::unexpected(built.error().text());
    }
    return std::move(*built);
}

int run_stand_in(const std::string& out)
{
    // The XML is built in full before write_file opens the file, so an exception from the builder
    // reaches main with an existing file still intact.
    if (!write_file(out, keldmark_map::stand_in_world_xml()))
    {
        return fail(fmt::format("cannot write {}", out));
    }
    return 0;
}

int run_encode(const std::string& in, const std::string& out)
{
    auto loaded = load(in);
    if (!loaded)
    {
        return fail(loaded.error());
    }
    // Tested before anything is written: a map without active tiles ends with status 1 and leaves
    // the output file as it was.
    if (graph::active_tile_count(*loaded) == 0)
    {
        return fail(fmt::format("{} has no walkable tiles", in));
    }
    const auto image = graph::encode_tiles_bin(loaded->tiles);
    if (!write_file(out, std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
    {
        return fail(fmt::format("cannot write {}", out));
    }
    return 0;
}

int run_stats(const std::string& in)
{
    auto loaded = load(in);
    if (!loaded)
    {
        return fail(loaded.error());
    }
    // Tiles with 0, 2 and 4 entries give bots 6, tiles_with_bots 2 and most_bots 4; with no tiles
    // the three stay 0.
    std::size_t bots = 0;
    std::size_t tiles_with_bots = 0;
    std::size_t most_bots = 0;
    for (const auto& tile : loaded->tiles)
    {
        bots += tile.bots.size();
        tiles_with_bots += tile.bots.empty() ? 0 : 1;
        most_bots = std::max(most_bots, tile.bots.size());
    }
    nlohmann::ordered_json out;
    out["tiles"] = loaded->tiles.size();
    out["active_tiles"] = graph::active_tile_count(*loaded);
    out["bots"] = bots;
    out["tiles_with_bots"] = tiles_with_bots;
    out["most_bots_on_a_tile"] = most_bots;
    // Encodes the whole image just to measure it, which for an XML input is the size that encode
    // would write.
    out["encoded_bytes"] = graph::encode_tiles_bin(loaded->tiles).size();
    std::cout << out.dump(2) << '\n';
    return 0;
}

void usage(std::ostream& out)
{
    out << "usage: keldmark-map stand-in OUT.xml\n"
           "       keldmark-map encode MAP.xml OUT.bin\n"
           "       keldmark-map stats FILE\n";
}

} // namespace

// Exit status is 0 on success, 1 when a command fails or throws, and 2 when the command word or
// its argument count fits no form. A known word with a wrong count falls through to the usage
// text.
int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        if (args.size() == 2 && args[0] == "stand-in")
        {
            return run_stand_in(args[1]);
        }
        if (args.size() == 3 && args[0] == "encode")
        {
            return run_encode(args[1], args[2]);
        }
        if (args.size() == 2 && args[0] == "stats")
        {
            return run_stats(args[1]);
        }
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
    usage(std::cerr);
    return 2;
}
