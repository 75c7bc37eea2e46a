// Sending a body through the HTTP library with the part of it a Range header
// asks for, in pagestow-serve and in the example preview alike. The library's
// own handling of ranges sends bytes past the end of a body given by a
// provider, so it is always turned off and the answer made by answer_range.
#pragma once
#include <httplib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pagestow-serve/byte_range.h"

// Turns the library's own range handling off for this request. The library
// lends its own request as const; clearing the ranges it read changes nothing else.
inline void ignore_library_ranges(const httplib::Request& request) {
  const_cast<httplib::Request&>(request).ranges.clear();
}

// Sends size bytes at data, which keep holds alive until they are sent: the
// whole body, or with a status not yet set (or 200) the part the request's
// Range asks for (206), or none of it (416).
inline void send_bytes(const httplib::Request& request, httplib::Response& response, const char* data,
                       std::size_t size, const char* type, std::shared_ptr<const void> keep) {
  ignore_library_ranges(request);
  byte_range_answer part;
  part.length = size;
  if (response.status == -1 || response.status == 200) {
    std::string value;
    std::optional<std::string_view> range;
    if (request.has_header("Range")) {
      value = request.get_header_value("Range");
      range = value;
    }
    part = answer_range(range, request.has_header("If-Range"), size);
    response.status = part.status;
  }
  if (!part.content_range.empty()) response.set_header("Content-Range", part.content_range);
  // The library takes a provider of no length for one whose length is not
  // known, and calls it until it says it is done: an empty body is sent whole.
  if (part.status == 416 || part.length == 0) {
    response.set_content(std::string(), type);
    return;
  }
  const char* from = data + part.offset;
  response.set_content_provider(static_cast<std::size_t>(part.length), type,
                                [from, keep](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(from + offset, length);
                                });
}

// The library answers a Range header it cannot read with 416 before any handler
// runs. Called from the error handler: such a header is ignored, and the
// request answered by handler instead; false for every other error.
template <class Handler>
bool answer_unread_range(const httplib::Request& request, httplib::Response& response, Handler&& handler) {
  if (response.status != 416 || response.has_header("Content-Range")) return false;
  ignore_library_ranges(request);
  response.status = -1;
  handler(request, response);
  return true;
}
