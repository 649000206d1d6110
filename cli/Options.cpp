#include "cli/Options.h"

#include "cli/BatchOptions.h"
#include "cli/SheetLayout.h"
#include "run/LeadingNumber.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Letters of the options that have no short form.
constexpr int kFrom = 1000;
constexpr int kTo = 1001;
constexpr int kEvery = 1002;
constexpr int kList = 1003;
constexpr int kDryRun = 1004;
constexpr int kKeyFrames = 1005;
constexpr int kResume = 1006;
constexpr int kPoints = 1007;
constexpr int kSheet = 1020;
constexpr int kSheetWidth = 1021;
constexpr int kScenes = 1030;
constexpr int kSceneThreshold = 1031;
constexpr int kAvoidEmpty = 1032;

constexpr int kHeight = 1050;
constexpr int kDisplayed = 1051;
constexpr int kEnlarge = 1052;
constexpr int kStoredColours = 1053;

const std::array<option, 31> kLongOptions{{
    {"destino", required_argument, nullptr, 'd'},
    {"saltar", required_argument, nullptr, 's'},
    {"desde", required_argument, nullptr, kFrom},
    {"hasta", required_argument, nullptr, kTo},
    {"cada", required_argument, nullptr, kEvery},
    {"en", required_argument, nullptr, kPoints},
    {"lista", required_argument, nullptr, kList},
    {"nombre", required_argument, nullptr, 'n'},
    {"formato", required_argument, nullptr, 'f'},
    {"calidad", required_argument, nullptr, 'c'},
    {"trabajos", required_argument, nullptr, 'j'},
    {"silencio", no_argument, nullptr, 'q'},
    {"sin-escribir", no_argument, nullptr, kDryRun},
    {"solo-claves", no_argument, nullptr, kKeyFrames},
    {"continuar", no_argument, nullptr, kResume},
    {"ayuda", no_argument, nullptr, 'h'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"hoja", required_argument, nullptr, kSheet},
    {"ancho", required_argument, nullptr, kSheetWidth},
    {"manifiesto", required_argument, nullptr, kManifestLetter},
    {"parte", required_argument, nullptr, kShareLetter},
    {"lista-json", required_argument, nullptr, kRecordLetter},
    {"escenas", no_argument, nullptr, kScenes},
    {"umbral-escenas", required_argument, nullptr, kSceneThreshold},
    {"evitar-vacios", no_argument, nullptr, kAvoidEmpty},
    {"alto", required_argument, nullptr, kHeight},
    {"aspecto", no_argument, nullptr, kDisplayed},
    {"ampliar", no_argument, nullptr, kEnlarge},
    {"color-original", no_argument, nullptr, kStoredColours},
    {nullptr, 0, nullptr, 0},
}};
const char* const kShortOptions = ":d:s:n:f:c:j:qh";

QString quoted(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString quoted(const char* text) { return quoted(QFile::decodeName(text)); }

// The letters of the long options that `name` (without its dashes) names or begins.
std::vector<int> lettersBegunBy(const QString& name) {
  std::vector<int> letters;
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && !name.isEmpty() && QLatin1String(known.name).startsWith(name)) {
      letters.push_back(known.val);
    }
  }
  return letters;
}

// What getopt refused, in words: a missing value, a value given to an option that takes none,
// or an option it does not know. `previous` is the word before optind: the refused option's own
// word, unless a short option in the middle of a group was refused.
QString refusal(int letter, const char* previous) {
  const QString word = QFile::decodeName(previous);
  const QString name = word.section(QLatin1Char('='), 0, 0);
  const std::vector<int> letters = lettersBegunBy(name.mid(2));
  const bool longForm =
      name.startsWith(QLatin1String("--")) && (optopt == 0 || (letters.size() == 1 && letters[0] == optopt));
  // An option without a short form is known by its long one only.
  const QString written = longForm || optopt >= kFrom ? name : QStringLiteral("-") + QChar::fromLatin1(char(optopt));
  if (letter == ':') return QStringLiteral("la opción ") + quoted(written) + QStringLiteral(" necesita un valor");
  if (longForm && optopt != 0) {
    return QStringLiteral("la opción ") + quoted(written) + QStringLiteral(" no admite valor");
  }
  if (longForm && letters.size() > 1) return QStringLiteral("opción ambigua ") + quoted(written);
  return QStringLiteral("opción desconocida ") + quoted(written);
}

