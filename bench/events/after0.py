# 100,000 zero-delay timer callbacks in asyncio, each scheduling the next.
import asyncio
def ping(loop, n, done):
    if n > 0:
        loop.call_later(0, ping, loop, n - 1, done)
    else:
        done.set_result(1)
async def main():
    loop = asyncio.get_running_loop()
    done = loop.create_future()
    ping(loop, 100000, done)
    await done
asyncio.run(main())
print("after0")
