#include "helperlib/log_text.h"
#include "pagestow-serve/incremental.h"

#include <filesystem>
#include <map>
#include <set>

#include "helperlib/content_type.h"
#include "helperlib/wording.h"
#include "pagestow-serve/os_watch_and_listen.h"
#include "pagestow/command_line.h"

namespace {

// The run's arguments with only the file arguments whose number (in their
// order) is in keep: options are read as pagestow reads them, so that an
// option's value is never taken for a file.
std::vector<std::string> with_files(const std::vector<std::string>& arguments, const std::set<std::size_t>& keep) {
  std::vector<std::string> result;
  std::size_t file = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.empty() || a[0] != '-') {
      if (keep.count(file++)) result.push_back(a);
      continue;
    }
    result.push_back(a);
    if (a.size() >= 2 && takes_value(a[1]) && i + 1 < arguments.size()) result.push_back(arguments[++i]);
  }
  return result;
}

// The resources that read a changed file, in their order; none when a change
// cannot be traced to them.
std::vector<std::size_t> affected_by(const site& earlier, const invocation& call, const file_changes& changes) {
  std::set<std::string> changed(changes.changed.begin(), changes.changed.end());
  std::set<std::string> traced;
  std::vector<std::size_t> affected;
  for (std::size_t k = 0; k < earlier.resources.size(); ++k) {
    bool reads = false;
    auto look = [&](const std::string& path) {
      if (!changed.count(path)) return;
      reads = true;
      traced.insert(path);
    };
    look(call.entries[k].path);
    for (const std::string& path : earlier.resources[k].read_paths) look(path);
    if (reads) affected.push_back(k);
  }
  if (traced.size() != changed.size()) return {};
  return affected;
}

// Whether the two resources serve the same: bytes, URL, servlet and flags.
bool same_resource(const served_resource& a, const served_resource& b) {
  return a.request_path == b.request_path && a.gzip == b.gzip && a.generated.url == b.generated.url &&
         a.generated.servlet == b.generated.servlet && a.generated.flags == b.generated.flags &&
         a.generated.bytes == b.generated.bytes;
}

// Whether the later site differs from the earlier one in stylesheets alone, so
// that an open page can take them in place.
bool stylesheets_only(const site& earlier, const site& later) {
  if (!earlier.ok || !later.ok || earlier.resources.size() != later.resources.size()) return false;
  for (std::size_t k = 0; k < later.resources.size(); ++k) {
    const served_resource& a = earlier.resources[k];
    const served_resource& b = later.resources[k];
    if (same_resource(a, b)) continue;
    if (a.request_path != b.request_path || std::string_view(content_type_of(b.request_path)) != "text/css")
      return false;
  }
  return true;
}

// The files to watch after a run on some resources, as a whole run lists them:
// the resources, the program, the include files of resources. States taken
// before this run where it read the file, else those known from before.
std::vector<file_state> watched_after(const site_settings& setup, const site& earlier, const site& ran,
                                      const std::vector<served_resource>& resources) {
  std::map<std::string, const file_state*> known;
  for (const file_state& f : earlier.watched) known[f.path] = &f;
  for (const file_state& f : ran.watched) known[f.path] = &f;
  std::vector<std::string> paths;
  for (const invocation_entry& e : setup.call.entries) paths.push_back(e.path);
  paths.push_back(setup.pagestow);
  std::set<std::string> seen(paths.begin(), paths.end());
  for (const served_resource& r : resources)
    for (const std::string& path : r.read_paths)
      if (seen.insert(path).second) paths.push_back(path);
  std::vector<file_state> watched;
  for (const std::string& path : paths) {
    auto found = known.find(path);
    watched.push_back(found != known.end() ? *found->second : take_states({path}).front());
  }
  return watched;
}

std::shared_ptr<site> whole_run(const site_settings& setup, const site& earlier, std::uint64_t generation) {
  std::shared_ptr<site> s = build_site(setup, generation);
  if (stylesheets_only(earlier, *s)) s->page_generation = earlier.page_generation;
  return s;
}

}  // namespace