// The side `text` gives, from `least` to `most` pixels; the error text naming `option` when wrong.
std::optional<QString> readSide(const std::optional<QString>& text, const char* option, int least, int most,
                                int& side) {
  if (!text) return std::nullopt;
  bool number = false;
  side = text->toInt(&number);
  if (number && side >= least && side <= most) return std::nullopt;
  const bool width = QLatin1String(option) == QLatin1String("ancho");
  const QString range = QStringLiteral(" (--%1): use un número de píxeles de %2 a %3");
  return (width ? QStringLiteral("ancho no válido ") : QStringLiteral("alto no válido ")) + quoted(*text) +
         range.arg(QLatin1String(option)).arg(least).arg(most);
}

// Reads "--ancho" and "--alto" into `options`: the sheet's width with "--hoja", otherwise the
// stills' size. The error text when a value is wrong or an option of the picture's shape would do
// nothing with the others.
std::optional<QString> takeSides(const std::optional<QString>& width, const std::optional<QString>& height,
                                 Options& options) {
  StillShape& shape = options.shape;
  if (options.sheet) {
    if (height) return QStringLiteral("--alto no va con --hoja: la hoja toma su alto de sus filas (use --ancho)");
    if (shape.displayed) {
      return QStringLiteral("--hoja ya muestra cada frame en sus proporciones: no va junto con --aspecto");
    }
    if (shape.enlarge) return QStringLiteral("--ampliar no va con --hoja: la hoja ajusta cada frame a su celda");
    return readSide(width, "ancho", kLeastSheetWidth, kMostSheetWidth, options.sheetWidth);
  }
  int side = 0;
  if (std::optional<QString> wrong = readSide(width, "ancho", kLeastStillSide, kMostStillSide, side)) return wrong;
  if (width) shape.width = side;
  if (std::optional<QString> wrong = readSide(height, "alto", kLeastStillSide, kMostStillSide, side)) return wrong;
  if (height) shape.height = side;
  if (shape.displayed && (width || height)) {
    return QStringLiteral(
        "--aspecto es para el tamaño guardado: con --ancho o --alto las imágenes ya salen en "
        "sus proporciones");
  }
  if (shape.enlarge && !width && !height) return QStringLiteral("--ampliar solo cuenta con --ancho o --alto");
  return std::nullopt;
}

// Reads "--hoja COLUMNASxFILAS" into `options`; the error text when wrong.
std::optional<QString> takeSheetValue(const QString& text, Options& options) {
  static const QRegularExpression grid(QStringLiteral("^(\\d{1,3})[xX](\\d{1,3})\\z"));
  const QRegularExpressionMatch m = grid.match(text);
  const int columns = m.hasMatch() ? m.captured(1).toInt() : 0;
  const int rows = m.hasMatch() ? m.captured(2).toInt() : 0;
  if (columns < 1 || rows < 1 || columns > kMostSheetSide || rows > kMostSheetSide) {
    return QStringLiteral("hoja no válida ") + quoted(text) +
           QStringLiteral(" (--hoja): use COLUMNASxFILAS, cada una de 1 a %1 (4x5)").arg(kMostSheetSide);
  }
  options.sheet = SheetGrid{columns, rows};
  return std::nullopt;
}

// What is wrong in asking for a contact sheet with the rest of `command`; nothing when it holds.
std::optional<QString> sheetMisfit(ParsedCommand& command, bool intervalGiven, bool formatGiven) {
  Options& options = command.options;
  if (!options.sheet) return std::nullopt;
  const QString one = QStringLiteral("--hoja toma sus frames repartidos por el rango: no va junto con ");
  if (intervalGiven) return one + QStringLiteral("--saltar");
  if (options.every) return one + QStringLiteral("--cada");
  if (options.keyFramesOnly) return one + QStringLiteral("--solo-claves");
  if (options.resume) return QStringLiteral("--hoja escribe la hoja entera o nada: no va junto con --continuar");
  if (formatGiven && options.format == FrameFormat::bmp) {
    return QStringLiteral("--hoja se escribe como jpg, png o webp, no como bmp");
  }
  if (!formatGiven) options.format = FrameFormat::jpeg;
  if (sheetPictureWidth(options.sheetWidth, options.sheet->columns) < 16) {
    return QStringLiteral("--ancho %1 no da para %2 columnas: cada imagen tendría menos de 16 píxeles")
        .arg(options.sheetWidth)
        .arg(options.sheet->columns);
  }
  return std::nullopt;
}

