/*
 * Carries byte messages over fixed-size HID reports as numbered packages and recovers lost ones.
 * Outgoing messages are cut into data packages in the send list; get_next_send_hid_message hands
 * out one report per call and keeps sent data in a pool from which resend requests are answered.
 * recv_hid_data_of_pc files incoming packages by id, leaves placeholders for missing ones and
 * delivers in order. The state exists once per process. When two list locks are needed, the
 * send-list lock is taken before the pool or lose-list lock.
 */
#include "modules/usbcdc/hid_protocol.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "modules/usbcdc/le_bytes.h"
#include "utilities/log/llog.h"

namespace {

constexpr uint64_t kResetRetryMs = 250;        // a pending reset request is written again after this
constexpr uint64_t kIdleSyncMs = 300;          // quiet time before a sync request
constexpr uint64_t kLoseRetryMs = 61;          // minimum time between two requests for a lost package
// Counted in the entry's retry field. With a steady clock, 21 requests at least 61 ms apart put no
// less than 20 x 61 = 1220 ms between the first and the last.
constexpr uint8_t kLoseMaxRequests = 21;       // a lost package is given up after this many requests
constexpr uint64_t kResendAnswerQuietMs = 30;  // one resend answer per id within this time
// On an empty receive list, a first id from 2 to 19 is taken to mean that the ids before it were
// lost. Id 1 misses nothing, and 20 or more is accepted as the starting point.
constexpr uint64_t kFirstIdWithLeadingGap = 2;
constexpr uint64_t kLastIdWithLeadingGap = 19;

// ---- state (one instance per process) ------------------------------------------------------

_hid_vendor_package_list g_send_list;        // lock_send_list
_hid_vendor_package_pool g_save_pool;        // lock_save_list; a ring, oldest entry at g_save_pool_start
uint16_t g_save_pool_start = 0;
_hid_vendor_package_list g_recv_list;        // receive thread only
// One entry per missing id: retry counts the requests made and time_ms holds the time of the last
// one.
_hid_vendor_package_list g_lose_list;        // lock_lose_list
_hid_vendor_package_list g_resend_history;   // under lock_send_list
// Points into g_recv_list, so its pointers are good just until that list is shifted or cleared.
_hid_vendor_package_ptr_list g_ptr_list;     // receive thread only

// Finished reports kept apart from the send list: they have no package id, are not repeated and go
// out ahead of queued packages.
uint8_t g_hb_request_queue[HID_HEARTBEAT_QUEUE_SIZE][HID_REPORT_SIZE];  // lock_hb_lock
uint8_t g_hb_request_count = 0;

uint64_t g_package_id = 0;  // last id assigned, under lock_send_list
// Set when a package that may repeat a queued (type, id) pair entered the send list. Data packages
// appended at the tail carry fresh ids and never do.
bool g_send_list_may_repeat = false;  // under lock_send_list
// Written by one thread and read by the other without a list lock.
std::atomic<uint64_t> g_last_confirmed_id{0};
std::atomic<uint64_t> g_last_recv_time{0};
std::atomic<uint64_t> g_last_send_time{0};

std::mutex g_save_mutex;
std::mutex g_lose_mutex;
std::mutex g_send_mutex;
std::mutex g_short_mutex;
std::mutex g_hb_mutex;

std::atomic<bool> g_heartbeat_diagnostics{false};

// ---- waking the send thread ------------------------------------------------------------------

// Advanced (under whatever list lock the caller holds) each time something is queued for the send
// thread; the send thread waits for it to change.
std::atomic<uint64_t> g_change_count{0};
std::mutex g_wake_mutex;  // never held together with a list lock
std::condition_variable g_wake_cv;

// Counts changes, not waiting entries: sending does not lower it, so a waiter compares it with an
// earlier reading.
void note_queued() { g_change_count.fetch_add(1); }

// Called after the list locks are released. Taking the wake mutex once orders this call after a
// waiter's check of the counter, so the notification cannot fall between its check and its wait.
void wake_send_thread() {
  { std::lock_guard<std::mutex> lock(g_wake_mutex); }
  g_wake_cv.notify_all();
}

// ---- protocol clock ------------------------------------------------------------------------

constexpr uint64_t kNoClockBase = UINT64_MAX;
// Readings start at 1, so that 0 keeps meaning "never".
constexpr uint64_t kClockOffset = 1;

uint64_t steady_clock_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::atomic<uint64_t (*)()> g_clock_source{&steady_clock_ms};
// The raw reading that counts as the start, fixed by the first call of get_system_time_ms.
std::atomic<uint64_t> g_clock_base{kNoClockBase};

// ---- list helpers ----------------------------------------------------------------------------

// Removes n entries from index on (fewer when the list ends first).
void remove_entries(_hid_vendor_package* items, uint16_t& count, uint16_t index, uint16_t n) {
  if (index >= count) return;
  if (n > count - index) n = static_cast<uint16_t>(count - index);
  // With count 5, index 1 and n 2, the 5 - 1 - 2 = 2 entries behind the hole move down to index 1,
  // and count becomes 3.
  std::memmove(items + index, items + index + n, sizeof(_hid_vendor_package) * (count - index - n));
  count = static_cast<uint16_t>(count - n);
}

template <typename List>
void list_remove_at(List& l, uint16_t index) {
  remove_entries(l.list, l.count, index, 1);
}

template <typename List>
void list_remove_front(List& l, uint16_t n) {
  remove_entries(l.list, l.count, 0, n);
}

template <typename List>
void list_append(List& l, const _hid_vendor_package& p) {
  // A full list leaves the package out without a word, so callers make room first where it has to
  // get in.
  if (l.count < List::capacity) l.list[l.count++] = p;
}

template <typename List>
void list_insert_front(List& l, const _hid_vendor_package& p) {
  if (l.count >= List::capacity) return;
  std::memmove(&l.list[1], &l.list[0], sizeof(_hid_vendor_package) * l.count);
  l.list[0] = p;
  ++l.count;
}

template <typename List>
int list_find_id(const List& l, uint64_t id) {
  // Compares ids only and returns the first match, whatever its type.
  for (uint16_t i = 0; i < l.count; ++i) {
    if (l.list[i].id == id) return i;
  }
  return -1;
}

_hid_vendor_package make_package(uint32_t type, uint64_t id, uint8_t len) {
  // The zeros carry meaning: retry and time_ms 0 stand for not yet requested or written, used 0
  // for not yet delivered.
  _hid_vendor_package p{};
  p.report_id = HID_REPORT_ID;
  p.type = type;
  p.id = id;
  p.len = len;
  return p;
}

_hid_vendor_package make_control_package(uint32_t type, uint64_t id) {
  _hid_vendor_package p = make_package(type, id, 1);
  // Reset packages carry a 1 in their single body byte; the sync packages leave it 0.
  if (type == HID_MSG_TYPE_OF_RESET_REQ || type == HID_MSG_TYPE_OF_RESET_RESP) p.data[0] = 1;
  return p;
}

void package_to_report(const _hid_vendor_package& p, uint8_t* buffer) {
  // Cleared in full, so the bytes behind a short body go out as zeros and not as remains of an
  // earlier report.
  std::memset(buffer, 0, HID_REPORT_SIZE);
  buffer[0] = p.report_id;
  buffer[HID_REPORT_TYPE_OFFSET] = static_cast<uint8_t>(p.type);
  le_put_u64(buffer + HID_REPORT_ID_OFFSET, p.id);
  const uint8_t len = p.len > HID_PACKAGE_DATA_SIZE ? HID_PACKAGE_DATA_SIZE : p.len;
  buffer[HID_REPORT_LEN_OFFSET] = len;
  std::memcpy(buffer + HID_REPORT_DATA_OFFSET, p.data, len);
}

// ---- already-sent pool (caller holds nothing or the send-list lock) ---------------------------

// A full pool drops its oldest entry.
void save_hid_vendor_package_to_already_send_pool(const _hid_vendor_package& p) {
  std::lock_guard<std::mutex> lock(g_save_mutex);
  if (g_save_pool.count >= HID_SEND_POOL_SIZE) {
    // In a full ring the start slot is both the oldest entry and the next one to write, so it is
    // overwritten and the start moves on by one, with no shifting.
    g_save_pool.list[g_save_pool_start] = p;
    g_save_pool_start = static_cast<uint16_t>((g_save_pool_start + 1) % HID_SEND_POOL_SIZE);
    return;
  }
  g_save_pool.list[(g_save_pool_start + g_save_pool.count) % HID_SEND_POOL_SIZE] = p;
  ++g_save_pool.count;
}

// Hands back a copy: the caller may retype it while the pool keeps the original for a further
// request.
bool find_hid_vendor_package_from_send_pool(uint64_t id, _hid_vendor_package* out) {
  std::lock_guard<std::mutex> lock(g_save_mutex);
  for (uint16_t i = 0; i < g_save_pool.count; ++i) {
    const _hid_vendor_package& p = g_save_pool.list[(g_save_pool_start + i) % HID_SEND_POOL_SIZE];
    if (p.id == id) {
      *out = p;
      return true;
    }
  }
  return false;
}

void clear_save_hid_vendor_package_send_pool() {
  std::lock_guard<std::mutex> lock(g_save_mutex);
  g_save_pool.count = 0;
  g_save_pool_start = 0;
}

// ---- lose list -----------------------------------------------------------------------------

void insert_lose_hid_vendor_package_to_lose_list(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_lose_mutex);
  // A loss noticed twice keeps its entry, so its request count and time do not start again.
  if (list_find_id(g_lose_list, id) >= 0) return;
  // retry is 0 here, which makes the entry due on the send thread's next pass over the list.
  _hid_vendor_package entry = make_package(HID_MSG_TYPE_OF_RESEND_REQ, id, 0);
  note_queued();
  if (g_lose_list.count >= HID_PACKAGE_LIST_SIZE) {
    LOG(ERROR) << "[hid error] lose list is full!";
    // The newest entry gives way. Its id is then no longer listed, so its placeholder in the
    // receive list is treated as given up.
    g_lose_list.list[g_lose_list.count - 1] = entry;
    return;
  }
  list_append(g_lose_list, entry);
}

