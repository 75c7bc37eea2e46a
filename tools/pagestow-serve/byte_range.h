// The answer to a Range header: the whole body, one part of it, or none, for a
// body of a known size. Only the body's own bytes are ever named.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct byte_range_answer {
  int status = 200;           // 200 the whole body, 206 one part, 416 none of it
  std::uint64_t offset = 0;   // the bytes to send, within the body
  std::uint64_t length = 0;
  std::string content_range;  // the Content-Range header; empty with 200
};

// The answer to a GET of size bytes with the given Range header (nullopt: none).
// A header that is not a list of byte ranges, or that lists more than one, gets
// the whole body; so does any If-Range, since no validator is ever sent that it
// could match.
byte_range_answer answer_range(std::optional<std::string_view> range, bool if_range, std::uint64_t size);
