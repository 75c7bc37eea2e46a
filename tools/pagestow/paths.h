// Path texts the same on every system, built on the system's separators.
#pragma once
#include <string>
#include <string_view>

// The directory part of a path: "." for a bare name, the root for a name in it.
std::string directory_of(const std::string& path);
// The last name of a path.
std::string base_name(const std::string& path);
// The start of a fresh file's name in the directory of target, "<dir>/.<name>.pagestow-":
// the system adds the characters that make it unique.
std::string name_beside(const std::string& target);

// The path as it goes into the gzip command for the command interpreter: as it
// is when it is plainly safe, else quoted; one that begins with '-' (a
// temporary directory named so), which gzip would read as options, after "./".
// The empty text when the path cannot be passed safely at all.
std::string command_word(std::string_view path);
