#!/usr/bin/env bash
# Makes docs/images/binned_profile.png: the example cast exported as a NetCDF
# file of 1 dbar downcast bins, read back with xarray and drawn with matplotlib,
# as a user of the file would. Needs a build (scripts/test.sh) and scripts/setup.sh's packages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VANTREL_BUILD_DIR:-"$root/build"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/src/vantrel-cli" process "$root/examples/ixo_cast.dat" -o "$work/cast_bins.nc" \
    --ctd "$root/examples/ixo_cast.ctd" --temperature-correction --salinity-correction \
    --scattering proportional --start-time 2026-06-01T10:00:00Z --format netcdf --bin-depth 1

# The system's Python, whose packages scripts/setup.sh installs.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
MPLBACKEND=Agg "$python" - "$work/cast_bins.nc" "$root/docs/images/binned_profile.png" <<'PY'
import sys
import matplotlib.pyplot as plt
import xarray as xr

ds = xr.open_dataset(sys.argv[1])
fig, (ax_a, ax_c) = plt.subplots(1, 2, figsize=(9, 5.5), sharey=True)
for nm in (440, 510, 555, 650):
    for ax, var, dim in ((ax_a, "a", "wavelength_a"), (ax_c, "c", "wavelength_c")):
        one = ds[var].sel({dim: nm}, method="nearest")
        spread = ds[var + "_sd"].sel({dim: nm}, method="nearest")
        wl = float(one[dim])
        ax.errorbar(one, ds["depth"], xerr=spread, marker="o", markersize=3, capsize=2,
                    label=f"{wl:g} nm")
ax_a.set_xlabel("a (m$^{-1}$), bin mean and standard deviation")
ax_c.set_xlabel("c (m$^{-1}$), bin mean and standard deviation")
ax_a.set_ylabel("pressure bin (dbar)")
ax_a.invert_yaxis()
for ax in (ax_a, ax_c):
    ax.grid(alpha=0.3)
    ax.legend(fontsize=8)
fig.suptitle(f"{ds.attrs['instrument']}: example cast, 1 dbar downcast bins "
             f"({int(ds['bincount'].sum())} records in {ds.sizes['time']} bins)")
fig.tight_layout()
fig.savefig(sys.argv[2], dpi=90)
PY
echo "wrote $root/docs/images/binned_profile.png"
