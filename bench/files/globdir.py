# glob over one directory, as bench/files/globdir.jix does.
import glob, os, sys
print(len(glob.glob(os.path.join(sys.argv[1], "*.txt"))))
