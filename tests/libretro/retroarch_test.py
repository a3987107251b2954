#!/usr/bin/env python3
"""RetroArch loads the libretro core under Xvfb, runs the test cartridge for FRAMES frames and
takes a screenshot of the last one (--max-frames, --max-frames-ss); the picture must be the
headless runner's after the same frames.

usage: retroarch_test.py CORE PROGRAM ROM FRAMES OUTDIR [--preload LIBRARIES]

Exit 77 (a skip for CTest) when retroarch or xvfb-run is not installed. RetroArch runs with a
private home and configuration, no audio device and no menu. A sanitizer build's core needs
the sanitizer runtimes loaded first: --preload gives them (colon-separated) to RetroArch
alone, with leak checks off for the program that is not ours.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

SKIP = 77


def as_565(image):
    """The pixels cut back to the 5-6-5 bits of the core's frames (ignoring green's low bit)."""
    return [(r >> 3, g >> 3, b >> 3) for (r, g, b) in image.convert("RGB").getdata()]


def main():
    core, program, rom, frames, outdir = sys.argv[1:6]
    preload = sys.argv[7] if sys.argv[6:7] == ["--preload"] else ""
    for tool in ("retroarch", "xvfb-run"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed (scripts/setup installs it)" % tool)
            return SKIP
    os.makedirs(outdir, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vantorix_retroarch_") as home:
        config = os.path.join(home, "retroarch.cfg")
        with open(config, "w") as f:
            for key, value in (("video_driver", "gl"), ("audio_driver", "null"), ("menu_driver", "null"),
                               ("video_fullscreen", "false"), ("video_smooth", "false"),
                               ("video_shader_enable", "false"), ("video_gpu_screenshot", "false"),
                               ("config_save_on_exit", "false"),
                               ("savefile_directory", os.path.join(home, "saves")),
                               ("savestate_directory", os.path.join(home, "states"))):
                f.write('%s = "%s"\n' % (key, value))
        shot = os.path.join(outdir, "retroarch.png")
        if os.path.exists(shot):
            os.remove(shot)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home)
        runner = ["env", "LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0"] if preload else []
        ra = subprocess.run(["xvfb-run", "-a"] + runner + ["retroarch", "--config", config, "-L", core,
                             "--max-frames=" + frames, "--max-frames-ss", "--max-frames-ss-path=" + shot, rom],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
        if not os.path.exists(shot):
            print("RetroArch wrote no screenshot (exit %d):\n%s" % (ra.returncode, ra.stdout.decode(errors="replace")))
            return 1
        reference = os.path.join(outdir, "headless.bmp")
        subprocess.run([program, "--headless", "--tv", "alien", "--frames", frames, "--screenshot", reference, rom],
                       env=dict(os.environ, XDG_DATA_HOME=home), check=True)
    got, expected = Image.open(shot), Image.open(reference)
    if got.size != (256, 192):
        print("the screenshot is %dx%d, not the core's 256x192" % got.size)
        return 1
    differing = sum(1 for a, b in zip(as_565(got), as_565(expected)) if a != b)
    if differing:
        print("%d pixels differ from the headless picture after %s frames (both in %s)" % (differing, frames, outdir))
        return 1
    print("RetroArch's frame %s is the headless runner's" % frames)
    return 0


if __name__ == "__main__":
    sys.exit(main())
