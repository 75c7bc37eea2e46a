#include "pagestow-serve/proxy.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "pagestow-serve/pages.h"
#include "pagestow-serve/request_framing.h"
#include "pagestow-serve/request_gate.h"
#include "pagestow-serve/range_response.h"
#include "pagestow/chars.h"

namespace {

// The device gets 5 s to take the connection and to take the request. Between
// two pieces of its answer it may wait 5 minutes: a long poll holds its answer
// back, a quiet event stream sends nothing for a while.
constexpr time_t connect_seconds = 5;
constexpr time_t write_seconds = 5;
constexpr time_t read_seconds = 300;

// A device that sends faster than the browser takes waits while this much is queued.
constexpr std::size_t queue_limit = std::size_t(1) << 20;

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

// The library's name of a failed request, and what it means here.
std::string error_text(httplib::Error error) {
  std::string name = httplib::to_string(error);
  switch (error) {
    case httplib::Error::Connection: return name + " (no connection could be made)";
    case httplib::Error::ConnectionTimeout: return name + " (the connection was not taken in time)";
    case httplib::Error::Read: return name + " (the answer could not be read)";
    case httplib::Error::Write: return name + " (the request could not be sent)";
    case httplib::Error::Canceled: return name + " (pagestow-serve is stopping)";
    default: return name;
  }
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

std::string answer_head_fault(const httplib::Headers& answer, bool& has_length, std::uint64_t& length) {
  has_length = false;
  length = 0;
  bool chunked = false;
  for (const auto& [name, value] : answer) {
    for (char c : name)
      if (!is_token_char(static_cast<unsigned char>(c)))
        return "a header name that names may not be: '" + name + "'";
    for (char c : value) {
      const unsigned char b = static_cast<unsigned char>(c);
      if ((b < 0x20 && b != '\t') || b == 0x7f)
        return std::string(b == '\r' ? "a CR" : b == '\n' ? "an LF" : "a control byte") + " in the value of " + name;
    }
    for (std::string_view own : {gate_header, method_header, sent_type_header, sent_encoding_header})
      if (equal_ignoring_case(name, own)) return "the header " + name + ", which is pagestow-serve's own";
    if (equal_ignoring_case(name, "Transfer-Encoding")) chunked = true;
    if (!equal_ignoring_case(name, "Content-Length")) continue;
    std::uint64_t n = 0;
    if (!read_content_length(value, n) || (has_length && n != length))
      return "a Content-Length that is not one decimal number: '" + value + "'";
    has_length = true;
    length = n;
  }
  if (chunked && has_length) return "both Content-Length and Transfer-Encoding";
  return std::string();
}

// One request to the device: the thread that runs it fills in the answer's
// head and queues its body; the browser's connection takes both from here.
struct device_proxy::exchange {
  explicit exchange(const device_url& device) : client(device.host, device.port) {
    client.set_connection_timeout(connect_seconds);
    client.set_write_timeout(write_seconds);
    client.set_read_timeout(read_seconds);
    // The bytes go on as the device sent them, to the target as the browser wrote it.
    client.set_decompress(false);
    client.set_url_encode(false);
    client.set_tcp_nodelay(true);
  }

  // The client's response handler: the status and headers are in.
  bool take_head(const httplib::Response& head) {
    std::lock_guard<std::mutex> lock(mutex);
    status = head.status;
    headers = head.headers;
    have_head = true;
    changed.notify_all();
    return !cancelled;
  }

  // The client's content receiver: a piece of the body as it arrived.
  bool take_piece(const char* data, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queued < queue_limit || cancelled; });
    if (cancelled) return false;
    pieces.emplace_back(data, size);
    queued += size;
    changed.notify_all();
    return true;
  }

  // The device request is over. An answer without a body (to HEAD, a 204)
  // brings its head only here.
  void finish(bool ok, const httplib::Response& answer, httplib::Error e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (ok && !have_head) {
      status = answer.status;
      headers = answer.headers;
      have_head = true;
    }
    error = ok ? httplib::Error::Success : e == httplib::Error::Success ? httplib::Error::Unknown : e;
    finished = true;
    changed.notify_all();
  }

  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      cancelled = true;
      changed.notify_all();
    }
    client.stop();
  }

  bool is_cancelled() {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled;
  }

  // Writes the next piece to the browser, once there is one. False when the
  // answer broke off or the browser went away; a chunked answer that the
  // device completed ends with its last chunk.
  bool pass_on(httplib::DataSink& sink, bool chunked) {
    std::string piece;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return !pieces.empty() || finished || cancelled; });
      if (cancelled) return false;
      if (pieces.empty()) {
        if (error != httplib::Error::Success || !chunked) return false;
        lock.unlock();
        sink.done();
        return true;
      }
      piece = std::move(pieces.front());
      pieces.pop_front();
      queued -= piece.size();
      changed.notify_all();
    }
    return sink.write(piece.data(), piece.size());
  }

  httplib::Client client;
  std::mutex mutex;
  std::condition_variable changed;
  bool have_head = false;
  int status = 0;
  httplib::Headers headers;
  std::deque<std::string> pieces;
  std::size_t queued = 0;  // the bytes in pieces
  bool finished = false;
  httplib::Error error = httplib::Error::Success;
  bool cancelled = false;
};

