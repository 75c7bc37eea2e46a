// Preview server for a web UI stowed by pagestow: serves every resource that the
// generated source registered, at its URL on 127.0.0.1, with the bytes the
// firmware would send. Resources flagged GZIP go out as they are embedded, as
// gzip data with "Content-Encoding: gzip"; no servlet runs here.
#include <servlets.h>

#include <httplib.h>

#include "helperlib/content_type.h"
#include "pagestow-serve/range_response.h"
#include "helperlib/request_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const char* const listen_host = "127.0.0.1";

const char* servlet_name(int servlet) {
  switch (servlet) {
    case web::page_servlet: return "page_servlet";
    case web::file_servlet: return "file_servlet";
    case web::data_servlet: return "data_servlet";
    default: return "servlet?";
  }
}

std::string flag_names(int flags) {
  std::string names;
  const struct {
    int bit;
    const char* name;
  } known[] = {{web::FLAG_CACHE, "FLAG_CACHE"}, {web::FLAG_AUTH, "FLAG_AUTH"}, {web::GZIP, "GZIP"}};
  for (const auto& flag : known) {
    if (flags & flag.bit) {
      names += names.empty() ? "" : "|";
      names += flag.name;
    }
  }
  return names.empty() ? "0" : names;
}

void print_usage(FILE* to) {
  std::fprintf(to,
               "usage: site_preview [--port N]\n"
               "Serves the stowed resources on http://%s:N/ (default 8080; 0 picks a free port).\n",
               listen_host);
}

// The port from "--port N" or "--port=N"; exits on anything else.
int parse_port(int argc, char** argv) {
  int port = 8080;
  for (int i = 1; i < argc; ++i) {
    const char* value = nullptr;
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      value = argv[++i];
    } else if (std::strncmp(argv[i], "--port=", 7) == 0) {
      value = argv[i] + 7;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_usage(stdout);
      std::exit(0);
    } else {
      print_usage(stderr);
      std::exit(2);
    }
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || number < 0 || number > 65535) {
      std::fprintf(stderr, "site_preview: bad port '%s'\n", value);
      std::exit(2);
    }
    port = static_cast<int>(number);
  }
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  int port = parse_port(argc, argv);

  // Every registration, by request path; the first of two with one URL wins,
  // as it would in a server that walks the list from its start.
  std::map<std::string, const web::httpfile*> resources;
  for (const web::httpfile* file = web::httpfile::first(); file != nullptr; file = file->next()) {
    std::string path = request_path_of(file->url());
    if (!resources.emplace(path, file).second) {
      std::printf("note: %s is registered twice; the first registration is served\n", path.c_str());
    }
  }
  for (const auto& [path, file] : resources) {
    std::printf("%-24s %7zu bytes  %-12s %s\n", path.c_str(), file->size(),
                servlet_name(file->servlet()), flag_names(file->flags()).c_str());
  }

  httplib::Server server;
  auto answer = [&resources](const httplib::Request& request, httplib::Response& response) {
    const std::string path = resource_path_for(request.path);
    auto found = resources.find(path);
    if (found == resources.end()) {
      ignore_library_ranges(request);
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    const web::httpfile* file = found->second;
    if (file->flags() & web::GZIP) {
      response.set_header("Content-Encoding", "gzip");
    }
    // Whatever FLAG_CACHE says, a preview is rebuilt often: have the browser ask again.
    response.set_header("Cache-Control", "no-cache");
    // A body with a known length from a provider is sent as it is: the server
    // library compresses only bodies set as a whole. A Range header gets the
    // part of the array it asks for, never a byte past its end.
    send_bytes(request, response, reinterpret_cast<const char*>(file->data()), file->size(),
               content_type_of(path), nullptr);
  };
  server.Get(".*", answer);
  // Anything else is refused: no servlet runs here.
  auto refuse = [](const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    response.set_content("the preview serves the stowed files only; servlets run on the device\n",
                         "text/plain");
  };
  server.Post(".*", refuse);
  server.Put(".*", refuse);
  server.Delete(".*", refuse);
  server.Options(".*", refuse);
  // A Range header the server library cannot read is ignored.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&answer](const httplib::Request& request, httplib::Response& response) {
        const bool read_only = request.method == "GET" || request.method == "HEAD";
        return read_only && answer_unread_range(request, response, answer)
                   ? httplib::Server::HandlerResponse::Handled
                   : httplib::Server::HandlerResponse::Unhandled;
      }));
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::printf("%d %s %s\n", response.status, request.method.c_str(), request.path.c_str());
    std::fflush(stdout);
  });

  int bound = port;
  if (port == 0) {
    bound = server.bind_to_any_port(listen_host);
  } else if (!server.bind_to_port(listen_host, port)) {
    bound = -1;
  }
  if (bound <= 0) {
    std::fprintf(stderr, "site_preview: cannot listen on %s port %d\n", listen_host, port);
    return 1;
  }
  std::printf("listening on http://%s:%d/\n", listen_host, bound);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
