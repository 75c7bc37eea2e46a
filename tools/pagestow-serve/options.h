// The command line of pagestow-serve: its own options, then pagestow's arguments.
#pragma once
#include <string>
#include <vector>

#include "helperlib/folder_rules.h"
#include "pagestow-serve/request_framing.h"

struct serve_options {
  int port = 8080;
  std::string bind = "127.0.0.1";
  bool reload = false;
  bool check = false;
  std::string pagestow;  // empty: the pagestow beside this program
  std::string proxy;     // empty: nothing is forwarded; else the device's http:// URL as given
  std::vector<std::string> device_urls;  // --device-url, each a glob of URLs the device serves itself
  int run_timeout = 120;  // seconds a run of pagestow may take
  std::vector<std::string> arguments;  // pagestow's
  // What a request may be, and the Host names it may be addressed to.
  framing_limits limits;                 // --max-body, --max-headers, --max-header-bytes
  std::vector<std::string> allow_hosts;  // --allow-host, "any" among them for all
  // A folder in one command: its rules file, and whether "--" came first.
  std::string rules;                   // --rules; empty: the default rules
  std::vector<std::string> excludes;   // --exclude, each a glob
  std::vector<ignore_rule> ignores;    // --ignore, then the rules file's ignore lines
  bool after_dashes = false;
};

// Reads argv after the program name. The program's options come first; "--"
// or the first argument that is not one of them begins pagestow's arguments.
// Returns the empty text, "help", or a message about a bad argument.
std::string parse_serve_options(int argc, const char* const* argv, serve_options& out);

// The text of --help, made from the rows of the command line.
std::string serve_usage();