// True while a missing package is still being requested; delivery waits for as long as that holds.
bool found_lose_package_from_lose_list(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_lose_mutex);
  return list_find_id(g_lose_list, id) >= 0;
}

void remove_lose_hid_vendor_package_from_lose_list(uint64_t id) {
  std::lock_guard<std::mutex> lock(g_lose_mutex);
  const int index = list_find_id(g_lose_list, id);
  if (index >= 0) list_remove_at(g_lose_list, static_cast<uint16_t>(index));
}

void clear_lose_hid_vendor_package_list() {
  std::lock_guard<std::mutex> lock(g_lose_mutex);
  g_lose_list.count = 0;
}

// ---- send list inserts (the caller holds the send-list lock) --------------------------------

void clear_send_hid_vendor_package_list_locked() { g_send_list.count = 0; }

// Queues p last. A reset request first empties the send list and the already-sent pool, so
// packages from before it can neither go out nor be repeated.
void append_hid_vendor_package_to_send_list_tail(const _hid_vendor_package& p) {
  note_queued();
  if (p.type != HID_MSG_TYPE_OF_DATA) g_send_list_may_repeat = true;
  if (p.type == HID_MSG_TYPE_OF_RESET_REQ) {
    clear_send_hid_vendor_package_list_locked();
    clear_save_hid_vendor_package_send_pool();
    list_append(g_send_list, p);
    return;
  }
  if (g_send_list.count < HID_PACKAGE_LIST_SIZE) {
    list_append(g_send_list, p);
    return;
  }
  LOG(ERROR) << "[hid error] append pack id:" << p.id << " type:" << p.type << " to sendlist but list is full!";
  // A reset waiting at the front has to stay, because the answer to it releases the rest; the last
  // entry is replaced instead. Otherwise the oldest entry goes and p joins the end.
  if (g_send_list.list[0].type == HID_MSG_TYPE_OF_RESET_REQ) {
    g_send_list.list[g_send_list.count - 1] = p;
  } else {
    list_remove_front(g_send_list, 1);
    list_append(g_send_list, p);
  }
}

void insert_resend_request_to_send_list_front(uint64_t id) {
  if (g_send_list.count > 0 && g_send_list.list[0].type == HID_MSG_TYPE_OF_RESEND_REQ && g_send_list.list[0].id == id) {
    return;
  }
  if (g_send_list.count >= HID_PACKAGE_LIST_SIZE) {
    LOG(ERROR) << "[hid error] send list is full!";
    // Drops the last entry to make room, as list_insert_front does nothing on a full list.
    --g_send_list.count;
  }
  list_insert_front(g_send_list, make_package(HID_MSG_TYPE_OF_RESEND_REQ, id, 1));
  g_send_list_may_repeat = true;
  note_queued();
}

