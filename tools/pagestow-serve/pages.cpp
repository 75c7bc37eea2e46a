/*
 * Builds the server's own HTML as strings. Small helpers make cells and sections, and the
 * overview, failure and device pages start with page_head and write the closing tags themselves.
 * Names, paths and messages joined here go through html_escape, while finished cells, sections and
 * scripts are inserted as they are. Some pieces must change together: flash_picture links to the
 * row ids that resource_table numbers, sort_script reads the data-sort values that number_cell
 * writes, and reload_script parses the two numbers that event_data sends. A caller can hand the
 * reload script to a page function or put it into other markup with with_script.
 */
#include "pagestow-serve/pages.h"

#include <cstdio>
#include <set>

#include "pagestow/chars.h"
#include "helperlib/hazard_report.h"
#include "helperlib/content_type.h"
#include "helperlib/request_path.h"
#include "helperlib/sizes.h"
#include "helperlib/treemap.h"
#include "helperlib/wording.h"

namespace {

// The column rules count cells by position, so they have to move with the columns of
// resource_table. With a folder's files the fourth cell is the rule, and without them it is the
// servlet. The arrows depend on the data-dir attribute that sort_script sets on the clicked
// header.
const char* const style =
    "<style>body{font-family:system-ui,sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;font-size:14px}th,td{padding:4px 6px;border-bottom:1px solid #ddd;"
    "text-align:left;vertical-align:top}td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}"
    "thead th{cursor:pointer;user-select:none}thead th[data-dir=up]::after{content:\" \\25B2\"}"
    "thead th[data-dir=down]::after{content:\" \\25BC\"}tfoot td{font-weight:600;border-top:2px solid #999}"
    "code{font-family:ui-monospace,monospace}pre{background:#f4f4f4;padding:1em;white-space:pre-wrap}"
    // A table of long names fits a laptop's window: the URL, the name and the
    // include files break after a slash, or anywhere as a last resort; a rule
    // breaks at its blanks; types, servlets, flags and numbers stay whole.
    // What is still too wide scrolls in the table's own box.
    ".table-box{max-width:100%;overflow-x:auto}#resources td{white-space:nowrap}"
    "#resources td:nth-child(-n+2),#resources td:last-child{white-space:normal;overflow-wrap:anywhere;min-width:7em}"
    "#resources td:nth-child(4){white-space:normal}li{overflow-wrap:anywhere}"
    "pre mark{background:#fde2e2;display:block}.ln{color:#888;user-select:none}"
    "li{margin:.3em 0}.bad{color:#a00}.banner{background:#fde2e2;border:1px solid #a00;padding:.6em 1em}</style>";

// Sorts a table by the column whose header is clicked: numbers by their
// data-sort value, largest first, texts in order; a second click reverses.
// The totals row is in the table's foot and stays last.
const char* const sort_script =
    "<script>document.querySelectorAll('table.sortable').forEach(function(t){"
    "var hs=t.tHead.rows[0].cells;Array.prototype.forEach.call(hs,function(h,i){"
    "h.addEventListener('click',function(){var num=h.dataset.type==='number';"
    "var dir=h.dataset.dir?(h.dataset.dir==='up'?'down':'up'):(num?'down':'up');"
    "Array.prototype.forEach.call(hs,function(o){delete o.dataset.dir});h.dataset.dir=dir;"
    "var s=dir==='up'?1:-1,b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows);"
    "function key(r){var c=r.cells[i];if(!num)return c.textContent;"
    "var v=parseFloat(c.dataset.sort);return isNaN(v)?-Infinity:v}"
    "rows.sort(function(x,y){var a=key(x),c=key(y);return s*(num?(a<c?-1:a>c?1:0):a.localeCompare(c))});"
    "rows.forEach(function(r){b.appendChild(r)})})})});</script>";

// Leaves the body open, so a caller has to end its page with the closing body and html tags. Only
// the title is escaped here.
std::string page_head(const std::string& title) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + html_escape(title) + "</title>" +
         style + "</head><body>\n";
}

std::string number(std::uintmax_t n) { return grouped(n); }

// The sign is taken off first because number groups an unsigned value: -200 becomes "-" followed
// by number(200).
std::string signed_number(std::intmax_t n) {
  return n < 0 ? "-" + number(static_cast<std::uintmax_t>(-n)) : number(static_cast<std::uintmax_t>(n));
}

