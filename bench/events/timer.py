# 100 timers of 10 ms, one after the other; prints the mean lateness in us.
import asyncio, time
async def main():
    n = 100
    loop = asyncio.get_running_loop()
    start = time.perf_counter()
    for _ in range(n):
        fut = loop.create_future()
        loop.call_later(0.010, fut.set_result, 1)
        await fut
    us = (time.perf_counter() - start) / n * 1e6
    print("late %d" % (us - 10000))
asyncio.run(main())
