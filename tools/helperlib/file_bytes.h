// A whole file read as bytes, as the tools around pagestow read resources,
// generated sources and every path a page, a rules line or a user names: only
// a regular file (through links), bounded, never by a size the system reports.
#pragma once
#include <cstddef>
#include <string>

// The most any helper reads of one file it is named: the tool's own limit for a
// resource or an include file (content_capacity, include_capacity), which
// manifests and rules files stay far below.
constexpr std::size_t largest_file_read = 10'000'000;

// Reads the regular file at path into bytes, at most limit bytes; cut tells
// whether the file holds more. Returns the empty text, or why nothing was read,
// after the path: "PATH: it is a folder, not a file" (a FIFO, a named pipe; a
// device), "PATH: No such file or directory" (the system's text). A FIFO or a
// device is never read, so none can hang the read.
std::string read_regular_file(const std::string& path, std::string& bytes, std::size_t limit = largest_file_read,
                              bool* cut = nullptr);

// read_regular_file, true when it read.
bool read_file(const std::string& path, std::string& bytes, std::size_t limit = largest_file_read);
