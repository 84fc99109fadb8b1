# Writes the input of the readfile workload: deterministic lines of
# comma-separated fields, about 45 MB. Usage: readfile-gen.py path
import sys

def main(path):
    x = 11
    words = ["alpha", "jabber", "kilo", "wavelength", "jab", "mu", "omicron"]
    with open(path, "w", newline="\n") as f:
        for i in range(1200000):
            x = (25173 * x + 13849) % 65536
            k = x % 9
            fields = [str(i), str(x)] + [words[(x >> j) % 7] for j in range(k)]
            f.write(",".join(fields) + "\n")

main(sys.argv[1])