// Reads "--en": points, or "@FICHERO" for a file of them read before the run.
std::optional<QString> takePoints(const QString& text, Options& options) {
  if (text.startsWith(QLatin1Char('@'))) {
    if (text.size() == 1) return QStringLiteral("--en @ necesita un fichero de puntos (@-, la entrada estándar)");
    options.points = PointsAsked{{}, text.mid(1)};
    return std::nullopt;
  }
  QString error;
  std::optional<std::vector<AskedPoint>> points = readPointList(text, error);
  if (!points) return error;
  options.points = PointsAsked{std::move(*points), std::nullopt};
  return std::nullopt;
}

// What is wrong in asking for points with the rest of `options`; nothing when it holds.
std::optional<QString> pointsMisfit(const Options& options, bool intervalGiven) {
  if (!options.points) return std::nullopt;
  const QString one = QStringLiteral("--en da sus propios frames: no va junto con ");
  if (intervalGiven) return one + QStringLiteral("--saltar");
  if (options.every) return one + QStringLiteral("--cada");
  if (options.from) return one + QStringLiteral("--desde");
  if (options.to) return one + QStringLiteral("--hasta");
  if (options.sheet) return one + QStringLiteral("--hoja");
  if (options.scenes) return one + QStringLiteral("--escenas");
  if (options.points->file == QLatin1String("-") &&
      std::find(options.files.begin(), options.files.end(), std::string("-")) != options.files.end()) {
    return QStringLiteral(
        "la entrada estándar solo se puede leer una vez: no puede dar a la vez "
        "los puntos (--en @-) y el vídeo (-)");
  }
  if (options.points->file == QLatin1String("-") && options.manifest == QLatin1String("-")) {
    return QStringLiteral(
        "la entrada estándar solo se puede leer una vez: no puede dar a la vez "
        "los puntos (--en @-) y el manifiesto (-)");
  }
  return std::nullopt;
}

// Reads "--umbral-escenas" into `options`; the error text when wrong.
std::optional<QString> takeSceneThreshold(const QString& text, Options& options) {
  bool number = false;
  const double threshold = text.toDouble(&number);
  if (!number || !(threshold > 0.0 && threshold <= 1.0)) {
    return QStringLiteral("umbral no válido ") + quoted(text) +
           QStringLiteral(" (--umbral-escenas): use un número mayor que 0 y hasta 1 (0.3)");
  }
  options.sceneThreshold = threshold;
  return std::nullopt;
}

// What is wrong in asking for scenes, or for stills that avoid empty frames, with the rest of
// `options`; nothing when it holds.
std::optional<QString> sceneMisfit(const Options& options, bool intervalGiven) {
  if (options.sceneThreshold && !options.scenes) {
    return QStringLiteral("--umbral-escenas es el umbral de --escenas: solo va junto con --escenas");
  }
  if (options.avoidEmpty && options.keyFramesOnly) {
    return QStringLiteral("--evitar-vacios toma otro frame cercano: no va junto con --solo-claves");
  }
  if (!options.scenes) return std::nullopt;
  const QString one = QStringLiteral("--escenas toma el primer frame de cada escena: no va junto con ");
  if (intervalGiven) return one + QStringLiteral("--saltar");
  if (options.every) return one + QStringLiteral("--cada");
  if (options.keyFramesOnly) return one + QStringLiteral("--solo-claves");
  return std::nullopt;
}

