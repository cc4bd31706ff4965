#!/bin/bash
# A scenario that mounts volumes, run while other programs hold loop-mounted drives (as on a machine where
# other tests run at once): two drives are mounted first, in a mount namespace of this script's own so
# that the machine never sees them, and the scenario must pass as it does alone.
# usage: beside_other_drives.sh SCENARIO HARBRILL ARTIFACTS_DIR
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
    [ "${CI:-}" = true ] && { echo "FAIL: needs root under CI to mount drives"; exit 1; }
    echo "SKIP: needs root to mount drives"
    exit 0
fi
if [ -z "${E2E_NEIGHBOURS:-}" ]; then
    exec env E2E_NEIGHBOURS=1 unshare --mount --propagation private bash "$0" "$@"
fi
unset E2E_NEIGHBOURS
scenario=$1
shift
neighbours=$(mktemp -d /tmp/harbrill-neighbours.XXXXXX)
trap 'for n in 1 2; do umount "$neighbours/NEIGHBOUR$n" 2>/dev/null || umount -l "$neighbours/NEIGHBOUR$n" 2>/dev/null || true; done
      rm -rf "$neighbours"' EXIT
for n in 1 2; do
    truncate -s 8M "$neighbours/drive$n.img"
    mkfs.ext4 -q -F -L "NEIGHBOUR$n" "$neighbours/drive$n.img"
    mkdir "$neighbours/NEIGHBOUR$n"
    mount -o loop "$neighbours/drive$n.img" "$neighbours/NEIGHBOUR$n"
done
bash "$(dirname "$0")/$scenario.sh" "$@"
