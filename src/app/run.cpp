#include "app/run.hpp"

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/version.hpp"

namespace keldmark_lib::run {

int run(int argc, char** argv)
{
    CLI::App cli{"Keldmark: a desktop client for the game, with a local game proxy and automation.",
                 std::string(version::PROGRAM)};
    cli.set_version_flag("--version", fmt::format("{} {}", version::PROGRAM, version::VERSION), "Print the version and exit");
    try
    {
        cli.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return cli.exit(e);
    }
    return 0;
}

} // namespace keldmark_lib::run
