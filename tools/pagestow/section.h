// The section scanner: which bytes of an include file the comments of a section
// give. A pure scan over bytes in memory, the one reading of section comments
// for the expanding read and for the checks that look at include files.
//
// A comment "<!--" name terminator blanks body "-->" is of a section when the
// section begins with its name (letters compared without case); it gives its
// terminator and its body. The scan ends at the first NUL byte.
#pragma once
#include <cstddef>
#include <cstring>
#include <string_view>

#include "pagestow/chars.h"

// Whether a comment named name belongs to section.
inline bool section_name_matches(std::string_view name, std::string_view section) {
  return starts_with_ignoring_case(section, name);
}

// The first position from i on that holds stop or a NUL byte (which ends the
// scan), or count.
inline std::size_t section_run_end(const unsigned char* bytes, std::size_t i, std::size_t count,
                                   unsigned char stop) {
  while (i < count && bytes[i] != stop && bytes[i] != 0) i++;
  return i;
}

// Calls keep(from, to) for each run of bytes [from, to) that the comments given
// to matches(name) as true contribute, in order; a run is never empty. Comments
// that match end only at a "--" that a '>' follows directly; comments that do
// not match end at the first '>' after two more dashes. A state table: one
// switch over the states, kept whole.
template <class Matches, class Keep>
void scan_section_comments(const unsigned char* bytes, std::size_t count, Matches matches, Keep keep) {
  // The states:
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
  enum class state {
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
  state s = state::outside;
  bool matching = false;
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < count; i++) {
    const unsigned char c = bytes[i];
    if (c == 0) return;
    switch (s) {
      case state::outside:  // nothing but '<' matters: the bytes before it are passed over
        if (c == '<')
          s = state::open_lt;
        else
          i = section_run_end(bytes, i, count, '<') - 1;
        break;
      case state::open_lt:
        s = c == '!' ? state::open_bang : state::outside;
        break;
      case state::open_bang:
        s = c == '-' ? state::open_dash : state::outside;
        break;
      case state::open_dash:
        s = c == '-' ? state::before_name : state::outside;
        break;
      case state::before_name:  // the first byte that is not a blank begins the name
        if (!is_space(c)) {
          name_start = i;
          s = state::in_name;
        }
        break;
      case state::in_name:  // the terminator is given by a matching comment
        if (!is_alnum(c)) {
          if (matches(std::string_view(reinterpret_cast<const char*>(bytes + name_start), i - name_start))) {
            matching = true;
            keep(i, i + 1);
          }
          s = state::before_body;
        }
        break;
      case state::before_body:
        if (!is_space(c)) {
          if (matching) keep(i, i + 1);
          s = state::in_body;
        }
        break;
      case state::in_body:  // the bytes before the next '-' go as one run
        if (c == '-') {
          s = state::body_dash;
        } else {
          const std::size_t end = section_run_end(bytes, i, count, '-');
          if (matching) keep(i, end);
          i = end - 1;
        }
        break;
      case state::body_dash:  // a comment that does not match waits for a second '-'
        if (c == '-') {
          s = state::body_dashes;
        } else if (matching) {
          keep(i - 1, i + 1);
          s = state::in_body;
        } else {
          i = section_run_end(bytes, i, count, '-') - 1;
        }
        break;
      case state::body_dashes:  // a comment that does not match ends at the next '>'
        if (c == '>') {
          matching = false;
          s = state::outside;
        } else if (matching) {
          keep(i - 2, i + 1);
          s = state::in_body;
        } else {
          i = section_run_end(bytes, i, count, '>') - 1;
        }
        break;
    }
  }
}

// Copies what the comments of section give to cursor, never at or past bound
// (the bytes beyond it are dropped).
void scan_sections(const unsigned char* bytes, std::size_t count, std::string_view section,
                   unsigned char*& cursor, unsigned char* bound);
