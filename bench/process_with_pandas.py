"""The processing of bench_threads as a user would write it with pandas.

Reads an Ixo data file, corrects every record for a constant temperature and
salinity and for scattering (proportional, at the reference channels) and
writes time, c and a with ten significant digits, tab-separated: the numbers
of Vantrel's processed file.

usage: process_with_pandas.py DATA COEFFICIENTS OUTPUT TEMPERATURE SALINITY

COEFFICIENTS holds "tcal", "ref_a" and "ref_c" lines, then one line per
channel: psi_t and psi_s of c, psi_t and psi_s of a.
"""

import sys

import numpy as np
import pandas as pd


def main():
    data, coefficients, output = sys.argv[1:4]
    temperature, salinity = float(sys.argv[4]), float(sys.argv[5])

    with open(coefficients) as f:
        tcal = float(f.readline().split()[1])
        ref_a = int(f.readline().split()[1])
        ref_c = int(f.readline().split()[1])
        psi = np.loadtxt(f, ndmin=2)

    # The column titles stand on the line that starts with Time(ms).
    with open(data) as f:
        title_line = next(n for n, line in enumerate(f) if line.startswith("Time(ms)"))
    df = pd.read_csv(data, sep="\t", skiprows=title_line, header=0)
    c_cols = [name for name in df.columns if name.startswith("C")]
    a_cols = [name for name in df.columns if name.startswith("A")]
    c = df[c_cols].to_numpy()
    a = df[a_cols].to_numpy()

    c_t = c - (psi[:, 0] * (temperature - tcal) + psi[:, 1] * salinity)
    a_t = a - (psi[:, 2] * (temperature - tcal) + psi[:, 3] * salinity)
    a_ref = a_t[:, [ref_a]]
    b_ref = c_t[:, [ref_c]] - a_ref
    a_final = a_t - a_ref * ((c_t - a_t) / b_ref)

    out = pd.DataFrame(np.hstack([df[["Time(ms)"]].to_numpy(), c_t, a_final]))
    out.to_csv(output, sep="\t", header=False, index=False, float_format="%.10g")


if __name__ == "__main__":
    main()
