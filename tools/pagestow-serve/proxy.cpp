#include "pagestow-serve/proxy.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "pagestow-serve/device_answer.h"
#include "pagestow-serve/os_watch_and_listen.h"
#include "pagestow-serve/pages.h"
#include "pagestow-serve/request_framing.h"
#include "pagestow-serve/request_gate.h"
#include "pagestow-serve/range_response.h"
#include "pagestow/chars.h"

namespace {

// The device gets 5 s to take the connection and to take the request. Between
// two pieces of its answer it may wait 5 minutes: a long poll holds its answer
// back, a quiet event stream sends nothing for a while.
constexpr int connect_ms = 5000;
constexpr int write_ms = 5000;
constexpr int read_ms = 300 * 1000;

// A wait for the device is looked at this often for a stop.
constexpr int slice_ms = 250;

// The most read from the device at once.
constexpr std::size_t piece_bytes = 64 * 1024;

// An answer head is bounded as a request's is by default.
const framing_limits answer_limits;

constexpr const char* stopping_text = "pagestow-serve is stopping";

constexpr std::string_view hop_by_hop_names[] = {"Connection", "Keep-Alive", "Proxy-Authenticate",
                                                 "Proxy-Authorization", "TE", "Trailer",
                                                 "Transfer-Encoding", "Upgrade"};

// Request headers the device never gets as the browser sent them: the library
// writes Content-Length from the body, has answered Expect itself and adds the
// addresses of the connection as headers of its own; Host and the forwarding
// headers are set here.
constexpr std::string_view replaced_request_names[] = {
    "Host",        "Content-Length", "Expect",     "X-Forwarded-For", "X-Forwarded-Host", "X-Forwarded-Proto",
    "REMOTE_ADDR", "REMOTE_PORT",    "LOCAL_ADDR", "LOCAL_PORT"};

template <std::size_t n>
bool is_one_of(std::string_view name, const std::string_view (&names)[n]) {
  for (std::string_view candidate : names)
    if (equal_ignoring_case(name, candidate)) return true;
  return false;
}

// An IPv6 address stands in brackets in a URL and a Host header.
std::string host_in_url(const device_url& device) {
  return device.host.find(':') == std::string::npos ? device.host : "[" + device.host + "]";
}

// A Location that points at the device's base: the same path on this server.
std::string local_location(const std::string& location, const device_url& device) {
  std::vector<std::string> origins{"http://" + host_in_url(device) + ":" + std::to_string(device.port)};
  if (device.port == 80) origins.push_back("http://" + host_in_url(device));
  for (const std::string& origin : origins) {
    if (!starts_with_ignoring_case(location, origin + device.base)) continue;
    std::string rest = location.substr(origin.size() + device.base.size());
    if (rest.empty() || rest[0] == '?' || rest[0] == '#') return "/" + rest;
    if (rest[0] == '/') return rest;
  }
  return location;
}

}  // namespace

std::string parse_device_url(std::string_view text, device_url& out) {
  const std::string quoted = "'" + std::string(text) + "'";
  constexpr std::string_view scheme = "http://";
  if (!starts_with_ignoring_case(text, scheme)) return "--proxy takes an http:// URL, not " + quoted;
  std::string_view rest = text.substr(scheme.size());
  if (rest.find_first_of("?#@") != std::string_view::npos)
    return "--proxy URL " + quoted + " may hold a host, a port and a path only";
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return "--proxy URL " + quoted + " holds no ']' after its IPv6 address";
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return "bad port in --proxy URL " + quoted;
    has_port = !after.empty();
    if (has_port) port = after.substr(1);
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
  }
  if (host.empty()) return "--proxy URL " + quoted + " names no host";
  int number = 80;
  if (has_port) {
    number = 0;
    for (char c : port) {
      if (c < '0' || c > '9' || number > 65535) return "bad port in --proxy URL " + quoted;
      number = number * 10 + (c - '0');
    }
    if (port.empty() || number < 1 || number > 65535) return "bad port in --proxy URL " + quoted;
  }
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  out.host = std::string(host);
  out.port = number;
  out.base = std::string(path);
  return std::string();
}

std::string device_address(const device_url& device) {
  return "http://" + host_in_url(device) + ":" + std::to_string(device.port) + device.base;
}

std::string device_host(const device_url& device) {
  return device.port == 80 ? host_in_url(device) : host_in_url(device) + ":" + std::to_string(device.port);
}

