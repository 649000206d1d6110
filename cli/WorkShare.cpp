/*
 * Turns a "K/N" text or Slurm's job array variables into a WorkShare. Both ways read their numbers
 * through plainNumber, which lets through no sign and at most nine digits, so later sums can't
 * overflow. Both refuse a share unless 0 <= index < count <= kMostShares, which WorkShare::takes
 * needs for its division by count.
 */
#include "cli/WorkShare.h"

#include <QRegularExpression>

namespace {

// A plain decimal number below a billion; nullopt for anything else.
std::optional<long long> plainNumber(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  return text.toLongLong();
}

std::optional<long long> variableNumber(const std::function<const char*(const char*)>& variable, const char* name) {
  const char* value = variable(name);
  if (value == nullptr) return std::nullopt;
  return plainNumber(QString::fromLatin1(value));
}

}  // namespace

std::optional<WorkShare> readWorkShare(const QString& text) {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0) return std::nullopt;
  const std::optional<long long> index = plainNumber(text.left(slash));
  // Only the first slash splits the text: "1/2/3" leaves "2/3" as the count, which is no plain
  // number, so it is refused.
  const std::optional<long long> count = plainNumber(text.mid(slash + 1));
  if (!index || !count || *count < 1 || *count > kMostShares || *index >= *count) return std::nullopt;
  return WorkShare{static_cast<int>(*index), static_cast<int>(*count)};
}

std::optional<WorkShare> slurmShare(const std::function<const char*(const char*)>& variable, QString& why) {
  const std::optional<long long> id = variableNumber(variable, "SLURM_ARRAY_TASK_ID");
  const std::optional<long long> count = variableNumber(variable, "SLURM_ARRAY_TASK_COUNT");
  if (!id || !count) {
    why = QStringLiteral(
        "--parte slurm va dentro de un job array de Slurm (sbatch --array): faltan "
        "SLURM_ARRAY_TASK_ID y SLURM_ARRAY_TASK_COUNT");
    return std::nullopt;
  }
  // A missing or unreadable minimum or step falls back to an array that starts at 0 and counts by
  // 1.
  const long long first = variableNumber(variable, "SLURM_ARRAY_TASK_MIN").value_or(0);
  const long long step = variableNumber(variable, "SLURM_ARRAY_TASK_STEP").value_or(1);
  // Without a maximum, the check of the count against the run's length is skipped.
  const std::optional<long long> last = variableNumber(variable, "SLURM_ARRAY_TASK_MAX");
  // A list such as --array=1,4,9 has no step that numbers its tasks 0 to N - 1.
  const bool evenRun =
      step >= 1 && *id >= first && (*id - first) % step == 0 && (!last || (*last - first) / step + 1 == *count);
  // For tasks 3, 5, 7 and 9 the run has (9 - 3) / 2 + 1 = 4 tasks, and task 7 gets index (7 - 3) /
  // 2 = 2. The step is tested before it divides.
  const long long index = evenRun ? (*id - first) / step : -1;
  if (!evenRun || *count < 1 || *count > kMostShares || index >= *count) {
    why = QStringLiteral(
              "--parte slurm necesita un job array de números seguidos (--array=0-%1 o con un "
              "paso fijo): la tarea %2 no cae en él")
              .arg(*count - 1)
              .arg(*id);
    return std::nullopt;
  }
  return WorkShare{static_cast<int>(index), static_cast<int>(*count)};
}