// A cell of a number column: the raw value to sort by, the grouped digits to read.
std::string number_cell(const std::string& raw, const std::string& shown) {
  // Neither string is escaped, so callers pass digits or fixed text. An empty raw value makes
  // parseFloat give NaN in sort_script, which then counts the cell as minus infinity: it comes
  // last with the largest first, and first after a second click.
  return "<td class=\"n\" data-sort=\"" + raw + "\">" + shown + "</td>";
}

// A size that is not known shows "?" and has no value to sort by, so it is not mistaken for a size
// of zero.
std::string size_cell(std::optional<std::uintmax_t> size) {
  return size ? number_cell(std::to_string(*size), number(*size)) : number_cell("", "?");
}

// Both sizes become signed before the subtraction, so a resource that grew gives a negative
// number: 1000 and 900 give 100, 1000 and 1200 give -200. The raw value stays ungrouped because
// parseFloat would stop at the comma and read "1,000" as 1.
std::string saved_cell(std::optional<std::uintmax_t> original, std::uintmax_t embedded) {
  if (!original) return number_cell("", "");
  std::intmax_t saved = static_cast<std::intmax_t>(*original) - static_cast<std::intmax_t>(embedded);
  return number_cell(std::to_string(saved), signed_number(saved));
}

// Sorts by the ratio with six decimals and shows the shorter text of share_text, so shares that
// read the same can still be put in order. 900 of 1000 bytes gives the raw value "0.900000".
std::string share_cell(std::uintmax_t embedded, std::optional<std::uintmax_t> original) {
  std::string raw;
  // The first test is for a size that is there, the second for one that is not zero, so the
  // division never has a zero below the line. Otherwise raw stays empty.
  if (original && *original) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(embedded) / double(*original));
    raw = text;
  }
  return number_cell(raw, share_text(embedded, original));
}

// A name escaped for HTML with a chance to break the line after each slash.
std::string breakable_name(std::string_view name) {
  // The breaks go in after escaping, or they would be escaped themselves. No sequence that
  // html_escape writes holds a slash, so a break cannot split one.
  std::string out;
  for (const char c : html_escape(name)) {
    out += c;
    if (c == '/') out += "<wbr>";
  }
  return out;
}

// What the current run's failure is, in a few words.
std::string failed_run_text(const site& s) {
  // A reader error takes precedence over the run's status; its own text is left to failure_page.
  // The result is not escaped here, and overview_page does that.
  return s.reader_error.empty() ? "pagestow failed: " + run_status_text(s) : "the generated source could not be read";
}

// The table of a site's resources with its totals row.
std::string resource_table(const site& s) {
  std::string page =
      "<div class=\"table-box\"><table class=\"sortable\" id=\"resources\">\n<thead><tr><th>URL</th><th>Name</th><th>Content type</th>"
      "<th>Servlet</th><th>Flags</th><th class=\"n\" data-type=\"number\">Original</th>"
      "<th class=\"n\" data-type=\"number\">Embedded</th><th class=\"n\" data-type=\"number\">Saved</th>"
      "<th class=\"n\" data-type=\"number\">Embedded / original</th><th>Include files</th></tr></thead>\n<tbody>\n";
  size_totals totals;
  // A set, so that a file included by several resources counts once in the totals row.
  std::set<std::string> include_files;
  // The number in a row's id is the resource's position in s.resources, which the picture's links
  // rely on.
  std::size_t row = 0;
  // The rule column, for a folder's files.
  bool rules = false;
  // One resource with a rule is enough to give the whole table the column; a row without a rule
  // then gets an empty cell, which keeps the columns aligned.
  for (const served_resource& r : s.resources) rules = rules || !r.rule.empty();
  // Looks for the servlet header exactly as it is written above. If that text changes, find
  // returns npos and replace throws std::out_of_range.
  if (rules) page.replace(page.find("<th>Servlet</th>"), 0, "<th>Rule</th>");
  for (const served_resource& r : s.resources) {
    const std::uintmax_t embedded = r.generated.bytes.size();
    totals.add(r.source_size, embedded);
    std::string includes;
    for (const std::string& i : r.includes) {
      // Escapes the names one by one, so that the line breaks between them stay markup.
      includes += (includes.empty() ? "" : "<br>") + html_escape(i);
      include_files.insert(i);
    }
    // The link goes to the request path, while its text is the URL from the generated source. The
    // cells must keep the order of the header, with the rule just before the servlet.
    page += "<tr id=\"row-" + std::to_string(row++) + "\"><td><a href=\"" + html_escape(link_path(r.request_path)) + "\"><code>" + breakable_name(r.generated.url) +
            "</code></a></td><td>" + breakable_name(r.name) + "</td><td>" + content_type_of(r.request_path) +
            "</td>" + (rules ? "<td><code>" + html_escape(r.rule) + "</code></td>" : std::string()) +
            "<td><code>" + html_escape(r.generated.servlet) + "</code></td><td><code>" +
            html_escape(r.generated.flags) + "</code></td>" + size_cell(r.source_size) +
            number_cell(std::to_string(embedded), number(embedded)) + saved_cell(r.source_size, embedded) +
            share_cell(embedded, r.source_size) + "<td>" + includes + "</td></tr>\n";
  }
  std::string original = number(totals.original);
  // Resources whose original size is unknown are counted beside the sum, as in "1,000 + 1 unread".
  if (totals.unread) original += " + " + number(totals.unread) + " unread";
  // The empty cells stand for the name, content type, servlet, optional rule and flags; a new
  // column needs one here too. Embedded bytes of unread resources are in the totals although their
  // originals are not: 1000 bytes read against 1200 embedded shows -200 saved and 120%.
  page += "</tbody>\n<tfoot><tr><td>" + plural(totals.resources, "resource") + "</td><td></td><td></td><td></td>" +
          (rules ? "<td></td>" : "") +
          "<td></td><td class=\"n\">" + original + "</td><td class=\"n\">" + number(totals.embedded) +
          "</td><td class=\"n\">" + signed_number(totals.saved()) + "</td><td class=\"n\">" +
          share_text(totals.embedded, totals.original) + "</td><td>" + plural(include_files.size(), "include file") +
          "</td></tr></tfoot>\n</table></div>\n";
  return page;
}

