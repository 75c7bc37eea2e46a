// Path texts the same on every system, built on the system's separators.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// Whether two paths name the same place: the same file when either exists, else
// the same name in the same directory.
bool same_place(const std::string& a, const std::string& b);
// create_file_in the directory of target.
std::FILE* create_file_beside(const std::string& target, std::string& temp_path);

// The path as it goes into the gzip command for the command interpreter: as it
// is when it is plainly safe, else quoted; one that begins with '-' (a
// temporary directory named so), which gzip would read as options, after "./".
// The empty text when the path cannot be passed safely at all.
std::string command_word(std::string_view path);