bool is_hop_by_hop(std::string_view name, const httplib::Headers& message) {
  if (is_one_of(name, hop_by_hop_names)) return true;
  auto listed = message.equal_range("Connection");
  for (auto it = listed.first; it != listed.second; ++it) {
    std::string_view items = it->second;
    while (!items.empty()) {
      const std::size_t comma = items.find(',');
      std::string_view item = items.substr(0, comma);
      while (!item.empty() && is_blank(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
      while (!item.empty() && is_blank(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
      if (!item.empty() && equal_ignoring_case(item, name)) return true;
      items = comma == std::string_view::npos ? std::string_view() : items.substr(comma + 1);
    }
  }
  return false;
}

httplib::Headers device_request_headers(const httplib::Request& request, const device_url& device) {
  httplib::Headers out;
  std::string forwarded_for;
  for (const auto& [name, value] : request.headers) {
    if (equal_ignoring_case(name, "X-Forwarded-For")) forwarded_for += value + ", ";
    if (is_hop_by_hop(name, request.headers) || is_one_of(name, replaced_request_names)) continue;
    out.emplace(name, value);
  }
  out.emplace("Host", device_host(device));
  out.emplace("X-Forwarded-For", forwarded_for + request.remote_addr);
  auto host = request.headers.find("Host");
  if (host != request.headers.end()) out.emplace("X-Forwarded-Host", host->second);
  out.emplace("X-Forwarded-Proto", "http");
  return out;
}

httplib::Headers browser_answer_headers(const httplib::Headers& answer, const device_url& device) {
  httplib::Headers out;
  for (const auto& [name, value] : answer) {
    if (is_hop_by_hop(name, answer) || equal_ignoring_case(name, "Content-Length") ||
        equal_ignoring_case(name, "Content-Type"))
      continue;
    out.emplace(name, equal_ignoring_case(name, "Location") ? local_location(value, device) : value);
  }
  return out;
}

std::string answer_head_fault(const httplib::Headers& answer) {
  for (const auto& header : answer)
    for (std::string_view own : {gate_header, method_header, sent_type_header, sent_encoding_header})
      if (equal_ignoring_case(header.first, own)) return "the header " + header.first + ", which is pagestow-serve's own";
  return std::string();
}

// The connections to the device that are open, so that a stop ends them all.
struct device_proxy::open_connections {
  std::mutex mutex;
  std::set<std::intptr_t> sockets;
  bool stopping = false;
};

// One request to the device over a connection of its own. forward() writes
// the request and reads the answer head; the browser's answer then reads the
// body from here piece by piece, so that the device sends no faster than the
// browser takes.
struct device_proxy::exchange {
  explicit exchange(std::shared_ptr<open_connections> connections)
      : open(std::move(connections)), buffer(piece_bytes) {}
  ~exchange() {
    if (socket < 0) return;
    // Closed under the lock: a stop never ends a socket number used again.
    std::lock_guard<std::mutex> lock(open->mutex);
    open->sockets.erase(socket);
    close_connection(socket);
  }
  exchange(const exchange&) = delete;
  exchange& operator=(const exchange&) = delete;

  // Connects to the device; the empty text, or why not.
  std::string connect(const device_url& device) {
    std::string error;
    const std::intptr_t s = connect_to_host(device.host, device.port, connect_ms, write_ms, error);
    if (s < 0) return error;
    std::lock_guard<std::mutex> lock(open->mutex);
    if (open->stopping) {
      close_connection(s);
      return stopping_text;
    }
    open->sockets.insert(s);
    socket = s;
    return std::string();
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(open->mutex);
    return open->stopping;
  }

  // Receives the next piece into the buffer; false at the end of the stream
  // (ended says so), on a failure and after the time for a piece.
  bool receive(const char*& why) {
    // A stop ends the receiving half, which ends a wait at once where the
    // system does so; elsewhere (Wine, some Windows) it is seen between slices.
    long n = -2;
    for (int waited = 0; n == -2 && waited < read_ms && !stopping(); waited += slice_ms)
      n = receive_some(socket, buffer.data(), buffer.size(), slice_ms);
    if (n > 0) {
      at = 0;
      left = static_cast<std::size_t>(n);
      return true;
    }
    ended = n == 0 && !stopping();
    why = stopping() ? stopping_text : n == -2 ? "no answer for 5 minutes" : n == 0 ? "the device closed the connection"
                                                                               : "the answer could not be read";
    return false;
  }

  // Reads the answer head; the empty text, or why there is none (no_answer)
  // or why it cannot go on.
  std::string read_head(bool to_head, bool& no_answer) {
    answer_head_reader reader(answer_limits, to_head);
    while (!reader.done()) {
      const char* why = nullptr;
      if (!receive(why)) {
        no_answer = true;
        return reader.started() && ended ? "the answer ended inside its head" : why;
      }
      const std::size_t used = reader.take(buffer.data(), left);
      at = used;
      left -= used;
      if (reader.failed()) return reader.fault();
    }
    head = reader.head();
    if (head.body == answer_body::length) length_left = head.length;
    return std::string();
  }

  // Writes the next piece of the body to the browser; false when the answer
  // broke off or the browser went away.
  bool pass_on(httplib::DataSink& sink) {
    for (;;) {
      const char* why = nullptr;
      if (left == 0 && !receive(why)) {
        if (!ended || head.body != answer_body::until_close) return false;
        sink.done();
        return true;
      }
      const char* data = buffer.data() + at;
      switch (head.body) {
        case answer_body::length: {  // what the length gives; more is dropped
          const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length_left, left));
          length_left -= n;
          left = length_left == 0 ? 0 : left - n;
          at += n;
          return sink.write(data, n);
        }
        case answer_body::chunked: {  // the chunks' data, up to the last chunk
          chunk_data.clear();
          const std::size_t used = chunks.take(data, left, chunk_data);
          at += used;
          left -= used;
          if (chunks.failed() || (!chunk_data.empty() && !sink.write(chunk_data.data(), chunk_data.size())))
            return false;
          if (chunks.done()) {
            left = 0;
            sink.done();
            return true;
          }
          if (!chunk_data.empty()) return true;
          break;  // only framing: the next piece
        }
        case answer_body::until_close: {  // everything
          const std::size_t n = left;
          left = 0;
          return sink.write(data, n);
        }
        case answer_body::none: return false;
      }
    }
  }

  const std::shared_ptr<open_connections> open;
  std::intptr_t socket = -1;
  answer_head head;
  std::vector<char> buffer;
  std::size_t at = 0, left = 0;  // the bytes of buffer not taken yet
  bool ended = false;            // the device closed the connection
  std::uint64_t length_left = 0;
  chunked_decoder chunks{UINT64_MAX};
  std::string chunk_data;
};

device_proxy::device_proxy(device_url device)
    : device_(std::move(device)), open_(std::make_shared<open_connections>()) {}

device_proxy::~device_proxy() { stop(); }

std::string device_proxy::forward(const httplib::Request& request, httplib::Response& response) {
  // The target as the browser wrote it, put after the device's base.
  std::string head = request.method + " " + device_.base + request.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : device_request_headers(request, device_)) head += name + ": " + value + "\r\n";
  const bool may_have_body = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (!request.body.empty() || may_have_body) head += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  // The device answers a Range itself, and the server library would compress a
  // streamed answer once more for a browser that accepts it.
  ignore_library_ranges(request);
  const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

  auto ex = std::make_shared<exchange>(open_);
  bool no_answer = true;
  std::string error = ex->connect(device_);
  if (error.empty()) {
    // A small body goes with the head in one piece.
    const bool apart = request.body.size() > piece_bytes;
    if (!apart) head += request.body;
    if (!send_all(ex->socket, head.data(), head.size()) ||
        (apart && !send_all(ex->socket, request.body.data(), request.body.size())))
      error = ex->stopping() ? stopping_text : "the request could not be sent";
  }
  if (error.empty()) {
    no_answer = false;
    error = ex->read_head(request.method == "HEAD", no_answer);
  }
  if (error.empty()) {
    response.headers.clear();
    for (const auto& [name, value] : ex->head.headers) response.headers.emplace(name, value);
    error = answer_head_fault(response.headers);
  }
  if (!error.empty()) {
    response.status = 502;
    response.headers.clear();
    response.set_header("Cache-Control", "no-store");
    const std::string what = no_answer ? error : "an answer that cannot be passed on: " + error;
    response.set_content(device_down_page(device_address(device_), request.method + " " + request.target, what),
                         "text/html");
    return (no_answer ? " -> device, no answer: " : " -> device, a broken answer: ") + error;
  }

  const httplib::Headers answer = std::move(response.headers);
  response.status = ex->head.status;
  response.headers = browser_answer_headers(answer, device_);
  auto type_header = answer.find("Content-Type");
  const std::string type = type_header == answer.end() ? std::string() : type_header->second;
  if (ex->head.body == answer_body::none) {
    // The library writes "Content-Length: 0" unless a length stands there.
    if (ex->head.has_length) response.set_header("Content-Length", std::to_string(ex->head.length));
    if (!type.empty()) response.set_header("Content-Type", type);
    return " -> device";
  }
  if (ex->head.body == answer_body::length) {
    response.set_content_provider(static_cast<std::size_t>(ex->head.length), type,
                                  [ex](std::size_t, std::size_t, httplib::DataSink& sink) { return ex->pass_on(sink); });
  } else {
    response.set_chunked_content_provider(type, [ex](std::size_t, httplib::DataSink& sink) { return ex->pass_on(sink); });
  }
  // Without a type from the device the library writes its own default.
  if (type.empty()) response.headers.erase("Content-Type");
  return " -> device";
}

void device_proxy::stop() {
  std::lock_guard<std::mutex> lock(open_->mutex);
  open_->stopping = true;
  for (std::intptr_t s : open_->sockets) end_receiving(s);
}
