// vlefit: fits the five pure-component parameters of a SAFT equation of state
// to vapour pressures and saturated liquid densities read from "input.TXT".
#include <iostream>

#include "driver/run_fit.hpp"

int main() {
    const vlefit::RunEnvironment env{".", std::cout, std::cerr, std::cin};
    return vlefit::run_fit(env);
}