// The picture of the site's flash above its table: each rectangle links to its
// row, which shows itself when it is the one linked to.
std::string flash_picture(const site& s) {
  treemap_picture picture;
  picture.link_prefix = "#row-";
  picture.height = 360;  // the table stays in view below it
  // Items are added in the order of s.resources, the same order in which resource_table numbers
  // its rows. Skipping or sorting items here would make the links lead to the wrong rows.
  for (const served_resource& r : s.resources)
    picture.items.push_back({r.request_path, r.generated.bytes.size(), r.source_size, content_type_of(r.request_path),
                             treemap_mark::none, 0});
  return "<style>#treemap svg{max-width:100%;height:auto}#treemap a:hover rect.resource{opacity:.8}"
         "#resources tr:target td{background:#fff3c4}</style>\n<div id=\"treemap\">" + treemap_svg(picture) + "</div>\n";
}

std::string hazard_list(const site& s) {
  if (s.hazards.empty()) return "<p>No warnings.</p>\n";
  const hazard_counts counts = count_hazards(s.hazards);
  // The heading is red only when there are warnings; notes alone leave it plain.
  std::string page = std::string(counts.warnings ? "<h2 class=\"bad\">" : "<h2>") + counts_text(counts) + "</h2>\n<ul>\n";
  // Ignored hazards are left out of the list, so a site that has nothing else shows the heading
  // over an empty list.
  for (const hazard& h : s.hazards)
    if (!h.ignored)
      page += "<li>" + html_escape(hazard_text(h)) + " <code class=\"kind\">[" + html_escape(h.kind) + "]</code></li>\n";
  return page + "</ul>\n";
}

std::string not_found_section(const not_found_list& list) {
  // Both parts must be empty, since requests for other paths are counted without being listed.
  if (list.paths.empty() && list.others == 0)
    return "<p id=\"not-found\">No request since the last run asked for a path that is not here.</p>\n";
  std::string page = "<h2>Paths not found since the last run</h2>\n<table id=\"not-found\">\n"
                     "<thead><tr><th>Path</th><th class=\"n\">Requests</th></tr></thead>\n<tbody>\n";
  for (const not_found_count& c : list.paths)
    page += "<tr><td><code>" + html_escape(c.path) + "</code></td><td class=\"n\">" + number(c.requests) + "</td></tr>\n";
  page += "</tbody>\n</table>\n";
  // This counts requests, not distinct paths, and the paths themselves are not known here.
  if (list.others)
    page += "<p>and " + plural(list.others, "request") + " for other paths, past the first " +
            number(list.paths.size()) + "</p>\n";
  return page;
}

