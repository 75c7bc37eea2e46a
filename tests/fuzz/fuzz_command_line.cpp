// Fuzz target: the command line parser over argument vectors split from the
// input at NUL bytes (so commas, empty arguments and option-like texts all
// occur). Each run is compared with a plain model of the argument rules, and
// every text of every row must be a view into the argument it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pagestow/command_line.h"

namespace {

struct model_row {
  std::size_t arg;  // the file argument
  text servlet, file_flags, servlet_flags;
  std::size_t servlet_arg;  // where the servlet text lives (the file or an -s argument)
  std::size_t flags_arg;    // where servlet_flags lives (an -s argument)
};

struct model {
  run_settings s;
  std::vector<model_row> rows;
};

model parse_model(const std::vector<std::string>& args) {
  model m;
  text servlet, servlet_flags;
  std::size_t servlet_arg = 0, flags_arg = 0;
  for (std::size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (!a.empty() && a[0] == '-') {
      char letter = a.size() > 1 ? a[1] : '\0';
      if (std::strchr("otprsdi", letter) && letter != '\0') {
        if (i + 1 == args.size()) continue;  // a value option as the last argument
        std::string_view v = args[++i];
        switch (letter) {
          case 'o': m.s.output_path = v; break;
          case 't': m.s.temp_dir = v; break;
          case 'p': m.s.symbol_prefix = v; break;
          case 'r': m.s.url_root = v; break;
          case 'd': m.s.input_dir = v; break;
          case 'i': m.s.include_header = v; break;
          case 's': {
            std::size_t comma = v.find(',');
            servlet = v.substr(0, comma);
            servlet_flags = comma == std::string_view::npos ? text() : text(v.substr(comma + 1));
            servlet_arg = flags_arg = i;
            break;
          }
        }
      } else if (letter == 'k') {
        m.s.keep_path = true;
      } else if (letter == 'f') {
        m.s.force_metadata++;
      } else if (letter == 'v') {
        m.s.verbose_level++;
      }
      continue;
    }
    model_row r{i, servlet, {}, servlet_flags, servlet_arg, flags_arg};
    std::string_view v = a;
    std::size_t c1 = v.find(',');
    if (c1 != std::string_view::npos) {
      std::size_t c2 = v.find(',', c1 + 1);
      r.servlet = v.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1);
      r.servlet_arg = i;
      if (c2 != std::string_view::npos) r.file_flags = v.substr(c2 + 1);
    }
    m.rows.push_back(r);
  }
  return m;
}

void check(bool ok) {
  if (!ok) std::abort();
}

bool same(text a, text b) { return a.has_value() == b.has_value() && (!a || *a == *b); }

// The text is a view that lies inside the argument string.
bool inside(text t, const std::string& arg) {
  if (!t) return true;
  const char* begin = arg.data();
  return t->data() >= begin && t->data() + t->size() <= begin + arg.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string piece;
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      args.push_back(piece);
      piece.clear();
    } else {
      piece += static_cast<char>(data[i]);
    }
  }
  if (size) args.push_back(piece);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // A parse must start from the initial settings and an empty table.
  const char* earlier[] = {"-o", "x.cpp", "-k", "-f", "-v", "-s", "a,b", "-r", "r", "-d", "d",
                           "-i", "h", "-t", "t", "-p", "p", "f,g,h"};
  run_settings settings;
  std::vector<file_entry> file_table;
  parse_command_line(static_cast<int>(sizeof earlier / sizeof *earlier), earlier, settings, file_table);
  parse_command_line(static_cast<int>(args.size()), argv.data(), settings, file_table);
  const model m = parse_model(args);

  check(settings.output_path == m.s.output_path);
  check(settings.temp_dir == m.s.temp_dir);
  check(settings.keep_path == m.s.keep_path);
  check(settings.symbol_prefix == m.s.symbol_prefix);
  check(same(settings.url_root, m.s.url_root));
  check(same(settings.input_dir, m.s.input_dir));
  check(settings.force_metadata == m.s.force_metadata);
  check(settings.verbose_level == m.s.verbose_level);
  check(same(settings.include_header, m.s.include_header));

  check(file_table.size() == m.rows.size());
  for (std::size_t k = 0; k < m.rows.size(); k++) {
    const file_entry& e = file_table[k];
    const model_row& r = m.rows[k];
    const std::string& arg = args[r.arg];
    check(e.name == std::string_view(arg).substr(0, arg.find(',')));
    check(same(e.servlet, r.servlet));
    check(same(e.file_flags, r.file_flags));
    check(same(e.servlet_flags, r.servlet_flags));
    // No text is a copy: each is a piece of its argument string.
    check(inside(e.name, arg));
    check(inside(e.servlet, args[r.servlet_arg]));
    check(inside(e.file_flags, arg));
    check(inside(e.servlet_flags, args[r.flags_arg]));
    // With a servlet field of its own, the row's texts joined with commas give
    // back the argument, and they stand at the places they were cut from.
    if (arg.find(',') != std::string::npos) {
      check(e.servlet.has_value());
      std::string joined = std::string(e.name) + "," + std::string(*e.servlet);
      if (e.file_flags) joined += "," + std::string(*e.file_flags);
      check(joined == arg);
      check(e.name.data() == arg.data());
      check(e.servlet->data() == arg.data() + e.name.size() + 1);
      if (e.file_flags) check(e.file_flags->data() == e.servlet->data() + e.servlet->size() + 1);
    } else {
      check(!e.file_flags);
    }
  }
  return 0;
}
