// Everything a test can tune about one simulated device's link: pacing and latency, the
// report protocol's knobs, MAVLink and pc_link reply options, keys and tokens, heartbeats.
#pragma once

#include "report_link.h"
#include "sim_types.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace kovsim {

enum class HeartbeatPush {
  Auto,    // start pushing after the first 0xED request (generation-2 host)
  Always,  // push as soon as the host has written
  Never,
};

struct LinkOptions {
  // Wire: at most one report per pacing interval per direction, plus a fixed latency.
  int paceToHostUs = 1000;
  int paceFromHostUs = 1000;
  int latencyToHostMs = 0;    // 0 to 50
  int latencyFromHostMs = 0;  // 0 to 50

  ReportLinkOptions report;

  // MAVLink frames of replies.
  bool truncateZeros = true;  // drop trailing zero payload bytes
  bool packFrames = false;    // all frames of a reply in one stream, so frames straddle packages

  // pc_link.
  std::optional<AesKey> k16;          // the link key of reply 16; derived from the seed when unset
  uint32_t authToken = 0xA1B2C3D4;    // T, handed out in reply 19
  bool strictTokens = true;           // drop host packets (cmd >= 20) with another token
  uint8_t fillByte = 0x00;            // reply bytes behind len
  bool keepKeyOnReset = false;        // a host reset keeps key and token
  bool wrongTokenOnReplies = false;   // replies >= 20 carry a wrong token
  bool reply19FlagBitsZero = false;   // reply 19 with flag bits 0-1 clear
  std::set<int> silentCommands;       // commands that get no reply
  std::map<int, int> replyDelayMs;    // per command

  // Heartbeats.
  HeartbeatPush push = HeartbeatPush::Auto;
  int heartbeatPeriodMs = 1000;
  bool pausePushes = false;
  bool answerHeartbeats = true;
  int streamOnOpenMs = 0;  // > 0: a heartbeat report every so often from open on, host or not

  // hidapi: the text of a write on an unplugged device (empty: the disconnection text).
  std::wstring writeErrorText;
};

enum class MavlinkFault {
  BadChecksum,        // the next reply frame has a wrong checksum
  ComponentId1,       // the next reply frame has component id 1
  Message2000Before,  // a valid message 2000 frame goes ahead of the next reply frame
  Mavlink1Before,     // a MAVLink 1 frame goes ahead of the next reply frame
  Signed,             // the next reply frame is signed (incompat 1, 13 signature bytes)
};

}  // namespace kovsim