// Resend-answer history: false when the same id was answered less than 30 ms ago.
bool update_resend_resp_message_package(const _hid_vendor_package& p, uint64_t now) {
  const int index = list_find_id(g_resend_history, p.id);
  if (index >= 0) {
    _hid_vendor_package& entry = g_resend_history.list[index];
    // With an answer recorded at 1000, a request handled at 1029 gets none, while one at 1030 is
    // answered and restarts the time.
    if (now - entry.time_ms < kResendAnswerQuietMs) return false;
    entry.time_ms = now;
    return true;
  }
  // Entries keep the place of their first answer, so the front one has been in the history
  // longest.
  if (g_resend_history.count >= HID_PACKAGE_LIST_SIZE) list_remove_front(g_resend_history, 1);
  _hid_vendor_package entry = p;
  entry.time_ms = now;
  list_append(g_resend_history, entry);
  return true;
}

void insert_resend_response_to_send_list_front(const _hid_vendor_package& p) {
  if (p.type != HID_MSG_TYPE_OF_RESEND_RESP) {
    LOG(ERROR) << "[hid error] pack type != HID_MSG_TYPE_OF_RESEND_RESP drop it!";
    return;
  }
  // Tested before the history, so that an id already queued does not record a new answer time.
  if (list_find_id(g_send_list, p.id) >= 0) return;
  if (!update_resend_resp_message_package(p, get_system_time_ms())) return;
  if (g_send_list.count > 0 && g_send_list.list[0].type == HID_MSG_TYPE_OF_RESEND_RESP &&
      g_send_list.list[0].id == p.id) {
    return;
  }
  if (g_send_list.count >= HID_PACKAGE_LIST_SIZE) {
    LOG(ERROR) << "[hid error] send list is full so remove last message!";
    --g_send_list.count;
  }
  list_insert_front(g_send_list, p);
  g_send_list_may_repeat = true;
  note_queued();
}

// Sync request, sync response and reset response go to the front; a full list loses its last entry.
void insert_control_package_to_send_list_front(const _hid_vendor_package& p) {
  // One waiting response serves several reset requests that arrive before it is written.
  if (p.type == HID_MSG_TYPE_OF_RESET_RESP && g_send_list.count > 0 &&
      g_send_list.list[0].type == HID_MSG_TYPE_OF_RESET_RESP) {
    return;
  }
  if (g_send_list.count >= HID_PACKAGE_LIST_SIZE) --g_send_list.count;
  list_insert_front(g_send_list, p);
  g_send_list_may_repeat = true;
  note_queued();
}

// Keeps only the first package of each (type, id) pair.
void remove_repeat_hid_message_package_of_send_list() {
  if (!g_send_list_may_repeat) return;  // nothing entered since the last pass
  g_send_list_may_repeat = false;
  // Compacts in place: the entries before kept are final, so each package is compared with those
  // alone. Data 4, sync 4, data 4 becomes data 4, sync 4.
  uint16_t kept = 0;
  for (uint16_t i = 0; i < g_send_list.count; ++i) {
    const _hid_vendor_package& p = g_send_list.list[i];
    bool seen = false;
    for (uint16_t j = 0; j < kept; ++j) {
      if (g_send_list.list[j].type == p.type && g_send_list.list[j].id == p.id) {
        seen = true;
        break;
      }
    }
    if (!seen) {
      if (kept != i) g_send_list.list[kept] = p;
      ++kept;
    }
  }
  g_send_list.count = kept;
}

// Runs when the other side has answered the reset. What waited behind the reset keeps its order
// and can go next.
void remove_all_reset_hid_vendor_package_from_send_list() {
  uint16_t kept = 0;
  for (uint16_t i = 0; i < g_send_list.count; ++i) {
    const _hid_vendor_package& p = g_send_list.list[i];
    if (p.type == HID_MSG_TYPE_OF_RESET_REQ || p.type == HID_MSG_TYPE_OF_RESET_RESP) continue;
    if (kept != i) g_send_list.list[kept] = p;
    ++kept;
  }
  g_send_list.count = kept;
}

// Requests the packages of the lose list that are due (send-list lock held; takes the lose-list
// lock and releases it before inserting).
void resend_lose_package_request_from_lose_list() {
  uint64_t ids[HID_PACKAGE_LIST_SIZE];
  uint16_t id_count = 0;
  const uint64_t now = get_system_time_ms();
  {
    std::lock_guard<std::mutex> lock(g_lose_mutex);
    uint16_t kept = 0;
    for (uint16_t i = 0; i < g_lose_list.count; ++i) {
      _hid_vendor_package entry = g_lose_list.list[i];
      if (entry.retry == 0) {
        entry.retry = 1;
        entry.time_ms = now;
        ids[id_count++] = entry.id;
      } else if (entry.retry >= kLoseMaxRequests) {
        LOG(ERROR) << "[hid error] lose pack id:" << entry.id << " retry > 20 drop it!";
        // Not copied back, so the id leaves the list. The next received report then closes its
        // placeholder and lets later packages through.
        continue;
      } else if (now - entry.time_ms >= kLoseRetryMs || now < entry.time_ms) {
        // Last requested at 1000, the entry is due again from 1061 on. A clock behind the stored
        // time counts as due too, so the entry does not wait for it to catch up.
        ++entry.retry;
        entry.time_ms = now;
        ids[id_count++] = entry.id;
      }
      g_lose_list.list[kept++] = entry;
    }
    g_lose_list.count = kept;
  }
  // Each insert takes the very front, so ids collected as 5, 6, 7 are sent as 7, 6, 5.
  for (uint16_t i = 0; i < id_count; ++i) insert_resend_request_to_send_list_front(ids[i]);
}

// ---- receive list (receive thread only) -----------------------------------------------------

