#!/usr/bin/env bash
# Makes docs/images/flowthrough_week.png: a week of a simulated flow-through
# system (the Ixo meter of examples/ixo_86.dev, filtered ten minutes every
# hour, a calibration drift of 0.02 1/m a day) recorded into hourly files,
# processed by `vantrel-cli flowthrough` into NetCDF and drawn with xarray and
# matplotlib: the filtered water carries the drift, ap does not.
# Needs a build (scripts/test.sh) and scripts/setup.sh's packages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTREL_BUILD_DIR:-"$root/build"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli="$build/src/vantrel-cli"

# A week at one spectrum every two seconds keeps the files small (about 700 MB).
"$cli" simulate --device "$root/examples/ixo_86.dev" --flow-through --rate 0.5 --records 302400 \
    --start-time 2026-06-01T00:00:00Z --drift 0.02 --hourly "$work/week"
"$cli" flowthrough "$work"/week/*.dat -o "$work/ap.nc" --format netcdf \
    --filtered-every 3600 --filtered-for 600 --bin-time 600 --filtered-output "$work/ag.nc"

python=/usr/bin/python3
[ -x "$python" ] || python=python3
MPLBACKEND=Agg "$python" - "$work/ap.nc" "$work/ag.nc" "$root/docs/images/flowthrough_week.png" <<'PY'
import sys
import matplotlib.pyplot as plt
import xarray as xr

ap = xr.open_dataset(sys.argv[1])
ag = xr.open_dataset(sys.argv[2])
fig, (top, bottom) = plt.subplots(2, 1, figsize=(9, 6.5), sharex=True)
for nm, colour in ((440, "tab:blue"), (676, "tab:red")):
    filtered = ag["ag"].sel(wavelength_a=nm, method="nearest")
    top.plot(ag["time"], filtered, ".", color=colour, markersize=3,
             label=f"filtered water, a at {float(filtered['wavelength_a']):g} nm")
    particulate = ap["ap"].sel(wavelength_a=nm, method="nearest")
    bottom.plot(ap["time"], particulate, color=colour, linewidth=0.8,
                label=f"ap at {float(particulate['wavelength_a']):g} nm")
top.set_ylabel("a of the filtered water (m$^{-1}$)")
top.set_title("One filtered event an hour: dissolved matter plus the drift of the calibration")
bottom.set_ylabel("ap (m$^{-1}$), 10 min bins")
bottom.set_title("Total water less the filtered water interpolated in time: the drift is gone")
for ax in (top, bottom):
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8, loc="upper left")
fig.suptitle(f"{ap.attrs['instrument']}: a simulated week of flow-through "
             f"({int(ap['bincount'].sum())} total water records in {ap.sizes['time']} bins)")
fig.autofmt_xdate()
fig.tight_layout()
fig.savefig(sys.argv[3], dpi=90)
PY
echo "wrote $root/docs/images/flowthrough_week.png"
