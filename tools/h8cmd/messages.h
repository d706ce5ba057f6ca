// Texts that more than one part of h8cmd prints, written once.
#pragma once

namespace h8cmd {

// A verb or the bridge, when H8DLL_loaded answers 0.
constexpr char kNotLoadedMessage[] =
    "ZELH8w.dll is not loaded: the I2C channel or the \\\\.\\LM78 device did not open";

}  // namespace h8cmd