void append_hid_vendor_package_to_recv_list(const _hid_vendor_package& p) {
  if (g_recv_list.count > HID_PACKAGE_LIST_SIZE) {
    LOG(ERROR) << "[hid error] recv list pack nums:" << g_recv_list.count << " > " << HID_PACKAGE_LIST_SIZE
               << " clear it!";
    g_recv_list.count = 0;
  }
  if (g_recv_list.count == 0) {
    if (p.id >= kFirstIdWithLeadingGap && p.id <= kLastIdWithLeadingGap) {
      // With id 4 as the first arrival, placeholders for 1, 2 and 3 go in ahead of it and each is
      // put on the lose list.
      for (uint64_t id = 1; id < p.id; ++id) {
        list_append(g_recv_list, make_package(HID_MSG_TYPE_OF_RESEND_REQ, id, 0));
        insert_lose_hid_vendor_package_to_lose_list(id);
      }
    }
    list_append(g_recv_list, p);
    return;
  }
  const uint64_t last_id = g_recv_list.list[g_recv_list.count - 1].id;
  // The callers pass ids above the last one only, so this is at least 1, and 1 means nothing is
  // missing in between.
  const uint64_t gap = p.id - last_id;
  if (gap > HID_PACKAGE_LIST_SIZE) {
    LOG(ERROR) << "[hid error] recv lose space[" << last_id << "-" << p.id << "] > " << HID_PACKAGE_LIST_SIZE
               << " so clear recv list!";
    // More ids are missing than the list has places for, so p becomes the new starting point and
    // the ids between are not requested.
    g_recv_list.count = 0;
    list_append(g_recv_list, p);
    return;
  }
  const uint64_t free_room = HID_PACKAGE_LIST_SIZE - g_recv_list.count;
  if (gap > free_room) {
    // gap counts the placeholders and p itself. With N places, N - 2 of them taken and a gap of 5,
    // the oldest 5 + (N - 2) - N = 3 entries go.
    const uint64_t remove = gap + g_recv_list.count - HID_PACKAGE_LIST_SIZE;
    list_remove_front(g_recv_list, static_cast<uint16_t>(remove));
    LOG(ERROR) << "[hid error] recv list is full need remove:" << remove << " node!";
  }
  if (gap != 1) {
    // After last id 7, package 10 brings placeholders for 8 and 9. They keep the ids in the list
    // without holes, which ordered delivery relies on.
    for (uint64_t id = last_id + 1; id < p.id; ++id) {
      list_append(g_recv_list, make_package(HID_MSG_TYPE_OF_RESEND_REQ, id, 0));
      insert_lose_hid_vendor_package_to_lose_list(id);
    }
  }
  _hid_vendor_package stored = p;
  stored.used = 0;
  stored.disabled = 0;
  list_append(g_recv_list, stored);
}

// Collects the packages that may be delivered now into g_ptr_list (strictly in order).
void get_recv_not_used_package_with_lose_pack() {
  // Take entries 5 (delivered), 6 (placeholder) and 7 (data). While 6 is on the lose list nothing
  // is offered; once 6 has been given up, it is closed and 7 is offered.
  g_ptr_list.count = 0;
  for (uint16_t i = 0; i < g_recv_list.count; ++i) {
    _hid_vendor_package& p = g_recv_list.list[i];
    if (p.type == HID_MSG_TYPE_OF_RESEND_REQ) {
      if (found_lose_package_from_lose_list(p.id)) {
        // Drops what this pass collected; those packages stay unused in the receive list and are
        // offered again when the gap is closed.
        g_ptr_list.count = 0;
        return;
      }
      LOG(ERROR) << "[hid error] Found lose pack:" << p.id << " is disabled!";
      // The placeholder becomes an empty entry that counts as delivered, so receive_data_package
      // ignores the real package should it still arrive.
      p.type = HID_MSG_TYPE_OF_DATA;
      p.len = 0;
      p.used = 1;
      p.disabled = 1;
    } else if (p.type == HID_MSG_TYPE_OF_DATA && !p.used) {
      g_ptr_list.list[g_ptr_list.count++] = &p;
    }
  }
}

void receive_data_package(uint64_t id, uint8_t len, const uint8_t* data) {
  // Done for each arrival, since a late original ends the search for the id just as the answer to
  // a request does.
  remove_lose_hid_vendor_package_from_lose_list(id);
  const int index = list_find_id(g_recv_list, id);
  if (index >= 0) {
    _hid_vendor_package& p = g_recv_list.list[index];
    // Fills a placeholder or refreshes an undelivered entry. A delivered or given-up one stays as
    // it is, so no package is handed out twice.
    if (p.type == HID_MSG_TYPE_OF_RESEND_REQ || (p.type == HID_MSG_TYPE_OF_DATA && !p.used)) {
      p.type = HID_MSG_TYPE_OF_DATA;
      p.len = len;
      std::memset(p.data, 0, sizeof(p.data));
      // Relies on len fitting the body area; nothing in this function limits it.
      std::memcpy(p.data, data, len);
      p.used = 0;
      p.disabled = 0;
    }
    return;
  }
  // Older than the newest entry and no longer listed: its turn has passed, so the package is
  // dropped.
  if (g_recv_list.count > 0 && id < g_recv_list.list[g_recv_list.count - 1].id) return;
  _hid_vendor_package p = make_package(HID_MSG_TYPE_OF_DATA, id, len);
  std::memcpy(p.data, data, len);
  append_hid_vendor_package_to_recv_list(p);
}

void receive_resend_request(uint64_t id) {
  _hid_vendor_package p{};
  if (!find_hid_vendor_package_from_send_pool(id, &p)) {
    // An id that has left the pool, or was not sent since the last reset, gets no answer; the
    // requesting side has to give up on its own.
    LOG(ERROR) << "[hid error] can't found already send pack id:" << id;
    return;
  }
  // Keeps id and body and changes the type, so the receiver can put the package into the gap it
  // belongs to.
  p.type = HID_MSG_TYPE_OF_RESEND_RESP;
  p.used = 0;
  p.disabled = 0;
  std::lock_guard<std::mutex> lock(g_send_mutex);
  insert_resend_response_to_send_list_front(p);
}

// Starts afresh at the other side's request: received, queued and missing packages are forgotten,
// and the reset response goes to the front of the emptied send list.
void receive_reset_request() {
  g_recv_list.count = 0;
  {
    std::lock_guard<std::mutex> lock(g_send_mutex);
    clear_send_hid_vendor_package_list_locked();
    insert_control_package_to_send_list_front(make_control_package(HID_MSG_TYPE_OF_RESET_RESP, 0));
  }
  clear_lose_hid_vendor_package_list();
  g_last_confirmed_id = 0;
}

