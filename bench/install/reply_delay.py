#!/usr/bin/env python3
"""A pass-through for an FTP control connection that holds every reply line the server sends
for --delay-ms before passing it on, in order: a server that answers that much later, for a
server (vsftpd) that has no such setting. Data connections go to the server directly (the
passive reply names the server's own port on the same loopback address).

Usage: reply_delay.py --listen-port 0 --server-port PORT --delay-ms 20 [--log FILE]
(prints "PORT n")
"""
import argparse
import asyncio
import sys


LOG = None
T0 = None


def note(conn, arrow, line):
    if LOG:
        LOG.write("%.3f %d %s %s\n" % (asyncio.get_running_loop().time() - T0, conn, arrow,
                                       line.decode("latin-1").rstrip()))
        LOG.flush()


async def pipe_commands(reader, writer, conn):
    try:
        while data := await reader.readline():
            note(conn, ">", data)
            writer.write(data)
            await writer.drain()
    finally:
        writer.close()


async def pipe_replies(reader, writer, delay, conn):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, line = await queue.get()
            if line is None:
                break
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            note(conn, "<", line)
            writer.write(line)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(send())
    try:
        while line := await reader.readline():
            await queue.put((loop.time() + delay, line))
    finally:
        await queue.put((0, None))
        await sender


async def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--listen-port", type=int, default=0)
    ap.add_argument("--server-port", type=int, required=True)
    ap.add_argument("--delay-ms", type=float, default=20)
    ap.add_argument("--log", help="every command and reply as it passes, with its time")
    a = ap.parse_args()
    delay = a.delay_ms / 1000.0
    global LOG, T0
    T0 = asyncio.get_running_loop().time()
    LOG = open(a.log, "w") if a.log else None
    count = [0]

    async def client(c_reader, c_writer):
        count[0] += 1
        conn = count[0]
        s_reader, s_writer = await asyncio.open_connection("127.0.0.1", a.server_port)
        await asyncio.gather(pipe_commands(c_reader, s_writer, conn),
                             pipe_replies(s_reader, c_writer, delay, conn),
                             return_exceptions=True)

    server = await asyncio.start_server(client, "127.0.0.1", a.listen_port)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