// The failure's place: the argument, or the page and line of the directive.
std::string failure_place_section(const site& s) {
  const failure_place& f = s.failure;
  // The entry counts from zero and the text from one, so entry 1 reads "file argument 2".
  const std::string argument = "file argument " + std::to_string(f.entry + 1);
  switch (f.kind) {
    case failure_kind::unknown:
      // Without a known place the section is left out, and failure_page still shows the status and
      // the output.
      return std::string();
    case failure_kind::missing_resource:
      return "<p id=\"place\">The " + argument + " names a file that is not there: <code>" + html_escape(f.file) +
             "</code></p>\n";
    case failure_kind::too_large:
      // The reason below names the limit.
      return "<p id=\"place\">The " + argument + " is too large for pagestow, read or compressed: <code>" +
             html_escape(f.file) + "</code></p>\n";
    case failure_kind::compression:
      return "<p id=\"place\">gzip gave no compressed file for the " + argument + ": <code>" + html_escape(f.file) +
             "</code></p>\n";
    // Both directive failures leave the switch to share the code below, which shows the line and
    // its surroundings.
    case failure_kind::unknown_command:
    case failure_kind::include_failure:
      break;
  }
  // Holds markup with the file name already escaped, so it is joined below without escaping it
  // again.
  const std::string what = f.kind == failure_kind::unknown_command
                               ? "an include directive with a command other than g or grep"
                               : "an include directive whose include file cannot be read: <code>" +
                                     html_escape(f.include_file) + "</code>";
  if (!f.line)
    return "<p id=\"place\"><code>" + html_escape(f.file) +
           "</code>: the page no longer holds the directive of the message</p>\n";
  std::string page = "<p id=\"place\"><code>" + html_escape(f.file) + ":" + std::to_string(f.line) + ":" +
                     std::to_string(f.column) + "</code>: " + what + "</p>\n<pre id=\"context\">";
  int width = static_cast<int>(std::to_string(s.failure_context.empty() ? 0 : s.failure_context.back().number).size());
  for (const numbered_line& l : s.failure_context) {
    char number_text[24];
    std::snprintf(number_text, sizeof number_text, "%*d", width, l.number);
    std::string line = "<span class=\"ln\">" + std::string(number_text) + " |</span> " + html_escape(l.text);
    // The style makes a mark a block, which ends its own line; a newline after it would show as an
    // empty line inside the pre.
    page += l.number == f.line ? "<mark>" + line + "</mark>" : line + "\n";
  }
  return page + "</pre>\n";
}

}  // namespace

// Apostrophes pass through unchanged, so attribute values that hold escaped text must stand in
// double quotes.
std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: as negative chars, the bytes of UTF-8 letters would count as below
  // 32 and be written as codes.
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // A control byte becomes four visible characters, so byte 1 reads \x01. Tabs and line ends
        // stay because output is shown in a pre, and byte 127 passes unchanged.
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

std::string overview_page(const site& current, const site* last_good, const not_found_list& not_found,
                          const std::string& script) {
  std::string page = page_head("pagestow-serve: overview");
  // A good current run wins over last_good, which is used only after a failure and may be null.
  // With null, neither the table nor the hazards are shown.
  const site* shown = current.ok ? &current : last_good;
  if (!current.ok)
    page += "<p class=\"banner\" id=\"failed\">The current run failed (" + html_escape(failed_run_text(current)) +
            "): <a href=\"" + std::string(failure_path) + "\">see where</a>." +
            (shown ? " Below is the last good run." : "") + "</p>\n";
  if (shown) {
    page += "<h1>" + plural(shown->resources.size(), "resource") + ", " + number(shown->flash_bytes) +
            " bytes of flash</h1>\n" + flash_picture(*shown) + resource_table(*shown) + hazard_list(*shown);
  } else {
    page += "<p id=\"no-table\">No run has succeeded yet: there is no table of resources.</p>\n";
  }
  // Missing paths are listed whether or not there is a table, since they do not depend on a good
  // run.
  page += not_found_section(not_found);
  // The sorting script looks for its tables as soon as it runs, so it has to follow them in the
  // body. Without a table it finds nothing and does nothing.
  return page + sort_script + script + "</body></html>\n";
}

