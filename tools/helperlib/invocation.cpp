#include "helperlib/invocation.h"

#include "pagestow/command_line.h"
#include "pagestow/rules.h"

namespace {

// Whether arg is one of pagestow's options that take the next argument.
bool is_value_option(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '-' && takes_value(arg[1]);
}

}  // namespace

invocation make_invocation(const std::vector<std::string>& user_arguments, const std::string& work_dir) {
  invocation result;
  result.arguments = user_arguments;
  // Walk the options as pagestow does, to find a value option that is last.
  for (std::size_t i = 0; i < user_arguments.size(); ++i) {
    if (is_value_option(user_arguments[i])) {
      if (i + 1 == user_arguments.size()) {
        result.arguments.pop_back();
      } else if (user_arguments[i][1] == 'o') {
        result.user_output = user_arguments[i + 1];  // the last one counts
      }
      ++i;
    }
  }

  // The user's arguments read by pagestow's own parser.
  std::vector<const char*> argv;
  for (const std::string& a : result.arguments) argv.push_back(a.c_str());
  run_settings settings;
  std::vector<file_entry> file_table;
  parse_command_line(static_cast<int>(argv.size()), argv.data(), settings, file_table);
  if (settings.input_dir) result.input_dir = std::string(*settings.input_dir);
  result.framed = is_framed(settings.output_path);
  for (const file_entry& e : file_table) {
    result.entries.push_back({std::string(e.name), input_path(settings, e.name),
                              !e.servlet || settings.force_metadata != 0, std::string()});
  }

  const bool user_verbose = settings.verbose_level != 0;
  result.output_path = work_dir + (result.framed ? "/site.cpp" : "/site.c");
  result.temp_dir = work_dir + "/tmp";
  result.arguments.insert(result.arguments.end(), {"-o", result.output_path, "-t", result.temp_dir});
  result.quiet_arguments = result.arguments;
  result.arguments.insert(result.arguments.end() - 4, "-v");
  if (user_verbose) result.quiet_arguments = result.arguments;
  return result;
}

std::string include_path(const std::optional<std::string>& input_dir, const std::string& file) {
  return joined_path(input_dir ? text(*input_dir) : text(), file);
}
