# Recursive copy of a tree, as bench/files/copytree.jix does.
import glob, os, shutil, sys
src, dst = sys.argv[1], sys.argv[2]
shutil.copytree(src, dst)
print(sum(len(glob.glob(os.path.join(d, "*"))) for d in glob.glob(os.path.join(dst, "*"))))
