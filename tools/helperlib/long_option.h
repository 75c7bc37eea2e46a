// The long options of pagestow-serve and pagestow-check.
#pragma once
#include <string>

// Reads the option name at argv[i], given as "--name VALUE" or "--name=VALUE":
// 1 when it is there (i then stands on its last word), -1 when its value is
// missing, 0 when argv[i] is another argument.
int long_option_value(int argc, const char* const* argv, int& i, const char* name, std::string& value);
