// The gate every connection to pagestow-serve passes: pagestow-serve reads
// each request's framing itself (request_framing.h), refuses what is not
// framed without doubt or is too large, and hands the rest, rewritten in one
// plain form, to the HTTP library's routing, whose own reading is more
// lenient; the library writes the answer to the connection.
#pragma once
#include <httplib.h>

#include <atomic>
#include <condition_variable>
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

// The connections open through the gate, by token: where each comes from,
// why its last request's body was refused (for the library's answer), and
// whether it is idle; each holds one file handle. Near the limit of open
// files, the connections idle longest (between requests with no answer due,
// or before their first byte) are closed to make room, so that a new request
// is always answered.
class gate_connections {
 public:
  // A connection accepted on socket; close_now is set to close it.
  std::string add(const std::string& peer, std::intptr_t socket, std::atomic<bool>& close_now);
  void remove(const std::string& token);
  void refuse(const std::string& token, const framing_error& error);
  // The server answered a request before its body had come (and closes the
  // connection): a body that ends short then is no fault of the client's.
  void answered_early(const std::string& token);
  bool was_answered_early(const std::string& token);
  // False when no gate connection has the token.
  bool find(const std::string& token, std::string& peer, framing_error& refusal);

  // The connections that may be open together (the limit of open files less
  // what the server needs besides); 0: no bound.
  void set_connection_limit(std::uint64_t connections);
  // The connection waits for a next request (or its first), and whether an
  // answer is still due on it: idle when waiting with none due.
  void set_waiting(const std::string& token, bool waiting);
  void set_answer_due(const std::string& token, bool due);

 private:
  struct entry {
    std::string peer;
    framing_error refusal;
    bool answered_early = false;
    std::intptr_t socket = -1;
    std::atomic<bool>* close_now = nullptr;
    bool waiting = true, answer_due = false, closing = false;
    std::uint64_t idle_since = 0;  // in the order of becoming idle
  };
  void make_room(std::unique_lock<std::mutex>& lock);
  void note_idle(entry& e);

  std::mutex mutex_;
  std::condition_variable removed_;
  std::map<std::string, entry> open_;
  std::uint64_t count_ = 0;
  std::uint64_t secret_ = 0;  // set once, from the system's random source
  std::uint64_t budget_ = 0;  // connections open at once, 0: no bound
  std::uint64_t idle_order_ = 0;
};

// The library's server without a listening socket: the gate hands it each
// request it has read, on the connection's own thread.
class gate_server : public httplib::Server {
 public:
  // The library's streamed answers go on while its listening socket is set;
  // this server has none, and its answers end with the server's stop.
  gate_server() { svr_sock_ = 0; }
  // Reads one request from stream and writes its answer there; false when the
  // answer could not be written. closed: the request asked to close after it.
  bool serve_one(httplib::Stream& stream, bool close, bool& closed) {
    return process_request(stream, close, closed, nullptr);
  }
};

struct gate_settings {
  framing_limits limits;
  bool bodies = false;  // bodies are read (with --proxy); else a request with one ends its connection
  gate_server* server = nullptr;  // the routes
  // Set when the server stops: a connection between two requests ends at once.
  std::atomic<bool> stopping{false};
};

// Serves one accepted connection until either side ends it; closes it.
void pass_connection(std::intptr_t client, const gate_settings& settings, gate_connections& connections);

// The answer to a request refused at the gate, as the client gets it.
std::string refusal_answer(const framing_error& error);
