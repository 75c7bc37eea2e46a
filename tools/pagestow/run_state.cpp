#include "pagestow/run_state.h"

unsigned char content_buffer[content_capacity];
std::size_t content_length = 0;
std::string current_path;
bool metadata_removed = false;
bool content_compressed = false;