device_proxy::device_proxy(device_url device) : device_(std::move(device)) {}

device_proxy::~device_proxy() { stop(); }

void device_proxy::run(std::shared_ptr<exchange> ex, httplib::Request request) {
  request.response_handler = [ex](const httplib::Response& head) { return ex->take_head(head); };
  request.content_receiver = [ex](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    return ex->take_piece(data, size);
  };
  httplib::Response answer;
  httplib::Error error = httplib::Error::Canceled;
  const bool ok = !ex->is_cancelled() && ex->client.send(request, answer, error);
  ex->finish(ok, answer, error);
  request.response_handler = nullptr;
  request.content_receiver = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  running_.erase(ex);
  // The connection closes here unless the browser's answer still holds it.
  ex.reset();
  ended_.notify_all();
}

std::string device_proxy::forward(const httplib::Request& request, httplib::Response& response) {
  httplib::Request to_device;
  to_device.method = request.method;
  to_device.path = device_.base + request.target;
  to_device.headers = device_request_headers(request, device_);
  // The body is held once: the client library copies a request's body as it
  // sends it, but not a body given by a provider.
  auto body = std::make_shared<std::string>(std::move(const_cast<httplib::Request&>(request).body));
  if (!body->empty()) {
    to_device.content_length_ = body->size();
    to_device.content_provider_ = [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      return sink.write(body->data() + offset, length);
    };
  }
  // The device answers a Range itself, and the server library would compress a
  // streamed answer once more for a browser that accepts it.
  ignore_library_ranges(request);
  const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");

  auto ex = std::make_shared<exchange>(device_);
  std::string error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      error = "pagestow-serve is stopping";
    } else {
      running_.insert(ex);
    }
  }
  if (error.empty()) {
    try {
      std::thread([this, ex, r = std::move(to_device)]() mutable { run(std::move(ex), std::move(r)); }).detach();
    } catch (const std::system_error& e) {
      std::lock_guard<std::mutex> lock(mutex_);
      running_.erase(ex);
      error = std::string("no thread for the device request: ") + e.what();
    }
  }
  httplib::Headers head;
  if (error.empty()) {
    std::unique_lock<std::mutex> lock(ex->mutex);
    ex->changed.wait(lock, [&] { return ex->have_head || ex->finished; });
    if (ex->have_head) {
      response.status = ex->status;
      head = ex->headers;
    } else {
      error = error_text(ex->error);
    }
  }
  if (!error.empty()) {
    response.status = 502;
    response.set_header("Cache-Control", "no-store");
    response.set_content(device_down_page(device_address(device_), request.method + " " + request.target, error),
                         "text/html");
    return " -> device, no answer: " + error;
  }

  bool has_length = false;
  std::uint64_t length = 0;
  const std::string fault = answer_head_fault(head, has_length, length);
  if (!fault.empty()) {
    ex->cancel();
    response.status = 502;
    response.set_header("Cache-Control", "no-store");
    response.set_content(device_down_page(device_address(device_), request.method + " " + request.target,
                                          "an answer that cannot be passed on: " + fault),
                         "text/html");
    return " -> device, a broken answer: " + fault;
  }
  response.headers = browser_answer_headers(head, device_);
  auto type_header = head.find("Content-Type");
  const std::string type = type_header == head.end() ? std::string() : type_header->second;
  const int status = response.status;
  const bool bodiless = request.method == "HEAD" || status < 200 || status == 204 || status == 304;
  if (bodiless || (has_length && length == 0)) {
    // The library writes "Content-Length: 0" unless a length stands there.
    if (has_length) response.set_header("Content-Length", std::to_string(length));
    if (!type.empty()) response.set_header("Content-Type", type);
    return " -> device";
  }
  auto release = [ex](bool sent) {
    if (!sent) ex->cancel();
  };
  if (has_length) {
    response.set_content_provider(
        static_cast<std::size_t>(length), type,
        [ex](std::size_t, std::size_t, httplib::DataSink& sink) { return ex->pass_on(sink, false); }, release);
  } else {
    response.set_chunked_content_provider(
        type, [ex](std::size_t, httplib::DataSink& sink) { return ex->pass_on(sink, true); }, release);
  }
  // Without a type from the device the library writes its own default.
  if (type.empty()) response.headers.erase("Content-Type");
  return " -> device";
}

void device_proxy::stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  // A request cancelled before its connection was made is cancelled again.
  while (!running_.empty()) {
    std::vector<std::shared_ptr<exchange>> all(running_.begin(), running_.end());
    lock.unlock();
    for (const auto& ex : all) ex->cancel();
    lock.lock();
    ended_.wait_for(lock, std::chrono::milliseconds(50), [&] { return running_.empty(); });
  }
}
