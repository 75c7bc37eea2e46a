// Which pagestow program pagestow-serve and pagestow-check run.
#pragma once
#include <string>

// chosen (--pagestow) when given, else the pagestow beside the running
// program; argv0 stands in for the program's path where the system cannot tell it.
std::string pagestow_program(const std::string& chosen, const char* argv0);
