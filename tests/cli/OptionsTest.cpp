// The command line: each option in its short and long form, each default, each wrong value with
// its message and exit status.

#include "cli/Options.h"
#include "cli/RunPlan.h"
#include "tests/cli/CliFixtures.h"
#include "tests/cli/CommandProcess.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks the command line at two levels. Most tests of accepted options go through parse, which
// calls parseCommandLine in process and looks at the action, options and error it returns; the
// video they name need not exist, because parsing does not open it. The others start the built
// program in a temporary folder, where exit status, both output streams and the files left behind
// are what counts. Wrong uses are tested both ways: through the program for the full usage error,
// and through parse for the bare reason.
ParsedCommand parse(std::vector<std::string> words) {
  // The first word is the program's own name, as in argv, and is not read as an argument.
  words.insert(words.begin(), "cinestrip-cli");
  return parseCommandLine(words);
}

TEST(OptionsTest, EachDefault) {
  const ParsedCommand command = parse({"clip.avi"});
  ASSERT_EQ(command.action, ParsedCommand::Action::run);
  const Options& o = command.options;
  // The current folder is filled in by the parser itself, so there is no "not given" state for the
  // destination.
  EXPECT_EQ(o.destination, QDir::currentPath());
  EXPECT_EQ(o.interval, 1.0);
  EXPECT_FALSE(o.name.has_value());
  EXPECT_EQ(o.format, FrameFormat::bmp);
  // None of these is set, so later code can tell an option left out from one given its usual
  // value.
  EXPECT_FALSE(o.every || o.from || o.to || o.list);
  EXPECT_TRUE(command.warnings.isEmpty());
  // Quality has its value even though BMP does not use it. It is giving -c along with BMP that is
  // refused, in a later test.
  EXPECT_EQ(o.quality, 9);
  EXPECT_EQ(o.jobs, 1);
  EXPECT_FALSE(o.quiet);
  EXPECT_EQ(o.files, std::vector<std::string>{"clip.avi"});
}

