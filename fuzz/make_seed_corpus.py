#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into corpus/<target>/ (run from anywhere)."""
import io
import os
import struct
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
DEFAULT_TOKEN = 0x4B4F5631


def crc16_mcrf4xx(data, crc=0xFFFF):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def frame(msgid, payload, crc_extra, seq=0, compid=0, incompat=0, signature=b""):
    head = bytes([len(payload), incompat, 0, seq, 0, compid, msgid & 0xFF, (msgid >> 8) & 0xFF, msgid >> 16])
    crc = crc16_mcrf4xx(head + payload + bytes([crc_extra]))
    return b"\xfd" + head + payload + struct.pack("<H", crc) + signature


def mavlink1_frame(msgid, payload, crc_extra):
    head = bytes([len(payload), 0, 0, 0, msgid])
    crc = crc16_mcrf4xx(head + payload + bytes([crc_extra]))
    return b"\xfe" + head + payload + struct.pack("<H", crc)


def report(type_, id_, data=b"", length=None):
    length = len(data) if length is None else length
    body = bytes([3, type_]) + struct.pack("<Q", id_) + bytes([length]) + data
    return body + bytes(64 - len(body))


def packet(cmd, flags, payload, token=DEFAULT_TOKEN, length=None):
    length = len(payload) if length is None else length
    head = struct.pack("<IBBhII", token, 1, flags, cmd, 0, length)
    return head + payload + b"\xff" * (112 - len(payload))


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def crc8(data, crc=0):
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def text(value, width):
    raw = value.encode("utf-8")[:width]
    return raw + bytes(width - len(raw))


def reply(cmd, payload, length=None):
    """fuzz_device_records input: command id, signed 16-bit pyload_len, payload."""
    length = len(payload) if length is None else length
    return bytes([cmd]) + struct.pack("<h", length) + payload


def status_record(language="en", country="Germany", zone="Europe/Berlin", battery=80):
    """A full status record (318 bytes) with its CRC-8 over bytes 181..312, then byte 164."""
    r = bytearray(318)
    r[1] = 0x05                      # bound, password set
    r[3] = 0x02                      # camera status 2
    r[5:7] = struct.pack("<H", 300)  # zoom
    r[11:18] = b"PUC-A7X"            # camera name filling its 7 bytes
    r[18:82] = text("Office \u00e9t\u00e9", 64)
    r[82:114] = text("aa:bb:cc:dd:ee:ff", 32)
    r[114:146] = text("192.168.1.20", 32)
    r[146:150] = bytes([200, 3, 2, 1])
    r[150] = 0x40                    # speaker muted
    r[151:154] = bytes([60, 70, 45])
    r[154:156] = struct.pack("<H", 0x0123)
    r[156] = 0x21                    # meeting running, mode 1
    r[157:161] = struct.pack("<I", 3600)
    r[161] = 1
    r[164] = battery
    r[168:171] = struct.pack("<H", 7) + bytes([2])
    r[171:179] = struct.pack("<II", 64000, 1200)
    r[181:185] = text(language, 4)
    r[185:249] = text(country, 64)
    r[249:313] = text(zone, 64)
    r[2] = crc8(bytes(r[181:313]) + bytes([r[164]]))
    return bytes(r)


def dev_info_record():
    r = bytearray(933)
    r[0:16] = b"KOV2024000012345"    # fills the field, no NUL
    r[16] = 1
    r[18:34] = text("1234567890", 16)
    r[34:546] = text("t" * 40, 512)
    r[546:549] = bytes([1, 1, 0])
    r[549:645] = text("KOV_1.2.3.4", 96)
    r[645:708] = text("1.0.0", 63)
    r[708] = 1
    r[709:741] = text("model-2.0", 32)
    r[741:773] = text("Z1", 32)
    r[773:901] = text("https://device.example.test", 128)
    r[901:933] = b"S" * 32
    return bytes(r)


