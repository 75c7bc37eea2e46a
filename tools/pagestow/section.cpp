#include "section.h"

#include <cstring>
#include <string>

#include "chars.h"
#include "command_line.h"
#include "output.h"
#include "pipeline.h"
#include "run_state.h"

unsigned char include_buffer[include_capacity];

namespace {

// The states of the section scanner:
//   outside      between section comments; looking for '<'
//   open_lt      after '<'
//   open_bang    after '<' and '!'
//   open_dash    after '<', '!' and '-'
//   before_name  after "<!--"; blanks are skipped
//   in_name      inside the name
//   before_body  after the name terminator; blanks are dropped
//   in_body      inside the body
//   body_dash    one '-' is held
//   body_dashes  two '-' are held; a '>' ends the comment
enum class section_state {
  outside,
  open_lt,
  open_bang,
  open_dash,
  before_name,
  in_name,
  before_body,
  in_body,
  body_dash,
  body_dashes,
};

// A name matches a section that begins with it, letters compared without case.
bool name_matches(const unsigned char* name, std::size_t length, std::string_view section) {
  if (section.size() < length) return false;
  for (std::size_t i = 0; i < length; i++)
    if (to_lower(name[i]) != to_lower(static_cast<unsigned char>(section[i]))) return false;
  return true;
}

// The first position from i on that holds stop or a NUL byte (which ends the
// scan), or count.
std::size_t run_end(const unsigned char* bytes, std::size_t i, std::size_t count, unsigned char stop) {
  while (i < count && bytes[i] != stop && bytes[i] != 0) i++;
  return i;
}

[[noreturn]] void include_failure(const char* what, std::string_view command,
                                  const std::string& include_path, std::string_view section) {
  print("pagestow: %s: %s for <include>(%s:%s:%s)\n", current_path.c_str(), what,
        std::string(command).c_str(), include_path.c_str(), std::string(section).c_str());
  fatal_exit();
}

}  // namespace

std::size_t read_text_stream(std::FILE* stream, unsigned char* destination, std::size_t capacity,
                             bool& too_large) {
  too_large = false;
  std::size_t count = 0;
  bool held_cr = false;  // a CR whose partner may open the next block
  unsigned char block[65536];
  auto emit = [&](unsigned char c) {
    if (count == capacity) {
      too_large = true;
      return false;
    }
    destination[count++] = c;
    return true;
  };
  for (;;) {
    std::size_t n = std::fread(block, 1, sizeof block, stream);
    if (n == 0) break;
    // A byte 0x1A ends the text: the block is read up to it.
    const void* end_of_text = std::memchr(block, 0x1A, n);
    const std::size_t limit =
        end_of_text ? static_cast<std::size_t>(static_cast<const unsigned char*>(end_of_text) - block) : n;
    std::size_t i = 0;
    while (i < limit) {
      if (held_cr) {
        held_cr = false;
        if (block[i] == '\n') {
          if (!emit('\n')) return count;
          i++;
          continue;
        }
        if (!emit('\r')) return count;
      }
      // The bytes up to the next CR are copied at once.
      const void* cr = std::memchr(block + i, '\r', limit - i);
      const std::size_t run_end =
          cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - block) : limit;
      const std::size_t run = run_end - i;
      if (run > capacity - count) {
        std::memcpy(destination + count, block + i, capacity - count);
        count = capacity;
        too_large = true;
        return count;
      }
      std::memcpy(destination + count, block + i, run);
      count += run;
      i = run_end;
      if (i < limit) {
        held_cr = true;
        i++;
      }
    }
    if (end_of_text) {
      if (held_cr) emit('\r');  // a CR just before the end of the text stays
      return count;
    }
  }
  if (held_cr) emit('\r');
  return count;
}

void scan_sections(const unsigned char* bytes, std::size_t count, std::string_view section,
                   unsigned char*& cursor, unsigned char* bound) {
  section_state state = section_state::outside;
  bool matching = false;
  std::size_t name_start = 0;
  auto copy = [&](unsigned char c) {
    if (cursor < bound) *cursor++ = c;  // bytes past the bound are dropped
  };
  auto copy_run = [&](const unsigned char* run, std::size_t n) {
    std::size_t room = static_cast<std::size_t>(bound - cursor);
    if (n > room) n = room;
    std::memcpy(cursor, run, n);
    cursor += n;
  };
  for (std::size_t i = 0; i < count; i++) {
    const unsigned char c = bytes[i];
    if (c == 0) return;  // the scan ends at the first NUL byte
    switch (state) {
      case section_state::outside:  // nothing but '<' matters: the bytes before it are passed over
        if (c == '<')
          state = section_state::open_lt;
        else
          i = run_end(bytes, i, count, '<') - 1;
        break;
      case section_state::open_lt:
        state = c == '!' ? section_state::open_bang : section_state::outside;
        break;
      case section_state::open_bang:
        state = c == '-' ? section_state::open_dash : section_state::outside;
        break;
      case section_state::open_dash:
        state = c == '-' ? section_state::before_name : section_state::outside;
        break;
      case section_state::before_name:  // the first byte that is not a blank begins the name
        if (!is_space(c)) {
          name_start = i;
          state = section_state::in_name;
        }
        break;
      case section_state::in_name:  // the terminator is copied for a matching name
        if (!is_alnum(c)) {
          if (name_matches(bytes + name_start, i - name_start, section)) {
            matching = true;
            copy(c);
          }
          state = section_state::before_body;
        }
        break;
      case section_state::before_body:
        if (!is_space(c)) {
          if (matching) copy(c);
          state = section_state::in_body;
        }
        break;
      case section_state::in_body:  // the bytes before the next '-' are copied as one run
        if (c == '-') {
          state = section_state::body_dash;
        } else {
          const std::size_t end = run_end(bytes, i, count, '-');
          if (matching) copy_run(bytes + i, end - i);
          i = end - 1;
        }
        break;
      case section_state::body_dash:  // a comment that does not match waits for a second '-'
        if (c == '-') {
          state = section_state::body_dashes;
        } else if (matching) {
          copy('-');
          copy(c);
          state = section_state::in_body;
        } else {
          i = run_end(bytes, i, count, '-') - 1;
        }
        break;
      case section_state::body_dashes:  // a comment that does not match ends at the next '>'
        if (c == '>') {
          matching = false;
          state = section_state::outside;
        } else if (matching) {
          copy('-');
          copy('-');
          copy(c);
          state = section_state::in_body;
        } else {
          i = run_end(bytes, i, count, '>') - 1;
        }
        break;
    }
  }
}

void extract_section(unsigned char*& cursor, unsigned char* bound, std::string_view command,
                     std::string_view file, std::string_view section) {
  std::string include_path = input_path(file);
  // A longer path is not cut short: it fails like any path that cannot be opened.
  std::FILE* f = include_path.size() <= max_path_length ? std::fopen(include_path.c_str(), "rb") : nullptr;
  if (!f) include_failure("cannot open file", command, include_path, section);
  refuse_output_as_input(f);
  f = reopen_after_earlier(f, include_path);
  if (!f) include_failure("cannot open file", command, include_path, section);
  std::setvbuf(f, nullptr, _IONBF, 0);  // read in large blocks of our own
  bool too_large = false;
  std::size_t n = read_text_stream(f, include_buffer, include_capacity, too_large);
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) include_failure("cannot open file", command, include_path, section);
  if (too_large) include_failure("include file too large", command, include_path, section);
  scan_sections(include_buffer, n, section, cursor, bound);
}