// Reads one option's value into `options`; the error text when the value is wrong.
std::optional<QString> takeValue(int letter, const char* value, Options& options) {
  const QString text = QFile::decodeName(value);
  switch (letter) {
    case 'd':
      options.destination = text;
      return std::nullopt;
    case 's':
      options.interval = LeadingNumber(text);
      // Not above 0.5, no file's run would pass the guard; the window would not take it either.
      if (!(options.interval > 0.0 && roundHalfToEven(options.interval) >= 1.0)) {
        return QStringLiteral("Error en numero de frames! (--saltar ") + quoted(value) + QLatin1Char(')');
      }
      return std::nullopt;
    case 'n':
      options.name = text;
      return std::nullopt;
    case 'f':
      if (text.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0) {
        options.format = FrameFormat::bmp;
      } else if (text.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0) {
        options.format = FrameFormat::jpeg;
      } else if (text.compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        options.format = FrameFormat::png;
      } else if (text.compare(QLatin1String("webp"), Qt::CaseInsensitive) == 0) {
        options.format = FrameFormat::webp;
      } else {
        return QStringLiteral("formato desconocido ") + quoted(value) + QStringLiteral(": use bmp, jpg, png o webp");
      }
      return std::nullopt;
    case kFrom:
    case kTo: {
      const std::optional<StreamPoint> point = readStreamPoint(text);
      if (!point) {
        return QStringLiteral("posición o tiempo no válido ") + quoted(value) +
               (letter == kFrom ? QStringLiteral(" (--desde)") : QStringLiteral(" (--hasta)")) +
               QStringLiteral(": use una posición (1500) o un tiempo (1:30, 0:01:30.5, 90s)");
      }
      (letter == kFrom ? options.from : options.to) = point;
      return std::nullopt;
    }
    case kEvery:
      options.every = readDuration(text);
      if (!options.every && readStreamPoint(text) && !readStreamPoint(text)->isTime) {
        return QStringLiteral("a --cada ") + quoted(value) + QStringLiteral(" le falta la unidad: use ") + text +
               QStringLiteral("s para segundos, o --saltar ") + text + QStringLiteral(" para uno de cada ") + text +
               QStringLiteral(" frames");
      }
      if (!options.every) {
        return QStringLiteral("tiempo no válido ") + quoted(value) +
               QStringLiteral(" (--cada): use un tiempo mayor que 0 (2s, 0.5s, 1:00); para frames, --saltar");
      }
      return std::nullopt;
    case kPoints:
      return takePoints(text, options);
    case kList:
      options.list = text;
      return std::nullopt;
    case 'c': {
      const double quality = LeadingNumber(text);
      if (!(quality >= 1.0 && quality <= 10.0)) {
        return QStringLiteral("calidad no válida ") + quoted(value) + QStringLiteral(": use un número de 1 a 10");
      }
      options.quality = static_cast<std::int32_t>(roundHalfToEven(quality));
      return std::nullopt;
    }
    case 'j': {
      char* end = nullptr;
      const long jobs = std::strtol(value, &end, 10);
      if (*value == '\0' || *end != '\0' || jobs < 1 || jobs > kMostJobs) {
        return QStringLiteral("número de trabajos no válido ") + quoted(value) +
               QStringLiteral(": use un número de 1 a %1").arg(kMostJobs);
      }
      options.jobs = static_cast<int>(jobs);
      return std::nullopt;
    }
    case kSheet:
      return takeSheetValue(text, options);
    case kManifestLetter:
    case kShareLetter:
    case kRecordLetter:
      return takeBatchValue(letter, text, options);
    case kSceneThreshold:
      return takeSceneThreshold(text, options);
    default:
      return QStringLiteral("opción sin tratar");
  }
}

// `text` with its control characters (a value quoted from the command line may hold any) written
// as escapes, so that a message stays one line.
QString oneLine(const QString& text) {
  QString line;
  for (const QChar c : text) {
    if (c == QLatin1Char('\n')) {
      line += QStringLiteral("\\n");
    } else if (c == QLatin1Char('\t')) {
      line += QStringLiteral("\\t");
    } else if (c == QLatin1Char('\r')) {
      line += QStringLiteral("\\r");
    } else if (c.category() == QChar::Other_Control) {
      line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    } else {
      line += c;
    }
  }
  return line;
}

// Which of the options that have a default were given.
struct Given {
  bool quality = false;
  bool format = false;
  bool name = false;
  bool jobs = false;
};

// An option given that would do nothing with the others, and why; nothing when each one counts.
std::optional<QString> idleOption(const Options& options, Given given) {
  if (options.dryRun) {
    const QString none = QStringLiteral("--sin-escribir no escribe ninguna imagen: ");
    if (given.jobs) return none + QStringLiteral("--trabajos no tiene nada que repartir");
    if (given.quality) return none + QStringLiteral("--calidad no tiene nada que comprimir");
    // Which images are already whole depends on their names and format.
    if (given.name && !options.resume) return none + QStringLiteral("--nombre solo cuenta con --continuar");
    if (given.format && !options.resume) return none + QStringLiteral("--formato solo cuenta con --continuar");
  }
  if (given.quality && options.format == FrameFormat::png) {
    return QStringLiteral("--calidad es para JPG: PNG se escribe sin pérdida");
  }
  if (given.quality && options.format == FrameFormat::bmp) {
    return QStringLiteral("--calidad es para JPG: BMP se escribe sin pérdida (añada -f jpg)");
  }
  return std::nullopt;
}