// Short options take their value apart or attached ("-s1e3") and can be run together ("-qj3");
// long ones take it after a space or "=". When an option is repeated, the last one counts: "-f jpg
// -f bmp" is BMP.
TEST(OptionsTest, EachOptionInItsShortAndLongForm) {
  // Times are held in microseconds: "90s" and "1:30" are both 90'000'000, and "100:00", a hundred
  // minutes, is 6'000'000'000, which needs more than 32 bits. A bare number such as "1500" is a
  // position, not a time. --cada leaves the interval at 1, so the two ways of stepping stay apart.
  // An empty --nombre is still a name that was given, unlike the default, which is none. Quality
  // rounds half to even, so 6.5 becomes 6 and 7.5 becomes 8.
  const struct {
    std::vector<std::string> words;
    // Each predicate looks only at the field its option sets. Those for optional fields test that
    // there is a value before reading through it.
    std::function<bool(const Options&)> took;
  } cases[] = {
      {{"-d", "/tmp/x"}, [](const Options& o) { return o.destination == "/tmp/x"; }},
      {{"--destino", "/tmp/x"}, [](const Options& o) { return o.destination == "/tmp/x"; }},
      {{"--destino=/tmp/x"}, [](const Options& o) { return o.destination == "/tmp/x"; }},
      {{"-s", "25"}, [](const Options& o) { return o.interval == 25.0; }},
      {{"--saltar", "2.5"}, [](const Options& o) { return o.interval == 2.5; }},
      // Read as the window reads "Saltar:": the number the text begins with.
      {{"-s", " 7 frames"}, [](const Options& o) { return o.interval == 7.0; }},
      {{"-s1e3"}, [](const Options& o) { return o.interval == 1000.0; }},
      {{"-n", "toma"}, [](const Options& o) { return o.name == QStringLiteral("toma"); }},
      {{"--nombre", ""}, [](const Options& o) { return o.name == QString(); }},
      {{"-f", "jpg"}, [](const Options& o) { return o.format == FrameFormat::jpeg; }},
      {{"--formato", "JPG"}, [](const Options& o) { return o.format == FrameFormat::jpeg; }},
      {{"-f", "jpg", "-f", "bmp"}, [](const Options& o) { return o.format == FrameFormat::bmp; }},
      {{"-f", "png"}, [](const Options& o) { return o.format == FrameFormat::png; }},
      {{"--formato=PNG"}, [](const Options& o) { return o.format == FrameFormat::png; }},
      // A point is a position, or a time in seconds, minutes and seconds, or hours too.
      {{"--desde", "1500"}, [](const Options& o) { return o.from && !o.from->isTime && o.from->value == 1500; }},
      {{"--desde", "90s"}, [](const Options& o) { return o.from && o.from->isTime && o.from->value == 90'000'000; }},
      {{"--desde=1:30"}, [](const Options& o) { return o.from && o.from->isTime && o.from->value == 90'000'000; }},
      {{"--hasta", "0:01:30.5"}, [](const Options& o) { return o.to && o.to->isTime && o.to->value == 90'500'000; }},
      {{"--hasta", "2.25s"}, [](const Options& o) { return o.to && o.to->isTime && o.to->value == 2'250'000; }},
      {{"--hasta", "0"}, [](const Options& o) { return o.to && !o.to->isTime && o.to->value == 0; }},
      {{"--hasta", "100:00"}, [](const Options& o) { return o.to && o.to->isTime && o.to->value == 6'000'000'000; }},
      {{"--cada", "2s"}, [](const Options& o) { return o.every == 2'000'000; }},
      {{"--cada", "0.5s"}, [](const Options& o) { return o.every == 500'000; }},
      {{"--cada", "1:00"}, [](const Options& o) { return o.every == 60'000'000 && o.interval == 1.0; }},
      {{"--lista", "-"}, [](const Options& o) { return o.list == QStringLiteral("-"); }},
      {{"--lista=hechos.tsv"}, [](const Options& o) { return o.list == QStringLiteral("hechos.tsv"); }},
      {{"-f", "jpg", "-c", "4"}, [](const Options& o) { return o.quality == 4; }},
      // Rounded half to even, as the window's quality box.
      {{"-f", "jpg", "--calidad", "6.5"}, [](const Options& o) { return o.quality == 6; }},
      {{"--calidad", "7.5", "-f", "jpg"}, [](const Options& o) { return o.quality == 8; }},
      {{"-f", "jpg", "-c", "10"}, [](const Options& o) { return o.quality == 10; }},
      {{"-j", "2"}, [](const Options& o) { return o.jobs == 2; }},
      {{"--trabajos", "64"}, [](const Options& o) { return o.jobs == 64; }},
      {{"-q"}, [](const Options& o) { return o.quiet; }},
      {{"--silencio"}, [](const Options& o) { return o.quiet; }},
      {{"-qj3"}, [](const Options& o) { return o.quiet && o.jobs == 3; }},
      // Abbreviated long options, as GNU programs take them.
      {{"--tra", "5"}, [](const Options& o) { return o.jobs == 5; }},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    // The video goes last, so an option that failed to take its value would swallow it or leave it
    // out of the files checked below.
    words.push_back("clip.avi");
    SCOPED_TRACE(testing::PrintToString(words));
    const ParsedCommand command = parse(words);
    // On failure the parser's message is shown, and the options, which mean nothing without a run,
    // are not examined.
    ASSERT_EQ(command.action, ParsedCommand::Action::run) << command.error.toStdString();
    EXPECT_TRUE(c.took(command.options));
    EXPECT_EQ(command.options.files, std::vector<std::string>{"clip.avi"});
  }
}

// Options are accepted between files until "--". After it every word is a file, even "-s.avi" and
// "--ayuda", which would otherwise be read as an option with a value and as a call for help.
TEST(OptionsTest, FilesComeInOrderWithOptionsAnywhereUntilADoubleDash) {
  const ParsedCommand command = parse({"a.avi", "-q", "b.avi", "--", "-s.avi", "--ayuda"});
  ASSERT_EQ(command.action, ParsedCommand::Action::run);
  EXPECT_TRUE(command.options.quiet);
  // Still the default, so "-s.avi" was not taken for -s.
  EXPECT_EQ(command.options.interval, 1.0);
  EXPECT_EQ(command.options.files, (std::vector<std::string>{"a.avi", "b.avi", "-s.avi", "--ayuda"}));
}

TEST(OptionsTest, HelpAndVersionGoToStandardOutput) {
  // "--ay" and "--he" are abbreviations, which work for the help options as for the rest.
  for (const char* word : {"-h", "--ayuda", "--ay", "--help", "--he"}) {
    SCOPED_TRACE(word);
    const CommandResult result = runCommand({QString::fromLatin1(word)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // rfind with position 0 finds the text only at the very start, so nothing may come before the
    // usage line.
    EXPECT_EQ(result.out.rfind("Uso: cinestrip-cli [OPCIONES] FICHERO...\n", 0), 0u) << result.out;
    // Each piece is looked for anywhere in the help. Its layout and order can change, but an
    // option dropped from it, or renamed, fails here.
    for (const char* option : {"-d, --destino CARPETA",
                               "-s, --saltar N",
                               "--cada TIEMPO",
                               "--desde PUNTO",
                               "--hasta PUNTO",
                               "-n, --nombre BASE",
                               "-f, --formato FORMATO",
                               "bmp, jpg, png o webp",
                               "-c, --calidad 1-10",
                               "--lista FICHERO",
                               "(por defecto 9)",
                               "-j, --trabajos N",
                               "-q, --silencio",
                               "-h, --ayuda, --help",
                               "--version",
                               "130",
                               "--solo-claves",
                               "--sin-escribir",
                               "--continuar",
                               "--ancho PÍXELES",
                               "--alto PÍXELES",
                               "--ampliar",
                               "--aspecto",
                               "--color-original",
                               "-f webp --ancho 320"}) {
      EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
  }
  const CommandResult version = runCommand({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "cinestrip-cli (Cinestrip) 1.00\n");
}

TEST(OptionsTest, EachWrongValueIsRefusedWithItsMessageAndStatusTwo) {
  testsupport::TempDir folder;
  const QString avi = QString::fromStdString(folder.file("clip.avi"));
  // The clip is real, so each refusal comes from the arguments and not from a video that cannot be
  // read.
  writeClip(avi, clipOf(12));
  // "--s" is ambiguous because several long options begin with it, while "--ayudame" is unknown: a
  // name may be shortened, not lengthened. "-s 0.5" is refused for being below 1, though 2.5 is
  // accepted. In "1:75" the seconds go past 59. "--cada 2" has no unit, so the message offers both
  // readings, 2 seconds or one of every 2 frames. The pair --cada and --saltar is refused in
  // either order. The last row has a newline and a control byte in its value, and the message must
  // show them as \n and \x01.
  const struct {
    QStringList arguments;
    std::string message;
  } cases[] = {
      {{}, "falta el fichero de vídeo"},
      {{"-q"}, "falta el fichero de vídeo"},
      {{"-x", avi}, "opción desconocida '-x'"},
      {{"--ayudame", avi}, "opción desconocida '--ayudame'"},
      {{"--s", "3", avi}, "opción ambigua '--s'"},
      {{avi, "-d"}, "la opción '-d' necesita un valor"},
      {{avi, "--saltar"}, "la opción '--saltar' necesita un valor"},
      {{"--silencio=si", avi}, "la opción '--silencio' no admite valor"},
      {{"-s", "0", avi}, "Error en numero de frames! (--saltar '0')"},
      {{"-s", "-3", avi}, "Error en numero de frames! (--saltar '-3')"},
      {{"-s", "abc", avi}, "Error en numero de frames! (--saltar 'abc')"},
      {{"-s", "0.5", avi}, "Error en numero de frames! (--saltar '0.5')"},
      {{"-f", "gif", avi}, "formato desconocido 'gif': use bmp, jpg, png o webp"},
      {{"--desde", "1:75", avi},
       "posición o tiempo no válido '1:75' (--desde): use una posición (1500) o un tiempo (1:30, 0:01:30.5, 90s)"},
      {{"--hasta", "-5", avi},
       "posición o tiempo no válido '-5' (--hasta): use una posición (1500) o un tiempo (1:30, 0:01:30.5, 90s)"},
      {{"--hasta", "1.5", avi},
       "posición o tiempo no válido '1.5' (--hasta): use una posición (1500) o un tiempo (1:30, 0:01:30.5, 90s)"},
      {{avi, "--desde"}, "la opción '--desde' necesita un valor"},
      {{"--cada", "2", avi},
       "a --cada '2' le falta la unidad: use 2s para segundos, o --saltar 2 para uno de cada 2 frames"},
      {{"--cada", "0s", avi},
       "tiempo no válido '0s' (--cada): use un tiempo mayor que 0 (2s, 0.5s, 1:00); para frames, --saltar"},
      {{"--cada", "2s", "-s", "3", avi}, "--cada y --saltar no van juntos: use uno de los dos"},
      {{"-s", "3", "--cada", "2s", avi}, "--cada y --saltar no van juntos: use uno de los dos"},
      {{"-c", "0", avi}, "calidad no válida '0': use un número de 1 a 10"},
      {{"-c", "11", avi}, "calidad no válida '11': use un número de 1 a 10"},
      {{"-c", "alta", avi}, "calidad no válida 'alta': use un número de 1 a 10"},
      {{"-j", "0", avi}, "número de trabajos no válido '0': use un número de 1 a 64"},
      {{"-j", "65", avi}, "número de trabajos no válido '65': use un número de 1 a 64"},
      {{"-j", "2x", avi}, "número de trabajos no válido '2x': use un número de 1 a 64"},
      {{"-d", "no-existe", avi}, "la carpeta de destino no existe: 'no-existe'"},
      {{"-d", avi, avi}, "el destino no es una carpeta: '" + avi.toStdString() + "'"},
      // An option that would do nothing with the others.
      {{"--ancho", "8", avi}, "ancho no válido '8' (--ancho): use un número de píxeles de 16 a 16000"},
      {{"-f", "png", "-c", "5", avi}, "--calidad es para JPG: PNG se escribe sin pérdida"},
      {{"-c", "5", avi}, "--calidad es para JPG: BMP se escribe sin pérdida (añada -f jpg)"},
      {{"--sin-escribir", "-j", "2", avi},
       "--sin-escribir no escribe ninguna imagen: --trabajos no tiene nada que repartir"},
      {{"--sin-escribir", "-n", "toma", avi},
       "--sin-escribir no escribe ninguna imagen: --nombre solo cuenta con --continuar"},
      // Standard input is read once.
      {{"-", avi, "-"}, "la entrada estándar (-) solo se puede leer una vez"},
      // A value quoted back keeps the message on one line.
      {{"-j", "6\n\x01", avi}, "número de trabajos no válido '6\\n\\x01': use un número de 1 a 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandResult result = runCommand(c.arguments, QString::fromStdString(folder.path().string()));
    EXPECT_EQ(result.status, 2);
    // The whole of standard error is compared, so each wrong use gives one message and nothing
    // else.
    EXPECT_EQ(result.err, usageError(c.message));
    EXPECT_EQ(result.out, "");
    // Without -d the images would land in this same folder, so finding the clip alone shows that
    // nothing was written before the refusal.
    EXPECT_EQ(filesIn(QString::fromStdString(folder.path().string())), std::set<QString>{"clip.avi"});
  }
}

TEST(OptionsTest, WithoutOptionsEveryFrameGoesToTheCurrentFolderAsBmpUnderTheFilesName) {
  testsupport::TempDir folder;
  const QString here = QString::fromStdString(folder.path().string());
  // Called with a frame count alone, clipOf starts at position 5, so twelve frames are positions 5
  // to 16.
  writeClip(here + "/toma.uno.avi", clipOf(12));
  const CommandResult result = runCommand({"toma.uno.avi"}, here);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::set<QString> expected = namesOf("toma", positionsFrom(5, 16), ".bmp");
  // The images go beside the video, so the video itself is among the files found.
  expected.insert("toma.uno.avi");
  EXPECT_EQ(filesIn(here), expected);
}

TEST(OptionsTest, TheDefaultBaseNameIsTheFilesOwnNameUpToItsFirstDot) {
  // Only the last part of the path counts, so the dots in "my.videos" and "a.b" cut nothing. A dot
  // that begins the name is passed over: ".oculto.avi" gives "oculto" and not an empty base.
  const struct {
    const char* shown;
    const char* base;
  } cases[] = {
      {"clip.avi", "clip"},
      {"my.videos/clip.avi", "clip"},
      {"/home/ana/mis.videos/toma.uno.avi", "toma"},
      {"../a.b/sin-punto", "sin-punto"},
      {".oculto.avi", "oculto"},
      {"vacaciones 2024/día uno.avi", "día uno"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // The literals hold accented letters, so they are read as UTF-8.
    EXPECT_EQ(commandBaseName(QString::fromUtf8(c.shown)).toStdString(), c.base);
  }
}

// If the base name were cut at the first dot of the whole path, both files would be called "my"
// and their images at positions 0 and 1 would take the same names.
TEST(OptionsTest, TwoFilesOfAFolderWithADotInItsNameAreEachNamedAfterThemselves) {
  testsupport::TempDir folder;
  const QString here = QString::fromStdString(folder.path().string());
  ASSERT_TRUE(QDir(here).mkpath("my.videos"));
  // The command refuses a destination given with -d that does not exist, so the folder is made
  // here.
  ASSERT_TRUE(QDir(here).mkpath("out"));
  writeClip(here + "/my.videos/uno.avi", clipOf(3, 0));
  writeClip(here + "/my.videos/dos.avi", clipOf(2, 0));
  const CommandResult result = runCommand({"-d", "out", "my.videos/uno.avi", "my.videos/dos.avi"}, here);
  EXPECT_EQ(result.status, 0) << result.err;
  std::set<QString> expected = namesOf("uno", {0, 1, 2}, ".bmp");
  expected.merge(namesOf("dos", {0, 1}, ".bmp"));
  EXPECT_EQ(filesIn(here + "/out"), expected);
}

// The same clip is written three times: without a quality, with 9 and with 8.
TEST(OptionsTest, JpegWithoutAQualityIsQualityNine) {
  testsupport::TempDir folder;
  const QString here = QString::fromStdString(folder.path().string());
  writeClip(here + "/clip.avi", clipOf(4));
  for (const char* out : {"default", "nine", "eight"}) QDir(here).mkdir(out);
  ASSERT_EQ(runCommand({"-f", "jpg", "-d", "default", "clip.avi"}, here).status, 0);
  ASSERT_EQ(runCommand({"-f", "jpg", "-c", "9", "-d", "nine", "clip.avi"}, here).status, 0);
  ASSERT_EQ(runCommand({"-f", "jpg", "-c", "8", "-d", "eight", "clip.avi"}, here).status, 0);
  // The loop below goes over these files, so the names are checked first: with an empty folder it
  // would compare nothing and pass.
  EXPECT_EQ(filesIn(here + "/default"), namesOf("clip", {5, 6, 7, 8}, ".jpg"));
  for (const QString& name : filesIn(here + "/default")) {
    EXPECT_EQ(bytesOf(here + "/default", name), bytesOf(here + "/nine", name)) << name.toStdString();
    // Shows that a different quality does change the bytes for this clip. Without it, the match
    // with 9 would also hold if -c had no effect at all.
    EXPECT_NE(bytesOf(here + "/default", name), bytesOf(here + "/eight", name)) << name.toStdString();
  }
}

}  // namespace

namespace {

// Works through parse, so it checks the bare reason and, for the combinations that are allowed,
// that the command would run.
TEST(OptionsTest, AnOptionThatWouldDoNothingIsRefusedSayingWhy) {
  const std::string forJpeg = "--calidad es para JPG: PNG se escribe sin pérdida";
  const std::string dry = "--sin-escribir no escribe ninguna imagen: ";
  // Options are judged together once all are read: "-c 5 --formato png" is refused as it is in the
  // other order, and "-c 5 -f png -f jpg" is accepted because the last format counts. With --hoja
  // and no format, -c is accepted, though alone it is refused for BMP. When two options would do
  // nothing, one is named: "--sin-escribir -f jpg -c 5" is refused for the quality, not the
  // format. Adding --continuar gives --nombre and --formato a use again, so that row runs.
  const struct {
    std::vector<std::string> words;
    std::string refusal;  // empty when the command runs
  } cases[] = {
      {{"-f", "png", "-c", "5"}, forJpeg},
      {{"-c", "5", "--formato", "png"}, forJpeg},
      {{"-c", "5"}, "--calidad es para JPG: BMP se escribe sin pérdida (añada -f jpg)"},
      {{"-f", "png"}, ""},
      {{"-f", "jpg", "-c", "5"}, ""},
      {{"-c", "5", "-f", "png", "-f", "jpg"}, ""},
      {{"--hoja", "2x2", "-c", "5"}, ""},
      {{"--hoja", "2x2", "-f", "png", "-c", "5"}, forJpeg},
      {{"--ancho", "400"}, ""},
      {{"--ampliar"}, "--ampliar solo cuenta con --ancho o --alto"},
      {{"--ancho", "400", "--hoja", "2x2"}, ""},
      {{"--sin-escribir", "-j", "2"}, dry + "--trabajos no tiene nada que repartir"},
      {{"--sin-escribir", "-f", "jpg", "-c", "5"}, dry + "--calidad no tiene nada que comprimir"},
      {{"--sin-escribir", "-n", "toma"}, dry + "--nombre solo cuenta con --continuar"},
      {{"--sin-escribir", "-f", "png"}, dry + "--formato solo cuenta con --continuar"},
      {{"--sin-escribir", "--continuar", "-n", "toma", "-f", "png"}, ""},
      {{"--sin-escribir", "-q", "-s", "3"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.push_back("clip.avi");
    SCOPED_TRACE(testing::PrintToString(words));
    const ParsedCommand command = parse(words);
    // An empty refusal marks a command that must run; if it does not, the parser's reason is
    // printed.
    if (c.refusal.empty()) {
      EXPECT_EQ(command.action, ParsedCommand::Action::run) << command.error.toStdString();
    } else {
      EXPECT_EQ(command.action, ParsedCommand::Action::wrongUsage);
      // This is the reason alone, without what usageError adds when the program prints it.
      EXPECT_EQ(command.error.toStdString(), c.refusal);
    }
  }
}

}  // namespace