// Reveals a loss at the end of the stream, which no later package would show. With 7 as the last
// id here, a sync request for 9 leaves placeholders for 8 and 9 and puts both on the lose list.
void receive_sync_request(uint64_t id) {
  // Ids at or below the last one received were received (or given up) already; 0 is no package.
  const bool unknown = id != 0 && list_find_id(g_recv_list, id) < 0 &&
                       (g_recv_list.count == 0 || id > g_recv_list.list[g_recv_list.count - 1].id);
  if (unknown) {
    append_hid_vendor_package_to_recv_list(make_package(HID_MSG_TYPE_OF_RESEND_REQ, id, 1));
    insert_lose_hid_vendor_package_to_lose_list(id);
  }
  std::lock_guard<std::mutex> lock(g_send_mutex);
  // The response echoes the id whether or not the package was known here.
  insert_control_package_to_send_list_front(make_control_package(HID_MSG_TYPE_OF_SYNC_RESP, id));
}

// Copies the deliverable bodies to out in id order and marks them used. The pointer list is
// emptied before the receive list is trimmed, because trimming moves the entries it points to.
void deliver_packages(_mavlink_message_package_list* out) {
  get_recv_not_used_package_with_lose_pack();
  if (g_ptr_list.count == 0) return;
  for (uint16_t i = 0; i < g_ptr_list.count; ++i) {
    _hid_vendor_package* p = g_ptr_list.list[i];
    if (out != nullptr && out->count < MAVLINK_MESSAGE_PACKAGE_LIST_SIZE) {
      _mavlink_message_package& entry = out->list[out->count++];
      std::memcpy(entry.data, p->data, p->len);
      entry.len = p->len;
    }
    p->used = 1;
  }
  g_ptr_list.count = 0;
  // By now all entries are used. The newest one stays as the mark against which the next arrival
  // is checked for gaps and old repeats.
  if (g_recv_list.count >= 2) list_remove_front(g_recv_list, static_cast<uint16_t>(g_recv_list.count - 1));
}

void print_heartbeat_diagnostics(const uint8_t* report, const _pclink_heartbeat_short_status& s) {
  // Three characters per byte and one end mark: 64 x 3 + 1 = 193. Each snprintf overwrites the end
  // mark of the one before.
  char raw[HID_REPORT_SIZE * 3 + 1];
  for (int i = 0; i < HID_REPORT_SIZE; ++i) std::snprintf(raw + 3 * i, 4, "%02X ", report[i]);
  std::printf("heartbeat raw[64]: %s\n", raw);
  char uuid[15];
  for (int i = 0; i < 7; ++i) std::snprintf(uuid + 2 * i, 3, "%02X", s.puc_dev_uuid[i]);
  std::printf(
      "heartbeat fields: audio_voice_db=%d dev_bind_status=%d puc_status=%d upload_meeting_id=%d "
      "upload_meeting_status=%d meet_status=%d meet_long=%u meet_mode=%d meet_type=%d puc_track_area_support=%d "
      "battery_level=%d ota_upgrade_status=%d ota_error_code=%d ota_upgrade_percent=%d wifi_dev_rssi=%d "
      "wifi_dev_encry_mode=%d wifi_dev_status=%d wifi_dev_switch=%d audio_speaker_volume=%d audio_mic_volume=%d "
      "audio_eq_mode=%d audio_mic_mode=%d audio_source_mic_mute=%d audio_source_speaker_mute=%d "
      "audio_uac_input=%d time_NTP_sync_flag=%d time_show_mode_flag=%d user_improv_plan=%d puc_mode=%d "
      "puc_privacy_enable=%d puc_exy_privacy_enable=%d puc_zoom_val=%d puc_dev_uuid=%s dev_passwd_status=%d "
      "audio_denoise=%d audio_reserved=%d now_wifi_set_ui=%d storage_total_space=%u storage_used_space=%u "
      "system_setting_crc=%d wifi_setting_crc=%d meet_switch=%d cascade_status=%d puc_sound_source=%d "
      "puc_stable_switch=%d puc_track_area=%d\n",
      s.audio_voice_db, s.dev_bind_status, s.puc_status, static_cast<int>(s.upload_meeting_id),
      s.upload_meeting_status, static_cast<int>(s.meet_status), static_cast<unsigned>(s.meet_long), s.meet_mode,
      s.meet_type, static_cast<int>(s.puc_track_area_support), s.battery_level, s.ota_upgrade_status,
      s.ota_error_code, s.ota_upgrade_percent, s.wifi_dev_rssi, s.wifi_dev_encry_mode, s.wifi_dev_status,
      s.wifi_dev_switch, s.audio_speaker_volume, s.audio_mic_volume, static_cast<int>(s.audio_eq_mode),
      static_cast<int>(s.audio_mic_mode), s.audio_source_mic_mute, static_cast<int>(s.audio_source_speaker_mute),
      static_cast<int>(s.audio_uac_input), s.time_NTP_sync_flag, s.time_show_mode_flag, s.user_improv_plan,
      s.puc_mode, s.puc_privacy_enable, s.puc_exy_privacy_enable, static_cast<int>(s.puc_zoom_val), uuid,
      s.dev_passwd_status, static_cast<int>(s.audio_denoise), static_cast<int>(s.audio_reserved),
      s.now_wifi_set_ui, static_cast<unsigned>(s.storage_total_space), static_cast<unsigned>(s.storage_used_space),
      s.system_setting_crc, s.wifi_setting_crc, static_cast<int>(s.meet_switch), static_cast<int>(s.cascade_status),
      static_cast<int>(s.puc_sound_source), static_cast<int>(s.puc_stable_switch),
      static_cast<int>(s.puc_track_area));
}

void try_release(std::mutex& m) {
  if (m.try_lock()) m.unlock();
}

}  // namespace

// ---- clock -----------------------------------------------------------------------------------

uint64_t get_system_time_ms() {
  const uint64_t raw = g_clock_source.load()();
  uint64_t base = g_clock_base.load();
  if (base == kNoClockBase) {
    // If two threads come here first together, the exchange lets one value win and both then load
    // that one.
    g_clock_base.compare_exchange_strong(base, raw);
    base = g_clock_base.load();
  }
  // With base 5000, raw 5000 reads as 1 and raw 5250 as 251. A raw value below the base, possible
  // when another thread fixed the base a moment later, reads as 1 and does not wrap.
  return (raw >= base ? raw - base : 0) + kClockOffset;
}

