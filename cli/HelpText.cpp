/*
 * Builds the fixed Spanish texts about the command itself: the full help, the version and the hint
 * that leads to the help. The functions share no state and take no input, and each text already
 * ends in a line feed, so a caller adds none. Only the help is filled in at run time, from three
 * named constants. Its other values, such as the default interval of 1 or the quality range 1-10,
 * are typed into the text and have to be changed by hand along with the behaviour they describe.
 */
#include "cli/HelpText.h"

#include "cli/Options.h"

QString helpText() {
  // The adjacent literals join into one string, so each line carries its own \n. QString::arg
  // replaces the lowest-numbered marker still left, wherever it stands: the calls below fill %1
  // with kDefaultQuality, %2 with kMostJobs and %3 with kDefaultSheetWidth, although %3 comes
  // before %2 in the text. The order of the calls must follow the numbers, so a further value
  // takes %4 and the last call. Option descriptions start after 26 characters, and their
  // continuation lines are indented by as many spaces.
  return QStringLiteral(
             "Uso: cinestrip-cli [OPCIONES] FICHERO.avi...\n"
             "Escribe uno de cada N frames del primer flujo de video de cada FICHERO.avi como\n"
             "imagen BMP, JPG o PNG, con los mismos nombres e imagenes que la ventana.\n"
             "\n"
             "  -d, --destino CARPETA   carpeta de las imagenes (por defecto, la actual)\n"
             "  -s, --saltar N          escribe uno de cada N frames (por defecto 1: todos)\n"
             "      --cada TIEMPO       un frame cada TIEMPO (2s, 0.5s, 1:00): los frames\n"
             "                          enteros mas cercanos a la velocidad de cada fichero,\n"
             "                          al menos 1; no va junto con --saltar\n"
             "      --desde PUNTO       empieza en el primer frame en PUNTO o despues: una\n"
             "                          posicion (1500) o un tiempo (1:30, 0:01:30.5, 90s)\n"
             "      --hasta PUNTO       termina en el ultimo frame en PUNTO o antes\n"
             "  -n, --nombre BASE       nombre base de las imagenes (por defecto, el que propone\n"
             "                          la ventana: el nombre del fichero hasta su primer punto)\n"
             "  -f, --formato FORMATO   bmp, jpg o png (por defecto bmp); PNG es sin perdida,\n"
             "                          los mismos pixeles que BMP\n"
             "  -c, --calidad 1-10      calidad de las imagenes JPG (por defecto %1)\n"
             "      --lista FICHERO     una linea por frame, a medida que se escribe: AVI,\n"
             "                          posicion, tiempo (hh:mm:ss.mmm) e imagen, con\n"
             "                          tabuladores; sin imagen si el frame no se pudo leer.\n"
             "                          Con - va a la salida estandar\n"
             "      --hoja CxF          en lugar de las imagenes, una hoja de contactos por\n"
             "                          fichero, BASE_hoja.jpg (o .png con -f png): C columnas\n"
             "                          por F filas de frames exactos repartidos por el rango\n"
             "                          (4x5), cada uno con su tiempo y posicion; no va junto\n"
             "                          con --saltar ni --cada\n"
             "      --ancho PIXELES     ancho de la hoja (por defecto %3)\n"
             "  -j, --trabajos N        ficheros que se generan a la vez, de 1 a %2 (por defecto 1)\n"
             "  -q, --silencio          sin linea de progreso, solo los mensajes\n"
             "  -h, --ayuda             muestra esta ayuda y termina\n"
             "      --version           muestra la version y termina\n"
             "\n"
             "Cada imagen se llama BASE seguido de la posicion del frame en el flujo y .bmp;\n"
             "en JPG y PNG la posicion lleva ceros delante hasta las cifras del numero de\n"
             "frames. El tiempo de un frame es su posicion entre la velocidad del flujo. Un\n"
             "rango fuera de un fichero, o al reves, deja ese fichero sin generar (estado 2).\n"
             "Un intervalo mayor que los frames de un fichero escribe solo su primer frame.\n"
             "Los mensajes van a la salida de errores, una linea cada uno, tras el fichero\n"
             "al que se refieren; en un terminal, una linea muestra el progreso.\n"
             "\n"
             "Estado de salida:\n"
             "  0    cada posicion de cada fichero dio su imagen\n"
             "  1    falta alguna imagen (una posicion sin imagen, un fichero no escrito)\n"
             "  2    uso incorrecto, un fichero que no se pudo abrir como AVI o un rango\n"
             "       fuera de un fichero\n"
             "  130  interrumpido con Ctrl-C, tras terminar el fichero que se escribia;\n"
             "       un segundo Ctrl-C termina en el acto\n")
      .arg(kDefaultQuality)
      .arg(kMostJobs)
      .arg(kDefaultSheetWidth);
}

// CINESTRIP_VERSION has to be a macro that expands to a string literal: it is joined to its
// neighbours at compile time, so a number or a variable would not build.
QString versionText() { return QStringLiteral("cinestrip-cli (Cinestrip) " CINESTRIP_VERSION "\n"); }

// The program's name and the option are typed here as well as in the help text, so renaming either
// means changing both.
QString helpHint() { return QStringLiteral("Pruebe 'cinestrip-cli --ayuda' para mas informacion.\n"); }
