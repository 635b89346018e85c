"""Simulated clients of a web update location, for bench/web_bench.sh scale: each client keeps
one HTTP/1.1 connection and asks for "update.conf" about once a second, conditionally on the
ETag of its last complete reading, as the Updater's check does. Meanwhile one exporter
publishes the list again and again the way the admin console does (a complete temporary file,
flushed, renamed over the old one). Prints requests served per second, latency percentiles,
the share of "304 Not Modified" answers, torn lists (a body that is not one whole published
list) and failed exports, and the server's CPU.

    web_scale_clients.py PORT SERVED_FOLDER SERVER_PID [CLIENTS 1000] [SECONDS 30] [EXPORTS 100] [PROCESSES 4]
"""
import asyncio
import multiprocessing
import os
import random
import sys
import threading
import time

RECORD = 528
RECORDS = 100


def published_list(number):
    """A list of RECORDS records, every byte of which tells which export wrote it."""
    return (b"%010d" % number * (RECORD * RECORDS // 10 + 1))[:RECORD * RECORDS]


def whole(body):
    try:
        return len(body) == RECORD * RECORDS and body == published_list(int(body[:10]))
    except ValueError:
        return False


def export(folder, number):
    temporary = os.path.join(folder, f".update.conf.{os.getpid()}.tmp")
    with open(temporary, "wb") as f:
        f.write(published_list(number))
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, os.path.join(folder, "update.conf"))


async def client(port, until, results):
    await asyncio.sleep(random.random())  # clients started together do not ask in step
    reader, writer = await asyncio.open_connection("127.0.0.1", port)
    etag = None
    while time.monotonic() < until:
        asked = time.monotonic()
        request = "GET /update.conf HTTP/1.1\r\nHost: updates\r\n"
        if etag:
            request += f"If-None-Match: {etag}\r\n"
        writer.write((request + "\r\n").encode())
        status_line = await reader.readline()
        headers = {}
        while True:
            line = await reader.readline()
            if line in (b"\r\n", b""):
                break
            name, _, value = line.decode().partition(":")
            headers[name.strip().lower()] = value.strip()
        status = int(status_line.split()[1])
        body = await reader.readexactly(int(headers.get("content-length", "0")))
        results["latencies"].append(time.monotonic() - asked)
        if status == 200:
            results["fetched"] += 1
            if whole(body):
                etag = headers.get("etag")
            else:
                results["torn"] += 1
        elif status == 304:
            results["unchanged"] += 1
        else:
            results["errors"] += 1
        # About once a second, spread a few percent as the Updater's timer is.
        await asyncio.sleep(max(0.0, 1.0 * random.uniform(1.0, 1.04) - (time.monotonic() - asked)))
    writer.close()


def run_clients(port, clients, until, queue):
    results = {"latencies": [], "fetched": 0, "unchanged": 0, "torn": 0, "errors": 0}

    async def all_clients():
        await asyncio.gather(*(client(port, until, results) for _ in range(clients)))

    asyncio.run(all_clients())
    queue.put(results)


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def server_processes(master):
    """nginx's master and its workers."""
    pids = [master]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == master:
                        pids.append(int(entry))
            except OSError:
                pass
    return pids


def main():
    port, folder, master = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    clients = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 30
    exports = int(sys.argv[6]) if len(sys.argv) > 6 else 100
    processes = int(sys.argv[7]) if len(sys.argv) > 7 else 4
    export(folder, 0)
    pids = server_processes(master)
    cpu_before = cpu_seconds(pids)
    started = time.monotonic()
    until = started + seconds
    queue = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=run_clients, args=(port, clients // processes + (i < clients % processes),
                                                                  until, queue)) for i in range(processes)]
    for worker in workers:
        worker.start()

    failed_exports = []

    def exporter():
        for number in range(1, exports + 1):
            time.sleep(max(0.0, started + number * seconds / (exports + 1) - time.monotonic()))
            try:
                export(folder, number)
            except OSError as error:
                failed_exports.append(str(error))

    exporting = threading.Thread(target=exporter)
    exporting.start()
    results = [queue.get() for _ in workers]
    for worker in workers:
        worker.join()
    exporting.join()
    elapsed = time.monotonic() - started
    cpu = cpu_seconds(pids) - cpu_before

    latencies = sorted(latency for result in results for latency in result["latencies"])
    answered = len(latencies)
    unchanged = sum(result["unchanged"] for result in results)

    def percentile(p):
        return latencies[min(len(latencies) - 1, int(p / 100 * len(latencies)))] * 1000

    print(f"nginx, {clients} clients polling every second for {seconds:.0f} s, list (52,800 bytes) "
          f"exported {exports} times")
    print(f"  requests served: {answered} ({answered / elapsed:.0f}/s)")
    print(f"  latency: p50 {percentile(50):.2f} ms, p99 {percentile(99):.2f} ms, max {latencies[-1] * 1000:.2f} ms")
    print(f"  answered 304 Not Modified: {unchanged / answered:.1%}; 200 with the list: "
          f"{sum(result['fetched'] for result in results)}")
    print(f"  torn lists: {sum(result['torn'] for result in results)}; errors: "
          f"{sum(result['errors'] for result in results)}; failed exports: {len(failed_exports)}")
    print(f"  server CPU: {cpu / elapsed:.1%} of a core; load average: {os.getloadavg()[0]:.2f}")
    return 1 if any(result["torn"] or result["errors"] for result in results) or failed_exports else 0


if __name__ == "__main__":
    sys.exit(main())
