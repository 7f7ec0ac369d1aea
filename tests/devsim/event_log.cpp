/*
 * Gives simulated devices a common time origin, turns logged events into readable lines and keeps
 * the bounded log itself. EventLog::add numbers an event, stores it, trims the oldest and then
 * tells the listener; byLayer and since return copies, so their results outlive later trimming.
 * Event::toString prints only the fields that carry meaning for the event's layer.
 */
#include "event_log.h"

#include <cstdio>
#include <sstream>

namespace kovsim {

// The epoch is fixed by the first call, so a time point taken before that call lies before zero on
// this scale.
TimePoint simEpoch() {
  static const TimePoint epoch = Clock::now();
  return epoch;
}

int64_t elapsedMs(TimePoint t) { return msBetween(simEpoch(), t); }

const char* layerName(Layer layer) {
  switch (layer) {
    case Layer::Bus: return "bus";
    case Layer::Hid: return "hid";
    case Layer::Mavlink: return "mavlink";
    case Layer::PcLink: return "pclink";
    case Layer::Command: return "command";
    case Layer::Heartbeat: return "heartbeat";
    case Layer::Fault: return "fault";
    case Layer::Violation: return "violation";
    case Layer::Info: return "info";
  }
  return "?";
}

// Separates bytes by one space with none at the ends: 0x0A, 0xFF gives "0A FF".
std::string hexBytes(const uint8_t* data, size_t len) {
  std::string out;
  out.reserve(len * 3);
  char buf[4];
  for (size_t i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
    out += buf;
  }
  return out;
}

std::string Event::toString() const {
  std::ostringstream s;
  s << "[" << timeMs << " ms] " << layerName(layer) << " " << (dir == Direction::HostToDevice ? "host>dev" : "dev>host");
  switch (layer) {
    case Layer::Hid:
      s << " type=" << type << " id=" << id << " len=" << len;
      break;
    case Layer::Mavlink:
      s << " seq=" << seq << " len=" << len << " sysid=" << sysid << " compid=" << compid << " msgid=" << msgid
        << " checksum=" << (ok ? "ok" : "bad");
      break;
    case Layer::PcLink:
      // std::hex stays in force on the stream, so std::dec must follow each hex value. The int
      // cast keeps the 8-bit flags from printing as a character.
      s << " token=0x" << std::hex << token << std::dec << " flags=0x" << std::hex << int(flags) << std::dec
        << " cmd=" << cmd << " seq=" << seq << " len=" << len << " key=" << key;
      if (!data.empty()) s << " payload=" << hexBytes(data.data(), std::min<size_t>(data.size(), 32));
      break;
    case Layer::Command:
      s << " cmd=" << cmd << " size=" << data.size();
      if (!data.empty()) s << " payload=" << hexBytes(data.data(), std::min<size_t>(data.size(), 32));
      break;
    case Layer::Heartbeat:
      s << " kind=0x" << std::hex << type << std::dec;
      break;
    case Layer::Violation:
      s << " rule=" << rule;
      break;
    default:
      break;
  }
  if (!text.empty()) s << " " << text;
  return s.str();
}

int Counters::totalViolations() const {
  int total = 0;
  for (const auto& v : violations) total += v.second;
  return total;
}

// Looks up without inserting, so a rule that was never broken gives 0.
int Counters::violation(const std::string& rule) const {
  auto it = violations.find(rule);
  return it == violations.end() ? 0 : it->second;
}

// The returned reference stays valid until this event is trimmed or cleared.
const Event& EventLog::add(Event event) {
  event.number = next_++;
  events_.push_back(std::move(event));
  while (events_.size() > capacity_) events_.pop_front();
  if (listener_) listener_(events_.back());
  return events_.back();
}

std::vector<Event> EventLog::byLayer(Layer layer) const {
  std::vector<Event> out;
  for (const auto& e : events_) {
    if (e.layer == layer) out.push_back(e);
  }
  return out;
}

std::vector<Event> EventLog::since(uint64_t number) const {
  std::vector<Event> out;
  for (const auto& e : events_) {
    if (e.number > number) out.push_back(e);
  }
  return out;
}

// Numbering goes on after a clear, so a number saved for since() keeps its meaning.
void EventLog::clear() { events_.clear(); }

}  // namespace kovsim
