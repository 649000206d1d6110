#pragma once

// "--parte K/N": one task's share of a manifest, as job arrays number their tasks. Task K of N
// takes the K-th entry of every N (counting from 0), so N tasks cover the manifest exactly once
// whatever the order they run in.

#include <QString>

#include <functional>
#include <optional>

struct WorkShare {
  int index = 0;  // K, from 0
  int count = 1;  // N
  // Whether the entry numbered `entry` (from 0) is this task's.
  bool takes(long long entry) const { return entry % count == index; }
};

// The most tasks a manifest is shared among.
constexpr int kMostShares = 1'000'000;

// "K/N" read; nullopt unless both are plain decimal numbers with 0 <= K < N <= kMostShares.
std::optional<WorkShare> readWorkShare(const QString& text);

// The share Slurm gives a job array's task, read through `variable` (getenv's role):
// SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT, and SLURM_ARRAY_TASK_MIN and _STEP when an
// array does not start at 0 or steps over numbers. Nullopt, with the reason in `why`, outside a
// job array or for an array whose numbers are not one even run.
std::optional<WorkShare> slurmShare(const std::function<const char*(const char*)>& variable, QString& why);
