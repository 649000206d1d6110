#include "cli/HelpText.h"

#include "cli/Options.h"

QString helpText() {
  return QStringLiteral(
             "Uso: cinestrip-cli [OPCIONES] FICHERO.avi...\n"
             "Escribe uno de cada N frames del primer flujo de video de cada FICHERO.avi como\n"
             "imagen BMP o JPG, con los mismos nombres e imagenes que la ventana de Cinestrip.\n"
             "\n"
             "  -d, --destino CARPETA   carpeta de las imagenes (por defecto, la actual)\n"
             "  -s, --saltar N          escribe uno de cada N frames (por defecto 1: todos)\n"
             "  -n, --nombre BASE       nombre base de las imagenes (por defecto, el que propone\n"
             "                          la ventana: el nombre del fichero hasta su primer punto)\n"
             "  -f, --formato bmp|jpg   formato de las imagenes (por defecto bmp)\n"
             "  -c, --calidad 1-10      calidad de las imagenes JPG (por defecto %1)\n"
             "  -j, --trabajos N        ficheros que se generan a la vez, de 1 a %2 (por defecto 1)\n"
             "  -q, --silencio          sin linea de progreso, solo los mensajes\n"
             "  -h, --ayuda             muestra esta ayuda y termina\n"
             "      --version           muestra la version y termina\n"
             "\n"
             "Cada imagen se llama BASE seguido de la posicion del frame en el flujo y .bmp;\n"
             "en JPG la posicion lleva ceros delante hasta las cifras del numero de frames.\n"
             "Un intervalo mayor que los frames de un fichero escribe solo su primer frame.\n"
             "Los mensajes van a la salida de errores, una linea cada uno, tras el fichero\n"
             "al que se refieren; en un terminal, una linea muestra el progreso.\n"
             "\n"
             "Estado de salida:\n"
             "  0    cada posicion de cada fichero dio su imagen\n"
             "  1    falta alguna imagen (una posicion sin imagen, un fichero no escrito)\n"
             "  2    uso incorrecto, o un fichero que no se pudo abrir como AVI\n"
             "  130  interrumpido con Ctrl-C, tras terminar el fichero que se escribia\n")
      .arg(kDefaultQuality)
      .arg(kMostJobs);
}

QString versionText() { return QStringLiteral("cinestrip-cli (Cinestrip) " CINESTRIP_VERSION "\n"); }

QString helpHint() { return QStringLiteral("Pruebe 'cinestrip-cli --ayuda' para mas informacion.\n"); }
