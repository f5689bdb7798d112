# Shell helpers of the suites that run a compositor (which refuses to run as root): sourced
# after ok/fail are defined. As root they make a user of their own (ov-e2e-sway, shared with the
# monitors suite) and run commands as that user, with a bare environment and HOME=$stage.
#   desktop_user_or_skip WHAT   sets user; ends the script with SKIP when no user can be made
#   as_user COMMAND...          runs it as the user
#   as_user_exec COMMAND...     the same in place of the shell (a background job's id is then
#                               the command's)
desktop_user_or_skip() {
  user=$(id -un)
  if [ "$(id -u)" = 0 ]; then
    user=ov-e2e-sway
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
      { echo "SKIP: no user can be made here to run $1"; exit 0; }
  fi
}
as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  else
    env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  fi
}
as_user_exec() {
  if [ "$(id -u)" = 0 ]; then
    exec setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  fi
  exec env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
}
