// The state every stage shares: the content buffer and the current resource.
#pragma once
#include <cstddef>
#include <string>

constexpr std::size_t content_capacity = 10'000'000;
constexpr std::size_t max_path_length = 999;

extern unsigned char content_buffer[];
extern std::size_t content_length;
extern std::string current_path;
extern bool metadata_removed;
extern bool content_compressed;