def wifi_list_record(count, entries):
    r = bytearray(4290)
    r[1] = count
    for i, (ssid, rssi, security, remembered) in enumerate(entries):
        at = 2 + 67 * i
        r[at:at + 64] = text(ssid, 64)
        r[at + 64:at + 67] = bytes([rssi, security, remembered])
    return bytes(r)


def meeting_info_record():
    r = bytearray(801)
    r[0:24] = text("KOV2024000012345", 24)
    r[24:32] = struct.pack("<Q", 1767225600)
    r[32] = 0
    r[33:97] = text("en_US", 64)
    r[97:225] = text("20260101-0001", 128)
    r[225:801] = text("Europe/Berlin", 576)
    return bytes(r)


def locale(table, body, defaults=False):
    """fuzz_locale_tables input: table index (bit 4: default codes set), then the file."""
    return bytes([table | (0x10 if defaults else 0)]) + body.encode("utf-8")


def raw_zip(entries, deflate=False, flags=0):
    """A ZIP archive with entry names written byte for byte (NUL, "../", "\\" and all)."""
    out, central = b"", b""
    for name, data in entries:
        stored = zlib.compress(data, 9)[2:-4] if deflate else data
        method, version = (8, 20) if deflate else (0, 10)
        crc = zlib.crc32(data)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, method, 0, 0x5821, crc, len(stored),
                           len(data), len(name), 0) + name + stored
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, version, flags, method, 0, 0x5821, crc,
                               len(stored), len(data), len(name), 0, 0, 0, 0, 0x10 if name.endswith(b"/") else 0,
                               offset) + name
    return out + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                                       len(out), 0)


