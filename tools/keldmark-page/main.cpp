/*
 * Looks up the first argument in the command table, checks the argument count and hands the rest
 * to that row's handler, whose return value becomes the exit code. Wrong usage exits with 2, an
 * exception from a handler with 1.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "commands.hpp"

namespace
{

void print_usage(std::ostream& out)
{
    out << "usage: keldmark-page COMMAND ARGS...\n\ncommands:\n";
    for (const auto& command : keldmark_page::commands())
    {
        out << fmt::format("  {} {}\n      {}\n", command.name, command.usage, command.summary);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
    {
        print_usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    for (const auto& command : keldmark_page::commands())
    {
        if (command.name != args[0])
        {
            continue;
        }
        // The handlers index args[0] without a check of their own, so this count check protects
        // them only while their rows have a min_args of at least 1.
        const keldmark_page::Args rest(args.begin() + 1, args.end());
        if (rest.size() < command.min_args || rest.size() > command.max_args)
        {
            std::cerr << fmt::format("usage: keldmark-page {} {}\n", command.name, command.usage);
            return 2;
        }
        try
        {
            return command.run(rest);
        }
        catch (const std::exception& e)
        {
            std::cerr << "keldmark-page: " << e.what() << '\n';
            return 1;
        }
    }
    std::cerr << fmt::format("keldmark-page: unknown command `{}`\n", args[0]);
    print_usage(std::cerr);
    return 2;
}
