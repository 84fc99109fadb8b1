# An idle wait of 2 s in asyncio.
import asyncio
async def main():
    await asyncio.sleep(2.0)
asyncio.run(main())
print("idle")
