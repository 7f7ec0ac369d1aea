// The device model's command responder: one entry for every command of the command table.
#include "kov_model.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace kovsim {

namespace {

Reply bytes(std::vector<uint8_t> payload) {
  Reply r;
  r.payload = std::move(payload);
  return r;
}

Reply one(int result) { return bytes({static_cast<uint8_t>(result)}); }

// A missing argument reads as 0, so a bare 31 with an empty payload starts a meeting, and a bare
// 29 switches Wi-Fi off.
uint8_t arg(const HostCommand& c) { return c.payload.empty() ? 0 : c.payload[0]; }

// Whole seconds since the epoch, for values to be compared with a computer's clock: a meeting's
// start time and the arrival time in ClockRecord. The 36 window is measured with Clock instead.
int64_t wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Runs with mutex_ held, so nothing called from here may use mutate or setVolume, which take the
// mutex themselves. Effects that need them, or that come after the reply, go through later() and
// run as tasks of their own.
Reply KovModel::respond(const HostCommand& c) {
  // Records without a result byte ignore result scripts; every other reply takes them.
  switch (c.cmd) {
    case 0:
      return bytes(devInfoRecord(state_, hidSerial_));
    case 22:
      return bytes(deviceTokenRecord(state_));
    case 64:
      return bytes(statusReplyLocked());
    case 69:
      return bytes({state_.ota_upgrade_status, state_.ota_error_code, state_.ota_upgrade_percent, 0});
    default:
      break;
  }
  // Taken once per command, before dispatch, so each command uses up one entry of its script. An
  // empty optional lets the model decide the result; a scripted 0 is different, because it
  // overrides refusals the model would give by itself.
  const std::optional<int> scripted = takeScript(c.cmd);
  switch (c.cmd) {
    case 1: case 2: case 17: case 18: case 21:
      return respondBinding(c, scripted);
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 144: case 145:
      return respondWifi(c, scripted);
    case 31: case 32: case 33: case 34: case 35: case 36: case 37:
      return respondMeeting(c, scripted);
    case 54: case 55: case 56: case 58: case 59: case 60: case 61:
      return respondSettings(c, scripted);
    default:
      return respondDevice(c, scripted);
  }
}

Reply KovModel::respondBinding(const HostCommand& c, const std::optional<int>& scripted) {
  DeviceState& s = state_;
  switch (c.cmd) {
    case 1: {
      const std::string token = getText(c.payload, 0, 512);
      // An empty stored token matches nothing, so a command without a token cannot unbind a device
      // that never received one. A match unbinds at once, without the confirmation on the device
      // that 21 waits for.
      const int result = scripted.value_or(!s.unbind_token.empty() && token == s.unbind_token ? 0 : 1);
      if (result == 0) unbindConfirmed(0);
      return one(result);
    }
    case 2: {
      // Offline unbind has no caller; the device refuses it and hands out no key.
      std::vector<uint8_t> b(record::kBindFlag, 0);
      b[0] = static_cast<uint8_t>(scripted.value_or(1));
      return bytes(std::move(b));
    }
    // Step 0 opens the password prompt, and any other step polls it. A poll answers 0 while
    // nothing has been decided, 1 after the right password and 2 after a wrong one. Polling leaves
    // prompt_ as it is, so repeated polls give the same answer until the prompt changes.
    case 17: {
      const uint8_t step = arg(c);
      if (step == 0) {
        prompt_ = Prompt::Waiting;
        return one(scripted.value_or(0));
      }
      const int fromDevice = prompt_ == Prompt::Verified ? 1 : prompt_ == Prompt::Wrong ? 2 : 0;
      return one(scripted.value_or(fromDevice));
    }
    case 18: {
      const int result = scripted.value_or(0);
      // Kept before the result is looked at, so refused attempts are on record too.
      obs_.bindCommands.push_back(c.payload);
      if (result == 0) {
        const BindCommand b = parseBindCommand(c.payload);
        // A repeated 18 stores the same values again; it does not bind twice.
        if (!s.bind_flag) ++obs_.binds;
        s.bind_flag = 1;
        s.bind_user_id = b.user_id;
        s.bind_key = b.bind_key;
        s.dev_url = b.cloud_url;
        s.dev_token = b.device_token;
        s.bind_details = b.details;
      }
      return one(result);
    }
    case 21: {
      const int result = scripted.value_or(0);
      // Acceptance just remembers the need_clear_file byte; the device stays bound until the
      // unbind is confirmed on it. A second 21 before that replaces the byte.
      if (result == 0) pendingUnbind_ = arg(c);
      return one(result);
    }
    default:
      return one(0);
  }
}

Reply KovModel::respondWifi(const HostCommand& c, const std::optional<int>& scripted) {
  DeviceState& s = state_;
  switch (c.cmd) {
    case 23:
      ++obs_.scans;
      // The scan list is a snapshot taken here, while 24 reads the visible networks afresh. Code
      // that forgets a network therefore has to change both places.
      s.scan_list = s.visibleNetworks();
      return one(scripted.value_or(0));
    case 24: {
      const uint8_t result = static_cast<uint8_t>(scripted.value_or(options_.wifiListResult));
      return bytes(wifiListRecord(s.visibleNetworks(), result, options_.wifiListCount));
    }
    case 25: {
      const int result = scripted.value_or(0);
      if (result == 0) startWifiConnect(parseWifiConnect(c.payload));
      return one(result);
    }
    case 26: {
      const int result = scripted.value_or(0);
      if (result == 0) {
        // A new run number sets this disconnect apart from an earlier connect, whose status steps
        // carry the number they were started with.
        ++wifiRun_;
        const std::string ssid = getText(c.payload, 0, 64);
        // The SSID fills bytes 0 to 63 and the forget flag follows at byte 64. A payload of 64
        // bytes or fewer counts as a plain disconnect that keeps the password remembered.
        const bool forget = c.payload.size() > 64 && c.payload[64] != 0;
        s.wifi_dev_status = 0;
        clearWifiConnection();
        if (forget) {
          if (WifiNetwork* n = s.network(ssid)) n->remembered = false;
          for (auto& e : s.scan_list) {
            if (e.ssid == ssid) e.pwd_record = 0;
          }
        }
        bumpWifiCrc();
      }
      std::vector<uint8_t> b(record::kWifiDisconnect, 0);
      // The result sits behind a 64-byte name field that is left zero, and a refusal has the same
      // full length as a success.
      b[64] = static_cast<uint8_t>(result);
      return bytes(std::move(b));
    }
    case 28: {
      const int result = scripted.value_or(0);
      if (result == 0) {
        const std::string ssid = getText(c.payload, 0, 64);
        if (WifiNetwork* n = s.network(ssid)) n->remembered = false;
        for (auto& e : s.scan_list) {
          if (e.ssid == ssid) e.pwd_record = 0;
        }
        bumpWifiCrc();
      }
      return one(result);
    }
    case 29: {
      const int result = scripted.value_or(0);
      if (result == 0) {
        s.wifi_dev_switch = arg(c);
        // Switching off also ends the connection and its run. Switching on changes the switch and
        // the CRC but connects to nothing by itself.
        if (!arg(c)) {
          ++wifiRun_;
          s.wifi_dev_status = 0;
          clearWifiConnection();
        }
        bumpWifiCrc();
      }
      return one(result);
    }
    case 30:
      obs_.autoConnect.push_back(arg(c));
      if (!scripted.value_or(0)) s.wifi_auto_connect = arg(c);
      return one(scripted.value_or(0));
    case 144: {
      std::vector<uint8_t> b = systemBaseInfoRecord(s, options_.systemInfoResult);
      if (scripted) b[132] = static_cast<uint8_t>(*scripted);
      return bytes(std::move(b));
    }
    case 145: {
      std::vector<uint8_t> b = wifiBaseInfoRecord(s, options_.wifiInfoResult);
      if (scripted) b[128] = static_cast<uint8_t>(*scripted);
      return bytes(std::move(b));
    }
    default:  // 27: no caller
      return one(scripted.value_or(0));
  }
}

Reply KovModel::respondMeeting(const HostCommand& c, const std::optional<int>& scripted) {
  DeviceState& s = state_;
  switch (c.cmd) {
    case 31: {
      const uint8_t op = arg(c);
      obs_.meetingOperations.push_back(op);
      // Only a start can be refused by state: 2 in USB mode, 3 while an installation runs. When
      // both hold, the later test wins and the answer is 3. A scripted result replaces either, so
      // a scripted 0 lets a meeting start even in USB mode.
      int refusal = 0;
      if (op == 0 && s.usb_mode) refusal = 2;
      if (op == 0 && s.ota_upgrade_status == 1) refusal = 3;
      const int result = scripted.value_or(refusal);
      if (result != 0) return one(result);
      switch (op) {
        case 0:
          // A start counts only from idle (0) or ended (3). In any other state it is still
          // answered with 0 but leaves the running meeting, its id and its start time alone.
          if (s.meet_status == 0 || s.meet_status == 3) {
            s.meet_status = 1;
            s.meet_long = 0;
            s.meeting.start_time = static_cast<uint64_t>(wallClockSeconds());
            s.meeting.meeting_type = s.meet_mode;
            s.meeting.local_meeting_id = "m-" + std::to_string(++meetingsStarted_);
          }
          break;
        case 1:
          if (s.meet_status == 1 || s.meet_status == 2) {
            s.meet_status = 4;
            // The delayed step must match both the run and the status. Suppose a test puts the
            // status back to 1 during the ending phase and the host ends again: the first task
            // holds run 1, finds run 2 and does nothing, so the second ending lasts its full time.
            const uint64_t run = ++meetingRun_;
            later(Ms(options_.meetingEndMs), [this, run] {
              mutate([this, run](DeviceState& st) {
                if (run == meetingRun_ && st.meet_status == 4) st.meet_status = 3;
              });
            });
          }
          break;
        case 2:
          if (s.meet_status == 1) s.meet_status = 2;
          break;
        case 3:
          if (s.meet_status == 2) s.meet_status = 1;
          break;
        default:
          break;
      }
      return one(0);
    }
    case 33: {
      const int result = scripted.value_or(0);
      obs_.marks.push_back({arg(c), s.meet_long, result});
      return one(result);
    }
    case 34: {
      const int result = scripted.value_or(0);
      obs_.meetingModes.push_back(arg(c));
      // Two bits are kept, so a byte of 5 sets mode 1, while the observation log holds the 5 as
      // sent.
      if (result == 0) s.meet_mode = arg(c) & 0x03;
      return one(result);
    }
    case 35:
      obs_.uploadRequests.push_back(getLe16(c.payload, 0));
      return bytes(uploadStatusRecord(s));
    case 36: {
      ++obs_.meetingInfoRequests;
      const TimePoint now = Clock::now();
      // The window starts at the last answered 36, since a suppressed one returns before last36_
      // is set. With 5000 ms and an answer at 0, a request at 3000 is dropped and one at 5100 is
      // answered. A host that keeps asking is thus not silenced for good.
      const bool repeated = options_.suppressRepeated36 && last36_ && now - *last36_ < Ms(options_.repeated36WindowMs);
      if (repeated) {
        Reply r;
        r.send = false;
        return r;
      }
      last36_ = now;
      ++obs_.meetingInfoReplies;
      return bytes(meetingInfoRecord(s, hidSerial_));
    }
    case 37: {
      const int result = scripted.value_or(0);
      const ScreenshotCommand shot = parseScreenshot(c.payload);
      obs_.screenshots.push_back({shot.time_point, shot.file_object_name, shot.raw_name, result});
      return one(result);
    }
    default:  // 32: no caller
      return one(scripted.value_or(0));
  }
}

Reply KovModel::respondSettings(const HostCommand& c, const std::optional<int>& scripted) {
  DeviceState& s = state_;
  int result = scripted.value_or(0);
  ClockRecord clock;
  clock.cmd = c.cmd;
  clock.receivedAt = wallClockSeconds();
  switch (c.cmd) {
    case 54:
      clock.show_mode = arg(c);
      // Logged before the result is applied, so refused settings appear as well. Fields the
      // command does not carry keep their defaults, such as -1 for auto_sync here.
      obs_.clockSettings.push_back(clock);
      if (result == 0) s.time_show_mode_flag = arg(c);
      break;
    case 55:
      clock.auto_sync = arg(c);
      obs_.clockSettings.push_back(clock);
      if (result == 0) s.time_NTP_sync_flag = arg(c);
      break;
    case 56: {
      const DateTimeSetting t = parseDateTimeSetting(c.payload);
      clock.show_mode = t.time_show_mode;
      clock.auto_sync = t.auto_sync;
      clock.clock = t.clock;
      obs_.clockSettings.push_back(clock);
      if (result == 0) {
        s.time_show_mode_flag = t.time_show_mode;
        s.time_NTP_sync_flag = t.auto_sync;
        s.clock = t.clock;
      }
      break;
    }
    case 60:
      clock.clock = parseSysTime(c.payload);
      obs_.clockSettings.push_back(clock);
      if (result == 0) s.clock = clock.clock;
      break;
    case 58: {
      const std::optional<std::string> code = languages_.codeForName(getText(c.payload, 0, 64));
      // The model's own refusal applies only without a script. A scripted 0 with an unknown name
      // is answered as success, yet the language stays, because the next test also needs a code.
      if (!scripted && !code) result = 1;  // a name the device does not know changes nothing
      if (result == 0 && code && *code != s.language_code) {
        s.language_code = *code;
        bumpSystemCrc();
      }
      break;
    }
    case 59:
    case 61: {
      std::string& field = c.cmd == 59 ? s.country_name : s.timezone_name;
      const std::string text = getText(c.payload, 0, 64);
      // Sending the value already stored leaves the system CRC alone, so the CRC is bumped for
      // real changes only.
      if (result == 0 && text != field) {
        field = text;
        bumpSystemCrc();
      }
      break;
    }
    default:
      break;
  }
  return one(result);
}

Reply KovModel::respondDevice(const HostCommand& c, const std::optional<int>& scripted) {
  DeviceState& s = state_;
  const int result = scripted.value_or(0);
  const uint8_t v = arg(c);
  // Runs the effect immediately and only for result 0, then builds the reply. Effects may capture
  // locals by reference for that reason; tasks handed to later() outlive this call and must
  // capture by value or through this.
  auto when = [&](const std::function<void()>& effect) {
    if (result == 0) effect();
    return one(result);
  };
  switch (c.cmd) {
    case 38: return when([&] { s.audio_speaker_volume = v; });
    case 39: return when([&] { s.audio_eq_mode = v; });
    case 40: return when([&] { s.audio_source_speaker_mute = v; });
    case 41: return when([&] { s.audio_mic_volume = v; });
    case 42:
      return when([&] {
        s.audio_mic_mode = v;
        // With the option on, mode 1 gives the configured level (2 by default) and any other mode
        // gives 0. With it off, audio_denoise is not touched.
        if (options_.denoiseFollowsMicMode) s.audio_denoise = v == 1 ? options_.denoiseLevel : 0;
      });
    case 43: return when([&] { s.audio_source_mic_mute = v; });
    case 45: case 46: case 47: case 51:
      return one(result);
    case 53:
    case 67:
      return when([&] { startUsbMode(); });
    case 62:
      return when([&] {
        if (!options_.factoryResetOn62) return;
        // Delayed so that the reply is built from the old state and mutate can take mutex_. The
        // state is replaced before the bus reboot is requested. Fields not copied here take their
        // factory() values, so a new identity field has to be added to this list to survive.
        later(Ms(options_.rebootDelayMs), [this] {
          mutate([](DeviceState& st) {
            DeviceState fresh = DeviceState::factory();
            fresh.dev_sn = st.dev_sn;
            fresh.firmware_version = st.firmware_version;
            fresh.min_client_version = st.min_client_version;
            fresh.audio_model_type = st.audio_model_type;
            fresh.model_version = st.model_version;
            fresh.device_model = st.device_model;
            fresh.soc_id = st.soc_id;
            st = fresh;
          });
          requestBus(BusRequest::Reboot);
        });
      });
    case 63:
      return when([&] {
        ++obs_.reboots;
        if (options_.rebootOn63 == RebootAction::LinkReset) {
          later(Ms(options_.rebootDelayMs), [this] { requestBus(BusRequest::Reboot); });
        } else if (options_.rebootOn63 == RebootAction::Replug) {
          later(Ms(options_.rebootDelayMs), [this] { requestBus(BusRequest::Unplug); });
          // Both delays count from the command, not from each other: with the defaults the device
          // leaves the bus at 200 ms and returns at 200 + 400 = 600 ms.
          later(Ms(options_.rebootDelayMs + options_.usbBackMs), [this] { requestBus(BusRequest::ReplugKeep); });
        }
      });
    case 68: {
      const OtaCommand ota = parseOtaCommand(c.payload);
      int r = result;
      // The package is checked for op 0 without a script, and a failed check answers 2. A scripted
      // 0 skips the check and starts the installation whatever the package is.
      if (!scripted && ota.op == 0 && !packageCheck(ota.package_name).empty()) r = 2;
      obs_.otaOperations.push_back({ota.op, ota.package_name, r});
      if (r == 0 && ota.op == 0) startOta();
      return one(r);
    }
    case 70:
      obs_.otaAcknowledgements.push_back(v);
      return one(result);
    case 71:
      obs_.fileTransfers.push_back(parseFileTransfer(c.payload));
      return one(result);
    case 73:
      return when([&] {
        const int step = v ? options_.zoomStep : -options_.zoomStep;
        // Computed as int and clamped before narrowing, so a step below the minimum cannot wrap
        // around. With the defaults, 395 + 10 gives 400 and 105 - 10 gives 100. std::clamp needs
        // zoomMin to be no greater than zoomMax.
        s.puc_zoom_val = static_cast<uint16_t>(std::clamp(s.puc_zoom_val + step, options_.zoomMin, options_.zoomMax));
      });
    case 74: return one(result);
    case 75:
      obs_.pucDirections.push_back(v);
      return one(result);
    case 76: return when([&] { s.puc_mode = v; });
    case 77: return when([&] { s.puc_sound_source = v & 0x01; });
    case 78: return when([&] { s.puc_stable_switch = v & 0x01; });
    // Keeps the low three bits, 0 to 7: a byte of 9 is stored as 1.
    case 79: return when([&] { s.puc_track_area = v & 0x07; });
    default:
      // Not in the command table: the conformance checks have counted it already.
      obs_.unknownCommands.push_back(c.cmd);
      return one(0);
  }
}

}  // namespace kovsim
