#include "pagestow/gzip_queue.h"

#include "pagestow/emit.h"
#include "pagestow/run_state.h"

namespace {

using waiting = waiting_resource;

// What waiting resources may hold: copies in memory, and the temporary files of
// the commands running (a handful of large resources must not multiply the
// run's memory, or a temporary directory in memory, by the processors).
constexpr std::size_t held_budget = std::size_t{8} << 20;
constexpr std::size_t flight_budget = std::size_t{32} << 20;

bool compressions_waiting(const gzip_queue_state& p) {
  for (const auto& w : p.queue)
    if (w->compressed) return true;
  return false;
}

// Runs that share the temporary directory take turns with their files: the
// lock is held while any compression of this run has files there.
void lock_temp_dir(run_state& run) {
  gzip_queue_state& p = run.gzip_queue;
  if (p.locked) return;
  p.lock = lock_directory(std::string(run.settings.temp_dir));
  p.locked = true;
}

void unlock_temp_dir(gzip_queue_state& p) {
  if (!p.locked) return;
  unlock_directory(p.lock);
  p.locked = false;
}

// The front resource's messages go straight out once nothing before it waits.
void update_front(run_state& run) {
  gzip_queue_state& p = run.gzip_queue;
  if (!p.front_held || !p.queue.empty()) return;
  hold_messages(run.failure, nullptr);
  release_messages(run.failure, p.front_log);
  p.front_held = false;
}

void mark_ended(gzip_queue_state& p, waiting& w) {
  w.ended = true;
  p.running--;
  p.flight_bytes -= w.stage.size;
}

// Marks the compression whose command ended.
void note_ended(gzip_queue_state& p, command_handle command) {
  for (auto& w : p.queue) {
    if (w->started && !w->ended && w->stage.running == command) {
      mark_ended(p, *w);
      return;
    }
  }
}

void start(gzip_queue_state& p, waiting& w) {
  start_compression(w.stage);
  w.started = true;
  p.running++;
  p.flight_bytes += w.stage.size;
  // A command that could not start has ended: its result is missing.
  if (w.stage.running == no_command) mark_ended(p, w);
}

// Waits until a command ends; false when none runs.
bool wait_for_command(gzip_queue_state& p) {
  command_handle command = ended_command(true);
  if (command == no_command) return false;
  note_ended(p, command);
  return true;
}

// Emits the oldest waiting resource, once its command has ended.
void complete_oldest(run_state& run) {
  gzip_queue_state& p = run.gzip_queue;
  waiting& oldest = *p.queue.front();
  if (oldest.compressed && !oldest.started) start(p, oldest);
  while (oldest.compressed && !oldest.ended)
    if (!wait_for_command(p)) mark_ended(p, oldest);
  std::unique_ptr<waiting> w = std::move(p.queue.front());
  p.queue.pop_front();
  p.completing = true;
  std::string* front = p.front_held ? &p.front_log : nullptr;
  hold_messages(run.failure, nullptr);
  release_messages(run.failure, w->log);
  const file_entry& entry = run.file_table[w->index];
  if (w->compressed) {
    unsigned char* buffer = run.content.get();
    if (p.front_busy) {
      if (!p.spare) p.spare.reset(new unsigned char[content_capacity]);
      buffer = p.spare.get();
    }
    std::size_t n = finish_compression(run.failure, w->stage, buffer);
    if (!compressions_waiting(p)) unlock_temp_dir(p);
    emit_resource(run.output, {w->index, &entry, w->path, buffer, n, false, false}, run.settings);
  } else {
    p.held_bytes -= w->bytes.size();
    emit_resource(run.output,
                  {w->index, &entry, w->path, w->bytes.data(), w->bytes.size(), false, w->last_byte_dropped},
                  run.settings);
  }
  std::fflush(stdout);
  p.completing = false;
  hold_messages(run.failure, front);
  update_front(run);
}

// Emits every resource at the head whose turn needs no more waiting.
void complete_ready(run_state& run) {
  gzip_queue_state& p = run.gzip_queue;
  while (p.running > 0) {
    command_handle command = ended_command(false);
    if (command == no_command) break;
    note_ended(p, command);
  }
  while (!p.queue.empty() && (!p.queue.front()->compressed || p.queue.front()->ended)) complete_oldest(run);
}

void complete_all(run_state& run) {
  while (!run.gzip_queue.queue.empty()) complete_oldest(run);
}

// Called first when the run fails: shows the failure as the run of one
// resource at a time shows it.
void settle_before_failure(run_state& run) {
  gzip_queue_state& p = run.gzip_queue;
  if (p.completing) {
    // The oldest resource failed: those after it never began.
    for (auto& w : p.queue)
      if (w->compressed) abandon_compression(run.failure, w->stage);
    p.queue.clear();
    hold_messages(run.failure, nullptr);
    p.front_log.clear();
    p.front_held = false;
    return;
  }
  // The resource being read failed: every one before it is finished first,
  // and a failure there is the one reported.
  complete_all(run);
  update_front(run);
}

// The resource read leaves the content buffer; its messages so far go with it.
void leave_front(run_state& run, waiting& w) {
  gzip_queue_state& p = run.gzip_queue;
  p.front_busy = false;
  if (p.front_held) w.log = std::move(p.front_log);
  p.front_log.clear();
  p.front_held = false;
  hold_messages(run.failure, nullptr);
}

}  // namespace

