// The gate every connection to pagestow-serve passes: pagestow-serve reads
// each request's framing itself (request_framing.h), refuses what is not
// framed without doubt or is too large, and passes the rest on, rewritten in
// one plain form, over a loopback connection to the HTTP library's server,
// whose own reading is more lenient. The answers come back unchanged.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "pagestow-serve/request_framing.h"

// Headers that only the gate writes: one a client sends is dropped.
// Which gate connection a request came through (a token of the gate_connections).
constexpr const char* gate_header = "X-Pagestow-Gate";
// The method as the client sent it, where the library reads a fixed set of
// methods only, or reads no body for it: the request goes on as a POST.
constexpr const char* method_header = "X-Pagestow-Method";
// The library reads a body by its Content-Type (forms, parts) and
// Content-Encoding (decompressed): with a body they go under these names, so
// that it takes the bytes as they are.
constexpr const char* sent_type_header = "X-Pagestow-Content-Type";
constexpr const char* sent_encoding_header = "X-Pagestow-Content-Encoding";

// The connections open through the gate, by token: where each comes from, and
// why its last request's body was refused (for the library's answer).
class gate_connections {
 public:
  std::string add(const std::string& peer);
  void remove(const std::string& token);
  void refuse(const std::string& token, const framing_error& error);
  // The server answered a request before its body had come (and closes the
  // connection): a body that ends short then is no fault of the client's.
  void answered_early(const std::string& token);
  bool was_answered_early(const std::string& token);
  // False when no gate connection has the token.
  bool find(const std::string& token, std::string& peer, framing_error& refusal);

 private:
  struct entry {
    std::string peer;
    framing_error refusal;
    bool answered_early = false;
  };
  std::mutex mutex_;
  std::map<std::string, entry> open_;
  std::uint64_t count_ = 0;
  std::uint64_t secret_ = 0;  // set once, from the system's random source
};

struct gate_settings {
  framing_limits limits;
  bool bodies = false;  // bodies are read (with --proxy); else a request with one ends its connection
  int inner_port = 0;   // where the library's server listens on 127.0.0.1
  // Set when the server stops: a connection between two requests ends at once.
  std::atomic<bool> stopping{false};
};

// Serves one accepted connection until either side ends it; closes it.
void pass_connection(std::intptr_t client, const gate_settings& settings, gate_connections& connections);

// The answer to a request refused at the gate, as the client gets it.
std::string refusal_answer(const framing_error& error);
