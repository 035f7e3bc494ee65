#include "app/run.hpp"

int main(int argc, char** argv)
{
    return keldmark_lib::run::run(argc, argv);
}
