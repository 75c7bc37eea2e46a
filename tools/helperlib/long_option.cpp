/*
 * Matches one argument against an option name and advances the caller's index only when the value
 * is a separate word.
 */
#include "helperlib/long_option.h"

#include <cstring>

int long_option_value(int argc, const char* const* argv, int& i, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  if (std::strcmp(argv[i], name) == 0) {
    if (i + 1 >= argc) return -1;
    value = argv[++i];
    return 1;
  }
  // Requiring '=' right after the name keeps "--portable=1" from matching "--port".
  if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
    value = argv[i] + n + 1;
    return 1;
  }
  return 0;
}