// The file "-" stands for standard input, which can be read only once.
std::optional<QString> standardInputTwice(const std::vector<std::string>& files) {
  if (std::count(files.begin(), files.end(), std::string("-")) < 2) return std::nullopt;
  return QStringLiteral("la entrada estándar (-) solo se puede leer una vez");
}

ParsedCommand wrongUsage(const QString& error) {
  ParsedCommand command;
  command.action = ParsedCommand::Action::wrongUsage;
  command.error = oneLine(error);
  return command;
}

}  // namespace

ParsedCommand parseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long reorders the array it is given, so it gets its own copy of the pointers.
  std::vector<std::string> storage = arguments;
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParsedCommand command;
  command.options.destination = QDir::currentPath();
  bool intervalGiven = false;
  bool qualityGiven = false;
  bool formatGiven = false;
  std::optional<QString> width;
  std::optional<QString> height;
  bool nameGiven = false;
  bool jobsGiven = false;
  // Our own messages, in Spanish, instead of getopt's; 0 restarts the scan from the beginning.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int letter = getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr);
    if (letter == -1) break;
    if (letter == 'h') command.action = ParsedCommand::Action::help;
    if (letter == 'V') command.action = ParsedCommand::Action::version;
    if (letter == 'q') command.options.quiet = true;
    if (letter == kDryRun) command.options.dryRun = true;
    if (letter == kKeyFrames) command.options.keyFramesOnly = true;
    if (letter == kResume) command.options.resume = true;
    if (letter == kScenes) command.options.scenes = true;
    if (letter == kAvoidEmpty) command.options.avoidEmpty = true;
    if (letter == kDisplayed) command.options.shape.displayed = true;
    if (letter == kEnlarge) command.options.shape.enlarge = true;
    if (letter == kStoredColours) command.options.shape.storedColours = true;
    if (letter == 'h' || letter == 'V' || letter == 'q' || letter == kDryRun || letter == kKeyFrames ||
        letter == kResume || letter == kScenes || letter == kAvoidEmpty || letter == kDisplayed || letter == kEnlarge ||
        letter == kStoredColours) {
      continue;
    }
    // Whether these are the sheet's or the stills' is known once every option is read.
    if (letter == kSheetWidth || letter == kHeight) {
      (letter == kSheetWidth ? width : height) = QFile::decodeName(optarg);
      continue;
    }
    if (letter == ':' || letter == '?') return wrongUsage(refusal(letter, argv[optind - 1]));
    if (std::optional<QString> error = takeValue(letter, optarg, command.options)) return wrongUsage(*error);
    intervalGiven = intervalGiven || letter == 's';
    qualityGiven = qualityGiven || letter == 'c';
    formatGiven = formatGiven || letter == 'f';
    nameGiven = nameGiven || letter == 'n';
    jobsGiven = jobsGiven || letter == 'j';
  }
  if (command.action != ParsedCommand::Action::run) return command;
  for (int i = optind; i < argc; ++i) command.options.files.emplace_back(argv[i]);
  if (command.options.files.empty() && !command.options.manifest) {
    return wrongUsage(QStringLiteral("falta el fichero de vídeo"));
  }
  if (std::optional<QString> misfit = batchMisfit(command.options)) return wrongUsage(*misfit);
  if (std::optional<QString> twice = standardInputTwice(command.options.files)) return wrongUsage(*twice);
  // Two ways of giving one interval: whichever came last would silently win.
  if (intervalGiven && command.options.every) {
    return wrongUsage(QStringLiteral("--cada y --saltar no van juntos: use uno de los dos"));
  }
  if (std::optional<QString> misfit = pointsMisfit(command.options, intervalGiven)) return wrongUsage(*misfit);
  if (std::optional<QString> misfit = sceneMisfit(command.options, intervalGiven)) return wrongUsage(*misfit);
  if (std::optional<QString> wrong = takeSides(width, height, command.options)) return wrongUsage(*wrong);
  if (std::optional<QString> misfit = sheetMisfit(command, intervalGiven, formatGiven)) {
    return wrongUsage(*misfit);
  }
  if (std::optional<QString> idle =
          idleOption(command.options, Given{qualityGiven, formatGiven, nameGiven, jobsGiven})) {
    return wrongUsage(*idle);
  }
  return command;
}
