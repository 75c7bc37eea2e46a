#include "pagestow/command_line.h"

#include <cstring>

#include "pagestow/rules.h"

std::string input_path(const run_settings& settings, std::string_view name) { return joined_path(settings.input_dir, name); }

bool takes_value(char letter) { return letter != '\0' && std::strchr("otprsdi", letter) != nullptr; }

namespace {

// The text after the option: the next argument, or absent when the option is last.
const char* value_of(int argc, const char* const* argv, int& i) {
  if (i + 1 >= argc) return nullptr;
  return argv[++i];
}

// Splits a file argument at its first two commas.
file_entry parse_file_argument(std::string_view arg, text current_servlet, text current_servlet_flags) {
  file_entry entry;
  entry.servlet_flags = current_servlet_flags;
  std::size_t first = arg.find(',');
  if (first == std::string_view::npos) {
    entry.name = arg;
    entry.servlet = current_servlet;
    return entry;
  }
  entry.name = arg.substr(0, first);
  std::string_view rest = arg.substr(first + 1);
  std::size_t second = rest.find(',');
  if (second == std::string_view::npos) {
    entry.servlet = rest;
  } else {
    entry.servlet = rest.substr(0, second);
    entry.file_flags = rest.substr(second + 1);
  }
  return entry;
}

}  // namespace

void parse_command_line(int argc, const char* const* argv, run_settings& settings,
                        std::vector<file_entry>& file_table) {
  settings = run_settings{};
  file_table.clear();
  text current_servlet;
  text current_servlet_flags;

  for (int i = 0; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      file_table.push_back(parse_file_argument(arg, current_servlet, current_servlet_flags));
      continue;
    }
    // The option is named by its second character alone. A value option that
    // is the last argument has no value and does nothing.
    const char letter = arg[1];
    const char* value = nullptr;
    if (takes_value(letter) && !(value = value_of(argc, argv, i))) continue;
    switch (letter) {
      case 'o':
        settings.output_path = value;
        break;
      case 't':
        settings.temp_dir = value;
        break;
      case 'k':
        settings.keep_path = true;
        break;
      case 'p':
        settings.symbol_prefix = value;
        break;
      case 'r':
        settings.url_root = std::string_view(value);
        break;
      case 's': {
        std::string_view v = value;
        std::size_t comma = v.find(',');
        if (comma == std::string_view::npos) {
          current_servlet = v;
          current_servlet_flags.reset();
        } else {
          current_servlet = v.substr(0, comma);
          current_servlet_flags = v.substr(comma + 1);
        }
        break;
      }
      case 'd':
        settings.input_dir = std::string_view(value);
        break;
      case 'f':
        settings.force_metadata++;
        break;
      case 'v':
        settings.verbose_level++;
        break;
      case 'i':
        settings.include_header = std::string_view(value);
        break;
      default:  // a lone '-' or an unknown letter: ignored
        break;
    }
  }
}
