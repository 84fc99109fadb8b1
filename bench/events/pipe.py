# 100,000 readable wake-ups over a fifo with selectors.
import os, selectors, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NONBLOCK)
sel = selectors.DefaultSelector()
sel.register(fd, selectors.EVENT_READ)
count = 0
os.write(fd, b"x")
while count < 100000:
    for key, _ in sel.select():
        os.read(fd, 1)
        count += 1
        if count < 100000:
            os.write(fd, b"x")
os.close(fd)
print("pipe")
