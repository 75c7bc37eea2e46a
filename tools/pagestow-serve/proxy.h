// Forwarding to the device that --proxy names: every request that is not the
// site's goes there, and the device's answer comes back as it arrives.
#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

// Where the device answers: "http://host[:port][/base]".
struct device_url {
  std::string host;  // an IPv6 address without its brackets
  int port = 80;
  std::string base;  // "" or a path that every forwarded target is put after, without a final '/'
};

// Reads an http:// URL into out; returns the empty text or what is wrong with it.
std::string parse_device_url(std::string_view text, device_url& out);

// The URL of the device as pages and log lines name it: "http://host:port" and the base.
std::string device_address(const device_url& device);

// The Host header the device gets: the host, and the port when it is not 80.
std::string device_host(const device_url& device);

// Whether a header ends at the next hop: Connection, Keep-Alive,
// Proxy-Authenticate, Proxy-Authorization, TE, Trailer, Transfer-Encoding,
// Upgrade, and every name that a Connection header of the message lists.
bool is_hop_by_hop(std::string_view name, const httplib::Headers& message);

// The browser's request headers as the device gets them: without the hop-by-hop
// ones, with the device's Host and X-Forwarded-For, -Host and -Proto.
httplib::Headers device_request_headers(const httplib::Request& request, const device_url& device);

// The device's answer headers as the browser gets them: without the hop-by-hop
// ones and the two the server library writes itself (Content-Length,
// Content-Type); a Location on the device itself points at the same path here.
httplib::Headers browser_answer_headers(const httplib::Headers& answer, const device_url& device);

// Why the device's answer head cannot go on to a browser, or the empty text:
// a Content-Length that is not one decimal number (or two that differ), both
// Content-Length and Transfer-Encoding, a header name that is not a token, a
// CR, LF or other control byte in a value (as the library read it, %XX
// decoded), or a header of pagestow-serve's own. Its Content-Length, when it
// has a good one, goes to length.
std::string answer_head_fault(const httplib::Headers& answer, bool& has_length, std::uint64_t& length);

// Sends requests to one device, each over a connection of its own, and streams
// the answers back.
class device_proxy {
 public:
  explicit device_proxy(device_url device);
  ~device_proxy();
  device_proxy(const device_proxy&) = delete;
  device_proxy& operator=(const device_proxy&) = delete;

  // Sends the request to the device, waits for its status and headers and sets
  // them on response, with a body that passes on what the device sends while it
  // sends it; or the 502 page when the device does not answer. Returns what the
  // request's log line adds.
  std::string forward(const httplib::Request& request, httplib::Response& response);

  // Ends every device request and every answer waiting for one, and refuses
  // new ones; returns when no device request runs any more.
  void stop();

 private:
  struct exchange;
  void run(std::shared_ptr<exchange> ex, httplib::Request request);

  const device_url device_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::set<std::shared_ptr<exchange>> running_;
  bool stopping_ = false;
};
