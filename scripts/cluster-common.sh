# Sourced by the cluster test and benchmark: a manifest of small videos of every container, and a
# one-node Slurm (munged, slurmctld, slurmd) of this machine, started in a folder of its own and
# stopped again. Needs root, and `scripts/install-deps.sh --cluster`.

# make_videos FOLDER COUNT SECONDS: COUNT videos of SECONDS each in FOLDER, a fifth each AVI, MP4,
# MKV, WebM and MPEG-TS, each at an odd size of its own.
make_videos() {
  local folder=$1 count=$2 seconds=$3
  mkdir -p "$folder"
  local containers=(avi mp4 mkv webm ts)
  local codecs=(mpeg4 mpeg4 mpeg4 libvpx mpeg2video)
  local i
  for ((i = 0; i < count; i++)); do
    local k=$((i % 5)) name
    name=$(printf 'v%02d_%s.%s' "$i" "${containers[$k]}" "${containers[$k]}")
    ffmpeg -nostdin -loglevel error -f lavfi \
      -i "testsrc2=size=$((161 + 2 * i))x$((121 + 2 * (i % 7))):rate=25:duration=${seconds}" \
      -pix_fmt yuv420p -c:v "${codecs[$k]}" -g 12 -y "$folder/$name"
  done
}

# write_manifest VIDEOS RUN: RUN/manifest.txt names every video of VIDEOS (a path relative to RUN),
# every other one with a destination of its own (RUN/otra) and a base name.
write_manifest() {
  local videos=$1 run=$2 i=0 path
  mkdir -p "$run"
  : >"$run/manifest.txt"
  for path in "$videos"/*; do
    local name
    name=$(basename "$path")
    if ((i % 2 == 0)); then
      printf '%s\n' "$(realpath --relative-to="$run" "$path")" >>"$run/manifest.txt"
    else
      printf '%s\totra\tb%02d_\n' "$(realpath --relative-to="$run" "$path")" "$i" >>"$run/manifest.txt"
    fi
    i=$((i + 1))
  done
}

# A free TCP port of the local machine.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_slurm FOLDER CPUS: munged, slurmctld and slurmd with their configuration, state and logs
# in FOLDER; exports SLURM_CONF. Waits until the node takes jobs.
start_slurm() {
  local folder=$1 cpus=$2
  local node
  node=$(hostname -s)
  mkdir -p "$folder/munge" "$folder/state" "$folder/spool"
  chmod 700 "$folder/munge"
  munged --force --socket="$folder/munge/socket" --pid-file="$folder/munge/pid" \
    --log-file="$folder/munge/log" --seed-file="$folder/munge/seed" --key-file=/etc/munge/munge.key
  cat >"$folder/slurm.conf" <<CONF
ClusterName=cinestrip
SlurmctldHost=$node(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
AuthInfo=socket=$folder/munge/socket
CredType=cred/munge
StateSaveLocation=$folder/state
SlurmdSpoolDir=$folder/spool
SlurmctldPidFile=$folder/slurmctld.pid
SlurmdPidFile=$folder/slurmd.pid
SlurmctldLogFile=$folder/slurmctld.log
SlurmdLogFile=$folder/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
InactiveLimit=0
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=cinestrip Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$folder/slurm.conf
  slurmctld -c -f "$SLURM_CONF"
  slurmd -f "$SLURM_CONF"
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    if sinfo -h -o '%t' 2>/dev/null | grep -qx 'idle'; then return 0; fi
    sleep 0.2
  done
  echo "slurm did not start: see $folder/slurmctld.log and $folder/slurmd.log" >&2
  return 1
}

# stop_slurm FOLDER: ends the daemons start_slurm started, by their own process ids.
stop_slurm() {
  local folder=$1 file
  for file in "$folder/slurmd.pid" "$folder/slurmctld.pid" "$folder/munge/pid"; do
    if [ -s "$file" ]; then kill "$(cat "$file")" 2>/dev/null || true; fi
  done
  for file in "$folder/slurmd.pid" "$folder/slurmctld.pid" "$folder/munge/pid"; do
    local tries
    for ((tries = 0; tries < 50; tries++)); do
      [ -s "$file" ] && kill -0 "$(cat "$file")" 2>/dev/null || break
      sleep 0.1
    done
  done
}

# wait_job JOB: until none of the job's tasks is pending or running.
wait_job() {
  local job=$1
  while squeue -h -j "$job" 2>/dev/null | grep -q .; do sleep 0.2; done
}
