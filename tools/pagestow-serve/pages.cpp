#include "pagestow-serve/pages.h"

#include <cstdio>

#include "pagestow/chars.h"

namespace {

const char* const style =
    "<style>body{font-family:system-ui,sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;font-size:14px}th,td{padding:4px 10px;border-bottom:1px solid #ddd;"
    "text-align:left;vertical-align:top}td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "code{font-family:ui-monospace,monospace}pre{background:#f4f4f4;padding:1em;white-space:pre-wrap}"
    "li{margin:.3em 0}.bad{color:#a00}</style>";

std::string page_head(const std::string& title) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + html_escape(title) + "</title>" +
         style + "</head><body>\n";
}

std::string number(std::uintmax_t n) {
  std::string digits = std::to_string(n), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The compressed size as a share of the original, for a GZIP resource.
std::string ratio(const served_resource& r) {
  if (!r.gzip || !r.source_size || *r.source_size == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * double(r.generated.bytes.size()) / double(*r.source_size));
  return text;
}

std::string flags_text(const generated_resource& r) {
  return "(" + r.file_flags + ")|(" + r.servlet_flags + ")";
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (c < 32 && c != '\n' && c != '\r' && c != '\t') {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02X", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string overview_page(const site& s, const std::string& script) {
  std::string page = page_head("pagestow-serve: overview");
  page += "<h1>" + number(s.resources.size()) + " resources, " + number(s.flash_bytes) +
          " bytes of flash</h1>\n<table>\n<tr><th>URL</th><th>Name</th><th>Servlet</th><th>Flags</th>"
          "<th>Original</th><th>Embedded</th><th>gzip</th><th>Include files</th></tr>\n";
  for (const served_resource& r : s.resources) {
    std::string includes;
    for (const std::string& i : r.includes) includes += (includes.empty() ? "" : "<br>") + html_escape(i);
    page += "<tr><td><a href=\"" + html_escape(r.request_path) + "\"><code>" + html_escape(r.generated.url) +
            "</code></a></td><td>" + html_escape(r.name) + "</td><td><code>" + html_escape(r.generated.servlet) +
            "</code></td><td><code>" + html_escape(flags_text(r.generated)) + "</code></td><td class=\"n\">" +
            (r.source_size ? number(*r.source_size) : "?") + "</td><td class=\"n\">" +
            number(r.generated.bytes.size()) + "</td><td class=\"n\">" + ratio(r) + "</td><td>" + includes +
            "</td></tr>\n";
  }
  page += "</table>\n";
  if (s.hazards.empty()) {
    page += "<p>No warnings.</p>\n";
  } else {
    page += "<h2 class=\"bad\">" + number(s.hazards.size()) + " warning" + (s.hazards.size() == 1 ? "" : "s") +
            "</h2>\n<ul>\n";
    for (const hazard& h : s.hazards) page += "<li>" + html_escape(hazard_text(h)) + "</li>\n";
    page += "</ul>\n";
  }
  return page + script + "</body></html>\n";
}

std::string failure_page(const site& s, const std::string& script) {
  std::string page = page_head("pagestow failed");
  if (!s.reader_error.empty()) {
    page += "<h1 class=\"bad\">The generated source could not be read</h1>\n<pre id=\"reader\">" +
            html_escape(s.reader_error) + "</pre>\n<p>pagestow's output:</p>\n";
  } else {
    page += "<h1 class=\"bad\">pagestow failed: <span id=\"status\">" + html_escape(run_status_text(s)) +
            "</span></h1>\n";
  }
  page += "<pre id=\"output\">" + html_escape(s.output) + "</pre>\n"
          "<p>The site is built again when a resource or an include file changes.</p>\n";
  return page + script + "</body></html>\n";
}

std::string reload_script(std::uint64_t generation) {
  return "<script>new EventSource(\"" + std::string(events_path) +
         "\").onmessage=function(e){if(e.data!==\"" + std::to_string(generation) +
         "\")location.reload()};</script>";
}

std::string with_script(std::string_view body, const std::string& script) {
  static constexpr std::string_view close = "</body>";
  for (std::size_t i = body.size(); i-- > 0;) {
    if (body[i] != '<' || body.size() - i < close.size()) continue;
    if (equal_ignoring_case(body.substr(i, close.size()), close)) return std::string(body.substr(0, i)) + script + std::string(body.substr(i));
  }
  return std::string(body) + script;
}

std::string device_down_page(std::string_view address, std::string_view request, std::string_view error) {
  return page_head("pagestow-serve: no answer from the device") +
         "<h1 class=\"bad\">No answer from the device</h1>\n<p>pagestow-serve forwarded <code>" +
         html_escape(request) + "</code> to <code id=\"device\">" + html_escape(address) +
         "</code>, which did not answer:</p>\n<pre id=\"error\">" + html_escape(error) + "</pre>\n</body></html>\n";
}
