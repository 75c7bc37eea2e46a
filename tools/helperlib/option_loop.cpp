#include "helperlib/option_loop.h"

#include <cstring>

#include "helperlib/folder_rules.h"

namespace {

// Whether argv[i] is the option; i then stands on its last word. value_missing
// tells an option whose value is not there.
bool matches(const program_option& option, int argc, const char* const* argv, int& i, std::string& value,
             bool& value_missing) {
  const char* arg = argv[i];
  if (!option.missing) return std::strcmp(arg, option.name) == 0;
  const std::size_t n = std::strlen(option.name);
  if (std::strcmp(arg, option.name) == 0) {
    value_missing = i + 1 >= argc;
    if (!value_missing) value = argv[++i];
    return true;
  }
  if (std::strncmp(arg, option.name, n) == 0 && arg[n] == '=') {
    value = arg + n + 1;
    return true;
  }
  return false;
}

}  // namespace

std::string read_options(int argc, const char* const* argv, const std::vector<program_option>& options,
                         std::vector<std::string>& rest, bool* after_dashes) {
  int i = 0;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      if (after_dashes) *after_dashes = true;
      ++i;
      break;
    }
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return "help";
    const program_option* found = nullptr;
    std::string value;
    bool value_missing = false;
    for (const program_option& option : options)
      if (matches(option, argc, argv, i, value, value_missing)) {
        found = &option;
        break;
      }
    if (found) {
      if (value_missing) return found->missing;
      std::string error = found->apply(value);
      if (!error.empty()) return error;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      return std::string("unknown option ") + arg + " (pagestow's arguments follow \"--\")";
    } else {
      break;
    }
  }
  for (; i < argc; ++i) rest.emplace_back(argv[i]);
  return std::string();
}

program_option text_option(const char* name, const char* missing, std::string& value) {
  return {name, missing, [missing, &value](const std::string& given) {
            value = given;
            return given.empty() ? std::string(missing) : std::string();
          }};
}

program_option pagestow_option(std::string& path) {
  return text_option("--pagestow", "--pagestow needs a path", path);
}

program_option rules_option(std::string& path) { return text_option("--rules", "--rules needs a file", path); }

program_option exclude_option(std::vector<std::string>& globs) {
  return {"--exclude", "--exclude needs a glob", [&globs](const std::string& value) {
            if (value.empty()) return std::string("--exclude needs a glob");
            if (value.size() > max_glob_length)
              return "a glob of --exclude of more than " + std::to_string(max_glob_length) + " characters";
            globs.push_back(value);
            return std::string();
          }};
}

program_option run_timeout_option(int& seconds) {
  return {"--run-timeout", "--run-timeout needs a number of seconds", [&seconds](const std::string& value) {
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) < 1 || std::stoi(value) > 86400)
              return "bad run timeout '" + value + "' (1 to 86400 seconds)";
            seconds = std::stoi(value);
            return std::string();
          }};
}
