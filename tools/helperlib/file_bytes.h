// A whole file read as bytes, as the tools around pagestow read resources and
// generated sources.
#pragma once
#include <string>

// Reads every byte of the file at path into bytes, or its first limit bytes;
// false when it cannot be opened or read.
bool read_file(const std::string& path, std::string& bytes, std::size_t limit = std::string::npos);