#if KOV_TEST_SEAMS
// Null brings the steady clock back. The base stays as it was, so hid_protocol_test_reset is
// needed when the new source counts from another start.
void hid_protocol_set_clock_source(uint64_t (*source)()) {
  g_clock_source = source != nullptr ? source : &steady_clock_ms;
}

// hid_protocol_init leaves the traffic times and the clock base alone; here they return to "never"
// and "not fixed".
void hid_protocol_test_reset() {
  hid_protocol_init();
  g_last_recv_time = 0;
  g_last_send_time = 0;
  g_clock_base = kNoClockBase;
}
#endif

// ---- locks -----------------------------------------------------------------------------------

void lock_save_list() { g_save_mutex.lock(); }
void unlock_save_list() { g_save_mutex.unlock(); }
void lock_lose_list() { g_lose_mutex.lock(); }
void unlock_lose_list() { g_lose_mutex.unlock(); }
// Taken before the pool or lose-list lock when two are needed. None of these mutexes is recursive,
// so a holder must not call a function here that takes the same one.
void lock_send_list() { g_send_mutex.lock(); }
void unlock_send_list() { g_send_mutex.unlock(); }
void lock_short_lock() { g_short_mutex.lock(); }
void unlock_short_lock() { g_short_mutex.unlock(); }
void lock_hb_lock() { g_hb_mutex.lock(); }
void unlock_hb_lock() { g_hb_mutex.unlock(); }

void ensure_mutexes_unlocked() {
  try_release(g_save_mutex);
  try_release(g_lose_mutex);
  try_release(g_send_mutex);
  try_release(g_short_mutex);
  try_release(g_hb_mutex);
}

// ---- session ---------------------------------------------------------------------------------

void hid_protocol_init() {
  {
    std::lock_guard<std::mutex> lock(g_send_mutex);
    g_send_list.count = 0;
    g_send_list_may_repeat = false;
    g_resend_history.count = 0;
    // The next data package gets id 1. As the confirmed id becomes 0 too, no idle sync request is
    // due until data has been queued.
    g_package_id = 0;
  }
  clear_save_hid_vendor_package_send_pool();
  clear_lose_hid_vendor_package_list();
  {
    std::lock_guard<std::mutex> lock(g_hb_mutex);
    g_hb_request_count = 0;
  }
  // The receive lists have no lock, so this must not run while another thread is inside
  // recv_hid_data_of_pc.
  g_recv_list.count = 0;
  g_ptr_list.count = 0;
  g_last_confirmed_id = 0;
}

void hid_protocol_deinit() { ensure_mutexes_unlocked(); }

void hid_protocol_set_heartbeat_diagnostics(bool enabled) { g_heartbeat_diagnostics = enabled; }

// The reset has id 0 and takes no number from the data packages. It is written again every 250 ms
// until it is taken off the send list.
void pc_send_reset_message_to_device() {
  {
    std::lock_guard<std::mutex> lock(g_send_mutex);
    append_hid_vendor_package_to_send_list_tail(make_control_package(HID_MSG_TYPE_OF_RESET_REQ, 0));
  }
  wake_send_thread();
}

void send_mavlink_message_to_hid(const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return;
  {
    // Held for the whole message, so its pieces get consecutive ids and do not mix with those of
    // another message.
    std::lock_guard<std::mutex> lock(g_send_mutex);
    for (int offset = 0; offset < length; offset += HID_PACKAGE_DATA_SIZE) {
      // A length of two full bodies plus 5 bytes gives three packages: full, full and one of 5.
      const int piece = length - offset < HID_PACKAGE_DATA_SIZE ? length - offset : HID_PACKAGE_DATA_SIZE;
      _hid_vendor_package p = make_package(HID_MSG_TYPE_OF_DATA, ++g_package_id, static_cast<uint8_t>(piece));
      std::memcpy(p.data, data + offset, static_cast<size_t>(piece));
      append_hid_vendor_package_to_send_list_tail(p);
    }
  }
  wake_send_thread();
}

void send_short_heartbeat_request_to_device(bool flag) {
  {
    std::lock_guard<std::mutex> lock(g_hb_mutex);
    // With the queue full, the oldest request makes way for the new one.
    if (g_hb_request_count >= HID_HEARTBEAT_QUEUE_SIZE) {
      std::memmove(g_hb_request_queue[0], g_hb_request_queue[1],
                   sizeof(g_hb_request_queue[0]) * (HID_HEARTBEAT_QUEUE_SIZE - 1));
      --g_hb_request_count;
    }
    uint8_t* report = g_hb_request_queue[g_hb_request_count++];
    std::memset(report, 0, HID_REPORT_SIZE);
    report[0] = HID_REPORT_ID;
    report[HID_REPORT_TYPE_OFFSET] = static_cast<uint8_t>(HID_MSG_TYPE_OF_SHORT_HEARTBEAT_REQ + (flag ? 1 : 0));
    note_queued();
  }
  wake_send_thread();
}

