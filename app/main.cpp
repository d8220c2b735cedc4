// vlefit: fits the five pure-component parameters of a SAFT equation of state
// to vapour pressures and saturated liquid densities read from "input.TXT".
#include <unistd.h>

#include <iostream>
#include <ostream>

#include "driver/console_buffer.hpp"
#include "driver/run_fit.hpp"

int main() {
    // The transcript goes to stdout through a buffer that keeps the system's
    // reason for a failed write, so that a lost transcript can say why.
    vlefit::ConsoleBuffer stdout_buffer(STDOUT_FILENO);
    std::ostream console(&stdout_buffer);
    const vlefit::RunEnvironment env{".", console, std::cerr, std::cin};
    return vlefit::run_fit(env);
}
