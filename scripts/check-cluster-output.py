#!/usr/bin/env python3
"""Checks a manifest's run against its folders and records, with ffprobe as the oracle.

usage: check-cluster-output.py RUN [--killed-task K]

RUN holds manifest.txt, the images (RUN/out, and RUN/otra for the lines that name it) and the
records of every task (RUN/records/*.jsonl). Without --killed-task: every video's frames (counted
by ffprobe) each have exactly one image, whole, under the video's base name and its position;
there is nothing else in the folders; every line of every record is a whole JSON object with its
kind's keys in order; each video is recorded by one task only, its last object complete; and the
images the records name (written or kept) are exactly the images in the folders. With
--killed-task K: task K's record is true to what exists (each image it names is there and whole)
and the kill landed mid-run (a video of the task is not complete). Exits 1 saying what is wrong.
"""
import json
import os
import re
import subprocess
import sys

STILL_KEYS = ["kind", "file", "position", "time", "image", "status"]
FILE_KEYS = ["kind", "file", "line", "outcome", "written", "kept", "error", "code"]

problems = []


def problem(text):
    problems.append(text)


def manifest_entries(run):
    entries = []
    with open(os.path.join(run, "manifest.txt"), encoding="utf-8") as manifest:
        for number, line in enumerate(manifest, 1):
            fields = line.rstrip("\n").split("\t")
            video = os.path.join(run, fields[0])
            folder = os.path.join(run, fields[1]) if len(fields) > 1 and fields[1] else os.path.join(run, "out")
            base = fields[2] if len(fields) > 2 and fields[2] else os.path.basename(video).split(".")[0]
            entries.append({"line": number, "video": video, "folder": folder, "base": base})
    return entries


def frame_count(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "csv=p=0", video], capture_output=True, text=True,
                         check=True).stdout
    return int(out.strip().split(",")[0])


def whole_jpeg(path):
    try:
        with open(path, "rb") as image:
            data = image.read()
    except OSError:
        return False
    return len(data) > 4 and data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9"


def read_records(run):
    """Per task: its stills and file objects in order."""
    folder = os.path.join(run, "records")
    tasks = {}
    for name in sorted(os.listdir(folder)):
        stills, files = [], []
        with open(os.path.join(folder, name), "rb") as record:
            for number, raw in enumerate(record, 1):
                if not raw.endswith(b"\n"):
                    problem(f"{name}:{number}: a line without its line feed")
                try:
                    line = raw.decode("utf-8")
                    obj = json.loads(line)
                except (UnicodeDecodeError, json.JSONDecodeError) as error:
                    problem(f"{name}:{number}: not a JSON object: {error}")
                    continue
                keys = list(obj.keys())
                if obj.get("kind") == "still":
                    if keys != STILL_KEYS:
                        problem(f"{name}:{number}: keys {keys}")
                    stills.append(obj)
                elif obj.get("kind") == "file":
                    if keys != FILE_KEYS:
                        problem(f"{name}:{number}: keys {keys}")
                    files.append(obj)
                else:
                    problem(f"{name}:{number}: unknown kind {obj.get('kind')}")
        tasks[name] = (stills, files)
    return tasks


def named_images(stills):
    return {s["image"] for s in stills if s["status"] in ("written", "kept") and s["image"]}


def check_killed(run, killed):
    tasks = read_records(run)
    name = f"task-{killed}.jsonl"
    if name not in tasks:
        problem(f"no record {name}")
        return
    stills, files = tasks[name]
    for image in named_images(stills):
        if not whole_jpeg(image):
            problem(f"{name} names {image}, which is not there whole")
    entries = [e for e in manifest_entries(run) if (e["line"] - 1) % 4 == killed]
    complete = {f["file"] for f in files if f["outcome"] == "complete"}
    if len(complete) >= len(entries):
        problem(f"task {killed} had finished every video before it was killed: the kill was not mid-run")
    if not stills:
        problem(f"task {killed} was killed before it wrote anything")


def check_done(run):
    tasks = read_records(run)
    entries = manifest_entries(run)
    recorded_by = {}
    last = {}
    images_of = {}
    for task, (stills, files) in tasks.items():
        for f in files:
            recorded_by.setdefault(f["file"], set()).add(task)
            last[f["file"]] = f
        for s in stills:
            if s["status"] in ("written", "kept") and s["image"]:
                images_of.setdefault(s["file"], {})
                earlier = images_of[s["file"]].get(s["position"])
                if earlier is not None and earlier != s["image"]:
                    problem(f"{s['file']} position {s['position']} recorded as {earlier} and {s['image']}")
                images_of[s["file"]][s["position"]] = s["image"]
    expected_files = set()
    for entry in entries:
        video = os.path.normpath(entry["video"])
        keys = [k for k in last if os.path.normpath(k) == video]
        if len(keys) != 1:
            problem(f"line {entry['line']}: {video} recorded under {len(keys)} names")
            continue
        key = keys[0]
        if len(recorded_by[key]) != 1:
            problem(f"{video} recorded by {sorted(recorded_by[key])}")
        if last[key]["outcome"] != "complete" or last[key]["line"] != entry["line"]:
            problem(f"{video}: last record {last[key]}")
        frames = frame_count(entry["video"])
        positions = images_of.get(key, {})
        if sorted(positions) != list(range(frames)):
            problem(f"{video}: {frames} frames by ffprobe, images recorded for {len(positions)} positions")
        for position, image in positions.items():
            name = os.path.basename(image)
            match = re.fullmatch(re.escape(entry["base"]) + r"(\d+)\.jpg", name)
            if os.path.normpath(os.path.dirname(image)) != os.path.normpath(entry["folder"]):
                problem(f"{image} is not in {entry['folder']}")
            if not match or int(match.group(1)) != position:
                problem(f"{image} does not name position {position} of base {entry['base']}")
            expected_files.add(os.path.normpath(image))
    there = set()
    for folder in {e["folder"] for e in entries}:
        for name in os.listdir(folder):
            path = os.path.normpath(os.path.join(folder, name))
            there.add(path)
            if not whole_jpeg(path):
                problem(f"{path} is not a whole JPEG")
    recorded = {os.path.normpath(i) for stills, _ in tasks.values() for i in named_images(stills)}
    for path in sorted(there - expected_files):
        problem(f"{path} is in a folder but no video's frame")
    for path in sorted(expected_files - there):
        problem(f"{path} is recorded but not there")
    if recorded != there:
        problem(f"the records name {len(recorded)} images, the folders hold {len(there)}")
    print(f"{len(entries)} videos, {len(there)} images, {sum(len(s) for s, _ in tasks.values())} stills recorded "
          f"by {len(tasks)} tasks")


def main():
    run = sys.argv[1]
    if len(sys.argv) == 4 and sys.argv[2] == "--killed-task":
        check_killed(run, int(sys.argv[3]))
    else:
        check_done(run)
    for text in problems[:30]:
        print("FAIL:", text, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
