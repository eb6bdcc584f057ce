// The entry point: the one place that reaches both front ends and the self-test. The command line
// parses the arguments and runs the command they name; the window application and the self-test lie
// above it, so they are handed to it from here.
#include "app/model/HushmarkApp.hpp"
#include "cli/Dispatch.hpp"
#include "selftest/SelfTest.hpp"

int main(int argc, char** argv) {
    return hushmark::runMain(argc, argv, {hushmark::HushmarkApp::main, hushmark::selfTest});
}