std::shared_ptr<site> update_site(const site_settings& setup, const site& earlier, const file_changes& changes,
                                  std::uint64_t generation) {
  const invocation& call = setup.call;
  if (!earlier.ok || changes.appeared_or_gone || earlier.resources.size() != call.entries.size())
    return whole_run(setup, earlier, generation);
  for (const std::string& path : changes.changed)
    if (path == setup.pagestow) return whole_run(setup, earlier, generation);
  std::vector<std::size_t> affected = affected_by(earlier, call, changes);
  if (affected.empty() || affected.size() * 2 > call.entries.size()) return whole_run(setup, earlier, generation);

  const std::int64_t started = time_now();
  site_settings part = setup;
  std::set<std::size_t> keep(affected.begin(), affected.end());
  part.call.arguments = with_files(call.arguments, keep);
  part.call.quiet_arguments = with_files(call.quiet_arguments, keep);
  part.call.entries.clear();
  for (std::size_t k : affected) part.call.entries.push_back(call.entries[k]);
  std::shared_ptr<site> ran = build_site(part, generation);
  // A run ended by its time limit or by the server stopping is not repeated.
  if (!ran->stop_reason.empty()) {
    ran->watched = watched_after(setup, earlier, *ran, earlier.resources);
    return ran;
  }
  // A failure is shown as the run of every resource shows it.
  if (!ran->ok || ran->resources.size() != affected.size()) return whole_run(setup, earlier, generation);

  auto s = std::make_shared<site>();
  s->ok = true;
  s->started = true;
  s->exit_status = 0;
  s->framed = earlier.framed;
  s->output = ran->output;
  s->generation = generation;
  s->whole = false;
  s->resources = earlier.resources;
  for (std::size_t i = 0; i < affected.size(); ++i) {
    s->resources[affected[i]] = std::move(ran->resources[i]);
    s->ran.push_back(s->resources[affected[i]].name);
  }
  for (std::size_t k = 0; k < s->resources.size(); ++k) {
    const served_resource& r = s->resources[k];
    s->flash_bytes += r.generated.bytes.empty() ? 1 : r.generated.bytes.size();
    s->by_path.emplace(r.request_path, k);
  }
  find_site_hazards(*s, setup);

  s->watched = watched_after(setup, earlier, *ran, s->resources);
  s->page_generation = stylesheets_only(earlier, *s) ? earlier.page_generation : generation;
  s->run_nanoseconds = time_now() - started;
  return s;
}

site_settings aside_settings(const site_settings& setup) {
  site_settings aside = setup;
  std::filesystem::path output(setup.call.output_path);
  aside.call.output_path = (output.parent_path() / ("aside" + output.extension().string())).string();
  // A temporary directory of its own too: runs that share one take turns with
  // their compressions, and an edit's run must not wait for this one.
  aside.call.temp_dir = setup.call.temp_dir + "-aside";
  for (std::vector<std::string>* arguments : {&aside.call.arguments, &aside.call.quiet_arguments}) {
    // The -o and -t added last, after the user's.
    for (std::size_t i = arguments->size(); i-- > 1;) {
      std::string& value = (*arguments)[i];
      if ((*arguments)[i - 1] == "-o" && value == setup.call.output_path) value = aside.call.output_path;
      if ((*arguments)[i - 1] == "-t" && value == setup.call.temp_dir) value = aside.call.temp_dir;
    }
  }
  return aside;
}

std::optional<std::string> first_difference(const site& a, const site& b) {
  if (a.ok != b.ok) return std::string("/");
  if (!a.ok) return std::nullopt;
  const std::size_t n = a.resources.size() < b.resources.size() ? a.resources.size() : b.resources.size();
  for (std::size_t k = 0; k < n; ++k)
    if (!same_resource(a.resources[k], b.resources[k])) return a.resources[k].request_path;
  if (a.resources.size() != b.resources.size())
    return (a.resources.size() > n ? a.resources[n] : b.resources[n]).request_path;
  return std::nullopt;
}

std::string ran_again_line(const site& s) {
  const std::string time = std::to_string((s.run_nanoseconds + 500000) / 1000000) + " ms";
  if (s.whole) return "pagestow ran again: " + plural(s.resources.size(), "resource") + ", " + time;
  std::string names;
  constexpr std::size_t shown = 3;
  // File names reach the terminal: escaped as the log escapes them.
  for (std::size_t i = 0; i < s.ran.size() && i < shown; ++i) names += (i ? ", " : "") + escaped_controls(s.ran[i]);
  if (s.ran.size() > shown) names += " and " + std::to_string(s.ran.size() - shown) + " more";
  return "pagestow ran again: " + std::to_string(s.ran.size()) + " of " + plural(s.resources.size(), "resource") +
         " (" + names + "), " + time;
}
