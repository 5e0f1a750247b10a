# For test scripts that mount file systems, sourced first with the script's
# arguments:  . tests/support/mount_namespace.sh "$@"
# Runs the script again, as root, as the first process of a private mount
# and process namespace: what it mounts is seen by it alone and goes with
# it, and so do the processes it leaves (FUSE's, Wine's server). Where that
# cannot be had, the script ends with status 77 (skipped), saying why.
if [ "${TABLORA_IN_MOUNT_NAMESPACE:-}" != yes ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: needs root, for a private mount namespace"
    exit 77
  fi
  if ! unshare --mount --pid --fork --mount-proc --propagation private true 2>/dev/null; then
    echo "SKIPPED: no private mount namespace can be made here (unshare)"
    exit 77
  fi
  TABLORA_IN_MOUNT_NAMESPACE=yes exec unshare --mount --pid --fork --mount-proc \
    --propagation private bash "$0" "$@"
fi
