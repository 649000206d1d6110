#!/usr/bin/env python3
"""Stills for the benchmarks through OpenCV, and the check that stills are the frames they name.

  bench-stills.py opencv FILE DEST P...     each position P through VideoCapture with
                                            CAP_PROP_POS_FRAMES, written as DEST/P.jpg
  bench-stills.py pyav FILE DEST P...       each position P through PyAV: one open, a seek to the
                                            key frame before P's time, decoding on to P, written as
                                            DEST/P.jpg
  bench-stills.py check REFS FOLDER...      each image whose name ends in a position P (before
                                            .jpg) against REFS/P.png and its neighbours' REFS/P±1.png;
                                            prints the number of wrong ones per folder
"""
import os
import re
import sys

import cv2


def opencv(path, dest, positions):
    capture = cv2.VideoCapture(path)
    if not capture.isOpened():
        sys.exit(f"OpenCV cannot open {path}")
    for p in positions:
        capture.set(cv2.CAP_PROP_POS_FRAMES, p)
        ok, image = capture.read()
        if ok:
            cv2.imwrite(os.path.join(dest, f"{p}.jpg"), image, [cv2.IMWRITE_JPEG_QUALITY, 95])


def pyav(path, dest, positions):
    import av

    with av.open(path) as container:
        stream = container.streams.video[0]
        stream.thread_type = "AUTO"
        rate = stream.average_rate
        start = stream.start_time or 0
        for p in positions:
            # Frame P's presentation time at the stream's rate, in the stream's time base.
            target = start + int(round(p / rate / stream.time_base))
            container.seek(target, stream=stream, backward=True, any_frame=False)
            for frame in container.decode(stream):
                if frame.pts is None or frame.pts + 1 < target:
                    continue
                cv2.imwrite(os.path.join(dest, f"{p}.jpg"), frame.to_ndarray(format="bgr24"),
                            [cv2.IMWRITE_JPEG_QUALITY, 95])
                break


# Right when the image is clearly nearer its own frame than either neighbour and near it in
# absolute terms (a JPEG of the test pattern's own frame scores about 30 dB, a neighbour about 20).
def right_frame(image, refs, p):
    own = refs.get(p)
    if own is None or own.shape != image.shape:
        return False
    score = cv2.PSNR(image, own)
    neighbours = [cv2.PSNR(image, refs[q]) for q in (p - 1, p + 1) if q in refs]
    return score >= 25 and all(score > n + 3 for n in neighbours)


def check(ref_folder, folders):
    refs = {}
    for name in os.listdir(ref_folder):
        refs[int(name.split(".")[0])] = cv2.imread(os.path.join(ref_folder, name))
    for folder in folders:
        wrong = []
        names = sorted(os.listdir(folder))
        for name in names:
            m = re.search(r"(\d+)\.jpg$", name)
            p = int(m.group(1))
            if not right_frame(cv2.imread(os.path.join(folder, name)), refs, p):
                wrong.append(p)
        print(f"{folder}: {len(wrong)} of {len(names)} wrong" + (f" (positions {wrong})" if wrong else ""))


if __name__ == "__main__":
    if sys.argv[1] == "opencv":
        opencv(sys.argv[2], sys.argv[3], [int(p) for p in sys.argv[4:]])
    elif sys.argv[1] == "pyav":
        pyav(sys.argv[2], sys.argv[3], [int(p) for p in sys.argv[4:]])
    else:
        check(sys.argv[2], sys.argv[3:])
