#!/usr/bin/env python3
"""A value change dump of a busy UART line: 115200 Bd at 1 MHz (about 8.7 samples a bit), random
bytes with short random gaps, SAMPLES samples long. Usage: uart_dump.py SAMPLES OUT.vcd"""
import random
import sys

samples = int(sys.argv[1])
out = open(sys.argv[2], "w")
random.seed(1)
out.write("$timescale 1 us $end\n$scope module u $end\n$var wire 1 ! TX $end\n$upscope $end\n"
          "$enddefinitions $end\n#0\n$dumpvars\n1!\n$end\n")
bit = 1e6 / 115200
t, level, lines = 10.0, 1, []
while True:
    byte = random.randrange(256)
    for b in [0] + [(byte >> i) & 1 for i in range(8)] + [1]:
        stamp = int(round(t))
        if stamp >= samples:
            break
        if b != level:
            lines.append("#%d\n%d!\n" % (stamp, b))
            level = b
        t += bit
    else:
        t += random.choice([0, 0, 0, 5, 40])
        if len(lines) > 10000:
            out.write("".join(lines))
            lines = []
        continue
    break
out.write("".join(lines) + "#%d\n" % samples)