// Looks for work in a fixed order: heartbeat requests, the send list, requests for lost packages,
// and last an idle sync request. Returns the report size when buffer holds a report to write, and
// 0 when there is nothing to write at the moment.
int get_next_send_hid_message(uint8_t* buffer, int length) {
  if (buffer == nullptr || length < HID_REPORT_SIZE) {
    LOG(ERROR) << "[hid error] hid_data=" << (buffer == nullptr ? "NULL" : "NOT_NULL") << " len=" << length;
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_hb_mutex);
    if (g_hb_request_count > 0) {
      std::memcpy(buffer, g_hb_request_queue[0], HID_REPORT_SIZE);
      --g_hb_request_count;
      std::memmove(g_hb_request_queue[0], g_hb_request_queue[1], sizeof(g_hb_request_queue[0]) * g_hb_request_count);
      // Returns before g_last_send_time is set, so writing a heartbeat request does not itself put
      // off the idle sync.
      return HID_REPORT_SIZE;
    }
  }

  std::lock_guard<std::mutex> lock(g_send_mutex);
  if (g_send_list.count > 0) remove_repeat_hid_message_package_of_send_list();
  if (g_send_list.count == 0) {
    resend_lose_package_request_from_lose_list();
    if (g_send_list.count == 0) {
      const uint64_t now = get_system_time_ms();
      const uint64_t last_recv = g_last_recv_time;
      const uint64_t last_send = g_last_send_time;
      const uint64_t last_traffic = last_recv > last_send ? last_recv : last_send;
      // After 300 ms without traffic the other side is asked about the last id, if that is still
      // unconfirmed: with traffic at 1000 this holds at 1300 but not at 1299. Otherwise the loss
      // of a final package would go unnoticed, as no later id shows the gap.
      if (last_traffic != 0 && now - last_traffic >= kIdleSyncMs && g_package_id != g_last_confirmed_id) {
        insert_control_package_to_send_list_front(make_control_package(HID_MSG_TYPE_OF_SYNC_REQ, g_package_id));
      }
      // A sync request inserted just now goes out with the next call, which get_next_send_due_ms
      // reports as due at once.
      return 0;
    }
  }
  remove_repeat_hid_message_package_of_send_list();

  _hid_vendor_package& front = g_send_list.list[0];
  const uint64_t now = get_system_time_ms();
  switch (front.type) {
    case HID_MSG_TYPE_OF_DATA:
      package_to_report(front, buffer);
      // front refers to the first slot, so the package has to be saved before the removal moves
      // another one into it.
      save_hid_vendor_package_to_already_send_pool(front);
      list_remove_front(g_send_list, 1);
      break;
    case HID_MSG_TYPE_OF_RESET_REQ:
      // A time of 0 means not written yet. The reset stays in the list after writing, which is
      // what holds back the data behind it.
      if (front.time_ms == 0) {
        front.time_ms = now;
        front.retry = 1;
      } else if (now - front.time_ms < kResetRetryMs) {
        // Everything behind the reset waits as well. A package inserted at the front in the
        // meantime takes index 0 and still goes first.
        return 0;
      } else {
        front.time_ms = now;
        ++front.retry;
        LOG(ERROR) << "[hid error] PC send reset message retry(" << static_cast<int>(front.retry) << ")!!!";
      }
      package_to_report(front, buffer);
      break;
    case HID_MSG_TYPE_OF_RESEND_REQ:
    case HID_MSG_TYPE_OF_RESEND_RESP:
    case HID_MSG_TYPE_OF_RESET_RESP:
    case HID_MSG_TYPE_OF_SYNC_REQ:
    case HID_MSG_TYPE_OF_SYNC_RESP:
      package_to_report(front, buffer);
      // Removed after one write and not put into the pool; the pool takes data packages when they
      // are first sent.
      list_remove_front(g_send_list, 1);
      break;
    default:
      LOG(ERROR) << "[hid error] unknow hid message id:" << front.id << " type:" << front.type;
      list_remove_front(g_send_list, 1);
      return 0;
  }
  g_last_send_time = now;
  return HID_REPORT_SIZE;
}

// Unpacks the status by fixed offsets. It reads up to byte 60 without a length test, so the caller
// must pass a full report.
void transfor_carray_to_short_heartbeat(const uint8_t* report, _pclink_heartbeat_short_status* status) {
  if (report == nullptr || status == nullptr) return;
  _pclink_heartbeat_short_status& s = *status;
  const uint8_t* r = report;
  s.audio_voice_db = r[3];
  s.dev_bind_status = r[4];
  s.puc_status = r[5];
  s.upload_meeting_id = le_get_u16(r + 6);
  s.upload_meeting_status = r[8];
  s.meet_status = r[9] & 0x0F;
  s.meet_long = le_get_u32(r + 10);
  s.meet_mode = r[14];
  s.meet_type = r[15];
  s.puc_track_area_support = r[16] & 0x01;
  s.battery_level = r[17];
  s.ota_upgrade_status = r[18];
  s.ota_error_code = r[19];
  s.ota_upgrade_percent = r[20];
  s.wifi_dev_rssi = r[21];
  s.wifi_dev_encry_mode = r[22];
  s.wifi_dev_status = r[23];
  s.wifi_dev_switch = r[24];
  s.audio_speaker_volume = r[25];
  s.audio_mic_volume = r[26];
  s.audio_eq_mode = r[27] & 0x0F;
  s.audio_mic_mode = r[28] & 0x0F;
  s.audio_source_mic_mute = r[29];
  s.audio_source_speaker_mute = r[30] & 0x01;
  s.audio_uac_input = r[31] & 0x01;
  s.time_NTP_sync_flag = r[32];
  s.time_show_mode_flag = r[33];
  s.user_improv_plan = r[34];
  s.puc_mode = r[35];
  s.puc_privacy_enable = r[36];
  s.puc_exy_privacy_enable = r[37];
  s.puc_zoom_val = le_get_u16(r + 38);
  // Covers bytes 40 to 46; the field must stay 7 bytes long, because byte 47 belongs to the next
  // one.
  std::memcpy(s.puc_dev_uuid, r + 40, sizeof(s.puc_dev_uuid));
  s.dev_passwd_status = r[47];
  // Two fields share this byte: 0x85 gives 2 from the top two bits and 5 from the lower six.
  s.audio_denoise = (r[48] >> 6) & 0x03;
  s.audio_reserved = r[48] & 0x3F;
  s.now_wifi_set_ui = r[49];
  s.storage_total_space = le_get_u32(r + 50);
  s.storage_used_space = le_get_u32(r + 54);
  s.system_setting_crc = r[58];
  s.wifi_setting_crc = r[59];
  // Five fields are packed into byte 60. 0x35 gives meet_switch 1, cascade_status 2,
  // puc_sound_source 0, puc_stable_switch 1 and puc_track_area 1.
  s.meet_switch = r[60] & 0x01;
  s.cascade_status = (r[60] >> 1) & 0x03;
  s.puc_sound_source = (r[60] >> 3) & 0x01;
  s.puc_stable_switch = (r[60] >> 4) & 0x01;
  s.puc_track_area = (r[60] >> 5) & 0x07;
  if (g_heartbeat_diagnostics) print_heartbeat_diagnostics(report, s);
}

