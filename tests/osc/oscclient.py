#!/usr/bin/python3
"""A remote-control client for the net-lab tests: standard library only.

    oscclient.py HOST PORT
Each line on standard input is one message to send: an address, its type
tags (or "-" for none) and the arguments, separated by spaces, for example
"/vossa/machine/100/out/3/gain f -6". Every message received is printed as
"osc: ADDRESS ,TAGS ARG..." (floats with up to 6 significant digits); a
bundle as "osc: #bundle COUNT SIZE", followed by its messages.
"""
import select
import socket
import struct
import sys


def pad(data):
    return data + b"\0" * (4 - len(data) % 4)


def encode(address, tags, args):
    out = pad(address.encode())
    out += pad(("," + tags).encode())
    args = iter(args)
    for tag in tags:
        if tag == "i":
            out += struct.pack(">i", int(next(args)))
        elif tag == "f":
            out += struct.pack(">f", float(next(args)))
        elif tag == "s":
            out += pad(next(args).encode())
    return out


def read_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode(errors="replace"), (end // 4 + 1) * 4


def decode(data):
    address, at = read_string(data, 0)
    tags, at = read_string(data, at) if at < len(data) else (",", at)
    args = []
    for tag in tags[1:]:
        if tag == "i":
            args.append(str(struct.unpack(">i", data[at:at + 4])[0]))
            at += 4
        elif tag == "f":
            args.append("%g" % struct.unpack(">f", data[at:at + 4])[0])
            at += 4
        elif tag == "s":
            text, at = read_string(data, at)
            args.append(text)
    return " ".join([address, tags] + args)


def unbundle(data):
    """The messages of a datagram: itself, or the elements of a bundle."""
    if not data.startswith(b"#bundle\0"):
        return [data]
    if len(data) < 16:
        raise ValueError("short bundle")
    messages = []
    at = 16
    while at < len(data):
        size = struct.unpack(">i", data[at:at + 4])[0]
        at += 4
        if size <= 0 or size % 4 or at + size > len(data):
            raise ValueError("bad bundle element size")
        messages += unbundle(data[at:at + size])
        at += size
    return messages


def main():
    server = (sys.argv[1], int(sys.argv[2]))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("0.0.0.0", 0))
    print("osc: client ready", flush=True)
    pending = b""
    while True:
        ready, _, _ = select.select([sock, sys.stdin], [], [])
        if sock in ready:
            data = sock.recv(65536)
            try:
                messages = unbundle(data)
                lines = [decode(message) for message in messages]
            except (ValueError, struct.error):
                print("osc: undecodable %r" % data, flush=True)
                continue
            if data.startswith(b"#bundle"):
                print("osc: #bundle %d %d" % (len(messages), len(data)), flush=True)
            for line in lines:
                print("osc: " + line, flush=True)
        if sys.stdin in ready:
            chunk = sys.stdin.buffer.read1(4096)
            if not chunk:
                return
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.decode().split()
                if not words:
                    continue
                if words[0] == "raw":
                    sock.sendto(bytes.fromhex(words[1]), server)
                    continue
                tags = "" if len(words) < 2 or words[1] == "-" else words[1]
                sock.sendto(encode(words[0], tags, words[2:]), server)


if __name__ == "__main__":
    main()
