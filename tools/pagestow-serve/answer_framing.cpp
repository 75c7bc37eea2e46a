/*
 * Finds where an HTTP answer ends in a stream that arrives in pieces of any size. expect starts an
 * answer, take then consumes bytes, and end_head chooses how the body is delimited once the head
 * is complete. The state lasts between calls, so a head, a chunk or a counted body may be split
 * anywhere. When take returns less than size, the answer is done and the remaining bytes are not
 * part of it.
 */
#include "pagestow-serve/answer_framing.h"

#include <string_view>

#include "pagestow/chars.h"

namespace {

// The longest answer head the library writes is a few hundred bytes.
constexpr std::size_t longest_head = 64 * 1024;

}  // namespace

// Call this before each answer. to_head means the request was a HEAD, whose answer has no body
// even if it names a length. The body counters need no reset, as end_head sets them before they
// are used.
void answer_end_reader::expect(bool to_head) {
  to_head_ = to_head;
  head_.clear();
  state_ = state::head;
}

std::size_t answer_end_reader::take(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    switch (state_) {
      case state::head: {  // up to the empty line; an interim (1xx) head is followed by another
        // One byte at a time, so that no body byte gets into head_ and an empty line split between
        // two calls is still found.
        head_ += data[i++];
        if (head_.size() >= 4 && head_.compare(head_.size() - 4, 4, "\r\n\r\n") == 0) {
          end_head();
        } else if (head_.size() > longest_head) {
          state_ = state::broken;
        }
        break;
      }
      case state::length: {  // the counted bytes
        // The minimum is taken in 64 bits before the cast, so a large length is not cut. With 10
        // bytes left and 4 at hand, it takes 4 and keeps 6.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, size - i));
        i += n;
        left_ -= n;
        if (left_ == 0) state_ = state::done;
        break;
      }
      case state::chunked:  // up to the last chunk and its trailer
        // The decoded data is thrown away; only the number of bytes consumed matters here.
        chunk_data_.clear();
        i += chunks_->take(data + i, size - i, chunk_data_);
        if (chunks_->done()) state_ = state::done;
        // Tested last, so a failure wins over done.
        if (chunks_->failed()) state_ = state::broken;
        break;
      case state::until_close:
      case state::broken: return size;
      case state::done: return i;
    }
  }
  return i;
}

// What follows the head: nothing, a counted body, chunks, or bytes up to the end.
void answer_end_reader::end_head() {
  const std::string_view head(head_);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Twelve characters reach the end of the status code, as in "HTTP/1.1 200", where it stands at 9
  // to 11.
  if (head.size() < 12 || head.compare(0, 7, "HTTP/1.") != 0 || !digit(head[9]) || !digit(head[10]) ||
      !digit(head[11])) {
    state_ = state::broken;
    return;
  }
  const int status = (head[9] - '0') * 100 + (head[10] - '0') * 10 + (head[11] - '0');
  if (status >= 100 && status < 200) {
    // The state is still head, so the next byte begins the final answer's head.
    head_.clear();
    return;
  }
  bool chunked = false, has_length = false;
  std::uint64_t length = 0;
  // The head ends in an empty line, so each search for a line end succeeds. That empty line has no
  // colon and is skipped.
  for (std::size_t at = head.find("\r\n") + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (equal_ignoring_case(line.substr(0, colon), "Transfer-Encoding")) chunked = equal_ignoring_case(value, "chunked");
    if (equal_ignoring_case(line.substr(0, colon), "Content-Length")) has_length = read_content_length(value, length);
  }
  // Tested before the header fields, because these answers have no body whatever the fields say.
  if (to_head_ || status == 204 || status == 304) {
    state_ = state::done;
  } else if (chunked) {
    // A new reader for each answer, so nothing carries over from the last. Chunked is tested
    // before the length because in HTTP Transfer-Encoding overrides Content-Length.
    chunks_.emplace(UINT64_MAX);
    state_ = state::chunked;
  } else if (has_length) {
    left_ = length;
    // A zero length is done at once; in state::length, take would need one more byte to notice.
    state_ = length == 0 ? state::done : state::length;
  } else {
    state_ = state::until_close;
  }
}
