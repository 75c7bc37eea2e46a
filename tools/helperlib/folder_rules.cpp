/*
 * Turns the text of a rules file into rules, silenced warnings and device URLs, then finds for a
 * file's name the first rule with a matching glob. read_rules takes the text line by line and
 * stops at the first bad line; default_rules gives it text built from the table of resource kinds,
 * so both sorts of rules share one reader. rule_for asks glob_matches, which sets up a
 * glob_matcher for one glob and one name. The match points into the caller's list, which has to
 * outlive it.
 */
#include "helperlib/folder_rules.h"

#include "helperlib/resource_kinds.h"
#include "pagestow/chars.h"

namespace {

// The position of the first blank of s, or its size.
std::size_t blank_at(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && !is_blank(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && (is_blank(static_cast<unsigned char>(s.back())) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Adds the globs of a ';'-list to out, leaving empty ones out.
std::string read_globs(std::string_view globs, const std::string& where, std::vector<std::string>& out) {
  while (!globs.empty()) {
    std::size_t semicolon = globs.find(';');
    std::string_view glob = trimmed(globs.substr(0, semicolon));
    // A match keeps a table of glob by name positions: globs stay short.
    if (glob.size() > max_glob_length)
      return where + ": a glob of more than " + std::to_string(max_glob_length) + " characters";
    if (!glob.empty()) out.emplace_back(glob);
    globs.remove_prefix(semicolon == std::string_view::npos ? globs.size() : semicolon + 1);
  }
  return std::string();
}

// Whether glob, from position g, matches text from position t. Each "**" may
// take any part of the text, so the answers are kept per pair of positions.
class glob_matcher {
 public:
  // One row for each glob position and one column for each text position, both ends included: a
  // glob of 5 and a text of 8 characters take 6 * 9 = 54 entries.
  glob_matcher(std::string_view glob, std::string_view text)
      : glob_(glob), text_(text), known_((glob.size() + 1) * (text.size() + 1), unknown) {}
  bool matches(std::size_t g, std::size_t t) {
    char& known = known_[g * (text_.size() + 1) + t];
    if (known == unknown) known = match(g, t) ? yes : no;
    return known == yes;
  }

 private:
  static constexpr char unknown = 0, yes = 1, no = 2;
  bool match(std::size_t g, std::size_t t) {
    if (g == glob_.size()) return t == text_.size();
    const std::string_view rest = glob_.substr(g);
    if (rest.compare(0, 3, "**/") == 0) {  // nothing, or folders each ending in '/'
      if (matches(g + 3, t)) return true;
      for (std::size_t end = t; end < text_.size(); ++end)
        if (text_[end] == '/' && matches(g + 3, end + 1)) return true;
      return false;
    }
    if (rest.compare(0, 2, "**") == 0) {  // anything
      for (std::size_t end = t; end <= text_.size(); ++end)
        if (matches(g + 2, end)) return true;
      return false;
    }
    if (rest[0] == '*') {  // anything but '/'
      // The rest is tried before the stop, so '*' can be empty and can end just before a '/'.
      for (std::size_t end = t;; ++end) {
        if (matches(g + 1, end)) return true;
        if (end == text_.size() || text_[end] == '/') return false;
      }
    }
    // The stars above can match empty text; what follows needs a character to take.
    if (t == text_.size()) return false;
    if (rest[0] == '?') return text_[t] != '/' && matches(g + 1, t + 1);
    return rest[0] == text_[t] && matches(g + 1, t + 1);
  }
  std::string_view glob_, text_;
  std::vector<char> known_;
};

}  // namespace

// Appends to out without clearing it; on an error the entries of earlier lines stay there.
std::string read_rules(std::string_view text, const std::string& origin_name, folder_rules& out) {
  int number = 0;
  bool any_rule = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    const std::string where = origin_name + ":" + std::to_string(number);
    if (line.empty() || line[0] == '#') continue;
    if (const std::string_view first = line.substr(0, blank_at(line)); first == "ignore") {
      // "ignore <kind> <globs>"
      std::string_view rest = trimmed(line.substr(first.size()));
      const std::string_view kind = rest.substr(0, blank_at(rest));
      std::vector<std::string> globs;
      std::string error = read_globs(trimmed(rest.substr(kind.size())), where, globs);
      if (!error.empty()) return error;
      if (kind.empty() || globs.empty())
        return where + ": an ignore line is \"ignore\", the kind of warning and the globs of the files, not \"" +
               std::string(line) + "\"";
      if (kind.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string_view::npos)
        return where + ": \"" + std::string(kind) + "\" is no kind of warning (lower-case letters, digits and '-')";
      for (std::string& glob : globs) out.ignores.push_back({std::string(kind), std::move(glob), where});
      continue;
    }
    // The value is what follows the last blank, so globs may hold blanks: "my page.html
    // page_servlet" gives the glob "my page.html". The line is trimmed and not empty, so the value
    // has at least one character, which value[0] and back() below rely on.
    std::size_t blank = line.size();
    while (blank > 0 && !is_blank(static_cast<unsigned char>(line[blank - 1]))) --blank;
    folder_rule rule;
    rule.value = std::string(line.substr(blank));
    rule.origin = where;
    std::string error = read_globs(trimmed(line.substr(0, blank)), where, rule.globs);
    if (!error.empty()) return error;
    if (rule.globs.empty())
      return where + ": a rule is globs (separated by semicolons), a blank and servlet[,flags], not \"" + std::string(line) + "\"";
    // Device lines do not set any_rule, so a text of these and ignore lines alone ends in "no
    // rule".
    if (rule.value == device_value) {
      out.device_urls.insert(out.device_urls.end(), rule.globs.begin(), rule.globs.end());
      continue;
    }
    if (rule.value[0] == ',') return where + ": the rule names no servlet before its flags";
    if (rule.value.back() == ',' && rule.value.find(',') == rule.value.size() - 1)
      return where + ": the rule's flags after its comma are empty, which would give \"()\" in the generated source";
    out.rules.push_back(std::move(rule));
    any_rule = true;
  }
  if (!any_rule) return origin_name + ": no rule";
  return std::string();
}

folder_rules default_rules() {
  folder_rules rules;
  read_rules(default_rules_text(), "default", rules);
  for (folder_rule& r : rules.rules) {
    r.origin = "default";
    // From "file_servlet,FLAG_CACHE|GZIP" this keeps "file_servlet,FLAG_CACHE". read_rules leaves
    // the field empty, so other rules give one value at any size.
    const std::size_t gzip = r.value.find("|GZIP");
    if (gzip != std::string::npos) r.uncompressed_value = r.value.substr(0, gzip);
  }
  return rules;
}

// Returns a reference into rule, not a copy.
const std::string& value_for_size(const folder_rule& rule, std::uintmax_t size, std::string_view name) {
  return !rule.uncompressed_value.empty() && size < compressed_beyond_name + name.size() ? rule.uncompressed_value
                                                                                          : rule.value;
}

bool glob_matches(std::string_view glob, std::string_view name) {
  if (glob.find('/') == std::string_view::npos) {
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  }
  return glob_matcher(glob, name).matches(0, 0);
}

std::string default_rules_text() {
  // A rule for each role of the table of kinds, its globs in the table's order.
  std::string pages, omitted, compressed;
  for (const resource_kind& k : resource_kinds()) {
    std::string* globs = k.role == kind_role::page   ? &pages
                         : k.role == kind_role::omit ? &omitted
                         : k.compressed              ? &compressed
                                                     : nullptr;
    // The extensions css and js would give "*.css;*.js"; a kind that gets no list is left to the
    // last rule, "*".
    if (globs) *globs += (globs->empty() ? "*." : ";*.") + k.extension;
  }
  // "*" comes last, since it matches every name and would hide any rule after it.
  return pages + " page_servlet\n" + omitted + " " + std::string(left_out_value) + "\n" + compressed +
         " file_servlet,FLAG_CACHE|GZIP\n* file_servlet,FLAG_CACHE\n";
}

// A rule whose value is "-" is returned as a match too; a null rule means that no glob matched.
rule_match rule_for(const std::vector<folder_rule>& rules, std::string_view name) {
  for (const folder_rule& r : rules)
    for (const std::string& g : r.globs)
      if (glob_matches(g, name)) return {&r, g};
  return {};
}

std::string rule_text(const rule_match& m) {
  if (!m.rule) return std::string();
  return m.glob + " (" + m.rule->origin + ")";
}
