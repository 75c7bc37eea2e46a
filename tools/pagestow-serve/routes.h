// What pagestow-serve answers to each request: the site's resources, its own
// pages under /_pagestow/, the event stream, and with --proxy the device's
// answer to everything else; with the log line of each request.
#pragma once
#include <httplib.h>

#include <memory>
#include <string>

#include "pagestow-serve/host_guard.h"
#include "pagestow-serve/live_site.h"
#include "pagestow-serve/proxy.h"
#include "pagestow-serve/request_gate.h"

class site_routes {
 public:
  // proxy is null without --proxy; reload adds the reload script to pages;
  // every request comes through the gate of connections.
  site_routes(live_site& live, device_proxy* proxy, bool reload, gate_connections& connections, host_rules hosts,
              std::uint64_t body_limit);

  // Sets the server's handlers, which use this object while the server runs.
  void attach(httplib::Server& server);

 private:
  void answer(const httplib::Request& request, httplib::Response& response);
  void answer_failed_run(const site& s, const httplib::Request& request, httplib::Response& response);
  bool answer_own_page(const site& s, const httplib::Request& request, httplib::Response& response);
  void other_method(const httplib::Request& request, httplib::Response& response);
  void forward_with_body(const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader);
  bool admit(const httplib::Request& request, httplib::Response& response);
  std::string forward(const httplib::Request& request, httplib::Response& response);
  httplib::Server::HandlerResponse on_error(const httplib::Request& request, httplib::Response& response);
  bool forwarded(const httplib::Request& request) const;
  std::string script_for(const site& s) const;

  live_site& live_;
  device_proxy* const proxy_;
  const bool reload_;
  gate_connections& connections_;
  const host_rules hosts_;
  const std::uint64_t body_limit_;
};
