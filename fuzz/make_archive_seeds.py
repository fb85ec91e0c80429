#!/usr/bin/env python3
"""Writes the seeds for pellmor_archive_fuzz into OUT: real LHA archives of the slaves in SEEDS
(make_fuzz_seeds' folder), made by jlha with -lh5-, -lh6- and -lh7- where it is installed and by
release/lha.py with -lh5- (-lh0- where that is no smaller) and headers of each level from 0 to 3,
folders and a member that is no slave among them.

Usage: make_archive_seeds.py SEEDS OUT LHA_PY
"""
import os
import shutil
import subprocess
import sys


def main():
    seeds, out, lha_py = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    game = os.path.join(out, "game")
    os.makedirs(os.path.join(game, "Game", "Data"))
    slaves = sorted(n for n in os.listdir(seeds) if n.endswith(".slave"))[:4]
    for name in slaves:
        shutil.copy(os.path.join(seeds, name), os.path.join(game, "Game", name))
    with open(os.path.join(game, "Game", "Data", "readme"), "wb") as f:
        f.write(b"A game's other files.\n" * 20)
    paths = ["Game", "Game/Data", "Game/Data/readme"] + ["Game/" + n for n in slaves]
    for level in range(4):
        subprocess.run([sys.executable, lha_py, "--time", "1700000000", "--level", str(level),
                        os.path.join(out, "lha-py-level%d.lha" % level), game] + paths,
                       check=True)
    if shutil.which("jlha"):
        for method in "567":
            subprocess.run(["jlha", "co%sq" % method, os.path.abspath(
                os.path.join(out, "lh%s.lha" % method)), "Game"], cwd=game, check=True,
                stdout=subprocess.DEVNULL)
    shutil.rmtree(game)
    return 0


if __name__ == "__main__":
    sys.exit(main())
