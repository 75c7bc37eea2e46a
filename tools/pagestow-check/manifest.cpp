/*
 * Turns the JSON text of a manifest into a manifest struct, or into a message that says which
 * value is wrong. read_manifest loads the file under a bound on its bytes and hands the text to
 * parse_manifest, which parses under bounds on depth and values, settles the format number, then
 * walks the resources and, from format 3 on, the warnings. The readers return an empty string for
 * success, and the first message ends the walk. out is filled along the way, so after a message it
 * may hold part of a manifest and must not be used.
 */
#include "pagestow-check/manifest.h"

#include <filesystem>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "helperlib/file_bytes.h"

namespace {

using json = nlohmann::json;

// No resource is near this size: pagestow refuses files of more than ten
// million bytes, so a larger number is a manifest of something else.
constexpr std::uintmax_t largest_size = 0xFFFFFFFFu;
// A manifest of a thousand resources is some hundred kilobytes.
constexpr std::uintmax_t largest_manifest = 64u << 20;

// Both tests are needed: the search finds nothing wrong in a short or empty text, and the length
// says nothing of the characters. Uppercase digits fail, so a digest has one spelling.
bool is_hex_digest(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A size field of a resource: a whole number of bytes within bounds.
std::string read_size(const json& item, const char* key, std::string where, bool may_be_null,
                      std::optional<std::uintmax_t>& out) {
  where += std::string(".") + key;
  auto found = item.find(key);
  if (found == item.end()) return where + " is missing";
  // Success without a number: out stays empty. A null where may_be_null is false falls through to
  // the type test and is refused there.
  if (found->is_null() && may_be_null) return std::string();
  // The unsigned test comes first because 18446744073709551615 read as int64 would turn negative
  // and get the wrong message. -1, 1.5 and "3" fail both halves.
  if (!found->is_number_unsigned() && !(found->is_number_integer() && found->get<std::int64_t>() >= 0))
    return where + " is not a number of bytes";
  const std::uintmax_t n = found->get<std::uintmax_t>();
  if (n > largest_size) return where + " is " + std::to_string(n) + ", more than any resource can be";
  out = n;
  return std::string();
}

std::string read_resource(const json& item, const std::string& where, manifest_resource& out) {
  if (!item.is_object()) return where + " is not an object";
  auto url = item.find("url");
  if (url == item.end() || !url->is_string()) return where + ".url is not a text";
  out.url = url->get<std::string>();
  std::optional<std::uintmax_t> embedded;
  // The order of the checks decides which fault is named when there are several. original_size may
  // be null but not missing.
  std::string error = read_size(item, "embedded_size", where, false, embedded);
  if (error.empty()) error = read_size(item, "original_size", where, true, out.original_size);
  if (!error.empty()) return error;
  // embedded has a value here: null is refused for this key, so an empty error means that
  // read_size stored a number.
  out.embedded_size = *embedded;
  auto digest = item.find("sha256");
  if (digest == item.end() || !digest->is_string() || !is_hex_digest(digest->get<std::string>()))
    return where + ".sha256 is not a SHA-256 in hex";
  out.sha256 = digest->get<std::string>();
  // The one optional field: missing or not a text, it leaves content_type empty and is no error.
  auto type = item.find("content_type");
  if (type != item.end() && type->is_string()) out.content_type = type->get<std::string>();
  return std::string();
}

// A text field of a warning.
std::string read_text(const json& item, const char* key, const std::string& where, std::string& out) {
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return where + "." + key + " is not a text";
  out = found->get<std::string>();
  return std::string();
}

// A line or column of a warning: a whole number, 0 for none.
std::string read_place(const json& item, const char* key, const std::string& where, int& out) {
  // The range is tested on 64 bits before the cast: 4294967296 would otherwise narrow to 0, the
  // mark for no line. An unsigned number too large for int64 turns negative and is refused as
  // well.
  auto found = item.find(key);
  if (found == item.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0 ||
      found->get<std::int64_t>() > std::numeric_limits<int>::max())
    return where + "." + key + " is not a line or column";
  out = static_cast<int>(found->get<std::int64_t>());
  return std::string();
}

// Each reader runs only while error is empty, so the message names the first bad field in this
// order. All six fields are required.
std::string read_warning(const json& item, const std::string& where, manifest_warning& out) {
  if (!item.is_object()) return where + " is not an object";
  std::string error = read_text(item, "kind", where, out.kind);
  if (error.empty()) error = read_text(item, "file", where, out.file);
  if (error.empty()) error = read_place(item, "line", where, out.line);
  if (error.empty()) error = read_place(item, "column", where, out.column);
  if (error.empty()) error = read_text(item, "message", where, out.message);
  if (error.empty()) error = read_text(item, "resource", where, out.resource);
  return error;
}

}  // namespace

// A manifest nests four levels deep and holds some values per resource and
// warning: far from these bounds, which keep a hostile base from making the
// parse take much more memory than its bytes.
constexpr int deepest_manifest = 16;
// Counted are scalars and the starts of objects and arrays, so a resource with five fields counts
// as six.
constexpr std::size_t most_manifest_values = 1'000'000;

// Thrown by the parse's callback when the text passes a bound.
struct past_bound {
  // The end of a sentence; parse_manifest puts the file's name in front.
  std::string what;
};

// The format is judged before the lists, so a newer manifest is reported as newer and not as
// malformed.
std::string parse_manifest(std::string_view text, const std::string& name, manifest& out) {
  json doc;
  std::size_t values = 0;
  // The library calls this during the parse, so a throw stops it before the rest of the text takes
  // memory.
  const json::parser_callback_t bounded = [&values](int depth, json::parse_event_t event, json&) {
    if (depth > deepest_manifest)
      throw past_bound{"it nests deeper than " + std::to_string(deepest_manifest) + " levels"};
    // The increment stands last in the chain, so keys and closing brackets never reach it. The
    // 1,000,000th value passes, the next one throws.
    if (event != json::parse_event_t::key && event != json::parse_event_t::object_end &&
        event != json::parse_event_t::array_end && ++values > most_manifest_values)
      throw past_bound{"it holds more than " + std::to_string(most_manifest_values) + " values"};
    // With false the library would drop the value from doc.
    return true;
  };
  try {
    doc = json::parse(text.begin(), text.end(), bounded);
  } catch (const past_bound& e) {
    return name + " is not a manifest of pagestow-check: " + e.what;
  } catch (const json::exception& e) {
    // The library's text says where: "parse error at line 3, column 7: ...",
    // without its own "[json.exception.parse_error.101]" in front.
    std::string what = e.what();
    // The first "] " ends the library's prefix; adding 2 skips the bracket and the blank. If there
    // is none, the whole text is kept.
    const std::size_t at = what.find("] ");
    return name + " is not JSON: " + (at == std::string::npos ? what : what.substr(at + 2));
  }
  const std::string not_one = name + " is not a manifest of pagestow-check: ";
  if (!doc.is_object()) return not_one + "the top is not an object";
  // A manifest without the field is of format 1, while the struct starts out with the newest.
  out.format = 1;
  auto format = doc.find("format");
  if (format != doc.end()) {
    // The type test must come first: get on a text would throw, and the try block has ended by
    // here.
    if (!format->is_number_integer() || format->get<std::int64_t>() < 1) return not_one + "format is not a whole number";
    if (format->get<std::int64_t>() > manifest_format)
      return name + " is a manifest of format " + std::to_string(format->get<std::int64_t>()) +
             ", newer than this pagestow-check reads (1 to " + std::to_string(manifest_format) + ")";
    out.format = static_cast<int>(format->get<std::int64_t>());
  }
  auto resources = doc.find("resources");
  if (resources == doc.end() || !resources->is_array()) return not_one + "it has no list of resources";
  std::set<std::string> urls;
  out.resources.clear();
  for (std::size_t k = 0; k < resources->size(); ++k) {
    manifest_resource r;
    std::string error = read_resource((*resources)[k], "resources[" + std::to_string(k) + "]", r);
    if (!error.empty()) return not_one + error;
    // The check needs r.url, so it comes before the move below empties r.
    if (!urls.insert(r.url).second) return not_one + "the URL " + r.url + " is there twice";
    out.resources.push_back(std::move(r));
  }
  // Clears what an earlier use of out left behind. Formats 1 and 2 return with no list, even if
  // the text has a warnings field.
  out.warnings.reset();
  if (out.format < first_format_with_warnings) return std::string();
  auto warnings = doc.find("warnings");
  if (warnings == doc.end() || !warnings->is_array()) return not_one + "it has no list of warnings";
  // Makes an empty list, so a format 3 manifest without any warning differs from one that cannot
  // carry them.
  out.warnings.emplace();
  for (std::size_t k = 0; k < warnings->size(); ++k) {
    manifest_warning w;
    std::string error = read_warning((*warnings)[k], "warnings[" + std::to_string(k) + "]", w);
    if (!error.empty()) return not_one + error;
    out.warnings->push_back(std::move(w));
  }
  return std::string();
}

std::string read_manifest(const std::string& path, manifest& out) {
  std::string text;
  bool cut = false;
  const std::string unread = read_regular_file(path, text, largest_manifest, &cut);
  if (!unread.empty()) return "cannot read the manifest " + unread;
  // Tested before the parse, as a text cut short would be reported as broken JSON.
  if (cut)
    return path + " is not a manifest of pagestow-check: it holds more than " + std::to_string(largest_manifest) +
           " bytes";
  return parse_manifest(text, path, out);
}
