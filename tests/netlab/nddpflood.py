#!/usr/bin/env python3
"""Hostile discovery traffic for the network tests, sent from the host it runs in.

  nddpflood.py announce --source A --address B --rate N [--first H] [--count N] [--seconds S] [--model M]
      announces of `count` handles from `first` on (over again when done),
      `rate` a second, each claiming to be a device at address B, sent from
      the interface that has address A; for `seconds` (0: until stopped)
  nddpflood.py offline --source A [--rate N] [--seconds S]
      set-offline requests, and never a discovery request: a stranger, not
      another instance

Prints "started" once it sends, then "sent N" once a second."""

import argparse
import socket
import struct
import sys
import time

GROUP = "239.254.10.2"
PORT = 6002


def text(value):
    data = value.encode("latin-1")[:255]
    return bytes([len(data)]) + data


def announce(handle, address, model):
    ip = socket.inet_aton(address)
    return (b"$DDPIAH" + b"\0\0" + ip + ip + b"\0\0" + struct.pack("<H", handle)
            + text("Flood") + text("") + b"\0" + text("") + text(model)
            + struct.pack("<7H", 0, 0x0100, 0, 0, 0, 0, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["announce", "offline"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--address", default="10.77.0.250")
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--first", type=lambda v: int(v, 0), default=0x1000)
    parser.add_argument("--count", type=int, default=60000)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--model", default="Quill")
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(args.source))
    sock.bind((args.source, 0))

    tick = 0.01
    per_tick = max(1, args.rate // 100)
    sent = 0
    index = 0
    start = time.monotonic()
    next_tick = start
    next_report = start + 1
    print("started", flush=True)
    while args.seconds <= 0 or time.monotonic() - start < args.seconds:
        for _ in range(per_tick):
            if args.mode == "announce":
                handle = (args.first + index) & 0xFFFF
                index = (index + 1) % args.count
                datagram = announce(handle, args.address, args.model)
            else:
                datagram = b"$DDPSETOFFLINE!"
            try:
                sock.sendto(datagram, (GROUP, PORT))
                sent += 1
            except BlockingIOError:
                pass
        now = time.monotonic()
        if now >= next_report:
            print("sent %d" % sent, flush=True)
            next_report += 1
        next_tick += tick
        delay = next_tick - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    print("done %d" % sent, flush=True)


if __name__ == "__main__":
    sys.exit(main())