std::string failure_page(const site& s, const std::string& script) {
  std::string page = page_head(s.ok ? "pagestow ran" : "pagestow failed");
  // A page for a good run returns early, so that the address still answers sensibly once the
  // failure is gone.
  if (s.ok) {
    page += "<h1>The current run succeeded</h1>\n<p>See the <a href=\"" + std::string(overview_path) +
            "\">overview</a>.</p>\n";
    return page + script + "</body></html>\n";
  }
  // When the source could not be read, that message takes the place of the status, the place and
  // the reason; pagestow's output follows in both cases.
  if (!s.reader_error.empty()) {
    page += "<h1 class=\"bad\">The generated source could not be read</h1>\n<pre id=\"reader\">" +
            html_escape(s.reader_error) + "</pre>\n<p>pagestow's output:</p>\n";
  } else {
    page += "<h1 class=\"bad\">pagestow failed: <span id=\"status\">" + html_escape(run_status_text(s)) +
            "</span></h1>\n" + failure_place_section(s);
    if (!s.failure_reason.empty())
      page += "<p id=\"reason\">The reason: " + html_escape(s.failure_reason) + "</p>\n";
  }
  page += "<pre id=\"output\">" + html_escape(s.output) + "</pre>\n"
          "<p>The site is built again when a resource or an include file changes. The <a href=\"" +
          std::string(overview_path) + "\">overview</a> shows the last good run.</p>\n";
  return page + script + "</body></html>\n";
}

// The script compares its own generation g with the two numbers of an event. With g at 5, "5 3"
// does nothing, "7 5" swaps the stylesheets and sets g to 7, and "7 6" reloads, as does a lower
// generation such as "3 3". The copy is cloned before the old link is marked, so a later event can
// replace the copy in turn. The added query parameter gives the copy a new URL, and the old link
// goes even if the copy fails to load.
std::string reload_script(std::uint64_t generation) {
  // It runs once a window, however often a page carries it (a fragment that a
  // page fetches and runs the scripts of, from a client that does not say
  // what it fetches). A later site whose changes since this one are
  // stylesheets alone: each stylesheet link is followed by a fresh copy,
  // which replaces it once loaded, so that the page never shows without its
  // styles; a link already being replaced is not copied again.
  return "<script>(function(){if(window.__pagestow_reload)return;window.__pagestow_reload=1;var g=" +
         std::to_string(generation) + ";new EventSource(\"" + std::string(events_path) +
         "\").onmessage=function(e){var v=e.data.split(\" \"),n=+v[0],p=+v[1];if(n===g)return;"
         "if(!(n>g&&p<=g)){location.reload();return}g=n;"
         "document.querySelectorAll('link[rel~=\"stylesheet\"]:not([data-pagestow-old])').forEach(function(l){"
         "var u=new URL(l.href,location.href);u.searchParams.set(\"_pagestow\",n);"
         "var c=l.cloneNode();c.href=u.href;l.setAttribute(\"data-pagestow-old\",\"\");"
         "c.onload=c.onerror=function(){l.remove()};l.after(c)})}})();</script>";
}

// Without the header the value is not looked at. A header that is present but empty matches none
// of the names and gives false.
bool shows_in_window(bool has_fetch_dest, std::string_view fetch_dest) {
  if (!has_fetch_dest) return true;
  for (std::string_view page : {"document", "iframe", "frame"})
    if (equal_ignoring_case(fetch_dest, page)) return true;
  return false;
}

// The order matters, because reload_script splits the data at the blank and takes the first number
// as the generation. The empty line ends the event in the event stream format.
std::string event_data(const site& s) {
  return "data: " + std::to_string(s.generation) + " " + std::to_string(s.page_generation) + "\n\n";
}

std::string with_script(std::string_view body, const std::string& script) {
  static constexpr std::string_view close = "</body>";
  // Walks from the end so that the first match is the last closing tag. The decrement sits in the
  // condition because the index is unsigned and could not go below zero to end the loop; an empty
  // body skips it.
  for (std::size_t i = body.size(); i-- > 0;) {
    if (body[i] == '<' && starts_with_ignoring_case(body.substr(i), close)) return std::string(body.substr(0, i)) + script + std::string(body.substr(i));
  }
  return std::string(body) + script;
}

// The address, the request and the error are all escaped, since a request line can hold markup of
// its own.
std::string device_down_page(std::string_view address, std::string_view request, std::string_view error) {
  return page_head("pagestow-serve: no answer from the device") +
         "<h1 class=\"bad\">No answer from the device</h1>\n<p>pagestow-serve forwarded <code>" +
         html_escape(request) + "</code> to <code id=\"device\">" + html_escape(address) +
         "</code>, which did not answer:</p>\n<pre id=\"error\">" + html_escape(error) + "</pre>\n</body></html>\n";
}
