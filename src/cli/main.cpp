/*
 * Hands the command line to runMain, whose result becomes the exit status.
 */
#include "cli/Dispatch.hpp"

int main(int argc, char** argv) {
    return hushmark::runMain(argc, argv);
}
