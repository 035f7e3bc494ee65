#include "app/shell/run.hpp"

int main(int argc, char** argv)
{
    return keldmark_lib::shell::run::run(argc, argv);
}
