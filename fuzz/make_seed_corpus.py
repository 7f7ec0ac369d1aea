#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into corpus/<target>/ (run from anywhere)."""
import os
import struct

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


if __name__ == "__main__":
    main()
