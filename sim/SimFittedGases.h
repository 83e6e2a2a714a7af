// The gases the running instrument measures, by the sensor inputs that carry
// them: what lets a script name a gas ("CO") instead of an input ("ec2").
#pragma once

#include <string>
#include <vector>

struct SimFittedGas {
    int input;        // 1 ec1, 2 ec2, 3 ec3, 4 pl (as sim_gas_target takes it)
    std::string name; // the gas's name, as the firmware's tables give it
    std::string unit; // the unit its readings and the input's values are in
};

// The enabled sensors of the memory image the instrument runs on, in sensor
// order; empty while it is off (the memory loads at power-on).
std::vector<SimFittedGas> sim_fitted_gases();

// The input that carries gas `name` (ASCII case ignored); -1 with a message
// naming the fitted gases when no fitted sensor measures it.
int sim_gas_input_by_name(const std::string& name, std::string& error);

// "ec1 H2S ppm, ..." for messages and help.
std::string sim_fitted_gases_text();
