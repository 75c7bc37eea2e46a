// Which requests a preview answers at all: only those addressed to it by a
// name it is known by (a page of another site that a name was pointed at
// cannot read it), and only those a page of its own sent when they change
// state (a page of another site cannot use the device through it).
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct host_rules {
  std::string bound;                    // the address the server listens on
  int port = 0;                         // and its port
  std::vector<std::string> allowed;     // --allow-host names
  bool any = false;                     // --allow-host any
};

// Whether a Host header value names this server: localhost, 127.0.0.1,
// [::1], the bound address or an allowed name, with the server's port.
bool host_allowed(std::string_view host, const host_rules& rules);

// Whether a request is sent by a page of another origin than own_origin
// ("http://" and the Host) and would change state: any method but GET,
// HEAD and OPTIONS, with an Origin that is not own_origin or marked
// cross-site by the browser.
bool cross_site_change(std::string_view method, std::string_view origin, bool has_origin,
                       std::string_view fetch_site, std::string_view own_origin);

// The page that answers a Host not allowed, naming the option that allows it.
std::string host_refused_page(std::string_view host);
