// Where each answer of the HTTP library's server ends in the bytes it writes
// back through the request gate, so that the gate passes it one request at a
// time (the library drops what it has read past the request it answers) and
// knows when no answer is due any more. Pure: no sockets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "pagestow-serve/request_framing.h"

class answer_end_reader {
 public:
  // The next answer is to a HEAD request (a head alone, whatever it says).
  void expect(bool to_head);
  // Takes bytes of the answer; returns how many belong to it. Once done(),
  // it takes nothing more until the next expect().
  std::size_t take(const char* data, std::size_t size);
  bool done() const { return state_ == state::done; }
  // The answer cannot be read (a broken head): it ends with the connection.
  bool failed() const { return state_ == state::broken; }
  // The answer runs until the connection ends (no length given).
  bool until_close() const { return state_ == state::until_close; }

 private:
  // head: the status line and header lines up to the empty line; length:
  // the bytes that Content-Length gives; chunked: a chunked body; until_close:
  // a body without a length; broken: a head that cannot be read; done.
  enum class state { head, length, chunked, until_close, broken, done };
  void end_head();

  state state_ = state::done;
  bool to_head_ = false;
  std::string head_;
  std::uint64_t left_ = 0;
  std::optional<chunked_decoder> chunks_;
  std::string chunk_data_;
};