def translation_archives(t):
    en = b'{"login":"Sign in","logout":"Sign out"}'
    zh = '{"login":"\u767b\u5f55"}'.encode("utf-8")
    write(t, "flat", raw_zip([(b"en-US.json", en), (b"zh-CN.json", zh)]))
    write(t, "one_folder_deflated", raw_zip([(b"pkg/en-US.json", en), (b"pkg/zh-CN.json", zh)], deflate=True))
    write(t, "folder_entry", raw_zip([(b"pkg/", b""), (b"pkg/en-US.json", en)]))
    write(t, "traversal", raw_zip([(b"pkg/en-US.json", en), (b"pkg/../../escape.json", en), (b"pkg/../x.json", en)]))
    write(t, "absolute", raw_zip([(b"pkg//abs.json", en), (b"/tmp/escape.json", en), (b"/abs.json", en)]))
    write(t, "odd_names", raw_zip([(b"..", en), (b"pkg/.", en), (b"pkg/..\\..\\x.json", en),
                                   (b"pkg/en-US.json\0/../../x", en), (b"", en), (b"translation.zip", b"PK")]))
    write(t, "archive_name_entry", raw_zip([(b"pkg/en-US.json", en), (b"pkg/translation.zip", b"PK")]))
    write(t, "duplicate_names", raw_zip([(b"pkg/en-US.json", en), (b"pkg/en-US.json", zh), (b"en-US.json", b"{}")]))
    corrupt = bytearray(raw_zip([(b"pkg/en-US.json", en), (b"pkg/zh-CN.json", zh), (b"pkg/ko-KR.json", en)]))
    at = corrupt.rfind(en)
    corrupt[at + 2] ^= 0x20
    write(t, "corrupt_third_entry", bytes(corrupt))
    write(t, "large_expansion", raw_zip([(b"pkg/en-US.json", en), (b"pkg/big.json", b" " * (5 << 20))], deflate=True))
    write(t, "above_total", raw_zip([(b"pkg/%d.json" % i, b" " * (4 << 20)) for i in range(9)], deflate=True))
    write(t, "encrypted", raw_zip([(b"pkg/en-US.json", en)], flags=1))
    flat = raw_zip([(b"en-US.json", en), (b"zh-CN.json", zh)])
    write(t, "truncated", flat[: len(flat) // 2])
    write(t, "empty_archive", raw_zip([]))
    write(t, "not_a_zip", en)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open("pkg/en-US.json", "w", force_zip64=True) as f:
            f.write(en)
        z.writestr(zipfile.ZipInfo("pkg/\u4e2d\u6587.json"), zh)
    write(t, "zip64_and_utf8", buffer.getvalue())


def b64(data):
    import base64
    return base64.b64encode(data)


def binding(handler, outcome, body):
    """fuzz_binding_replies input: handler (0 bind ... 6 offline unbind, 7 sign-out), outcome, body."""
    return bytes([handler, outcome]) + body.encode("utf-8")


def dispatch_reply(cmd, payload, length=None):
    """One reply step of fuzz_device_dispatch (payloads up to 255 bytes)."""
    length = len(payload) if length is None else length
    return bytes([0, cmd & 0xFF]) + struct.pack("<h", length) + bytes([len(payload)]) + payload


def dispatch_heartbeat(body):
    return bytes([2]) + body[:61] + bytes(61 - len(body[:61]))


def main():
    t = "fuzz_hid_recv"
    write(t, "data_in_order", b"".join(report(0, i, bytes([i]) * 52) for i in range(1, 4)))
    write(t, "gap_then_fill", b"".join(report(0, i, bytes([i]) * 10) for i in (1, 4, 3, 2)))
    write(t, "first_id_5", report(0, 5, b"\x05" * 52) + report(2, 1, b"\x01"))
    write(t, "control_types", report(1, 2, b"\x00") + report(3, 0, b"\x01") + report(4, 0, b"\x01")
          + report(5, 7, b"\x00") + report(6, 4, b"\x00"))
    heartbeat = bytearray(64)
    heartbeat[0:2] = b"\x03\xef"
    for i in range(3, 61):
        heartbeat[i] = (i * 37 + 11) & 0xFF
    write(t, "heartbeat", bytes(heartbeat))
    write(t, "invalid", report(0, 1, b"\x01", 53) + bytes([2]) + report(0, 1)[1:])
    write(t, "jump_over_400", report(0, 1, b"\x01") + report(0, 1000, b"\x02") + report(0, 1400, b"\x03"))

    t = "fuzz_mavlink_parser"
    pkt = bytes((i * 7 + 1) & 0xFF for i in range(127)) + b"\xff"
    good = frame(1000, pkt, 248)
    write(t, "packet_only", b"\x01" + pkt)
    write(t, "valid_frame_raw", b"\x07" + pkt + good)
    write(t, "trailing_zeros", b"\x03" + pkt[:100] + bytes(28) + frame(1000, pkt[:100], 248))
    write(t, "bad_crc_then_good", b"\x09" + pkt + good[:-1] + bytes([good[-1] ^ 0x5A]) + good)
    write(t, "signed", b"\x02" + pkt + frame(1000, pkt, 248, incompat=1, signature=b"\xab" * 13))
    write(t, "other_messages", b"\x05" + pkt + frame(2000, b"\x01\x02\x03\x04", 148)
          + frame(1000, pkt, 248, compid=1) + mavlink1_frame(0, bytes(32), 69) + frame(5555, b"\x01", 0))

    t = "fuzz_pclink_reassembly"
    write(t, "single_reply", b"\x00" + packet(36, 0x21, bytes(range(50))))
    write(t, "three_pieces", b"\x00" + packet(51, 0x41, b"\x01" * 112) + packet(51, 0x01, b"\x02" * 112)
          + packet(51, 0x21, b"\x03" * 7))
    write(t, "key_and_token", b"\x00" + packet(16, 0x21, b"\x00" + bytes(range(16)))
          + packet(19, 0x21, b"\x00\x11\x22\x33\x44") + packet(20, 0x21, b"\x00"))
    write(t, "keyed_mode", b"\x01" + bytes(range(16)) + packet(43, 0x31, b"\x01" * 16))
    write(t, "refused", b"\x02" + packet(43, 0x61, b"\x01") + packet(146, 0x21, b"\x01")
          + packet(25, 0x21, b"\x01", token=0x12345678) + packet(43, 0x21, b"\x01", length=113))

    t = "fuzz_device_records"
    status = status_record()
    write(t, "status_valid", reply(64, status))
    write(t, "status_bad_crc", reply(64, status[:2] + bytes([status[2] ^ 0x01]) + status[3:]))
    write(t, "status_settings_empty", reply(64, status_record("", "", "", 0)))
    write(t, "status_short", reply(64, status[:200]))
    write(t, "status_len_over_payload", reply(64, status[:120], length=318))
    write(t, "dev_info", reply(0, dev_info_record()))
    write(t, "wifi_list_over_capacity", reply(24, wifi_list_record(200, [("Office", 190, 3, 1), ("x" * 64, 120, 0, 0),
                                                                         ("Caf\u00e9", 90, 4, 0)])))
    write(t, "meeting_info", reply(36, meeting_info_record()))
    write(t, "auth_token", reply(19, b"\x00\x11\x22\x33\x44" + bytes(80)))
    write(t, "bind_flag_minus_one", reply(16, b"\xff" + bytes(range(16))))
    write(t, "token_negative_len", reply(22, bytes(210) + text("a" * 511, 512), length=-5))
    write(t, "sys_base_info_no_nul", reply(144, b"enUS" + b"C" * 64 + b"Z" * 64 + b"\x00", length=32767))
    write(t, "wifi_base_info", reply(145, text("Office", 64) + text("aa:bb", 32) + text("10.0.0.2", 32) + b"\x00"))
    write(t, "result_only", reply(31, b"\x07"))
    write(t, "empty_payload", reply(69, b""))

    t = "fuzz_locale_tables"
    write(t, "iso3166_rows", locale(7, "# ISO 3166 alpha-2 country codes\n#\nAD\tAndorra\nAS\tSamoa (American)\r\n"
                                         "DE\tGermany\nWS\tSamoa\nCI\tC\u00f4te d'Ivoire\n"))
    write(t, "iso3166_broken", locale(7, "XX\n\t\tDE\t\tGermany\t\textra\r\r\n" + "L\t" + "n" * 300 + "\nFR\tFrance\n"
                                           + "".join("C%d\tCountry %d\n" % (i, i) for i in range(260)), True))
    write(t, "zone1970_rows", locale(8, "# tzdb timezone descriptions\n#codes\tcoordinates\tTZ\tcomments\n"
                                          "AD\t+4230+00131\tEurope/Andorra\n"
                                          "DE,DK,NO,SE,SJ\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                                          "WS\t-1350-17144\tPacific/Apia\r\n", True))
    write(t, "zone1970_broken", locale(8, "DE\t+5230\n,,,\t+0\tEurope/Nowhere\nDE\t\t\tEurope/Tab\n"
                                            + "DE\t+0\tEurope/" + "L" * 300 + "\n"
                                            + ",".join(["US"] * 600) + "\t+0\tAmerica/Many\n"
                                            + ",".join(["US"] * 600) + "\t+0\tAmerica/More\n"))
    write(t, "language_tab", locale(0, '{\n  "EN": {"language_descript":"English","language":"en"},\n'
                                       '  "CN": {"language_descript":"\u4e2d\u6587\u7b80\u4f53","language":"zh-CN"},\n'
                                       '  "DE": {"language_descript":"Deutsch","language":"de"}\n}\n', True))
    write(t, "language_tab_wrong_types", locale(0, '{"EN": {"language_descript": 7, "language": ["en"]}, '
                                                   '"DE": "Deutsch", "FR": {"language_descript": "' + "F" * 80
                                                   + '", "language": "' + "f" * 80 + '"}}'))
    write(t, "countryname_tab", locale(1, '[\n  "Germany",\n  "Samoa",\n  "Samoa (American)",\n  7,\n  "Atlantis"\n]\n'))
    write(t, "countryname_translate", locale(2, '{\n  "Germany": {"en":"Germany","de":"Deutschland"},\n'
                                                '  "Samoa": {"en":"Samoa","de":"' + "S" * 90 + '"},\n'
                                                '  "France": {"en":"Germany"}\n}\n', True))
    write(t, "timezones_tab", locale(3, '["Europe/Berlin", "Europe/Paris", "Pacific/Apia", null]'))
    write(t, "timezones_translate", locale(4, '{"Europe/Berlin": {"en":"Berlin","de":"Berlin"}, '
                                              '"Europe/Paris": {"de":"Paris","en":"Berlin"}}', True))
    write(t, "countrytaboo_tab", locale(5, '["Germany", "", "Samoa"]'))
    write(t, "native_countrylist", locale(6, '{"de": {"countrylist": ["Germany", "Samoa", 3]}, '
                                             '"en": {"countrylist": "Germany"}, "fr": []}'))
    write(t, "json_truncated", locale(2, '{"Germany": {"en":"Germany","de":"Deutsch'))
    write(t, "json_nested", locale(3, "[" * 2000 + "]" * 2000))
    write(t, "empty_file", locale(1, ""))

    translation_archives("fuzz_translation_archive")

    t = "fuzz_signin_callback"
    write(t, "whole_callback", b"\x00zorva://login?secret=" + b64(b"token=abcDEF123&region=eu&endpoint=https%253A%252F%252Fapi.example.test"))
    write(t, "inner_query", b"\x01token=abcDEF123456&region=cn&endpoint=https%253A%252F%252Fx.test%252Fa%253Fb%253Dc")
    write(t, "inner_no_token", b"\x01region=eu&endpoint=x")
    write(t, "inner_control_token", b"\x01token=ab%0Acd&region=eu")
    write(t, "inner_c1_token", b"\x01token=ab%C2%85cd%C2%9Fef&region=eu")
    write(t, "no_secret", b"\x00zorva://login?other=1#frag?secret=x")
    write(t, "not_a_url", b"\x00::: %% ?secret=%ZZ")
    write(t, "secret_not_base64", b"\x00zorva://login?secret=%%%%&secret=AAAA")

    t = "fuzz_mount_table"
    write(t, "usual", b"22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
                      b"98 29 8:17 / /media/user/ZORVA\\040DISK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
                      b"99 29 8:18 / /media/a\\011b\\012c\\134d rw - ext4 /dev/sdb2 rw\n")
    write(t, "short_lines", b"1 2 3:4\n1 2 nocolon / /x - t s o\n\n   \n1 2 3:4 / /y\n")
    write(t, "odd_escapes", b"1 2 3:4 / /a\\04 - x\n1 2 3:4 / /b\\999\\ - x\n1 2 3:4 / \\\\040 - x")
    write(t, "carriage_return", b"1 2 8:1 / /media/usb\rdisk rw - vfat /dev/sda1 rw\r\n")

    t = "fuzz_meeting_replies"
    write(t, "created", b'{"code":0,"requestId":"r-1","data":{"meetingId":"m-123"}}')
    write(t, "created_wrong_type", b'{"code":0,"data":{"meetingId":7}}')
    write(t, "signed", b'{"code":0,"data":{"fileUrl":"https://oss.example.test/b/o.png?Signature=abc&Expires=1",'
                       b'"fileObjectName":"o.png","fileHeader":{"value":"md5=="}}}')
    write(t, "signed_escaped", b'{"data":{"fileUrl":"https:\\/\\/oss.example.test\\/o?X-Amz-Signature=1",'
                               b'"fileObjectName":"o","fileHeader":{"value":"v"}}}')
    write(t, "signed_missing_header", b'{"data":{"fileUrl":"https://x.test/a?s=1","fileObjectName":"o"}}')
    write(t, "complete", b'{"data":{"link":"https://w.test/m?id=1&t=secret","previewLink":"http://w.test/p?k=2"}}')
    write(t, "complete_wrong_type", b'{"data":{"link":["https://w.test/?a"]}}')
    write(t, "nested_json_text", b'{"message":"{\\"url\\":\\"https://h.test/x?sig=1\\"}"}')
    write(t, "not_json", b"<html>https://h.test/a?b=c 'http://q.test/?z' `https://r.test/?y`</html>")
    write(t, "truncated", b'{"data":{"fileUrl":"https://x.test/a?Signature=abc')

    t = "fuzz_binding_replies"
    key = "K" * 24
    write(t, "bind_ok", binding(0, 0, '{"code":0,"requestId":"b-1","data":{"bindKey":"' + key + '","deviceToken":"DT-' + "d" * 40 + '"}}'))
    write(t, "bind_short_key", binding(0, 0, '{"code":0,"data":{"bindKey":"short-key-1","deviceToken":"x"}}'))
    write(t, "bind_long_texts", binding(0, 0, '{"code":0,"data":{"bindKey":"' + "k" * 100 + '","deviceToken":"' + "t" * 600 + '"}}'))
    write(t, "bind_bound", binding(0, 0, '{"code":125006002,"data":null}'))
    write(t, "bind_token_invalid", binding(0, 0, '{"code":125005001}'))
    write(t, "bind_http_error", binding(0, 2, '{"code":0}'))
    write(t, "bind_host_not_found", binding(0, 4, ''))
    write(t, "benefit", binding(1, 0, '{"code":0,"data":{"benefitUsage":{"benefitResetTime":1767225600,"cloudTranscriptionLimit":600,'
                                     '"cloudTranscriptionUsed":12,"llmInvokeLimit":-1,"llmInvokeUsed":3.5,"storageLimit":"' + "9" * 30 + '",'
                                     '"storageUsed":"1GB","vipExpireTime":"x","vipLevel":"gold"}}}'))
    write(t, "membership", binding(2, 0, '{"code":0,"data":"https://shop.example.test/m?u=1"}'))
    write(t, "unbind_token", binding(3, 0, '{"code":0,"requestId":"u-1","data":"UNBIND-TOKEN-0123456789"}'))
    write(t, "unbind_token_other_user", binding(3, 0, '{"code":125006003,"data":"UNBIND-TOKEN-0123456789"}'))
    write(t, "unbind_token_timeout", binding(3, 5, ''))
    write(t, "binding_key", binding(4, 0, '{"code":0,"data":{"bindKey":"' + key + '","deviceToken":"DT-SECRET-0001"}}'))
    write(t, "binding_key_nested", binding(4, 0, '{"code":0,"data":{"items":[{"bindKey":"NESTED-KEY-000000001"}],"bindKey":7}}'))
    write(t, "report_unbind", binding(5, 0, '{"code":125001004}'))
    write(t, "offline_unbind", binding(6, 0, '{"code":0}'))
    write(t, "sign_out", binding(7, 0, '{"code":0,"requestId":"s-1"}'))
    write(t, "sign_out_not_json", binding(7, 0, 'not json'))

    t = "fuzz_device_dispatch"
    info = dev_info_record()
    write(t, "info_then_status", b"\x00" + dispatch_reply(0, info[:255], len(info)) + dispatch_reply(22, status_record()[:255], 318))
    write(t, "bound_user_signed_in", b"\x01" + dispatch_reply(0, info[:255], len(info)) + bytes([3]) + dispatch_reply(64, b"\x00", 1))
    write(t, "every_id_empty", b"\x00" + b"".join(dispatch_reply(i, b"") for i in range(0, 70)))
    write(t, "negative_lengths", b"\x00" + b"".join(dispatch_reply(i, b"\x01\x02", -5) for i in (0, 16, 22, 36, 51)))
    write(t, "wifi_list", b"\x00" + dispatch_reply(24, wifi_list_record(3, [("Home", 200, 3, 1), ("Cafe", 180, 0, 0), ("x" * 70, 1, 9, 1)])[:255], 4290))
    write(t, "meeting_info", b"\x00" + dispatch_reply(36, meeting_info_record()[:255], 801))
    hb = bytearray(61)
    hb[0] = 30; hb[1] = 6; hb[6] = 0x21
    write(t, "heartbeats", b"\x01" + dispatch_heartbeat(bytes(hb)) + bytes([3]) + dispatch_heartbeat(bytes(61)) + dispatch_heartbeat(b"\xff" * 61))
    write(t, "unknown_ids", b"\x00" + dispatch_reply(255, b"\x00") + dispatch_reply(200, b"\x00" * 10, 32767))


if __name__ == "__main__":
    main()