void start_gzip_queue(run_state& run) {
  run.gzip_queue.slots = command_slots();
  run.failure.before_failure = [&run] { settle_before_failure(run); };
}

void begin_resource(run_state& run, std::size_t k) {
  gzip_queue_state& p = run.gzip_queue;
  complete_ready(run);
  p.front_index = k;
  p.front_busy = true;
  p.front_log.clear();
  p.front_held = !p.queue.empty();
  hold_messages(run.failure, p.front_held ? &p.front_log : nullptr);
  // What is printed so far is not lost when the run is interrupted.
  std::fflush(stdout);
}

void compress_in_turn(run_state& run, const resource_in_hand& r) {
  gzip_queue_state& p = run.gzip_queue;
  auto w = std::make_unique<waiting>();
  w->index = p.front_index;
  w->path = r.current_path;
  w->compressed = true;
  // Two compressions whose files may be the same file never run at once: the
  // later one waits.
  std::string temp_name = temporary_name(r.entry->name);
  for (;;) {
    bool clash = false;
    for (const auto& q : p.queue) clash = clash || (q->compressed && may_share_files(q->stage.temp_name, temp_name));
    if (!clash) break;
    complete_oldest(run);
  }
  lock_temp_dir(run);
  prepare_compression(run, w->stage, r);
  leave_front(run, *w);
  p.queue.push_back(std::move(w));
  waiting& mine = *p.queue.back();
  while (p.running >= p.slots || (p.running > 0 && p.flight_bytes + mine.stage.size > flight_budget)) {
    if (!wait_for_command(p)) break;
    complete_ready(run);
  }
  start(p, mine);
  // One processor: each resource is finished before the next is read.
  if (p.slots == 1) complete_all(run);
}

void emit_in_turn(run_state& run, const resource_in_hand& r) {
  gzip_queue_state& p = run.gzip_queue;
  // Too large to hold beside the others: those before it are finished first.
  if (!p.queue.empty() && p.held_bytes + r.content_length > held_budget) complete_all(run);
  if (p.queue.empty()) {
    update_front(run);
    emit_resource(run.output, r, run.settings);
    p.front_busy = false;
    return;
  }
  auto w = std::make_unique<waiting>();
  w->index = p.front_index;
  w->path = r.current_path;
  w->last_byte_dropped = r.last_byte_dropped;
  w->bytes.assign(r.content, r.content + r.content_length);
  p.held_bytes += r.content_length;
  leave_front(run, *w);
  p.queue.push_back(std::move(w));
}

void finish_gzip_queue(run_state& run) {
  complete_all(run);
  hold_messages(run.failure, nullptr);
  unlock_temp_dir(run.gzip_queue);
}

std::FILE* reopen_after_earlier(run_state& run, std::FILE* input, const std::string& path) {
  gzip_queue_state& p = run.gzip_queue;
  if (!input || !compressions_waiting(p)) return input;
  file_id id;
  if (!file_identity(input, id)) return input;
  bool ours = false;
  for (const auto& w : p.queue) {
    if (!w->compressed) continue;
    file_id gz;
    ours = ours || w->stage.temp_id == id ||
           (file_identity(w->stage.compressed_path, gz) && gz == id);
  }
  if (!ours) return input;
  std::fclose(input);
  complete_all(run);
  return std::fopen(path.c_str(), "rb");
}