// Handles one incoming report on the receive thread: files it by type, then delivers what has
// become ready. Reports of another size or report id leave the protocol state untouched.
void recv_hid_data_of_pc(const uint8_t* report, int length, _mavlink_message_package_list* out,
                         _pclink_heartbeat_short_status* status, uint8_t* heartbeat_flag) {
  if (heartbeat_flag != nullptr) *heartbeat_flag = 0;
  if (report == nullptr || length != HID_REPORT_SIZE) return;
  if (out != nullptr) out->count = 0;
  if (report[0] != HID_REPORT_ID) return;

  const uint32_t type = report[HID_REPORT_TYPE_OFFSET];
  const uint64_t id = le_get_u64(report + HID_REPORT_ID_OFFSET);
  const uint8_t len = report[HID_REPORT_LEN_OFFSET];
  // A heartbeat answer has its own body: its byte 10 is not a length.
  if (type <= HID_MSG_TYPE_OF_SYNC_RESP && len > HID_PACKAGE_DATA_SIZE) return;

  // Any accepted report counts as traffic, heartbeat answers included, and so puts off the idle
  // sync.
  g_last_recv_time = get_system_time_ms();
  // Whatever this report makes the send thread do (answers, placeholders and lost ids to request,
  // the end of a pending reset) wakes it once, after every list lock is released.
  const uint64_t changes_before = g_change_count.load();
  switch (type) {
    case HID_MSG_TYPE_OF_DATA:
    case HID_MSG_TYPE_OF_RESEND_RESP:
      receive_data_package(id, len, report + HID_REPORT_DATA_OFFSET);
      break;
    case HID_MSG_TYPE_OF_RESEND_REQ:
      receive_resend_request(id);
      break;
    case HID_MSG_TYPE_OF_RESET_REQ:
      receive_reset_request();
      break;
    case HID_MSG_TYPE_OF_RESET_RESP: {
      std::lock_guard<std::mutex> lock(g_send_mutex);
      remove_all_reset_hid_vendor_package_from_send_list();
      note_queued();  // data held behind the reset may go now
      break;
    }
    case HID_MSG_TYPE_OF_SYNC_REQ:
      receive_sync_request(id);
      break;
    case HID_MSG_TYPE_OF_SYNC_RESP:
      // While this equals g_package_id, no idle sync request is made.
      g_last_confirmed_id = id;
      break;
    case HID_MSG_TYPE_OF_SHORT_HEARTBEAT_RESP:
      if (status != nullptr) {
        transfor_carray_to_short_heartbeat(report, status);
        // Set only together with a filled status, so the caller can test it before reading the
        // fields.
        if (heartbeat_flag != nullptr) *heartbeat_flag = 1;
      }
      break;
    default:
      break;
  }
  // Runs for all types, because time alone can free packages: an id given up by the send thread is
  // noticed here with whatever report comes next.
  deliver_packages(out);
  if (g_change_count.load() != changes_before) wake_send_thread();
}

// Mirrors the tests of get_next_send_hid_message. The two have to change together, or a thread
// sleeping until this time misses work or keeps finding none.
uint64_t get_next_send_due_ms() {
  const uint64_t now = get_system_time_ms();
  {
    std::lock_guard<std::mutex> lock(g_hb_mutex);
    if (g_hb_request_count > 0) return now;
  }
  std::lock_guard<std::mutex> lock(g_send_mutex);
  if (g_send_list.count > 0) {
    // A pending reset blocks everything behind it until its retry time.
    const _hid_vendor_package& front = g_send_list.list[0];
    if (front.type == HID_MSG_TYPE_OF_RESET_REQ && front.time_ms != 0 && now >= front.time_ms) {
      // A reset written at 1000 is due again at 1250.
      return front.time_ms + kResetRetryMs;
    }
    return now;
  }
  uint64_t due = HID_SEND_DUE_NEVER;
  {
    std::lock_guard<std::mutex> lose_lock(g_lose_mutex);
    for (uint16_t i = 0; i < g_lose_list.count; ++i) {
      const _hid_vendor_package& entry = g_lose_list.list[i];
      // Never requested, to be dropped after its last request, or a clock that went back: the
      // next pass handles it.
      if (entry.retry == 0 || entry.retry >= kLoseMaxRequests || now < entry.time_ms) return now;
      if (entry.time_ms + kLoseRetryMs < due) due = entry.time_ms + kLoseRetryMs;
    }
  }
  const uint64_t last_recv = g_last_recv_time;
  const uint64_t last_send = g_last_send_time;
  const uint64_t last_traffic = last_recv > last_send ? last_recv : last_send;
  // With a lost id requested and the last traffic both at 1000, the request at 1061 comes before
  // the sync at 1300.
  if (last_traffic != 0 && g_package_id != g_last_confirmed_id && last_traffic + kIdleSyncMs < due) {
    due = last_traffic + kIdleSyncMs;
  }
  // Still HID_SEND_DUE_NEVER when nothing is queued, missing or waiting for confirmation.
  return due;
}

std::chrono::steady_clock::time_point hid_protocol_steady_time(uint64_t reading) {
  using std::chrono::steady_clock;
  if (reading == HID_SEND_DUE_NEVER) return steady_clock::time_point::max();
  const uint64_t now_reading = get_system_time_ms();  // also fixes the base
  if (g_clock_source.load() == &steady_clock_ms) {
    // Reading r is first returned at the steady millisecond r - offset + base.
    const uint64_t raw = reading + g_clock_base.load() - kClockOffset;
    // With base 5000, reading 251 gives 251 + 5000 - 1 = 5250, the reverse of get_system_time_ms.
    return steady_clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(raw)));
  }
  // A reading that has passed becomes negative through the signed conversion, so the resulting
  // time lies in the past and a wait for it ends at once.
  const int64_t ahead = static_cast<int64_t>(reading - now_reading);
  return steady_clock::now() + std::chrono::milliseconds(ahead);
}

// Read it before looking for work: anything queued after that changes the count, and the wait with
// the older value returns at once.
uint64_t hid_protocol_change_count() { return g_change_count.load(); }

void hid_protocol_wait_for_queue(uint64_t seen, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(g_wake_mutex);
  const auto changed = [seen] { return g_change_count.load() != seen; };
  // The maximum stands for no deadline and gets a plain wait, as clock arithmetic on it could
  // overflow.
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    g_wake_cv.wait(lock, changed);
  } else {
    g_wake_cv.wait_until(lock, deadline, changed);
  }
}

// Raises the count without queueing anything, since a waiter that saw no change would go back to
// sleep.
void hid_protocol_wake_send_thread() {
  note_queued();
  wake_send_thread();
}
