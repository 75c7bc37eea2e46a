// Forwarding to the device that --proxy names: every request that is not the
// site's goes there, and the device's answer comes back as it arrives.
#pragma once
#include <httplib.h>

#include <memory>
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

// Why a device's answer head, framed without doubt (device_answer.h), still
// cannot go on to a browser, or the empty text: a header of pagestow-serve's own.
std::string answer_head_fault(const httplib::Headers& answer);

// Sends requests to one device, each over a connection of its own, and passes
// the answers back as they arrive.
class device_proxy {
 public:
  explicit device_proxy(device_url device);
  ~device_proxy();
  device_proxy(const device_proxy&) = delete;
  device_proxy& operator=(const device_proxy&) = delete;

  // Sends the request to the device, reads its status and headers and sets
  // them on response, with a body that reads the rest from the device while
  // the browser takes it; or a 502 page when the device does not answer or
  // its answer cannot go on. Returns what the request's log line adds.
  std::string forward(const httplib::Request& request, httplib::Response& response);

  // Ends every connection to the device at once (a wait for its answer ends)
  // and refuses new ones.
  void stop();

 private:
  struct exchange;
  struct open_connections;
  const device_url device_;
  // Shared with each exchange, which may outlive a stop.
  std::shared_ptr<open_connections> open_;
};
